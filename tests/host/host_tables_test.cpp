// Tests of the database tables: layers, word styles and block definitions, and restoring them
// under exact identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/qdhost.h"
#include "support/gbk.h"

namespace {

// The name is passed on as raw bytes. The ID stays 0, since a layer gets its number when a
// database stores it.
QdLayer NamedLayer(const std::string& gbk, int frozen = 0, int off = 0)
{
    QdLayer l;
    l.SetName(gbk.c_str());
    l.Frozen(frozen);
    l.Off(off);
    return l;
}

}  // namespace

// --- Layers ----------------------------------------------------------------------------------

TEST(HostLayers, NewDatabaseHasTheFrontLayerCurrent)
{
    CQdDataManager db;
    ASSERT_EQ(db.GetLayerCount(), 1);
    QdLayer* front = db.GetLayer(Gbk(u8"图层").c_str());
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->GetID(), 1u);
    // The expected name is spelled out as GBK bytes, so this check does not depend on the Gbk
    // helper being right.
    EXPECT_EQ(std::string(front->GetName()), "\xCD\xBC\xB2\xE3");
    EXPECT_FALSE(front->IsFrozen());
    EXPECT_FALSE(front->IsOff());
    EXPECT_EQ(db.GetCurrentLayer(), 1);
    unsigned int one = 1;
    EXPECT_EQ(db.GetLayer(one), front);
    EXPECT_EQ(db.GetLayerAt(0), front);
}

TEST(HostLayers, AddStoresACopyUnderANewIdAndRefusesNamesInUse)
{
    CQdDataManager db;
    QdLayer frozen = NamedLayer("F1", 1, 0);
    const unsigned int id = db.AddLayer(&frozen);
    // The front layer already holds ID 1, so the first added layer gets 2.
    EXPECT_EQ(id, 2u);
    QdLayer* stored = db.GetLayer("F1");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &frozen);
    EXPECT_EQ(stored->GetID(), id);
    EXPECT_TRUE(stored->IsFrozen());
    EXPECT_EQ(frozen.GetID(), 0u);  // the template is not changed

    QdLayer dup = NamedLayer("F1");
    EXPECT_EQ(db.AddLayer(&dup), 0u);
    QdLayer front = NamedLayer(Gbk(u8"图层"));
    EXPECT_EQ(db.AddLayer(&front), 0u);
    QdLayer unnamed;
    EXPECT_EQ(db.AddLayer(&unnamed), 0u);
    EXPECT_EQ(db.AddLayer(nullptr), 0u);
    // Names are bytes as stored: another case is another name.
    QdLayer lower = NamedLayer("f1");
    // The four refused calls above used up no number: after 2 the next ID is still 3.
    EXPECT_EQ(db.AddLayer(&lower), 3u);
    EXPECT_EQ(db.GetLayer("F2"), nullptr);
    // The cast selects the lookup by name; a null name finds nothing, as does an unknown one.
    EXPECT_EQ(db.GetLayer(static_cast<const char*>(nullptr)), nullptr);
    unsigned int missing = 99;
    EXPECT_EQ(db.GetLayer(missing), nullptr);
}

TEST(HostLayers, GetLayerGivesTheDatabasesOwnObject)
{
    CQdDataManager db;
    // The flag is set through the pointer found by name and read back through the lookup by ID, so
    // both lookups must lead to the same stored object and not to copies.
    db.GetLayer(Gbk(u8"图层").c_str())->Off(1);
    unsigned int one = 1;
    EXPECT_TRUE(db.GetLayer(one)->IsOff());
}

