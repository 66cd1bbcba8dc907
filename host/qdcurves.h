// Curve geometry shared by the curve kinds (polylines, ellipses, splines), their writers and the
// DXF reader: arcs of ellipses, bulge arcs and polyline bands, and NURBS curves (evaluation,
// flattening to a tolerance, exact extents, interpolation through fit points). Parameters and
// angles are in radians here; the entities say where they keep degrees.
#ifndef RADEVAD_HOST_QDCURVES_H
#define RADEVAD_HOST_QDCURVES_H

#include <cstddef>
#include <vector>

#include "qdgeom.h"

constexpr double kQdPi = 3.14159265358979323846;
constexpr double kQdTwoPi = 2.0 * kQdPi;

// --- Arcs of ellipses ----------------------------------------------------------------------
// The curve p(t) = c + u cos t + v sin t (u and v conjugate semi-diameters; a circle of radius
// r has u = (r, 0), v = (0, r)).

QdPoint QdEllipsePoint(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t);
// Exact extents of the arc from t0 over sweep radians (a negative sweep runs clockwise), or of
// the whole curve when full: the end points and every extreme point of x and of y the arc
// passes.
QdRect QdEllipseArcExtents(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep,
                           bool full);
// The same with t0 and sweep in degrees and cosines from QdCosSinDeg (exact at quarter turns),
// for the circles of the drawing.
QdRect QdEllipseArcExtentsDeg(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep,
                              bool full);
// Appends the points of the arc, from its start to its end, with no chord farther than tol
// from the curve (at least one piece; at most kQdMaxFlatPieces). The start point is appended
// only when start is true.
void QdFlattenEllipseArc(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep, double tol,
                         bool start, std::vector<QdPoint>& out);
constexpr int kQdMaxFlatPieces = 1 << 16;

// An ellipse by its principal axes: centre, major semi-axis vector, ratio of minor to major
// (0 to 1), and a parameter range from start counter-clockwise to end (radians; start == end
// or a whole turn apart: the whole ellipse). The minor semi-axis is the major turned by +90
// degrees, times the ratio.
struct QdEllipseAxes {
    QdPoint center;
    QdPoint major;
    double ratio = 1.0;
    double start = 0.0;
    double end = kQdTwoPi;
};
// The ellipse c + U cos t + V sin t, t from t0 to t1 counter-clockwise, by its principal axes
// (U, V any vectors with U x V != 0): the same points, the same range. When the map that made U
// and V from perpendicular axes of equal (similar) ratio was a similarity (similar set), the
// axes are not searched for (so that a rotated or mirrored ellipse keeps its axes exactly);
// under a mirroring pair (U x V < 0) the range is reflected: start' = -t1, end' = -t0 about the
// major axis.
QdEllipseAxes QdEllipseFromConjugate(const QdPoint& c, const QdPoint& U, const QdPoint& V, double t0, double t1,
                                     bool similar);
// The sweep of a parameter range from start to end, counter-clockwise, in (0, 2 pi]; equal
// values or a whole number of turns apart give 2 pi (the whole ellipse), within
// kQdWholeTurnSlack: files write 2 pi rounded (6.28318530718, a little more than 2 pi), and no
// ellipse is drawn over a billionth of a radian.
constexpr double kQdWholeTurnSlack = 1e-9;
double QdEllipseSweep(double start, double end);

// --- Bulge arcs and polylines --------------------------------------------------------------

// A vertex of a polyline: its position and the bulge of the segment from it to the next vertex,
// tan(included angle / 4): 0 straight, 1 a half circle, positive counter-clockwise.
struct QdPolyVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
};
// The start and end widths of the segment from a vertex to the next.
struct QdPolyWidth {
    double start = 0.0;
    double end = 0.0;
};

// The circular arc from a to b of that bulge: centre, radius, start angle and signed sweep
// (radians, 4 atan(bulge)). False for a straight segment: bulge 0 or not finite, a == b, or a
// bulge so small or so large that the centre is not finite.
struct QdBulgeArc {
    QdPoint center;
    double radius = 0.0;
    double start = 0.0;
    double sweep = 0.0;
};
bool QdBulgeToArc(const QdPoint& a, const QdPoint& b, double bulge, QdBulgeArc& arc);

// One segment of a polyline, from vertex i to the next (the last of a closed polyline runs back
// to the first vertex), with its widths (0 when the polyline has none; a width that is not a
// finite positive number counts as 0).
struct QdPolySegment {
    QdPoint a, b;
    bool isArc = false;
    QdBulgeArc arc;
    double w0 = 0.0, w1 = 0.0;
};

