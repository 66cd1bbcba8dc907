// The database manager stack (PushDBMgrIntoStack, PopDBMgrOutFromStack) and the alignment suffix
// of names (ParseNameAndRAlign).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

using core_test::Items;
using core_test::MgrList;

// The pool and the stack a caller keeps, and a way to tell whether a manager still exists: each
// manager gets a marker entity, which goes with its database.
class DbStack : public ::testing::Test {
protected:
    void SetUp() override { CQdDataManager::SetActiveDataManager(nullptr); }
    void TearDown() override
    {
        QdFaultReset();
        DetachDrawManager();
        // Whatever is left in the pool belongs to this test.
        std::vector<CQdDataManager*> left = Items(pool);
        pool.RemoveAll();
        stack.RemoveAll();
        for (CQdDataManager* m : left)
            delete m;
        CQdDataManager::SetActiveDataManager(nullptr);
    }

    CQdDataManager* Push(bool reuse)
    {
        s.PushDBMgrIntoStack(&pool, &stack, cur, reuse);
        CQdDataManager* m = static_cast<CQdDataManager*>(cur);
        if (m && !markers.count(m)) {
            std::unique_ptr<QdLine> line(core_test::NewLine(0, 0, 1, 1));
            markers[m] = m->GetObject(m->AddToDatabase(line.get(), 1));
        }
        return m;
    }
    void Pop() { s.PopDBMgrOutFromStack(&pool, &stack, cur); }
    bool Exists(CQdDataManager* m) { return QdIsLiveObject(markers.at(m)); }
    CQdDataManager* Cur() const { return static_cast<CQdDataManager*>(cur); }

    RadEvadData s;
    MgrList pool;
    MgrList stack;
    void* cur = nullptr;
    std::map<CQdDataManager*, QdObject*> markers;
};

using V = std::vector<CQdDataManager*>;

TEST_F(DbStack, PushOnAnEmptyPoolMakesAManagerEvenWithReuse)
{
    CQdDataManager* m = Push(true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Items(pool), V{m});
    EXPECT_EQ(Items(stack), V{m});
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);  // a push does not activate
}

TEST_F(DbStack, PopKeepsThePoppedManagerForReuse)
{
    CQdDataManager* m1 = Push(false);
    CQdDataManager* m2 = Push(false);
    ASSERT_NE(m1, m2);
    Pop();
    EXPECT_EQ(Items(stack), V{m1});
    EXPECT_EQ(Items(pool), (V{m1, m2}));
    EXPECT_EQ(Cur(), m1);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), m1);
    EXPECT_TRUE(Exists(m2));

    // Reuse pushes the kept manager again without making one.
    EXPECT_EQ(Push(true), m2);
    EXPECT_EQ(Items(pool), (V{m1, m2}));
    EXPECT_EQ(Items(stack), (V{m1, m2}));
    Pop();

    // Without reuse a third is made; the next pop destroys the second and keeps the third.
    CQdDataManager* m3 = Push(false);
    ASSERT_NE(m3, m2);
    EXPECT_EQ(Items(pool), (V{m1, m2, m3}));
    EXPECT_EQ(Items(stack), (V{m1, m3}));
    Pop();
    EXPECT_FALSE(Exists(m2));
    EXPECT_TRUE(Exists(m3));
    EXPECT_EQ(Items(pool), (V{m1, m3}));
    EXPECT_EQ(Items(stack), V{m1});
    EXPECT_EQ(Cur(), m1);
}

TEST_F(DbStack, PopThatEmptiesTheStackDestroysThePool)
{
    CQdDataManager* m1 = Push(false);
    CQdDataManager* m2 = Push(false);
    Pop();
    CQdDataManager::SetActiveDataManager(m1);
    Pop();
    EXPECT_FALSE(Exists(m1));
    EXPECT_FALSE(Exists(m2));
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
}

TEST_F(DbStack, PopOfAnEmptyStackBehavesAsEmptyingIt)
{
    CQdDataManager* m1 = Push(false);
    stack.RemoveAll();
    CQdDataManager::SetActiveDataManager(m1);
    Pop();
    EXPECT_FALSE(Exists(m1));
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
}

TEST_F(DbStack, NullListsChangeNothing)
{
    CQdDataManager* m1 = Push(false);
    CQdDataManager other;
    CQdDataManager::SetActiveDataManager(&other);
    void* before = cur;
    s.PushDBMgrIntoStack(nullptr, &stack, cur, false);
    s.PushDBMgrIntoStack(&pool, nullptr, cur, true);
    s.PopDBMgrOutFromStack(nullptr, &stack, cur);
    s.PopDBMgrOutFromStack(&pool, nullptr, cur);
    EXPECT_EQ(cur, before);
    EXPECT_EQ(Items(pool), V{m1});
    EXPECT_EQ(Items(stack), V{m1});
    EXPECT_TRUE(Exists(m1));
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), &other);
    CQdDataManager::SetActiveDataManager(nullptr);
}

