// Tests of the host database: storing, fetching, deleting and changing entities, identifiers,
// iterators, the entity dictionary, the live-object table, batches, restoring, exchanging
// content, the active database and the fault points of the database operations.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/qdhost.h"
#include "support/gbk.h"
#include "platform/fault.h"

namespace {

// The arguments run start x, start y, end x, end y. The colour is left as the constructor sets it,
// so a test that compares colours sets its own.
QdLine MakeLine(double x1, double y1, double x2, double y2)
{
    QdLine l;
    l.m_ptStart = QdPoint(x1, y1);
    l.m_ptEnd = QdPoint(x2, y2);
    return l;
}

// Stores a line from (x, 0) to (x + 1, 1) and returns its new identifier, or 0 when the database
// refuses. The local l is only a template and is destroyed on return, so each call also causes one
// destruction that a destroy listener hears.
QDOBJECTID AddLine(CQdDataManager& db, double x)
{
    QdLine l = MakeLine(x, 0, x + 1, 1);
    return db.AddToDatabase(&l, 1);
}

// Like AddLine, the local point is a template that dies on return; only the database's own copy
// lives on.
QDOBJECTID AddPoint(CQdDataManager& db, double x)
{
    CQdPointE p;
    p.m_x = x;
    return db.AddToDatabase(&p, 1);
}

// Adds a layer named name; the database's answer (its new ID, or 0).
unsigned int AddLayer(CQdDataManager& db, const char* name)
{
    QdLayer layer;
    layer.SetName(name);
    return db.AddLayer(&layer);
}

// The identifiers an iterator over cls yields, in order.
std::vector<QDOBJECTID> Walk(const CQdDataManager& db, const QdRuntimeClass* cls)
{
    std::vector<QDOBJECTID> ids;
    // cls must not be null, because CreateIterator answers null for it and the loop below uses the
    // iterator unchecked.
    QdIteratorPtr it(db.CreateIterator(cls));
    // An item can be null while the walk is not done, when the current entity was deleted under
    // it; such steps are skipped.
    for (it->First(); !it->IsDone(); it->Next())
        if (QdObject* o = it->CurrentItem())
            ids.push_back(o->GetObjectID());
    return ids;
}

// gtest builds a new fixture object for each test, so every test starts with its own fresh
// database whose first entity identifier is 1.
class HostDb : public ::testing::Test {
protected:
    // Armed faults live outside the fixture. TearDown also runs after a failed ASSERT has left the
    // test early, so a fault cannot stay armed for the next test.
    void TearDown() override { QdFaultReset(); }
    CQdDataManager db;
};

}  // namespace

TEST_F(HostDb, StoresACopyAndYieldsIt)
{
    QdLine line = MakeLine(1, 2, 3, 4);
    line.SetColor(3);
    const QDOBJECTID id = db.AddToDatabase(&line, 1);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(db.GetEntityCount(), 1u);

    QdObject* stored = nullptr;
    ASSERT_TRUE(db.GetObjectA(id, stored));
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &line);
    ASSERT_TRUE(stored->IsKindOf(&QdLine::classQdLine));
    EXPECT_EQ(static_cast<QdLine*>(stored)->m_ptEnd, QdPoint(3, 4));
    EXPECT_EQ(stored->GetColor(), 3);
    EXPECT_EQ(stored->GetObjectID(), id);
    EXPECT_EQ(stored->GetDatabase(), &db);
    // The serial belongs to the object and not to its content, so the stored copy has one of its
    // own although all else was copied.
    EXPECT_NE(stored->GetSerial(), line.GetSerial());
    // The caller's entity stays the caller's, untouched.
    EXPECT_EQ(line.GetObjectID(), 0u);
    EXPECT_EQ(line.GetDatabase(), nullptr);

    // A recognisable non-null value, compared but never dereferenced. It shows that a failed
    // GetObjectA leaves the caller's pointer as it was instead of setting it to null.
    QdObject* none = reinterpret_cast<QdObject*>(0x1);
    EXPECT_FALSE(db.GetObjectA(99, none));
    EXPECT_EQ(none, reinterpret_cast<QdObject*>(0x1));
    EXPECT_FALSE(db.GetObjectA(0, none));
}

TEST_F(HostDb, RefusesNullAndKindsOutsideTheDictionary)
{
    EXPECT_EQ(db.AddToDatabase(nullptr, 1), 0u);
    QdSymbl symbol;  // a base kind, not an entity kind of the dictionary
    EXPECT_EQ(db.AddToDatabase(&symbol, 1), 0u);
    EXPECT_EQ(db.GetEntityCount(), 0u);
    // A refusal consumes no identifier.
    EXPECT_EQ(AddLine(db, 0), 1u);
}

TEST_F(HostDb, IdentifiersAreNeverReused)
{
    // Declarators are initialised from left to right, so a, b and c get 1, 2 and 3. Lines and
    // points draw from the same counter.
    const QDOBJECTID a = AddLine(db, 0), b = AddPoint(db, 0), c = AddLine(db, 1);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    // The highest identifier goes first. If the next one were worked out from the entities still
    // stored, 3 would come back; the counter gives 4 instead.
    EXPECT_EQ(db.DeleteObject(c), 1);
    EXPECT_EQ(db.DeleteObject(a), 1);
    EXPECT_EQ(db.DeleteObject(a), 0);
    EXPECT_EQ(db.GetObject(a), nullptr);
    EXPECT_EQ(db.GetEntityCount(), 1u);
    EXPECT_EQ(AddLine(db, 2), 4u);
    // GetNextObjectID only looks ahead: 4 has just been issued, so 5 comes next.
    EXPECT_EQ(db.GetNextObjectID(), 5u);
}

