// The drawing state's object registry (IDs of entities), the hand-over of new entities, and the
// attribute matching. Each test builds RadEvadData instances of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <type_traits>
#include <vector>

#include "core_fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// Tests that need a database take db and Entities() from this fixture, while tests of the registry
// alone use plain TEST and build their state themselves.
class RegistryDb : public core_test::AttachedDb {};

using core_test::NewLine;

// The registry as the plain list that a walk from the oldest entry searches: first match, the
// older ID first; an entry whose entity was destroyed is never found again.
struct ListModel {
    // Register appends, so entries stand in order of issue and the first match from the front
    // carries the oldest ID.
    std::vector<tagObjID> list;
    // This is the last number issued, not the list's length: Del and Destroyed leave it alone, so
    // a removed ID does not come round again.
    std::int32_t count = 0;

    // The increment comes first, so the first ID is 1. Null, dead pointers and the end of the
    // number range are not handled here; callers pass live entities only.
    std::int32_t Register(void* p)
    {
        ++count;
        // The cast from void* keeps the address as it is, so p must point to where the entity's
        // QdObject part begins.
        list.push_back(tagObjID{count, static_cast<QdObject*>(p)});
        return count;
    }
    void* ObjByID(std::int32_t id) const
    {
        if (id <= 0)
            return nullptr;
        for (const tagObjID& e : list)
            if (e.nID == id)
                return e.pObj;
        return nullptr;
    }
    // With entries {1,a}, {2,b}, {3,a} the answer for a is 1, and after Del(1) it is 3. Null and
    // unknown pointers give -1, which cannot be mistaken for an ID.
    std::int32_t IDByObj(const void* p) const
    {
        if (!p)
            return -1;
        for (const tagObjID& e : list)
            if (e.pObj == p)
                return e.nID;
        return -1;
    }
    // One entry goes, not the entity: other IDs of the same entity stay valid. The loop must end
    // right after the erase, because that erase invalidates the iterator.
    int Del(std::int32_t id)
    {
        if (id <= 0)
            return 0;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->nID == id) {
                list.erase(it);
                return 1;
            }
        }
        return 0;
    }
    // Every entry of the entity goes, however many IDs it had. The pointer is only compared, not
    // followed. The iterator steps on only when nothing was erased, so two neighbouring entries of
    // one entity are both removed.
    void Destroyed(const void* p)
    {
        for (auto it = list.begin(); it != list.end();)
            it = it->pObj == p ? list.erase(it) : it + 1;
    }
};

// Copies the registry's list in its own order, so that comparing it with ListModel::list checks
// IDs, pointers and sequence together. GetNext returns the entry at pos and moves pos on; it
// becomes null after the tail.
std::vector<tagObjID> ListOf(RadEvadData& s)
{
    std::vector<tagObjID> out;
    for (POSITION pos = s.m_lstObjID.GetHeadPosition(); pos;)
        out.push_back(s.m_lstObjID.GetNext(pos));
    return out;
}

// Entities living in fixed storage, so that a new entity can be built at the very address of a
// destroyed one.
class FixedSlots {
public:
    // A small number makes random picks hit the same slot often, which is what brings about reuse
    // of addresses.
    static constexpr int kSlots = 8;
    // The storage is raw bytes, so the entities still alive have to be destroyed by hand here.
    ~FixedSlots()
    {
        for (int i = 0; i < kSlots; ++i)
            if (m_alive[i])
                Destroy(i);
    }
    // The address is given for a dead slot as well; such a pointer may be compared or looked up
    // but not dereferenced.
    QdLine* At(int i) { return reinterpret_cast<QdLine*>(m_storage[i]); }
    bool Alive(int i) const { return m_alive[i]; }
    // The slot must be dead, since building over a living entity would skip its destructor.
    QdLine* Build(int i)
    {
        m_alive[i] = true;
        return new (m_storage[i]) QdLine;
    }
    // Runs the destructor but keeps the memory, so the next Build(i) returns the same address. The
    // slot must be alive, or the destructor would run twice.
    void Destroy(int i)
    {
        m_alive[i] = false;
        At(i)->~QdLine();
    }

private:
    alignas(QdLine) unsigned char m_storage[kSlots][sizeof(QdLine)];
    bool m_alive[kSlots] = {};
};

// --- Basic registry behaviour -------------------------------------------------------------

TEST(Registry, IdsStartAtOneAndAreNeverReissued)
{
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1)), b(NewLine(0, 0, 2, 2)), c(NewLine(0, 0, 3, 3));
    EXPECT_EQ(s.BuildObjIDMap(a.get()), 1);
    EXPECT_EQ(s.BuildObjIDMap(b.get()), 2);
    EXPECT_EQ(s.OnDelObj(1), 1);
    // The counter stood at 2 and the deletion of ID 1 did not lower it, so c gets 3 and not the
    // freed 1.
    EXPECT_EQ(s.BuildObjIDMap(c.get()), 3);
    EXPECT_EQ(s.m_nObjCount, 3);
    EXPECT_EQ(s.GetObjByID(1), nullptr);
    EXPECT_EQ(s.OnDelObj(1), 0);
    EXPECT_EQ(s.GetObjByID(2), b.get());
    EXPECT_EQ(s.GetObjByID(3), c.get());
    EXPECT_EQ(s.GetIDByObj(a.get()), -1);
}

