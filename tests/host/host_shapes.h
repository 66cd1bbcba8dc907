// Test helpers of the host entity tests: the shape of each entity kind as sample points,
// computed independently of the entity code from the rules its header states, and small
// affine-map and rectangle helpers.
#ifndef RADEVAD_TESTS_HOST_SHAPES_H
#define RADEVAD_TESTS_HOST_SHAPES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "host/qddatabase.h"
#include "host/qdentities.h"
#include "host/qdkind.h"

namespace shapes {

using Points = std::vector<QdPoint>;

constexpr double kPi = 3.14159265358979323846;

inline double Rad(double deg) { return deg * kPi / 180.0; }

// --- Affine maps, written here rather than taken from the host ----------------------------

struct Map {
    // The defaults are the identity, so the makers below set only the numbers that differ. (a, b)
    // is the image of the unit x vector and (c, d) that of the unit y vector.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // p -> (a x + c y + e, b x + d y + f)

    QdPoint operator()(const QdPoint& p) const { return QdPoint(a * p.x + c * p.y + e, b * p.x + d * p.y + f); }
    // Negative when the map mirrors: scaling by 2 and -3 gives -6.
    double Det() const { return a * d - b * c; }
    // this after first: this(first(p)).
    Map After(const Map& first) const
    {
        // The order matters. Moving by 1 after doubling takes x = 3 to 7, while doubling after
        // moving takes it to 8. The translation of first goes through this map's linear part
        // before e and f are added.
        Map r;
        r.a = a * first.a + c * first.b;
        r.b = b * first.a + d * first.b;
        r.c = a * first.c + c * first.d;
        r.d = b * first.c + d * first.d;
        r.e = a * first.e + c * first.f + e;
        r.f = b * first.e + d * first.f + f;
        return r;
    }
    QdAffine ToAffine() const
    {
        QdAffine m;
        m.a = a; m.b = b; m.c = c; m.d = d; m.e = e; m.f = f;
        return m;
    }
};

inline Map Translation(double dx, double dy)
{
    Map m;
    m.e = dx;
    m.f = dy;
    return m;
}
// Turns anticlockwise with y pointing up. The translation is chosen so that c stays in place: for
// 90 degrees about (1, 0), e is 1 and f is -1, and (1, 0) maps to itself.
inline Map Rotation(double deg, const QdPoint& c)
{
    Map m;
    m.a = std::cos(Rad(deg)); m.b = std::sin(Rad(deg));
    m.c = -m.b; m.d = m.a;
    m.e = c.x - (m.a * c.x + m.c * c.y);
    m.f = c.y - (m.b * c.x + m.d * c.y);
    return m;
}
// Mirrors in the line through p at the angle deg. A direction at angle t goes to 2 * deg - t,
// hence the doubled angle: 0 flips y, and 45 swaps x and y.
inline Map Reflection(const QdPoint& p, double deg)
{
    Map m;
    m.a = std::cos(Rad(2 * deg)); m.b = std::sin(Rad(2 * deg));
    m.c = m.b; m.d = -m.a;
    m.e = p.x - (m.a * p.x + m.c * p.y);
    m.f = p.y - (m.b * p.x + m.d * p.y);
    return m;
}
inline Map Scaling(double fx, double fy, const QdPoint& c)
{
    Map m;
    m.a = fx; m.d = fy;
    // Keeps c fixed: with fx = 2 and c.x = 3, e is -3, so 3 stays 3 and 4 goes to 5.
    m.e = c.x - fx * c.x;
    m.f = c.y - fy * c.y;
    return m;
}
// world = insertion + R(rotation) * S(sx, sy) * (p - base)
inline Map Placement(const QdBlockRef& r, const QdPoint& base)
{
    Map ls;
    ls.a = r.m_dScaleX;
    ls.d = r.m_dScaleY;
    Map rot = Rotation(r.m_dRotation, QdPoint(0, 0));
    // Read from right to left: move the base to the origin, scale, rotate, and last move to the
    // insertion point. With base (1, 0), scale 2, 90 degrees and insertion (5, 5), the point (2,
    // 0) becomes (1, 0), (2, 0), (0, 2) and then (5, 7).
    Map m = rot.After(ls).After(Translation(-base.x, -base.y));
    return Translation(r.m_ptInsert.x, r.m_ptInsert.y).After(m);
}

// --- Sample points of each kind ---------------------------------------------------------

inline void AddSegment(Points& out, const QdPoint& p, const QdPoint& q, int n)
{
    // Gives n + 1 points with both ends included. n must be at least 1, as t is a division by n.
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        out.push_back(QdPoint(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t));
    }
}