TEST_F(HostDb, DeleteDestroysTheStoredEntity)
{
    const QDOBJECTID id = AddLine(db, 0);
    QdObject* stored = db.GetObject(id);
    // Read now, because the pointer must not be dereferenced once the entity is deleted.
    const std::uint64_t serial = stored->GetSerial();
    ASSERT_TRUE(QdIsLiveObject(stored, serial));
    EXPECT_EQ(db.DeleteObject(id), 1);
    // Only the address is looked up. No object is created between the deletion and this check, so
    // nothing new can have taken the same address.
    EXPECT_FALSE(QdIsLiveObject(stored));
    EXPECT_EQ(db.DeleteObject(0), 0);
}

TEST_F(HostDb, AnEntityDestroyedDirectlyIsForgotten)
{
    const QDOBJECTID a = AddLine(db, 0), b = AddLine(db, 1);
    // This goes round DeleteObject. The entity's destruction alone must take it out of the
    // identifier lookup, the count and the class list, or the checks below would meet a dangling
    // pointer.
    delete db.GetObject(a);
    EXPECT_EQ(db.GetObject(a), nullptr);
    EXPECT_EQ(db.GetEntityCount(), 1u);
    EXPECT_EQ(Walk(db, &QdLine::classQdLine), std::vector<QDOBJECTID>{b});
    // The identifier is already gone, so this answers 0 and does not destroy the entity a second
    // time.
    EXPECT_EQ(db.DeleteObject(a), 0);
}

TEST_F(HostDb, ModifyObjectRecordsOrCopiesTheChange)
{
    const QDOBJECTID id = AddLine(db, 0);
    const QDOBJECTID pt = AddPoint(db, 0);
    QdLine* stored = static_cast<QdLine*>(db.GetObject(id));
    const std::uint64_t serial = stored->GetSerial();

    // The stored entity is edited in place and then passed to ModifyObject itself, so there is
    // nothing to copy and the call must keep the edit.
    stored->m_ptEnd = QdPoint(9, 9);
    EXPECT_EQ(db.ModifyObject(id, stored, 0), 1);
    EXPECT_EQ(stored->m_ptEnd, QdPoint(9, 9));

    // A separate entity of the same class is the other way to change one: its geometry and colour
    // are copied into the stored object. That object keeps its address, identifier, database and
    // serial, so pointers held elsewhere stay valid.
    QdLine other = MakeLine(5, 6, 7, 8);
    other.SetColor(5);
    EXPECT_EQ(db.ModifyObject(id, &other, 0), 1);
    EXPECT_EQ(db.GetObject(id), stored);
    EXPECT_EQ(stored->m_ptStart, QdPoint(5, 6));
    EXPECT_EQ(stored->GetColor(), 5);
    EXPECT_EQ(stored->GetObjectID(), id);
    EXPECT_EQ(stored->GetDatabase(), &db);
    EXPECT_EQ(stored->GetSerial(), serial);

    CQdPointE p;
    EXPECT_EQ(db.ModifyObject(id, &p, 0), 0);          // another class
    // The class differs here too, and stored belongs to another identifier.
    EXPECT_EQ(db.ModifyObject(pt, stored, 0), 0);      // the line under the point's identifier
    EXPECT_EQ(db.ModifyObject(77, &other, 0), 0);      // nothing stored there
    EXPECT_EQ(db.ModifyObject(id, nullptr, 0), 0);
}

TEST_F(HostDb, DictionaryHasTheEntityKindsInTheirFixedOrder)
{
    // The comparison goes position by position, so a class that is inserted, removed or moved
    // makes this test fail even if the set of the others is unchanged.
    const std::vector<const QdRuntimeClass*> expected = {
        &QdLine::classQdLine,   &QdCircle::classQdCircle, &QdSText::classQdSText,
        &CQdPointE::classCQdPointE, &QdLeader::classQdLeader, &CQdImage::classCQdImage,
        &QdBlockRef::classQdBlockRef, &QdHatch::classQdHatch, &QdPolyline::classQdPolyline,
        &QdEllipse::classQdEllipse, &QdSpline::classQdSpline,
        &QdMText::classQdMText, &QdDimension::classQdDimension};
    ASSERT_EQ(db.GetEntDicSize(), static_cast<int>(expected.size()));
    for (int i = 0; i < db.GetEntDicSize(); ++i) {
        // The call gets a copy, so the loop counter does not depend on what is done with the
        // argument.
        int index = i;
        EXPECT_EQ(db.GetEntDicAt(index), expected[static_cast<std::size_t>(i)]) << i;
    }
    // One step outside either end: with 13 classes the valid indexes are 0 to 12, so -1 and 13
    // must give null.
    int before = -1, after = db.GetEntDicSize();
    EXPECT_EQ(db.GetEntDicAt(before), nullptr);
    EXPECT_EQ(db.GetEntDicAt(after), nullptr);
}

