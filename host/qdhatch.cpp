// The hatch: its loops and pattern lines as flat lists of numbers, their extents and transforms.
#include "host/qdhatch.h"

#include <algorithm>
#include <cmath>

#include "host/qdcurves.h"
#include "host/qdentities.h"
#include "host/qdkind.h"

bool QdHatchEdge::operator==(const QdHatchEdge& o) const
{
    return type == o.type && p0 == o.p0 && p1 == o.p1 && radius == o.radius && start == o.start &&
           end == o.end && ccw == o.ccw && degree == o.degree && knots == o.knots && controls == o.controls &&
           weights == o.weights;
}

bool QdHatchEdge::IsUsableSpline() const
{
    const std::size_t n = controls.size();
    if (type != kSpline || degree < 1 || degree > 16 || n <= static_cast<std::size_t>(degree) ||
        knots.size() != n + degree + 1 || !std::is_sorted(knots.begin(), knots.end()))
        return false;
    if (!weights.empty() && weights.size() != n)
        return false;
    for (double w : weights)
        if (!(w > 0))
            return false;
    return true;
}

bool QdHatchLoop::operator==(const QdHatchLoop& o) const
{
    return flags == o.flags && vertices == o.vertices && bulges == o.bulges && edges == o.edges;
}

bool QdHatchPatternLine::operator==(const QdHatchPatternLine& o) const
{
    return angle == o.angle && origin == o.origin && offset == o.offset && dashes == o.dashes;
}

namespace {

// Reads a flat list of numbers front to back; any fault (a count that is no whole number in
// range, a list that ends early, an unknown edge type) makes it bad for good.
struct FlatReader {
    const std::vector<double>& v;
    std::size_t i = 0;
    bool ok = true;

    double Real()
    {
        if (i >= v.size()) {
            ok = false;
            return 0.0;
        }
        return v[i++];
    }
    QdPoint Point()
    {
        const double x = Real();
        return QdPoint(x, Real());
    }
    // A count of items of at least itemSize numbers each that must still fit in the list.
    std::size_t Count(std::size_t itemSize)
    {
        const double c = Real();
        const double room = static_cast<double>(v.size() - i) / static_cast<double>(itemSize);
        if (!ok || !(c >= 0) || c != std::floor(c) || c > room) {
            ok = false;
            return 0;
        }
        return static_cast<std::size_t>(c);
    }
    int Int()
    {
        const double c = Real();
        if (!(c >= -2147483648.0 && c <= 2147483647.0) || c != std::floor(c)) {
            ok = false;
            return 0;
        }
        return static_cast<int>(c);
    }
};

// A spline edge after its type: degree, knots, control points with their weights; one the
// evaluator cannot take (degree below 1, too few control points, knots that are not as many as
// control points plus degree plus one, or that decrease) is bad.
void ReadSpline(FlatReader& r, QdHatchEdge& e)
{
    e.degree = r.Int();
    e.knots.resize(r.Count(1));
    for (double& k : e.knots)
        k = r.Real();
    const std::size_t n = r.Count(3);
    e.controls.resize(n);
    bool rational = false;
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        e.controls[i] = r.Point();
        w[i] = r.Real();
        rational = rational || w[i] != 1.0;
    }
    if (rational)
        e.weights = w;
    if (!e.IsUsableSpline())
        r.ok = false;
}

// An edge as a new one is; its lists are emptied but keep their storage.
void ClearEdge(QdHatchEdge& e)
{
    QdHatchEdge fresh;
    fresh.knots.swap(e.knots);
    fresh.controls.swap(e.controls);
    fresh.weights.swap(e.weights);
    fresh.knots.clear();
    fresh.controls.clear();
    fresh.weights.clear();
    e = std::move(fresh);
}

