// Curve geometry shared by the curve kinds: arcs of ellipses, bulge arcs and polyline bands,
// NURBS curves.
#include "host/qdcurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void CosSinRad(double t, double& c, double& s)
{
    c = std::cos(t);
    s = std::sin(t);
}

// The extents of c + u cos t + v sin t from t0 over sweep, in an angle unit of which turn is a
// whole turn and cosSin gives the cosine and sine. Each coordinate x(t) = cx + ux cos t +
// vx sin t has its extremes cx +- hypot(ux, vx) at t = atan2(vx, ux) and half a turn later; an
// extreme counts when the arc passes it, the end points always count.
QdRect ArcExtents(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep, bool full,
                  double turn, void (*cosSin)(double, double&, double&))
{
    const double hx = std::hypot(u.x, v.x);
    const double hy = std::hypot(u.y, v.y);
    if (full || std::fabs(sweep) >= turn)
        return QdRect(c.x - hx, c.y - hy, c.x + hx, c.y + hy);
    if (sweep < 0) {  // the same points, run counter-clockwise from the other end
        t0 += sweep;
        sweep = -sweep;
    }
    QdExtents ex;
    double cs, sn;
    cosSin(t0, cs, sn);
    ex.Add(QdPoint(c.x + u.x * cs + v.x * sn, c.y + u.y * cs + v.y * sn));
    cosSin(t0 + sweep, cs, sn);
    ex.Add(QdPoint(c.x + u.x * cs + v.x * sn, c.y + u.y * cs + v.y * sn));
    const double toUnit = turn / kQdTwoPi;
    auto inside = [&](double t) {
        double d = std::fmod(t - t0, turn);
        if (d < 0)
            d += turn;
        if (d >= turn)
            d = 0.0;
        return d <= sweep;
    };
    QdRect r = ex.r;
    if (hx > 0) {
        const double tmax = std::atan2(v.x, u.x) * toUnit;
        if (inside(tmax))
            r.x2 = std::max(r.x2, c.x + hx);
        if (inside(tmax + turn / 2))
            r.x1 = std::min(r.x1, c.x - hx);
    }
    if (hy > 0) {
        const double tmax = std::atan2(v.y, u.y) * toUnit;
        if (inside(tmax))
            r.y2 = std::max(r.y2, c.y + hy);
        if (inside(tmax + turn / 2))
            r.y1 = std::min(r.y1, c.y - hy);
    }
    return r;
}

// Pieces of an arc of radius r over sweep radians so that no chord is farther than tol from it.
int ArcPieces(double r, double sweep, double tol)
{
    r = std::fabs(r);
    sweep = std::fabs(sweep);
    if (!(r > 0.0) || !(sweep > 0.0) || !std::isfinite(r) || !std::isfinite(sweep))
        return 1;
    if (!(tol > 0.0) || tol >= r)
        return std::max(1, static_cast<int>(std::ceil(sweep / (kQdPi / 2))));
    const double step = 2.0 * std::acos(1.0 - tol / r);
    const double n = std::ceil(sweep / step);
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kQdMaxFlatPieces)));
}

}  // namespace

// --- Arcs of ellipses ----------------------------------------------------------------------

QdPoint QdEllipsePoint(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t)
{
    const double cs = std::cos(t), sn = std::sin(t);
    return QdPoint(c.x + u.x * cs + v.x * sn, c.y + u.y * cs + v.y * sn);
}

QdRect QdEllipseArcExtents(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep,
                           bool full)
{
    return ArcExtents(c, u, v, t0, sweep, full, kQdTwoPi, CosSinRad);
}

QdRect QdEllipseArcExtentsDeg(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep,
                              bool full)
{
    return ArcExtents(c, u, v, t0, sweep, full, 360.0, QdCosSinDeg);
}

void QdFlattenEllipseArc(const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep, double tol,
                         bool start, std::vector<QdPoint>& out)
{
    const double r = std::max(std::hypot(u.x, u.y), std::hypot(v.x, v.y));
    const int n = ArcPieces(r, sweep, tol);
    for (int i = start ? 0 : 1; i <= n; ++i)
        out.push_back(QdEllipsePoint(c, u, v, t0 + sweep * i / n));
}

double QdEllipseSweep(double start, double end)
{
    double s = std::fmod(end - start, kQdTwoPi);
    if (s < 0)
        s += kQdTwoPi;
    if (!(s > kQdWholeTurnSlack) || s >= kQdTwoPi - kQdWholeTurnSlack)
        s = kQdTwoPi;
    return s;
}

