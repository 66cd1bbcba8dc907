// Deletion by ID with its messages, and deletion of every entity of the database in one batch.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/edit_helpers.h"
#include "support/fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// The expected trace text when DeleteObject does not find the ID. Tests compare it with a whole
// trace entry, so the Gbk conversion, the sign of a negative ID and the closing newline all count.
std::string DeleteLookupMessage(int id)
{
    return Gbk(u8"REDIDAZIDEVEDA: 查询失败，删除第" + std::to_string(id) + u8"号实体失败!\n");
}

// The counterpart for a missing database. It names the ID as well, so a test can tell which
// refusal was traced and for which call.
std::string DeleteNoDbMessage(int id)
{
    return Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空，删除第" + std::to_string(id) + u8"号实体失败!\n");
}

// True when no ID-based call finds anything under id any more.
void ExpectIdNamesNothing(std::int32_t id)
{
    // Four different start values make a write into an output argument visible: a must still be 11
    // after the refused GetObjRect.
    double a = 11, b = 12, c = 13, d = 14;
    EXPECT_EQ(GetObjRect(a, b, c, d, id), 0);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(FetchPointE(id, a, b), 0);
    EXPECT_EQ(SetColor(id, 3), 0);
    EXPECT_EQ(HighLight(id, 3, true), 0);
    EXPECT_EQ(MoveTo(1.0, 1.0, id), 0);
}

TEST_F(DrawingTest, DeleteObjectRefusesIdsTheRegistryDoesNotYield)
{
    // The ID is asserted to be 1 because the list below relies on it: 2 is then the first ID not
    // yet issued.
    const std::int32_t id = DrawLine(0, 0, 1, 1, -1, -1, false);
    ASSERT_EQ(id, 1);
    ClearTrace();
    for (int bad : {0, -5, 2, 1000}) {
        SCOPED_TRACE(bad);
        ClearTrace();
        // Counting calls of the database's own DeleteObject shows that the refusal comes from the
        // lookup, before the database is asked.
        QdFaultStartCounting();
        EXPECT_EQ(DeleteObject(bad), 0);
        EXPECT_EQ(QdFaultCalls("CQdDataManager::DeleteObject"), 0);
        // The fatal assertion ends the test here if nothing was traced, so indexing entry 0 stays
        // within the vector.
        ASSERT_EQ(TraceLines().size(), 1u);
        EXPECT_EQ(TraceLines()[0], DeleteLookupMessage(bad));
    }
    EXPECT_EQ(db()->GetEntityCount(), 1u);
}

TEST_F(DrawingTest, DeleteObjectDeletesOnceThenTracesTheLookupMessage)
{
    const std::int32_t keep = DrawLine(0, 0, 1, 1, -1, -1, false);
    const std::int32_t id = DrawPointE(3, 4, 0, 0.0, -1, -1, false);
    // The pointer has to be fetched before the deletion, since the ID leads nowhere afterwards.
    QdObject* point = Entity(id);
    ASSERT_NE(point, nullptr);
    ClearTrace();

    EXPECT_EQ(DeleteObject(id), 1);
    EXPECT_EQ(db()->GetEntityCount(), 1u);
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_EQ(SeekObject(point), -1);  // the former pointer is only compared
    ExpectIdNamesNothing(id);

    ClearTrace();
    EXPECT_EQ(DeleteObject(id), 0);
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], DeleteLookupMessage(id));

    // The other entity is untouched and new IDs go on from the counter.
    EXPECT_NE(Entity(keep), nullptr);
    // IDs are not reused. With the line as 1 and the deleted point as 2, the next line gets 3.
    EXPECT_EQ(DrawLine(0, 0, 2, 2, -1, -1, false), id + 1);
}

TEST_F(DrawingTest, DeleteObjectWithoutDatabaseKeepsTheIdRegistered)
{
    const std::int32_t id = DrawLine(0, 0, 1, 1, -1, -1, false);
    ClearTrace();
    // Detaching leaves the database object and its entities in place, so db() can still be
    // inspected and attached again below.
    DetachDrawManager();
    EXPECT_EQ(DeleteObject(id), 0);
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], DeleteNoDbMessage(id));
    ClearTrace();
    // An ID that could never be valid still gets the database message, which shows that the
    // database is checked before the ID.
    EXPECT_EQ(DeleteObject(-3), 0);
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], DeleteNoDbMessage(-3));

    AttachDrawManager(db());
    EXPECT_EQ(db()->GetEntityCount(), 1u);
    EXPECT_EQ(Entity(id) != nullptr, true);
    // The refused attempt must not have used up the registration: the same ID deletes its entity
    // once the database is back.
    EXPECT_EQ(DeleteObject(id), 1);
    EXPECT_EQ(db()->GetEntityCount(), 0u);
}

