// Transforms by ID: MoveTo, Rotate, Mirror, Zoom and Scale in both overloads: the reference
// point (origin, named points), the failures, the redraw, and Scale on block references.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transforms_helpers.h"

namespace {

constexpr double kTol = 1e-9;

#define EXPECT_POINT_NEAR(want, got)          \
    do {                                      \
        EXPECT_NEAR((want).x, (got).x, kTol); \
        EXPECT_NEAR((want).y, (got).y, kTol); \
    } while (0)

// One of the four point transforms, by both overloads, with what it makes of the line
// (0, 0)-(10, 0) when the reference point is (15, 25).
struct PointOp {
    const char* name;
    std::function<int(double, double, std::int32_t)> atCoords;
    std::function<int(const char*, std::int32_t)> atNamed;
    QdPoint start, end;
};

const std::vector<PointOp>& PointOps()
{
    static const std::vector<PointOp> ops = {
        {"MoveTo", [](double x, double y, std::int32_t id) { return MoveTo(x, y, id); },
         [](const char* n, std::int32_t id) { return MoveTo(n, id); }, QdPoint(15, 25), QdPoint(25, 25)},
        // 90 degrees counter-clockwise about (15, 25).
        {"Rotate", [](double x, double y, std::int32_t id) { return Rotate(90.0, x, y, id); },
         [](const char* n, std::int32_t id) { return Rotate(90.0, n, id); }, QdPoint(40, 10), QdPoint(40, 20)},
        // In the vertical axis x = 15.
        {"Mirror", [](double x, double y, std::int32_t id) { return Mirror(90.0, x, y, id); },
         [](const char* n, std::int32_t id) { return Mirror(90.0, n, id); }, QdPoint(30, 0), QdPoint(20, 0)},
        // Twice as large about (15, 25).
        {"Zoom", [](double x, double y, std::int32_t id) { return Zoom(2.0, x, y, id); },
         [](const char* n, std::int32_t id) { return Zoom(2.0, n, id); }, QdPoint(-15, -25), QdPoint(5, -25)},
    };
    return ops;
}

std::int32_t BaseLine()
{
    return DrawLine(0, 0, 10, 0, -1, -1, false);
}

// The coordinate overloads add the current origin; the named overloads use the point as stored.
TEST_F(TransformsTest, ReferencePointFromOriginOrNamedPoint)
{
    AddOrdPt(15.0, 25.0, "Q");
    tagAttrSet attr;
    struct Case {
        const char* label;
        bool origin;  // origin (10, 20) set after the line was drawn
        bool named;
        double x, y;
    };
    const Case cases[] = {
        {"no origin, coordinates", false, false, 15, 25},
        {"origin, coordinates", true, false, 5, 5},
        {"origin, named point", true, true, 0, 0},
        {"no origin, named point", false, true, 0, 0},
    };
    ASSERT_EQ(4u, PointOps().size());
    for (const PointOp& op : PointOps()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.label);
            EndDraw();
            const std::int32_t id = BaseLine();
            ASSERT_GT(id, 0);
            if (c.origin)
                StartDraw(10.0, 20.0, &attr);
            EXPECT_EQ(1, c.named ? op.atNamed("Q", id) : op.atCoords(c.x, c.y, id));
            const QdLine* line = EntityAs<QdLine>(id);
            ASSERT_NE(nullptr, line);
            EXPECT_POINT_NEAR(op.start, line->m_ptStart);
            EXPECT_POINT_NEAR(op.end, line->m_ptEnd);
        }
    }
}

// The exported Mirror takes the angle first; the axis runs through the point at that angle.
TEST_F(TransformsTest, MirrorTakesAngleThenPoint)
{
    // Reflection of q in the axis through p at 30 degrees.
    auto reflect = [](QdPoint q, QdPoint p) {
        const double c2 = std::cos(std::acos(-1.0) / 3.0), s2 = std::sin(std::acos(-1.0) / 3.0);
        const QdPoint d = q - p;
        return QdPoint(p.x + c2 * d.x + s2 * d.y, p.y + s2 * d.x - c2 * d.y);
    };
    const QdPoint p(2, 1);
    AddOrdPt(p.x, p.y, "M");
    for (const bool named : {false, true}) {
        const std::int32_t id = BaseLine();
        ASSERT_EQ(1, named ? Mirror(30.0, "M", id) : Mirror(30.0, p.x, p.y, id));
        const QdLine* line = EntityAs<QdLine>(id);
        ASSERT_NE(nullptr, line);
        EXPECT_POINT_NEAR(reflect(QdPoint(0, 0), p), line->m_ptStart);
        EXPECT_POINT_NEAR(reflect(QdPoint(10, 0), p), line->m_ptEnd);
    }
}