TEST(HostLayers, CrossedModifyLayerCallsKeepEachLayersNameAndFlags)
{
    // The layer switch of the library: both layer objects handed over under the other's ID.
    CQdDataManager db;
    QdLayer backTemplate = NamedLayer(Gbk(u8"背面"), 0, 1);
    ASSERT_EQ(db.AddLayer(&backTemplate), 2u);
    // The second round starts from the state the first one left, which shows that the switch can
    // be reversed.
    for (int toBack = 0; toBack < 2; ++toBack) {
        SCOPED_TRACE(toBack ? "to back" : "to front");
        QdLayer* f = db.GetLayer(Gbk(u8"图层").c_str());
        QdLayer* b = db.GetLayer(Gbk(u8"背面").c_str());
        ASSERT_TRUE(f && b);
        // Local copies of the IDs are needed because ModifyLayer writes to its first argument.
        // Going in, idF is 1 and idB is 2.
        std::uint32_t idF = f->GetID(), idB = b->GetID();
        f->Frozen(0);
        f->Off(toBack);
        b->Frozen(0);
        b->Off(!toBack);
        // The ID passed is 1, but the object b carries ID 2, and the object's own ID decides where
        // it is stored. Were the argument followed, layer 1 would take on the name and flags of
        // layer 2. The object is also the database's own, so source and target are the same.
        EXPECT_EQ(db.ModifyLayer(idF, *b), 1);
        EXPECT_EQ(db.ModifyLayer(idB, *f), 1);
        EXPECT_EQ(idF, 2u);  // each call names the layer it stored
        EXPECT_EQ(idB, 1u);
        unsigned int one = 1, two = 2;
        ASSERT_NE(db.GetLayer(one), nullptr);
        ASSERT_NE(db.GetLayer(two), nullptr);
        EXPECT_EQ(std::string(db.GetLayer(one)->GetName()), Gbk(u8"图层"));
        EXPECT_EQ(std::string(db.GetLayer(two)->GetName()), Gbk(u8"背面"));
        EXPECT_EQ(db.GetLayer(one)->IsOff(), toBack);
        EXPECT_EQ(db.GetLayer(two)->IsOff(), !toBack);
        EXPECT_EQ(db.GetLayerCount(), 2);
    }
}

TEST(HostLayers, ModifyLayerWithACopyStoresItsStateUnderItsOwnId)
{
    CQdDataManager db;
    QdLayer t = NamedLayer("A");
    const unsigned int a = db.AddLayer(&t);
    QdLayer t2 = NamedLayer("B");
    db.AddLayer(&t2);

    // The copy keeps the stored layer's ID, which is how ModifyLayer finds its target even after
    // the name has been changed.
    QdLayer copy = *db.GetLayer("A");
    copy.Frozen(1);
    copy.SetName("A2");
    // A number no layer has: the call must succeed regardless and overwrite it with the ID of the
    // layer it stored.
    std::uint32_t id = 12345;
    EXPECT_EQ(db.ModifyLayer(id, copy), 1);
    EXPECT_EQ(id, a);
    EXPECT_EQ(db.GetLayer("A"), nullptr);
    ASSERT_NE(db.GetLayer("A2"), nullptr);
    EXPECT_TRUE(db.GetLayer("A2")->IsFrozen());
    EXPECT_EQ(db.GetLayer("A2")->GetID(), a);

    copy.SetName("B");  // another layer's name
    EXPECT_EQ(db.ModifyLayer(id, copy), 0);
    // The refused call left B untouched under its own ID: front is 1, A is 2 and B is 3.
    EXPECT_EQ(db.GetLayer("B")->GetID(), 3u);
    QdLayer stranger = NamedLayer("X");  // ID 0: names no layer
    EXPECT_EQ(db.ModifyLayer(id, stranger), 0);
}

TEST(HostLayers, CurrentLayerAndDeletion)
{
    CQdDataManager db;
    QdLayer t = NamedLayer("L");
    const unsigned int l = db.AddLayer(&t);
    int cur = static_cast<int>(l);
    EXPECT_EQ(db.SetCurrentLayer(cur), 1);
    EXPECT_EQ(db.GetCurrentLayer(), static_cast<int>(l));
    int bad = 42;
    EXPECT_EQ(db.SetCurrentLayer(bad), 0);
    // A refused change leaves the previous current layer in place.
    EXPECT_EQ(db.GetCurrentLayer(), static_cast<int>(l));

    QdLine line;
    line.SetLayerID(l);
    const QDOBJECTID id = db.AddToDatabase(&line, 1);
    // DeleteLayer is given a copy, so l keeps the ID for the comparisons that follow.
    unsigned int doomed = l;
    EXPECT_EQ(db.DeleteLayer(doomed), 1);
    EXPECT_EQ(db.DeleteLayer(doomed), 0);
    EXPECT_EQ(db.GetLayer("L"), nullptr);
    // Deleting the current layer leaves none current, reported as 0; the database does not fall
    // back to the front layer.
    EXPECT_EQ(db.GetCurrentLayer(), 0);
    EXPECT_EQ(db.GetObject(id)->GetLayerID(), l);  // the entity keeps its layer ID
    // Layer IDs are never reused, and the name is free again.
    EXPECT_EQ(db.AddLayer(&t), l + 1);
}