QdEllipseAxes QdEllipseFromConjugate(const QdPoint& c, const QdPoint& U, const QdPoint& V, double t0, double t1,
                                     bool similar)
{
    // p(t) = c + A cos(t - s) + B sin(t - s) with A = U cos s + V sin s the longest semi-diameter
    // (tan 2s = 2 U.V / (|U|^2 - |V|^2)) and B = -U sin s + V cos s, perpendicular to it.
    double s = 0.0;
    if (!similar) {
        const double uv = U.x * V.x + U.y * V.y;
        const double diff = (U.x * U.x + U.y * U.y) - (V.x * V.x + V.y * V.y);
        s = (uv == 0.0 && diff >= 0.0) ? 0.0 : 0.5 * std::atan2(2.0 * uv, diff);
    }
    const double cs = std::cos(s), sn = std::sin(s);
    QdPoint A = s == 0.0 ? U : QdPoint(U.x * cs + V.x * sn, U.y * cs + V.y * sn);
    QdPoint B = s == 0.0 ? V : QdPoint(-U.x * sn + V.x * cs, -U.y * sn + V.y * cs);
    const double la = std::hypot(A.x, A.y), lb = std::hypot(B.x, B.y);
    QdEllipseAxes e;
    e.center = c;
    if (lb > la && similar) {
        // A similarity of a ratio above 1 (only a caller's own data has one): take B as the
        // major axis, a quarter turn on.
        const QdPoint a = A;
        A = B;
        B = QdPoint(-a.x, -a.y);
        s += kQdPi / 2;
    }
    e.major = A;
    const double lmajor = std::hypot(A.x, A.y);
    e.ratio = lmajor > 0.0 ? std::min(1.0, std::hypot(B.x, B.y) / lmajor) : 1.0;
    const double cross = A.x * B.y - A.y * B.x;
    if (cross >= 0.0) {
        e.start = t0 - s;
        e.end = t1 - s;
    } else {
        // B points the other way from A turned counter-clockwise: the parameter runs backwards.
        e.start = s - t1;
        e.end = s - t0;
    }
    return e;
}

// --- Bulge arcs and polylines --------------------------------------------------------------

namespace {

// The length of (x, y): a square root, and hypot's care only where the squares leave the range
// of a double.
double Length(double x, double y)
{
    const double l = std::sqrt(x * x + y * y);
    return std::isfinite(l) && l > 1e-150 ? l : std::hypot(x, y);
}

// The centre and radius of the arc from a to b of that bulge, without its angles; false as
// QdBulgeToArc.
bool BulgeCircle(const QdPoint& a, const QdPoint& b, double bulge, QdPoint& centre, double& radius)
{
    if (bulge == 0.0 || !std::isfinite(bulge) || a == b)
        return false;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = Length(dx, dy);
    // The centre lies off the chord's middle, along its left normal (-dy, dx) / chord, by
    // chord / 4 (1 / b - b): the chord's length cancels.
    const double inv = 1.0 / bulge;
    const double off = (inv - bulge) / 4.0;
    centre = QdPoint((a.x + b.x) / 2.0 - dy * off, (a.y + b.y) / 2.0 + dx * off);
    radius = chord / 4.0 * (std::fabs(inv) + std::fabs(bulge));
    return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius) && radius > 0.0;
}

double Cross(const QdPoint& p, const QdPoint& q) { return p.x * q.y - p.y * q.x; }


// The directions of a circle's largest x and largest y through m (U, V the images of the axes):
// (Ux, Vx) and (Uy, Vy), with their lengths, the largest x and y of the image of a unit circle
// about its centre.
struct ExtremeDirections {
    QdPoint dx, dy;
    double lx, ly;
    ExtremeDirections(const QdPoint& U, const QdPoint& V)
        : dx(U.x, V.x), dy(U.y, V.y), lx(Length(U.x, V.x)), ly(Length(U.y, V.y))
    {
    }
};

// Adds to box the extreme points of a bulge arc through m, found without angles: the arc runs
// counter-clockwise from the direction from to the direction to about its centre (the longer
// way when major), and the image's largest x lies in the direction d.dx of the circle, at the
// centre's image C plus r d.lx; likewise for y and the smallest.
void AddArcExtremes(const QdPoint& C, const ExtremeDirections& d, double r, const QdPoint& from,
                    const QdPoint& to, bool major, QdRect& box)
{
    auto inside = [&](const QdPoint& dir) {
        const bool afterFrom = Cross(from, dir) >= 0, beforeTo = Cross(dir, to) >= 0;
        return major ? (afterFrom || beforeTo) : (afterFrom && beforeTo);
    };
    const QdPoint& dx = d.dx;
    const QdPoint& dy = d.dy;
    const double hx = r * d.lx, hy = r * d.ly;
    if (hx > 0) {
        if (inside(dx))
            box.x2 = std::max(box.x2, C.x + hx);
        if (inside(dx * -1.0))
            box.x1 = std::min(box.x1, C.x - hx);
    }
    if (hy > 0) {
        if (inside(dy))
            box.y2 = std::max(box.y2, C.y + hy);
        if (inside(dy * -1.0))
            box.y1 = std::min(box.y1, C.y - hy);
    }
}

}  // namespace