TEST_F(HostDb, IteratorWalksExactlyOneClassInOrderOfAdding)
{
    // The kinds are interleaved on purpose. The lines get identifiers 1, 3 and 6, so a walk that
    // went by neighbouring identifiers without checking the class would yield strangers.
    const QDOBJECTID l1 = AddLine(db, 0);
    const QDOBJECTID p1 = AddPoint(db, 0);
    const QDOBJECTID l2 = AddLine(db, 1);
    QdCircle circle;
    const QDOBJECTID c1 = db.AddToDatabase(&circle, 1);
    QdLeader leader;
    const QDOBJECTID d1 = db.AddToDatabase(&leader, 1);
    const QDOBJECTID l3 = AddLine(db, 2);

    EXPECT_EQ(Walk(db, &QdLine::classQdLine), (std::vector<QDOBJECTID>{l1, l2, l3}));
    EXPECT_EQ(Walk(db, &CQdPointE::classCQdPointE), std::vector<QDOBJECTID>{p1});
    EXPECT_EQ(Walk(db, &QdCircle::classQdCircle), std::vector<QDOBJECTID>{c1});
    EXPECT_EQ(Walk(db, &QdLeader::classQdLeader), std::vector<QDOBJECTID>{d1});
    // Base classes are not entity kinds of their own.
    EXPECT_TRUE(Walk(db, &QdCurve::classQdCurve).empty());
    EXPECT_TRUE(Walk(db, &QdSymbl::classQdSymbl).empty());
    EXPECT_EQ(db.CreateIterator(nullptr), nullptr);

    // Asking for a class with no entities still gives an iterator, one that is done at once; only
    // a null class gives none.
    QdIteratorPtr it(db.CreateIterator(&QdSText::classQdSText));
    EXPECT_TRUE(it->IsDone());
    EXPECT_EQ(it->CurrentItem(), nullptr);
}

TEST_F(HostDb, DeletingWhileIteratingVisitsEachOnceAndNeverADeletedOne)
{
    std::vector<QDOBJECTID> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(AddLine(db, i));
    std::set<QDOBJECTID> deleted;
    std::vector<QDOBJECTID> visited;
    QdIteratorPtr it(db.CreateIterator(&QdLine::classQdLine));
    // The trace, with identifiers 1 to 10: the visit to 1 also deletes 3, and the visit to 5, the
    // fourth, also deletes 7. The visits are 1, 2, 4, 5, 6, 8, 9 and 10, so eight visits and two
    // deletions ahead account for all ten.
    for (it->First(); !it->IsDone(); it->Next()) {
        QdObject* o = it->CurrentItem();
        ASSERT_NE(o, nullptr);
        const QDOBJECTID id = o->GetObjectID();
        ASSERT_EQ(deleted.count(id), 0u) << "deleted entity returned";
        visited.push_back(id);
        // Delete the current one; every third step also one further ahead.
        ASSERT_EQ(db.DeleteObject(id), 1);
        deleted.insert(id);
        // Deleting the current entity empties the position but does not move the walk; Next still
        // has to be called, and continues from the same place.
        EXPECT_EQ(it->CurrentItem(), nullptr);
        // The range check matters at the seventh visit: the entity is 9, and 11 was never issued.
        if (visited.size() % 3 == 1 && id + 2 <= ids.back() && db.DeleteObject(id + 2))
            deleted.insert(id + 2);
    }
    std::set<QDOBJECTID> unique(visited.begin(), visited.end());
    EXPECT_EQ(unique.size(), visited.size());
    EXPECT_EQ(deleted.size(), ids.size());
    EXPECT_EQ(db.GetEntityCount(), 0u);
}

TEST_F(HostDb, EntitiesAddedDuringAWalkAreNotVisited)
{
    AddLine(db, 0);
    AddLine(db, 1);
    int visited = 0;
    QdIteratorPtr it(db.CreateIterator(&QdLine::classQdLine));
    // The cap of 100 ends the loop if the walk ever follows its own additions, which would
    // otherwise go on without end.
    for (it->First(); !it->IsDone() && visited < 100; it->Next()) {
        ++visited;
        // The stored entity serves as its own template: AddToDatabase makes a copy under a new
        // identifier and leaves the original in place. Two visits therefore turn two lines into
        // four.
        ASSERT_NE(db.AddToDatabase(it->CurrentItem(), 1), 0u);
    }
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(db.GetEntityCount(), 4u);
    // A new walk sees them all.
    it->First();
    // First, called just above, takes in the entities added since the iterator was made, so the
    // same iterator can be used again.
    int all = 0;
    for (; !it->IsDone(); it->Next())
        ++all;
    EXPECT_EQ(all, 4);
}

TEST_F(HostDb, ManyDeletionsKeepTheOrderWithAndWithoutOpenWalks)
{
    std::vector<QDOBJECTID> kept;
    for (int i = 0; i < 2000; ++i)
        AddLine(db, i);
    {
        // An open walk: the class list cannot be compacted under it.
        QdIteratorPtr open(db.CreateIterator(&QdLine::classQdLine));
        // Removes the 500 even identifiers up to 1000 while the iterator is open, which leaves
        // 1500 of the 2000 lines.
        for (QDOBJECTID id = 1; id <= 1000; ++id) {
            if (id % 2 == 0) {
                ASSERT_EQ(db.DeleteObject(id), 1);
            }
        }
        std::size_t n = 0;
        // The iterator was made before the deletions, yet First must skip all the deleted places
        // and count only living lines.
        for (open->First(); !open->IsDone(); open->Next())
            ++n;
        EXPECT_EQ(n, 1500u);
    }
    // The iterator went out of scope above, so these 500 deletions happen with no walk open and
    // the class list may be compacted.
    for (QDOBJECTID id = 1001; id <= 2000; ++id) {
        if (id % 2 == 0) {
            ASSERT_EQ(db.DeleteObject(id), 1);
        }
    }
    // The expected order is the 1000 odd identifiers going up, followed by the line added last,
    // which gets 2001. Compaction must not reorder the survivors.
    for (QDOBJECTID id = 1; id <= 2000; ++id)
        if (id % 2 == 1)
            kept.push_back(id);
    kept.push_back(AddLine(db, -1));
    EXPECT_EQ(Walk(db, &QdLine::classQdLine), kept);
}

