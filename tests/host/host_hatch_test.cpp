// Hatches in the host: the loops and pattern lines as flat lists, exact extents, the pattern
// lines clipped to the area against a hand computation, and the even-odd area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/qdkind.h"
#include "support/hatches.h"

namespace {

TEST(HostHatch, LoopsAndPatternLinesComeBackFromTheirLists)
{
    const QdHatch h = SampleHatch(false, 3, 4);
    std::vector<QdHatchLoop> loops;
    ASSERT_TRUE(h.GetLoops(loops));
    EXPECT_EQ(loops, SampleHatchLoops(3, 4));
    std::vector<QdHatchPatternLine> lines, want;
    ASSERT_TRUE(h.GetPatternLines(lines));
    ASSERT_TRUE(QdStandardPattern("ansi31", 2, 15, want));
    EXPECT_EQ(lines, want);
    EXPECT_TRUE(h.IsWellFormed());
}

TEST(HostHatch, AVectorReadAgainHoldsTheNewHatchAlone)
{
    // The getters reuse the items already in the vector: whatever the earlier hatch left there
    // (an arc's radius where a line now is, a spline's knots, a polyline's vertices under an edge
    // path) must not show through.
    std::vector<QdHatchLoop> sample = SampleHatchLoops(), turned(sample.rbegin(), sample.rend());
    std::swap(turned[0].edges[0], turned[0].edges[1]);  // the spline where a line was, and back
    turned[1].flags &= ~QdHatchLoop::kPolyline;          // a polyline's place taken by edges
    turned[1].vertices.clear();
    turned[1].bulges.clear();
    turned[1].edges = {sample[1].edges[1], sample[1].edges[0]};
    QdHatch a = SampleHatch(false), b, c, d;
    b.SetLoops(turned);
    c.SetLoops({turned[0]});  // a line, then a spline
    d.SetLoops({sample[3]});  // a spline, then a line
    std::vector<QdHatchPatternLine> one;
    ASSERT_TRUE(QdStandardPattern("NET", 1, 0, one));
    b.SetPatternLines(one);
    std::vector<QdHatchLoop> loops;
    std::vector<QdHatchPatternLine> lines;
    for (const QdHatch* h : {&a, &b, &a, &d, &c, &b}) {
        std::vector<QdHatchLoop> fresh;
        std::vector<QdHatchPatternLine> freshLines;
        ASSERT_TRUE(h->GetLoops(fresh));
        ASSERT_TRUE(h->GetPatternLines(freshLines));
        ASSERT_TRUE(h->GetLoops(loops));
        ASSERT_TRUE(h->GetPatternLines(lines));
        EXPECT_EQ(loops, fresh);
        EXPECT_EQ(lines, freshLines);
    }
    EXPECT_EQ(loops, turned);
}

// Edge paths given out of order, some edges backwards (as LibreCAD writes a triangle's lines),
// come out end to end around the same area; one with a gap keeps its edges past the gap.
TEST(HostHatch, EdgesOutOfOrderAreChainedEndToEnd)
{
    const std::vector<QdHatchLoop> sample = SampleHatchLoops();
    auto area = [](const std::vector<QdHatchEdge>& edges) {
        QdHatchLoop l;
        l.flags = 0;
        l.edges = edges;
        return QdHatchArea(QdHatchPolygons({l}, 0.01));
    };
    auto reversed = [](QdHatchEdge e) {
        e.Reverse();
        return e;
    };
    const std::vector<QdHatchEdge>& island = sample[1].edges;  // line, arc, line, ellipse, line
    const std::vector<QdHatchEdge>& arch = sample[3].edges;    // spline, line
    const struct {
        const char* what;
        std::vector<QdHatchEdge> given;
        double area;
    } cases[] = {
        {"in order", island, area(island)},
        {"shuffled", {island[0], island[3], island[1], island[4], island[2]}, area(island)},
        {"shuffled, the arc and a line backwards",
         {island[2], reversed(island[1]), island[4], island[3], reversed(island[0])}, area(island)},
        {"the first edge backwards", {reversed(island[0]), island[1], island[2], island[3], island[4]}, area(island)},
        {"a spline backwards", {arch[1], reversed(arch[0])}, area(arch)},
    };
    for (const auto& c : cases) {
        std::vector<QdHatchEdge> edges = c.given;
        QdChainEdges(edges);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const QdPoint a = edges[i].End(), b = edges[(i + 1) % edges.size()].Start();
            EXPECT_NEAR(a.x, b.x, 1e-9) << c.what << ", edge " << i;
            EXPECT_NEAR(a.y, b.y, 1e-9) << c.what << ", edge " << i;
        }
        EXPECT_NEAR(area(edges), c.area, 1e-9 * c.area) << c.what;
        EXPECT_GT(c.area, 0) << c.what;
    }
    // A gap after the first edge: no other edge meets its end, and the edges stay as given.
    QdHatchEdge far = island[2];
    far.p0 = far.p0 + QdPoint(100, 0);
    far.p1 = far.p1 + QdPoint(100, 0);
    std::vector<QdHatchEdge> gap = {island[0], far, island[3]};
    const std::vector<QdHatchEdge> before = gap;
    QdChainEdges(gap);
    EXPECT_EQ(gap, before);
    // Ends that miss by a rounding error (1e-5 on a path 70 across) still meet: a path in order
    // stays as it is, the same path shuffled is chained into that order.
    QdHatchEdge rounded = island[0];
    rounded.p1 = rounded.p1 + QdPoint(1e-5, 0);
    std::vector<QdHatchEdge> inOrder = {rounded, island[1], island[2], island[3], island[4]};
    const std::vector<QdHatchEdge> want = inOrder;
    QdChainEdges(inOrder);
    EXPECT_EQ(inOrder, want);
    std::vector<QdHatchEdge> shuffled = {rounded, island[3], island[1], island[4], island[2]};
    QdChainEdges(shuffled);
    EXPECT_EQ(shuffled, want);
    // A reversed spline traces the same curve from the other end.
    const QdHatchEdge back = reversed(arch[0]);
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        const QdPoint p = QdSplinePoint(arch[0], t), q = QdSplinePoint(back, 1.0 - t);
        EXPECT_NEAR(p.x, q.x, 1e-12) << t;
        EXPECT_NEAR(p.y, q.y, 1e-12) << t;
    }
}

