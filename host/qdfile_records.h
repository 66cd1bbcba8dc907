// The records of the text drawing format, shared by its reader (qdfile_read.cpp) and its writer
// (qdfile_write.cpp): the section and keyword of each entity kind, the field counts, the limits,
// and the syntax of the numbers. docs/file-format.md is the reference of the format.
#ifndef RADEVAD_HOST_QDFILE_RECORDS_H
#define RADEVAD_HOST_QDFILE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "host/qddatabase.h"
#include "host/qdfile.h"
#include "host/qdfile_syntax.h"

namespace qdfile {

// Files longer than this are refused before anything is read, and never written.
constexpr std::uint64_t kMaxFileSize = kQdMaxDrawingFileBytes;  // 2 GiB (platform/inputfile.h)
// Fields of one record at most (a symbol's text lines are fields): bounds the work and memory a
// single line can ask for. The writer refuses a symbol that would need more.
constexpr std::size_t kMaxFields = std::size_t(1) << 20;
// A counter that has issued the last 32-bit identifier.
constexpr std::uint64_t kIdEnd = 0x100000000ull;

// The attributes every entity has open each entity record: object ID, layer ID, view, colour,
// width, visibility, flag word.
constexpr std::size_t kObjectFields = 7;

// The section of a kind's entities at the top level ("LINES") and the keyword of its records
// inside a block definition ("LINE"). Only the kinds of the database's entity dictionary have a
// section in a file; the plain symbol's "SYMBOLS" is an unknown section.
const char* SectionOf(QdKind kind);
const char* KeywordOf(QdKind kind);
// The kind of the dictionary's entry index (the order of the entity sections).
QdKind DictionaryKind(const CQdDataManager& db, int index);

// --- The record of each kind ----------------------------------------------------------------
//
// After the attributes every entity has, the record of each kind holds the fields that its
// KindFields names, in this order, to io: the reader's (e is the entity being filled) or the
// writer's (e is const). io has Int(int), Uns(unsigned int), Uns64(std::uint64_t), DefId
// (unsigned long, a block definition ID), Real(double), Point(QdPoint: two reals), Text(CString),
// Lines(CStringArray: the number of lines, then one text field per line), Reals (a vector of
// reals, points, polyline vertices or widths: the number of elements, then each element's reals,
// RealsOf), Attribs (a reference's attribute values: nothing when there are none, so that a
// record without them is the record of older files; else their number, then kAttribFields
// fields for each, AttribFields), and Tail(bool): the fields after it are a record's optional
// tail, all present or all absent (a file written before they existed has none), written when
// the argument is true and read when they are there. Lists come last in a record. Reader,
// writer and the field
// counts below all come from these functions, so they cannot disagree.

template <class E, class T>
constexpr bool kIs = std::is_same<std::remove_const_t<E>, T>::value;

template <class IO, class E>
void CurveFields(IO& io, E& c)
{
    io.Int(c.m_nStyle);
    io.Real(c.m_dLineScale);
    io.Uns(c.m_nMessage);
    io.Uns(c.m_nCurveStatus);
}

// A dimension style, in a dimension's record and in the DIMSTYLES section (after the mark of
// the current style), kDimStyleFields fields.
constexpr std::size_t kDimStyleFields = 10;
template <class IO, class S>
void DimStyleFields(IO& io, S& s)
{
    io.Text(s.m_strName);
    io.Real(s.m_dArrowSize);
    io.Int(s.m_nArrowKind);
    io.Real(s.m_dTextHeight);
    io.Real(s.m_dTextGap);
    io.Real(s.m_dExtOffset);
    io.Real(s.m_dExtExtension);
    io.Int(s.m_nDecimals);
    io.Text(s.m_strSuffix);
    io.Real(s.m_dMeasureScale);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdLine>> KindFields(IO& io, E& e)
{
    CurveFields(io, e);
    io.Point(e.m_ptStart);
    io.Point(e.m_ptEnd);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdCircle>> KindFields(IO& io, E& e)
{
    CurveFields(io, e);
    io.Point(e.m_ptCenter);
    io.Real(e.m_dRadius);
    io.Real(e.m_dBAngle);
    io.Real(e.m_dEAngle);
    io.Int(e.m_nFullCircle);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdSText>> KindFields(IO& io, E& e)
{
    io.Real(e.m_dHeight);
    io.Real(e.m_dCharWidth);
    io.Real(e.m_dAngle);
    io.Point(e.m_ptBase);
    io.Int(e.m_nWSID);
    io.Text(e.m_strText);
    io.Tail(QdTextAlignUsesPoint(e.m_nHAlign, e.m_nVAlign));
    io.Int(e.m_nHAlign);
    io.Int(e.m_nVAlign);
    io.Point(e.m_ptAlign);
}

template <class IO, class E>
std::enable_if_t<kIs<E, CQdPointE>> KindFields(IO& io, E& e)
{
    io.Real(e.m_x);
    io.Real(e.m_y);
    io.Int(e.m_nType);
    io.Int(e.m_nValue);
    io.Real(e.m_dValue);
}

// Leaders and plain symbols share their record.
template <class IO, class E>
std::enable_if_t<kIs<E, QdSymbl> || kIs<E, QdLeader>> KindFields(IO& io, E& e)
{
    io.Int(e.m_nColor2);
    io.Point(e.m_ptFirst);
    io.Point(e.m_ptSecond);
    io.Point(e.m_ptExtra[0]);
    io.Point(e.m_ptExtra[1]);
    io.Int(e.m_nExtraPts);
    io.Point(e.m_ptEnd);
    io.Real(e.m_dTextHeight);
    io.Text(e.m_strText);
    io.Lines(e.m_arrText);
}

template <class IO, class E>
std::enable_if_t<kIs<E, CQdImage>> KindFields(IO& io, E& e)
{
    io.Text(e.m_strFileName);
    io.Real(e.m_rcPlace.x1);
    io.Real(e.m_rcPlace.y1);
    io.Real(e.m_rcPlace.x2);
    io.Real(e.m_rcPlace.y2);
    io.Uns64(e.m_nReserved);
    io.Real(e.m_dAngle);
    io.Int(e.m_bMirrored);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdBlockRef>> KindFields(IO& io, E& e)
{
    io.Point(e.m_ptInsert);
    io.DefId(e.m_nBlockDefID);
    io.Real(e.m_dScaleX);
    io.Real(e.m_dScaleY);
    io.Real(e.m_dRotation);
    io.Attribs(e.m_attribs);
}

// The fields of one attribute: of a reference's value after its record's count, and of a
// definition's ATTDEF record inside a block definition (with the prompt, after the keyword).
constexpr std::size_t kAttribFields = 10;
template <class IO, class A>
void AttribFields(IO& io, A& a)
{
    io.Text(a.m_strTag);
    io.Text(a.m_strPrompt);
    io.Text(a.m_strValue);
    io.Point(a.m_ptPos);
    io.Real(a.m_dHeight);
    io.Real(a.m_dAngle);
    io.Int(a.m_nHAlign);
    io.Int(a.m_nVAlign);
    io.Int(a.m_nFlags);
}

// A hatch's loops and pattern lines are its flat lists of numbers (host/qdhatch.h).
template <class IO, class E>
std::enable_if_t<kIs<E, QdHatch>> KindFields(IO& io, E& e)
{
    io.Text(e.m_strPattern);
    io.Int(e.m_nSolid);
    io.Real(e.m_dPatternScale);
    io.Real(e.m_dPatternAngle);
    io.Reals(e.m_vBoundary);
    io.Reals(e.m_vPattern);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdMText>> KindFields(IO& io, E& e)
{
    io.Point(e.m_ptInsert);
    io.Real(e.m_dHeight);
    io.Real(e.m_dWidth);
    io.Real(e.m_dLineSpacing);
    io.Int(e.m_nAttach);
    io.Real(e.m_dAngle);
    io.Int(e.m_nWSID);
    io.Text(e.m_strText);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdDimension>> KindFields(IO& io, E& e)
{
    io.Int(e.m_nDimType);
    io.Point(e.m_pt1);
    io.Point(e.m_pt2);
    io.Point(e.m_pt3);
    io.Point(e.m_pt4);
    io.Point(e.m_ptLine);
    io.Real(e.m_dAngle);
    io.Text(e.m_strText);
    DimStyleFields(io, e.m_style);
}

// The reals of one element of a Reals list, in order, each passed to f: a real itself, a
// point's x and y, a polyline vertex's x, y and bulge, a polyline width's start and end.
template <class V, class F>
void RealsOf(V& v, F&& f)
{
    if constexpr (kIs<V, QdPolyVertex>) {
        f(v.x);
        f(v.y);
        f(v.bulge);
    } else if constexpr (kIs<V, QdPolyWidth>) {
        f(v.start);
        f(v.end);
    } else if constexpr (kIs<V, QdPoint>) {
        f(v.x);
        f(v.y);
    } else {
        static_assert(kIs<V, double>, "a list of reals");
        f(v);
    }
}
// The number of reals of one element of a Reals list of V.
template <class V>
constexpr std::size_t kRealsPer = kIs<V, QdPolyVertex> ? 3 : kIs<V, QdPolyWidth> || kIs<V, QdPoint> ? 2 : 1;

template <class IO, class E>
std::enable_if_t<kIs<E, QdPolyline>> KindFields(IO& io, E& e)
{
    CurveFields(io, e);
    io.Real(e.m_dConstWidth);
    io.Int(e.m_bClosed);
    io.Reals(e.m_vertices);
    io.Reals(e.m_widths);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdEllipse>> KindFields(IO& io, E& e)
{
    CurveFields(io, e);
    io.Point(e.m_ptCenter);
    io.Point(e.m_ptMajor);
    io.Real(e.m_dRatio);
    io.Real(e.m_dStartParam);
    io.Real(e.m_dEndParam);
}

template <class IO, class E>
std::enable_if_t<kIs<E, QdSpline>> KindFields(IO& io, E& e)
{
    CurveFields(io, e);
    io.Int(e.m_nDegree);
    io.Int(e.m_nFlags);
    io.Reals(e.m_knots);
    io.Reals(e.m_weights);
    io.Reals(e.m_ctrl);
    io.Reals(e.m_fit);
}

// Counts the fields that KindFields names: without the elements of lists and a reference's
// attributes (the shape of a kind's record), or, with elements, with them (the length of an
// entity's record; a symbol's text lines are never counted: Lines checks them).
struct FieldCounter {
    std::size_t fields = 0;
    std::size_t tail = 0;
    std::size_t* count = &fields;  // the tail's once Tail is called
    bool lines = false;     // text lines, lists or attributes follow: the record's length varies
    bool elements = false;  // count the elements of lists and attributes too

    void Int(int) { ++*count; }
    void Uns(unsigned int) { ++*count; }
    void Uns64(std::uint64_t) { ++*count; }
    void DefId(unsigned long) { ++*count; }
    void Real(double) { ++*count; }
    void Point(const QdPoint&) { *count += 2; }
    void Text(const CString&) { ++*count; }
    void Lines(const CStringArray&)
    {
        ++*count;  // the number of lines
        lines = true;
    }
    void Tail(bool) { count = &tail; }
    void Attribs(const std::vector<QdAttribute>& list)  // none: no field at all
    {
        lines = true;
        if (elements && !list.empty())
            fields += 1 + list.size() * kAttribFields;
    }
    template <class V>
    void Reals(const std::vector<V>& v)
    {
        ++fields;  // the number of elements
        lines = true;
        if (elements)
            fields += v.size() * kRealsPer<V>;
    }
};

// The shape of kind's record (without a keyword): its number of fields, a symbol's text lines
// and the elements of a list, a reference's attributes and the optional tail not counted, whether
// lists or such a tail follow, and the fields of its tail.
struct RecordShape {
    std::size_t fields;
    bool lines;
    std::size_t tail;
};
RecordShape ShapeOf(QdKind kind);
// The most text lines a symbol's record can hold (a record holds at most kMaxFields fields, one
// of them the keyword inside a block definition).
std::size_t MaxSymbolLines();

// True when text holds a zero byte (names are found again as zero-terminated strings).
bool HasZeroByte(const CString& text);
// A next-identifier counter as written: the identifier the database gives next, or 2^32 when it
// has given the last one (the database answers 0 then).
inline unsigned long long CounterValue(std::uint32_t next) { return next ? next : kIdEnd; }

}  // namespace qdfile

#endif
