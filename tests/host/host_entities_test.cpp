// Host entity kinds: exact extents of every kind, block references through a database, the
// setters' fault points.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/qddatabase.h"
#include "host/qdentities.h"
#include "host_shapes.h"
#include "platform/fault.h"
#include "support/gbk.h"

using namespace shapes;

namespace {

// Cosine of an angle in degrees, with the sine below, so that the expected extents in the tables
// can be written in the same unit as the angles.
double C(double deg) { return std::cos(Rad(deg)); }
double S(double deg) { return std::sin(Rad(deg)); }

struct ArcCase {
    const char* name;
    // Radius, then begin and end angle in degrees; the arc runs counterclockwise from b to e.
    double r, b, e;
    int full;
    QdRect want;  // extents for the centre (1, 2)
};

TEST(HostEntities, ArcExtentsAcrossQuadrantsAndUnnormalisedAngles)
{
    // The expected box spans the two end points and those of the directions 0, 90, 180 and 270
    // that the arc passes. From 45 to 135 the ends give x from 1 - 7.07 to 1 + 7.07 and the low
    // edge 2 + 7.07, while passing 90 lifts the top to 2 + 10 = 12.
    const double c10 = 10 * C(10), s10 = 10 * S(10), h45 = 10 * C(45);
    // An end angle below the begin angle is reached by going on through 0, so 720 to 90 covers the
    // same quarter as 0 to 90. A span of 360 or more is the whole circle (90 to 450), but a span
    // of 0 is a single point and not a full turn. Only the flag makes 10 to 20 whole.
    const ArcCase cases[] = {
        {"first quadrant", 10, 0, 90, 0, {1, 2, 11, 12}},
        {"second quadrant", 10, 90, 180, 0, {-9, 2, 1, 12}},
        {"third quadrant", 10, 180, 270, 0, {-9, -8, 1, 2}},
        {"fourth quadrant", 10, 270, 360, 0, {1, -8, 11, 2}},
        {"350 to 10 crosses 0", 10, 350, 10, 0, {1 + c10, 2 - s10, 11, 2 + s10}},
        {"45 to 135 crosses 90", 10, 45, 135, 0, {1 - h45, 2 + h45, 1 + h45, 12}},
        {"100 to 80 crosses 180, 270 and 0", 10, 100, 80, 0, {-9, -8, 11, 2 + 10 * S(80)}},
        {"-90 to 90 is the right half", 10, -90, 90, 0, {1, -8, 11, 12}},
        {"370 to 380 is 10 to 20", 10, 370, 380, 0, {1 + 10 * C(20), 2 + s10, 1 + c10, 2 + 10 * S(20)}},
        {"-100 to -80 crosses 270", 10, -100, -80, 0, {1 - 10 * C(80), -8, 1 + 10 * C(80), 2 - 10 * S(80)}},
        {"720 to 90 is the first quadrant", 10, 720, 90, 0, {1, 2, 11, 12}},
        {"flag makes 10 to 20 whole", 10, 10, 20, 1, {-9, -8, 11, 12}},
        {"90 to 450 is a whole turn", 10, 90, 450, 0, {-9, -8, 11, 12}},
        {"0 to 500 is more than a turn", 10, 0, 500, 0, {-9, -8, 11, 12}},
        {"equal angles are one point", 10, 30, 30, 0, {1 + 10 * C(30), 2 + 10 * S(30), 1 + 10 * C(30), 2 + 10 * S(30)}},
        {"zero radius is the centre", 0, 0, 360, 0, {1, 2, 1, 2}},
        {"negative radius points the other way", -10, 0, 90, 0, {-9, -8, 1, 2}},
    };
    // The fixed count makes a lost row fail the test; change it together with the table.
    ASSERT_EQ(std::size(cases), 17u);
    for (const ArcCase& k : cases) {
        SCOPED_TRACE(k.name);
        QdCircle c;
        c.SetCenter(1, 2);
        c.SetRadius(k.r);
        c.SetBAngle(k.b);
        c.SetEAngle(k.e);
        // Rows without the flag leave it untouched and so rely on a new circle starting with 0.
        if (k.full)
            c.SetFullCircle(1);
        EXPECT_TRUE(RectNear(c.GetRect(), k.want, 1e-12));
        // The sampled arc lies inside and reaches the extents.
        const Points pts = Samples(c, 20000);
        // No sample may lie outside, hence the tight limit. The second check is looser because
        // samples can miss the extreme point itself: 20000 of them round a turn of radius 10 are
        // 3.1e-4 radians apart, which leaves an error well under 1e-6.
        EXPECT_TRUE(Contains(c.GetRect(), pts, 1e-12));
        EXPECT_TRUE(RectNear(c.GetRect(), BoxOf(pts), 1e-6));
    }
}

TEST(HostEntities, MappedArcExtentsAreThoseOfTheEllipse)
{
    // Non-uniform scale with rotation, a shear and a mirror, each on a whole circle and on arcs.
    const Map maps[] = {
        Rotation(30, QdPoint(0, 0)).After(Scaling(3, 0.5, QdPoint(0, 0))),
        [] { Map m; m.c = 1.5; m.e = 4; return m; }(),
        Reflection(QdPoint(2, 1), 20).After(Scaling(1, 2, QdPoint(0, 0))),
    };
    // Begin angle, end angle and the full circle flag, kept as a double so that a row is one
    // array. The last arc is one degree long, so its box may be just that of its end points, while
    // the first is whole.
    const double arcs[][3] = {{0, 360, 1}, {350, 10, 0}, {100, 80, 0}, {-45, 200, 0}, {30, 31, 0}};
    for (const Map& m : maps) {
        for (const auto& a : arcs) {
            QdCircle c;
            c.m_ptCenter = QdPoint(1, -2);
            c.m_dRadius = 5;
            c.m_dBAngle = a[0];
            c.m_dEAngle = a[1];
            c.m_nFullCircle = static_cast<int>(a[2]);
            // A stretched or sheared circle no longer has its extremes at 0, 90, 180 and 270
            // degrees, so mapping the corners of the plain box would give too large a result. The
            // samples are mapped point by point instead and give the extents to compare with.
            const QdRect got = c.GetRectTransformed(m.ToAffine());
            const Points pts = MapAll(m, Samples(c, 20000));
            EXPECT_TRUE(Contains(got, pts, 1e-9)) << a[0] << " " << a[1];
            EXPECT_TRUE(RectNear(got, BoxOf(pts), 1e-5)) << a[0] << " " << a[1];
        }
    }
}

struct TextCase {
    const char* name;
    std::string text;
    // Base point, then the height, the width of one single-byte character and the angle in
    // degrees.
    double x, y, height, width, angle;
    QdRect want;
};

TEST(HostEntities, TextExtentsAreTheRotatedBox)
{
    // The box starts at the base point, runs along the reading direction by the number of units
    // times the width, and rises by the height to the left of that direction. A GBK pair counts
    // two units and any other byte one: the second row has 2 + 2 + 1 = 5, so x goes from 1 to 6.
    // At 90 degrees "ABC" runs 3 up and its height of 2 points to negative x.
    const TextCase cases[] = {
        {"ascii", "AB", 1, 1, 2, 1, 0, {1, 1, 3, 3}},
        {"GBK characters are twice as wide", Gbk(u8"中文A"), 1, 1, 2, 1, 0, {1, 1, 6, 3}},
        {"a lead byte without trail byte is single", "A\xD6", 0, 0, 1, 1, 0, {0, 0, 2, 1}},
        {"bytes 0x80 and 0xFF are single", "\x80\xFF", 0, 0, 1, 1, 0, {0, 0, 2, 1}},
        {"vertical text stands left of its base line", "ABC", 0, 0, 2, 1, 90, {-2, 0, 0, 3}},
        {"30 degrees", "ABCD", 0, 0, 1, 1, 30, {-S(30), 0, 4 * C(30), 4 * S(30) + C(30)}},
        {"upside down", "AB", 0, 0, 1, 1, 180, {-2, -1, 0, 0}},
        {"unnormalised angle -270 is 90", "ABC", 0, 0, 2, 1, -270, {-2, 0, 0, 3}},
        {"empty text is its height", "", 5, 5, 2, 1, 0, {5, 5, 5, 7}},
    };
    ASSERT_EQ(std::size(cases), 9u);
    for (const TextCase& k : cases) {
        SCOPED_TRACE(k.name);
        QdSText t;
        t.SetText(CString(k.text));
        t.SetBasePoint(QdPoint(k.x, k.y));
        t.SetHeight(k.height);
        t.SetWidth(k.width);
        t.SetAngle(k.angle);
        EXPECT_TRUE(RectNear(t.GetRect(), k.want, 1e-12));
    }
    QdSText t;
    t.SetText(CString(Gbk(u8"图层12")));
    t.SetWidth(0.5);
    // Two double-byte and two single-byte characters are 6 units, times 0.5 is 3. The height and
    // base point play no part in the advance.
    EXPECT_DOUBLE_EQ(t.GetAdvance(), 3.0);
    // A character GBK lacks, held as its escape, is as wide as a double-byte one; a backslash
    // that starts no escape is a character of its own.
    t.SetText(CString("\\U+D55C\\U+D83D\\U+DE00a\\U+12"));
    // The second and third escapes are the two halves of one character and count 2 together, not 2
    // each. The last text is too short for an escape, so its five characters count 1 each: 10
    // units times 0.5 is 5.
    EXPECT_DOUBLE_EQ(t.GetAdvance(), (2 + 2 + 1 + 5) * 0.5);
}

TEST(HostEntities, PointImageAndSymbolExtents)
{
    CQdPointE p;
    p.m_x = -3;
    p.m_y = 4;
    // A point has a box without width or height, not an empty or missing one.
    EXPECT_EQ(p.GetRect(), QdRect(-3, 4, -3, 4));

    CQdImage im;
    im.m_rcPlace = QdRect(10, 20, 4, 5);  // not normalised
    EXPECT_EQ(im.GetRect(), QdRect(4, 5, 10, 20));
    im.m_rcPlace = QdRect(10, 20, 14, 22);  // W 4, H 2, turned a quarter about (10, 20)
    im.m_dAngle = 90;
    // Turned about (10, 20), the width of 4 runs up to y = 24 and the height of 2 runs left to x =
    // 8.
    EXPECT_TRUE(RectNear(im.GetRect(), QdRect(8, 20, 10, 24), 1e-12));

    QdSymbl s;
    // A new symbol already holds one empty line. That is why the first text below is put in with
    // SetAt(0) and only the following ones with Add.
    ASSERT_EQ(s.m_arrText.GetSize(), 1);
    EXPECT_EQ(s.m_arrText.GetAt(0).GetLength(), 0);
    s.m_ptFirst = QdPoint(0, 0);
    s.m_ptSecond = QdPoint(2, 8);
    s.m_ptExtra[0] = QdPoint(-5, 1);
    s.m_ptExtra[1] = QdPoint(100, 100);  // beyond m_nExtraPts: not on the path
    s.m_nExtraPts = 1;
    s.m_ptEnd = QdPoint(10, 5);
    // The path alone sets the box: x from the extra point's -5 to the end's 10, y from the first
    // point's 0 to the second's 8. An empty line adds nothing here, whereas an empty QdSText still
    // has its height.
    EXPECT_EQ(s.GetRect(), QdRect(-5, 0, 10, 8)) << "empty text shows nothing";

    // Two lines at the end point, 2 tall: "AB" is 2 * 0.7 * 2 = 2.8 wide, the GBK character as
    // wide; the second line stands 1.5 * 2 = 3 lower.
    s.m_dTextHeight = 2;
    s.m_arrText.SetAt(0, CString("AB"));
    s.m_arrText.Add(CString(Gbk(u8"中")));
    s.m_arrText.Add(CString(""));
    s.m_arrText.Add(CString("ABCDEFGHIJ"));  // line 3: 14 wide, from y = 5 - 9
    // The empty third line still takes its step down, so the last line stands three steps of 3
    // below y = 5, at -4. It also sets the right edge, 10 + 14 = 24. The top stays at the path's
    // 8, above the first line's 5 + 2 = 7.
    EXPECT_TRUE(RectNear(s.GetRect(), QdRect(-5, -4, 24, 8), 1e-12));

    QdLeader l;
    l.m_ptFirst = QdPoint(1, 1);
    l.m_ptSecond = QdPoint(1, 1);
    l.m_ptEnd = QdPoint(4, 3);
    l.m_dTextHeight = 1;
    l.m_arrText.SetAt(0, CString("A"));
    // The first two points coincide, which must not upset the path. "A" is 0.7 wide and 1 tall
    // from (4, 3), giving 4.7 and 4.
    EXPECT_TRUE(RectNear(l.GetRect(), QdRect(1, 1, 4.7, 4), 1e-12));
    // The clone belongs to the caller, hence the unique_ptr. It has to keep the class it was
    // cloned from, not turn into a plain QdSymbl.
    std::unique_ptr<QdObject> copy(l.Clone());
    EXPECT_TRUE(copy->IsKindOf(&QdLeader::classQdLeader));
    EXPECT_EQ(copy->GetRect(), l.GetRect());
}

// --- Block references ------------------------------------------------------------------------

// A database with definition "A": base (5, 5), a line (5, 5)-(15, 5) and the upper half of the
// circle about (10, 10) of radius 3.
struct BlockFixture : ::testing::Test {
    // References built by Ref keep a pointer to this database, so it has to outlive them; as a
    // fixture member it outlasts the locals of a test body.
    CQdDataManager db;
    std::uint32_t defA = 0;