TEST(HostHatch, MalformedListsAreNotLoops)
{
    QdHatch h = SampleHatch(false);
    const std::vector<double> good = h.m_vBoundary;
    const std::vector<std::vector<double>> bad = {
        {1},                          // a loop announced, none there
        {1.5, 2, 1, 0, 0, 0},         // a count that is no whole number
        {1, 0, 1, 9, 0, 0, 1, 1},     // an edge of no type
        {1, 2, 2, 0, 0, 0, 1, 1, 0, 7},  // numbers left over
        {-1},
    };
    for (const std::vector<double>& b : bad) {
        h.m_vBoundary = b;
        std::vector<QdHatchLoop> loops;
        EXPECT_FALSE(h.GetLoops(loops));
        EXPECT_TRUE(loops.empty());
        EXPECT_FALSE(h.IsWellFormed());
        EXPECT_EQ(h.GetRect(), QdRect(0, 0, 0, 0)) << "the extents of no loops";
    }
    h.m_vBoundary = good;
    h.m_vPattern = {1, 45, 0, 0, 0, 3, 2, 1};  // two dashes announced, one there
    EXPECT_FALSE(h.IsWellFormed());
}

TEST(HostHatch, ExtentsAreThoseOfTheLoopsCurvesIncluded)
{
    // The outer loop's top edge bulges by a quarter turn over a chord of 100: its arc rises
    // 50 (sqrt 2 - 1) over the edge.
    const QdHatch h = SampleHatch(true);
    const QdRect r = h.GetRect();
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 100);
    EXPECT_NEAR(r.y2, 80 + 50 * (std::sqrt(2.0) - 1), 1e-12);
    // The island alone: its half circle reaches x = 80; its clockwise half ellipse stays inside.
    QdHatch island;
    island.SetLoops({SampleHatchLoops()[1]});
    const QdRect i = island.GetRect();
    EXPECT_NEAR(i.x1, 20, 1e-12);
    EXPECT_NEAR(i.y1, 20, 1e-12);
    EXPECT_NEAR(i.x2, 80, 1e-12);
    EXPECT_NEAR(i.y2, 60, 1e-12);
}