bool QdBulgeToArc(const QdPoint& a, const QdPoint& b, double bulge, QdBulgeArc& arc)
{
    if (!BulgeCircle(a, b, bulge, arc.center, arc.radius))
        return false;
    arc.start = std::atan2(a.y - arc.center.y, a.x - arc.center.x);
    arc.sweep = 4.0 * std::atan(bulge);
    return true;
}

namespace {

double UsableWidth(double w) { return std::isfinite(w) && w > 0.0 ? w : 0.0; }

}  // namespace

QdPolySegment QdPolylineGeometry::Segment(std::size_t i) const
{
    QdPolySegment s;
    const QdPolyVertex& v = vertices[i];
    const QdPolyVertex& w = vertices[i + 1 < count ? i + 1 : 0];
    s.a = QdPoint(v.x, v.y);
    s.b = QdPoint(w.x, w.y);
    s.isArc = QdBulgeToArc(s.a, s.b, v.bulge, s.arc);
    if (widths) {
        s.w0 = UsableWidth(widths[i].start);
        s.w1 = UsableWidth(widths[i].end);
    } else {
        s.w0 = s.w1 = UsableWidth(constWidth);
    }
    return s;
}

bool QdPolylineGeometry::HasWidth() const
{
    if (!widths)
        return UsableWidth(constWidth) > 0.0 && SegmentCount() > 0;
    for (std::size_t i = 0, n = SegmentCount(); i < n; ++i)
        if (UsableWidth(widths[i].start) > 0.0 || UsableWidth(widths[i].end) > 0.0)
            return true;
    return false;
}

namespace {

// The edge of an arc segment's band at the radius r + side * h(t), h changing linearly from h0
// to h1 along the sweep, through m: e(t) = C + rho(t) (U cos t + V sin t).
struct BandEdge {
    QdPoint C, U, V;
    double t0, sweep, rho0, rho1;

    double Rho(double t) const { return rho0 + (rho1 - rho0) * (t - t0) / sweep; }
    QdPoint At(double t) const
    {
        const double rho = Rho(t), cs = std::cos(t), sn = std::sin(t);
        return QdPoint(C.x + rho * (U.x * cs + V.x * sn), C.y + rho * (U.y * cs + V.y * sn));
    }
    // The derivative of one coordinate (axis 0: x, 1: y).
    double Slope(double t, int axis) const
    {
        const double cs = std::cos(t), sn = std::sin(t);
        const double u = axis ? U.y : U.x, v = axis ? V.y : V.x;
        const double drho = (rho1 - rho0) / sweep;
        return drho * (u * cs + v * sn) + Rho(t) * (-u * sn + v * cs);
    }
};

// Adds the edge's end points and every extreme point of x and y along it: the roots of each
// slope, found by sampling and bisection.
void AddEdgeExtents(const BandEdge& e, QdExtents& box)
{
    box.Add(e.At(e.t0));
    box.Add(e.At(e.t0 + e.sweep));
    if (e.rho0 == e.rho1) {
        box.Add(QdEllipseArcExtents(e.C, e.U * e.rho0, e.V * e.rho0, e.t0, e.sweep, false));
        return;
    }
    const int n = 16 * std::max(1, static_cast<int>(std::ceil(std::fabs(e.sweep) / (kQdPi / 2))));
    for (int axis = 0; axis < 2; ++axis) {
        double ta = e.t0, fa = e.Slope(ta, axis);
        for (int i = 1; i <= n; ++i) {
            const double tb = e.t0 + e.sweep * i / n, fb = e.Slope(tb, axis);
            if ((fa < 0) != (fb < 0)) {
                double lo = ta, hi = tb, flo = fa;
                for (int k = 0; k < 80 && lo != hi; ++k) {
                    const double mid = 0.5 * (lo + hi);
                    if (mid == lo || mid == hi)
                        break;
                    const double fm = e.Slope(mid, axis);
                    if ((fm < 0) == (flo < 0)) {
                        lo = mid;
                        flo = fm;
                    } else {
                        hi = mid;
                    }
                }
                box.Add(e.At(lo));
                box.Add(e.At(hi));
            }
            ta = tb;
            fa = fb;
        }
    }
}

// The two edges of an arc segment's band through m, right (outer for a counter-clockwise arc)
// first.
void ArcEdges(const QdPolySegment& s, const QdAffine& m, BandEdge& right, BandEdge& left)
{
    const QdPoint C = m.Apply(s.arc.center);
    const QdPoint U = m.ApplyVector(QdPoint(1, 0)), V = m.ApplyVector(QdPoint(0, 1));
    const double side = s.arc.sweep > 0 ? 1.0 : -1.0;
    const double r = s.arc.radius, h0 = s.w0 / 2, h1 = s.w1 / 2;
    right = BandEdge{C, U, V, s.arc.start, s.arc.sweep, r + side * h0, r + side * h1};
    left = BandEdge{C, U, V, s.arc.start, s.arc.sweep, r - side * h0, r - side * h1};
}

// The unit left normal of a straight segment.
QdPoint LeftNormal(const QdPoint& a, const QdPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return QdPoint(-dy / len, dx / len);
}

// The half width where two segments meet, the smaller of the two: the radius of their join.
double JoinRadius(const QdPolySegment& in, const QdPolySegment& out) { return std::min(in.w1, out.w0) / 2; }

// The joins of a polyline: vertex index and radius, for each vertex where two wide segments meet.
template <class F>
void ForEachJoin(const QdPolylineGeometry& g, F f)
{
    const std::size_t n = g.SegmentCount();
    if (n < 2)
        return;
    QdPolySegment prev = g.Segment(g.closed ? n - 1 : 0);
    for (std::size_t i = g.closed ? 0 : 1; i < n; ++i) {
        const QdPolySegment cur = g.Segment(i);
        const double r = JoinRadius(prev, cur);
        if (r > 0.0)
            f(cur.a, r);
        prev = cur;
    }
}

}  // namespace

