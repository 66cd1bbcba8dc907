// Test helper of the host tests: every attribute of an entity as text, doubles as bit patterns and
// texts as bytes, so that two entities compare equal exactly when every attribute does.
#ifndef RADEVAD_TESTS_HOST_HOST_DESCRIBE_H
#define RADEVAD_TESTS_HOST_HOST_DESCRIBE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

#include "host/qdkind.h"

namespace describe {

inline std::string Bits(double v)
{
    std::uint64_t b;
    // Reading the bits through a cast pointer would break the aliasing rules; memcpy is defined.
    std::memcpy(&b, &v, sizeof b);
    char t[24];
    std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(b));
    return t;
}

// Printable ASCII stays as it is; other bytes, and the quote and backslash themselves, become \x
// and two hex digits. With both of those escaped the closing quote is unmistakable and different
// texts cannot give the same output: the bytes 41 D6 come out as "A\xD6".
inline std::string Bytes(const CString& s)
{
    std::string out = "\"";
    // The loop variable must be unsigned: where plain char is signed, D6 would be negative, widen
    // to FFFFFFD6 and be cut off in the buffer below.
    for (unsigned char c : s.str()) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char t[8];
            std::snprintf(t, sizeof t, "\\x%02X", c);
            out += t;
        }
    }
    return out + "\"";
}

inline std::string Pt(const QdPoint& p) { return "(" + Bits(p.x) + "," + Bits(p.y) + ")"; }

// Every attribute of a block attribute (a definition's or a reference's value).
inline std::string DescribeAttribute(const QdAttribute& a)
{
    // The texts go through Bytes, so a blank, brace or equals sign inside a value stays between
    // quotes and cannot pass for the next field.
    return " {tag=" + Bytes(a.m_strTag) + " prompt=" + Bytes(a.m_strPrompt) + " value=" + Bytes(a.m_strValue) +
           " pos=" + Pt(a.m_ptPos) + " h=" + Bits(a.m_dHeight) + " angle=" + Bits(a.m_dAngle) +
           " align=" + std::to_string(a.m_nHAlign) + "/" + std::to_string(a.m_nVAlign) +
           " flags=" + std::to_string(a.m_nFlags) + "}";
}

