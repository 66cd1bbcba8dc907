// The library entry of a program that links the library directly, and the attachment of the host
// database.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core_fixture.h"
#include "platform/afxmodule.h"
#include "radevad/radevad.h"

namespace {

class Attachment : public core_test::AttachedDb {};

HINSTANCE LibraryHandle() { return AfxModuleHandleOf(reinterpret_cast<const void*>(&AttachDrawManager)); }

// Recorded while this program's own static objects are built, that is before main and before any
// call into the library: the library's entry has already run and reported success, which it does
// only once the drawing state and the sheet settings are built.
struct AtStaticInit {
    int entryResult = -2;
    BOOL chained = FALSE;
    AtStaticInit()
    {
        entryResult = AfxGetModuleEntryResult(LibraryHandle());
        chained = AfxIsModuleChained(LibraryHandle());
    }
};
const AtStaticInit g_atStaticInit;

TEST(LibraryEntry, RanBeforeTheProgramsOwnStaticObjects)
{
    ASSERT_NE(LibraryHandle(), nullptr);
    EXPECT_EQ(g_atStaticInit.entryResult, 1);
    EXPECT_TRUE(g_atStaticInit.chained);
    EXPECT_TRUE(AfxIsModuleChained(LibraryHandle()));
}

// The first calls of the process: no database is attached, and the drawing state has its built
// state (default attributes, no origin, no points, IDs from 1).
TEST(LibraryEntry, FirstCallsFindTheBuiltState)
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() != 1)
        GTEST_SKIP() << "needs a process of its own (CTest runs every test alone)";
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    double x = 5.0, y = 6.0;
    EXPECT_EQ(GetOrdPt(x, y, ""), 0);
    EXPECT_EQ(x, 5.0);

    CQdDataManager db;
    AttachDrawManager(&db);
    const std::int32_t id = DrawLine(2, 3, 4, 5, -1, -1, false);
    EXPECT_EQ(id, 1);
    QdIteratorPtr it(db.CreateIterator(&QdLine::classQdLine));
    it->First();
    ASSERT_FALSE(it->IsDone());
    QdLine* line = static_cast<QdLine*>(it->CurrentItem());
    EXPECT_EQ(line->m_ptStart.x, 2.0);  // no origin
    EXPECT_EQ(line->m_ptStart.y, 3.0);
    EXPECT_EQ(line->GetView(), 1u);
    EXPECT_EQ(line->GetStyle(), 1);
    EXPECT_EQ(line->GetLayerID(), 1u);
    EXPECT_EQ(line->GetLineScale(), 1.0);  // the sheet settings' scale quotient
    DetachDrawManager();
}

TEST_F(Attachment, AttachingNullDetaches)
{
    EXPECT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    AttachDrawManager(nullptr);
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    AttachDrawManager(&db);
    EXPECT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    DetachDrawManager();
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    EXPECT_EQ(db.GetEntityCount(), 2u);
}

TEST_F(Attachment, AttachingAnotherDatabaseKeepsTheRegistryAndTheActiveDatabase)
{
    CQdDataManager active;
    CQdDataManager::SetActiveDataManager(&active);
    const std::int32_t first = DrawLine(0, 0, 1, 1, -1, -1, false);
    ASSERT_GT(first, 0);
    QdObject* firstEntity = Entities(&QdLine::classQdLine).at(0);

    CQdDataManager second;
    AttachDrawManager(&second);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), &active);
    EXPECT_EQ(SeekObject(firstEntity), first);
    const std::int32_t next = DrawLine(0, 0, 2, 2, -1, -1, false);
    EXPECT_EQ(next, first + 1);
    EXPECT_EQ(second.GetEntityCount(), 1u);
    EXPECT_EQ(db.GetEntityCount(), 1u);
    AttachDrawManager(&db);
    CQdDataManager::SetActiveDataManager(nullptr);
}

}  // namespace