TEST(HostLayers, RestoreUnderExactIds)
{
    CQdDataManager db;
    // Clear removes the front layer too, which is why the count below is 2 and not 3.
    db.Clear();
    // RestoreLayer returns the ID it was asked to use, or 0 when it refuses.
    EXPECT_EQ(db.RestoreLayer(NamedLayer("B", 1, 1), 7), 7u);
    EXPECT_EQ(db.RestoreLayer(NamedLayer("A"), 3), 3u);
    EXPECT_EQ(db.RestoreLayer(NamedLayer("C"), 7), 0u);  // ID in use
    EXPECT_EQ(db.RestoreLayer(NamedLayer("A"), 9), 0u);  // name in use
    EXPECT_EQ(db.RestoreLayer(NamedLayer("D"), 0), 0u);
    EXPECT_EQ(db.RestoreLayer(NamedLayer(""), 9), 0u);
    ASSERT_EQ(db.GetLayerCount(), 2);
    // Positions follow the order of restoring and not the IDs: B with 7 comes before A with 3.
    EXPECT_EQ(std::string(db.GetLayerAt(0)->GetName()), "B");
    EXPECT_TRUE(db.GetLayerAt(0)->IsOff());
    QdLayer next = NamedLayer("N");
    // New IDs continue after the highest one restored, 7 + 1 = 8, even though A with 3 came last
    // and lower numbers are free.
    EXPECT_EQ(db.AddLayer(&next), 8u);
}

// --- Word styles -----------------------------------------------------------------------------

TEST(HostWordStyles, AddGetModifyAndCurrent)
{
    CQdDataManager db;
    // Unlike layers, a new database starts without a word style, and 0 means that none is current.
    EXPECT_EQ(db.GetCurWSID(), 0u);
    EXPECT_EQ(db.GetWordStyleCount(), 0);
    CWordStyle s;
    s.SetName(Gbk(u8"宋体").c_str());
    s.SetHeight(3.5);
    s.SetWFactor(0.8);
    const unsigned int id = db.AddWordStyle(&s);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(db.AddWordStyle(&s), 0u);  // name in use
    EXPECT_EQ(db.AddWordStyle(nullptr), 0u);

    // GetWordStyle fills an object of the caller, so edits to it reach the database through
    // ModifyWordStyle and not by themselves.
    CWordStyle got;
    ASSERT_TRUE(db.GetWordStyle(id, got));
    EXPECT_EQ(got.GetID(), id);
    EXPECT_EQ(got.GetHeight(), 3.5);
    EXPECT_EQ(got.GetWFactor(), 0.8);
    CWordStyle byName;
    ASSERT_TRUE(db.GetWordStyle(CString(Gbk(u8"宋体").c_str()), byName));
    EXPECT_EQ(byName.GetID(), id);
    EXPECT_FALSE(db.GetWordStyle(CString("none"), byName));
    EXPECT_FALSE(db.GetWordStyle(99u, byName));

    got.SetHeight(5);
    got.SetID(77);  // the stored style keeps its own ID
    EXPECT_TRUE(db.ModifyWordStyle(id, got));
    CWordStyle after;
    ASSERT_TRUE(db.GetWordStyle(id, after));
    EXPECT_EQ(after.GetHeight(), 5.0);
    EXPECT_EQ(after.GetID(), id);
    EXPECT_FALSE(db.ModifyWordStyle(99, got));

    CWordStyle other;
    other.SetName("Other");
    const unsigned int id2 = db.AddWordStyle(&other);
    other.SetName(Gbk(u8"宋体").c_str());
    EXPECT_FALSE(db.ModifyWordStyle(id2, other));  // would duplicate a name

    EXPECT_TRUE(db.SetCurWSID(id2));
    EXPECT_EQ(db.GetCurWSID(), id2);
    EXPECT_FALSE(db.SetCurWSID(55));
    EXPECT_EQ(db.GetCurWSID(), id2);
    // 0 is accepted although no style has that ID: it clears the current style. The unknown 55
    // above is refused and leaves the current one alone.
    EXPECT_TRUE(db.SetCurWSID(0));
    EXPECT_EQ(db.GetCurWSID(), 0u);
    EXPECT_EQ(db.GetWordStyleAt(1)->GetID(), id2);

    CWordStyle r;
    r.SetName("R");
    EXPECT_EQ(db.RestoreWordStyle(r, 10), 10u);
    // ID 11 is free, but the name R was taken by the line before, so the name alone is enough for
    // a refusal.
    EXPECT_EQ(db.RestoreWordStyle(r, 11), 0u);
    EXPECT_EQ(db.AddWordStyle(&s), 0u);
    CWordStyle n;
    n.SetName("N");
    // The count continues after the restored 10, and the refused attempt at 11 did not use that
    // number up.
    EXPECT_EQ(db.AddWordStyle(&n), 11u);
}

