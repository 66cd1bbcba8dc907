// Block insertion (both InsertBlockRef overloads), GetBasePtsID, and a block defined, inserted,
// scaled and rotated through the API against the same entities drawn directly.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blocks_helpers.h"
#include "support/gbk.h"

namespace {

// Adds an empty definition named name straight to the database; returns its ID.
std::uint32_t AddDef(CQdDataManager& db, const char* name, QdPoint base = QdPoint())
{
    QdBlockDef def;
    def.SetName(name);
    def.SetBasePt(base);
    return db.AddBlockDef(&def, 1);
}

TEST_F(BlocksTest, InsertWithoutDatabaseTracesAndZeroesTheId)
{
    AddOrdPt(1.0, 1.0, "P");
    DetachDrawManager();
    std::int32_t id = 77;
    EXPECT_EQ(0, InsertBlockRef(1.0, 1.0, "Door", id));
    EXPECT_EQ(0, id);
    id = 77;
    EXPECT_EQ(0, InsertBlockRef("P", "Door", id));
    EXPECT_EQ(0, id);
    const std::string line = Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空，插入块Door失败!\n");
    EXPECT_EQ(line + line, trace());

    g_DebugMode = 0;
    EXPECT_EQ(0, InsertBlockRef(1.0, 1.0, "Door", id));
    EXPECT_EQ(line + line, trace());  // nothing more while tracing is off
}

// The point is looked up first: with an undefined point the block table is not walked (a walk
// of the table that the caller has under way is left where it was).
TEST_F(BlocksTest, InsertAtUndefinedPointTracesAndDoesNotLookAtBlocks)
{
    AddDef(Db(), "Door");
    const std::uint32_t second = AddDef(Db(), "Window");
    std::int32_t id = 77;
    ASSERT_NE(nullptr, Db().GetFirstBlockDef());
    EXPECT_EQ(0, InsertBlockRef("P9", "Door", id));
    EXPECT_EQ(0, id);
    QdBlockDef* next = Db().GetNextBlockDef();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(second, next->GetID());
    EXPECT_EQ(Gbk(u8"REDIDAZIDEVEDA: 未定义名为P9的插入点!\n"), trace());
    EXPECT_TRUE(EntitiesOf<QdBlockRef>().empty());

    AddOrdPt(3.0, 4.0, "P9");  // the same call now walks the table and succeeds
    ASSERT_NE(nullptr, Db().GetFirstBlockDef());
    EXPECT_EQ(1, InsertBlockRef("P9", "Window", id));
    EXPECT_EQ(nullptr, Db().GetNextBlockDef());
    EXPECT_GT(id, 0);
}

// Names are compared byte for byte, case-sensitively; of equal names the first in table order
// wins; a failing call leaves the ID variable at 0.
TEST_F(BlocksTest, BlockNameMatching)
{
    const std::uint32_t door = AddDef(Db(), "Door");
    const std::uint32_t lower = AddDef(Db(), "door");
    AddDef(Db(), "Door");  // a second definition of the same name
    const std::uint32_t gbk = AddDef(Db(), Gbk(u8"门").c_str());
    struct Case {
        std::string name;
        std::uint32_t defId;  // 0: no definition found
    };
    const Case cases[] = {
        {"Door", door}, {"door", lower}, {"DOOR", 0}, {"Doo", 0}, {"Doors", 0}, {"", 0},
        {Gbk(u8"门"), gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromGbk(c.name));
        std::int32_t id = 77;
        const std::size_t before = EntitiesOf<QdBlockRef>().size();
        const int r = InsertBlockRef(0.0, 0.0, c.name.c_str(), id);
        const std::vector<QdBlockRef*> refs = EntitiesOf<QdBlockRef>();
        if (c.defId == 0) {
            EXPECT_EQ(0, r);
            EXPECT_EQ(0, id);
            EXPECT_EQ(before, refs.size());
        } else {
            EXPECT_EQ(1, r);
            EXPECT_GT(id, 0);
            ASSERT_EQ(before + 1, refs.size());
            EXPECT_EQ(c.defId, refs.back()->GetBlockDefID());
            EXPECT_EQ(id, SeekObject(refs.back()));
        }
    }
    std::int32_t id = 77;
    EXPECT_EQ(0, InsertBlockRef(0.0, 0.0, nullptr, id));
    EXPECT_EQ(0, id);
    EXPECT_EQ("", trace());  // a missing definition is not traced
}

TEST_F(BlocksTest, InsertionPointAndOrigin)
{
    AddDef(Db(), "B");
    AddOrdPt(110.0, 60.0, "P");
    tagAttrSet attr;
    struct Case {
        bool origin;
        bool named;
        QdPoint at;
    };
    const Case cases[] = {
        {false, false, QdPoint(10, 10)},
        {true, false, QdPoint(110, 60)},
        {false, true, QdPoint(110, 60)},
        {true, true, QdPoint(110, 60)},
    };
    for (const Case& c : cases) {
        if (c.origin)
            StartDraw(100.0, 50.0, &attr);
        else
            EndDraw();
        std::int32_t id = 0;
        ASSERT_EQ(1, c.named ? InsertBlockRef("P", "B", id) : InsertBlockRef(10.0, 10.0, "B", id));
        const std::vector<QdBlockRef*> refs = EntitiesOf<QdBlockRef>();
        ASSERT_FALSE(refs.empty());
        EXPECT_EQ(c.at, refs.back()->GetInsertPoint()) << c.origin << c.named;
    }
}

// The reference takes the view of the current attributes and the layer they name; everything
// else keeps the host's defaults, whatever the line style.
TEST_F(BlocksTest, ReferenceTakesViewAndLayer)
{
    AddDef(Db(), "B");
    QdLayer layer;
    layer.SetName("Doors");
    const unsigned int layerId = Db().AddLayer(&layer);
    ASSERT_NE(0u, layerId);
    struct Case {
        const char* layer;
        unsigned int expectLayer;
    };
    for (const Case c : {Case{"Doors", layerId}, Case{"Missing", 1u}}) {
        tagAttrSet attr(3, 2, c.layer);
        StartDraw(0.0, 0.0, &attr);
        std::int32_t id = 0;
        ASSERT_EQ(1, InsertBlockRef(0.0, 0.0, "B", id));
        const QdBlockRef* ref = EntitiesOf<QdBlockRef>().back();
        EXPECT_EQ(3u, ref->GetView());
        EXPECT_EQ(c.expectLayer, ref->GetLayerID()) << c.layer;
        const QdBlockRef defaults;
        EXPECT_EQ(defaults.GetColor(), ref->GetColor());
        EXPECT_EQ(defaults.GetWidth(), ref->GetWidth());
        EXPECT_EQ(1.0, ref->GetScale_x());
        EXPECT_EQ(1.0, ref->GetScale_y());
        EXPECT_EQ(0.0, ref->GetRotation());
        EndDraw();
    }
}

// A reference inserted while a definition is open goes into the drawing with an ID and is not
// part of the block, in either capture mode.
TEST_F(BlocksTest, ReferenceInsertedDuringCaptureIsNotCaptured)
{
    AddDef(Db(), "Inner");
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const std::string name = "Outer" + std::to_string(mode);
        const std::size_t refsBefore = EntitiesOf<QdBlockRef>().size();
        ASSERT_EQ(1, StartDrawBlock(mode));
        DrawLine(0, 0, 1, 0, -1, -1, false);
        std::int32_t id = 0;
        EXPECT_EQ(1, InsertBlockRef(5.0, 5.0, "Inner", id));
        EXPECT_GT(id, 0);
        ASSERT_EQ(1, EndDrawBlock(0.0, 0.0, name.c_str()));
        const std::vector<QdBlockDef*> defs = DefsNamed(Db(), name.c_str());
        ASSERT_EQ(1u, defs.size());
        ASSERT_EQ(1, defs[0]->GetObjectCount());
        EXPECT_NE(nullptr, dynamic_cast<const QdLine*>(defs[0]->GetObjectAt(0)));
        EXPECT_EQ(refsBefore + 1, EntitiesOf<QdBlockRef>().size());
        Extents e;
        EXPECT_TRUE(ObjExtents(id, e));
    }
}