QdRect QdPolylineExtents(const QdPolylineGeometry& g, const QdAffine& m)
{
    QdExtents box;
    if (g.count == 0)
        return QdRect();
    box.Add(m.Apply(QdPoint(g.vertices[0].x, g.vertices[0].y)));
    const QdPoint U = m.ApplyVector(QdPoint(1, 0)), V = m.ApplyVector(QdPoint(0, 1));
    const ExtremeDirections directions(U, V);
    const bool thin = !g.HasWidth();
    for (std::size_t i = 0, n = g.SegmentCount(); i < n; ++i) {
        if (thin) {
            // The centre line alone: the vertices, and each arc's extremes, without angles.
            const QdPolyVertex& v = g.vertices[i];
            const QdPolyVertex& w = g.vertices[i + 1 < g.count ? i + 1 : 0];
            const QdPoint a(v.x, v.y), b(w.x, w.y);
            box.Add(m.Apply(b));
            QdPoint c;
            double r = 0.0;
            if (BulgeCircle(a, b, v.bulge, c, r)) {
                // Clockwise for a negative bulge: counter-clockwise from b to a.
                const QdPoint from = v.bulge > 0 ? a - c : b - c, to = v.bulge > 0 ? b - c : a - c;
                QdRect e = box.r;
                AddArcExtremes(m.Apply(c), directions, r, from, to, std::fabs(v.bulge) > 1.0, e);
                box.Add(e);
            }
            continue;
        }
        const QdPolySegment s = g.Segment(i);
        if (s.w0 == 0.0 && s.w1 == 0.0) {
            box.Add(m.Apply(s.b));
            if (s.isArc)
                box.Add(QdEllipseArcExtents(m.Apply(s.arc.center), U * s.arc.radius, V * s.arc.radius, s.arc.start,
                                            s.arc.sweep, false));
        } else if (s.isArc) {
            BandEdge right, left;
            ArcEdges(s, m, right, left);
            AddEdgeExtents(right, box);
            AddEdgeExtents(left, box);
        } else if (s.a != s.b) {
            const QdPoint n = LeftNormal(s.a, s.b);
            box.Add(m.Apply(s.a + n * (s.w0 / 2)));
            box.Add(m.Apply(s.a - n * (s.w0 / 2)));
            box.Add(m.Apply(s.b + n * (s.w1 / 2)));
            box.Add(m.Apply(s.b - n * (s.w1 / 2)));
        } else {
            box.Add(m.Apply(s.b));
        }
    }
    if (!thin)
        ForEachJoin(g, [&](const QdPoint& at, double r) {
            box.Add(QdEllipseArcExtents(m.Apply(at), U * r, V * r, 0.0, kQdTwoPi, true));
        });
    return box.Get();
}

void QdFlattenPolyline(const QdPolylineGeometry& g, const QdAffine& m, double tol, std::vector<QdPoint>& out)
{
    if (g.count == 0)
        return;
    out.push_back(m.Apply(QdPoint(g.vertices[0].x, g.vertices[0].y)));
    const QdPoint U = m.ApplyVector(QdPoint(1, 0)), V = m.ApplyVector(QdPoint(0, 1));
    for (std::size_t i = 0, n = g.SegmentCount(); i < n; ++i) {
        const QdPolySegment s = g.Segment(i);
        if (s.isArc) {
            QdFlattenEllipseArc(m.Apply(s.arc.center), U * s.arc.radius, V * s.arc.radius, s.arc.start, s.arc.sweep,
                                tol, false, out);
            out.back() = m.Apply(s.b);  // the vertex itself, not its rounded image
        } else {
            out.push_back(m.Apply(s.b));
        }
    }
}