// --- Block definitions -----------------------------------------------------------------------

TEST(HostBlockDefs, AddObjectModeZeroTakesOverNonZeroCopies)
{
    // Held by pointer so that the test can destroy the definition halfway and then look at what
    // became of its objects.
    auto def = std::make_unique<QdBlockDef>();
    auto* owned = new QdLine;
    // Read while the line is alive, because after def.reset() the object may not be touched.
    // Address and serial are checked together, as a freed address can be given to a new object.
    const std::uint64_t serial = owned->GetSerial();
    EXPECT_EQ(def->AddObject(owned, 0), 1);
    EXPECT_EQ(def->GetObjectAt(0), owned);

    QdCircle mine;
    // The circle is on the stack, so the definition must hold a copy: taking over the original
    // would have it destroyed twice.
    EXPECT_EQ(def->AddObject(&mine, 1), 1);
    EXPECT_NE(def->GetObjectAt(1), &mine);
    EXPECT_TRUE(def->GetObjectAt(1)->IsKindOf(&QdCircle::classQdCircle));
    EXPECT_EQ(def->AddObject(nullptr, 0), 0);
    EXPECT_EQ(def->GetObjectCount(), 2);
    EXPECT_EQ(def->GetObjectAt(2), nullptr);
    EXPECT_EQ(def->GetObjectAt(-1), nullptr);

    def.reset();
    EXPECT_FALSE(QdIsLiveObject(owned, serial));  // the definition deleted what it took over
    EXPECT_TRUE(QdIsLiveObject(&mine, mine.GetSerial()));
}

TEST(HostBlockDefs, ModeZeroRefusesAnEntityADatabaseStores)
{
    CQdDataManager db;
    QdLine l;
    const QDOBJECTID id = db.AddToDatabase(&l, 1);
    QdBlockDef def;
    // Taking it over would give the entity two owners, the definition and the database, each set
    // to delete it.
    EXPECT_EQ(def.AddObject(db.GetObject(id), 0), 0);
    EXPECT_EQ(def.GetObjectCount(), 0);
    EXPECT_EQ(def.AddObject(db.GetObject(id), 1), 1);  // a copy is fine
    EXPECT_NE(db.GetObject(id), nullptr);
}

TEST(HostBlockDefs, AddBlockDefStoresADeepCopy)
{
    CQdDataManager db;
    QdBlockDef def;
    def.SetName("Door");
    def.SetBasePt(QdPoint(1, 2));
    QdLine l;
    l.m_ptEnd = QdPoint(5, 5);
    def.AddObject(&l, 1);
    const std::uint32_t id = db.AddBlockDef(&def, 1);
    ASSERT_EQ(id, 1u);
    QdBlockDef* stored = db.GetBlockDef(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &def);
    EXPECT_EQ(stored->GetID(), id);
    EXPECT_EQ(std::string(stored->GetName()), "Door");
    EXPECT_EQ(stored->GetBasePt(), QdPoint(1, 2));
    EXPECT_EQ(stored->GetDatabase(), &db);
    ASSERT_EQ(stored->GetObjectCount(), 1);
    EXPECT_NE(stored->GetObjectAt(0), def.GetObjectAt(0));
    // Storing a definition ties its contents to the database as well, while the template and its
    // line stay free of one.
    EXPECT_EQ(stored->GetObjectAt(0)->GetDatabase(), &db);
    EXPECT_EQ(def.GetDatabase(), nullptr);

    // Later changes of the template do not reach the stored copy, and the reverse.
    static_cast<QdLine*>(def.GetObjectAt(0))->m_ptEnd = QdPoint(9, 9);
    EXPECT_EQ(static_cast<QdLine*>(stored->GetObjectAt(0))->m_ptEnd, QdPoint(5, 5));
    QdCircle c;
    // Adding to a definition that is already stored gives the new object the same database at
    // once.
    EXPECT_EQ(stored->AddObject(&c, 1), 1);
    EXPECT_EQ(stored->GetObjectAt(1)->GetDatabase(), &db);
    EXPECT_EQ(def.GetObjectCount(), 1);

    EXPECT_EQ(db.AddBlockDef(nullptr, 1), 0u);
    EXPECT_EQ(db.GetBlockDef(99), nullptr);
    EXPECT_EQ(db.FindBlockDef(id), stored);
}

