// The hatch: an area bounded by closed loops, filled solid or with a pattern of lines.
#ifndef RADEVAD_HOST_QDHATCH_H
#define RADEVAD_HOST_QDHATCH_H

#include <cstddef>
#include <string>
#include <vector>

#include "qdobject.h"

// One edge of an edge path. A line runs from p0 to p1. An arc has its centre at p0, its radius
// and runs from the angle start to the angle end (degrees), counter-clockwise when ccw is set,
// else clockwise. An elliptic arc has its centre at p0, the end of its major axis at p0 + p1,
// the ratio of its minor axis to its major axis in radius, and runs over the parameters start
// to end (degrees; the point at parameter t is p0 + cos t p1 + sin t ratio rot90(p1)),
// counter-clockwise when ccw is set, else clockwise. A spline is the B-spline of its degree, knots
// and control points (rational when it has a weight for each control point, none otherwise), run
// over the parameters knots[degree] to knots[control points]; its other members are unused. The
// numbers are those of the DXF boundary edges (types 1 to 4).
struct QdHatchEdge {
    enum Type { kLine = 1, kArc = 2, kEllipse = 3, kSpline = 4 };
    int type = kLine;
    QdPoint p0;
    QdPoint p1;
    double radius = 0.0;
    double start = 0.0;
    double end = 0.0;
    bool ccw = true;
    int degree = 0;
    std::vector<double> knots;
    std::vector<QdPoint> controls;
    std::vector<double> weights;

    // True for a spline the evaluator takes: degree 1 to 16, more control points than the
    // degree, as many knots as control points plus degree plus one, in order, and no weights or
    // a positive one for each control point. Every other spline shows nothing.
    bool IsUsableSpline() const;
    // Where the edge starts and ends (a spline that is not usable: its first and last control
    // points, or (0, 0) without any).
    QdPoint Start() const;
    QdPoint End() const;
    // The same curve run the other way: a line's ends swapped, an arc's angles swapped and its
    // direction turned, a spline's control points, weights and knots reversed.
    void Reverse();
    bool operator==(const QdHatchEdge& o) const;
};

// One boundary loop, always closed: a polyline path (vertices, each with the bulge of the
// segment to the next vertex, the last one's segment closing the loop; bulge = tan(sweep / 4),
// positive counter-clockwise) or an edge path (edges end to end). flags are the DXF boundary
// path flags (1 external, 16 outermost, ...); kPolyline is set exactly for a polyline path.
struct QdHatchLoop {
    static constexpr int kPolyline = 2;
    int flags = 1 | kPolyline;
    std::vector<QdPoint> vertices;  // polyline path
    std::vector<double> bulges;     // polyline path, one per vertex
    std::vector<QdHatchEdge> edges; // edge path

    bool IsPolyline() const { return (flags & kPolyline) != 0; }
    bool operator==(const QdHatchLoop& o) const;
};

// One family of parallel pattern lines, as placed in the drawing: the lines run at angle
// degrees through origin + k offset for every whole k, each dashed from its own point
// origin + k offset on along the line's direction by the dash list (a positive length is drawn,
// a negative one is a gap, 0 is a dot); an empty dash list draws the whole line. The numbers
// are those of the DXF pattern definition lines (groups 53, 43, 44, 45, 46, 49).
struct QdHatchPatternLine {
    double angle = 0.0;
    QdPoint origin;
    QdPoint offset;
    std::vector<double> dashes;

    bool operator==(const QdHatchPatternLine& o) const;
};

// A hatch. Its loops are filled by the even-odd rule: a point is inside when a ray from it
// crosses the loops an odd number of times, so an island inside an outer loop stays empty and a
// loop inside the island is filled again; a self-intersecting loop fills the parts its
// crossings enclose an odd number of times. m_nSolid 1 fills the area solid; else the pattern
// lines fill it, clipped to the area. m_strPattern names the pattern ("SOLID" for a solid
// fill), m_dPatternScale and m_dPatternAngle are the scale and angle at which its standard
// definition was placed; the lines themselves are kept on the entity, placed.
//
// The loops and the pattern lines are held as flat lists of numbers, the form of the drawing
// file: m_vBoundary is the loop count, then each loop as its flags, its item count and its
// items (a polyline path's vertices as x, y, bulge; an edge path's edges as the type and then
// x1, y1, x2, y2 for a line, cx, cy, r, start, end, ccw for an arc, cx, cy, mx, my, ratio,
// start, end, ccw for an elliptic arc, the degree, the knot count, the knots, the control point
// count and each control point as x, y, weight (1 for a spline that is not rational) for a
// spline); m_vPattern is the line count, then each line as angle,
// origin x and y, offset x and y, the dash count and the dashes. GetLoops and SetLoops,
// GetPatternLines and SetPatternLines read and write them.
//
// Extents: the exact extents of the loops (arcs and elliptic arcs included; a spline's found by
// sampling its curve at 64 points a control point and refining the extreme samples). Base point: the
// first point of the first loop ((0, 0) without one). A map m (scale s, rotation t of its polar
// decomposition) maps every vertex, centre and line end; arcs keep their form, their radius
// scaled by s and their angles turned by t (a mirroring map reflects their angles and reverses
// their direction, and negates the bulges); elliptic arcs map their major axis (a map that is no
// similarity makes them the ellipse of the mapped major axis and the same ratio); splines map
// their control points, which is exact for every map. The pattern
// lines are mapped as lines (origins mapped, offsets and dashes by the linear part), so the
// pattern keeps its look: the pattern scale is multiplied by s, and the angle turned by t (a
// mirroring map sets it to t - angle, in [0, 360)).
class QdHatch : public QdObject {
    QD_DECLARE_CLASS(QdHatch)
public:
    QdObject* Clone() const override { return new QdHatch(*this); }
    bool CopyFrom(const QdObject& other) override;
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override;
    void Transform(const QdAffine& m) override;