void QdPolylineBands(const QdPolylineGeometry& g, const QdAffine& m, double tol,
                     std::vector<std::vector<QdPoint>>& loops)
{
    // Every loop runs counter-clockwise in the polyline's own coordinates (the right edge
    // forward, the left edge back; discs counter-clockwise), so all keep one orientation
    // through m.
    const QdPoint U = m.ApplyVector(QdPoint(1, 0)), V = m.ApplyVector(QdPoint(0, 1));
    const double scale = std::max(std::hypot(U.x, U.y), std::hypot(V.x, V.y));
    for (std::size_t i = 0, n = g.SegmentCount(); i < n; ++i) {
        const QdPolySegment s = g.Segment(i);
        if ((s.w0 == 0.0 && s.w1 == 0.0) || s.a == s.b)
            continue;
        std::vector<QdPoint> loop;
        if (s.isArc) {
            BandEdge right, left;
            ArcEdges(s, m, right, left);
            const double rmax = std::max({std::fabs(right.rho0), std::fabs(right.rho1), std::fabs(left.rho0),
                                          std::fabs(left.rho1)});
            const int k = ArcPieces(rmax * scale, s.arc.sweep, tol);
            for (int j = 0; j <= k; ++j)
                loop.push_back(right.At(s.arc.start + s.arc.sweep * j / k));
            for (int j = k; j >= 0; --j)
                loop.push_back(left.At(s.arc.start + s.arc.sweep * j / k));
        } else {
            const QdPoint nl = LeftNormal(s.a, s.b);
            loop = {m.Apply(s.a - nl * (s.w0 / 2)), m.Apply(s.b - nl * (s.w1 / 2)), m.Apply(s.b + nl * (s.w1 / 2)),
                    m.Apply(s.a + nl * (s.w0 / 2))};
        }
        loops.push_back(std::move(loop));
    }
    ForEachJoin(g, [&](const QdPoint& at, double r) {
        std::vector<QdPoint> disc;
        QdFlattenEllipseArc(m.Apply(at), U * r, V * r, 0.0, kQdTwoPi, tol, true, disc);
        disc.pop_back();  // the start again
        loops.push_back(std::move(disc));
    });
}

// --- NURBS ---------------------------------------------------------------------------------

const char* QdNurbsProblem(const QdNurbs& s)
{
    if (s.degree < 1 || s.degree > kQdMaxSplineDegree)
        return "a degree outside 1 to 15";
    const std::size_t p = static_cast<std::size_t>(s.degree);
    if (s.ctrlCount < p + 1)
        return "fewer control points than the degree + 1";
    if (s.knotCount != s.ctrlCount + p + 1)
        return "a knot count other than the control points + the degree + 1";
    for (std::size_t i = 0; i < s.knotCount; ++i) {
        if (!std::isfinite(s.knots[i]))
            return "a knot that is not a finite number";
        if (i > 0 && s.knots[i] < s.knots[i - 1])
            return "knots that decrease";
    }
    if (!(s.knots[s.ctrlCount] > s.knots[p]))
        return "an empty parameter range";
    if (s.weightCount != 0 && s.weightCount != s.ctrlCount)
        return "a weight count other than the control points";
    for (std::size_t i = 0; i < s.ctrlCount; ++i) {
        if (!std::isfinite(s.ctrl[i].x) || !std::isfinite(s.ctrl[i].y))
            return "a control point that is not finite";
        if (s.weightCount && !(std::isfinite(s.weights[i]) && s.weights[i] > 0.0))
            return "a weight that is not a finite positive number";
    }
    return nullptr;
}