TEST(HostBlockDefs, CopyAndAssignAreDeep)
{
    QdBlockDef a;
    a.SetName("A");
    QdLine l;
    a.AddObject(&l, 1);
    QdBlockDef b(a);
    ASSERT_EQ(b.GetObjectCount(), 1);
    EXPECT_NE(b.GetObjectAt(0), a.GetObjectAt(0));
    QdBlockDef c;
    CQdPointE p;
    // c starts with two points so that the assignment has something to drop: afterwards it must
    // hold the one line of a, not three objects.
    c.AddObject(&p, 1);
    c.AddObject(&p, 1);
    c = a;
    ASSERT_EQ(c.GetObjectCount(), 1);
    EXPECT_TRUE(c.GetObjectAt(0)->IsKindOf(&QdLine::classQdLine));
    EXPECT_NE(c.GetObjectAt(0), a.GetObjectAt(0));
    // Self-assignment has to keep the contents. Clearing the target before copying from it would
    // leave a count of 0.
    c = c;
    EXPECT_EQ(c.GetObjectCount(), 1);
}

TEST(HostBlockDefs, WalkInOrderOfAddingAndDeletion)
{
    CQdDataManager db;
    EXPECT_EQ(db.GetFirstBlockDef(), nullptr);
    EXPECT_EQ(db.GetNextBlockDef(), nullptr);
    std::vector<std::uint32_t> ids;
    for (const char* name : {"Door", "door", "Door"}) {
        QdBlockDef d;
        d.SetName(name);
        ids.push_back(db.AddBlockDef(&d, 1));
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));  // names need not be unique
    std::vector<std::uint32_t> walked;
    // GetNextBlockDef takes no position, so the database itself remembers where the walk stands. A
    // second walk started inside this loop would move that place.
    for (QdBlockDef* d = db.GetFirstBlockDef(); d; d = db.GetNextBlockDef())
        walked.push_back(d->GetID());
    EXPECT_EQ(walked, ids);

    // Deleting the one given last keeps the walk on course.
    ASSERT_EQ(db.GetFirstBlockDef()->GetID(), 1u);
    EXPECT_EQ(db.DeleteBlockDef(1), 1);
    // Definition 1 was given last and is now gone, yet the walk goes on to 2 and neither ends nor
    // skips to 3.
    EXPECT_EQ(db.GetNextBlockDef()->GetID(), 2u);
    EXPECT_EQ(db.DeleteBlockDef(1), 0);
    EXPECT_EQ(db.GetBlockDef(1), nullptr);
    EXPECT_EQ(db.GetBlockDefCount(), 2);
    QdBlockDef d;
    // The ID freed by the deletion is not handed out again: after 1, 2 and 3 comes 4.
    EXPECT_EQ(db.AddBlockDef(&d, 1), 4u);
}

TEST(HostBlockDefs, RestoreTakesTheDefinitionOver)
{
    CQdDataManager db;
    // Allocated with new because a successful RestoreBlockDef makes the database its owner; the
    // test must not delete it.
    auto* def = new QdBlockDef;
    def->SetName("R");
    QdLine l;
    def->AddObject(&l, 1);
    EXPECT_EQ(db.RestoreBlockDef(def, 5), 5u);
    EXPECT_EQ(db.GetBlockDef(5), def);
    EXPECT_EQ(def->GetDatabase(), &db);
    EXPECT_EQ(def->GetObjectAt(0)->GetDatabase(), &db);
    // On the stack on purpose: a refused restore must leave ownership with the caller, or keep
    // would be destroyed twice.
    QdBlockDef keep;
    EXPECT_EQ(db.RestoreBlockDef(&keep, 5), 0u);
    EXPECT_EQ(db.RestoreBlockDef(&keep, 0), 0u);
    EXPECT_EQ(db.RestoreBlockDef(nullptr, 6), 0u);
    EXPECT_EQ(db.AddBlockDef(&keep, 1), 6u);
}