TEST_F(HostDb, IteratorOfADestroyedDatabaseIsDone)
{
    auto other = std::make_unique<CQdDataManager>();
    AddLine(*other, 0);
    QdIteratorPtr it(other->CreateIterator(&QdLine::classQdLine));
    // First has not been called: a new iterator already stands on the first entity.
    ASSERT_FALSE(it->IsDone());
    // The iterator outlives its database. It must notice this rather than reach into freed memory,
    // and First and Next must then do nothing.
    other.reset();
    EXPECT_TRUE(it->IsDone());
    EXPECT_EQ(it->CurrentItem(), nullptr);
    it->First();
    it->Next();
    EXPECT_TRUE(it->IsDone());
}

TEST_F(HostDb, IteratorPtrReleasesOnReassignAndRelease)
{
    QdIteratorPtr it(db.CreateIterator(&QdLine::classQdLine));
    EXPECT_TRUE(static_cast<bool>(it));
    it = db.CreateIterator(&QdCircle::classQdCircle);
    EXPECT_TRUE(static_cast<bool>(it));
    // Release leaves the pointer empty, so its destructor at the end of the test has nothing left
    // to let go of.
    it.Release();
    EXPECT_FALSE(static_cast<bool>(it));
    EXPECT_EQ(it.get(), nullptr);
}

TEST_F(HostDb, BatchesNest)
{
    // With no batch open, EndModify answers 0 and the level stays at 0 instead of dropping to -1;
    // otherwise the next StartModify would not answer 1.
    EXPECT_EQ(db.EndModify(), 0);
    // StartModify returns the depth after opening, EndModify the depth that remains. A 0 from
    // EndModify thus means either that the outermost batch closed or that none was open.
    EXPECT_EQ(db.StartModify(1), 1);
    EXPECT_EQ(db.StartModify(1), 2);
    EXPECT_EQ(db.GetModifyLevel(), 2);
    EXPECT_EQ(db.EndModify(), 1);
    EXPECT_EQ(db.EndModify(), 0);
    EXPECT_EQ(db.EndModify(), 0);
    EXPECT_EQ(db.GetModifyLevel(), 0);
}

TEST(HostActiveDb, SetGetAndForgottenWhenDestroyed)
{
    // The active database is shared by the whole process, so this also needs every earlier test to
    // have left none set.
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
    auto db = std::make_unique<CQdDataManager>();
    CQdDataManager::SetActiveDataManager(db.get());
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), db.get());
    CQdDataManager::SetActiveDataManager(nullptr);
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
    CQdDataManager::SetActiveDataManager(db.get());
    // Destroying the active database must clear the pointer to it, or later callers would get a
    // dangling one.
    db.reset();
    EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
}

// --- Live-object table -----------------------------------------------------------------------

namespace {
// Filled by LogDestroy through its context pointer. The addresses in seen are kept for comparing
// only, since the objects are gone soon after the call.
struct DestroyLog {
    std::vector<const QdObject*> seen;
    int liveDuringCall = 0;
};
void LogDestroy(void* ctx, const QdObject* obj)
{
    auto* log = static_cast<DestroyLog*>(ctx);
    log->seen.push_back(obj);
    // The listener runs while the object is still in the live table, so this count should equal
    // the number of calls.
    if (QdIsLiveObject(obj))
        ++log->liveDuringCall;
}
}  // namespace

TEST(HostLiveObjects, SerialsAreUniqueAndAddressesForgotten)
{
    // Objects made elsewhere may be alive already, so counts are compared with this base and not
    // with zero.
    const std::size_t base = QdLiveObjectCount();
    // Building both lines in one buffer guarantees that they share an address, which two ordinary
    // allocations would not.
    alignas(QdLine) unsigned char storage[sizeof(QdLine)];
    QdLine* first = new (storage) QdLine;
    const std::uint64_t s1 = first->GetSerial();
    EXPECT_EQ(QdLiveSerial(storage), s1);
    EXPECT_TRUE(QdIsLiveObject(storage, s1));
    EXPECT_EQ(QdLiveObjectCount(), base + 1);
    // An object made by placement new is ended by calling its destructor; the storage is not freed
    // and is used again below.
    first->~QdLine();
    // 0 is the answer for an address where no object lives, so no real serial may be 0.
    EXPECT_EQ(QdLiveSerial(storage), 0u);
    EXPECT_FALSE(QdIsLiveObject(storage));
    EXPECT_EQ(QdLiveObjectCount(), base);

    // A new object at the same address is a different one.
    QdLine* second = new (storage) QdLine;
    EXPECT_TRUE(QdIsLiveObject(storage));
    EXPECT_FALSE(QdIsLiveObject(storage, s1));
    // The address alone cannot tell the second object from the first. The serial can, because it
    // grows with each object: a remembered address and serial pair goes stale when the object
    // dies.
    EXPECT_GT(second->GetSerial(), s1);
    second->~QdLine();
    EXPECT_FALSE(QdIsLiveObject(nullptr));
}