// ANSI31 at scale 1 over a 10 x 10 square: lines at 45 degrees, 3.175 apart, through the
// origin. Line k is y - x = c with c = 3.175 k sqrt 2; it crosses the square from (0, c) to
// (10 - c, 10) for c >= 0 and from (-c, 0) to (10, 10 + c) for c < 0.
TEST(HostHatch, Ansi31LinesAreFortyFiveDegreesAndTheirSpacingApart)
{
    std::vector<QdHatchPatternLine> lines;
    ASSERT_TRUE(QdStandardPattern("ANSI31", 1, 0, lines));
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::vector<QdPoint>> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    std::vector<QdPoint> seg;
    ASSERT_TRUE(QdHatchPatternSegments(square, lines, 1000, seg));
    ASSERT_EQ(seg.size(), 10u);  // k = -2 .. 2
    std::vector<std::pair<double, std::pair<QdPoint, QdPoint>>> byC;
    for (std::size_t i = 0; i < seg.size(); i += 2) {
        QdPoint a = seg[i], b = seg[i + 1];
        if (a.x > b.x)
            std::swap(a, b);
        byC.push_back({a.y - a.x, {a, b}});
    }
    std::sort(byC.begin(), byC.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    for (int k = -2; k <= 2; ++k) {
        const double c = 3.175 * k * std::sqrt(2.0);
        const auto& [got, ends] = byC[static_cast<std::size_t>(k + 2)];
        SCOPED_TRACE(k);
        EXPECT_NEAR(got, c, 1e-9);
        const QdPoint a = c >= 0 ? QdPoint(0, c) : QdPoint(-c, 0);
        const QdPoint b = c >= 0 ? QdPoint(10 - c, 10) : QdPoint(10, 10 + c);
        EXPECT_NEAR(ends.first.x, a.x, 1e-9);
        EXPECT_NEAR(ends.first.y, a.y, 1e-9);
        EXPECT_NEAR(ends.second.x, b.x, 1e-9);
        EXPECT_NEAR(ends.second.y, b.y, 1e-9);
        // Parallel at 45 degrees.
        EXPECT_NEAR(ends.second.y - ends.first.y, ends.second.x - ends.first.x, 1e-9);
    }
}

TEST(HostHatch, PatternLinesLeaveTheIslandOutAndFillItsHoleAgain)
{
    // A 30 x 30 square, an island 10..20, and inside it a 13..17 square filled again: a
    // horizontal pattern line through y = 15 is drawn over 0..10, 13..17 and 20..30.
    QdHatchPatternLine line;
    line.origin = QdPoint(0, 15);
    line.offset = QdPoint(0, 100);
    const std::vector<std::vector<QdPoint>> loops = {
        {{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, {{13, 13}, {17, 13}, {17, 17}, {13, 17}}};
    std::vector<QdPoint> seg;
    ASSERT_TRUE(QdHatchPatternSegments(loops, {line}, 100, seg));
    ASSERT_EQ(seg.size(), 6u);
    const double want[][2] = {{0, 10}, {13, 17}, {20, 30}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seg[2 * i].x, want[i][0]);
        EXPECT_EQ(seg[2 * i + 1].x, want[i][1]);
        EXPECT_EQ(seg[2 * i].y, 15);
    }
    EXPECT_EQ(QdHatchArea(loops), 900 - 100 + 16);
    // Dashes: 2 on, 1 off, a dot, 1 off from x = 0: over 0..10 that is 0-2, dot 3, 4-6, dot 7,
    // 8-10.
    line.dashes = {2, -1, 0, -1};
    seg.clear();
    ASSERT_TRUE(QdHatchPatternSegments({loops[0]}, {line}, 100, seg));
    ASSERT_GE(seg.size(), 6u);
    EXPECT_EQ(seg[0].x, 0);
    EXPECT_EQ(seg[1].x, 2);
    EXPECT_EQ(seg[2].x, 3);
    EXPECT_EQ(seg[3].x, 3);  // the dot
    // Far too dense for the area: refused, nothing appended.
    std::vector<QdHatchPatternLine> fine;
    ASSERT_TRUE(QdStandardPattern("ANSI31", 1e-6, 0, fine));
    seg.clear();
    EXPECT_FALSE(QdHatchPatternSegments({loops[0]}, fine, 1000, seg));
    EXPECT_TRUE(seg.empty());
}

TEST(HostHatch, ZoomAndRotateKeepThePatternsLook)
{
    QdHatch h = SampleHatch(false);
    QdPoint c(10, 20);
    h.Zoom(2, c);
    h.Rotate(30, c);
    EXPECT_EQ(h.m_dPatternScale, 4);
    EXPECT_NEAR(h.m_dPatternAngle, 45, 1e-12);
    std::vector<QdHatchPatternLine> lines, want;
    h.GetPatternLines(lines);
    QdStandardPattern("ANSI31", 4, 45, want);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].angle, want[0].angle, 1e-12);
    // The same family of lines: the standard offset at that scale and angle, the origin the
    // old one (0, 0) zoomed and turned about c.
    EXPECT_NEAR(lines[0].offset.x, want[0].offset.x, 1e-12);
    EXPECT_NEAR(lines[0].offset.y, want[0].offset.y, 1e-12);
    const double t = 30 * 3.14159265358979323846 / 180;
    const QdPoint d(2 * (0 - 10), 2 * (0 - 20));
    EXPECT_NEAR(lines[0].origin.x, 10 + d.x * std::cos(t) - d.y * std::sin(t), 1e-12);
    EXPECT_NEAR(lines[0].origin.y, 20 + d.x * std::sin(t) + d.y * std::cos(t), 1e-12);
    // Mirroring twice in one axis gives the hatch back.
    QdHatch m = SampleHatch(false);
    QdPoint p(5, 5);
    m.Mirror(p, 30);
    m.Mirror(p, 30);
    std::vector<QdHatchLoop> a, b;
    m.GetLoops(a);
    SampleHatch(false).GetLoops(b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].vertices.size(); ++j) {
            EXPECT_NEAR(a[i].vertices[j].x, b[i].vertices[j].x, 1e-9);
            EXPECT_NEAR(a[i].vertices[j].y, b[i].vertices[j].y, 1e-9);
            EXPECT_EQ(a[i].bulges[j], b[i].bulges[j]);
        }
}

}  // namespace

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file without a HATCHES section (as written before hatches existed) reads as before; a hatch
// record whose lists are not lists of loops and lines is refused.
TEST(HostHatchFile, OlderFilesReadAndMalformedHatchesAreRefused)
{
    const std::string path = testing::TempDir() + "hatch_file.3xqdg";
    CQdDataManager db;
    QdLine l;
    l.m_ptEnd = QdPoint(5, 5);
    db.AddToDatabase(&l, 1);
    ASSERT_EQ(db.WriteFile(path.c_str(), 1, 0, 1), 1);
    std::string text = ReadText(path);
    const std::string empty = "BEGIN:HATCHES\r\nEND:HATCHES\r\n";
    const std::string emptyLf = "BEGIN:HATCHES\nEND:HATCHES\n";
    const std::size_t at = text.find(emptyLf) != std::string::npos ? text.find(emptyLf) : text.find(empty);
    ASSERT_NE(at, std::string::npos);
    const std::string older = text.substr(0, at) + text.substr(at + (text.find(emptyLf) != std::string::npos ? emptyLf : empty).size());
    WriteText(path, older);
    CQdDataManager back;
    int flags = 0;
    ASSERT_NE(back.LoadFile(path.c_str(), flags, 0, 0), 0);
    EXPECT_EQ(back.GetEntityCount(), 1u);

    // A hatch written, then its boundary count made to announce a loop more than it holds.
    CQdDataManager withHatch;
    QdHatch h = SampleHatch(false);
    withHatch.AddToDatabase(&h, 1);
    ASSERT_EQ(withHatch.WriteFile(path.c_str(), 1, 0, 1), 1);
    CQdDataManager same;
    ASSERT_NE(same.LoadFile(path.c_str(), flags, 0, 0), 0);
    EXPECT_EQ(same.GetEntityCount(), 1u);
    text = ReadText(path);
    const std::size_t record = text.find("\"ANSI31\"");
    ASSERT_NE(record, std::string::npos);
    // The boundary list follows the name, the flag, the scale and the angle: its count, then
    // the loop count 3 (0x1.8p+1), made 4 (0x1p+2).
    const std::size_t three = text.find(",0x1.8p+1,", record);
    ASSERT_NE(three, std::string::npos);
    text.replace(three, 10, ",0x1p+2,");
    WriteText(path, text);
    CQdDataManager refused;
    EXPECT_EQ(refused.LoadFile(path.c_str(), flags, 0, 0), 0);
    std::remove(path.c_str());
}

}  // namespace
