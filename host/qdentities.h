// Host entity kinds: lines, circles and arcs, single-line texts, point entities, leaders,
// images, block references, polylines, ellipses and splines; hatches in host/qdhatch.h.
//
// Conventions of every kind: angles in degrees, counter-clockwise; GetRect gives the exact,
// normalised extents of what the entity shows; Transform applies an affine map so that the
// entity keeps a meaning a CAD user recognises (each class says how).
#ifndef RADEVAD_HOST_QDENTITIES_H
#define RADEVAD_HOST_QDENTITIES_H

#include <memory>
#include <vector>

#include "qdattrib.h"
#include "qdcurves.h"
#include "qdobject.h"
#include "qdtextalign.h"

// Advance of a single-line text whose single-byte character is charWidth wide: an ASCII (or any
// other single) byte advances by charWidth, a GBK double-byte character (lead byte 0x81 to 0xFE
// followed by its trail byte) by twice charWidth, and so does a character GBK lacks, held as its
// \U+XXXX escape (platform/textcodec.h), as one double-byte character. A lead byte at the very
// end, without its trail byte, counts as one single byte.
double QdTextAdvance(const CString& text, double charWidth);

// True when cls is the run-time class record of one of the entity kinds; kind then receives it.
// False for the abstract classes, the table entries and classes declared outside the host.
bool QdKindOfClass(const QdRuntimeClass* cls, QdKind& kind);

// The CopyFrom of every entity class T: assignment, when other is of exactly T's class.
template <class T>
bool QdCopyEntity(T& self, const QdObject& other)
{
    if (other.GetRuntimeClass() != self.GetRuntimeClass())
        return false;
    self = static_cast<const T&>(other);
    return true;
}

