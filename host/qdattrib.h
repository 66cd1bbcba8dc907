// Block attributes: the attribute definitions a block definition holds (tag, prompt, default,
// placement, flags) and the attribute values a block reference carries, each with the text it
// places in the drawing.
#ifndef RADEVAD_HOST_QDATTRIB_H
#define RADEVAD_HOST_QDATTRIB_H

#include "qdobject.h"

class QdSText;

// One attribute: a definition inside a block definition (m_strValue is its default, in the
// definition's coordinates) or a value on a block reference (m_strValue the value, placed in the
// drawing's coordinates, as DXF's ATTRIB is: the reference keeps its own placed text, and every
// map applied to the reference is applied to it too).
//
// m_ptPos is the alignment point: with m_nHAlign and m_nVAlign both 0 it is the left end of the
// base line, otherwise the point the alignment names (DXF's group 11). The alignments take DXF's
// values: m_nHAlign (group 72) 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit (3 and 5,
// which need a second point, are placed as left); m_nVAlign (group 74) 0 base line, 1 bottom,
// 2 middle, 3 top (bottom is the base line: the box has no descent). m_nFlags is DXF's group 70.
struct QdAttribute {
    enum Flag { kInvisible = 1, kConstant = 2, kVerify = 4, kPreset = 8 };
    static constexpr int kFlagMask = 15;
    // Single-byte character width / height: that of the library's texts (DrawTextA), so that a
    // field filled by an attribute looks as the text it replaces.
    static constexpr double kCharWidthFactor = 0.4;

    CString m_strTag;
    CString m_strPrompt;  // a definition's prompt; empty on a reference
    CString m_strValue;   // a definition's default, a reference's value
    QdPoint m_ptPos;
    double m_dHeight = 2.5;
    double m_dAngle = 0.0;
    int m_nHAlign = 0;
    int m_nVAlign = 0;
    int m_nFlags = 0;

    bool IsInvisible() const { return (m_nFlags & kInvisible) != 0; }
    bool IsConstant() const { return (m_nFlags & kConstant) != 0; }
    // The geometry of the single-line text it shows, written to text: m_strValue with its
    // height, a character width of kCharWidthFactor * height and its angle, its base point
    // moved from the alignment point by the alignment. The text's other attributes are kept.
    void PlaceText(QdSText& text) const;
    // The base point of PlaceText's text.
    QdPoint TextBase() const;
    // Maps it as QdSText maps its text, so that the text it shows is the mapped text: the
    // alignment point is mapped with the base point.
    void Transform(const QdAffine& m);
    // True when every alignment and flag is one DXF takes, the height is above 0 and every
    // real is finite.
    bool IsValid() const;
};

bool operator==(const QdAttribute& a, const QdAttribute& b);
inline bool operator!=(const QdAttribute& a, const QdAttribute& b) { return !(a == b); }

// True when tag can be an attribute's tag: not empty, no space or control character (DXF's
// tags are single words), at most kQdMaxAttribTag bytes.
constexpr int kQdMaxAttribTag = 255;
bool QdIsAttribTag(const char* tag);

#endif
