// The curve kinds' own rules: exact extents of polylines (bulge arcs, bands, joins), ellipses and
// splines; mirroring that keeps each curve; widths kept only when they vary; the spline through
// fit points; the drawing file's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "host/qdcurves.h"
#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdfile.h"
#include "host/qdentities.h"
#include "host_shapes.h"

using namespace shapes;

namespace {

QdPolyline Polyline(std::vector<QdPolyVertex> v, bool closed = false, double constWidth = 0)
{
    QdPolyline p;
    p.m_vertices = std::move(v);
    p.m_bClosed = closed ? 1 : 0;
    p.m_dConstWidth = constWidth;
    return p;
}

// The extents of points sampled densely on what an entity shows.
QdRect Sampled(const QdObject& e) { return BoxOf(Samples(e, 200000)); }

const double kQuarter = std::tan(kPi / 8);  // the bulge of a quarter circle

// A spline's extents: the best of 2000 samples on each side (and the knots, and the limits at
// them), refined by golden-section search between its neighbours.
QdRect RefinedBox(const QdSpline& s)
{
    const std::size_t p = static_cast<std::size_t>(s.m_nDegree), n = s.m_ctrl.size();
    const double t0 = s.m_knots[p], t1 = s.m_knots[n];
    const int m = 2000;
    auto at = [&](int i) { return i >= m ? t1 : t0 + (t1 - t0) * i / m; };
    QdRect box = BoxOf(Samples(s, m));  // the samples, the knots and the limits at them
    double side[4] = {-box.x1, -box.y1, box.x2, box.y2};
    for (int k = 0; k < 4; ++k) {
        auto f = [&](double t) {
            const QdPoint q = SplinePoint(s, t);
            return k == 0 ? -q.x : k == 1 ? -q.y : k == 2 ? q.x : q.y;
        };
        int best = 0;
        for (int i = 1; i <= m; ++i)
            if (f(at(i)) > f(at(best)))
                best = i;
        const double g = (std::sqrt(5.0) - 1) / 2;
        double a = at(std::max(best - 1, 0)), b = at(std::min(best + 1, m));
        for (int it = 0; it < 200 && b - a > 1e-15 * std::max(1.0, std::fabs(a)); ++it) {
            const double c = b - g * (b - a), d = a + g * (b - a);
            if (f(c) >= f(d))
                b = d;
            else
                a = c;
        }
        side[k] = std::max({side[k], f(a), f(b)});
    }
    return QdRect(-side[0], -side[1], side[2], side[3]);
}

TEST(HostCurves, PolylineExtentsAreExact)
{
    struct Case {
        const char* name;
        QdPolyline p;
        QdRect want;
    };
    QdPolyline tapered = Polyline({{0, 0, 1}, {10, 0, 0}});
    tapered.SetWidths({{0, 4}, {0, 0}});
    QdPolyline varying = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    varying.SetWidths({{2, 2}, {4, 4}, {0, 0}});
    const Case cases[] = {
        // A 100 x 60 plate with corners of radius 10, the arcs' ends on the box's edges.
        {"rounded plate",
         Polyline({{10, 0, 0}, {90, 0, kQuarter}, {100, 10, 0}, {100, 50, kQuarter}, {90, 60, 0}, {10, 60, kQuarter},
                   {0, 50, 0}, {0, 10, kQuarter}},
                  true),
         QdRect(0, 0, 100, 60)},
        // Half circles each way: a positive bulge runs counter-clockwise, below the chord.
        {"half circle below", Polyline({{0, 0, 1}, {10, 0, 0}}), QdRect(0, -5, 10, 0)},
        {"half circle above", Polyline({{0, 0, -1}, {10, 0, 0}}), QdRect(0, 0, 10, 5)},
        // Three quarters of a circle (bulge tan(67.5)): the arc passes three extremes.
        {"three quarters", Polyline({{0, 0, std::tan(3 * kPi / 8)}, {10, 10, 0}}), QdRect(0, -10, 20, 10)},
        // The closing segment counts; an open polyline has none.
        {"closing arc", Polyline({{0, 0, 0}, {10, 0, 1}}, true), QdRect(0, 0, 10, 5)},
        {"open", Polyline({{0, 0, 0}, {10, 0, 1}}), QdRect(0, 0, 10, 0)},
        // A constant width of 2 about a straight segment: the band, ends cut square.
        {"wide line", Polyline({{0, 0, 0}, {10, 0, 0}}, false, 2), QdRect(0, -1, 10, 1)},
        // About a half circle of radius 5: the outer edge at radius 6.
        {"wide arc", Polyline({{0, 0, 1}, {10, 0, 0}}, false, 2), QdRect(-1, -6, 11, 0)},
        // A round join of radius 1 at (10, 0), where segments 2 and 4 wide meet.
        {"join", varying, QdRect(0, -1, 12, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(RectNear(c.p.GetRect(), c.want, 1e-12));
        EXPECT_TRUE(RectNear(c.p.GetRect(), Sampled(c.p), 1e-6));
    }
    // A band that widens along a half circle: its outer edge is a spiral, whose extremes the
    // samples give.
    EXPECT_TRUE(RectNear(tapered.GetRect(), Sampled(tapered), 1e-6));
    EXPECT_LT(tapered.GetRect().y1, -5.0);
}

TEST(HostCurves, EllipseExtentsAreExact)
{
    struct Case {
        const char* name;
        QdPoint major;
        double ratio, start, end;
        QdRect want;
    };
    const double a = 10, b = 4;  // semi-axes
    const double c30 = std::cos(kPi / 6), s30 = 0.5;
    const double hx = std::sqrt(a * a * c30 * c30 + b * b * s30 * s30), hy = std::sqrt(a * a * s30 * s30 + b * b * c30 * c30);
    const Case cases[] = {
        {"whole", QdPoint(a, 0), b / a, 0, 2 * kPi, QdRect(-a, -b, a, b)},
        {"equal parameters: whole", QdPoint(a, 0), b / a, 1, 1, QdRect(-a, -b, a, b)},
        {"turned 30 degrees", QdPoint(a * c30, a * s30), b / a, 0, 2 * kPi, QdRect(-hx, -hy, hx, hy)},
        {"first quadrant", QdPoint(a, 0), b / a, 0, kPi / 2, QdRect(0, 0, a, b)},
        {"across 0", QdPoint(a, 0), b / a, 1.5 * kPi, 0.5 * kPi, QdRect(0, -b, a, b)},
        {"upright, lower half", QdPoint(0, a), b / a, kPi / 2, 1.5 * kPi, QdRect(-b, -a, b, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QdEllipse e;
        e.m_ptMajor = c.major;
        e.m_dRatio = c.ratio;
        e.m_dStartParam = c.start;
        e.m_dEndParam = c.end;
        EXPECT_TRUE(RectNear(e.GetRect(), c.want, 1e-12));
        EXPECT_TRUE(RectNear(e.GetRect(), Sampled(e), 1e-8));
    }
}

// A parameter range a whole number of turns long is the whole ellipse, also when a file rounds
// 2 pi (LibreCAD's library writes 6.28318530718, a little more than 2 pi, which left the
// ellipse a sliver of 4e-13).
TEST(HostCurves, EllipseRangesOfAWholeTurnWithinRoundingAreWhole)
{
    const double turn = 2 * 3.14159265358979323846;
    const struct {
        double start, end, sweep;
    } cases[] = {
        {0, 6.28318530718, turn},  {0, turn - 1e-12, turn}, {0, 1e-12, turn},  {1, 1, turn},
        {0, 2 * turn, turn},       {0, 1e-6, 1e-6},         {0, 3.0, 3.0},     {3, 1, turn - 2},
        {-1, 1 + turn, 2},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(QdEllipseSweep(c.start, c.end), c.sweep, 1e-12) << c.start << " to " << c.end;
        QdEllipse e;
        e.m_ptMajor = QdPoint(5, 0);
        e.m_dRatio = 0.5;
        e.m_dStartParam = c.start;
        e.m_dEndParam = c.end;
        EXPECT_EQ(e.IsFull(), c.sweep == turn) << c.start << " to " << c.end;
        if (c.sweep == turn) {
            const QdRect r = e.GetRect();
            EXPECT_NEAR(r.x2 - r.x1, 10, 1e-9) << c.start << " to " << c.end;
        }
    }
}

TEST(HostCurves, SplineExtentsAreExact)
{
    // The rational quadratic quarter circle of radius 10: every point on the circle, the box
    // the quarter square.
    QdSpline q;
    q.m_nDegree = 2;
    q.m_ctrl = {QdPoint(10, 0), QdPoint(10, 10), QdPoint(0, 10)};
    q.m_weights = {1, std::sqrt(0.5), 1};
    q.m_knots = {0, 0, 0, 1, 1, 1};
    EXPECT_TRUE(RectNear(q.GetRect(), QdRect(0, 0, 10, 10), 1e-12));
    for (double t = 0; t <= 1; t += 0.125) {
        const QdPoint p = QdNurbsPoint(q.Nurbs(), t);
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 1e-12) << t;
    }
    // Random splines: each side of the box is the curve's extreme, found here from samples
    // refined by golden-section search with the shapes' own evaluation of the curve.
    std::mt19937 gen(7);
    auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
    int checked = 0;
    for (int run = 0; run < 120; ++run) {
        QdSpline s;
        s.m_nDegree = 1 + run % 5;
        const int n = s.m_nDegree + 1 + run % 6;
        for (int i = 0; i < n; ++i)
            s.m_ctrl.push_back(QdPoint(u(-50, 50), u(-50, 50)));
        double k = 0;
        for (int i = 0; i < n + s.m_nDegree + 1; ++i)
            s.m_knots.push_back(k += run % 3 == 0 && i % 4 == 0 ? 0.0 : u(0.2, 2));
        if (run % 2)
            for (int i = 0; i < n; ++i)
                s.m_weights.push_back(u(0.2, 3));
        if (!s.IsDrawable())
            continue;
        SCOPED_TRACE(run);
        const QdRect got = s.GetRect();
        EXPECT_TRUE(Contains(got, Samples(s, 2000), 1e-9));
        EXPECT_TRUE(RectNear(got, RefinedBox(s), 1e-9));
        ++checked;
    }
    EXPECT_GT(checked, 90);
    // A spline that is no drawable NURBS shows nothing: the extents of its base point.
    QdSpline bad = q;
    bad.m_weights = {1, 1};
    EXPECT_FALSE(bad.IsDrawable());
    EXPECT_EQ(bad.GetRect(), QdRect(10, 0, 10, 0));
}

TEST(HostCurves, MirroringKeepsEveryCurve)
{
    // Each curve mirrored in the y axis shows the mirror image of what it showed; the ellipse's
    // and the bulges' directions flip, so that an arc stays the same arc.
    const Map m = Reflection(QdPoint(0, 0), 90);
    QdPolyline p = Polyline({{0, 0, 0.5}, {10, 0, -1}, {10, 10, 0}}, true);
    p.SetWidths({{1, 2}, {2, 0}, {0, 0}});
    QdEllipse e;
    e.m_ptCenter = QdPoint(5, 1);
    e.m_ptMajor = QdPoint(4, 3);
    e.m_dRatio = 0.3;
    e.m_dStartParam = 0.2;
    e.m_dEndParam = 2.0;
    QdSpline s;
    s.m_nDegree = 2;
    s.m_ctrl = {QdPoint(0, 0), QdPoint(5, 9), QdPoint(10, 0)};
    s.m_weights = {1, 3, 1};
    s.m_knots = {0, 0, 0, 1, 1, 1};
    for (QdObject* obj : std::vector<QdObject*>{&p, &e, &s}) {
        std::unique_ptr<QdObject> mirrored(obj->Clone());
        QdPoint o(0, 0);
        mirrored->Mirror(o, 90);
        EXPECT_LT(Hausdorff(Samples(*mirrored, 400), MapAll(m, Samples(*obj, 400))), 1e-9);
    }
    std::unique_ptr<QdObject> mp(p.Clone()), me(e.Clone());
    QdPoint o(0, 0);
    mp->Mirror(o, 90);
    me->Mirror(o, 90);
    const QdPolyline& pm = static_cast<const QdPolyline&>(*mp);
    EXPECT_EQ(pm.m_vertices[0].bulge, -0.5);
    EXPECT_EQ(pm.m_vertices[1].bulge, 1.0);
    const QdEllipse& em = static_cast<const QdEllipse&>(*me);
    EXPECT_EQ(em.m_ptMajor, QdPoint(-4, 3));
    EXPECT_EQ(em.m_dRatio, 0.3);
    EXPECT_DOUBLE_EQ(em.m_dStartParam, -2.0);
    EXPECT_DOUBLE_EQ(em.m_dEndParam, -0.2);
    // Zoom scales the widths; a rotation keeps the ellipse's parameters.
    QdPoint c(1, 1);
    mp->Zoom(2, c);
    EXPECT_EQ(pm.m_widths[0].end, 4.0);
    me->Rotate(90, c);
    EXPECT_DOUBLE_EQ(em.m_dStartParam, -2.0);
}

TEST(HostCurves, AnEllipseUnderAnyAffineMapStaysThatEllipse)
{
    // A shear: the mapped curve is an ellipse with other axes; the entity shows it exactly.
    QdEllipse e;
    e.m_ptCenter = QdPoint(2, 3);
    e.m_ptMajor = QdPoint(6, 0);
    e.m_dRatio = 0.5;
    e.m_dStartParam = 0.3;
    e.m_dEndParam = 4.0;
    Map shear;
    shear.c = 0.8;
    shear.d = 1.5;
    shear.e = 1;
    QdEllipse mapped(e);
    mapped.Transform(shear.ToAffine());
    EXPECT_LE(mapped.m_dRatio, 1.0);
    EXPECT_LT(DirectedHausdorff(Samples(mapped, 500), MapAll(shear, Samples(e, 50000))), 1e-3);
    EXPECT_LT(DirectedHausdorff(MapAll(shear, Samples(e, 500)), Samples(mapped, 50000)), 1e-3);
    EXPECT_NEAR(mapped.GetSweep(), e.GetSweep(), 1e-12);
    EXPECT_TRUE(RectNear(mapped.GetRect(), e.GetRectTransformed(shear.ToAffine()), 1e-12));
}

TEST(HostCurves, AReferenceShowsItsCurvesThroughItsPlacement)
{
    // A definition of the three curves, referenced scaled unevenly and turned: the extents are
    // those of the curves drawn through the placement (the arcs and bands become elliptic).
    CQdDataManager db;
    QdBlockDef def;
    def.SetBasePt(QdPoint(1, 1));
    QdPolyline p = Polyline({{0, 0, 0.4}, {10, 0, -1}, {10, 10, 0}}, true, 1.5);
    QdEllipse e;
    e.m_ptCenter = QdPoint(20, 5);
    e.m_ptMajor = QdPoint(4, 3);
    e.m_dRatio = 0.4;
    e.m_dStartParam = 1;
    e.m_dEndParam = 5;
    QdSpline s;
    s.m_nDegree = 3;
    s.m_ctrl = {QdPoint(30, 0), QdPoint(35, 12), QdPoint(40, -4), QdPoint(45, 6)};
    s.m_knots = QdNurbsUniformKnots(4, 3);
    def.AddObject(&p, 1);
    def.AddObject(&e, 1);
    def.AddObject(&s, 1);
    QdBlockRef ref;
    ref.m_nBlockDefID = db.AddBlockDef(&def, 1);
    ref.m_ptInsert = QdPoint(100, 50);
    ref.m_dScaleX = 2;
    ref.m_dScaleY = -0.5;
    ref.m_dRotation = 30;
    ref.SetDatabase(&db);
    const QdRect got = ref.GetRect();
    const QdRect want = BoxOf(Samples(ref, 100000));
    EXPECT_TRUE(Contains(got, Samples(ref, 2000), 1e-9));
    EXPECT_TRUE(RectNear(got, want, 1e-5));
}

TEST(HostCurves, FlatteningStaysWithinItsTolerance)
{
    // A polyline's centre line and an elliptic arc through a map, flattened within 0.01: every
    // point on the curve, every vertex kept, no point of the curve farther than that from the
    // chords.
    const QdPolyline p = Polyline({{0, 0, 0.7}, {40, 0, 0}, {40, 30, -2}, {0, 30, 0}}, true);
    const Map m = Rotation(30, QdPoint(5, 5)).After(Scaling(2, 2, QdPoint(0, 0)));
    std::vector<QdPoint> flat;
    QdFlattenPolyline(p.Geometry(), m.ToAffine(), 0.01, flat);
    for (const QdPolyVertex& v : p.m_vertices)
        EXPECT_LT(DirectedHausdorff({m(QdPoint(v.x, v.y))}, flat), 1e-12);
    const Points curve = MapAll(m, Samples(p, 4000));
    auto chordDistance = [](const std::vector<QdPoint>& pts, const QdPoint& q) {
        double best = 1e9;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const QdPoint a = pts[i], d = pts[i + 1] - pts[i];
            const double len2 = d.x * d.x + d.y * d.y;
            const double t = len2 > 0 ? std::clamp(((q.x - a.x) * d.x + (q.y - a.y) * d.y) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(a.x + d.x * t - q.x, a.y + d.y * t - q.y));
        }
        return best;
    };
    double worst = 0, off = 0;
    for (const QdPoint& q : curve)
        worst = std::max(worst, chordDistance(flat, q));
    for (const QdPoint& q : flat)
        off = std::max(off, chordDistance(curve, q));
    EXPECT_LE(worst, 0.01 + 1e-9);
    EXPECT_LT(off, 1e-5);  // the points lie on the curve (its dense samples' chords)
    EXPECT_LT(flat.size(), 400u);  // and no more points than the tolerance asks for

    std::vector<QdPoint> arc;
    QdFlattenEllipseArc(QdPoint(1, 2), QdPoint(30, 10), QdPoint(-2, 6), 0.5, -4.0, 0.01, true, arc);
    worst = 0;
    for (int i = 0; i <= 4000; ++i) {
        const double t = 0.5 - 4.0 * i / 4000;
        worst = std::max(worst, chordDistance(arc, QdEllipsePoint(QdPoint(1, 2), QdPoint(30, 10), QdPoint(-2, 6), t)));
    }
    EXPECT_LE(worst, 0.01 + 1e-9);
    EXPECT_EQ(arc.front(), QdEllipsePoint(QdPoint(1, 2), QdPoint(30, 10), QdPoint(-2, 6), 0.5));
}

TEST(HostCurves, WidthsAreKeptOnlyWhereTheyVary)
{
    // 24 bytes a vertex while the widths are constant.
    static_assert(sizeof(QdPolyVertex) == 24, "x, y and bulge");
    QdPolyline p = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    p.SetWidths({{2, 2}, {2, 2}, {2, 2}});
    EXPECT_TRUE(p.m_widths.empty());
    EXPECT_EQ(p.m_dConstWidth, 2.0);
    p.SetWidths({{2, 2}, {2, 3}, {2, 2}});
    EXPECT_EQ(p.m_widths.size(), 3u);
    EXPECT_EQ(p.m_dConstWidth, 0.0);
}

TEST(HostCurves, TheSplineThroughFitPointsPassesThroughThem)
{
    const std::vector<QdPoint> fit = {QdPoint(0, 0), QdPoint(3, 4), QdPoint(3, 4), QdPoint(10, 2), QdPoint(12, 9),
                                      QdPoint(20, 0)};
    for (int degree : {1, 2, 3, 5}) {
        SCOPED_TRACE(degree);
        std::vector<double> knots;
        std::vector<QdPoint> ctrl;
        ASSERT_TRUE(QdNurbsThroughPoints(fit.data(), fit.size(), degree, knots, ctrl));
        ASSERT_EQ(ctrl.size(), 5u);  // the repeated point counts once
        const int p = static_cast<int>(knots.size() - ctrl.size()) - 1;
        EXPECT_EQ(p, std::min(degree, 4));
        QdNurbs s{p, knots.data(), knots.size(), ctrl.data(), ctrl.size(), nullptr, 0};
        ASSERT_EQ(QdNurbsProblem(s), nullptr);
        // Each fit point is the curve's point at its chord-length parameter.
        std::vector<QdPoint> distinct;
        for (const QdPoint& f : fit)
            if (distinct.empty() || !(f == distinct.back()))
                distinct.push_back(f);
        std::vector<double> t{0};
        for (std::size_t i = 1; i < distinct.size(); ++i)
            t.push_back(t.back() + std::hypot(distinct[i].x - distinct[i - 1].x, distinct[i].y - distinct[i - 1].y));
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            const QdPoint q = QdNurbsPoint(s, t[i] / t.back());
            EXPECT_LT(std::hypot(q.x - distinct[i].x, q.y - distinct[i].y), 1e-12) << i;
        }
        EXPECT_EQ(QdNurbsPoint(s, knots.front()), fit.front());
        EXPECT_EQ(QdNurbsPoint(s, knots.back()), fit.back());
    }
    std::vector<double> knots;
    std::vector<QdPoint> ctrl;
    const QdPoint same[] = {QdPoint(1, 1), QdPoint(1, 1)};
    EXPECT_FALSE(QdNurbsThroughPoints(same, 2, 3, knots, ctrl));
    EXPECT_TRUE(knots.empty() && ctrl.empty());
}

TEST(HostCurves, DrawingFileRefusesListsThatDoNotMatchTheirFields)
{
    // A polyline record: the 7 + 4 fields, constant width, closed, the vertex list, the width
    // list. Each line below is refused; the last one reads.
    const std::string head = "1,1,1,7,0,1,0,1,0x1p+0,0,0,0x0p+0,0,";
    struct Case {
        std::string record;
        bool good;
    };
    const Case cases[] = {
        {head + "2,0,0,0,1,0,0,0", true},
        {head + "3,0,0,0,1,0,0,0", false},       // three vertices announced, two given
        {head + "2,0,0,0,1,0,0", false},         // the width list's count is missing
        {head + "2,0,0,0,1,0,0,2,1,2", false},   // two width entries announced, one given
        {head + "2,0,0,0,1,0,0,0,5", false},     // a field after the last list
        {head + "99999999999,0,0,0", false},     // a count no fields can back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string path = ::testing::TempDir() + "/curves.3xqdg";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const char* line : kQdFileHeader)
            std::fprintf(f, "%s\r\n", line);
        std::fprintf(f, "BEGIN:POLYLINES\r\n%s\r\nEND:POLYLINES\r\n", c.record.c_str());
        std::fclose(f);
        CQdDataManager db;
        int flags = 0;
        EXPECT_EQ(db.LoadFile(path.c_str(), flags, 0, 0) != 0, c.good) << QdGetLastError();
        if (c.good) {
            ASSERT_EQ(db.GetEntityCount(), 1u);
        }
        std::remove(path.c_str());
    }
}

}  // namespace