// Reads one loop from r into loop, whose storage the new loop reuses; r.ok is false after a
// fault.
void ReadLoop(FlatReader& r, QdHatchLoop& loop)
{
    loop.flags = r.Int();
    if (loop.IsPolyline()) {
        loop.edges.clear();
        const std::size_t count = r.Count(3);
        loop.vertices.resize(count);
        loop.bulges.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            loop.vertices[j] = r.Point();
            loop.bulges[j] = r.Real();
        }
        return;
    }
    loop.vertices.clear();
    loop.bulges.clear();
    const std::size_t count = r.Count(5);
    loop.edges.resize(count);
    for (std::size_t j = 0; j < count && r.ok; ++j) {
        QdHatchEdge& e = loop.edges[j];
        ClearEdge(e);
        e.type = r.Int();
        if (e.type == QdHatchEdge::kSpline) {
            ReadSpline(r, e);
            continue;
        }
        e.p0 = r.Point();
        if (e.type == QdHatchEdge::kLine) {
            e.p1 = r.Point();
            continue;
        }
        if (e.type == QdHatchEdge::kEllipse)
            e.p1 = r.Point();
        else if (e.type != QdHatchEdge::kArc)
            r.ok = false;
        e.radius = r.Real();
        e.start = r.Real();
        e.end = r.Real();
        const int ccw = r.Int();
        e.ccw = ccw != 0;
        if (ccw != 0 && ccw != 1)
            r.ok = false;
    }
}

void PutPoint(std::vector<double>& v, const QdPoint& p)
{
    v.push_back(p.x);
    v.push_back(p.y);
}

}  // namespace

bool QdHatch::GetLoops(std::vector<QdHatchLoop>& loops) const
{
    if (m_vBoundary.empty()) {
        loops.clear();
        return true;
    }
    FlatReader r{m_vBoundary};
    const std::size_t n = r.Count(2);
    loops.resize(n);  // the loops already there keep their storage for the new ones
    for (std::size_t k = 0; k < n && r.ok; ++k)
        ReadLoop(r, loops[k]);
    if (!r.ok || r.i != m_vBoundary.size()) {
        loops.clear();
        return false;
    }
    return true;
}

void QdHatch::SetLoops(const std::vector<QdHatchLoop>& loops)
{
    std::size_t size = 1;
    for (const QdHatchLoop& loop : loops)
        for (const QdHatchEdge& e : loop.edges)
            size += 9 + e.knots.size() + 3 * e.controls.size();
    for (const QdHatchLoop& loop : loops)
        size += 2 + 3 * loop.vertices.size();
    std::vector<double> v;
    v.reserve(size);  // at most: an edge takes 5 to 9 numbers
    v.push_back(static_cast<double>(loops.size()));
    for (const QdHatchLoop& loop : loops) {
        v.push_back(loop.flags);
        if (loop.IsPolyline()) {
            v.push_back(static_cast<double>(loop.vertices.size()));
            for (std::size_t j = 0; j < loop.vertices.size(); ++j) {
                PutPoint(v, loop.vertices[j]);
                v.push_back(j < loop.bulges.size() ? loop.bulges[j] : 0.0);
            }
            continue;
        }
        v.push_back(static_cast<double>(loop.edges.size()));
        for (const QdHatchEdge& e : loop.edges) {
            v.push_back(e.type);
            if (e.type == QdHatchEdge::kSpline) {
                v.push_back(e.degree);
                v.push_back(static_cast<double>(e.knots.size()));
                v.insert(v.end(), e.knots.begin(), e.knots.end());
                v.push_back(static_cast<double>(e.controls.size()));
                for (std::size_t i = 0; i < e.controls.size(); ++i) {
                    PutPoint(v, e.controls[i]);
                    v.push_back(i < e.weights.size() ? e.weights[i] : 1.0);
                }
                continue;
            }
            PutPoint(v, e.p0);
            if (e.type != QdHatchEdge::kArc)
                PutPoint(v, e.p1);
            if (e.type == QdHatchEdge::kLine)
                continue;
            v.push_back(e.radius);
            v.push_back(e.start);
            v.push_back(e.end);
            v.push_back(e.ccw ? 1.0 : 0.0);
        }
    }
    m_vBoundary.swap(v);
}

bool QdHatch::GetPatternLines(std::vector<QdHatchPatternLine>& lines) const
{
    if (m_vPattern.empty()) {
        lines.clear();
        return true;
    }
    FlatReader r{m_vPattern};
    const std::size_t n = r.Count(6);
    lines.resize(n);
    for (std::size_t k = 0; k < n && r.ok; ++k) {
        QdHatchPatternLine& l = lines[k];
        l.angle = r.Real();
        l.origin = r.Point();
        l.offset = r.Point();
        l.dashes.resize(r.Count(1));
        for (double& d : l.dashes)
            d = r.Real();
    }
    if (!r.ok || r.i != m_vPattern.size()) {
        lines.clear();
        return false;
    }
    return true;
}