// Host failures around the reference: the library's own reference never leaks.
TEST_F(BlocksTest, InsertHostFailures)
{
    AddDef(Db(), "B");
    struct Case {
        const char* op;
        QdFaultKind kind;
        int result;
        std::size_t refsInDrawing;
    };
    const Case cases[] = {
        // The database stored the reference but does not yield it: 1, without an ID.
        {"CQdDataManager::GetObjectA", QdFaultKind::Fail, 1, 1},
        {"CQdDataManager::GetObjectA", QdFaultKind::Throw, 0, 1},
        // The database refused the reference: nothing was inserted.
        {"CQdDataManager::AddToDatabase", QdFaultKind::Fail, 0, 0},
        {"CQdDataManager::AddToDatabase", QdFaultKind::Throw, 0, 0},
        {"QdObject::SetView", QdFaultKind::Throw, 0, 0},
        {"QdObject::SetLayerID", QdFaultKind::Throw, 0, 0},
    };
    AddOrdPt(0.0, 0.0, "P");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + (c.kind == QdFaultKind::Throw ? " throws" : " fails"));
        for (const bool named : {false, true}) {
            const std::size_t before = EntitiesOf<QdBlockRef>().size();
            std::int32_t id = 77;
            QdFaultArm(c.op, 1, c.kind);
            const int r = named ? InsertBlockRef("P", "B", id) : InsertBlockRef(0.0, 0.0, "B", id);
            EXPECT_EQ(1, QdFaultFired());
            QdFaultReset();
            EXPECT_EQ(c.result, r);
            EXPECT_EQ(0, id);
            EXPECT_EQ(before + c.refsInDrawing, EntitiesOf<QdBlockRef>().size());
            EXPECT_EQ(0, Orphans(Db()));
        }
    }
}