// A caller reading m_lstObjID gets each entry's host entity as a QdObject, no cast needed.
TEST(Registry, EntriesNameTheirEntityAsAHostObject)
{
    // Checked at compile time: a pObj of type void* would stop the build here rather than fail a
    // test.
    static_assert(std::is_same<decltype(tagObjID::pObj), QdObject*>::value,
                  "a registry entry's pObj is a QdObject pointer");
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1));
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 1);
    ASSERT_EQ(s.m_lstObjID.GetCount(), 1);
    const tagObjID& e = s.m_lstObjID.GetHead();
    EXPECT_EQ(e.nID, 1);
    EXPECT_EQ(e.pObj, a.get());
    EXPECT_TRUE(e.pObj->IsKindOf(&QdLine::classQdLine));
}

TEST(Registry, OutOfRangeArgumentsAnswerAtOnce)
{
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1));
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 1);
    // With one entity registered only ID 1 is valid; 2 is the nearest number above it, and the
    // extremes show that no size of ID upsets the lookup.
    for (std::int32_t id : {0, -1, INT32_MIN, 2, INT32_MAX}) {
        EXPECT_EQ(s.GetObjByID(id), nullptr) << id;
        EXPECT_EQ(s.OnDelObj(id), 0) << id;
    }
    EXPECT_EQ(s.GetIDByObj(nullptr), -1);
    EXPECT_EQ(s.GetObjByID(1), a.get());
}

TEST(Registry, RefusesNullAndNonLivePointersWithoutUsingAnId)
{
    RadEvadData s;
    // A readable address that holds no entity: being non-null is not enough to be registered.
    int notAnEntity = 0;
    EXPECT_EQ(s.BuildObjIDMap(nullptr), 0);
    EXPECT_EQ(s.BuildObjIDMap(&notAnEntity), 0);
    QdLine* gone = NewLine(0, 0, 1, 1);
    delete gone;
    EXPECT_EQ(s.BuildObjIDMap(gone), 0);
    EXPECT_EQ(s.m_nObjCount, 0);
    EXPECT_TRUE(s.m_lstObjID.IsEmpty());
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1));
    // Receiving 1 proves that the three refusals before it used up no number.
    EXPECT_EQ(s.BuildObjIDMap(a.get()), 1);
}

TEST(Registry, EntityRegisteredTwiceAnswersWithTheOlderIdUntilItGoes)
{
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1)), other(NewLine(0, 0, 2, 2));
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 1);
    ASSERT_EQ(s.BuildObjIDMap(other.get()), 2);
    // Registering again is not refused and does not return the old ID: a now has 1, 3 and 4 side
    // by side.
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 3);
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 4);
    EXPECT_EQ(s.GetObjByID(1), a.get());
    EXPECT_EQ(s.GetObjByID(3), a.get());
    EXPECT_EQ(s.GetIDByObj(a.get()), 1);
    EXPECT_EQ(s.OnDelObj(3), 1);  // a middle one: the oldest stays
    EXPECT_EQ(s.GetIDByObj(a.get()), 1);
    EXPECT_EQ(s.OnDelObj(1), 1);
    // IDs 3 and 1 are gone, so 4 is the oldest one left for a.
    EXPECT_EQ(s.GetIDByObj(a.get()), 4);
    EXPECT_EQ(s.GetObjByID(4), a.get());
    EXPECT_EQ(s.OnDelObj(4), 1);
    EXPECT_EQ(s.GetIDByObj(a.get()), -1);
    EXPECT_EQ(s.GetIDByObj(other.get()), 2);
}

TEST(Registry, DestroyedEntityIsForgottenAtOnceWithAllItsEntries)
{
    RadEvadData s;
    QdLine* a = NewLine(0, 0, 1, 1);
    std::unique_ptr<QdLine> b(NewLine(0, 0, 2, 2));
    ASSERT_EQ(s.BuildObjIDMap(a), 1);
    ASSERT_EQ(s.BuildObjIDMap(b.get()), 2);
    ASSERT_EQ(s.BuildObjIDMap(a), 3);
    // The test does not tell the registry anything; the entity's destruction alone must remove
    // entries 1 and 3, leaving the one of b.
    delete a;
    EXPECT_EQ(s.m_lstObjID.GetCount(), 1);  // no stale entry is left behind
    EXPECT_EQ(s.GetObjByID(1), nullptr);
    EXPECT_EQ(s.GetObjByID(3), nullptr);
    EXPECT_EQ(s.OnDelObj(3), 0);
    EXPECT_EQ(s.GetObjByID(2), b.get());
}