void QdHatch::SetPatternLines(const std::vector<QdHatchPatternLine>& lines)
{
    std::size_t size = 1;
    for (const QdHatchPatternLine& l : lines)
        size += 6 + l.dashes.size();
    std::vector<double> v;
    v.reserve(size);
    v.push_back(static_cast<double>(lines.size()));
    for (const QdHatchPatternLine& l : lines) {
        v.push_back(l.angle);
        PutPoint(v, l.origin);
        PutPoint(v, l.offset);
        v.push_back(static_cast<double>(l.dashes.size()));
        v.insert(v.end(), l.dashes.begin(), l.dashes.end());
    }
    m_vPattern.swap(v);
}

bool QdHatch::IsWellFormed() const
{
    std::vector<QdHatchLoop> loops;
    std::vector<QdHatchPatternLine> lines;
    return GetLoops(loops) && GetPatternLines(lines);
}

bool QdHatch::CopyFrom(const QdObject& other) { return QdCopyEntity(*this, other); }

QdPoint QdHatch::GetBasePoint() const
{
    std::vector<QdHatchLoop> loops;
    if (!GetLoops(loops) || loops.empty())
        return QdPoint();
    const QdHatchLoop& l = loops.front();
    if (l.IsPolyline())
        return l.vertices.empty() ? QdPoint() : l.vertices.front();
    return l.edges.empty() ? QdPoint() : l.edges.front().Start();
}

namespace {

// The point of an arc or elliptic arc edge at the angle or parameter t (degrees).
QdPoint CurvePoint(const QdHatchEdge& e, double t)
{
    double c, s;
    QdCosSinDeg(t, c, s);
    if (e.type == QdHatchEdge::kArc)
        return QdPoint(e.p0.x + e.radius * c, e.p0.y + e.radius * s);
    const QdPoint minor(-e.p1.y * e.radius, e.p1.x * e.radius);
    return e.p0 + e.p1 * c + minor * s;
}

// The end point of a spline edge at knots[k]: its curve's when usable, else a control point.
QdPoint SplineEnd(const QdHatchEdge& e, bool last)
{
    if (e.IsUsableSpline())
        return QdSplinePoint(e, e.knots[last ? e.controls.size() : static_cast<std::size_t>(e.degree)]);
    if (e.controls.empty())
        return QdPoint();
    return last ? e.controls.back() : e.controls.front();
}

}  // namespace

QdPoint QdHatchEdge::Start() const
{
    if (type == kLine)
        return p0;
    if (type == kSpline)
        return SplineEnd(*this, false);
    return CurvePoint(*this, start);
}

QdPoint QdHatchEdge::End() const
{
    if (type == kLine)
        return p1;
    if (type == kSpline)
        return SplineEnd(*this, true);
    return CurvePoint(*this, end);
}

void QdHatchEdge::Reverse()
{
    if (type == kLine) {
        std::swap(p0, p1);
    } else if (type == kSpline) {
        std::reverse(controls.begin(), controls.end());
        std::reverse(weights.begin(), weights.end());
        if (!knots.empty()) {
            // t' = first + last - t keeps the knots in order and the domain where it was.
            const double sum = knots.front() + knots.back();
            std::reverse(knots.begin(), knots.end());
            for (double& k : knots)
                k = sum - k;
        }
    } else {
        std::swap(start, end);
        ccw = !ccw;
    }
}

