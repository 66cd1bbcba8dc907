// The curves' creating functions: what they store, the origin added to every point, and the
// arguments they refuse with a reason, creating nothing and issuing no ID.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "id_probe.h"
#include "radevad/radevad.h"

namespace {

// Draws polylines, ellipses and splines through the library's exports and checks what each call
// leaves behind. Accepted calls return an ID, which EntityAs turns into the stored entity so that
// its fields can be compared with the arguments plus the origin set by StartDraw. Refused calls
// must return 0, and their reason is read from the last error text before another call can replace
// it. ID and live object counts taken beforehand show that a refusal has no side effect.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class CurvesTest : public DrawingTest {};

TEST_F(CurvesTest, EveryPointGetsTheOrigin)
{
    tagAttrSet attr;
    StartDraw(100.0, 200.0, &attr);
    const double xy[] = {0, 0, 10, 0, 10, 5};
    const double bulges[] = {0.5, 0, -1};
    // Two widths per vertex, six numbers for three vertices. They differ, so the polyline must
    // keep a list of three pairs instead of one constant width.
    const double widths[] = {1, 2, 2, 0, 0, 0};
    auto* p = EntityAs<QdPolyline>(DrawPolyline(3, xy, bulges, true, 0, widths, -1, -1, false));
    auto* e = EntityAs<QdEllipse>(DrawEllipse(1, 2, 3, 4, 0.5, 0, 360, -1, -1, false));
    auto* arc = EntityAs<QdEllipse>(DrawEllipse(1, 2, 3, 4, 0.5, 90, 180, -1, -1, true));
    // The same three points serve as control points and as fit points, and no knots are passed, so
    // the function has to make the knots itself.
    auto* s = EntityAs<QdSpline>(DrawSpline(2, 3, xy, nullptr, nullptr, 0, 2, xy, -1, -1, false));
    auto* f = EntityAs<QdSpline>(DrawSpline(3, 0, nullptr, nullptr, nullptr, 0, 3, xy, -1, -1, false));
    EndDraw();
    // A null here ends the test before the pointers are dereferenced below.
    ASSERT_TRUE(p && e && arc && s && f);
    EXPECT_EQ(p->m_vertices[2].x, 110.0);
    EXPECT_EQ(p->m_vertices[2].y, 205.0);
    EXPECT_EQ(p->m_vertices[0].bulge, 0.5);
    EXPECT_TRUE(p->IsClosed());
    EXPECT_EQ(p->m_widths.size(), 3u);
    EXPECT_EQ(e->m_ptCenter, QdPoint(101, 202));
    EXPECT_EQ(e->m_ptMajor, QdPoint(3, 4));  // a vector: no origin
    EXPECT_EQ(e->m_dStartParam, 0.0);
    // Compared exactly: an end of 360 degrees must become 2π and not wrap to 0, or the whole
    // ellipse would have no sweep.
    EXPECT_EQ(e->m_dEndParam, 2 * M_PI);
    EXPECT_TRUE(e->IsFull());
    EXPECT_DOUBLE_EQ(arc->m_dStartParam, M_PI / 2);
    // The last argument, true for this arc alone, makes the entity hidden.
    EXPECT_EQ(arc->GetVisual(), 0);
    EXPECT_EQ(s->m_ctrl[1], QdPoint(110, 200));
    EXPECT_EQ(s->m_fit[1], QdPoint(110, 200));
    // Three control points at degree 2 need 3 + 2 + 1 = 6 knots, with each end repeated degree + 1
    // = 3 times.
    EXPECT_EQ(s->m_knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(f->m_nDegree, 2);  // three fit points hold a degree of 2 at most
    EXPECT_EQ(f->m_fit.front(), QdPoint(100, 200));
    // Evaluating at the last knot gives the end of the curve, which must be the last fit point:
    // (10, 5) plus (100, 200).
    EXPECT_EQ(QdNurbsPoint(f->Nurbs(), f->m_knots.back()), QdPoint(110, 205));
}

TEST_F(CurvesTest, ConstantWidthsAreStoredOnce)
{
    const double xy[] = {0, 0, 10, 0, 10, 5};
    const double same[] = {2, 2, 2, 2, 2, 2};
    auto* p = EntityAs<QdPolyline>(DrawPolyline(3, xy, nullptr, false, 0, same, -1, -1, false));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->m_widths.empty());
    EXPECT_EQ(p->m_dConstWidth, 2.0);
    // Exact capacity means the storage is sized up front; growth by doubling would leave room for
    // 4.
    EXPECT_EQ(p->m_vertices.capacity(), 3u);  // 24 bytes a vertex, no more
}

TEST_F(CurvesTest, BadArgumentsAreRefusedWithTheReason)
{
    const double xy[] = {0, 0, 10, 0, 10, 5};
    // Only the second point is bad, so the expected "vertex 1" shows that messages count vertices
    // from 0.
    const double nanXy[] = {0, 0, kNaN, 0};
    const double negative[] = {1, 1, -1, 0};
    const double knots4[] = {0, 0, 1, 1};
    const double badWeights[] = {1, 0, 1};
    const double dup[] = {3, 3, 3, 3};
    // The calls are wrapped in lambdas so that building the table draws nothing. They run in the
    // loop, after the counts are taken, and each error is read straight after its own call.
    const struct {
        const char* reason;
        std::function<std::int32_t()> call;
    } cases[] = {
        {"DrawPolyline: fewer than two vertices (1)", [&] { return DrawPolyline(1, xy, nullptr, false, 0, nullptr, -1, -1, false); }},
        {"DrawPolyline: fewer than two vertices (2, none given)", [&] { return DrawPolyline(2, nullptr, nullptr, false, 0, nullptr, -1, -1, false); }},
        {"DrawPolyline: vertex 1 is not a finite number", [&] { return DrawPolyline(2, nanXy, nullptr, false, 0, nullptr, -1, -1, false); }},
        {"DrawPolyline: the width inf is not", [&] { return DrawPolyline(3, xy, nullptr, false, kInf, nullptr, -1, -1, false); }},
        {"DrawPolyline: the widths of vertex 1 are below 0", [&] { return DrawPolyline(2, xy, nullptr, false, 0, negative, -1, -1, false); }},
        {"DrawEllipse: the ratio is not a finite number", [&] { return DrawEllipse(0, 0, 1, 0, kNaN, 0, 360, -1, -1, false); }},
        {"DrawEllipse: the ratio 1.5 is not above 0", [&] { return DrawEllipse(0, 0, 1, 0, 1.5, 0, 360, -1, -1, false); }},
        {"DrawEllipse: the ratio 0 is not above 0", [&] { return DrawEllipse(0, 0, 1, 0, 0, 0, 360, -1, -1, false); }},
        {"DrawEllipse: the major axis has no length", [&] { return DrawEllipse(0, 0, 0, 0, 0.5, 0, 360, -1, -1, false); }},
        {"DrawSpline: the degree 0 is not 1 to 15", [&] { return DrawSpline(0, 3, xy, nullptr, nullptr, 0, 0, nullptr, -1, -1, false); }},
        {"DrawSpline: fewer control points than the degree + 1", [&] { return DrawSpline(3, 3, xy, nullptr, nullptr, 0, 0, nullptr, -1, -1, false); }},
        {"DrawSpline: 4 knots for 3 control points at degree 2 (6 wanted)", [&] { return DrawSpline(2, 3, xy, nullptr, knots4, 4, 0, nullptr, -1, -1, false); }},
        {"DrawSpline: a weight that is not a finite positive number", [&] { return DrawSpline(2, 3, xy, badWeights, nullptr, 0, 0, nullptr, -1, -1, false); }},
        {"DrawSpline: fit point 1 is not a finite number", [&] { return DrawSpline(2, 0, nullptr, nullptr, nullptr, 0, 2, nanXy, -1, -1, false); }},
        {"DrawSpline: fewer than two points", [&] { return DrawSpline(2, 0, nullptr, nullptr, nullptr, 0, 1, xy, -1, -1, false); }},
        {"DrawSpline: the fit points hold fewer than two distinct points", [&] { return DrawSpline(2, 0, nullptr, nullptr, nullptr, 0, 2, dup, -1, -1, false); }},
    };
    // Taken before the live count, so that the probe's scratch database is already gone when
    // objects are counted.
    const std::int32_t probe = ProbeId(db());
    const std::size_t live = QdLiveObjectCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.call(), 0);
        // A result of 0 from rfind starting at 0 means the message begins with the reason, so a
        // table entry may stop before the message's end.
        EXPECT_EQ(std::string(GetLastErrorText()).rfind(c.reason, 0), 0u) << GetLastErrorText();
    }
    EXPECT_TRUE(Entities().empty());
    EXPECT_EQ(QdLiveObjectCount(), live) << "a refused call leaves no entity behind";
    // Must come after the check for an empty drawing, since this call succeeds. It also shows that
    // a ratio of exactly 1 is accepted.
    EXPECT_EQ(DrawEllipse(0, 0, 1, 0, 1, 0, 360, -1, -1, false), probe + 1) << "the refused calls issued no ID";
}

TEST_F(CurvesTest, APointThatTheOriginMakesInfiniteIsRefused)
{
    tagAttrSet attr;
    // Both numbers are finite, but 1.7e308 + 1e308 passes the largest double, about 1.8e308, and
    // becomes infinite. Checking the arguments alone would miss it.
    StartDraw(1.7e308, 0.0, &attr);
    const double xy[] = {0, 0, 1e308, 0};
    EXPECT_EQ(DrawPolyline(2, xy, nullptr, false, 0, nullptr, -1, -1, false), 0);
    EXPECT_NE(std::string(GetLastErrorText()).find("not finite once the origin is added"), std::string::npos)
        << GetLastErrorText();
    EndDraw();
    EXPECT_TRUE(Entities().empty());
}

}  // namespace
