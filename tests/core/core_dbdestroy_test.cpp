// A database destroyed while attached detaches itself, whichever way it goes: the end of its
// scope, delete, a pop of the manager stack, or the caller destroying a manager that the stack
// holds. Every later call then behaves as with no database attached, and the destroyed
// database's entities are never reached through their old IDs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "radevad/radevad.h"

namespace {

using core_test::Items;
using core_test::MgrList;

const char kNoDb[] = "no database is attached";

// Counts the destruction of every database (the host's own listener), so that a test can tell
// that a database went exactly once.
class DbGone : public ::testing::Test {
protected:
    static void Count(void* self, const CQdDataManager* db) { ++static_cast<DbGone*>(self)->m_destroyed[db]; }

    void SetUp() override
    {
        g_DebugMode = 0;
        m_token = QdAddDatabaseDestroyListener(&Count, this);
        ASSERT_GT(m_token, 0);
        CQdDataManager::SetActiveDataManager(nullptr);
    }
    void TearDown() override
    {
        DetachDrawManager();
        for (CQdDataManager* m : Items(m_pool))
            delete m;
        m_pool.RemoveAll();
        m_stack.RemoveAll();
        QdRemoveDatabaseDestroyListener(m_token);
    }

    int Destroyed(const CQdDataManager* db) const
    {
        auto it = m_destroyed.find(db);
        return it == m_destroyed.end() ? 0 : it->second;
    }

    // Pushes onto the fixture's stack (with reuse, the manager kept by a pop if there is one) and
    // gives the manager now current.
    CQdDataManager* Push(bool reuse)
    {
        m_s.PushDBMgrIntoStack(&m_pool, &m_stack, m_cur, reuse);
        return static_cast<CQdDataManager*>(m_cur);
    }
    void Pop() { m_s.PopDBMgrOutFromStack(&m_pool, &m_stack, m_cur); }

    // Draws one of each common kind into the attached database and returns their IDs.
    static std::vector<std::int32_t> DrawSome()
    {
        std::vector<std::int32_t> ids = {
            DrawLine(0, 0, 10, 0, -1, -1, false),
            DrawCircle(5, 5, 2, 0, 360, -1, -1, false),
            DrawTextA(1, 1, "T", 3, 0, -1),
            DrawPointE(2, 2, 1, 0.5, -1, -1, false),
        };
        for (std::int32_t id : ids)
            EXPECT_GT(id, 0);
        return ids;
    }

    // After a database was destroyed while attached: every call fails as with no database, and
    // the reason says so.
    static void ExpectDetached(const std::vector<std::int32_t>& oldIds)
    {
        const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
            {"DrawLine", [] { return DrawLine(0, 0, 1, 1, -1, -1, false) == 0; }},
            {"DrawImage", [] { return DrawImage(0, 0, "x.png") == 0; }},
            {"MoveTo", [&] { return MoveTo(1, 1, oldIds[0]) == 0; }},
            {"SetColor", [&] { return SetColor(oldIds[1], 1) == 0; }},
            {"DeleteObject", [&] { return DeleteObject(oldIds[2]) == 0; }},
            {"GetObjRect", [&] { double a, b, c, d; return GetObjRect(a, b, c, d, oldIds[0]) == 0; }},
            {"FetchPointE", [&] { double x, y; return FetchPointE(oldIds[3], x, y) == 0; }},
            {"DelObjects", [] { return DelObjects() == 0; }},
            {"InitLayer", [] { return InitLayer() == 0; }},
            {"StartDrawBlock", [] { return StartDrawBlock(0) == 0; }},
            {"SaveFile", [] { return SaveFile("", "never") == 0; }},
        };
        ASSERT_EQ(calls.size(), 11u);
        for (const auto& c : calls) {
            SCOPED_TRACE(c.first);
            EXPECT_TRUE(c.second());
            const std::string text = GetLastErrorText();
            EXPECT_EQ(text.rfind(std::string(c.first) + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(kNoDb), std::string::npos) << text;
        }
        // The old IDs name nothing, whatever database is attached now.
        CQdDataManager other;
        AttachDrawManager(&other);
        for (std::int32_t id : oldIds) {
            EXPECT_EQ(MoveTo(1, 1, id), 0) << id;
            EXPECT_NE(std::string(GetLastErrorText()).find("no entity has ID " + std::to_string(id)), std::string::npos);
        }
        const std::int32_t fresh = DrawLine(0, 0, 1, 1, -1, -1, false);
        EXPECT_GT(fresh, oldIds.back()) << "IDs are never issued twice";
        DetachDrawManager();
    }

    RadEvadData m_s;
    MgrList m_pool;
    MgrList m_stack;
    void* m_cur = nullptr;
    std::map<const CQdDataManager*, int> m_destroyed;
    int m_token = 0;
};

// The way users write it: a database on the stack, attached, going out of scope.
TEST_F(DbGone, AtTheEndOfItsScope)
{
    std::vector<std::int32_t> ids;
    {
        CQdDataManager db;
        AttachDrawManager(&db);
        ids = DrawSome();
    }
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);  // a use after scope before the fix
    ExpectDetached(ids);
}

TEST_F(DbGone, ByDelete)
{
    CQdDataManager* db = new CQdDataManager;
    AttachDrawManager(db);
    const std::vector<std::int32_t> ids = DrawSome();
    delete db;
    EXPECT_EQ(Destroyed(db), 1);
    ExpectDetached(ids);
}