// Every failure returns 0 and leaves the entity as it was.
TEST_F(TransformsTest, FailuresChangeNothing)
{
    AddOrdPt(15.0, 25.0, "Q");
    const std::int32_t id = BaseLine();
    const std::int32_t gone = BaseLine();
    ASSERT_EQ(1, DeleteObject(gone));

    struct Call {
        const char* name;
        std::function<int(std::int32_t)> fn;
    };
    std::vector<Call> byCoords, byName;
    for (const PointOp& op : PointOps()) {
        auto coords = op.atCoords;
        auto named = op.atNamed;
        byCoords.push_back({op.name, [coords](std::int32_t i) { return coords(15.0, 25.0, i); }});
        byName.push_back({op.name, [named](std::int32_t i) { return named("Q", i); }});
    }
    byCoords.push_back({"Scale", [](std::int32_t i) { return Scale(2.0, 2.0, 1.0, 1.0, i); }});
    byName.push_back({"Scale", [](std::int32_t i) { return Scale(2.0, 2.0, "Q", i); }});

    auto unchanged = [&](const std::string& what) {
        const QdLine* line = EntityAs<QdLine>(id);
        ASSERT_NE(nullptr, line) << what;
        EXPECT_EQ(QdPoint(0, 0), line->m_ptStart) << what;
        EXPECT_EQ(QdPoint(10, 0), line->m_ptEnd) << what;
    };
    for (const bool named : {false, true}) {
        for (const Call& call : named ? byName : byCoords) {
            const std::string what = std::string(call.name) + (named ? " named" : " coordinates");
            for (const std::int32_t bad : {0, -1, 999, gone}) {
                EXPECT_EQ(0, call.fn(bad)) << what << " id " << bad;
            }
            DetachDrawManager();
            EXPECT_EQ(0, call.fn(id)) << what << " without database";
            AttachDrawManager(db());
            unchanged(what);
        }
    }
    // An undefined point name fails in every named overload.
    for (const PointOp& op : PointOps())
        EXPECT_EQ(0, op.atNamed("no such point", id)) << op.name;
    EXPECT_EQ(0, MoveTo(nullptr, id));
    unchanged("undefined point");
}

// --- Scale ---------------------------------------------------------------------------------

// A block "Bar" (the line (0, 0)-(10, 0), base point (0, 0)) inserted at (50, 50).
std::int32_t InsertBar()
{
    if (StartDrawBlock(0) != 1)
        return 0;
    DrawLine(0, 0, 10, 0, -1, -1, false);
    if (EndDrawBlock(0.0, 0.0, "Bar") != 1)
        return 0;
    std::int32_t id = 0;
    InsertBlockRef(50.0, 50.0, "Bar", id);
    return id;
}

TEST_F(TransformsTest, ScaleReplacesTheFactorsOfAReference)
{
    const std::int32_t id = InsertBar();
    ASSERT_GT(id, 0);
    QdBlockRef* ref = EntityAs<QdBlockRef>(id);
    ASSERT_NE(nullptr, ref);
    AddOrdPt(-7.0, 3.0, "Q");
    tagAttrSet attr;
    StartDraw(30.0, 40.0, &attr);

    struct Step {
        std::function<int()> call;
        double sx, sy;
    };
    const Step steps[] = {
        {[id] { return Scale(2.0, 3.0, 100.0, 100.0, id); }, 2, 3},
        {[id] { return Scale(2.0, 3.0, 0.0, 0.0, id); }, 2, 3},
        {[id] { return Scale(2.0, 2.0, 0.0, 0.0, id); }, 2, 2},
        {[id] { return Scale(2.0, 2.0, 0.0, 0.0, id); }, 2, 2},  // replaced, not multiplied
        {[id] { return Scale(4.0, 0.5, "Q", id); }, 4, 0.5},
    };
    for (const Step& step : steps) {
        QdFaultStartCounting();
        ASSERT_EQ(1, step.call());
        EXPECT_EQ(1, QdFaultCalls("QdBlockRef::SetObjectBuf"));  // the reference refreshed
        QdFaultReset();
        EXPECT_EQ(step.sx, ref->GetScale_x());
        EXPECT_EQ(step.sy, ref->GetScale_y());
        // The reference point takes no part.
        EXPECT_EQ(QdPoint(50, 50), ref->GetInsertPoint());
        EXPECT_EQ(0.0, ref->GetRotation());
        // The reference shows its new size at once.
        double minY = 0, maxY = 0, minX = 0, maxX = 0;
        ASSERT_EQ(1, GetObjRect(minY, maxY, minX, maxX, id));
        EXPECT_NEAR(50.0, minX, kTol);
        EXPECT_NEAR(50.0 + 10.0 * step.sx, maxX, kTol);
    }
    EXPECT_EQ(0, Scale(9.0, 9.0, "no such point", id));
    EXPECT_EQ(4.0, ref->GetScale_x());
}

