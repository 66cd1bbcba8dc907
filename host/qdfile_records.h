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
// Lines(CStringArray: the number of lines, then one text field per line) and List(vector, item):
// the number of elements, then the fields item(io, element) names for each element, in order.
// Reader, writer and the field counts below all come from these functions, so they cannot
// disagree.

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
}

// The fields of one element of a list.
struct ListItems {
    template <class IO, class V>
    void operator()(IO& io, V& v) const
    {
        if constexpr (kIs<V, QdPolyVertex>) {
            io.Real(v.x);
            io.Real(v.y);
            io.Real(v.bulge);
        } else if constexpr (kIs<V, QdPolyWidth>) {
            io.Real(v.start);
            io.Real(v.end);
        } else if constexpr (kIs<V, QdPoint>) {
            io.Point(v);
        } else {
            static_assert(kIs<V, double>, "a list of reals");
            io.Real(v);
        }
    }
};

template <class IO, class E>
std::enable_if_t<kIs<E, QdPolyline>> KindFields(IO& io, E& e)
{
    CurveFields(io, e);
    io.Real(e.m_dConstWidth);
    io.Int(e.m_bClosed);
    io.List(e.m_vertices, ListItems());
    io.List(e.m_widths, ListItems());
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
    io.List(e.m_knots, ListItems());
    io.List(e.m_weights, ListItems());
    io.List(e.m_ctrl, ListItems());
    io.List(e.m_fit, ListItems());
}

// Counts the fields that KindFields names: a list's elements included, a symbol's text lines
// not.
struct FieldCounter {
    std::size_t fields = 0;
    bool lines = false;  // text lines or lists follow: the record's length varies

    void Int(int) { ++fields; }
    void Uns(unsigned int) { ++fields; }
    void Uns64(std::uint64_t) { ++fields; }
    void DefId(unsigned long) { ++fields; }
    void Real(double) { ++fields; }
    void Point(const QdPoint&) { fields += 2; }
    void Text(const CString&) { ++fields; }
    void Lines(const CStringArray&)
    {
        ++fields;  // the number of lines (the lines themselves are not counted)
        lines = true;
    }
    template <class T, class Item>
    void List(const std::vector<T>& v, Item item)
    {
        ++fields;  // the number of elements
        for (const T& x : v)
            item(*this, x);
        lines = true;
    }
    // The fields of one element of type T.
    template <class T, class Item>
    static std::size_t PerItem(Item item)
    {
        FieldCounter c;
        const T probe{};
        item(c, probe);
        return c.fields;
    }
};

// The shape of kind's record (without a keyword): its number of fields, a symbol's text lines
// and the elements of lists not counted, and whether text lines or lists follow (the record may
// be longer).
struct RecordShape {
    std::size_t fields;
    bool lines;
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