// With tracing on, the calls trace their own no-database messages, as without any database.
TEST_F(DbGone, TracesTheMessagesOfNoDatabase)
{
    std::vector<std::string> lines;
    QdSetTraceSink([](void* self, const char* t) { static_cast<std::vector<std::string>*>(self)->push_back(t); }, &lines);
    g_DebugMode = 1;
    {
        CQdDataManager db;
        AttachDrawManager(&db);
    }
    EXPECT_EQ(DelObjects(), 0);
    g_DebugMode = 0;
    QdSetTraceSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // REDIDAZIDEVEDA: 数据库指针为空!\n
    EXPECT_EQ(lines[0], "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5!\n");
}

// Another database's destruction leaves the attached one attached.
TEST_F(DbGone, AnotherDatabaseGoingLeavesTheAttachedOne)
{
    CQdDataManager kept;
    AttachDrawManager(&kept);
    { CQdDataManager other; }
    delete new CQdDataManager;
    EXPECT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    EXPECT_EQ(kept.GetEntityCount(), 1u);
}

// A block capture in a non-zero mode holds entities of the destroyed database: they are dropped
// from it, and the capture can still be ended in another database.
TEST_F(DbGone, WhileABlockCaptureHoldsItsEntities)
{
    std::vector<std::int32_t> ids;
    {
        CQdDataManager db;
        AttachDrawManager(&db);
        ASSERT_EQ(StartDrawBlock(1), 1);
        ids = DrawSome();
    }
    CQdDataManager other;
    AttachDrawManager(&other);
    ASSERT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
    ASSERT_EQ(other.GetBlockDefCount(), 1);
    EXPECT_EQ(other.GetBlockDefAt(0)->GetObjectCount(), 0) << "no entity of the destroyed database";
}

// The pop that empties the stack destroys the attached top.
TEST_F(DbGone, ByThePopThatEmptiesTheStack)
{
    CQdDataManager* a = Push(false);
    ASSERT_NE(a, nullptr);
    AttachDrawManager(a);
    const std::vector<std::int32_t> ids = DrawSome();
    Pop();
    EXPECT_EQ(Destroyed(a), 1);
    EXPECT_TRUE(m_pool.IsEmpty());
    ExpectDetached(ids);
}

// A pop that drops the manager kept for reuse destroys it while it is attached.
TEST_F(DbGone, ByAPopThatDropsTheKeptManager)
{
    CQdDataManager* a = Push(false);
    CQdDataManager* b = Push(false);
    Pop();  // b is kept for reuse
    ASSERT_EQ(Destroyed(b), 0);
    AttachDrawManager(b);
    const std::vector<std::int32_t> ids = DrawSome();
    CQdDataManager* c = Push(false);  // c, beside the kept b
    Pop();  // drops b, keeps c
    EXPECT_EQ(Destroyed(b), 1);
    EXPECT_EQ(Items(m_pool), (std::vector<CQdDataManager*>{a, c}));
    EXPECT_EQ(Items(m_stack), (std::vector<CQdDataManager*>{a}));
    ExpectDetached(ids);
}

// The caller deletes the attached top of the stack: the library lets go of it, and the next pop
// drops it from both lists without destroying it a second time.
TEST_F(DbGone, TheTopOfTheStackDeletedByTheCaller)
{
    CQdDataManager* a = Push(false);
    CQdDataManager* b = Push(false);
    AttachDrawManager(b);
    const std::vector<std::int32_t> ids = DrawSome();
    delete b;
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    Pop();
    EXPECT_EQ(Destroyed(b), 1) << "destroyed once, by the caller";
    EXPECT_EQ(Destroyed(a), 0);
    EXPECT_EQ(Items(m_pool), (std::vector<CQdDataManager*>{a}));
    EXPECT_EQ(Items(m_stack), (std::vector<CQdDataManager*>{a}));
    EXPECT_EQ(m_cur, a);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), a);
    ExpectDetached(ids);
    // The stack goes on working: a push with reuse makes a new manager (nothing is kept).
    CQdDataManager* c = Push(true);
    EXPECT_NE(c, a);
    EXPECT_EQ(Items(m_stack), (std::vector<CQdDataManager*>{a, c}));
    const int cBefore = Destroyed(c);  // 1 when c took b's address
    Pop();
    Pop();
    EXPECT_EQ(Destroyed(a), 1);
    EXPECT_EQ(Destroyed(c), cBefore + 1);
    EXPECT_TRUE(m_pool.IsEmpty());
    EXPECT_TRUE(m_stack.IsEmpty());
}

// The caller deletes the manager kept for reuse, then a new database takes its address: the
// push with reuse does not push the stale entry, and nothing is destroyed twice.
TEST_F(DbGone, TheKeptManagerDeletedByTheCallerAndItsAddressReused)
{
    CQdDataManager* a = Push(false);
    CQdDataManager* b = Push(false);
    Pop();  // b kept
    AttachDrawManager(b);
    delete b;
    std::unique_ptr<CQdDataManager> mine(new CQdDataManager);  // likely at b's old address
    CQdDataManager* c = Push(true);
    EXPECT_NE(c, mine.get()) << "the caller's own database is never pushed";
    EXPECT_EQ(Items(m_stack), (std::vector<CQdDataManager*>{a, c}));
    EXPECT_EQ(Items(m_pool), (std::vector<CQdDataManager*>{a, c}));
    Pop();
    Pop();
    EXPECT_EQ(Destroyed(b), 1) << "b went once, by the caller; the caller's own database is left alone";
    EXPECT_EQ(Destroyed(a), 1);
    EXPECT_EQ(Destroyed(c), 1);
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0) << "b was attached when it went";
    AttachDrawManager(mine.get());
    EXPECT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    EXPECT_EQ(mine->GetEntityCount(), 1u);
    DetachDrawManager();
}

}  // namespace