TEST(HostLiveObjects, TableHoldsManyObjects)
{
    const std::size_t base = QdLiveObjectCount();
    std::vector<std::unique_ptr<CQdPointE>> v;
    for (int i = 0; i < 100000; ++i)
        v.push_back(std::make_unique<CQdPointE>());
    EXPECT_EQ(QdLiveObjectCount(), base + v.size());
    // Remove every other one, then check each answer.
    for (std::size_t i = 0; i < v.size(); i += 2)
        v[i].reset();
    std::size_t live = 0;
    // The odd indexes are the 50000 survivors. Each must still be found with its right serial
    // after as many removals between them.
    for (std::size_t i = 1; i < v.size(); i += 2)
        live += QdIsLiveObject(v[i].get(), v[i]->GetSerial()) ? 1 : 0;
    EXPECT_EQ(live, v.size() / 2);
    EXPECT_EQ(QdLiveObjectCount(), base + v.size() / 2);
}

TEST(HostLiveObjects, ListenerIsCalledOncePerDestruction)
{
    DestroyLog log;
    const int token = QdAddDestroyListener(LogDestroy, &log);
    ASSERT_GT(token, 0);
    EXPECT_EQ(QdAddDestroyListener(nullptr, nullptr), 0);
    {
        // The inner scope makes the database's own destruction happen while the listener is still
        // registered.
        CQdDataManager db;
        const QDOBJECTID a = AddLine(db, 0);
        AddPoint(db, 0);
        AddLine(db, 1);
        log.seen.clear();  // the templates of AddLine and AddPoint went already
        log.liveDuringCall = 0;
        // The address is taken before the deletion, because afterwards GetObject answers null for
        // this identifier.
        const QdObject* pa = db.GetObject(a);
        ASSERT_EQ(db.DeleteObject(a), 1);
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_EQ(log.seen[0], pa);
        // A deletion that finds nothing destroys nothing, so the log must not grow.
        EXPECT_EQ(db.DeleteObject(a), 0);
        EXPECT_EQ(log.seen.size(), 1u);
    }
    // The database's two remaining entities, each once.
    EXPECT_EQ(log.seen.size(), 3u);
    // The three entities were alive together and so have three different addresses; a smaller set
    // would mean that one was reported twice.
    EXPECT_EQ(std::set<const QdObject*>(log.seen.begin(), log.seen.end()).size(), 3u);
    EXPECT_EQ(log.liveDuringCall, 3);

    // The listener must go before log does, as it writes through the pointer to this local.
    QdRemoveDestroyListener(token);
    { QdLine gone; }
    EXPECT_EQ(log.seen.size(), 3u);
}

// A database that destroys its entities many at once announces them ahead: each announced entity
// is live when announced, announced once, and destroyed afterwards; an announcement changes
// nothing, and a removed listener hears no more announcements.
TEST(HostLiveObjects, EntitiesDestroyedTogetherAreAnnouncedAhead)
{
    // Both callbacks append to one list, so the order of announcements and destructions can be
    // compared by position.
    struct Log {
        std::vector<std::pair<char, const QdObject*>> events;  // 'a' announced, 'd' destroyed
        bool announcedDead = false;
    } log;
    // The lambdas capture nothing and so can serve as plain function pointers; the log reaches
    // them through ctx.
    auto destroyed = [](void* ctx, const QdObject* obj) {
        static_cast<Log*>(ctx)->events.push_back({'d', obj});
    };
    auto announced = [](void* ctx, const QdObject* obj) {
        auto* l = static_cast<Log*>(ctx);
        l->events.push_back({'a', obj});
        l->announcedDead = l->announcedDead || !QdIsLiveObject(obj);
    };
    // The third argument is the callback for announcements. LogDestroy's test leaves it out, so it
    // is optional.
    const int token = QdAddDestroyListener(destroyed, &log, announced);
    ASSERT_GT(token, 0);
    {
        CQdDataManager db;
        // Indexes divisible by 3 add points, the others lines: 34 points and 66 lines.
        for (int i = 0; i < 100; ++i)
            i % 3 ? AddLine(db, 0) : AddPoint(db, 0);
        log.events.clear();  // the templates of AddLine and AddPoint went already

        const std::size_t live = QdLiveObjectCount();
        // An announcement made by hand, without a destruction: one 'a' event, and the number of
        // live objects stays the same.
        QdAnnounceDestroy(db.GetObject(1));
        EXPECT_EQ(QdLiveObjectCount(), live);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].first, 'a');
        // Cleared so that the database may announce entity 1 again at the end of this scope
        // without the check for doubles below counting it twice.
        log.events.clear();
    }
    std::map<const QdObject*, std::pair<int, int>> order;  // first announcement, destruction
    for (std::size_t k = 0; k < log.events.size(); ++k) {
        // emplace leaves an existing entry alone and returns it, so both events of one object land
        // in the same pair. Announced at event 0 and destroyed at event 12, an object ends with
        // (0, 12); -1 means that it has not happened.
        auto& at = order.emplace(log.events[k].second, std::make_pair(-1, -1)).first->second;
        int& slot = log.events[k].first == 'a' ? at.first : at.second;
        EXPECT_EQ(slot, -1) << "twice at event " << k;
        slot = static_cast<int>(k);
    }
    EXPECT_EQ(order.size(), 100u);
    int announcedCount = 0;
    for (const auto& e : order) {
        EXPECT_NE(e.second.second, -1);  // destroyed
        // An entity may be destroyed without being announced, so only the announced ones are
        // checked for order. The count below still asks for more than half of the 100.
        if (e.second.first != -1) {
            ++announcedCount;
            EXPECT_LT(e.second.first, e.second.second);
        }
    }
    EXPECT_GT(announcedCount, 50);
    EXPECT_FALSE(log.announcedDead);

    QdRemoveDestroyListener(token);
    log.events.clear();
    QdLine line;
    QdAnnounceDestroy(&line);
    QdAnnounceDestroy(nullptr);
    EXPECT_TRUE(log.events.empty());
}