TEST(Registry, NewEntityAtTheAddressOfADestroyedOneIsNotTakenForIt)
{
    RadEvadData s;
    FixedSlots slots;
    QdLine* first = slots.Build(0);
    ASSERT_EQ(s.BuildObjIDMap(first), 1);
    slots.Destroy(0);
    QdLine* second = slots.Build(0);
    // Without the same address the checks below would pass without testing anything.
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
    // Had entry 1 survived, it would now lead to the second entity, which was not registered under
    // that ID.
    EXPECT_EQ(s.GetObjByID(1), nullptr);
    EXPECT_EQ(s.GetIDByObj(second), -1);
    EXPECT_EQ(s.BuildObjIDMap(second), 2);
    EXPECT_EQ(s.GetIDByObj(second), 2);
    EXPECT_EQ(s.GetObjByID(1), nullptr);
}

TEST_F(RegistryDb, RegistryForgetsEntitiesDeletedInTheirDatabase)
{
    RadEvadData s;
    std::vector<std::int32_t> ids;
    std::vector<QDOBJECTID> oids;
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<QdLine> own(NewLine(i, 0, i, 1));
        oids.push_back(db.AddToDatabase(own.get(), 1));
        // The entity registered is the one stored in the database, not own, which is destroyed at
        // the end of each round.
        ids.push_back(s.BuildObjIDMap(db.GetObject(oids.back())));
    }
    for (QDOBJECTID oid : oids)
        db.DeleteObject(oid);
    for (std::int32_t id : ids)
        EXPECT_EQ(s.GetObjByID(id), nullptr);
    EXPECT_TRUE(s.m_lstObjID.IsEmpty());
    // Forgetting entities empties the list but does not wind back the counter.
    EXPECT_EQ(s.m_nObjCount, 5);
}

TEST(Registry, EveryInstanceForgetsADestroyedEntity)
{
    // Held by pointer so that one instance can end before the entity does.
    std::unique_ptr<RadEvadData> s1(new RadEvadData), s2(new RadEvadData);
    QdLine* a = NewLine(0, 0, 1, 1);
    ASSERT_EQ(s1->BuildObjIDMap(a), 1);
    ASSERT_EQ(s2->BuildObjIDMap(a), 1);
    s1.reset();  // a destroyed instance no longer listens
    delete a;
    EXPECT_EQ(s2->GetObjByID(1), nullptr);
    EXPECT_TRUE(s2->m_lstObjID.IsEmpty());
}

// --- The registry against the list model --------------------------------------------------