void QdChainEdges(std::vector<QdHatchEdge>& edges)
{
    const std::size_t n = edges.size();
    // Each edge's ends, found once (an arc's take a cosine and a sine).
    struct Ends {
        QdPoint start, end;
    };
    std::vector<Ends> ends(n);
    QdExtents box;
    for (std::size_t i = 0; i < n; ++i) {
        ends[i] = {edges[i].Start(), edges[i].End()};
        box.Add(ends[i].start);
        box.Add(ends[i].end);
    }
    // Ends meet within a millionth of the path's size (files round their numbers, and an arc's
    // ends are computed from its angles), or within 1e-9 of the larger coordinate (at least
    // 1e-9) for a path of no size.
    const double tol = 1e-6 * std::hypot(box.r.Width(), box.r.Height());
    auto meet = [tol](const QdPoint& a, const QdPoint& b) {
        const double big = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
        const double within = std::max(tol, 1e-9 * big);
        return std::fabs(a.x - b.x) <= within && std::fabs(a.y - b.y) <= within;
    };
    bool ordered = true;
    for (std::size_t i = 1; i < n && ordered; ++i)
        ordered = meet(ends[i - 1].end, ends[i].start);
    if (ordered || n > kQdMaxChainedEdges)
        return;
    // A chain from the first edge, run as given or backwards: the order of the edges and which
    // run backwards. Taken only when every edge finds its place and the last closes on the
    // first; else the path stays as the file gives it.
    std::vector<std::size_t> order(n);
    std::vector<char> backwards(n);
    auto chain = [&](bool firstBackwards) {
        std::vector<char> used(n, 0);
        order[0] = 0;
        backwards[0] = firstBackwards;
        used[0] = 1;
        QdPoint at = firstBackwards ? ends[0].start : ends[0].end;
        for (std::size_t i = 1; i < n; ++i) {
            std::size_t j = 0;
            for (; j < n; ++j) {
                if (used[j])
                    continue;
                if (meet(ends[j].start, at)) {
                    backwards[i] = 0;
                    break;
                }
                if (meet(ends[j].end, at)) {
                    backwards[i] = 1;
                    break;
                }
            }
            if (j == n)
                return false;
            order[i] = j;
            used[j] = 1;
            at = backwards[i] ? ends[j].start : ends[j].end;
        }
        return meet(at, firstBackwards ? ends[0].end : ends[0].start);
    };
    if (!chain(false) && !chain(true))
        return;
    std::vector<QdHatchEdge> chained;
    chained.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        chained.push_back(std::move(edges[order[i]]));
        if (backwards[i])
            chained.back().Reverse();
    }
    edges = std::move(chained);
}

namespace {

// The sweep of an arc from a to b in the given direction, in (0, 360]: equal angles are a
// whole turn, as a boundary edge that closes on itself is.
double Sweep(double a, double b, bool ccw)
{
    double s = std::fmod(ccw ? b - a : a - b, 360.0);
    if (s <= 0)
        s += 360.0;
    return s;
}

// Extents of an arc or elliptic arc edge under m: the curve c + u cos t + v sin t, taken
// counter-clockwise from its lower end.
QdRect EdgeCurveExtents(const QdHatchEdge& e, const QdAffine& m)
{
    const QdPoint c = m.Apply(e.p0);
    QdPoint u, v;
    if (e.type == QdHatchEdge::kArc) {
        u = m.ApplyVector(QdPoint(e.radius, 0));
        v = m.ApplyVector(QdPoint(0, e.radius));
    } else {
        u = m.ApplyVector(e.p1);
        v = m.ApplyVector(QdPoint(-e.p1.y * e.radius, e.p1.x * e.radius));
    }
    const double sweep = Sweep(e.start, e.end, e.ccw);
    const double from = e.ccw ? e.start : e.end;
    return QdEllipseArcExtentsDeg(c, u, v, from, sweep, sweep >= 360.0);
}

// Extents of a spline under m: its curve sampled at 64 points a control point, and in each of the
// four directions the extreme sample refined between its neighbours by a ternary search (the
// curve is smooth there, so the search finds the extreme to the last digits).
QdRect SplineExtents(const QdHatchEdge& e, const QdAffine& m)
{
    const double t0 = e.knots[e.degree], t1 = e.knots[e.controls.size()];
    const std::size_t steps = 64 * e.controls.size();
    auto at = [&](double t) { return m.Apply(QdSplinePoint(e, t)); };
    std::vector<QdPoint> pts(steps + 1);
    for (std::size_t i = 0; i <= steps; ++i)
        pts[i] = at(t0 + (t1 - t0) * i / steps);
    QdRect r(pts.front(), pts.front());
    const QdPoint dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const QdPoint& d : dirs) {
        auto f = [&](const QdPoint& p) { return p.x * d.x + p.y * d.y; };
        std::size_t best = 0;
        for (std::size_t i = 1; i <= steps; ++i)
            if (f(pts[i]) > f(pts[best]))
                best = i;
        double lo = t0 + (t1 - t0) * (best == 0 ? 0 : best - 1) / steps;
        double hi = t0 + (t1 - t0) * std::min(best + 1, steps) / steps;
        for (int k = 0; k < 100 && hi - lo > 0; ++k) {
            const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            if (f(at(a)) < f(at(b)))
                lo = a;
            else
                hi = b;
        }
        r.Include(pts[best]);
        r.Include(at((lo + hi) / 2));
    }
    return r;
}

}  // namespace