// Advance units of a GBK byte string: a lead byte 0x81..0xFE with a byte after it is 2 units.
inline double Units(const std::string& s)
{
    double u = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (_ismbblead(ch) && i + 1 < s.size()) {
            u += 2;
            ++i;
        } else {
            u += 1;
        }
    }
    return u;
}

// Here along and up are vectors from the corner o, not points, so a turned box needs no special
// case. Each side brings both its ends, so corners appear twice and the box gives 4 * (n + 1)
// points.
inline void AddBox(Points& out, const QdPoint& o, const QdPoint& along, const QdPoint& up, int n)
{
    const QdPoint c1 = o + along, c2 = o + along + up, c3 = o + up;
    AddSegment(out, o, c1, n);
    AddSegment(out, c1, c2, n);
    AddSegment(out, c2, c3, n);
    AddSegment(out, c3, o, n);
}

// Sweep of an arc as the header defines it, in degrees (360 for the whole circle).
inline double Sweep(const QdCircle& c)
{
    const double raw = c.m_dEAngle - c.m_dBAngle;
    if (c.m_nFullCircle || raw >= 360.0)
        return 360.0;
    // fmod keeps the sign of raw, so a negative rest is brought into range: from 350 to 10 degrees
    // raw is -340 and the sweep 20. Equal angles without the full-circle flag give 0.
    double s = std::fmod(raw, 360.0);
    if (s < 0)
        s += 360.0;
    return s;
}

// The arc from a to b of a bulge, by its included angle theta = 4 atan(bulge): the centre lies
// (chord / 2) / tan(theta / 2) along the chord's left normal from its middle.
struct Arc {
    QdPoint c;
    double r = 0, phi0 = 0, theta = 0;
};
inline bool ArcOfBulge(const QdPoint& a, const QdPoint& b, double bulge, Arc& arc)
{
    if (bulge == 0.0 || a == b)
        return false;
    const double theta = 4 * std::atan(bulge), half = std::hypot(b.x - a.x, b.y - a.y) / 2;
    const QdPoint mid((a.x + b.x) / 2, (a.y + b.y) / 2);
    const QdPoint n(-(b.y - a.y) / (2 * half), (b.x - a.x) / (2 * half));
    const double d = half / std::tan(theta / 2);
    arc.c = QdPoint(mid.x + n.x * d, mid.y + n.y * d);
    arc.r = std::fabs(half / std::sin(theta / 2));
    arc.phi0 = std::atan2(a.y - arc.c.y, a.x - arc.c.x);
    arc.theta = theta;
    return true;
}