// --- Restoring and exchanging ----------------------------------------------------------------

TEST_F(HostDb, RestoreObjectPlacesUnderExactIdentifiers)
{
    auto* a = new QdLine(MakeLine(0, 0, 1, 1));
    auto* b = new CQdPointE;
    // RestoreObject stores the very object it is given, as the pointer comparison below shows, and
    // owns it from then on. The larger identifier goes first to show that restoring 3 afterwards
    // does not pull the counter back from 8.
    EXPECT_EQ(db.RestoreObject(a, 7), 7u);
    EXPECT_EQ(db.RestoreObject(b, 3), 3u);
    EXPECT_EQ(db.GetObject(7), a);
    EXPECT_EQ(a->GetObjectID(), 7u);
    EXPECT_EQ(a->GetDatabase(), &db);
    EXPECT_EQ(db.GetNextObjectID(), 8u);

    // A local can be passed here only because each of these calls is refused, and a refused object
    // stays with the caller. Were it stored, it would be destroyed twice.
    QdLine keep;
    EXPECT_EQ(db.RestoreObject(&keep, 7), 0u);  // in use
    EXPECT_EQ(db.RestoreObject(&keep, 0), 0u);
    EXPECT_EQ(db.RestoreObject(nullptr, 9), 0u);
    QdSymbl symbol;
    EXPECT_EQ(db.RestoreObject(&symbol, 9), 0u);
    EXPECT_EQ(db.RestoreObject(a, 9), 0u);      // already stored
    EXPECT_EQ(AddLine(db, 0), 8u);
    EXPECT_EQ(Walk(db, &QdLine::classQdLine), (std::vector<QDOBJECTID>{7, 8}));
}

TEST_F(HostDb, SparseRestoredIdentifiersWork)
{
    // Identifiers far apart, as a database that lived long may have them.
    const QDOBJECTID far = 4000000000u;
    ASSERT_EQ(db.RestoreObject(new CQdPointE, far), far);
    ASSERT_EQ(db.RestoreObject(new CQdPointE, 5), 5u);
    ASSERT_EQ(db.RestoreObject(new CQdPointE, 3000000000u), 3000000000u);
    EXPECT_NE(db.GetObject(far), nullptr);
    EXPECT_EQ(db.GetObject(far - 1), nullptr);
    // The order is that of restoring, not of the numbers.
    EXPECT_EQ(Walk(db, &CQdPointE::classCQdPointE),
              (std::vector<QDOBJECTID>{far, 5, 3000000000u}));
    const QDOBJECTID next = AddPoint(db, 0);
    // The counter follows the highest identifier seen, so the next is 4000000001 although the last
    // one restored was smaller.
    EXPECT_EQ(next, far + 1);
    EXPECT_EQ(db.DeleteObject(far), 1);
    EXPECT_EQ(db.GetObject(far), nullptr);
    EXPECT_EQ(db.GetEntityCount(), 3u);
}