// --- GetBasePtsID --------------------------------------------------------------------------

// Adds point entities straight to the database, at (i, 10 i).
void AddPoints(CQdDataManager& db, int count)
{
    for (int i = 1; i <= count; ++i) {
        CQdPointE pt;
        pt.m_x = i;
        pt.m_y = 10.0 * i;
        ASSERT_NE(0u, db.AddToDatabase(&pt, 1));
    }
}

TEST_F(BlocksTest, BasePointsRegisterTheFirstFourPointEntities)
{
    const std::int32_t line = DrawLine(0, 0, 1, 1, -1, -1, false);  // not a point entity
    ASSERT_GT(line, 0);
    AddPoints(Db(), 6);
    int out[4] = {-5, -5, -5, -5};
    GetBasePtsID(out[0], out[1], out[2], out[3]);
    for (int k = 0; k < 4; ++k) {
        double x = 0, y = 0;
        ASSERT_EQ(1, FetchPointE(out[k], x, y)) << k;
        EXPECT_EQ(k + 1.0, x);
        EXPECT_EQ(10.0 * (k + 1), y);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(line + 1 + k, out[k]);  // the first four, in the order of adding
    // Nothing was registered for the fifth and sixth: the next ID follows the fourth.
    EXPECT_EQ(out[3] + 1, DrawLine(0, 0, 2, 2, -1, -1, false));
}

TEST_F(BlocksTest, BasePointsWithFewerPointsKeepTheOtherOutputs)
{
    AddPoints(Db(), 2);
    int out[4] = {-5, -6, -7, -8};
    GetBasePtsID(out[0], out[1], out[2], out[3]);
    EXPECT_GT(out[0], 0);
    EXPECT_EQ(out[0] + 1, out[1]);
    EXPECT_EQ(-7, out[2]);
    EXPECT_EQ(-8, out[3]);
}

TEST_F(BlocksTest, BasePointsTwiceGiveNewIdsForTheSameEntities)
{
    AddPoints(Db(), 4);
    int a[4], b[4];
    GetBasePtsID(a[0], a[1], a[2], a[3]);
    GetBasePtsID(b[0], b[1], b[2], b[3]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NE(a[k], b[k]);
        double ax = 0, ay = 0, bx = 0, by = 0;
        ASSERT_EQ(1, FetchPointE(a[k], ax, ay));
        ASSERT_EQ(1, FetchPointE(b[k], bx, by));
        EXPECT_EQ(ax, bx);
        EXPECT_EQ(ay, by);
    }
    EXPECT_EQ(a[3] + 1, b[0]);
}

TEST_F(BlocksTest, BasePointsWithoutDatabaseWriteNothing)
{
    AddPoints(Db(), 4);
    DetachDrawManager();
    int out[4] = {-5, -6, -7, -8};
    GetBasePtsID(out[0], out[1], out[2], out[3]);
    EXPECT_EQ(-5, out[0]);
    EXPECT_EQ(-8, out[3]);
}

// --- A block at work -----------------------------------------------------------------------

// The image of a block point p under a reference inserted at ins with scale (sx, sy), then
// rotated by angle degrees about c: the definition's base point goes to the insertion point,
// which the rotation carries about c, and the block turns with it.
QdPoint Placed(QdPoint p, QdPoint base, QdPoint ins, double sx, double sy, double angle, QdPoint c)
{
    const double r = angle * std::acos(-1.0) / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    const QdPoint insRot(c.x + cs * (ins.x - c.x) - sn * (ins.y - c.y),
                         c.y + sn * (ins.x - c.x) + cs * (ins.y - c.y));
    const double dx = (p.x - base.x) * sx, dy = (p.y - base.y) * sy;
    return QdPoint(insRot.x + cs * dx - sn * dy, insRot.y + sn * dx + cs * dy);
}

struct PlacedCase {
    const char* label;
    int mode;
    bool namedBase;
    double sx, sy;
    bool curves;  // circles and arcs too (only under a uniform scale)
};

class PlacedBlockTest : public BlocksTest, public ::testing::WithParamInterface<PlacedCase> {};

// A block defined, inserted, scaled and rotated has the extents of its entities drawn directly
// at the places the reference puts them.
TEST_P(PlacedBlockTest, ReferenceHasTheExtentsOfItsEntitiesDrawnInPlace)
{
    const PlacedCase c = GetParam();
    const QdPoint base(10, 5), ins(100, 50), centre(90, 40);
    const double angle = 30.0;
    struct Line {
        QdPoint a, b;
    };
    struct Arc {
        QdPoint c;
        double r, a0, a1;
    };
    const Line lines[] = {{QdPoint(12, 5), QdPoint(20, 9)}, {QdPoint(10, 5), QdPoint(4, -3)}};
    const Arc arcs[] = {{QdPoint(15, 8), 2, 0, 360}, {QdPoint(10, 5), 3, 0, 90}};

    AddOrdPt(base.x, base.y, "Base");
    ASSERT_EQ(1, StartDrawBlock(c.mode));
    for (const Line& l : lines)
        DrawLine(l.a.x, l.a.y, l.b.x, l.b.y, -1, -1, false);
    if (c.curves)
        for (const Arc& a : arcs)
            DrawCircle(a.c.x, a.c.y, a.r, a.a0, a.a1, -1, -1, false);
    ASSERT_EQ(1, c.namedBase ? EndDrawBlock("Base", "Part") : EndDrawBlock(base.x, base.y, "Part"));

    std::int32_t ref = 0;
    ASSERT_EQ(1, InsertBlockRef(ins.x, ins.y, "Part", ref));
    ASSERT_GT(ref, 0);
    ASSERT_EQ(1, Scale(c.sx, c.sy, 0.0, 0.0, ref));
    ASSERT_EQ(1, Rotate(angle, centre.x, centre.y, ref));
    Extents got;
    ASSERT_TRUE(ObjExtents(ref, got));

    // The same entities drawn directly where the reference puts them.
    Extents want;
    bool first = true;
    auto take = [&](std::int32_t id) {
        Extents e;
        ASSERT_TRUE(ObjExtents(id, e));
        want = first ? e : Union(want, e);
        first = false;
    };
    for (const Line& l : lines) {
        const QdPoint a = Placed(l.a, base, ins, c.sx, c.sy, angle, centre);
        const QdPoint b = Placed(l.b, base, ins, c.sx, c.sy, angle, centre);
        take(DrawLine(a.x, a.y, b.x, b.y, -1, -1, false));
    }
    if (c.curves) {
        for (const Arc& a : arcs) {
            const QdPoint m = Placed(a.c, base, ins, c.sx, c.sy, angle, centre);
            take(DrawCircle(m.x, m.y, a.r * c.sx, a.a0 + angle, a.a1 + angle, -1, -1, false));
        }
    }
    EXPECT_NEAR(want.minX, got.minX, 1e-9);
    EXPECT_NEAR(want.minY, got.minY, 1e-9);
    EXPECT_NEAR(want.maxX, got.maxX, 1e-9);
    EXPECT_NEAR(want.maxY, got.maxY, 1e-9);
}

const PlacedCase kPlacedCases[] = {
    {"Mode0UniformWithArcs", 0, false, 2, 2, true},
    {"Mode1UniformWithArcsNamedBase", 1, true, 2, 2, true},
    {"Mode0StretchedLines", 0, true, 2, 3, false},
    {"Mode1StretchedLines", 1, false, 0.5, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Blocks, PlacedBlockTest, ::testing::ValuesIn(kPlacedCases),
                         [](const ::testing::TestParamInfo<PlacedCase>& info) { return info.param.label; });

}  // namespace