// A seeded random sequence of registrations, repeated registrations, deletions by ID,
// destructions of free-standing entities (rebuilt later at the same address), deletions in the
// database, jumps of the counter and lookups. After every step the registry's list, counter and
// answers equal the model's, and no lookup ever yields a destroyed entity.
TEST_F(RegistryDb, RegistryMatchesTheListModelStepByStep)
{
    // The state is declared before the slots and so outlives them: entities still alive at the end
    // are destroyed while the registry exists.
    RadEvadData s;
    ListModel model;
    FixedSlots slots;
    std::vector<QDOBJECTID> dbIds;
    // The fixed seed gives the same sequence in each run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(20240611);
    // Yields 0 to n-1; n must be above zero, which is why callers check for empty lists first.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // An ID of an entry half of the time, else any number around the issued ones.
    auto pickId = [&]() -> std::int32_t {
        // The emptiness test must come first, as pick(0) would divide by zero.
        if (!model.list.empty() && pick(2) == 0)
            return model.list[pick(static_cast<int>(model.list.size()))].nID;
        // One time in three this is the newest number, else any from 0 to the counter. The next
        // line shifts it by -2 to 2, so with a counter of 10 it can reach 12, and near 0 it gives
        // negative IDs.
        const std::int32_t near = pick(3) == 0 ? model.count : static_cast<std::int32_t>(pick(model.count + 1));
        return near + static_cast<std::int32_t>(pick(5)) - 2;
    };

    // Database entities need no check for life, because the step that deletes one also drops its
    // ID from dbIds.
    auto livePointers = [&]() {
        std::vector<void*> v;
        for (int i = 0; i < FixedSlots::kSlots; ++i)
            if (slots.Alive(i))
                v.push_back(slots.At(i));
        for (QDOBJECTID oid : dbIds)
            v.push_back(db.GetObject(oid));
        return v;
    };
    // A failed ASSERT inside a lambda leaves just the lambda, so the main loop has to ask
    // HasFatalFailure afterwards.
    auto expectSame = [&](int step) {
        ASSERT_EQ(s.m_nObjCount, model.count) << "step " << step;
        ASSERT_EQ(ListOf(s), model.list) << "step " << step;
    };
    auto checkLookups = [&](int step) {
        for (int k = 0; k < 6; ++k) {
            const std::int32_t id = pickId();
            void* got = s.GetObjByID(id);
            ASSERT_EQ(got, model.ObjByID(id)) << "step " << step << " id " << id;
            if (got) {
                // Agreement with the model is not enough: this asks the host itself whether the
                // returned entity still lives.
                ASSERT_TRUE(QdIsLiveObject(got)) << "step " << step;
            }
        }
        std::vector<void*> candidates = livePointers();
        // Living slots are thus looked up twice, which does no harm; for dead ones both sides must
        // answer -1.
        for (int i = 0; i < FixedSlots::kSlots; ++i)
            candidates.push_back(slots.At(i));  // dead ones too
        for (void* p : candidates)
            ASSERT_EQ(s.GetIDByObj(p), model.IDByObj(p)) << "step " << step;
    };

    int reused = 0;
    // Tells a first build in a slot from a later one, so that reused counts only addresses that
    // held an entity before.
    bool everBuilt[FixedSlots::kSlots] = {};
    for (int step = 0; step < 6000; ++step) {
        switch (pick(10)) {
        case 0:
        case 1: {  // a new free-standing entity, maybe at the address of a destroyed one
            const int i = pick(FixedSlots::kSlots);
            if (slots.Alive(i))
                break;
            if (everBuilt[i])
                ++reused;
            everBuilt[i] = true;
            QdLine* e = slots.Build(i);
            // Each macro argument is evaluated once, so registry and model both register the
            // entity exactly once, and neither call affects the other.
            ASSERT_EQ(s.BuildObjIDMap(e), model.Register(e));
            break;
        }
        case 2: {  // a new entity of the database
            std::unique_ptr<QdLine> own(NewLine(step, 0, step, 1));
            const QDOBJECTID oid = db.AddToDatabase(own.get(), 1);
            dbIds.push_back(oid);
            QdObject* stored = db.GetObject(oid);
            ASSERT_EQ(s.BuildObjIDMap(stored), model.Register(stored));
            break;
        }
        case 3: {  // an entity registered once more
            std::vector<void*> live = livePointers();
            if (live.empty())
                break;
            void* p = live[pick(static_cast<int>(live.size()))];
            ASSERT_EQ(s.BuildObjIDMap(p), model.Register(p));
            break;
        }
        case 4:
        case 5: {  // removal by ID, issued or not
            // Drawn once and kept, because both sides must get the same ID and another pickId
            // would give a different one.
            const std::int32_t id = pickId();
            ASSERT_EQ(s.OnDelObj(id), model.Del(id)) << "step " << step;
            break;
        }
        case 6: {  // a free-standing entity is destroyed behind the registry's back
            const int i = pick(FixedSlots::kSlots);
            if (!slots.Alive(i))
                break;
            // The model is told explicitly, while the registry has to notice the destruction on
            // its own.
            model.Destroyed(slots.At(i));
            slots.Destroy(i);
            break;
        }
        case 7: {  // an entity is deleted in its database
            if (dbIds.empty())
                break;
            const int k = pick(static_cast<int>(dbIds.size()));
            // The pointer has to be fetched before the deletion, since the database can no longer
            // supply it afterwards.
            model.Destroyed(db.GetObject(dbIds[k]));
            ASSERT_NE(db.DeleteObject(dbIds[k]), 0);
            dbIds.erase(dbIds.begin() + k);
            break;
        }
        case 8: {  // the counter is moved on by hand, a little or a lot
            // Three times in four the gap is 0 to 19, else 100000 to 100999. Even if all 6000
            // steps took the largest gap, the counter would stay near 606 million, well below
            // INT32_MAX.
            const std::int32_t gap = pick(4) == 0 ? 100000 + pick(1000) : pick(20);
            s.m_nObjCount += gap;
            model.count += gap;
            break;
        }
        // Reached for the value 9 only. The model is left untouched, so the comparison after the
        // step shows that a refusal changed neither list nor counter.
        default: {  // a dead pointer or null is refused and changes nothing
            for (int i = 0; i < FixedSlots::kSlots; ++i) {
                if (!slots.Alive(i)) {
                    ASSERT_EQ(s.BuildObjIDMap(slots.At(i)), 0);
                    break;
                }
            }
            ASSERT_EQ(s.BuildObjIDMap(nullptr), 0);
            break;
        }
        }
        expectSame(step);
        checkLookups(step);
        if (HasFatalFailure())
            return;
    }
    // Guards the test itself: a sequence that hardly reused addresses would leave that case
    // unproven.
    EXPECT_GT(reused, 10);  // addresses of destroyed entities were taken by new ones
}