// A polyline's samples by its header's rules: the centre line of each segment and, where the
// segment has a width, the two edges of its band (half the width, changing linearly, on each
// side) and the discs of the round joins (the smaller half width where two wide segments meet).
inline void AddPolyline(Points& out, const QdPolyline& p, int n)
{
    const std::size_t count = p.m_vertices.size();
    if (count == 0)
        return;
    out.push_back(QdPoint(p.m_vertices[0].x, p.m_vertices[0].y));
    const std::size_t segments = count < 2 ? 0 : (p.m_bClosed ? count : count - 1);
    const bool perVertex = !p.m_widths.empty() && p.m_widths.size() == count;
    auto width = [&](std::size_t i, bool end) {
        const double w = perVertex ? (end ? p.m_widths[i].end : p.m_widths[i].start) : p.m_dConstWidth;
        return w > 0 ? w : 0.0;
    };
    for (std::size_t i = 0; i < segments; ++i) {
        const QdPolyVertex& va = p.m_vertices[i];
        const QdPolyVertex& vb = p.m_vertices[(i + 1) % count];
        const QdPoint a(va.x, va.y), b(vb.x, vb.y);
        const double h0 = width(i, false) / 2, h1 = width(i, true) / 2;
        Arc arc;
        const bool curved = ArcOfBulge(a, b, va.bulge, arc);
        for (int k = 0; k <= n; ++k) {
            const double f = static_cast<double>(k) / n, h = h0 + (h1 - h0) * f;
            QdPoint at, left;
            if (curved) {
                const double phi = arc.phi0 + arc.theta * f, sign = arc.theta > 0 ? 1.0 : -1.0;
                at = QdPoint(arc.c.x + arc.r * std::cos(phi), arc.c.y + arc.r * std::sin(phi));
                left = QdPoint(-std::cos(phi) * sign, -std::sin(phi) * sign);
            } else {
                at = QdPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                left = len > 0 ? QdPoint(-(b.y - a.y) / len, (b.x - a.x) / len) : QdPoint();
            }
            out.push_back(at);
            if (h > 0 && !(a == b)) {
                out.push_back(QdPoint(at.x + left.x * h, at.y + left.y * h));
                out.push_back(QdPoint(at.x - left.x * h, at.y - left.y * h));
            }
        }
    }
    for (std::size_t i = p.m_bClosed ? 0 : 1; segments >= 2 && i < segments; ++i) {
        const std::size_t before = (i + segments - 1) % segments;
        const double r = std::min(width(before, true), width(i, false)) / 2;
        // Samples from the direction of the next vertex on, so that they follow the polyline
        // under every similarity.
        const QdPoint v(p.m_vertices[i].x, p.m_vertices[i].y);
        const QdPolyVertex& next = p.m_vertices[(i + 1) % count];
        const double from = next.x == v.x && next.y == v.y ? 0.0 : std::atan2(next.y - v.y, next.x - v.x);
        for (int k = 0; r > 0 && k < 4 * n; ++k) {
            const double t = from + 2 * kPi * k / (4 * n);
            out.push_back(QdPoint(v.x + r * std::cos(t), v.y + r * std::sin(t)));
        }
    }
}

// The sweep of an ellipse's parameters by its header: end - start reduced into (0, 2 pi), the
// whole turn when that is 0.
inline double Sweep(const QdEllipse& e)
{
    double s = std::fmod(e.m_dEndParam - e.m_dStartParam, 2 * kPi);
    if (s < 0)
        s += 2 * kPi;
    return s > 0 && s < 2 * kPi ? s : 2 * kPi;
}

// The B-spline basis function N(i, p) at t by the recursion of Cox and de Boor, span being the
// knot span of t: the one degree-0 function that is 1.
inline double Basis(const std::vector<double>& u, std::size_t i, int p, double t, std::size_t span)
{
    if (p == 0)
        return i == span ? 1 : 0;
    double v = 0;
    const double d1 = u[i + p] - u[i], d2 = u[i + p + 1] - u[i + 1];
    if (d1 > 0)
        v += (t - u[i]) / d1 * Basis(u, i, p - 1, t, span);
    if (d2 > 0)
        v += (u[i + p + 1] - t) / d2 * Basis(u, i + 1, p - 1, t, span);
    return v;
}

// The point at t of the domain: the knot span is the last non-empty one of the domain (knots p
// to n) that starts at or before t (fromLeft: before t, the limit from the left where the curve
// jumps at a knot of full multiplicity; the host draws the jump as a straight piece).
inline QdPoint SplinePoint(const QdSpline& s, double t, bool fromLeft = false)
{
    const std::size_t p = static_cast<std::size_t>(s.m_nDegree), n = s.m_ctrl.size();
    std::size_t span = n;
    for (std::size_t k = p; k < n; ++k)
        if ((fromLeft ? s.m_knots[k] < t : s.m_knots[k] <= t) && s.m_knots[k] < s.m_knots[k + 1])
            span = k;
    for (std::size_t k = p; span == n; ++k)  // none before t: the first span of the domain
        if (s.m_knots[k] < s.m_knots[k + 1])
            span = k;
    double x = 0, y = 0, w = 0;
    for (std::size_t i = span - p; i <= span; ++i) {  // the others vanish in the span
        const double b = Basis(s.m_knots, i, s.m_nDegree, t, span) * (s.m_weights.empty() ? 1.0 : s.m_weights[i]);
        x += b * s.m_ctrl[i].x;
        y += b * s.m_ctrl[i].y;
        w += b;
    }
    return QdPoint(x / w, y / w);
}

// Declared ahead because RefSamples and Samples call each other.
inline Points Samples(const QdObject& obj, int n);