namespace {

// The knot span k (knots[k] <= t < knots[k + 1], p <= k < n, the last non-empty span at the end
// of the domain) of t in the domain.
std::size_t SpanOf(const QdNurbs& s, double t)
{
    const std::size_t p = static_cast<std::size_t>(s.degree), n = s.ctrlCount;
    if (t >= s.knots[n]) {
        std::size_t k = n - 1;
        while (k > p && !(s.knots[k + 1] > s.knots[k]))
            --k;
        return k;
    }
    // The last k in [p, n - 1] with knots[k] <= t.
    const double* first = s.knots + p;
    const double* last = s.knots + n;
    const double* it = std::upper_bound(first, last, t);
    return it == first ? p : static_cast<std::size_t>(it - s.knots) - 1;
}

// De Boor's algorithm in homogeneous coordinates at t in span k.
QdPoint DeBoor(const QdNurbs& s, std::size_t k, double t)
{
    const int p = s.degree;
    double dx[kQdMaxSplineDegree + 1], dy[kQdMaxSplineDegree + 1], dw[kQdMaxSplineDegree + 1];
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
        const double w = s.weightCount ? s.weights[i] : 1.0;
        dx[j] = s.ctrl[i].x * w;
        dy[j] = s.ctrl[i].y * w;
        dw[j] = w;
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            const double den = s.knots[i + static_cast<std::size_t>(p + 1 - r)] - s.knots[i];
            const double a = den != 0.0 ? (t - s.knots[i]) / den : 0.0;
            dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
            dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
            dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
        }
    }
    return dw[p] != 0.0 ? QdPoint(dx[p] / dw[p], dy[p] / dw[p]) : QdPoint(dx[p], dy[p]);
}

}  // namespace

QdPoint QdNurbsPoint(const QdNurbs& s, double t)
{
    const double lo = s.knots[s.degree], hi = s.knots[s.ctrlCount];
    t = std::clamp(t, lo, hi);
    return DeBoor(s, SpanOf(s, t), t);
}

namespace {

// A control point in homogeneous coordinates: (w x, w y, w).
struct Homog {
    double x, y, w;
    QdPoint Point() const { return QdPoint(x / w, y / w); }
};

Homog Lerp(const Homog& a, const Homog& b, double t)
{
    return Homog{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t};
}

// One Bezier piece of a NURBS: degree + 1 homogeneous control points, for the parameters t0 to
// t1 of the curve.
struct Bezier {
    std::vector<Homog> pts;
    double t0, t1;
};

// Inserts the knot t into the curve (u, pw) of degree p until t's multiplicity is at least p
// (knot insertion, Boehm), t within the curve's knots.
void RaiseKnot(std::vector<double>& u, std::vector<Homog>& pw, std::size_t p, double t)
{
    for (;;) {
        const std::size_t mult = static_cast<std::size_t>(std::upper_bound(u.begin(), u.end(), t) -
                                                          std::lower_bound(u.begin(), u.end(), t));
        if (mult >= p)
            return;
        // The span that holds t (at its right end for the last one).
        const std::size_t n = pw.size();
        std::size_t k = static_cast<std::size_t>(std::upper_bound(u.begin(), u.end(), t) - u.begin()) - 1;
        k = std::min(k, n - 1);
        std::vector<Homog> q(n + 1);
        for (std::size_t i = 0; i <= k - p; ++i)
            q[i] = pw[i];
        for (std::size_t i = k - p + 1; i <= k; ++i) {
            const double den = u[i + p] - u[i];
            q[i] = Lerp(pw[i - 1], pw[i], den > 0.0 ? (t - u[i]) / den : 0.0);
        }
        for (std::size_t i = k + 1; i <= n; ++i)
            q[i] = pw[i - 1];
        pw.swap(q);
        u.insert(u.begin() + static_cast<std::ptrdiff_t>(k + 1), t);
    }
}

// Cuts the curve into its Bezier pieces, one a non-empty knot span of the domain: each span's
// own curve (its p + 1 control points and 2 p + 2 knots) with both ends of the span raised to
// the multiplicity of the degree, so that the work is p^2 a span whatever the curve's length.
std::vector<Bezier> BezierPieces(const QdNurbs& s)
{
    const std::size_t p = static_cast<std::size_t>(s.degree);
    std::vector<Bezier> pieces;
    std::vector<double> u;
    std::vector<Homog> pw;
    for (std::size_t k = p; k < s.ctrlCount; ++k) {
        const double t0 = s.knots[k], t1 = s.knots[k + 1];
        if (!(t1 > t0))
            continue;
        u.assign(s.knots + (k - p), s.knots + (k + p + 2));
        pw.resize(p + 1);
        for (std::size_t j = 0; j <= p; ++j) {
            const std::size_t i = k - p + j;
            const double w = s.weightCount ? s.weights[i] : 1.0;
            pw[j] = Homog{s.ctrl[i].x * w, s.ctrl[i].y * w, w};
        }
        RaiseKnot(u, pw, p, t0);
        RaiseKnot(u, pw, p, t1);
        // The span [t0, t1] is now the last index with knot t0; its p + 1 control points end there.
        const std::size_t last = static_cast<std::size_t>(std::upper_bound(u.begin(), u.end(), t0) - u.begin()) - 1;
        pieces.push_back(Bezier{std::vector<Homog>(pw.begin() + static_cast<std::ptrdiff_t>(last - p),
                                                   pw.begin() + static_cast<std::ptrdiff_t>(last + 1)),
                                t0, t1});
    }
    return pieces;
}

// Splits a Bezier piece at its middle (de Casteljau).
void Split(const Bezier& b, Bezier& left, Bezier& right)
{
    const std::size_t n = b.pts.size();
    std::vector<Homog> work(b.pts);
    left.pts.resize(n);
    right.pts.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        left.pts[r] = work[0];
        right.pts[n - 1 - r] = work[n - 1 - r];
        for (std::size_t i = 0; i + 1 < n - r; ++i)
            work[i] = Lerp(work[i], work[i + 1], 0.5);
    }
    const double tm = 0.5 * (b.t0 + b.t1);
    left.t0 = b.t0;
    left.t1 = tm;
    right.t0 = tm;
    right.t1 = b.t1;
}