    void SetUp() override
    {
        QdBlockDef def;
        def.SetName("A");
        def.SetBasePt(QdPoint(5, 5));
        auto* line = new QdLine;
        line->m_ptStart = QdPoint(5, 5);
        line->m_ptEnd = QdPoint(15, 5);
        // In these tests objects made with new are passed with 0 and not deleted afterwards, while
        // locals are passed with 1. Keep that pairing when adding entities.
        ASSERT_TRUE(def.AddObject(line, 0));
        auto* arc = new QdCircle;
        arc->m_ptCenter = QdPoint(10, 10);
        arc->m_dRadius = 3;
        arc->m_dBAngle = 0;
        arc->m_dEAngle = 180;
        ASSERT_TRUE(def.AddObject(arc, 0));
        // The local definition ends with SetUp while the tests go on looking up defA in the
        // database, so it is passed with 1.
        defA = db.AddBlockDef(&def, 1);
        // The number 0 stands for a definition that was not added. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_NE(defA, 0u);
    }

    QdBlockRef Ref(std::uint32_t def, QdPoint at, double sx, double sy, double rot)
    {
        // The reference is not added to the database; it only needs the pointer to find its
        // definition, and without it the extents shrink to the insertion point.
        QdBlockRef r;
        r.SetDatabase(&db);
        r.SetBlockDefID(def);
        r.SetInsertPoint(at);
        r.SetScale_x(sx);
        r.SetScale_y(sy);
        r.SetRotation(rot);
        return r;
    }