inline Points RefSamples(const QdBlockRef& ref, int n, int depth = 0)
{
    Points out;
    CQdDataManager* db = ref.GetDatabase();
    const QdBlockDef* def = db ? db->FindBlockDef(ref.m_nBlockDefID) : nullptr;
    // A reference without a database or definition gives no points. The depth limit ends the
    // recursion when definitions contain references to themselves, directly or in a ring.
    if (!def || depth >= 64)
        return out;
    const Map m = Placement(ref, def->GetBasePt());
    for (int i = 0; i < def->GetObjectCount(); ++i) {
        const QdObject* e = def->GetObjectAt(i);
        // Nested references are followed here and not through Samples, which would start the depth
        // at 0 again. Their points come back in this definition's coordinates and are then placed
        // by m, so each level adds its own placement on the way out.
        Points p = e->IsKindOf(&QdBlockRef::classQdBlockRef)
                       ? RefSamples(static_cast<const QdBlockRef&>(*e), n, depth + 1)
                       : Samples(*e, n);
        for (const QdPoint& q : p)
            out.push_back(m(q));
    }
    return out;
}

// Points along the curve c + u cos t + v sin t from t0 over sweep degrees.
inline void AddCurve(Points& out, const QdPoint& c, const QdPoint& u, const QdPoint& v, double t0, double sweep, int n)
{
    for (int i = 0; i <= n; ++i) {
        const double t = Rad(t0 + sweep * i / n);
        out.push_back(QdPoint(c.x + u.x * std::cos(t) + v.x * std::sin(t), c.y + u.y * std::cos(t) + v.y * std::sin(t)));
    }
}

// A hatch loop's boundary: a polyline path's segments (a bulge b turns the segment into the arc
// of sweep 4 atan(b), counter-clockwise for b > 0, its centre at the chord's middle plus the
// left normal times (1 - b^2) / (4 b)), an edge path's lines, arcs and elliptic arcs swept in
// their direction (equal angles: a whole turn).
inline void AddHatchLoop(Points& out, const QdHatchLoop& l, int n)
{
    const std::size_t m = l.vertices.size();
    for (std::size_t j = 0; j < m; ++j) {
        const QdPoint a = l.vertices[j], b = l.vertices[(j + 1) % m];
        const double bulge = l.bulges[j];
        if (bulge == 0) {
            AddSegment(out, a, b, n);
            continue;
        }
        const double f = (1 - bulge * bulge) / (4 * bulge);
        const QdPoint c((a.x + b.x) / 2 - (b.y - a.y) * f, (a.y + b.y) / 2 + (b.x - a.x) * f);
        const double r = std::hypot(a.x - c.x, a.y - c.y);
        AddCurve(out, c, QdPoint(r, 0), QdPoint(0, r), std::atan2(a.y - c.y, a.x - c.x) * 180 / kPi,
                 4 * std::atan(bulge) * 180 / kPi, n);
    }
    for (const QdHatchEdge& e : l.edges) {
        if (e.type == QdHatchEdge::kLine) {
            AddSegment(out, e.p0, e.p1, n);
            continue;
        }
        if (e.type == QdHatchEdge::kSpline) {
            // The (rational) B-spline as the sum of its control points weighted by the
            // Cox-de Boor basis functions, over knots[degree] to knots[control points].
            const int p = e.degree, m = static_cast<int>(e.controls.size());
            const std::vector<double>& u = e.knots;
            // n steps, and the knots between (where a curve of degree 1 has its corners).
            std::vector<double> ts;
            for (int i = 0; i <= n; ++i)
                ts.push_back(u[p] + (u[m] - u[p]) * i / n);
            for (int j = p + 1; j < m; ++j)
                ts.push_back(u[j]);
            for (double t : ts) {
                std::vector<double> b(u.size() - 1, 0.0);
                for (std::size_t j = 0; j + 1 < u.size(); ++j)
                    b[j] = (u[j] <= t && t < u[j + 1]) || (t == u[m] && u[j] < t && t == u[j + 1] && j + 1 == static_cast<std::size_t>(m)) ? 1 : 0;
                for (int d = 1; d <= p; ++d)
                    for (std::size_t j = 0; j + d + 1 < u.size(); ++j) {
                        const double l = u[j + d] > u[j] ? (t - u[j]) / (u[j + d] - u[j]) * b[j] : 0;
                        const double r = u[j + d + 1] > u[j + 1] ? (u[j + d + 1] - t) / (u[j + d + 1] - u[j + 1]) * b[j + 1] : 0;
                        b[j] = l + r;
                    }
                double x = 0, y = 0, w = 0;
                for (int j = 0; j < m; ++j) {
                    const double wj = e.weights.empty() ? 1.0 : e.weights[j];
                    x += b[j] * wj * e.controls[j].x;
                    y += b[j] * wj * e.controls[j].y;
                    w += b[j] * wj;
                }
                out.push_back(QdPoint(x / w, y / w));
            }
            continue;
        }
        double sweep = std::fmod(e.ccw ? e.end - e.start : e.start - e.end, 360.0);
        if (sweep <= 0)
            sweep += 360;
        const QdPoint u = e.type == QdHatchEdge::kArc ? QdPoint(e.radius, 0) : e.p1;
        const QdPoint v = e.type == QdHatchEdge::kArc ? QdPoint(0, e.radius) : QdPoint(-e.p1.y * e.radius, e.p1.x * e.radius);
        AddCurve(out, e.p0, u, v, e.start, e.ccw ? sweep : -sweep, n);
    }
}