TEST_F(DrawingTest, DeletionMessagesOnlyWhileTracing)
{
    const std::int32_t id = DrawLine(0, 0, 1, 1, -1, -1, false);
    ClearTrace();
    // With tracing off, one lookup refusal and two missing-database refusals must leave no trace.
    // The return values stay 0 regardless of the mode.
    g_DebugMode = 0;
    EXPECT_EQ(DeleteObject(0), 0);
    DetachDrawManager();
    EXPECT_EQ(DeleteObject(id), 0);
    EXPECT_EQ(DelObjects(), 0);
    EXPECT_TRUE(TraceLines().empty());
    // The same DelObjects call now traces, so the silence above came from the mode and not from
    // the call.
    g_DebugMode = 2;
    EXPECT_EQ(DelObjects(), 0);
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空!\n"));
}

TEST_F(DrawingTest, RefusedDatabaseDeletionStillDropsTheId)
{
    const std::int32_t id = DrawLine(0, 0, 1, 1, -1, -1, false);
    ClearTrace();
    // Makes the first DeleteObject call on the database fail by its return value. The library then
    // returns 0 without tracing, as the ID itself was found.
    QdFaultArm("CQdDataManager::DeleteObject", 1);
    EXPECT_EQ(DeleteObject(id), 0);
    QdFaultReset();
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_EQ(db()->GetEntityCount(), 1u);  // the database kept it
    ExpectIdNamesNothing(id);               // but the ID is gone
}

TEST_F(DrawingTest, DeleteObjectDeletesFromTheDatabaseThatHoldsTheEntity)
{
    // The same object identifier names the first entity of each database; deleting an ID of the
    // first database while the second is attached must not delete the second's entity.
    const std::int32_t first = DrawLine(0, 0, 1, 1, -1, -1, false);
    CQdDataManager other;
    // From here on new entities go to the second database, while the ID in first still belongs to
    // an entity of the fixture's.
    AttachDrawManager(&other);
    const std::int32_t second = DrawLine(5, 5, 6, 6, -1, -1, false);
    // Precondition of the test: without equal object identifiers, a deletion in the wrong database
    // could not hit the second entity.
    ASSERT_EQ(EntityOfId(other, second)->GetObjectID(), Entity(first)->GetObjectID());

    EXPECT_EQ(DeleteObject(first), 1);
    EXPECT_EQ(db()->GetEntityCount(), 0u);
    EXPECT_EQ(other.GetEntityCount(), 1u);
    EXPECT_NE(EntityOfId(other, second), nullptr);
    // Detach before other goes out of scope, or the library would be left attached to a destroyed
    // database.
    DetachDrawManager();
}

// Records, for every entity destroyed, its address and the batch level of the database then.
struct DestroyLog {
    CQdDataManager* db;
    std::map<const QdObject*, int> destroyed;  // entity -> how often
    std::vector<int> levels;
    // Static because the listener is registered as a plain function with a context pointer, and
    // that context is the log itself. The entity's address serves just as a map key and is not
    // dereferenced.
    static void OnDestroy(void* c, const QdObject* o)
    {
        DestroyLog* log = static_cast<DestroyLog*>(c);
        ++log->destroyed[o];
        // Read while the deletion is still running, so a level of 1 means the entity died inside
        // exactly one open batch.
        log->levels.push_back(log->db->GetModifyLevel());
    }
};