    // Extents of the definition's entities drawn through the reference, sampled.
    static Points Drawn(const QdBlockRef& r) { return Samples(r, 20000); }
};

TEST_F(BlockFixture, PlacementMapsDefinitionToDrawing)
{
    const QdBlockRef r = Ref(defA, QdPoint(100, 50), 2, 3, 90);
    // The placement takes the base point off, scales, turns and then moves to the insertion point.
    // For (6, 5) that is (1, 0), scaled to (2, 0), turned by 90 to (0, 2), moved to (100, 52). For
    // (5, 6) it is (0, 1), then (0, 3), then (-3, 0), which ends at (97, 50).
    const QdAffine m = r.GetPlacement(QdPoint(5, 5));
    EXPECT_EQ(m.Apply(QdPoint(5, 5)), QdPoint(100, 50));
    EXPECT_EQ(m.Apply(QdPoint(6, 5)), QdPoint(100, 52));
    EXPECT_EQ(m.Apply(QdPoint(5, 6)), QdPoint(97, 50));
}

TEST_F(BlockFixture, ScaledRotatedReferenceHasTheExtentsOfItsDrawnEntities)
{
    // The rows mix uneven scales, negative ones that mirror one axis, and turns on both sides of
    // 0, since each changes which part of the block ends up outermost.
    const struct {
        double sx, sy, rot;
    } cases[] = {{1, 1, 0}, {2, 3, 30}, {-1.5, 0.5, 200}, {2, -2, 90}, {0.25, 4, -75}};
    for (const auto& k : cases) {
        const QdBlockRef r = Ref(defA, QdPoint(100, 50), k.sx, k.sy, k.rot);
        const Points drawn = Drawn(r);
        // Without this an empty sample would pass the Contains check below with nothing compared.
        ASSERT_GT(drawn.size(), 1000u);
        EXPECT_TRUE(Contains(r.GetRect(), drawn, 1e-9)) << k.rot;
        EXPECT_TRUE(RectNear(r.GetRect(), BoxOf(drawn), 1e-5)) << k.rot;
    }
    // The identity placement gives the definition's own extents: line and half circle.
    EXPECT_TRUE(RectNear(Ref(defA, QdPoint(5, 5), 1, 1, 0).GetRect(), QdRect(5, 5, 15, 13), 1e-12));
}

TEST_F(BlockFixture, MissingDefinitionHasTheExtentsOfTheInsertionPoint)
{
    // No definition has this number. The scales and the turn are set to show that they do not
    // affect the result.
    QdBlockRef r = Ref(999, QdPoint(7, 8), 2, 2, 10);
    EXPECT_EQ(r.GetRect(), QdRect(7, 8, 7, 8));
    QdBlockRef orphan = Ref(defA, QdPoint(7, 8), 2, 2, 10);
    // Here the definition exists, but the reference has no database to look it up in.
    orphan.SetDatabase(nullptr);
    EXPECT_EQ(orphan.GetRect(), QdRect(7, 8, 7, 8));
    // A definition that shows nothing.
    QdBlockDef empty;
    const std::uint32_t id = db.AddBlockDef(&empty, 1);
    EXPECT_EQ(Ref(id, QdPoint(-1, 2), 1, 1, 0).GetRect(), QdRect(-1, 2, -1, 2));
}

TEST_F(BlockFixture, SetObjectBufRefreshesAfterTheDefinitionChanged)
{
    QdBlockRef r = Ref(defA, QdPoint(0, 0), 1, 1, 0);
    EXPECT_TRUE(RectNear(r.GetRect(), QdRect(0, 0, 10, 8), 1e-12));
    // The line was added first, so it is object 0; the cast and the check after it catch a change
    // of that order.
    auto* line = dynamic_cast<QdLine*>(db.FindBlockDef(defA)->GetObjectAt(0));
    ASSERT_NE(line, nullptr);
    line->m_ptEnd = QdPoint(55, -20);
    r.SetObjectBuf(&r, 0);
    // Relative to the base point (5, 5) the new line end (55, -20) lies at (50, -25), and the half
    // circle still gives the top 13 - 5 = 8.
    EXPECT_TRUE(RectNear(r.GetRect(), QdRect(0, -25, 50, 8), 1e-12));
}

TEST_F(BlockFixture, CachedExtentsFollowEveryPlacementChange)
{
    QdBlockRef r = Ref(defA, QdPoint(0, 0), 1, 1, 0);
    // Extents are asked for before anything changes, so that a kept result would be there to go
    // stale. Each step below alters one input and asks again.
    const QdRect base = r.GetRect();
    r.m_ptInsert = QdPoint(100, 0);  // written directly, not through the setter
    EXPECT_TRUE(RectNear(r.GetRect(), QdRect(base.x1 + 100, base.y1, base.x2 + 100, base.y2), 1e-12));
    r.SetScale_x(2);
    EXPECT_TRUE(RectNear(r.GetRect(), BoxOf(Drawn(r)), 1e-5));
    r.m_dScaleY = -1;
    EXPECT_TRUE(RectNear(r.GetRect(), BoxOf(Drawn(r)), 1e-5));
    r.m_dRotation = 45;
    EXPECT_TRUE(RectNear(r.GetRect(), BoxOf(Drawn(r)), 1e-5));
    r.m_nBlockDefID = 12345;
    // The scales and the turn are still set, but with an unknown number only the insertion point
    // is left.
    EXPECT_EQ(r.GetRect(), QdRect(100, 0, 100, 0));
    // A copy in another database reads that database's definitions.
    r.m_nBlockDefID = defA;
    // Going back to a known number must bring the definition's extents back, not the single point
    // of the step before.
    EXPECT_NE(r.GetRect(), QdRect(100, 0, 100, 0));
    CQdDataManager other;
    r.SetDatabase(&other);
    EXPECT_EQ(r.GetRect(), QdRect(100, 0, 100, 0));
}

TEST_F(BlockFixture, NestedReferencesComposeTheirPlacements)
{
    QdBlockDef outer;
    outer.SetBasePt(QdPoint(1, 1));
    // The inner reference has uneven scales and a quarter turn, the outer one a mirror and 30
    // degrees, so applying the two placements in the wrong order would move the box. The point at
    // x = -40 adds a plain entity of the outer definition well away from the nested block.
    QdBlockRef inner = Ref(defA, QdPoint(3, 4), 0.5, 2, 90);
    ASSERT_TRUE(outer.AddObject(&inner, 1));
    auto* mark = new CQdPointE;
    mark->m_x = -40;
    mark->m_y = 2;
    ASSERT_TRUE(outer.AddObject(mark, 0));
    const std::uint32_t idB = db.AddBlockDef(&outer, 1);
    const QdBlockRef r = Ref(idB, QdPoint(1000, 0), -1, 3, 30);
    const Points drawn = Drawn(r);
    EXPECT_TRUE(Contains(r.GetRect(), drawn, 1e-9));
    EXPECT_TRUE(RectNear(r.GetRect(), BoxOf(drawn), 1e-5));
}

TEST_F(BlockFixture, ReferenceCycleStopsAtTheDepthLimit)
{
    // Definition C: a unit line and a reference to C one unit further right. Levels 0 to 63 are
    // drawn, each one unit on: the extents end at x = 64.
    QdBlockDef c;
    // The definition has to be in the database before it can refer to itself, because only then
    // does it have a number. The line and the references are therefore added to the stored
    // definition, not to c.
    const std::uint32_t idC = db.AddBlockDef(&c, 1);
    QdBlockDef* stored = db.FindBlockDef(idC);
    auto* line = new QdLine;
    line->m_ptEnd = QdPoint(1, 0);
    ASSERT_TRUE(stored->AddObject(line, 0));
    QdBlockRef self = Ref(idC, QdPoint(1, 0), 1, 1, 0);
    ASSERT_TRUE(stored->AddObject(&self, 1));
    const QdBlockRef r = Ref(idC, QdPoint(0, 0), 1, 1, 0);
    // This compares exactly: unit steps add up without rounding.
    EXPECT_EQ(r.GetRect(), QdRect(0, 0, QdBlockRef::kMaxDepth, 0));

    // A branching cycle (two references to itself) ends too, by the visit limit.
    QdBlockRef up = Ref(idC, QdPoint(0, 1), 1, 1, 0);
    ASSERT_TRUE(stored->AddObject(&up, 1));
    // A new reference is used because r has already worked out its extents for the definition with
    // one self reference.
    QdBlockRef r2 = Ref(idC, QdPoint(0, 0), 1, 1, 0);
    const QdRect big = r2.GetRect();
    EXPECT_EQ(big.x1, 0);
    EXPECT_EQ(big.y1, 0);
    // Two references at each of 64 levels would make about 2^64 visits, so the visit limit cuts
    // the walk short. Which branches are reached depends on it, so only bounds are checked: at
    // least one unit, from the first line and the first step up, and at most the depth limit.
    EXPECT_TRUE(std::isfinite(big.x2) && big.x2 >= 1 && big.x2 <= QdBlockRef::kMaxDepth);
    EXPECT_TRUE(std::isfinite(big.y2) && big.y2 >= 1 && big.y2 <= QdBlockRef::kMaxDepth);
}

// --- Fault points of the setters ------------------------------------------------------------

TEST(HostEntities, SettersFailByRaisingAndChangeNothing)
{
    // The three objects serve all rows. As each armed setter must fail, they keep their starting
    // values, and those are what the unchanged checks compare with.
    QdCircle c;
    QdSText t;
    QdBlockRef r;
    const struct {
        // Name of the fault point, handed to QdFaultArm as it stands; it has to match the name the
        // setter uses.
        const char* op;
        std::function<void()> call;
        std::function<bool()> unchanged;
    } cases[] = {
        {"QdCircle::SetCenter", [&] { c.SetCenter(5, 5); }, [&] { return c.GetCenter() == QdPoint(0, 0); }},
        {"QdCircle::SetRadius", [&] { c.SetRadius(5); }, [&] { return c.GetRadius() == 0; }},
        {"QdCircle::SetBAngle", [&] { c.SetBAngle(5); }, [&] { return c.GetBAngle() == 0; }},
        {"QdCircle::SetEAngle", [&] { c.SetEAngle(5); }, [&] { return c.GetEAngle() == 360; }},
        {"QdCircle::SetFullCircle", [&] { c.SetFullCircle(1); }, [&] { return c.IsFullCircle() == 0; }},
        {"QdSText::SetHeight", [&] { t.SetHeight(9); }, [&] { return t.GetHeight() == 2.5; }},
        {"QdSText::SetWidth", [&] { t.SetWidth(9); }, [&] { return t.GetCharWidth() == 2.5; }},
        {"QdSText::SetAngle", [&] { t.SetAngle(9); }, [&] { return t.GetAngle() == 0; }},
        {"QdSText::SetText", [&] { t.SetText(CString("x")); }, [&] { return t.GetText().GetLength() == 0; }},
        {"QdSText::SetBasePoint", [&] { t.SetBasePoint(QdPoint(1, 1)); }, [&] { return t.m_ptBase == QdPoint(0, 0); }},
        {"QdSText::SetWSID", [&] { t.SetWSID(3); }, [&] { return t.GetWSID() == 0; }},
        {"QdBlockRef::SetInsertPoint", [&] { r.SetInsertPoint(QdPoint(1, 1)); }, [&] { return r.GetInsertPoint() == QdPoint(0, 0); }},
        {"QdBlockRef::SetBlockDefID", [&] { r.SetBlockDefID(4); }, [&] { return r.GetBlockDefID() == 0; }},
        {"QdBlockRef::SetScale_x", [&] { r.SetScale_x(4); }, [&] { return r.GetScale_x() == 1; }},
        {"QdBlockRef::SetScale_y", [&] { r.SetScale_y(4); }, [&] { return r.GetScale_y() == 1; }},
        {"QdBlockRef::SetRotation", [&] { r.SetRotation(4); }, [&] { return r.GetRotation() == 0; }},
        {"QdBlockRef::SetObjectBuf", [&] { r.SetObjectBuf(&r, 0); }, [&] { return true; }},
    };
    ASSERT_EQ(std::size(cases), 17u);
    for (const auto& k : cases) {
        // Both kinds of fault have to reach the caller as the same exception, QdHostError.
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            SCOPED_TRACE(k.op);
            QdFaultArm(k.op, 1, kind);
            EXPECT_THROW(k.call(), QdHostError);
            // A count of 1 shows that the exception came from the armed point and not from
            // something else in the call.
            EXPECT_EQ(QdFaultFired(), 1);
            EXPECT_TRUE(k.unchanged());
            // Disarms and clears the count, so that the next round can again expect exactly 1.
            QdFaultReset();
        }
    }
    // Unarmed, the setters set.
    c.SetRadius(5);
    t.SetText(CString("x"));
    r.SetScale_x(4);
    // The same objects now take the values, which shows that the unchanged checks above did not
    // pass merely because the setters do nothing.
    EXPECT_EQ(c.GetRadius(), 5);
    EXPECT_EQ(t.GetText().GetLength(), 1);
    EXPECT_EQ(r.GetScale_x(), 4);
}

}  // namespace