TEST_F(TransformsTest, ScaleRefusesEntitiesThatAreNotReferences)
{
    const std::int32_t line = BaseLine();
    AddOrdPt(0.0, 0.0, "Q");
    EXPECT_EQ(0, Scale(2.0, 2.0, 0.0, 0.0, line));
    EXPECT_EQ(0, Scale(2.0, 2.0, "Q", line));
    const QdLine* l = EntityAs<QdLine>(line);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(QdPoint(0, 0), l->m_ptStart);
    EXPECT_EQ(QdPoint(10, 0), l->m_ptEnd);
}

// --- Redraw ----------------------------------------------------------------------------------

// Each successful transform has the entity redrawn once by the database's display; a failing
// one does not; without a display the transform still works.
TEST_F(TransformsTest, RedrawThroughTheDisplay)
{
    AddOrdPt(15.0, 25.0, "Q");
    const std::int32_t ref = InsertBar();
    const std::int32_t line = BaseLine();
    ASSERT_GT(ref, 0);
    CShow show;
    show.Attach(db());
    const QdObject* lineObj = EntityAs<QdLine>(line);
    const QdObject* refObj = EntityAs<QdBlockRef>(ref);
    ASSERT_NE(nullptr, lineObj);
    ASSERT_NE(nullptr, refObj);

    struct Call {
        const char* name;
        std::function<int()> fn;
        const QdObject* obj;
    };
    std::vector<Call> calls;
    for (const PointOp& op : PointOps()) {
        auto coords = op.atCoords;
        auto named = op.atNamed;
        calls.push_back({op.name, [=] { return coords(1.0, 2.0, line); }, lineObj});
        calls.push_back({op.name, [=] { return named("Q", line); }, lineObj});
    }
    calls.push_back({"Scale", [=] { return Scale(2.0, 2.0, 0.0, 0.0, ref); }, refObj});
    calls.push_back({"Scale named", [=] { return Scale(3.0, 3.0, "Q", ref); }, refObj});
    ASSERT_EQ(10u, calls.size());
    for (const Call& c : calls) {
        const int before = show.GetRedrawCount(c.obj);
        ASSERT_EQ(1, c.fn()) << c.name;
        EXPECT_EQ(before + 1, show.GetRedrawCount(c.obj)) << c.name;
    }

    const int total = show.GetTotalRedraws();
    EXPECT_EQ(0, MoveTo(1.0, 1.0, 999));
    EXPECT_EQ(0, MoveTo("no such point", line));
    EXPECT_EQ(0, Scale(2.0, 2.0, 0.0, 0.0, line));
    EXPECT_EQ(total, show.GetTotalRedraws());

    show.Attach(nullptr);
    ASSERT_EQ(nullptr, db()->GetShow());
    ASSERT_EQ(1, MoveTo(-3.0, -4.0, line));
    EXPECT_EQ(QdPoint(-3, -4), EntityAs<QdLine>(line)->m_ptStart);
    EXPECT_EQ(total, show.GetTotalRedraws());
}

// An ID stays valid when another database is attached: the entity is redrawn by the display of
// the database that holds it, not by the attached database's.
TEST_F(TransformsTest, RedrawUsesTheDisplayOfTheEntitysDatabase)
{
    const std::int32_t line = BaseLine();
    CShow home;
    home.Attach(db());
    const QdObject* obj = EntityAs<QdLine>(line);
    ASSERT_NE(nullptr, obj);
    {
        CQdDataManager other;
        CShow otherShow;
        otherShow.Attach(&other);
        AttachDrawManager(&other);
        EXPECT_EQ(1, MoveTo(3.0, 4.0, line));
        EXPECT_EQ(1, home.GetRedrawCount(obj));
        EXPECT_EQ(0, otherShow.GetTotalRedraws());
        AttachDrawManager(db());
        otherShow.Attach(nullptr);
    }
    EXPECT_EQ(QdPoint(3, 4), EntityAs<QdLine>(line)->m_ptStart);
    home.Attach(nullptr);
}

}  // namespace