// Points of what the entity shows: lines and arcs along their curve, texts, text lines and
// image frames along the outline of their boxes, a block reference as its definition's
// entities placed. n sets the density.
inline Points Samples(const QdObject& obj, int n)
{
    Points out;
    QdVisit(obj, [&out, n](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, QdLine>) {
            AddSegment(out, e.m_ptStart, e.m_ptEnd, n);
        } else if constexpr (std::is_same_v<T, QdCircle>) {
            const double sw = Sweep(e);
            for (int i = 0; i <= n; ++i) {
                const double t = Rad(e.m_dBAngle + sw * i / n);
                out.push_back(QdPoint(e.m_ptCenter.x + e.m_dRadius * std::cos(t),
                                      e.m_ptCenter.y + e.m_dRadius * std::sin(t)));
            }
        } else if constexpr (std::is_same_v<T, QdSText>) {
            const std::string s(static_cast<const char*>(e.m_strText), e.m_strText.GetLength());
            double adv = Units(s) * e.m_dCharWidth, h = e.m_dHeight;
            double ca = std::cos(Rad(e.m_dAngle)), sa = std::sin(Rad(e.m_dAngle));
            QdPoint origin = e.m_ptBase;
            const QdPoint d = e.m_ptAlign - e.m_ptBase;
            const double len = std::hypot(d.x, d.y);
            if ((e.m_nHAlign == 3 || e.m_nHAlign == 5) && e.m_nVAlign == 0 && len > 0 && adv > 0) {
                // Aligned and fit: the base line between the two points; aligned scales the height.
                if (e.m_nHAlign == 3)
                    h *= len / adv;
                adv = len;
                ca = d.x / len;
                sa = d.y / len;
            } else if (e.m_nHAlign == 4 && e.m_nVAlign == 0) {
                origin = e.m_ptAlign - QdPoint(adv / 2 * ca - h / 2 * sa, adv / 2 * sa + h / 2 * ca);
            } else if (e.m_nHAlign >= 0 && e.m_nHAlign <= 2 && e.m_nVAlign >= 0 && e.m_nVAlign <= 3 &&
                       (e.m_nHAlign != 0 || e.m_nVAlign != 0)) {
                const double along = e.m_nHAlign / 2.0 * adv;
                const double up = (e.m_nVAlign == 2 ? 0.5 : e.m_nVAlign == 3 ? 1.0 : 0.0) * h;
                origin = e.m_ptAlign - QdPoint(along * ca - up * sa, along * sa + up * ca);
            }
            AddBox(out, origin, QdPoint(adv * ca, adv * sa), QdPoint(-h * sa, h * ca), n);
        } else if constexpr (std::is_same_v<T, CQdPointE>) {
            out.push_back(QdPoint(e.m_x, e.m_y));
        } else if constexpr (std::is_same_v<T, QdSymbl> || std::is_same_v<T, QdLeader>) {
            std::vector<QdPoint> path{e.m_ptFirst, e.m_ptSecond};
            for (int i = 0; i < std::clamp(e.m_nExtraPts, 0, 2); ++i)
                path.push_back(e.m_ptExtra[i]);
            path.push_back(e.m_ptEnd);
            for (std::size_t i = 0; i + 1 < path.size(); ++i)
                AddSegment(out, path[i], path[i + 1], n);
            const double h = e.m_dTextHeight;
            for (int i = 0; i < e.m_arrText.GetSize(); ++i) {
                const CString& line = e.m_arrText.GetAt(i);
                if (line.GetLength() == 0)
                    continue;
                const double adv = Units(std::string(static_cast<const char*>(line), line.GetLength())) * 0.7 * h;
                AddBox(out, QdPoint(e.m_ptEnd.x, e.m_ptEnd.y - i * 1.5 * h), QdPoint(adv, 0), QdPoint(0, h), n);
            }
        } else if constexpr (std::is_same_v<T, CQdImage>) {
            const QdRect& r = e.m_rcPlace;
            const double w = r.x2 - r.x1, h = r.y2 - r.y1;
            const double ca = std::cos(Rad(e.m_dAngle)), sa = std::sin(Rad(e.m_dAngle));
            AddBox(out, QdPoint(r.x1, r.y1), QdPoint(w * ca, w * sa), QdPoint(-h * sa, h * ca), n);
        } else if constexpr (std::is_same_v<T, QdMText>) {
            // The outline of its box: the box's size from the layout (whose rule the multi-line
            // text tests check by hand), placed by the attachment and the angle stated here.
            const QdMTextLayout l = e.Layout();
            const int a = e.m_nAttach >= 1 && e.m_nAttach <= 9 ? e.m_nAttach : 1;
            const double left = -((a - 1) % 3) / 2.0 * l.width;
            const double bottom = ((a - 1) / 3) / 2.0 * l.height - l.height;
            const double ca = std::cos(Rad(e.m_dAngle)), sa = std::sin(Rad(e.m_dAngle));
            const QdPoint corner = e.m_ptInsert + QdPoint(left * ca - bottom * sa, left * sa + bottom * ca);
            AddBox(out, corner, QdPoint(l.width * ca, l.width * sa), QdPoint(-l.height * sa, l.height * ca), n);
        } else if constexpr (std::is_same_v<T, QdDimension>) {
            // Its picture (the header's rules are those of GetPicture): the lines, the arrows'
            // corners and the text's box.
            QdDimPicture pic;
            if (!e.GetPicture(pic)) {
                out.push_back(e.m_pt1);
                return;
            }
            for (std::size_t i = 0; i + 1 < pic.lines.size(); i += 2)
                AddSegment(out, pic.lines[i], pic.lines[i + 1], n);
            for (const QdPoint& p : pic.arrows)
                out.push_back(p);
            const std::string s(static_cast<const char*>(pic.text), pic.text.GetLength());
            const double adv = Units(s) * pic.textCharWidth, h = pic.textHeight;
            const double ca = std::cos(Rad(pic.textAngle)), sa = std::sin(Rad(pic.textAngle));
            AddBox(out, pic.textBase, QdPoint(adv * ca, adv * sa), QdPoint(-h * sa, h * ca), n);
        } else if constexpr (std::is_same_v<T, QdBlockRef>) {
            out = RefSamples(e, n);
            if (out.empty())
                out.push_back(e.m_ptInsert);
        } else if constexpr (std::is_same_v<T, QdHatch>) {
            std::vector<QdHatchLoop> loops;
            e.GetLoops(loops);
            for (const QdHatchLoop& l : loops)
                AddHatchLoop(out, l, n);
        } else if constexpr (std::is_same_v<T, QdPolyline>) {
            AddPolyline(out, e, n);
            if (out.empty())
                out.push_back(QdPoint());
        } else if constexpr (std::is_same_v<T, QdEllipse>) {
            const double sw = Sweep(e);
            const QdPoint minor(-e.m_ptMajor.y * e.m_dRatio, e.m_ptMajor.x * e.m_dRatio);
            for (int i = 0; i <= n; ++i) {
                const double t = e.m_dStartParam + sw * i / n;
                out.push_back(QdPoint(e.m_ptCenter.x + e.m_ptMajor.x * std::cos(t) + minor.x * std::sin(t),
                                      e.m_ptCenter.y + e.m_ptMajor.y * std::cos(t) + minor.y * std::sin(t)));
            }
        } else if constexpr (std::is_same_v<T, QdSpline>) {
            // The curve over its domain, the knots at p and n (the caller's data is drawable),
            // and at every knot (where the curve may turn a corner).
            const std::size_t p = static_cast<std::size_t>(e.m_nDegree), m = e.m_ctrl.size();
            const double t0 = e.m_knots[p], t1 = e.m_knots[m];
            for (int i = 0; i <= n; ++i)
                out.push_back(SplinePoint(e, i == n ? t1 : t0 + (t1 - t0) * i / n));
            for (std::size_t k = p + 1; k < m; ++k) {
                out.push_back(SplinePoint(e, e.m_knots[k]));
                out.push_back(SplinePoint(e, e.m_knots[k], true));
            }
        } else {
            static_assert(kQdKindLeftOut<T>, "shapes::Samples: the points of what this kind shows");
        }
    });
    return out;
}