// Many IDs: the oldest ones deleted, then one old entity kept while many come and go, then a
// jump of the counter. Every remaining ID still names its entity and every deleted one nothing.
TEST(Registry, LargeChurnKeepsEveryAnswer)
{
    RadEvadData s;
    std::vector<std::unique_ptr<CQdPointE>> ents;
    // Holds just the IDs that should still answer; any other number up to the counter must give
    // null.
    std::map<std::int32_t, void*> expect;
    auto add = [&]() {
        ents.emplace_back(new CQdPointE);
        const std::int32_t id = s.BuildObjIDMap(ents.back().get());
        // EXPECT is used because the lambda returns a value, and ASSERT would need a void
        // function.
        EXPECT_GT(id, 0);
        expect[id] = ents.back().get();
        return id;
    };
    auto verify = [&]() {
        ASSERT_EQ(static_cast<std::size_t>(s.m_lstObjID.GetCount()), expect.size());
        // Keeps the walk short after the jump: a counter of 250000 gives a stride of 7, while
        // 50251000 gives 502 and so about 100000 lookups.
        const std::int32_t stride = std::max<std::int32_t>(7, s.m_nObjCount / 100000);
        for (std::int32_t id = 1; id <= s.m_nObjCount; id += stride) {
            auto it = expect.find(id);
            ASSERT_EQ(s.GetObjByID(id), it == expect.end() ? nullptr : it->second) << id;
        }
        // The stride skips most IDs, so each remaining one is also checked here, in both
        // directions.
        for (const auto& kv : expect) {
            ASSERT_EQ(s.GetObjByID(kv.first), kv.second);
            ASSERT_EQ(s.GetIDByObj(kv.second), kv.first);
        }
    };
    for (int i = 0; i < 100000; ++i)
        add();
    // Only registry entries go; the entities stay alive in ents. IDs 99001 to 100000 remain.
    for (std::int32_t id = 1; id <= 99000; ++id) {
        ASSERT_EQ(s.OnDelObj(id), 1);
        expect.erase(id);
    }
    verify();
    for (int i = 0; i < 150000; ++i) {
        const std::int32_t id = add();
        // Every hundredth new entity keeps its entry, so 1500 join the 1000 left from before and
        // the second verify expects 2500.
        if (i % 100 != 0) {
            ASSERT_EQ(s.OnDelObj(id), 1);
            expect.erase(id);
        }
    }
    verify();
    // The counter goes from 250000 to 50250000, so the next ID is 50250001 and a wide range
    // without entries lies in between.
    s.m_nObjCount += 50000000;
    for (int i = 0; i < 1000; ++i)
        add();
    verify();
    EXPECT_EQ(s.GetObjByID(250000 + 50000000 + 1), expect[250000 + 50000000 + 1]);
    // Many of these entities lost their entries long ago; their destruction must pass without
    // disturbing the rest.
    ents.clear();  // all destroyed: all forgotten
    EXPECT_TRUE(s.m_lstObjID.IsEmpty());
    EXPECT_EQ(s.GetObjByID(250000 + 50000000 + 1), nullptr);
}

// --- The counter --------------------------------------------------------------------------

TEST(RegistryCounter, StopsAtTheLargestIdAndRefusesFromThenOn)
{
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1)), b(NewLine(0, 0, 2, 2)), c(NewLine(0, 0, 3, 3));
    // Leaves room for two numbers, INT32_MAX - 1 and INT32_MAX; a further increment would
    // overflow.
    s.m_nObjCount = INT32_MAX - 2;
    EXPECT_EQ(s.BuildObjIDMap(a.get()), INT32_MAX - 1);
    EXPECT_EQ(s.BuildObjIDMap(b.get()), INT32_MAX);
    EXPECT_EQ(s.BuildObjIDMap(c.get()), 0);
    // An entity already registered is refused a new number too, but keeps the ID it has.
    EXPECT_EQ(s.BuildObjIDMap(a.get()), 0);
    EXPECT_EQ(s.m_nObjCount, INT32_MAX);
    EXPECT_EQ(s.GetIDByObj(c.get()), -1);
    EXPECT_EQ(s.GetIDByObj(a.get()), INT32_MAX - 1);
    EXPECT_EQ(s.GetObjByID(INT32_MAX), b.get());
    EXPECT_EQ(s.m_lstObjID.GetCount(), 2);
    EXPECT_EQ(s.OnDelObj(INT32_MAX), 1);
    EXPECT_EQ(s.BuildObjIDMap(c.get()), 0);  // deleting does not give numbers back
}

TEST(RegistryCounter, ACounterSetBackNeverIssuesAnIdTwice)
{
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1)), b(NewLine(0, 0, 2, 2)), c(NewLine(0, 0, 3, 3));
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 1);
    ASSERT_EQ(s.BuildObjIDMap(b.get()), 2);
    // IDs 1 and 2 are still listed, so issuing from the lowered counter would repeat them; the
    // next number must be 3.
    s.m_nObjCount = 0;
    EXPECT_EQ(s.BuildObjIDMap(c.get()), 3);
    EXPECT_EQ(s.GetObjByID(1), a.get());
    EXPECT_EQ(s.GetObjByID(3), c.get());
}