TEST_F(DbStack, FailedPushPushesNothingAndClearsCurrentAndActive)
{
    CQdDataManager* m1 = Push(false);
    CQdDataManager::SetActiveDataManager(m1);
    QdFaultArm("CQdDataManager::CQdDataManager", 1, QdFaultKind::Throw);
    s.PushDBMgrIntoStack(&pool, &stack, cur, false);
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
    EXPECT_EQ(Items(pool), V{m1});
    EXPECT_EQ(Items(stack), V{m1});
    EXPECT_TRUE(Exists(m1));
    QdFaultReset();
    EXPECT_NE(Push(false), nullptr);  // and the next push works
    EXPECT_EQ(stack.GetCount(), 2);
}

// A push with reuse while the pool's last manager is still on the stack would put it there twice
// and let the pops destroy it while stacked: a new manager is made instead.
TEST_F(DbStack, ReuseNeverPushesAManagerThatIsStillOnTheStack)
{
    CQdDataManager* m1 = Push(false);
    CQdDataManager* m2 = Push(false);
    CQdDataManager* m3 = Push(true);
    ASSERT_NE(m3, m2);
    ASSERT_NE(m3, m1);
    EXPECT_EQ(Items(stack), (V{m1, m2, m3}));
    Pop();
    Pop();
    EXPECT_EQ(Items(stack), V{m1});
    EXPECT_EQ(Cur(), m1);
    EXPECT_TRUE(Exists(m1));
    EXPECT_TRUE(Exists(m2));
    EXPECT_FALSE(Exists(m3));
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), m1);
}

// A pop whose current-manager variable does not name the manager pushed last never destroys a
// manager that is still on the stack.
TEST_F(DbStack, PopNeverDestroysAStackedManager)
{
    CQdDataManager* m1 = Push(false);
    CQdDataManager* m2 = Push(false);
    cur = nullptr;
    Pop();
    EXPECT_TRUE(Exists(m1));
    EXPECT_FALSE(Exists(m2));
    EXPECT_EQ(Items(stack), V{m1});
    EXPECT_EQ(Items(pool), V{m1});
    EXPECT_EQ(Cur(), m1);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), m1);
}

// A destroyed manager that was the library's attached database is let go of first, so later
// drawing calls find no database instead of a destroyed one.
TEST_F(DbStack, DestroyingTheAttachedDatabaseDetachesIt)
{
    Push(false);
    CQdDataManager* m2 = Push(false);
    AttachDrawManager(m2);
    Pop();  // m2 is kept for reuse: still attached
    ASSERT_TRUE(Exists(m2));
    EXPECT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    Pop();  // the stack empties: every manager goes
    ASSERT_FALSE(Exists(m2));
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
}

// --- ParseNameAndRAlign ---------------------------------------------------------------------

TEST(ParseNameAndRAlign, Table)
{
    const std::string name = Gbk(u8"名称");
    const struct {
        std::string in;
        int align;
        std::string out;
    } cases[] = {
        {"Name|R", 4, "Name"},
        {"Name|r", 4, "Name"},
        {"Name|L", 1, "Name"},
        {"Name|l", 1, "Name"},
        {"Name|x", 2, "Name"},
        {"Name|", 2, "Name|"},
        {"NameR", 2, "NameR"},
        {"|l", 1, ""},
        {"|R", 4, ""},
        {"||R", 4, "|"},
        {"R", 2, "R"},
        {"|", 2, "|"},
        {"", 2, ""},
        {name + "|R", 4, name},
        {name + "|L", 1, name},
        {name, 2, name},
        // A double-byte character whose trail byte is '|' is no bar, and is never cut.
        {"X\x81\x7C" "R", 2, "X\x81\x7C" "R"},
        {"\x81\x7C" "L", 2, "\x81\x7C" "L"},
        {"\x81\x7C" "|L", 1, "\x81\x7C"},
        // The last character must be a single byte: a double-byte one after a bar is no suffix.
        {"A|\xB0\xA1", 2, "A|\xB0\xA1"},
        {"A|\xB0R", 2, "A|\xB0R"},
    };
    RadEvadData s;
    for (const auto& c : cases) {
        CString text(c.in.c_str());
        EXPECT_EQ(s.ParseNameAndRAlign(text), c.align) << core_test::Shown(c.in);
        EXPECT_EQ(text.str(), c.out) << core_test::Shown(c.in);
    }
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 21u);
}

}  // namespace