TEST_F(DrawingTest, DelObjectsDeletesEveryEntityOfEveryClassOnceInOneBatch)
{
    // Registered entities of several kinds, many of one class, and entities the library never
    // registered, on a frozen and a hidden layer too.
    std::vector<std::int32_t> ids;
    // Many entities of one class would expose a traversal that loses its place while entities are
    // being deleted: some would survive.
    for (int i = 0; i < 40; ++i)
        ids.push_back(DrawLine(i, 0, i, 10, -1, -1, false));
    ids.push_back(DrawCircle(0, 0, 5, 0, 360, -1, -1, false));
    ids.push_back(DrawPointE(1, 2, 0, 0.0, -1, -1, false));
    ids.push_back(DrawTempPt(3, 4, -1, -1, true));
    ids.push_back(DrawTextA(0, 0, "abc", 2.5, 0, -1));
    ids.push_back(DrawLeader(0, 0, 5, 5, 0, -1, 0, 0, 0, -1, 0, "", 0, 0, "t", false));
    for (std::int32_t id : ids)
        ASSERT_GT(id, 0);
    const unsigned int frozen = CreateFrozenLayer("frozen");
    ASSERT_NE(frozen, 0u);
    // Added directly to the database and not through a drawing call, so it has no ID. DelObjects
    // must therefore walk the database, not the registered IDs.
    QdLine loose;
    loose.m_ptEnd = QdPoint(1, 1);
    loose.SetLayerID(frozen);
    ASSERT_NE(db()->AddToDatabase(&loose, 1), 0u);
    CQdPointE loosePt;
    loosePt.SetLayerID(77);  // a layer ID that names no layer
    ASSERT_NE(db()->AddToDatabase(&loosePt, 1), 0u);
    std::vector<QdObject*> before = AllEntities(*db());
    // 45 drawn entities and the two loose ones make 47, the number of deletions expected below.
    ASSERT_EQ(before.size(), ids.size() + 2);
    const int layers = db()->GetLayerCount();
    AddOrdPt(7, 8, "P");
    ClearTrace();

    DestroyLog log{db(), {}, {}};
    // The listener holds the address of log, so it has to be removed before log goes out of scope.
    const int token = QdAddDestroyListener(&DestroyLog::OnDestroy, &log);
    QdFaultStartCounting();
    EXPECT_EQ(DelObjects(), 1);
    QdRemoveDestroyListener(token);

    EXPECT_EQ(QdFaultCalls("CQdDataManager::StartModify"), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::EndModify"), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::DeleteObject"), static_cast<int>(before.size()));
    EXPECT_EQ(db()->GetEntityCount(), 0u);
    EXPECT_EQ(db()->GetModifyLevel(), 0);
    ASSERT_EQ(log.destroyed.size(), before.size());
    // Together with the equal sizes above, one destruction per known address proves that nothing
    // was missed, repeated or added. Checking count first keeps operator[] from inserting an entry
    // for a missing address.
    for (QdObject* o : before)
        EXPECT_EQ(log.destroyed.count(o) ? log.destroyed[o] : 0, 1);
    for (int level : log.levels)
        EXPECT_EQ(level, 1);
    EXPECT_TRUE(TraceLines().empty());

    // Tables and named points stay; no old ID finds anything; the counter goes on.
    EXPECT_EQ(db()->GetLayerCount(), layers);
    double x = 0, y = 0;
    EXPECT_EQ(GetOrdPt(x, y, "P"), 1);
    for (std::int32_t id : ids) {
        SCOPED_TRACE(id);
        ExpectIdNamesNothing(id);
        ClearTrace();
        EXPECT_EQ(DeleteObject(id), 0);
        ASSERT_EQ(TraceLines().size(), 1u);
        EXPECT_EQ(TraceLines()[0], DeleteLookupMessage(id));
    }
    // The loose entities took no ID and the mass deletion does not reset the counter, so numbering
    // continues right after the last drawn entity.
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), ids.back() + 1);
}

TEST_F(DrawingTest, DelObjectsOnAnEmptyDatabaseOpensAndClosesOneBatch)
{
    QdFaultStartCounting();
    // Nothing to delete still counts as success, and the batch is opened and closed in balance.
    EXPECT_EQ(DelObjects(), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::StartModify"), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::EndModify"), 1);
    EXPECT_EQ(db()->GetModifyLevel(), 0);
}

TEST_F(DrawingTest, DelObjectsWithoutDatabaseOpensNoBatch)
{
    // One entity is present, so the unchanged count at the end shows that nothing was deleted
    // behind the missing attachment.
    DrawLine(0, 0, 1, 1, -1, -1, false);
    ClearTrace();
    DetachDrawManager();
    QdFaultStartCounting();
    EXPECT_EQ(DelObjects(), 0);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::StartModify"), 0);
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空!\n"));
    EXPECT_EQ(db()->GetEntityCount(), 1u);
}

TEST_F(DrawingTest, DelObjectsPassesAHostErrorOnAndClosesItsBatch)
{
    for (int i = 0; i < 3; ++i)
        DrawLine(i, 0, i, 1, -1, -1, false);
    // The second of three deletions throws. The first has already happened, which leaves 3 - 1 = 2
    // entities.
    QdFaultArm("CQdDataManager::DeleteObject", 2, QdFaultKind::Throw);
    EXPECT_THROW(DelObjects(), QdHostError);
    QdFaultReset();
    // The batch must be closed on the way out of the exception too, or the database would stay at
    // level 1.
    EXPECT_EQ(db()->GetModifyLevel(), 0);
    EXPECT_EQ(db()->GetEntityCount(), 2u);  // the first deletion stays done
}

}  // namespace