// A polyline's geometry as the functions below read it: n vertices, per-vertex widths (null:
// every segment constWidth wide), closed or open. Segments: n - 1, and one more when closed
// (none when n < 2).
struct QdPolylineGeometry {
    const QdPolyVertex* vertices = nullptr;
    std::size_t count = 0;
    const QdPolyWidth* widths = nullptr;
    double constWidth = 0.0;
    bool closed = false;

    std::size_t SegmentCount() const { return count < 2 ? 0 : (closed ? count : count - 1); }
    QdPolySegment Segment(std::size_t i) const;
    // True when some segment has a width (it is drawn as a band).
    bool HasWidth() const;
};

// Exact extents of the polyline drawn through m: its centre line (vertices, and the extreme
// points of its arcs, as elliptic arcs under a map that is no similarity) and, for segments
// with a width, their bands (the outline at half the width on each side, the width changing
// linearly along the segment, ends cut square) and the round joins between two wide segments
// (a disc of the smaller half width at their common vertex). A polyline of fewer than two
// vertices shows nothing: the extents of its one vertex, or of (0, 0) without one.
QdRect QdPolylineExtents(const QdPolylineGeometry& g, const QdAffine& m);
// Appends the centre line through m, arcs flattened within tol (its first point, then the end
// of each segment).
void QdFlattenPolyline(const QdPolylineGeometry& g, const QdAffine& m, double tol, std::vector<QdPoint>& out);
// The filled outlines of the wide segments and their round joins through m, flattened within
// tol: one closed loop each, every loop of the same orientation, so that filling them together
// by the non-zero rule fills their union.
void QdPolylineBands(const QdPolylineGeometry& g, const QdAffine& m, double tol,
                     std::vector<std::vector<QdPoint>>& loops);

// --- NURBS ---------------------------------------------------------------------------------

constexpr int kQdMaxSplineDegree = 15;

// A NURBS curve: degree p, n control points, n + p + 1 knots, weights (none: all 1; else one per
// control point). Its domain is knots[p] to knots[n].
struct QdNurbs {
    int degree = 3;
    const double* knots = nullptr;
    std::size_t knotCount = 0;
    const QdPoint* ctrl = nullptr;
    std::size_t ctrlCount = 0;
    const double* weights = nullptr;
    std::size_t weightCount = 0;
};
// Why the curve cannot be drawn, or null when it can: a degree outside 1 to kQdMaxSplineDegree,
// fewer than degree + 1 control points, a knot count other than control points + degree + 1,
// knots that decrease or are not finite, an empty domain, weights of another count than the
// control points, a weight that is not a finite positive number, a control point that is not
// finite.
const char* QdNurbsProblem(const QdNurbs& s);
// The point at parameter t (clamped into the domain). The curve must be drawable.
QdPoint QdNurbsPoint(const QdNurbs& s, double t);
// Appends the curve's points from the start of its domain to its end, no chord farther than tol
// from the curve: the curve is cut into its Bezier pieces (one a knot span) and each piece in
// halves until its control points lie within tol of its chord (the curve lies in their hull).
// Each span is cut at least into four, at most 4096 pieces; the pieces of one curve are bounded
// by 64 a span and 1024 more. A jump at a knot of full multiplicity is drawn straight. params,
// when given, receives the parameter of each point.
void QdFlattenNurbs(const QdNurbs& s, double tol, std::vector<QdPoint>& out, std::vector<double>* params = nullptr);
// Exact extents (to 1e-13 of the control points' size): from the control-point hulls of the
// curve's Bezier pieces, refined by cutting the pieces that could hold an extreme in halves
// until the hull and the curve's points found meet.
QdRect QdNurbsExtents(const QdNurbs& s);
// The spline of degree (reduced to the number of points - 1) through the fit points, as
// CAD programs make one: chord-length parameters from 0 to 1, knots by averaging, clamped at
// both ends; control points by solving the interpolation equations. Repeated consecutive fit
// points count once. False (knots and ctrl left empty) with fewer than two distinct points,
// points that are not finite, or a degree below 1.
bool QdNurbsThroughPoints(const QdPoint* fit, std::size_t count, int degree, std::vector<double>& knots,
                          std::vector<QdPoint>& ctrl);
// Clamped uniform knots for n control points at degree p: p + 1 zeros, 1 to n - p - 1, p + 1
// times n - p.
std::vector<double> QdNurbsUniformKnots(std::size_t n, int degree);

#endif