// The largest distance of a piece's control points from the chord between its ends: the curve
// lies in their hull (the weights are positive), so it lies that close to the chord.
double HullDistance(const Bezier& b)
{
    const QdPoint a = b.pts.front().Point(), e = b.pts.back().Point();
    const double dx = e.x - a.x, dy = e.y - a.y, len2 = dx * dx + dy * dy;
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < b.pts.size(); ++i) {
        const QdPoint q = b.pts[i].Point();
        double t = len2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        worst = std::max(worst, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
    }
    return worst;
}

}  // namespace

void QdFlattenNurbs(const QdNurbs& s, double tol, std::vector<QdPoint>& out, std::vector<double>* params)
{
    constexpr int kMaxDepth = 12;
    std::vector<Bezier> pieces = BezierPieces(s);
    // Subdivisions are bounded by the data: 64 a piece on average and 1024 more.
    long budget = 64L * static_cast<long>(pieces.size()) + 1024;
    bool first = true;
    struct Item {
        Bezier b;
        int depth;
    };
    std::vector<Item> stack;
    for (Bezier& piece : pieces) {
        if (first) {
            out.push_back(piece.pts.front().Point());
            if (params)
                params->push_back(piece.t0);
            first = false;
        }
        stack.assign(1, Item{std::move(piece), 0});
        while (!stack.empty()) {
            Item it = std::move(stack.back());
            stack.pop_back();
            // At least four pieces a span, so that a closed loop is never taken for its chord.
            const bool flat = it.depth >= kMaxDepth || budget <= 0 || (it.depth >= 2 && HullDistance(it.b) <= tol);
            if (flat) {
                out.push_back(it.b.pts.back().Point());
                if (params)
                    params->push_back(it.b.t1);
                continue;
            }
            if (it.depth >= 2)
                --budget;
            Item left{Bezier(), it.depth + 1}, right{Bezier(), it.depth + 1};
            Split(it.b, left.b, right.b);
            stack.push_back(std::move(right));  // the second half after the first
            stack.push_back(std::move(left));
        }
    }
}

QdRect QdNurbsExtents(const QdNurbs& s)
{
    // Branch and bound on each Bezier piece: the curve's largest x (and so on) lies between the
    // largest x of its points found so far and the largest x of the control points of the pieces
    // not yet cut away; a piece is cut in half until the two meet within a hair of the curve's
    // size.
    const std::vector<Bezier> pieces = BezierPieces(s);
    QdExtents hull;
    for (std::size_t i = 0; i < s.ctrlCount; ++i)
        hull.Add(s.ctrl[i]);
    const double eps = 1e-13 * std::max({hull.r.Width(), hull.r.Height(), std::fabs(hull.r.x1), std::fabs(hull.r.y1),
                                         std::fabs(hull.r.x2), std::fabs(hull.r.y2)});
    QdExtents box;
    for (const Bezier& b : pieces) {
        box.Add(b.pts.front().Point());
        box.Add(b.pts.back().Point());
    }
    if (!box.any)
        return QdRect();
    double best[4] = {box.r.x2, box.r.y2, -box.r.x1, -box.r.y1};  // largest x, y, -x, -y
    auto value = [](const QdPoint& q, int side) {
        return side == 0 ? q.x : side == 1 ? q.y : side == 2 ? -q.x : -q.y;
    };
    for (int side = 0; side < 4; ++side) {
        long budget = 200000;  // pieces cut, at most, for one side of a hostile curve
        std::vector<std::pair<Bezier, int>> stack;
        for (const Bezier& b : pieces)
            stack.emplace_back(b, 0);
        while (!stack.empty() && budget-- > 0) {
            std::pair<Bezier, int> item = std::move(stack.back());
            stack.pop_back();
            const Bezier& b = item.first;
            double bound = -std::numeric_limits<double>::infinity();
            for (const Homog& h : b.pts)
                bound = std::max(bound, value(h.Point(), side));
            best[side] = std::max({best[side], value(b.pts.front().Point(), side), value(b.pts.back().Point(), side)});
            if (bound <= best[side] + eps || item.second >= 60)
                continue;
            Bezier left, right;
            Split(b, left, right);
            stack.emplace_back(std::move(left), item.second + 1);
            stack.emplace_back(std::move(right), item.second + 1);
        }
    }
    return QdRect(-best[2], -best[3], best[0], best[1]);
}