TEST_F(HostDb, IdentifiersEndAtTheTopOfTheirRange)
{
    // This is the largest 32-bit identifier. The next would not fit, so the database reports 0 and
    // refuses to add, rather than wrap round and issue small numbers again.
    ASSERT_EQ(db.RestoreObject(new CQdPointE, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(db.GetNextObjectID(), 0u);
    EXPECT_EQ(AddPoint(db, 0), 0u);

    // A reloaded database whose counters had issued every identifier issues none either.
    CQdDataManager reloaded;
    // The counters are passed in 64 bits, so that one past the top, 0x100000000, can be stated and
    // kept apart from a fresh start.
    reloaded.SetNextIds(0x100000000ull, 0x100000000ull, 0x100000000ull, 0x100000000ull);
    EXPECT_EQ(reloaded.GetNextObjectID(), 0u);
    EXPECT_EQ(AddPoint(reloaded, 0), 0u);
    EXPECT_EQ(AddLayer(reloaded, "L"), 0u);
}

TEST_F(HostDb, NextIdentifiersOnlyGoUp)
{
    // The order of the arguments is entities, layers, word styles, block definitions.
    db.SetNextIds(100, 50, 20, 10);
    EXPECT_EQ(db.GetNextObjectID(), 100u);
    EXPECT_EQ(db.GetNextLayerID(), 50u);
    EXPECT_EQ(db.GetNextWordStyleID(), 20u);
    EXPECT_EQ(db.GetNextBlockDefID(), 10u);
    // Lower values are ignored. Accepting them could hand out an identifier that is already in
    // use.
    db.SetNextIds(1, 1, 1, 1);
    EXPECT_EQ(db.GetNextObjectID(), 100u);
    EXPECT_EQ(AddLine(db, 0), 100u);
    EXPECT_EQ(AddLayer(db, "L"), 50u);
}

TEST_F(HostDb, ClearEmptiesEverythingButKeepsTheCounters)
{
    AddLine(db, 0);
    QdBlockDef def;
    def.SetName("B");
    db.AddBlockDef(&def, 1);
    db.Clear();
    EXPECT_EQ(db.GetEntityCount(), 0u);
    // Clear takes away even the layer that a new database starts with, so the count is 0 and not
    // 1.
    EXPECT_EQ(db.GetLayerCount(), 0);
    EXPECT_EQ(db.GetBlockDefCount(), 0);
    EXPECT_EQ(db.GetCurrentLayer(), 0);
    EXPECT_EQ(db.GetObject(1), nullptr);
    // The line before Clear had identifier 1, so an old reference to 1 cannot come to mean this
    // new line.
    EXPECT_EQ(AddLine(db, 0), 2u);
    // The content is without any layer now, so the front layer has to be put back under its
    // identifier 1, which is free again.
    QdLayer front;
    front.SetName(Gbk(u8"图层").c_str());
    EXPECT_EQ(db.RestoreLayer(front, 1), 1u);
}

TEST_F(HostDb, TakeContentOfExchangesEverything)
{
    CQdDataManager other;
    CShow show;
    // The display is attached before the line is added, and from then on entities of db have a
    // display handle.
    show.Attach(&db);
    const QDOBJECTID mine = AddLine(db, 0);
    QdObject* myLine = db.GetObject(mine);
    ASSERT_NE(myLine->GetHunit(), nullptr);

    for (int i = 0; i < 5; ++i)
        AddPoint(other, i);  // other's next identifier is 6
    const unsigned int backId = AddLayer(other, Gbk(u8"背面").c_str());
    QdBlockDef def;
    def.SetName("B");
    CQdPointE inDef;
    def.AddObject(&inDef, 1);
    const std::uint32_t defId = other.AddBlockDef(&def, 1);
    // Left open across the exchange, to show that the walk ends instead of running on in content
    // that now belongs to another database.
    QdIteratorPtr open(db.CreateIterator(&QdLine::classQdLine));

    db.TakeContentOf(other);

    EXPECT_TRUE(open->IsDone());
    EXPECT_EQ(db.GetEntityCount(), 5u);
    EXPECT_EQ(other.GetEntityCount(), 1u);
    // The entity moved without being copied: the same address now answers in the other database.
    EXPECT_EQ(other.GetObject(mine), myLine);
    EXPECT_EQ(myLine->GetDatabase(), &other);
    EXPECT_EQ(myLine->GetHunit(), nullptr);  // other has no display
    for (QDOBJECTID id = 1; id <= 5; ++id) {
        QdObject* p = db.GetObject(id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetDatabase(), &db);
        EXPECT_NE(p->GetHunit(), nullptr);  // db's display shows them
    }
    EXPECT_EQ(show.GetShown().size(), 5u);
    EXPECT_NE(db.GetLayer(Gbk(u8"背面").c_str()), nullptr);
    EXPECT_EQ(other.GetLayer(Gbk(u8"背面").c_str()), nullptr);
    EXPECT_EQ(db.GetLayer(Gbk(u8"背面").c_str())->GetID(), backId);
    QdBlockDef* moved = db.GetBlockDef(defId);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetDatabase(), &db);
    // Entities inside a block definition carry a database pointer as well, and it has to follow
    // the move.
    EXPECT_EQ(moved->GetObjectAt(0)->GetDatabase(), &db);
    // Neither issues an identifier that either content has.
    EXPECT_EQ(AddLine(db, 0), 6u);
    // other now holds only the line with identifier 1, but it had issued 1 to 5 before, so it
    // continues at 6. db had issued only 1, but took over 1 to 5, so it continues at 6 too.
    EXPECT_EQ(AddLine(other, 0), 6u);
    EXPECT_EQ(other.AddBlockDef(&def, 1), defId + 1);
    // Deleting works on the new owner.
    EXPECT_EQ(db.DeleteObject(1), 1);
    EXPECT_EQ(other.DeleteObject(mine), 1);
}

// --- Fault points ----------------------------------------------------------------------------

namespace {

// The content that each fault case starts from: one line, one word style, one block definition and
// the layer of a new database. The cases compare against these counts.
struct FaultFixture {
    CQdDataManager db;
    QDOBJECTID line = 0;
    unsigned int wsId = 0;
    std::uint32_t defId = 0;
    FaultFixture()
    {
        // The line starts at (0, 0), which the ModifyObject case uses to tell that nothing was
        // copied.
        line = AddLine(db, 0);
        CWordStyle ws;
        ws.SetName("S");
        wsId = db.AddWordStyle(&ws);
        QdBlockDef def;
        def.SetName("B");
        defId = db.AddBlockDef(&def, 1);
    }
};

// op must be spelled exactly like the name at the fault point, since arming goes by that string.
struct FaultCase {
    const char* op;
    // Runs the operation; true when it gave its failure result and changed nothing.
    std::function<bool(FaultFixture&)> failed;
};

const std::vector<FaultCase>& FaultCases()
{
    // Built on the first call and shared by both tests that run through it.
    static const std::vector<FaultCase> cases = {
        {"CQdDataManager::AddToDatabase",
         [](FaultFixture& f) { return AddLine(f.db, 1) == 0 && f.db.GetEntityCount() == 1; }},
        {"CQdDataManager::GetObjectA",
         [](FaultFixture& f) {
             QdObject* p = nullptr;
             return !f.db.GetObjectA(f.line, p) && p == nullptr;
         }},
        {"CQdDataManager::DeleteObject",
         [](FaultFixture& f) { return f.db.DeleteObject(f.line) == 0 && f.db.GetObject(f.line); }},
        {"CQdDataManager::ModifyObject",
         [](FaultFixture& f) {
             QdLine other = MakeLine(7, 7, 8, 8);
             // Only the named operation is armed, so GetObject still works and can be used to look
             // at the result.
             return f.db.ModifyObject(f.line, &other, 0) == 0 &&
                    static_cast<QdLine*>(f.db.GetObject(f.line))->m_ptStart == QdPoint(0, 0);
         }},
        {"CQdDataManager::StartModify",
         [](FaultFixture& f) { return f.db.StartModify(1) == 0 && f.db.GetModifyLevel() == 0; }},
        {"CQdDataManager::EndModify",
         [](FaultFixture& f) {
             f.db.StartModify(1);
             // EndModify also answers 0 when it closes the last batch. Only the level, still 1,
             // shows that it failed.
             return f.db.EndModify() == 0 && f.db.GetModifyLevel() == 1;
         }},
        {"CQdDataManager::CreateIterator",
         [](FaultFixture& f) { return f.db.CreateIterator(&QdLine::classQdLine) == nullptr; }},
        {"CQdDataManager::AddLayer",
         [](FaultFixture& f) {
             return AddLayer(f.db, "New") == 0 && f.db.GetLayerCount() == 1;
         }},
        {"CQdDataManager::GetLayer",
         [](FaultFixture& f) { return f.db.GetLayer(Gbk(u8"图层").c_str()) == nullptr; }},
        {"CQdDataManager::ModifyLayer",
         [](FaultFixture& f) {
             // A copy, so switching it off does not touch the stored layer before ModifyLayer is
             // called.
             QdLayer l = *f.db.FindLayer(1);
             l.Off(1);
             std::uint32_t id = 0;
             return f.db.ModifyLayer(id, l) == 0 && !f.db.FindLayer(1)->IsOff();
         }},
        {"CQdDataManager::SetCurrentLayer",
         [](FaultFixture& f) {
             int id = 1;
             return f.db.SetCurrentLayer(id) == 0;
         }},
        {"CQdDataManager::DeleteLayer",
         [](FaultFixture& f) {
             unsigned int id = 1;
             return f.db.DeleteLayer(id) == 0 && f.db.FindLayer(1) != nullptr;
         }},
        {"CQdDataManager::AddBlockDef",
         [](FaultFixture& f) {
             QdBlockDef d;
             return f.db.AddBlockDef(&d, 1) == 0 && f.db.GetBlockDefCount() == 1;
         }},
        {"CQdDataManager::GetBlockDef",
         [](FaultFixture& f) { return f.db.GetBlockDef(f.defId) == nullptr; }},
        {"CQdDataManager::GetWordStyle",
         [](FaultFixture& f) {
             CWordStyle s;
             // The name is still empty, so the failed call wrote nothing into the caller's style.
             return !f.db.GetWordStyle(f.wsId, s) && s.GetName().IsEmpty();
         }},
        {"CQdDataManager::ModifyWordStyle",
         [](FaultFixture& f) {
             CWordStyle s;
             s.SetName("S");
             s.SetHeight(9);
             // Read back from the database: the height must still be the fixture's 0 and not the 9
             // that was passed.
             CWordStyle back;
             return !f.db.ModifyWordStyle(f.wsId, s) && f.db.GetWordStyle(f.wsId, back) &&
                    back.GetHeight() == 0.0;
         }},
        {"QdBlockDef::AddObject",
         [](FaultFixture& f) {
             QdLine l;
             QdBlockDef* d = f.db.GetBlockDef(f.defId);
             return d->AddObject(&l, 1) == 0 && d->GetObjectCount() == 0;
         }},
    };
    return cases;
}

}  // namespace

TEST(HostDbFaults, EachOperationFailsWhenArmed)
{
    // A case added to or dropped from the table has to be matched by this number.
    ASSERT_EQ(FaultCases().size(), 17u);
    for (const FaultCase& c : FaultCases()) {
        SCOPED_TRACE(c.op);
        // A new fixture for each case keeps one case's changes from the next. It is built before
        // arming, because its constructor calls several of the operations under test and would use
        // up the fault.
        FaultFixture f;
        QdFaultArm(c.op, 1, QdFaultKind::Fail);
        EXPECT_TRUE(c.failed(f));
        // Shows that the failure came from the armed point, and not from some other refusal with
        // the same result.
        EXPECT_EQ(QdFaultFired(), 1);
        // f is destroyed at the end of the loop body, so its destructor runs with nothing armed.
        QdFaultReset();
    }
}

TEST(HostDbFaults, EachOperationThrowsWhenArmedToThrow)
{
    for (const FaultCase& c : FaultCases()) {
        SCOPED_TRACE(c.op);
        FaultFixture f;
        QdFaultArm(c.op, 1, QdFaultKind::Throw);
        // The value of failed does not matter here; the exception has to pass out through the
        // lambda.
        EXPECT_THROW(c.failed(f), QdHostError);
        QdFaultReset();
    }
}

TEST(HostDbFaults, OnlyTheNthCallFails)
{
    CQdDataManager db;
    // The fault is set for the second call only. The third succeeds and gets identifier 2, so the
    // failed call used none up, and the call count includes the failed one.
    QdFaultArm("CQdDataManager::AddToDatabase", 2, QdFaultKind::Fail);
    EXPECT_EQ(AddLine(db, 0), 1u);
    EXPECT_EQ(AddLine(db, 1), 0u);
    EXPECT_EQ(AddLine(db, 2), 2u);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::AddToDatabase"), 3);
    QdFaultReset();
}

// A constructor has no result with which to report failure, so the Fail kind has to throw as well.
TEST(HostDbFaults, ConstructorThrowsInBothKinds)
{
    for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
        QdFaultArm("CQdDataManager::CQdDataManager", 1, kind);
        EXPECT_THROW(CQdDataManager db, QdHostError);
        // A database whose constructor threw must not remain registered as the active one.
        EXPECT_EQ(CQdDataManager::GetActiveDataManager(), nullptr);
        QdFaultReset();
    }
    CQdDataManager db;  // disarmed: fine
    // A new database has one layer from the start.
    EXPECT_EQ(db.GetLayerCount(), 1);
}
