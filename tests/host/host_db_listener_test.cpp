// The database destroy listeners: who is told, when, and in which order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/qdhost.h"

namespace {

// What one listener saw: the database and how many entities it still held when told.
struct Seen {
    // Copied into a string of its own, so the entry doesn't depend on the context buffer the
    // listener was registered with.
    std::string who;
    const CQdDataManager* db;
    std::size_t entities;
    // Counts objects of the whole program, not of one database, so the tests compare it with a
    // count taken beforehand.
    std::size_t liveObjects;
};
std::vector<Seen> g_seen;

// The context pointer given at registration comes back as who, here a C string naming the
// listener. The counts are read during the call because the database is gone once the test looks
// at them.
void Record(void* who, const CQdDataManager* db)
{
    g_seen.push_back(Seen{static_cast<const char*>(who), db, db->GetEntityCount(), QdLiveObjectCount()});
}

// The listener receives only its context and the database, so its token reaches it through this
// variable, set before any database is destroyed.
int g_selfRemovingToken = 0;
void RemoveItself(void* who, const CQdDataManager* db)
{
    Record(who, db);
    QdRemoveDatabaseDestroyListener(g_selfRemovingToken);
}

QDOBJECTID AddLine(CQdDataManager& db)
{
    QdLine line;
    line.m_ptEnd = QdPoint(1, 1);
    return db.AddToDatabase(&line, 1);
}

TEST(DatabaseDestroyListener, IsToldFirstWhileTheDatabaseIsWholeInOrderOfRegistration)
{
    g_seen.clear();
    static char a[] = "a";
    static char b[] = "b";
    const int ta = QdAddDatabaseDestroyListener(&Record, a);
    const int tb = QdAddDatabaseDestroyListener(&Record, b);
    ASSERT_GT(ta, 0);
    ASSERT_GT(tb, 0);
    EXPECT_NE(ta, tb);
    // Taken before the database exists. AddLine's local line dies on return, so the two additions
    // raise the count by exactly the two stored copies.
    const std::size_t liveBefore = QdLiveObjectCount();
    auto db = std::make_unique<CQdDataManager>();
    ASSERT_NE(AddLine(*db), 0u);
    ASSERT_NE(AddLine(*db), 0u);
    // Kept only to compare addresses after the reset; it must not be dereferenced then.
    const CQdDataManager* address = db.get();
    db.reset();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].who, "a");
    EXPECT_EQ(g_seen[1].who, "b");
    for (const Seen& s : g_seen) {
        EXPECT_EQ(s.db, address);
        EXPECT_EQ(s.entities, 2u) << "told before the content goes";
        EXPECT_EQ(s.liveObjects, liveBefore + 2) << "its entities still live";
    }
    EXPECT_EQ(QdLiveObjectCount(), liveBefore);

    // A removed listener is told nothing.
    QdRemoveDatabaseDestroyListener(ta);
    g_seen.clear();
    { CQdDataManager scoped; }
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].who, "b");
    QdRemoveDatabaseDestroyListener(tb);
    g_seen.clear();
    { CQdDataManager scoped; }
    EXPECT_TRUE(g_seen.empty());
}

TEST(DatabaseDestroyListener, MayRemoveItselfWhileItRunsAndTheOthersAreStillTold)
{
    g_seen.clear();
    static char first[] = "first";
    static char second[] = "second";
    g_selfRemovingToken = QdAddDatabaseDestroyListener(&RemoveItself, first);
    const int t2 = QdAddDatabaseDestroyListener(&Record, second);
    { CQdDataManager db; }
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].who, "first");
    EXPECT_EQ(g_seen[1].who, "second");
    g_seen.clear();
    { CQdDataManager db; }
    // One entry instead of two shows that the removal made during the first destruction lasted.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].who, "second");
    QdRemoveDatabaseDestroyListener(t2);
    QdRemoveDatabaseDestroyListener(12345);  // an unknown token changes nothing
}

TEST(DatabaseDestroyListener, ANullListenerIsRefused)
{
    EXPECT_EQ(QdAddDatabaseDestroyListener(nullptr, nullptr), 0);
}

}  // namespace