inline Points MapAll(const Map& m, const Points& pts)
{
    Points out;
    out.reserve(pts.size());
    for (const QdPoint& p : pts)
        out.push_back(m(p));
    return out;
}

inline QdRect BoxOf(const Points& pts)
{
    // Starts from the first point rather than from zero, which would stretch the box to the
    // origin. An empty list makes at() throw.
    QdRect r(pts.at(0), pts.at(0));
    for (const QdPoint& p : pts) {
        r.x1 = std::min(r.x1, p.x); r.y1 = std::min(r.y1, p.y);
        r.x2 = std::max(r.x2, p.x); r.y2 = std::max(r.y2, p.y);
    }
    return r;
}

// Never below 1, so a tolerance taken as a fraction of the size does not shrink to zero for a
// single point.
inline double Size(const QdRect& r) { return std::max({r.x2 - r.x1, r.y2 - r.y1, 1.0}); }

inline ::testing::AssertionResult RectNear(const QdRect& got, const QdRect& want, double tol)
{
    if (std::fabs(got.x1 - want.x1) <= tol && std::fabs(got.y1 - want.y1) <= tol &&
        std::fabs(got.x2 - want.x2) <= tol && std::fabs(got.y2 - want.y2) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x1 << ", " << got.y1 << ", " << got.x2 << ", " << got.y2
           << ") want (" << want.x1 << ", " << want.y1 << ", " << want.x2 << ", " << want.y2
           << ") tol " << tol;
}

// Reports the first point that lies outside by more than tol; an empty list counts as contained.
inline ::testing::AssertionResult Contains(const QdRect& r, const Points& pts, double tol)
{
    for (const QdPoint& p : pts)
        if (p.x < r.x1 - tol || p.x > r.x2 + tol || p.y < r.y1 - tol || p.y > r.y2 + tol)
            return ::testing::AssertionFailure() << "point (" << p.x << ", " << p.y << ") outside";
    return ::testing::AssertionSuccess();
}

// Largest distance from a point of a to its nearest point of b.
inline double DirectedHausdorff(const Points& a, const Points& b)
{
    // Looks one way only: from {(0,0)} to {(0,0), (3,4)} it gives 0, and the other way round 5. An
    // empty a gives 0, and an empty b gives infinity if a has points.
    double worst = 0;
    for (const QdPoint& p : a) {
        double best = std::numeric_limits<double>::infinity();
        for (const QdPoint& q : b) {
            best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
            if (best == 0)
                break;
        }
        worst = std::max(worst, best);
    }
    return worst;
}

inline double Hausdorff(const Points& a, const Points& b)
{
    // Taking the larger of both directions makes missing parts show as well as extra ones. Points
    // are compared with points, so even equal shapes sampled at different places differ by up to
    // about their spacing.
    return std::max(DirectedHausdorff(a, b), DirectedHausdorff(b, a));
}

// Each side of got within 1e-12 of want's.
inline void ExpectRect(const QdRect& got, const QdRect& want)
{
    EXPECT_NEAR(got.x1, want.x1, 1e-12);
    EXPECT_NEAR(got.y1, want.y1, 1e-12);
    EXPECT_NEAR(got.x2, want.x2, 1e-12);
    EXPECT_NEAR(got.y2, want.y2, 1e-12);
}

}  // namespace shapes

#endif