std::vector<double> QdNurbsUniformKnots(std::size_t n, int degree)
{
    const std::size_t p = static_cast<std::size_t>(degree);
    std::vector<double> u(n + p + 1);
    for (std::size_t i = 0; i < u.size(); ++i)
        u[i] = static_cast<double>(std::clamp(i, p, n) - p);
    return u;
}

bool QdNurbsThroughPoints(const QdPoint* fit, std::size_t count, int degree, std::vector<double>& knots,
                          std::vector<QdPoint>& ctrl)
{
    knots.clear();
    ctrl.clear();
    std::vector<QdPoint> q;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(fit[i].x) || !std::isfinite(fit[i].y))
            return false;
        if (q.empty() || fit[i] != q.back())
            q.push_back(fit[i]);
    }
    if (q.size() < 2 || degree < 1)
        return false;
    const std::size_t n = q.size();  // control points as many as fit points
    const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(std::min(degree, kQdMaxSplineDegree)), n - 1);
    // Chord-length parameters.
    std::vector<double> t(n, 0.0);
    double total = 0.0;
    for (std::size_t i = 1; i < n; ++i)
        total += std::hypot(q[i].x - q[i - 1].x, q[i].y - q[i - 1].y);
    if (!(total > 0.0) || !std::isfinite(total))
        return false;
    double run = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        run += std::hypot(q[i].x - q[i - 1].x, q[i].y - q[i - 1].y);
        t[i] = run / total;
    }
    t[n - 1] = 1.0;
    // Knots by averaging p parameters.
    std::vector<double> u(n + p + 1, 0.0);
    for (std::size_t i = n; i < n + p + 1; ++i)
        u[i] = 1.0;
    for (std::size_t j = 1; j + p < n; ++j) {
        double sum = 0.0;
        for (std::size_t i = j; i < j + p; ++i)
            sum += t[i];
        u[j + p] = sum / static_cast<double>(p);
    }
    // The interpolation equations N(t_k) P = Q form a banded, totally positive matrix: row k
    // holds the p + 1 basis functions that do not vanish at t_k, within the columns k - p to
    // k + p, and Gaussian elimination needs no pivoting.
    const std::size_t w = 2 * p + 1;
    std::vector<double> band(n * w, 0.0);
    auto at = [&](std::size_t row, std::size_t col) -> double& { return band[row * w + (col + p - row)]; };
    std::vector<QdPoint> rhs(q);
    const QdNurbs shape{static_cast<int>(p), u.data(), u.size(), q.data(), n, nullptr, 0};
    std::vector<double> basis(p + 1);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t span = SpanOf(shape, t[k]);
        // The basis functions at t_k in span (the triangular scheme of Cox and de Boor).
        std::vector<double> left(p + 1), right(p + 1);
        basis[0] = 1.0;
        for (std::size_t j = 1; j <= p; ++j) {
            left[j] = t[k] - u[span + 1 - j];
            right[j] = u[span + j] - t[k];
            double saved = 0.0;
            for (std::size_t r = 0; r < j; ++r) {
                const double den = right[r + 1] + left[j - r];
                const double temp = den != 0.0 ? basis[r] / den : 0.0;
                basis[r] = saved + right[r + 1] * temp;
                saved = left[j - r] * temp;
            }
            basis[j] = saved;
        }
        for (std::size_t j = 0; j <= p; ++j) {
            const std::size_t col = span - p + j;
            if (col + p < k || col > k + p)
                return false;
            at(k, col) = basis[j];
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double pivot = at(j, j);
        if (!(std::fabs(pivot) > 0.0))
            return false;
        for (std::size_t k = j + 1; k < n && k <= j + p; ++k) {
            const double f = at(k, j) / pivot;
            if (f == 0.0)
                continue;
            for (std::size_t c = j; c < n && c <= j + p; ++c)
                at(k, c) -= f * at(j, c);
            rhs[k] = rhs[k] - rhs[j] * f;
        }
    }
    ctrl.assign(n, QdPoint());
    for (std::size_t j = n; j-- > 0;) {
        QdPoint sum = rhs[j];
        for (std::size_t c = j + 1; c < n && c <= j + p; ++c)
            sum = sum - ctrl[c] * at(j, c);
        ctrl[j] = sum * (1.0 / at(j, j));
        if (!std::isfinite(ctrl[j].x) || !std::isfinite(ctrl[j].y)) {
            ctrl.clear();
            return false;
        }
    }
    knots = std::move(u);
    return true;
}