    // The loops; false (and loops empty) when m_vBoundary is not a list of loops.
    bool GetLoops(std::vector<QdHatchLoop>& loops) const;
    void SetLoops(const std::vector<QdHatchLoop>& loops);
    // The pattern lines; false (and lines empty) when m_vPattern is not a list of lines.
    // Both getters let the items already in the vector lend their storage to the new ones, so
    // that one vector read again for hatch after hatch stops allocating.
    bool GetPatternLines(std::vector<QdHatchPatternLine>& lines) const;
    void SetPatternLines(const std::vector<QdHatchPatternLine>& lines);
    // True when both lists are well formed (what the drawing file reader accepts).
    bool IsWellFormed() const;

    CString m_strPattern = "SOLID";
    int m_nSolid = 1;
    double m_dPatternScale = 1.0;
    double m_dPatternAngle = 0.0;
    std::vector<double> m_vBoundary;
    std::vector<double> m_vPattern;
};

// --- Standard patterns ------------------------------------------------------------------------

// The lines of the standard pattern name (ANSI31 to ANSI38, NET, LINE, DOTS, CROSS, ...; case
// does not matter) placed at scale and angle (degrees) with its origin at (0, 0). False for a
// name the table does not hold. "SOLID" is no pattern of lines: false.
bool QdStandardPattern(const char* name, double scale, double angle,
                       std::vector<QdHatchPatternLine>& lines);
// True when name is "SOLID" (case does not matter): the name of a solid fill.
bool QdPatternIsSolid(const char* name);
// The names of the table, in its order.
std::vector<std::string> QdStandardPatternNames();

// --- Geometry of the area ---------------------------------------------------------------------

// The loops as closed polygons (the last point not repeated), arcs and elliptic arcs flattened
// so that no chord is farther than tolerance from its curve (at most 4096 chords a curve), a
// spline at 16 points a control point.
std::vector<std::vector<QdPoint>> QdHatchPolygons(const std::vector<QdHatchLoop>& loops,
                                                  double tolerance);
// The same into polygons, whose polygons already there lend their storage to the new ones.
void QdHatchPolygons(const std::vector<QdHatchLoop>& loops, double tolerance,
                     std::vector<std::vector<QdPoint>>& polygons);
// The extents of the polygons' points; false (box untouched) when they have none.
bool QdPolygonsBox(const std::vector<std::vector<QdPoint>>& polygons, QdRect& box);
// The point of a spline edge at parameter t (knots[degree] <= t <= knots[control points]), by
// de Boor's algorithm; for a rational spline, of its weighted control points.
QdPoint QdSplinePoint(const QdHatchEdge& spline, double t);

// The area the loops enclose by the even-odd rule (their polygons as QdHatchPolygons gives
// them at tolerance).
double QdHatchArea(const std::vector<std::vector<QdPoint>>& polygons);

// Puts the edges of an edge path end to end, where a file gives them out of order or some of
// them run backwards (as LibreCAD writes a triangle's three lines): from the first edge on (as
// given, or else backwards), the edge that starts, or else ends (then reversed), where the last
// one ends comes next. Ends meet within a millionth of the path's size (or 1e-9 of the larger
// coordinate). The edges change only when they make one closed chain that way; a path that
// is in order, one they cannot close, and one of more than kQdMaxChainedEdges edges out of
// order (the search is quadratic) stay as given.
constexpr std::size_t kQdMaxChainedEdges = 4096;
void QdChainEdges(std::vector<QdHatchEdge>& edges);

// The pattern lines inside the polygons by the even-odd rule, as segments (from, to; a dot is a
// segment of length 0), appended to out. Gives false, appending nothing, when more than
// maxSegments would be needed (a pattern far too dense for the area): the caller then fills
// the area solid, as it would look.
bool QdHatchPatternSegments(const std::vector<std::vector<QdPoint>>& polygons,
                            const std::vector<QdHatchPatternLine>& lines, std::size_t maxSegments,
                            std::vector<QdPoint>& out);

#endif
