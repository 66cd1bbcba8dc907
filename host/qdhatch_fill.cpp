// The area of a hatch: its loops as polygons, the even-odd area, and the pattern lines clipped
// to it.
#include <algorithm>
#include <cmath>

#include "host/qdhatch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr int kMaxChords = 4096;

// Appends c + u cos t + v sin t for t = t0 + k step, k = 0 to n - 1, from the cosine and sine
// of t0 and of step: each next point by a rotation, with no angle to evaluate.
void AddSteps(std::vector<QdPoint>& out, const QdPoint& c, const QdPoint& u, const QdPoint& v,
              double cs, double sn, double dc, double ds, int n)
{
    for (int i = 0; i < n; ++i) {
        out.push_back(QdPoint(c.x + u.x * cs + v.x * sn, c.y + u.y * cs + v.y * sn));
        const double next = cs * dc - sn * ds;
        sn = sn * dc + cs * ds;
        cs = next;
    }
}

// The chords of a curve of radius r over sweep degrees: none farther than tolerance from the
// curve (at most kMaxChords), or four when the tolerance is 0.
int Chords(double r, double sweep, double tolerance)
{
    int n = 1;
    if (r > tolerance && tolerance > 0) {
        const double step = 2.0 * std::acos(1.0 - tolerance / r);
        n = static_cast<int>(std::ceil(std::fabs(sweep) * kDegToRad / step));
    } else if (r > 0) {
        n = 4;
    }
    return std::max(1, std::min(n, kMaxChords));
}

// Appends the points of the curve c + u cos t + v sin t from t0 over sweep degrees (negative:
// clockwise), its end point left out (the next edge starts there).
void AddCurve(std::vector<QdPoint>& out, const QdPoint& c, const QdPoint& u, const QdPoint& v,
              double t0, double sweep, double tolerance)
{
    const double r = std::max(std::hypot(u.x, u.y), std::hypot(v.x, v.y));
    const int n = Chords(r, sweep, tolerance);
    const double step = sweep * kDegToRad / n;
    AddSteps(out, c, u, v, std::cos(t0 * kDegToRad), std::sin(t0 * kDegToRad), std::cos(step), std::sin(step), n);
}

// The signed sweep of an edge from start to end in its direction, a whole turn for equal angles.
double SignedSweep(double start, double end, bool ccw)
{
    double s = std::fmod(ccw ? end - start : start - end, 360.0);
    if (s <= 0)
        s += 360.0;
    return ccw ? s : -s;
}

// Appends the points of the bulge arc from a to b, b left out. The points turn about the centre
// from a: four chords turn by a quarter of the sweep each, atan(bulge), whose cosine and sine
// need no angle.
void AddBulge(std::vector<QdPoint>& out, const QdPoint& a, const QdPoint& b, double bulge,
              double tolerance)
{
    if (bulge == 0.0 || a == b) {
        out.push_back(a);
        return;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double f = (1.0 - bulge * bulge) / (4.0 * bulge);
    const QdPoint c((a.x + b.x) / 2 - dy * f, (a.y + b.y) / 2 + dx * f);
    const double sweep = tolerance > 0 ? 4.0 * std::atan(bulge) / kDegToRad : 0.0;  // unused at 0
    const int n = tolerance > 0 ? Chords(std::hypot(a.x - c.x, a.y - c.y), sweep, tolerance) : 4;
    double dc, ds;
    if (n == 4) {
        const double k = 1.0 / std::sqrt(1.0 + bulge * bulge);
        dc = k;
        ds = bulge * k;
    } else {
        dc = std::cos(sweep * kDegToRad / n);
        ds = std::sin(sweep * kDegToRad / n);
    }
    const QdPoint u(a.x - c.x, a.y - c.y);
    AddSteps(out, c, u, QdPoint(-u.y, u.x), 1.0, 0.0, dc, ds, n);
}

}  // namespace

