// A dimension: a measurement of its defining points, shown as a picture (extension lines, a
// dimension line or arc, arrows and a text) that GetPicture computes from the points and the
// dimension's style. Every writer draws that picture and the extents are its extents, so the
// picture is the same everywhere.
#ifndef RADEVAD_HOST_QDDIMENSION_H
#define RADEVAD_HOST_QDDIMENSION_H

#include <vector>

#include "qddimstyle.h"
#include "qdobject.h"

class QdSText;

// The kinds of dimension (the values are those of the drawing file).
enum QdDimType : int {
    kQdDimLinear = 0,     // m_pt1, m_pt2 measured along m_dAngle (0 horizontal, 90 vertical)
    kQdDimAligned = 1,    // m_pt1, m_pt2 measured along the line through them
    kQdDimRadius = 2,     // centre m_pt1, a point of the circle m_pt2
    kQdDimDiameter = 3,   // centre m_pt1, a point of the circle m_pt2
    kQdDimAngular = 4,    // between the line m_pt1-m_pt2 and the line m_pt3-m_pt4
    kQdDimAngular3 = 5,   // at the vertex m_pt1 from m_pt2 to m_pt3
};
constexpr int kQdDimTypeCount = 6;

// What a dimension shows: straight lines (pairs of points), filled triangles (triples of
// points) and one single-line text.
struct QdDimPicture {
    std::vector<QdPoint> lines;   // 2 points a line
    std::vector<QdPoint> arrows;  // 3 points a filled triangle
    CString text;
    QdPoint textBase;             // left end of the text's base line
    double textAngle = 0.0;       // degrees
    double textHeight = 0.0;
    double textCharWidth = 0.0;   // of a single-byte character
};

// The geometry: for the linear and aligned kinds the dimension line runs through m_ptLine,
// along m_dAngle (linear) or parallel to m_pt1-m_pt2 (aligned), between the feet of the two
// measured points, with extension lines from each point (m_dExtOffset away) to the dimension
// line and m_dExtExtension beyond it; the text stands centred over the dimension line's middle,
// m_dTextGap above it, reading left to right or upwards. A radius runs from the centre to the
// point of the circle, with an arrow there; a diameter runs across the circle through the
// centre, arrows at both ends; their texts stand over the middle of the radius or of the far
// half of the diameter. An angular dimension draws its arc about the vertex (the crossing of
// its lines, or m_pt1) through m_ptLine, between the two rays (from the vertex towards each
// line's point farther from it, or towards m_pt2 and m_pt3), over the angle between them that
// is at most 180 degrees, with extension lines where the arc lies beyond a ray's points, arrows
// at both ends and the text over the arc's middle.
//
// The measurement is computed from the points: a length (the distance along the measured
// direction, twice the radius for a diameter) or an angle in degrees. The text shows it,
// multiplied by the style's measurement scale (lengths only), with the style's decimal places
// and suffix, "R" before a radius and "%%c" (CAD's code of the diameter sign Ø, which GBK lacks)
// before a diameter, and a degree sign
// after an angle; a non-empty m_strText replaces it, each "<>" in it standing for the value.
//
// A map m maps every point; the linear kind's m_dAngle follows the mapped direction. The style
// is kept: a zoomed dimension measures its zoomed points anew, with texts and arrows of the
// same size, as in CAD. Base point: m_pt1. Extents: those of the picture, exactly.
class QdDimension : public QdObject {
    QD_DECLARE_CLASS(QdDimension)
public:
    QdObject* Clone() const override { return new QdDimension(*this); }
    bool CopyFrom(const QdObject& other) override;
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_pt1; }
    void Transform(const QdAffine& m) override;

    // The measured value (drawing units, or degrees for the angular kinds), before the style's
    // scale; false when there is nothing to measure (coincident points, parallel lines, an
    // unknown type, a value that is not finite).
    bool Measure(double& value) const;
    // Empty when the dimension can be drawn, else why not (also every reason of Measure and a
    // style that fails its Check).
    std::string Check() const;
    // The text as shown (see above); empty when there is nothing to measure.
    CString GetShownText() const;
    // The picture; false (an empty picture) when Check fails.
    bool GetPicture(QdDimPicture& picture) const;
    // The picture's text as a single-line text entity (for the writers that draw texts).
    static void PictureText(const QdDimPicture& picture, QdSText& text);

    // A new dimension measures 10 along the x axis, its dimension line 10 above.
    int m_nDimType = kQdDimLinear;
    QdPoint m_pt1;
    QdPoint m_pt2{10, 0};
    QdPoint m_pt3;
    QdPoint m_pt4;
    QdPoint m_ptLine{0, 10};  // where the dimension line or arc passes
    double m_dAngle = 0.0;  // the linear kind's direction, degrees
    CString m_strText;      // "" for the measured value
    QdDimStyle m_style;     // a copy of the style the dimension was drawn with
};

#endif