TEST(RegistryCounter, InitializeStartsAgainAtOne)
{
    RadEvadData s;
    std::unique_ptr<QdLine> a(NewLine(0, 0, 1, 1));
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 1);
    ASSERT_EQ(s.BuildObjIDMap(a.get()), 2);
    // Unlike a counter set back by hand, this empties the list as well, so numbering may restart.
    // IDs kept from before the call no longer mean anything.
    s.Initialize();
    EXPECT_EQ(s.m_nObjCount, 0);
    EXPECT_TRUE(s.m_lstObjID.IsEmpty());
    EXPECT_EQ(s.GetObjByID(1), nullptr);
    EXPECT_EQ(s.GetIDByObj(a.get()), -1);
    EXPECT_EQ(s.BuildObjIDMap(a.get()), 1);
    EXPECT_EQ(s.GetIDByObj(a.get()), 1);
}

// --- Construction and Initialize ----------------------------------------------------------

// The parts that a new state has and that Initialize restores: the default attributes, no block
// capture, no registered entity.
void ExpectInitialParts(const RadEvadData& s)
{
    EXPECT_EQ(s.m_attr.nView, 1);
    EXPECT_EQ(s.m_attr.nLnStl, 0);
    // The layer name is held in GBK bytes, so the UTF-8 literal is converted before the
    // comparison.
    EXPECT_EQ(s.m_attr.strLayer.str(), Gbk(u8"图层"));
    EXPECT_EQ(s.m_bInBlock, 0);
    EXPECT_EQ(s.m_nCaptureMode, 0);
    EXPECT_EQ(s.m_arrBlockObj.GetSize(), 0);
    EXPECT_TRUE(s.m_lstObjID.IsEmpty());
}

TEST(DrawingState, IsBuiltEmpty)
{
    RadEvadData s;
    EXPECT_EQ(s.m_pOrigin, nullptr);
    EXPECT_TRUE(s.m_lstOrdPt.IsEmpty());
    ExpectInitialParts(s);
    EXPECT_EQ(s.m_nObjCount, 0);
}

TEST_F(RegistryDb, InitializeResetsEveryPartButDeletesNoDatabaseEntity)
{
    RadEvadData s;
    // Each value differs from its default, so an attribute that was not reset would show.
    s.m_attr.Init(3, 4, "X");
    std::unique_ptr<QdLine> kept(NewLine(0, 0, 1, 1));
    const QDOBJECTID oid = db.AddToDatabase(kept.get(), 1);
    ASSERT_GT(s.BuildObjIDMap(db.GetObject(oid)), 0);
    s.m_bInBlock = 1;
    s.m_nCaptureMode = 1;
    // In this mode the captured entity belongs to the database, so Initialize must empty the array
    // without deleting what it points to.
    s.m_arrBlockObj.Add(db.GetObject(oid));
    s.Initialize();
    ExpectInitialParts(s);
    EXPECT_NE(db.GetObject(oid), nullptr);
}

// A mode-0 capture in progress owns its entities (they are in no database): a reset or the end
// of the instance frees them instead of leaking them.
TEST(DrawingState, ResetAndDestructionFreeWhatAModeZeroCaptureOwns)
{
    // Compared as a difference, so entities alive elsewhere in the process do not matter.
    const std::size_t before = QdLiveObjectCount();
    {
        RadEvadData s;
        CQdDataManager db;
        s.m_bInBlock = 1;
        s.m_nCaptureMode = 0;
        // A 0 is no failure here: the state has taken the entity over, and the caller must not
        // delete it.
        ASSERT_EQ(s.OnDrawObj(NewLine(0, 0, 1, 1), &db), 0);
        ASSERT_EQ(s.OnDrawObj(NewLine(0, 0, 2, 2), &db), 0);
        EXPECT_EQ(QdLiveObjectCount(), before + 2);
        s.Initialize();
        EXPECT_EQ(QdLiveObjectCount(), before);
        // Initialize has switched the capture off, so it is turned on again; the third line is
        // then left for the destructor to free.
        s.m_bInBlock = 1;
        ASSERT_EQ(s.OnDrawObj(NewLine(0, 0, 3, 3), &db), 0);
        EXPECT_EQ(QdLiveObjectCount(), before + 1);
    }
    EXPECT_EQ(QdLiveObjectCount(), before);
}

// --- OnDrawObj ----------------------------------------------------------------------------