QdPoint QdSplinePoint(const QdHatchEdge& e, double t)
{
    if (!e.IsUsableSpline())
        return e.controls.empty() ? QdPoint() : e.controls.front();
    const int degree = e.degree;
    const int n = static_cast<int>(e.controls.size());
    const std::vector<double>& knots = e.knots;
    int k = degree;  // the knot span of t
    while (k < n - 1 && t >= knots[k + 1])
        ++k;
    double x[17], y[17], w[17];
    for (int j = 0; j <= degree; ++j) {
        const int c = k - degree + j;
        w[j] = e.weights.empty() ? 1.0 : e.weights[c];
        x[j] = e.controls[c].x * w[j];
        y[j] = e.controls[c].y * w[j];
    }
    for (int r = 1; r <= degree; ++r)
        for (int j = degree; j >= r; --j) {
            const int c = k - degree + j;
            const double den = knots[c + degree - r + 1] - knots[c];
            const double a = den > 0 ? (t - knots[c]) / den : 0.0;
            x[j] = (1 - a) * x[j - 1] + a * x[j];
            y[j] = (1 - a) * y[j - 1] + a * y[j];
            w[j] = (1 - a) * w[j - 1] + a * w[j];
        }
    return QdPoint(x[degree] / w[degree], y[degree] / w[degree]);
}

void QdHatchPolygons(const std::vector<QdHatchLoop>& loops, double tolerance,
                     std::vector<std::vector<QdPoint>>& polygons)
{
    std::size_t used = 0;  // polygons made; those past it at the end are dropped
    for (const QdHatchLoop& l : loops) {
        if (used == polygons.size())
            polygons.emplace_back();
        std::vector<QdPoint>& p = polygons[used];
        p.clear();
        if (l.IsPolyline()) {
            const std::size_t n = l.vertices.size();
            for (std::size_t j = 0; j < n; ++j)
                AddBulge(p, l.vertices[j], l.vertices[(j + 1) % n], j < l.bulges.size() ? l.bulges[j] : 0.0,
                         tolerance);
        }
        for (const QdHatchEdge& e : l.edges) {
            if (e.type == QdHatchEdge::kLine) {
                p.push_back(e.p0);
            } else if (e.type == QdHatchEdge::kSpline) {
                if (!e.IsUsableSpline())
                    continue;
                const double t0 = e.knots[e.degree], t1 = e.knots[e.controls.size()];
                const std::size_t steps = 16 * e.controls.size();
                for (std::size_t i = 0; i < steps; ++i)
                    p.push_back(QdSplinePoint(e, t0 + (t1 - t0) * i / steps));
            } else if (e.type == QdHatchEdge::kArc) {
                AddCurve(p, e.p0, QdPoint(e.radius, 0), QdPoint(0, e.radius), e.start,
                         SignedSweep(e.start, e.end, e.ccw), tolerance);
            } else {
                AddCurve(p, e.p0, e.p1, QdPoint(-e.p1.y * e.radius, e.p1.x * e.radius), e.start,
                         SignedSweep(e.start, e.end, e.ccw), tolerance);
            }
        }
        if (!p.empty())
            ++used;
    }
    polygons.resize(used);
}

std::vector<std::vector<QdPoint>> QdHatchPolygons(const std::vector<QdHatchLoop>& loops,
                                                  double tolerance)
{
    std::vector<std::vector<QdPoint>> polygons;
    QdHatchPolygons(loops, tolerance, polygons);
    return polygons;
}

bool QdPolygonsBox(const std::vector<std::vector<QdPoint>>& polygons, QdRect& box)
{
    bool any = false;
    for (const auto& poly : polygons)
        for (const QdPoint& p : poly) {
            if (!any)
                box = QdRect(p, p);
            box.Include(p);
            any = true;
        }
    return any;
}