QdRect QdHatch::GetRectTransformed(const QdAffine& m) const
{
    // The loops one at a time, through one loop's storage (extents are asked for often).
    FlatReader flat{m_vBoundary};
    const std::size_t n = m_vBoundary.empty() ? 0 : flat.Count(2);
    QdHatchLoop l;
    std::vector<QdPolyVertex> path;
    bool any = false;
    QdRect r;
    auto add = [&](const QdRect& q) {
        if (!any)
            r = q;
        else
            r.Include(q);
        any = true;
    };
    for (std::size_t k = 0; k < n && flat.ok; ++k) {
        ReadLoop(flat, l);
        if (!flat.ok)
            break;
        if (l.IsPolyline()) {
            // A closed polyline without widths: its extents need no angles.
            path.resize(l.vertices.size());
            for (std::size_t j = 0; j < path.size(); ++j)
                path[j] = QdPolyVertex{l.vertices[j].x, l.vertices[j].y, l.bulges[j]};
            QdPolylineGeometry g;
            g.vertices = path.data();
            g.count = path.size();
            g.closed = true;
            if (g.count)
                add(QdPolylineExtents(g, m));
            continue;
        }
        for (const QdHatchEdge& e : l.edges) {
            if (e.type == QdHatchEdge::kLine) {
                QdRect q(m.Apply(e.p0), m.Apply(e.p1));
                q.NormalizeRect();
                add(q);
            } else if (e.type == QdHatchEdge::kSpline) {
                if (e.IsUsableSpline())
                    add(SplineExtents(e, m));
            } else {
                add(EdgeCurveExtents(e, m));
            }
        }
    }
    if (!flat.ok || flat.i != m_vBoundary.size())
        any = false;  // not a list of loops: as a hatch without any
    if (!any) {
        const QdPoint p = m.Apply(QdPoint());
        return QdRect(p, p);
    }
    return r;
}

QdRect QdHatch::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

void QdHatch::Transform(const QdAffine& m)
{
    const QdSimilarity s = QdSimilarityOf(m);
    std::vector<QdHatchLoop> loops;
    GetLoops(loops);
    for (QdHatchLoop& l : loops) {
        for (QdPoint& p : l.vertices)
            p = m.Apply(p);
        if (s.mirrors)
            for (double& b : l.bulges)
                b = -b;
        for (QdHatchEdge& e : l.edges) {
            if (e.type == QdHatchEdge::kLine) {
                e.p0 = m.Apply(e.p0);
                e.p1 = m.Apply(e.p1);
                continue;
            }
            if (e.type == QdHatchEdge::kSpline) {
                for (QdPoint& c : e.controls)
                    c = m.Apply(c);
                continue;
            }
            e.p0 = m.Apply(e.p0);
            if (e.type == QdHatchEdge::kArc) {
                e.radius *= s.scale;
                if (s.mirrors) {
                    e.start = s.angle - e.start;
                    e.end = s.angle - e.end;
                } else {
                    e.start += s.angle;
                    e.end += s.angle;
                }
            } else {
                // The major axis follows the map; under a mirroring map the parameters run the
                // other way round the image.
                e.p1 = m.ApplyVector(e.p1);
                if (s.mirrors) {
                    e.start = -e.start;
                    e.end = -e.end;
                }
            }
            if (s.mirrors)
                e.ccw = !e.ccw;
        }
    }
    SetLoops(loops);

    constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
    std::vector<QdHatchPatternLine> lines;
    GetPatternLines(lines);
    for (QdHatchPatternLine& l : lines) {
        double c, sn;
        QdCosSinDeg(l.angle, c, sn);
        const QdPoint dir = m.ApplyVector(QdPoint(c, sn));
        const double stretch = std::hypot(dir.x, dir.y);
        // A similarity turns (or reflects) every direction alike; any other map is followed
        // direction by direction.
        if (std::fabs(stretch - s.scale) <= 1e-12 * s.scale)
            l.angle = s.mirrors ? QdNorm360(s.angle - l.angle) : l.angle + s.angle;
        else if (stretch > 0)
            l.angle = std::atan2(dir.y, dir.x) * kRadToDeg;
        l.origin = m.Apply(l.origin);
        l.offset = m.ApplyVector(l.offset);
        for (double& d : l.dashes)
            d *= stretch;
    }
    if (!lines.empty() || !m_vPattern.empty())
        SetPatternLines(lines);
    m_dPatternScale *= s.scale;
    m_dPatternAngle = s.mirrors ? QdNorm360(s.angle - m_dPatternAngle) : m_dPatternAngle + s.angle;
}
