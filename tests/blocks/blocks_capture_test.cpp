// Block definition capture: StartDrawBlock, the entities drawn meanwhile, and both EndDrawBlock
// overloads, in both capture modes, with their failures and what becomes of the captured
// entities.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blocks_helpers.h"

namespace {

// Ends the open definition with base point (0, 0), by coordinates or by the named point "BP0"
// (which the tests that use it define at (0, 0)).
int EndBlock(bool named, const char* name)
{
    return named ? EndDrawBlock("BP0", name) : EndDrawBlock(0.0, 0.0, name);
}

struct ModeCase {
    int mode;
    bool named;
};

std::string ModeCaseName(const ::testing::TestParamInfo<ModeCase>& info)
{
    return "Mode" + std::to_string(info.param.mode) + (info.param.named ? "Named" : "Coords");
}

const ModeCase kModeCases[] = {{0, false}, {0, true}, {1, false}, {1, true}, {5, false}};

class CaptureTest : public BlocksTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override
    {
        BlocksTest::SetUp();
        AddOrdPt(0.0, 0.0, "BP0");
        ASSERT_EQ(0, Orphans(Db()));
    }
};

TEST_P(CaptureTest, EntitiesDrawnBetweenStartAndEndBecomeTheBlock)
{
    const ModeCase c = GetParam();
    ASSERT_EQ(1, StartDrawBlock(c.mode));
    const std::int32_t a = DrawLine(0, 0, 10, 0, -1, -1, false);
    const std::int32_t b = DrawLine(0, 0, 0, 5, -1, -1, false);
    if (c.mode == 0) {
        EXPECT_EQ(0, a);
        EXPECT_EQ(0, b);
        EXPECT_EQ(0u, Db().GetEntityCount());
    } else {
        EXPECT_GT(a, 0);
        EXPECT_EQ(a + 1, b);
        EXPECT_EQ(2u, Db().GetEntityCount());
    }

    EXPECT_EQ(1, EndBlock(c.named, "B1"));

    const std::vector<QdBlockDef*> defs = DefsNamed(Db(), "B1");
    ASSERT_EQ(1u, defs.size());
    ASSERT_EQ(2, defs[0]->GetObjectCount());
    const QdLine* first = dynamic_cast<const QdLine*>(defs[0]->GetObjectAt(0));
    const QdLine* second = dynamic_cast<const QdLine*>(defs[0]->GetObjectAt(1));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(QdPoint(10, 0), first->m_ptEnd);  // in drawing order
    EXPECT_EQ(QdPoint(0, 5), second->m_ptEnd);

    const std::vector<QdLine*> drawn = EntitiesOf<QdLine>();
    if (c.mode == 0) {
        EXPECT_TRUE(drawn.empty());  // the lines live only in the definition
    } else {
        // The lines stay ordinary entities of the drawing with their IDs; the definition holds
        // copies of its own.
        ASSERT_EQ(2u, drawn.size());
        EXPECT_NE(static_cast<const QdObject*>(drawn[0]), defs[0]->GetObjectAt(0));
        Extents e;
        EXPECT_TRUE(ObjExtents(a, e));
        EXPECT_EQ(10.0, e.maxX);
        EXPECT_TRUE(ObjExtents(b, e));
        EXPECT_EQ(5.0, e.maxY);
    }
    EXPECT_EQ(0, Orphans(Db()));
}

// An open definition is started afresh: what it had collected goes into no block. In mode 0
// those entities belong to nothing and are released; in a non-zero mode they stay entities of
// the drawing.
TEST_P(CaptureTest, SecondStartDropsWhatWasCollected)
{
    const ModeCase c = GetParam();
    ASSERT_EQ(1, StartDrawBlock(c.mode));
    const std::int32_t line = DrawLine(0, 0, 10, 0, -1, -1, false);
    ASSERT_EQ(1, StartDrawBlock(c.mode));
    DrawCircle(5, 5, 2, 0, 360, -1, -1, false);
    ASSERT_EQ(1, EndBlock(c.named, "B"));

    const std::vector<QdBlockDef*> defs = DefsNamed(Db(), "B");
    ASSERT_EQ(1u, defs.size());
    ASSERT_EQ(1, defs[0]->GetObjectCount());
    EXPECT_NE(nullptr, dynamic_cast<const QdCircle*>(defs[0]->GetObjectAt(0)));
    EXPECT_EQ(0, Orphans(Db()));
    if (c.mode != 0) {
        Extents e;
        EXPECT_TRUE(ObjExtents(line, e));
        EXPECT_EQ(1u, EntitiesOf<QdLine>().size());
    }
}