// A straight line from m_ptStart to m_ptEnd. Base point: the start. A map maps both end points.
class QdLine : public QdCurve {
    QD_DECLARE_CLASS(QdLine)
public:
    QdObject* Clone() const override { return new QdLine(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptStart; }
    void Transform(const QdAffine& m) override;

    QdPoint m_ptStart;
    QdPoint m_ptEnd;
};

// A circle, or an arc from the start angle counter-clockwise to the end angle (degrees, not
// normalised: 350 to 10 is the 20-degree arc across 0). The whole circle is drawn when the
// full-circle flag is set or end - start is 360 or more; otherwise the sweep is end - start
// reduced into [0, 360), and a sweep of 0 (equal angles) is the single point at that angle.
// Base point: the centre. GetRect gives the exact extents: the end points and every crossing of
// the 0, 90, 180 and 270 degree directions inside the sweep.
//
// A map m (linear part M) maps the centre, scales the radius by sqrt(|det M|) and turns both
// angles by the rotation of M. Under a mirroring map (det M < 0) the angles are reflected and
// swapped (start' = t - end, end' = t - start, t the angle of M's reflection axis doubled), so
// the arc keeps its curve; end - start, and with it a full turn, is kept. The rotation of a map
// that is not a similarity is that of its polar decomposition: a circle cannot follow a
// non-uniform map, it becomes the circle of the same area. GetRectTransformed, in contrast, is
// exact for every map: the extents of the mapped curve (an ellipse or elliptic arc).
class QdCircle : public QdCurve {
    QD_DECLARE_CLASS(QdCircle)
public:
    QdObject* Clone() const override { return new QdCircle(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptCenter; }
    void Transform(const QdAffine& m) override;

    void SetCenter(double x, double y);
    QdPoint GetCenter() const { return m_ptCenter; }
    void SetRadius(double r);
    double GetRadius() const { return m_dRadius; }
    void SetBAngle(double degrees);
    double GetBAngle() const { return m_dBAngle; }
    void SetEAngle(double degrees);
    double GetEAngle() const { return m_dEAngle; }
    void SetFullCircle(int full);
    int IsFullCircle() const { return m_nFullCircle; }
    // True when the entity draws the whole circle: the flag is set or the sweep covers 360
    // degrees or more.
    bool DrawsFullCircle() const;
    // The degrees drawn counter-clockwise from the start angle: 360 when DrawsFullCircle, else
    // end - start reduced into [0, 360) (0: the single point at the start angle).
    double GetSweep() const;

    QdPoint m_ptCenter;
    double m_dRadius = 0.0;
    double m_dBAngle = 0.0;
    double m_dEAngle = 360.0;
    int m_nFullCircle = 0;
};

// A single-line text. Its box starts at the base point, runs along the angle for the text's
// advance (QdTextAdvance with the character width) and is the height tall, on the left of the
// reading direction. Extents are those of the rotated box. Base point: the base point.
//
// Its justification (qdtextalign.h, m_nHAlign and m_nVAlign, Left with Baseline by default) may
// place the box by the alignment point m_ptAlign instead; GetBox gives the box it then has, and
// the base point is then the alignment point, except for Aligned and Fit, whose base line starts
// at the base point.
//
// A map m (linear part M, scale s = sqrt(|det M|), rotation t of M's polar decomposition)
// scales height and character width by s. Without mirroring (det M >= 0) the base point is
// mapped and the angle turned by t. A mirroring map keeps the text readable, its characters not
// reversed, in the mirror image of its box: of the two readable placements that fill that image
// (reading along the reflected base line from the image of the box's top-left corner, or the
// opposite way from the image of its bottom-right corner) it takes the one whose reading
// direction is nearer the old one. So a text mirrored in an axis across it keeps reading the
// same way, and one mirrored in an axis along it moves to the other side of the axis, upright;
// mirroring twice in one axis gives the text back. The angle of a mirrored text is in [0, 360).
// Both points are mapped; a mirrored text keeps its justification, which stands the same point
// of its new box on the new alignment point.
class QdSText : public QdObject {
    QD_DECLARE_CLASS(QdSText)
public:
    QdObject* Clone() const override { return new QdSText(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override;
    void Transform(const QdAffine& m) override;

    // The box the text is drawn in, its justification applied.
    QdTextBox GetBox() const;
    // Sets the justification (a pair qdtextalign.h names) and the alignment point.
    void SetAlignment(int horizontal, int vertical, const QdPoint& align);
    int GetHAlign() const { return m_nHAlign; }
    int GetVAlign() const { return m_nVAlign; }
    const QdPoint& GetAlignPoint() const { return m_ptAlign; }

    void SetHeight(double h);
    double GetHeight() const { return m_dHeight; }
    // Character width (of a single-byte character).
    void SetWidth(double w);
    double GetCharWidth() const { return m_dCharWidth; }
    void SetAngle(double degrees);
    double GetAngle() const { return m_dAngle; }
    void SetText(const CString& text);
    const CString& GetText() const { return m_strText; }
    void SetBasePoint(const QdPoint& p);
    void SetWSID(int id);
    int GetWSID() const { return m_nWSID; }
    // Width of the text's box: the advance of all its characters.
    double GetAdvance() const;

    // SetWidth(double) above hides the line width setter; the line width of a text is reached
    // as QdObject::SetWidth.

    double m_dHeight = 2.5;
    double m_dCharWidth = 2.5;
    double m_dAngle = 0.0;
    CString m_strText;
    QdPoint m_ptBase;
    int m_nWSID = 0;
    int m_nHAlign = 0;
    int m_nVAlign = 0;
    QdPoint m_ptAlign;
};

// A point entity at (m_x, m_y) with two ints and a real whose meaning is the caller's. Its
// extents are the point itself. Base point: the position. A map maps the position.
class CQdPointE : public QdObject {
    QD_DECLARE_CLASS(CQdPointE)
public:
    QdObject* Clone() const override { return new CQdPointE(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override { return QdRect(m_x, m_y, m_x, m_y); }
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return QdPoint(m_x, m_y); }
    void Transform(const QdAffine& m) override;

    double m_x = 0.0;
    double m_y = 0.0;
    int m_nType = 0;
    int m_nValue = 0;
    double m_dValue = 0.0;
};

// A symbol: a polyline through its point members carrying text lines, drawn in two colours (the
// line in the entity colour, the text in m_nColor2). The path runs m_ptFirst, m_ptSecond, the
// first m_nExtraPts (clamped to 0..2) of m_ptExtra, m_ptEnd. The text lines are horizontal and
// stand at the end point, one below the other: line i has its box from
// (end.x, end.y - i * kLineSpacing * h) along the x axis for its advance (QdTextAdvance with the
// character width kCharWidthFactor * h) and h tall, h being m_dTextHeight. An empty line shows
// nothing but keeps its place. m_strText is the whole label as one string (DrawLeader gives it
// the text of line 0); only the lines are shown. Extents: the path's points and the boxes of the
// non-empty lines. Base point: the first point. A map maps every point and scales the text
// height by sqrt(|det|); the lines stay horizontal at the mapped end point.
class QdSymbl : public QdObject {
    QD_DECLARE_CLASS(QdSymbl)
public:
    static constexpr double kCharWidthFactor = 0.7;  // single-byte character width / height
    static constexpr double kLineSpacing = 1.5;      // base line distance / height
    static constexpr int kMaxPathPoints = 5;

    // The geometry every writer and the extents derive from the members, computed here once.
    // The path: m_ptFirst, m_ptSecond, the first m_nExtraPts (clamped to 0..2) of m_ptExtra,
    // m_ptEnd, written to path; returns their number (2 to kMaxPathPoints).
    int GetPath(QdPoint (&path)[kMaxPathPoints]) const
    {
        int n = 0;
        path[n++] = m_ptFirst;
        path[n++] = m_ptSecond;
        const int extra = m_nExtraPts < 0 ? 0 : m_nExtraPts > 2 ? 2 : m_nExtraPts;
        for (int i = 0; i < extra; ++i)
            path[n++] = m_ptExtra[i];
        path[n++] = m_ptEnd;
        return n;
    }
    // The left end of the base line of text line i: (end.x, end.y - i * kLineSpacing * h).
    QdPoint GetLineOrigin(int i) const { return QdPoint(m_ptEnd.x, m_ptEnd.y - i * kLineSpacing * m_dTextHeight); }
    // The single-byte character width of the text lines (a double-byte character is two).
    double GetLineCharWidth() const { return kCharWidthFactor * m_dTextHeight; }

    QdSymbl();
    QdObject* Clone() const override { return new QdSymbl(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    // Extents of the mapped path points and the mapped corners of the line boxes (what the
    // symbol shows when drawn through m, e.g. inside a block reference).
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptFirst; }
    void Transform(const QdAffine& m) override;

    int m_nColor2 = QD_COLOR_DEFAULT;
    QdPoint m_ptFirst;
    QdPoint m_ptSecond;
    QdPoint m_ptExtra[2];
    int m_nExtraPts = 0;
    QdPoint m_ptEnd;
    double m_dTextHeight = 2.5;
    CStringArray m_arrText;  // one empty line after construction
    CString m_strText;
};

// A leader: a symbol that points from its first point to its end point and labels it.
class QdLeader : public QdSymbl {
    QD_DECLARE_CLASS(QdLeader)
public:
    QdObject* Clone() const override { return new QdLeader(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
};

// A picture placed in a frame: the rectangle m_rcPlace, with W = x2 - x1 and H = y2 - y1,
// turned by m_dAngle degrees about its first corner (x1, y1). The picture's bottom-left corner
// lies at the first corner, its bottom edge along the frame's first side (x1, y1) + R(W, 0) and
// its top row along the opposite side; with m_bMirrored set it is shown reflected left to right
// inside the frame. One pixel spans one drawing unit when placed by DrawImage. Extents: the
// four corners of the turned frame, exactly (with m_dAngle 0: the normalised rectangle). Base
// point: the first corner.
//
// A map m (linear part M, scale s = sqrt(|det M|), rotation t of M's polar decomposition)
// scales W and H by s. Without mirroring the first corner is mapped and m_dAngle turned by t.
// A mirroring map toggles m_bMirrored, takes the image of the frame's bottom-right corner as the
// new first corner and sets m_dAngle to t - m_dAngle + 180, in [0, 360): the picture then fills
// exactly the mirror image of its frame, showing the mirror image of its pixels.
class CQdImage : public QdObject {
    QD_DECLARE_CLASS(CQdImage)
public:
    CQdImage() = default;
    QdObject* Clone() const override { return new CQdImage(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return QdPoint(m_rcPlace.x1, m_rcPlace.y1); }
    void Transform(const QdAffine& m) override;

    // Loads the picture file at path (PNG, JPEG or BMP; a relative path is taken from the
    // working folder). Non-zero on success. On failure (missing, unreadable, truncated, not a
    // picture, or more than kMaxPixels pixels) it returns 0 and the entity keeps no picture.
    BOOL LoadImageByFile(CString path);
    unsigned long GetWidth() const { return m_nPixWidth; }
    unsigned long GetHeight() const { return m_nPixHeight; }
    // The map from picture coordinates (u from the picture's left edge to its right edge, v from
    // its bottom edge to its top edge, each 0 to 1) to drawing coordinates, mirroring included:
    // pixel (column c, row r) of a w x h picture has its centre at u = (c + 0.5) / w,
    // v = 1 - (r + 0.5) / h.
    QdAffine GetPictureMap() const;
    // RGBA pixels, row 0 at the top, or null when no picture is loaded (shared between copies).
    const std::uint8_t* GetPixels() const { return m_pixels ? m_pixels->data() : nullptr; }

    static constexpr unsigned long kMaxPixels = 1UL << 26;  // 64 Mi pixels

    CString m_strFileName;
    QdRect m_rcPlace;
    std::uint64_t m_nReserved = 0;  // the 8-byte member after the placement rectangle
    double m_dAngle = 0.0;
    int m_bMirrored = 0;
    unsigned long m_nPixWidth = 0;
    unsigned long m_nPixHeight = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> m_pixels;
};

// A reference to a block definition of its database, placed by insertion point, scale factors
// and rotation: world = insertion + rotation(scale(p - base)), base being the definition's base
// point. Its extents are the exact extents of the definition's entities drawn through that map
// (nested references compose their maps). A reference to a missing definition (no database, or
// no definition of that ID) shows nothing and has the extents of its insertion point; so does a
// reference whose definition shows nothing. References nest at most kMaxDepth deep: a reference
// cycle shows nothing beyond that depth, and one computation of extents visits at most
// kMaxVisits entities (a branching cycle shows nothing beyond that). A nested reference to a
// missing definition shows nothing.
//
// The extents are cached: the cache holds until SetObjectBuf or any change of the reference's
// own placement (insertion point, definition ID, scale factors, rotation, database), whether
// through a setter or by writing a member.
//
// A map m (linear part M, scale s = sqrt(|det M|), rotation t of M's polar decomposition) maps
// the insertion point and multiplies both scale factors by s. Without mirroring the rotation is
// turned by t; a mirroring map sets the rotation to t - rotation, in [0, 360), and negates the y
// scale. For a similarity map (everything MoveTo, Rotate, Mirror and Zoom give) the reference
// then shows exactly the mapped picture.
//
// Its attribute values (m_attribs) are placed in the drawing's coordinates, as DXF's ATTRIB is:
// a map applies to each as QdAttribute::Transform says. The extents include the texts of the
// visible ones (those of nested references too), and are not cached for them.
class QdBlockRef : public QdObject {
    QD_DECLARE_CLASS(QdBlockRef)
public:
    QdObject* Clone() const override { return new QdBlockRef(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptInsert; }
    void Transform(const QdAffine& m) override;

    void SetInsertPoint(const QdPoint& p);
    QdPoint GetInsertPoint() const { return m_ptInsert; }
    void SetBlockDefID(unsigned long id);
    unsigned long GetBlockDefID() const { return m_nBlockDefID; }
    void SetScale_x(double sx);
    void SetScale_y(double sy);
    double GetScale_x() const { return m_dScaleX; }
    double GetScale_y() const { return m_dScaleY; }
    void SetRotation(double degrees);
    double GetRotation() const { return m_dRotation; }
    // The map from definition coordinates to drawing coordinates, given the definition's base.
    QdAffine GetPlacement(const QdPoint& base) const;
    // Refreshes what the reference caches of its definition (its extents); owner is the
    // reference itself, mode is reserved (0).
    void SetObjectBuf(QdObject* owner, int mode);

    static constexpr int kMaxDepth = 64;
    static constexpr long kMaxVisits = 1L << 22;

    QdPoint m_ptInsert;
    unsigned long m_nBlockDefID = 0;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    double m_dRotation = 0.0;
    std::vector<QdAttribute> m_attribs;

    // The value with that tag (byte for byte), or null.
    QdAttribute* FindAttrib(const char* tag);
    const QdAttribute* FindAttrib(const char* tag) const;

private:
    // The extents of what the definition shows through the placement, cached.
    QdRect GetDefinitionRect() const;

    // The cached extents and the placement they were computed for.
    mutable bool m_bCacheValid = false;
    mutable QdRect m_rcCache;
    mutable QdPoint m_ptCacheInsert;
    mutable unsigned long m_nCacheDefID = 0;
    mutable double m_dCacheScaleX = 0.0;
    mutable double m_dCacheScaleY = 0.0;
    mutable double m_dCacheRotation = 0.0;
    mutable const CQdDataManager* m_pCacheDb = nullptr;
};

// A 2-D polyline: vertices with bulges (QdPolyVertex: 24 bytes a vertex), open or closed (a
// closed one has a segment back from its last vertex to its first), a constant width, or a
// start and an end width for each vertex's segment. m_widths is empty while the widths are
// constant (every segment m_dConstWidth wide), else it holds one entry per vertex and
// m_dConstWidth is not used; SetWidths keeps it so. A segment whose bulge is 0 is straight, else
// the arc from its vertex to the next whose included angle is 4 atan(bulge), counter-clockwise
// for a positive bulge. A width is drawn as a band, half on each side, changing linearly along
// its segment, ends cut square and round joins where two wide segments meet (QdPolylineBands).
// Extents: QdPolylineExtents, exact (the arcs' extreme points, the bands and joins). A polyline
// of fewer than two vertices shows nothing. Base point: the first vertex ((0, 0) when there is
// none).
//
// A map m (scale s = sqrt(|det M|)) maps every vertex and scales the widths by s; a mirroring
// map (det M < 0) negates every bulge, so that each arc keeps its curve. Under a similarity the
// polyline shows exactly the mapped one; under any other map a straight segment still maps
// exactly, an arc becomes the arc of the same included angle between the mapped vertices (a
// circle cannot follow such a map). GetRectTransformed is exact for every map: the arcs' images
// are elliptic arcs.
class QdPolyline : public QdCurve {
    QD_DECLARE_CLASS(QdPolyline)
public:
    QdObject* Clone() const override { return new QdPolyline(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override;
    void Transform(const QdAffine& m) override;

    // The geometry as the functions of host/qdcurves.h read it (valid while the polyline is
    // not changed).
    QdPolylineGeometry Geometry() const;
    // Per-vertex widths (one entry per vertex). When every start and end width is the same
    // value w, the polyline keeps the constant width w alone and no per-vertex entries.
    void SetWidths(std::vector<QdPolyWidth> widths);
    bool IsClosed() const { return m_bClosed != 0; }
    // True when every number of the polyline (vertices, bulges, widths) is finite.
    bool IsFinite() const;

    std::vector<QdPolyVertex> m_vertices;
    std::vector<QdPolyWidth> m_widths;  // empty: constant width
    double m_dConstWidth = 0.0;
    int m_bClosed = 0;
};

// An ellipse, or an arc of one: centre m_ptCenter, major semi-axis m_ptMajor (the vector from
// the centre to the end of the major axis), m_dRatio the minor semi-axis over the major one
// (0 < ratio <= 1; the minor semi-axis is the major one turned counter-clockwise by 90 degrees,
// times the ratio), and the parameters m_dStartParam to m_dEndParam, counter-clockwise, in
// radians as DXF keeps them: the point of parameter t is centre + major cos t + minor sin t.
// Equal parameters, or parameters a whole number of turns apart, draw the whole ellipse; else
// the arc's sweep is end - start reduced into (0, 2 pi). Extents: exact (the end points and the
// extreme points the arc passes). Base point: the centre.
//
// A map m maps the curve exactly (an ellipse stays an ellipse under every affine map): the
// centre is mapped, the axes become the principal axes of the mapped curve and the parameters
// follow them; under a similarity the major axis is simply mapped, and a mirroring map reflects
// the parameters (start' = -end, end' = -start about the mapped major axis), so the arc keeps
// its curve and its sweep.
class QdEllipse : public QdCurve {
    QD_DECLARE_CLASS(QdEllipse)
public:
    QdObject* Clone() const override { return new QdEllipse(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptCenter; }
    void Transform(const QdAffine& m) override;

    // The minor semi-axis vector.
    QdPoint GetMinor() const { return QdPoint(-m_ptMajor.y * m_dRatio, m_ptMajor.x * m_dRatio); }
    // True when the whole ellipse is drawn.
    bool IsFull() const;
    // The parameters drawn counter-clockwise from the start: 2 pi when IsFull.
    double GetSweep() const;
    QdPoint PointAt(double t) const { return QdEllipsePoint(m_ptCenter, m_ptMajor, GetMinor(), t); }

    QdPoint m_ptCenter;
    QdPoint m_ptMajor = QdPoint(1, 0);
    double m_dRatio = 1.0;
    double m_dStartParam = 0.0;
    double m_dEndParam = kQdTwoPi;
};

// A spline: a NURBS curve of degree m_nDegree with its knots, control points and weights
// (m_weights empty: every weight 1; else one per control point), and the fit points it was made
// through (kept, not used to draw: the control points give the curve). m_nFlags holds DXF's
// closed (1) and periodic (2) bits as they came. A spline whose data is no drawable NURBS
// (QdNurbsProblem) shows nothing and has the extents of its base point. Extents: exact,
// QdNurbsExtents. Base point: the first control point (else the first fit point, else (0, 0)).
//
// A map m maps every control and fit point: a NURBS maps exactly under every affine map, so the
// spline shows exactly the mapped curve, a mirrored one included.
class QdSpline : public QdCurve {
    QD_DECLARE_CLASS(QdSpline)
public:
    QdObject* Clone() const override { return new QdSpline(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override;
    void Transform(const QdAffine& m) override;

    // The curve as the functions of host/qdcurves.h read it (valid while the spline is not
    // changed).
    QdNurbs Nurbs() const;
    // True when the data is a drawable NURBS.
    bool IsDrawable() const { return QdNurbsProblem(Nurbs()) == nullptr; }

    int m_nDegree = 3;
    int m_nFlags = 0;
    std::vector<double> m_knots;
    std::vector<double> m_weights;  // empty: not rational
    std::vector<QdPoint> m_ctrl;
    std::vector<QdPoint> m_fit;
};

#include "qdhatch.h"
#include "qdmtext.h"
#include "qddimension.h"

#endif