// Every attribute of an entity, doubles as bit patterns, texts as bytes: those every entity has,
// then those of its kind (an object of a class of no kind has the first only).
inline std::string Describe(const QdObject& o)
{
    std::ostringstream s;
    // The class name comes first, so entities of differently named classes differ even when all
    // the numbers after it agree.
    s << o.GetRuntimeClass()->m_lpszClassName << " id=" << o.GetObjectID() << " layer=" << o.GetLayerID()
      << " view=" << o.GetView() << " color=" << o.GetColor() << " width=" << o.GetWidth()
      << " visual=" << o.GetVisual() << " flag=" << o.GetFlag();
    QdKind kind;
    // Only the return value matters here; kind is there because the call needs somewhere to write.
    // Returning now keeps an object without a kind away from the visit below.
    if (!QdKindOfClass(o.GetRuntimeClass(), kind))
        return s.str();
    // The lambda is instantiated once for each type it is visited with, and if constexpr drops the
    // branches of the others, so a branch may name members that only its own type has.
    QdVisit(o, [&s](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        // This test stands apart from the chain below, so a curve gets these attributes and then
        // those of its own branch.
        if constexpr (kQdIsCurve<T>)
            s << " style=" << e.m_nStyle << " scale=" << Bits(e.m_dLineScale) << " msg=" << e.m_nMessage
              << " status=" << e.m_nCurveStatus;
        // The chain compares exact types: a class derived from one of these does not fall into its
        // base's branch and needs one of its own.
        if constexpr (std::is_same_v<T, QdLine>) {
            s << " start=" << Pt(e.m_ptStart) << " end=" << Pt(e.m_ptEnd);
        } else if constexpr (std::is_same_v<T, QdCircle>) {
            s << " centre=" << Pt(e.m_ptCenter) << " r=" << Bits(e.m_dRadius) << " b=" << Bits(e.m_dBAngle)
              << " e=" << Bits(e.m_dEAngle) << " full=" << e.m_nFullCircle;
        } else if constexpr (std::is_same_v<T, QdSText>) {
            s << " h=" << Bits(e.m_dHeight) << " cw=" << Bits(e.m_dCharWidth) << " angle=" << Bits(e.m_dAngle)
              << " base=" << Pt(e.m_ptBase) << " ws=" << e.m_nWSID << " text=" << Bytes(e.m_strText)
              << " align=" << e.m_nHAlign << "," << e.m_nVAlign << Pt(e.m_ptAlign);
        } else if constexpr (std::is_same_v<T, CQdPointE>) {
            s << " x=" << Bits(e.m_x) << " y=" << Bits(e.m_y) << " type=" << e.m_nType << " value=" << e.m_nValue
              << " d=" << Bits(e.m_dValue);
        } else if constexpr (std::is_same_v<T, QdSymbl> || std::is_same_v<T, QdLeader>) {
            // Both kinds share one branch and are told apart by the class name at the head. Both
            // extra points are written whatever m_nExtraPts says, so a difference in an unused
            // slot shows too.
            s << " color2=" << e.m_nColor2 << " first=" << Pt(e.m_ptFirst) << " second=" << Pt(e.m_ptSecond)
              << " extra=" << Pt(e.m_ptExtra[0]) << Pt(e.m_ptExtra[1]) << " n=" << e.m_nExtraPts
              << " end=" << Pt(e.m_ptEnd) << " th=" << Bits(e.m_dTextHeight) << " text=" << Bytes(e.m_strText)
              << " lines=" << e.m_arrText.GetSize();
            for (int i = 0; i < e.m_arrText.GetSize(); ++i)
                s << " [" << Bytes(e.m_arrText.GetAt(i)) << "]";
        } else if constexpr (std::is_same_v<T, CQdImage>) {
            // The pixels appear by their size, with the word none added when GetPixels returns
            // null.
            s << " file=" << Bytes(e.m_strFileName) << " rect=" << Pt(e.m_rcPlace.TopLeft())
              << Pt(e.m_rcPlace.BottomRight()) << " reserved=" << e.m_nReserved << " angle=" << Bits(e.m_dAngle)
              << " mirrored=" << e.m_bMirrored << " pixels=" << e.GetWidth() << "x" << e.GetHeight()
              << (e.GetPixels() ? "" : " none");
        } else if constexpr (std::is_same_v<T, QdDimension>) {
            // The style is written field by field and not just by name, so two dimensions whose
            // styles are both called "Standard" still differ when one has another text height.
            const QdDimStyle& st = e.m_style;
            s << " type=" << e.m_nDimType << " p=" << Pt(e.m_pt1) << Pt(e.m_pt2) << Pt(e.m_pt3) << Pt(e.m_pt4)
              << " line=" << Pt(e.m_ptLine) << " angle=" << Bits(e.m_dAngle) << " text=" << Bytes(e.m_strText)
              << " style=" << Bytes(st.m_strName) << " asz=" << Bits(st.m_dArrowSize) << " ak=" << st.m_nArrowKind
              << " th=" << Bits(st.m_dTextHeight) << " gap=" << Bits(st.m_dTextGap) << " exo="
              << Bits(st.m_dExtOffset) << " exe=" << Bits(st.m_dExtExtension) << " dec=" << st.m_nDecimals
              << " suffix=" << Bytes(st.m_strSuffix) << " lfac=" << Bits(st.m_dMeasureScale);
        } else if constexpr (std::is_same_v<T, QdBlockRef>) {
            // The definition appears by its number only; a change inside the definition leaves
            // this text as it was.
            s << " insert=" << Pt(e.m_ptInsert) << " def=" << e.m_nBlockDefID << " sx=" << Bits(e.m_dScaleX)
              << " sy=" << Bits(e.m_dScaleY) << " rot=" << Bits(e.m_dRotation) << " attribs=" << e.m_attribs.size();
            for (const QdAttribute& a : e.m_attribs)
                s << DescribeAttribute(a);
        } else if constexpr (std::is_same_v<T, QdHatch>) {
            s << " pattern=" << Bytes(e.m_strPattern) << " solid=" << e.m_nSolid
              << " pscale=" << Bits(e.m_dPatternScale) << " pangle=" << Bits(e.m_dPatternAngle) << " boundary=";
            // Both lists are flat runs of doubles, each ended by a comma. The label between them
            // keeps a value that moved from one list to the other from going unnoticed.
            for (double v : e.m_vBoundary)
                s << Bits(v) << ",";
            s << " lines=";
            for (double v : e.m_vPattern)
                s << Bits(v) << ",";
        } else if constexpr (std::is_same_v<T, QdMText>) {
            s << " insert=" << Pt(e.m_ptInsert) << " h=" << Bits(e.m_dHeight) << " w=" << Bits(e.m_dWidth)
              << " spacing=" << Bits(e.m_dLineSpacing) << " attach=" << e.m_nAttach << " angle=" << Bits(e.m_dAngle)
              << " ws=" << e.m_nWSID << " text=" << Bytes(e.m_strText);
        } else if constexpr (std::is_same_v<T, QdPolyline>) {
            s << " closed=" << e.m_bClosed << " cw=" << Bits(e.m_dConstWidth) << " vertices=" << e.m_vertices.size();
            for (const QdPolyVertex& v : e.m_vertices)
                s << " [" << Bits(v.x) << "," << Bits(v.y) << "," << Bits(v.bulge) << "]";
            // The widths are a list of their own and need not be as long as the vertices, hence
            // the separate count.
            s << " widths=" << e.m_widths.size();
            for (const QdPolyWidth& w : e.m_widths)
                s << " [" << Bits(w.start) << "," << Bits(w.end) << "]";
        } else if constexpr (std::is_same_v<T, QdEllipse>) {
            s << " centre=" << Pt(e.m_ptCenter) << " major=" << Pt(e.m_ptMajor) << " ratio=" << Bits(e.m_dRatio)
              << " start=" << Bits(e.m_dStartParam) << " end=" << Bits(e.m_dEndParam);
        } else if constexpr (std::is_same_v<T, QdSpline>) {
            s << " degree=" << e.m_nDegree << " flags=" << e.m_nFlags << " knots=" << e.m_knots.size();
            // Values are written in stored order, so the same knots in another order count as a
            // difference.
            for (double k : e.m_knots)
                s << " " << Bits(k);
            s << " weights=" << e.m_weights.size();
            for (double w : e.m_weights)
                s << " " << Bits(w);
            s << " ctrl=" << e.m_ctrl.size();
            for (const QdPoint& p : e.m_ctrl)
                s << " " << Pt(p);
            s << " fit=" << e.m_fit.size();
            for (const QdPoint& p : e.m_fit)
                s << " " << Pt(p);
        } else {
            // The condition depends on T, so it is checked only for a type that reaches this
            // branch. A new kind therefore stops the build until it gets a branch above or is
            // marked in kQdKindLeftOut.
            static_assert(kQdKindLeftOut<T>, "describe::Describe: every attribute of this kind");
        }
    });
    return s.str();
}

}  // namespace describe

#endif