// A failing StartDrawBlock (no database) leaves the open definition as it was.
TEST_P(CaptureTest, StartWithoutDatabaseKeepsTheOpenDefinition)
{
    const ModeCase c = GetParam();
    ASSERT_EQ(1, StartDrawBlock(c.mode));
    DrawLine(0, 0, 10, 0, -1, -1, false);
    DetachDrawManager();
    EXPECT_EQ(0, StartDrawBlock(c.mode == 0 ? 1 : 0));
    AttachDrawManager(db());
    DrawCircle(5, 5, 2, 0, 360, -1, -1, false);
    ASSERT_EQ(1, EndBlock(c.named, "B"));

    const std::vector<QdBlockDef*> defs = DefsNamed(Db(), "B");
    ASSERT_EQ(1u, defs.size());
    ASSERT_EQ(2, defs[0]->GetObjectCount());
    EXPECT_EQ(c.mode == 0 ? 0u : 2u, Db().GetEntityCount());  // the mode did not change
    EXPECT_EQ(0, Orphans(Db()));
}

// An EndDrawBlock that fails early (undefined base point, no database) still closes the
// definition; the captured entities go into no block.
TEST_P(CaptureTest, FailedEndClosesTheDefinition)
{
    const ModeCase c = GetParam();
    struct Failure {
        const char* what;
        bool detach;
    };
    for (const Failure f : {Failure{"undefined point", false}, Failure{"no database", true}}) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(1, StartDrawBlock(c.mode));
        const std::int32_t a = DrawLine(0, 0, 10, 0, -1, -1, false);
        const std::int32_t b = DrawLine(0, 0, 0, 5, -1, -1, false);
        if (f.detach)
            DetachDrawManager();
        const int r = f.detach ? EndBlock(c.named, "B") : EndDrawBlock("no such point", "B");
        EXPECT_EQ(0, r);
        if (f.detach)
            AttachDrawManager(db());
        EXPECT_EQ(0, EndDrawBlock(0.0, 0.0, "B"));  // already closed
        EXPECT_EQ(0, EndDrawBlock("BP0", "B"));
        EXPECT_EQ(0, Db().GetBlockDefCount());
        EXPECT_EQ(0, Orphans(Db()));
        if (c.mode != 0) {
            Extents e;
            EXPECT_TRUE(ObjExtents(a, e));
            EXPECT_TRUE(ObjExtents(b, e));
        }
    }
    EXPECT_EQ(c.mode == 0 ? 0u : 4u, Db().GetEntityCount());
}

TEST_P(CaptureTest, EmptyCaptureAddsAnEmptyDefinition)
{
    const ModeCase c = GetParam();
    ASSERT_EQ(1, StartDrawBlock(c.mode));
    EXPECT_EQ(1, EndBlock(c.named, "Empty"));
    const std::vector<QdBlockDef*> defs = DefsNamed(Db(), "Empty");
    ASSERT_EQ(1u, defs.size());
    EXPECT_EQ(0, defs[0]->GetObjectCount());
}

INSTANTIATE_TEST_SUITE_P(Modes, CaptureTest, ::testing::ValuesIn(kModeCases), ModeCaseName);

// An entity captured in a non-zero mode and deleted by ID before the definition ends is not
// part of the block; the others are.
TEST_F(BlocksTest, EntityDeletedDuringCaptureIsLeftOut)
{
    AddOrdPt(0.0, 0.0, "BP0");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "coordinates");
        const char* name = named ? "N" : "C";
        ASSERT_EQ(1, StartDrawBlock(1));
        const std::int32_t a = DrawLine(0, 0, 10, 0, -1, -1, false);
        const std::int32_t b = DrawLine(0, 0, 0, 5, -1, -1, false);
        const std::int32_t c = DrawLine(0, 0, 7, 7, -1, -1, false);
        ASSERT_EQ(1, DeleteObject(b));
        ASSERT_EQ(1, EndBlock(named, name));
        const std::vector<QdBlockDef*> defs = DefsNamed(Db(), name);
        ASSERT_EQ(1u, defs.size());
        ASSERT_EQ(2, defs[0]->GetObjectCount());
        EXPECT_EQ(QdPoint(10, 0), static_cast<const QdLine*>(defs[0]->GetObjectAt(0))->m_ptEnd);
        EXPECT_EQ(QdPoint(7, 7), static_cast<const QdLine*>(defs[0]->GetObjectAt(1))->m_ptEnd);
        Extents e;
        EXPECT_TRUE(ObjExtents(a, e));
        EXPECT_TRUE(ObjExtents(c, e));
        EXPECT_EQ(0, Orphans(Db()));
    }
}