double QdHatchArea(const std::vector<std::vector<QdPoint>>& polygons)
{
    // Even-odd area of loops that do not cross one another: each loop nested inside an odd
    // number of others is a hole. A loop's depth is the number of loops its first point lies in.
    auto inside = [](const QdPoint& q, const std::vector<QdPoint>& poly) {
        bool in = false;
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            const QdPoint& a = poly[i];
            const QdPoint& b = poly[j];
            if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    };
    double total = 0.0;
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<QdPoint>& p = polygons[k];
        double a = 0.0;
        for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            a += (p[j].x * p[i].y - p[i].x * p[j].y);
        int depth = 0;
        for (std::size_t o = 0; o < polygons.size(); ++o)
            if (o != k && !polygons[o].empty() && inside(p.front(), polygons[o]))
                ++depth;
        total += (depth % 2 ? -1.0 : 1.0) * std::fabs(a) / 2.0;
    }
    return total;
}

bool QdHatchPatternSegments(const std::vector<std::vector<QdPoint>>& polygons,
                            const std::vector<QdHatchPatternLine>& lines, std::size_t maxSegments,
                            std::vector<QdPoint>& out)
{
    const std::size_t first = out.size();
    QdRect box;
    if (!QdPolygonsBox(polygons, box))
        return true;
    std::size_t budget = maxSegments;
    auto spend = [&](double n) {
        if (!(n <= static_cast<double>(budget)))
            return false;
        budget -= static_cast<std::size_t>(n);
        return true;
    };
    std::vector<double> cuts;
    for (const QdHatchPatternLine& l : lines) {
        double c, s;
        QdCosSinDeg(l.angle, c, s);
        const QdPoint d(c, s), n(-s, c);
        const double spacing = l.offset.x * n.x + l.offset.y * n.y;
        if (!(std::fabs(spacing) > 0))
            continue;  // lines on top of one another: no family of lines to draw
        double lo = INFINITY, hi = -INFINITY;
        for (const QdPoint& q : {box.TopLeft(), box.BottomRight(), QdPoint(box.x1, box.y2), QdPoint(box.x2, box.y1)}) {
            const double v = ((q.x - l.origin.x) * n.x + (q.y - l.origin.y) * n.y) / spacing;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (!spend(hi - lo + 1)) {
            out.resize(first);
            return false;
        }
        double period = 0.0;
        for (double dash : l.dashes)
            period += std::fabs(dash);
        for (double k = std::ceil(lo); k <= hi; k += 1.0) {
            const QdPoint base = l.origin + l.offset * k;
            cuts.clear();
            for (const auto& poly : polygons) {
                for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                    const QdPoint& a = poly[j];
                    const QdPoint& b = poly[i];
                    const double sa = (a.x - base.x) * n.x + (a.y - base.y) * n.y;
                    const double sb = (b.x - base.x) * n.x + (b.y - base.y) * n.y;
                    if ((sa > 0) == (sb > 0))
                        continue;
                    const double ta = (a.x - base.x) * d.x + (a.y - base.y) * d.y;
                    const double tb = (b.x - base.x) * d.x + (b.y - base.y) * d.y;
                    cuts.push_back(ta + (tb - ta) * sa / (sa - sb));
                }
            }
            std::sort(cuts.begin(), cuts.end());
            for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
                const double t0 = cuts[i], t1 = cuts[i + 1];
                auto put = [&](double a, double b) {
                    out.push_back(base + d * a);
                    out.push_back(base + d * b);
                };
                if (l.dashes.empty() || !(period > 0)) {
                    if (!spend(1)) {
                        out.resize(first);
                        return false;
                    }
                    put(t0, t1);
                    continue;
                }
                if (!spend((t1 - t0) / period * static_cast<double>(l.dashes.size()) + l.dashes.size())) {
                    out.resize(first);
                    return false;
                }
                for (double pos = std::floor(t0 / period) * period; pos < t1;) {
                    for (double dash : l.dashes) {
                        const double end = pos + std::fabs(dash);
                        if (dash == 0.0 && pos >= t0 && pos <= t1)
                            put(pos, pos);
                        else if (dash > 0 && end > t0 && pos < t1)
                            put(std::max(pos, t0), std::min(end, t1));
                        pos = end;
                    }
                }
            }
        }
    }
    return true;
}
