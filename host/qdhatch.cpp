// The hatch: its loops and pattern lines as flat lists of numbers, their extents and transforms.
#include "host/qdhatch.h"

#include <cmath>

#include "host/qdentities.h"
#include "host/qdkind.h"

bool QdHatchEdge::operator==(const QdHatchEdge& o) const
{
    return type == o.type && p0 == o.p0 && p1 == o.p1 && radius == o.radius && start == o.start &&
           end == o.end && ccw == o.ccw;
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

void PutPoint(std::vector<double>& v, const QdPoint& p)
{
    v.push_back(p.x);
    v.push_back(p.y);
}

}  // namespace

bool QdHatch::GetLoops(std::vector<QdHatchLoop>& loops) const
{
    loops.clear();
    if (m_vBoundary.empty())
        return true;
    FlatReader r{m_vBoundary};
    const std::size_t n = r.Count(2);
    loops.resize(n);
    for (std::size_t k = 0; k < n && r.ok; ++k) {
        QdHatchLoop& loop = loops[k];
        loop.flags = r.Int();
        if (loop.IsPolyline()) {
            const std::size_t count = r.Count(3);
            loop.vertices.resize(count);
            loop.bulges.resize(count);
            for (std::size_t j = 0; j < count; ++j) {
                loop.vertices[j] = r.Point();
                loop.bulges[j] = r.Real();
            }
            continue;
        }
        const std::size_t count = r.Count(5);
        loop.edges.resize(count);
        for (std::size_t j = 0; j < count && r.ok; ++j) {
            QdHatchEdge& e = loop.edges[j];
            e.type = r.Int();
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
        size += 2 + 3 * loop.vertices.size() + 9 * loop.edges.size();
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
    lines.clear();
    if (m_vPattern.empty())
        return true;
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
    if (l.edges.empty())
        return QdPoint();
    const QdHatchEdge& e = l.edges.front();
    if (e.type == QdHatchEdge::kLine)
        return e.p0;
    double c, s;
    QdCosSinDeg(e.start, c, s);
    if (e.type == QdHatchEdge::kArc)
        return QdPoint(e.p0.x + e.radius * c, e.p0.y + e.radius * s);
    const QdPoint minor(-e.p1.y * e.radius, e.p1.x * e.radius);
    return e.p0 + e.p1 * c + minor * s;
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
    return QdEllipseArcExtents(c, u, v, from, sweep, sweep >= 360.0);
}

// The arc of a polyline segment from a to b with bulge as an arc edge.
QdHatchEdge BulgeArc(const QdPoint& a, const QdPoint& b, double bulge)
{
    constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    // Centre from the chord's midpoint along its left normal: distance (1 - bulge^2) / (4 bulge)
    // times the chord.
    const double f = (1.0 - bulge * bulge) / (4.0 * bulge);
    QdHatchEdge e;
    e.type = QdHatchEdge::kArc;
    e.p0 = QdPoint((a.x + b.x) / 2 - dy * f, (a.y + b.y) / 2 + dx * f);
    e.radius = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    e.start = std::atan2(a.y - e.p0.y, a.x - e.p0.x) * kRadToDeg;
    e.end = std::atan2(b.y - e.p0.y, b.x - e.p0.x) * kRadToDeg;
    e.ccw = bulge > 0;
    return e;
}

}  // namespace

QdRect QdHatch::GetRectTransformed(const QdAffine& m) const
{
    std::vector<QdHatchLoop> loops;
    GetLoops(loops);
    bool any = false;
    QdRect r;
    auto add = [&](const QdRect& q) {
        if (!any)
            r = q;
        else
            r.Include(q);
        any = true;
    };
    for (const QdHatchLoop& l : loops) {
        if (l.IsPolyline()) {
            const std::size_t n = l.vertices.size();
            for (std::size_t j = 0; j < n; ++j) {
                const QdPoint p = m.Apply(l.vertices[j]);
                add(QdRect(p, p));
                const QdPoint& q = l.vertices[(j + 1) % n];
                if (l.bulges[j] != 0.0 && q != l.vertices[j])
                    add(EdgeCurveExtents(BulgeArc(l.vertices[j], q, l.bulges[j]), m));
            }
            continue;
        }
        for (const QdHatchEdge& e : l.edges) {
            if (e.type == QdHatchEdge::kLine) {
                QdRect q(m.Apply(e.p0), m.Apply(e.p1));
                q.NormalizeRect();
                add(q);
            } else {
                add(EdgeCurveExtents(e, m));
            }
        }
    }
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