namespace {

// What SeekBlockDef must give: the walk from GetFirstBlockDef, comparing names with strcmp; the
// place in table order of the definition found (the count when none), where the walk stops.
struct Walked {
    QdBlockDef* def = nullptr;
    int stop = 0;
};
Walked WalkFor(const CQdDataManager& db, const char* name)
{
    Walked w;
    for (QdBlockDef* d = db.GetFirstBlockDef(); d; d = db.GetNextBlockDef(), ++w.stop)
        if (std::strcmp(static_cast<const char*>(d->GetName()), name) == 0) {
            w.def = d;
            ++w.stop;
            break;
        }
    return w;
}

// The definition GetNextBlockDef gives now, and the walk's place: the count when at the end.
int WalkPlace(const CQdDataManager& db)
{
    const QdBlockDef* next = db.GetNextBlockDef();
    for (int i = 0; i < db.GetBlockDefCount(); ++i)
        if (db.GetBlockDefAt(i) == next)
            return i;
    return db.GetBlockDefCount();
}

}  // namespace

// SeekBlockDef finds by name what the walk finds, and leaves the walk where the walk stops, while
// the table changes under its name index: names used twice, definitions deleted before others,
// stored definitions renamed (SetName and assignment) and restored ones added.
TEST(HostBlockDefs, SeekByNameGivesTheWalksAnswer)
{
    CQdDataManager db;
    const std::vector<std::string> queries = {"Door", "door", "Window", "Gate", "Roof", "Pane", ""};
    // Each query from every place of the walk (SeekBlockDef first tries the definition where the
    // walk stands, which must not be taken when an earlier one has its name).
    const auto checkAll = [&](const char* step) {
        for (const std::string& q : queries) {
            const Walked w = WalkFor(db, q.c_str());
            for (int start = 1; start <= std::max(1, db.GetBlockDefCount()); ++start) {
                db.GetFirstBlockDef();
                for (int k = 1; k < start; ++k)
                    db.GetNextBlockDef();
                EXPECT_EQ(db.SeekBlockDef(q.c_str()), w.def) << step << ": " << q << " from " << start;
                EXPECT_EQ(WalkPlace(db), w.stop) << step << ": " << q << " from " << start;
            }
        }
    };
    checkAll("empty table");
    std::vector<std::uint32_t> ids;
    for (const char* name : {"Door", "door", "Window", "Door", "Gate", "Window", ""}) {
        QdBlockDef d;
        d.SetName(name);
        ids.push_back(db.AddBlockDef(&d, 1));
    }
    checkAll("added");

    ASSERT_EQ(db.DeleteBlockDef(ids[0]), 1);  // the first Door: the second one is found now
    checkAll("first Door deleted");
    db.GetBlockDef(ids[4])->SetName("Door");  // Gate, before no Door but after the second
    db.GetBlockDef(ids[2])->SetName("Roof");  // the first Window
    checkAll("renamed");
    QdBlockDef pane;
    pane.SetName("Pane");
    *db.GetBlockDef(ids[1]) = pane;  // door becomes Pane by assignment
    checkAll("assigned");
    auto* restored = new QdBlockDef;
    restored->SetName("Gate");
    ASSERT_EQ(db.RestoreBlockDef(restored, 100), 100u);
    checkAll("restored");

    // A null name finds nothing and leaves the walk alone; a name is compared up to its zero.
    ASSERT_NE(db.GetFirstBlockDef(), nullptr);
    EXPECT_EQ(db.SeekBlockDef(nullptr), nullptr);
    EXPECT_EQ(WalkPlace(db), 1);
    QdBlockDef zero;
    zero.SetName(CString("Eave\0x", 6));
    const std::uint32_t eave = db.AddBlockDef(&zero, 1);
    EXPECT_EQ(db.SeekBlockDef("Eave"), db.GetBlockDef(eave));

    db.Clear();
    checkAll("cleared");
}