TEST_F(RegistryDb, OnDrawObjStoresACopyAndRegistersTheStoredEntity)
{
    RadEvadData s;
    QdLine* own = NewLine(1, 2, 3, 4);
    // Counted with own already alive: the call adds the stored copy and deletes own, so the total
    // stays the same.
    const std::size_t before = QdLiveObjectCount();
    const std::int32_t id = s.OnDrawObj(own, &db);
    ASSERT_EQ(id, 1);
    std::vector<QdObject*> lines = Entities(&QdLine::classQdLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(s.GetObjByID(id), lines[0]);
    EXPECT_EQ(s.GetIDByObj(lines[0]), id);
    EXPECT_EQ(static_cast<QdLine*>(lines[0])->m_ptEnd.x, 3.0);
    EXPECT_EQ(QdLiveObjectCount(), before);  // the library's own entity is gone, the copy lives
    EXPECT_EQ(s.m_arrBlockObj.GetSize(), 0);
    EXPECT_EQ(s.OnDrawObj(NewLine(0, 0, 1, 1), &db), 2);
}

TEST_F(RegistryDb, OnDrawObjWithoutEntityOrDatabaseLeavesTheEntityToTheCaller)
{
    RadEvadData s;
    // Held by unique_ptr because, with no database given, the call must not take the entity over.
    // The 0 therefore has a different meaning here than in a mode-0 capture.
    std::unique_ptr<QdLine> own(NewLine(0, 0, 1, 1));
    EXPECT_EQ(s.OnDrawObj(own.get(), nullptr), 0);
    EXPECT_EQ(s.OnDrawObj(nullptr, &db), 0);
    s.m_bInBlock = 1;
    EXPECT_EQ(s.OnDrawObj(own.get(), nullptr), 0);
    EXPECT_TRUE(QdIsLiveObject(own.get()));
    EXPECT_EQ(s.m_arrBlockObj.GetSize(), 0);
    EXPECT_EQ(db.GetEntityCount(), 0u);
    EXPECT_EQ(s.m_nObjCount, 0);
}

TEST_F(RegistryDb, OnDrawObjInCaptureModeZeroKeepsTheEntityForTheBlockOnly)
{
    RadEvadData s;
    s.m_bInBlock = 1;
    s.m_nCaptureMode = 0;
    QdLine* own = NewLine(0, 0, 1, 1);
    EXPECT_EQ(s.OnDrawObj(own, &db), 0);
    EXPECT_EQ(db.GetEntityCount(), 0u);
    EXPECT_EQ(s.m_nObjCount, 0);
    EXPECT_TRUE(s.m_lstObjID.IsEmpty());
    ASSERT_EQ(s.m_arrBlockObj.GetSize(), 1);
    EXPECT_EQ(s.m_arrBlockObj[0], own);
    EXPECT_TRUE(QdIsLiveObject(own));
    // The capture's own entity is the block code's to free; its destruction leaves the list be.
    delete own;
    EXPECT_EQ(s.m_arrBlockObj[0], static_cast<void*>(own));
    // The array still holds the address of the deleted entity, and the end of the state would free
    // it a second time.
    s.m_arrBlockObj.RemoveAll();
}

TEST_F(RegistryDb, OnDrawObjInNonZeroCaptureModeDrawsRegistersAndCaptures)
{
    RadEvadData s;
    s.m_bInBlock = 1;
    s.m_nCaptureMode = 1;
    const std::int32_t id1 = s.OnDrawObj(NewLine(0, 0, 1, 1), &db);
    const std::int32_t id2 = s.OnDrawObj(NewLine(0, 0, 2, 2), &db);
    const std::int32_t id3 = s.OnDrawObj(NewLine(0, 0, 3, 3), &db);
    ASSERT_EQ(id1, 1);
    ASSERT_EQ(id2, 2);
    ASSERT_EQ(id3, 3);
    EXPECT_EQ(db.GetEntityCount(), 3u);
    ASSERT_EQ(s.m_arrBlockObj.GetSize(), 3);
    EXPECT_EQ(s.m_arrBlockObj[0], s.GetObjByID(id1));
    EXPECT_EQ(s.m_arrBlockObj[1], s.GetObjByID(id2));
    EXPECT_EQ(s.m_arrBlockObj[2], s.GetObjByID(id3));

    // Deleted by ID before the block ends (registry entry first, then the database entity),
    // and deleted in the database directly: both captured slots are cleared, the other stays.
    QdObject* e1 = static_cast<QdObject*>(s.GetObjByID(id1));
    QdObject* e3 = static_cast<QdObject*>(s.GetObjByID(id3));
    ASSERT_EQ(s.OnDelObj(id1), 1);
    ASSERT_NE(db.DeleteObject(e1->GetObjectID()), 0);
    ASSERT_NE(db.DeleteObject(e3->GetObjectID()), 0);
    EXPECT_EQ(s.m_arrBlockObj[0], nullptr);
    EXPECT_EQ(s.m_arrBlockObj[1], s.GetObjByID(id2));
    EXPECT_EQ(s.m_arrBlockObj[2], nullptr);
    EXPECT_EQ(s.GetObjByID(id3), nullptr);

    // The list is a public member, and its owner may move an entry: the slot that holds a
    // destroyed entity is cleared wherever it now is.
    QdObject* e2 = static_cast<QdObject*>(s.GetObjByID(id2));
    s.m_arrBlockObj[0] = e2;
    s.m_arrBlockObj[1] = nullptr;
    ASSERT_NE(db.DeleteObject(e2->GetObjectID()), 0);
    EXPECT_EQ(s.m_arrBlockObj[0], nullptr);
}

TEST_F(RegistryDb, OnDrawObjWhenTheDatabaseRefusesTheEntity)
{
    RadEvadData s;
    const std::size_t before = QdLiveObjectCount();
    QdFaultArm("CQdDataManager::AddToDatabase", 1);
    EXPECT_EQ(s.OnDrawObj(NewLine(0, 0, 1, 1), &db), 0);
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_EQ(QdLiveObjectCount(), before);  // the entity taken over was deleted
    EXPECT_EQ(db.GetEntityCount(), 0u);
    EXPECT_EQ(s.m_nObjCount, 0);

    // The same outcome is required when the database throws: the exception stays inside OnDrawObj,
    // the answer is 0 and the entity is still freed.
    QdFaultArm("CQdDataManager::AddToDatabase", 1, QdFaultKind::Throw);
    EXPECT_EQ(s.OnDrawObj(NewLine(0, 0, 1, 1), &db), 0);
    EXPECT_EQ(QdLiveObjectCount(), before);
    EXPECT_EQ(s.m_nObjCount, 0);
}

TEST_F(RegistryDb, OnDrawObjWhenTheStoredEntityCannotBeFetchedBack)
{
    RadEvadData s;
    s.m_bInBlock = 1;
    s.m_nCaptureMode = 1;
    // Storing succeeds but no pointer comes back, so there is nothing that could be registered or
    // captured.
    QdFaultArm("CQdDataManager::GetObjectA", 1);
    EXPECT_EQ(s.OnDrawObj(NewLine(0, 0, 1, 1), &db), 0);
    EXPECT_EQ(db.GetEntityCount(), 1u);  // the copy stays, unregistered and not captured
    EXPECT_EQ(s.m_nObjCount, 0);
    EXPECT_EQ(s.m_arrBlockObj.GetSize(), 0);
}

TEST_F(RegistryDb, OnDrawObjAtTheEndOfTheCounterLeavesNoEntityBehind)
{
    RadEvadData s;
    // No number is left, so no copy may remain in the database that could not be reached by an ID.
    s.m_nObjCount = INT32_MAX;
    const std::size_t before = QdLiveObjectCount();
    EXPECT_EQ(s.OnDrawObj(NewLine(0, 0, 1, 1), &db), 0);
    EXPECT_EQ(db.GetEntityCount(), 0u);
    EXPECT_EQ(QdLiveObjectCount(), before);
}

// --- Attribute matching -------------------------------------------------------------------

TEST_F(RegistryDb, MatchLayerIdTable)
{
    RadEvadData s;
    QdLayer front;
    // Must outlive the table below, which keeps pointers into this string.
    const std::string frontName = Gbk(u8"前层");
    front.SetName(frontName.c_str());
    const unsigned int frontId = db.AddLayer(&front);
    // An ID of 1 would look the same as the fallback and the table could not tell a match from a
    // miss.
    ASSERT_GT(frontId, 1u);
    struct Case {
        const char* layer;
        CQdDataManager* db;
        int expect;
    } cases[] = {
        {g_szRadEvadDefLayer, &db, 1},
        {frontName.c_str(), &db, static_cast<int>(frontId)},
        {"NoSuchLayer", &db, 1},
        {"", &db, 1},
        {frontName.c_str(), nullptr, 1},
    };
    // Only an existing layer looked up in a given database yields its own ID; an unknown or empty
    // name and a null database all fall back to 1.
    for (const Case& c : cases) {
        s.m_attr.strLayer = c.layer;
        EXPECT_EQ(s.MatchLayerID(c.db), c.expect) << core_test::Shown(c.layer);
    }
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 5u);
}

TEST_F(RegistryDb, MatchLayerIdWithAnEmptyNameDoesNotAskTheDatabase)
{
    RadEvadData s;
    s.m_attr.strLayer = "";
    // Calls are counted without being made to fail. Both names answer 1, so only the count shows
    // whether the database was asked.
    QdFaultStartCounting();
    EXPECT_EQ(s.MatchLayerID(&db), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::GetLayer"), 0);
    s.m_attr.strLayer = "X";
    EXPECT_EQ(s.MatchLayerID(&db), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::GetLayer"), 1);
}

TEST(MatchLnStl, MapsTwoThreeFourToThemselvesAndEverythingElseToOne)
{
    // The values next to the range 2 to 4 and the extremes of int show that out-of-range styles
    // become 1 instead of being cut to the nearest end: 5 gives 1, not 4.
    RadEvadData s;
    const struct {
        int in, out;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                 {-1, 1}, {INT_MIN, 1}, {INT_MAX, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(s.MatchLnStl(c.in), c.out) << c.in;
}

}  // namespace