// The coordinate base point is relative to the current origin; a named base point is used as
// stored.
TEST_F(BlocksTest, BasePointAndOrigin)
{
    AddOrdPt(110.0, 60.0, "P");
    tagAttrSet attr;
    struct Case {
        bool origin;
        bool named;
        QdPoint base;
    };
    const Case cases[] = {
        {false, false, QdPoint(10, 10)},
        {true, false, QdPoint(110, 60)},
        {false, true, QdPoint(110, 60)},
        {true, true, QdPoint(110, 60)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "B" + std::to_string(n++);
        if (c.origin)
            StartDraw(100.0, 50.0, &attr);
        else
            EndDraw();
        ASSERT_EQ(1, StartDrawBlock(0));
        ASSERT_EQ(1, c.named ? EndDrawBlock("P", name.c_str()) : EndDrawBlock(10.0, 10.0, name.c_str()));
        const std::vector<QdBlockDef*> defs = DefsNamed(Db(), name.c_str());
        ASSERT_EQ(1u, defs.size()) << name;
        EXPECT_EQ(c.base, defs[0]->GetBasePt()) << name;
    }
}

TEST_F(BlocksTest, EndWithoutOpenDefinitionFails)
{
    AddOrdPt(0.0, 0.0, "BP0");
    EXPECT_EQ(0, EndDrawBlock(0.0, 0.0, "B"));
    EXPECT_EQ(0, EndDrawBlock("BP0", "B"));
    for (const bool named : {false, true}) {
        ASSERT_EQ(1, StartDrawBlock(0));
        EXPECT_EQ(1, EndBlock(named, "B"));
        EXPECT_EQ(0, EndBlock(named, "B"));
        EXPECT_EQ(0, EndBlock(!named, "B"));
    }
    EXPECT_EQ(2, Db().GetBlockDefCount());
}

TEST_F(BlocksTest, StartWithoutDatabaseFails)
{
    DetachDrawManager();
    EXPECT_EQ(0, StartDrawBlock(0));
    AttachDrawManager(db());
    EXPECT_EQ(0, EndDrawBlock(0.0, 0.0, "B"));  // nothing was opened
    EXPECT_EQ(0, Db().GetBlockDefCount());
}

// The block name is not checked: an empty name and a name in use go to the database as they are.
TEST_F(BlocksTest, BlockNameIsPassedUnchecked)
{
    for (const char* name : {"", "Dup", "Dup"}) {
        ASSERT_EQ(1, StartDrawBlock(0));
        DrawLine(0, 0, 1, 1, -1, -1, false);
        EXPECT_EQ(1, EndDrawBlock(0.0, 0.0, name)) << name;
    }
    EXPECT_EQ(1u, DefsNamed(Db(), "").size());
    EXPECT_EQ(2u, DefsNamed(Db(), "Dup").size());
    EXPECT_EQ(0, Orphans(Db()));
}

// Host failures while the definition is built: each closes the definition, reports 0 and
// leaves no entity that belongs to nothing.
struct FaultCase {
    const char* label;
    const char* op;
    int nth;
    QdFaultKind kind;
    bool named;
    int defsAfter;     // definitions in the database afterwards
    int objectsAfter;  // entities of that definition (of the three captured lines)
};

const FaultCase kFaultCases[] = {
    {"AddBlockDefFails", "CQdDataManager::AddBlockDef", 1, QdFaultKind::Fail, false, 0, 0},
    {"AddBlockDefFailsNamed", "CQdDataManager::AddBlockDef", 1, QdFaultKind::Fail, true, 0, 0},
    {"AddBlockDefThrows", "CQdDataManager::AddBlockDef", 1, QdFaultKind::Throw, false, 0, 0},
    {"AddBlockDefThrowsNamed", "CQdDataManager::AddBlockDef", 1, QdFaultKind::Throw, true, 0, 0},
    // The coordinate overload adds the definition first: it stays, without entities.
    {"GetBlockDefFails", "CQdDataManager::GetBlockDef", 1, QdFaultKind::Fail, false, 1, 0},
    {"GetBlockDefThrows", "CQdDataManager::GetBlockDef", 1, QdFaultKind::Throw, false, 1, 0},
    // A refused entity: the others still go in, and the result says the block is incomplete.
    {"AddObjectFails", "QdBlockDef::AddObject", 2, QdFaultKind::Fail, false, 1, 2},
    {"AddObjectFailsNamed", "QdBlockDef::AddObject", 2, QdFaultKind::Fail, true, 1, 2},
    // An error stops the filling: the coordinate overload's definition keeps what it took, the
    // named overload's own definition never reaches the database.
    {"AddObjectThrows", "QdBlockDef::AddObject", 2, QdFaultKind::Throw, false, 1, 1},
    {"AddObjectThrowsNamed", "QdBlockDef::AddObject", 2, QdFaultKind::Throw, true, 0, 0},
};

class CaptureFaultTest : public BlocksTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CaptureFaultTest, FailureClosesAndLeaksNothing)
{
    const FaultCase f = GetParam();
    AddOrdPt(0.0, 0.0, "BP0");
    for (const int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const int defsBefore = Db().GetBlockDefCount();
        const std::string name = "F" + std::to_string(mode);
        ASSERT_EQ(1, StartDrawBlock(mode));
        std::int32_t ids[3];
        for (int i = 0; i < 3; ++i)
            ids[i] = DrawLine(0, 0, i + 1, 0, -1, -1, false);
        QdFaultArm(f.op, f.nth, f.kind);
        EXPECT_EQ(0, EndBlock(f.named, name.c_str()));
        EXPECT_EQ(1, QdFaultFired());
        QdFaultReset();

        EXPECT_EQ(0, EndBlock(f.named, name.c_str()));  // closed
        EXPECT_EQ(defsBefore + f.defsAfter, Db().GetBlockDefCount());
        const std::vector<QdBlockDef*> defs = DefsNamed(Db(), name.c_str());
        ASSERT_EQ(static_cast<std::size_t>(f.defsAfter), defs.size());
        if (f.defsAfter) {
            EXPECT_EQ(f.objectsAfter, defs[0]->GetObjectCount());
        }
        EXPECT_EQ(0, Orphans(Db()));
        if (mode != 0) {
            for (const std::int32_t id : ids) {
                Extents e;
                EXPECT_TRUE(ObjExtents(id, e)) << id;  // still entities of the drawing
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CaptureFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// Every call position of every host operation EndDrawBlock makes, made to fail and to throw:
// never a leak, always a closed definition, and success only when no fault fired.
TEST_F(BlocksTest, FaultSweepOverEndDrawBlock)
{
    AddOrdPt(0.0, 0.0, "BP0");
    const char* ops[] = {"CQdDataManager::AddBlockDef", "CQdDataManager::GetBlockDef",
                         "QdBlockDef::AddObject"};
    int runs = 0;
    for (const int mode : {0, 1}) {
        for (const bool named : {false, true}) {
            // First pass: how often each operation is reached.
            ASSERT_EQ(1, StartDrawBlock(mode));
            DrawLine(0, 0, 1, 0, -1, -1, false);
            DrawCircle(0, 0, 1, 0, 90, -1, -1, false);
            QdFaultStartCounting();
            ASSERT_EQ(1, EndBlock(named, "S"));
            int calls[3];
            for (int k = 0; k < 3; ++k)
                calls[k] = QdFaultCalls(ops[k]);
            QdFaultReset();
            EXPECT_EQ(1, calls[0]);
            EXPECT_EQ(2, calls[2]);
            EXPECT_EQ(named ? 0 : 1, calls[1]);

            for (int k = 0; k < 3; ++k) {
                for (int n = 1; n <= calls[k]; ++n) {
                    for (const QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
                        SCOPED_TRACE(std::string(ops[k]) + " #" + std::to_string(n) +
                                     (kind == QdFaultKind::Throw ? " throws" : " fails") +
                                     " mode " + std::to_string(mode) + (named ? " named" : ""));
                        ASSERT_EQ(1, StartDrawBlock(mode));
                        DrawLine(0, 0, 1, 0, -1, -1, false);
                        DrawCircle(0, 0, 1, 0, 90, -1, -1, false);
                        QdFaultArm(ops[k], n, kind);
                        const int r = EndBlock(named, "S");
                        const int fired = QdFaultFired();
                        QdFaultReset();
                        EXPECT_EQ(1, fired);
                        EXPECT_EQ(0, r);
                        EXPECT_EQ(0, EndBlock(named, "S"));
                        EXPECT_EQ(0, Orphans(Db()));
                        ++runs;
                    }
                }
            }
        }
    }
    EXPECT_EQ(2 * 2 * (1 + 2) * 2 + 2 * 2, runs);  // AddBlockDef, AddObject x2; GetBlockDef coords
}

}  // namespace
