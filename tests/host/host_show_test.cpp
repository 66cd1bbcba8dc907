// Tests of the headless display: display units, redraw counts, highlighting, what it shows, and
// attaching and detaching in either order of destruction.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/qdhost.h"
#include "support/gbk.h"

namespace {

// The line lives on the stack and is gone when the function returns, so callers keep the returned
// ID and reach the stored entity through GetObject. By default it lands on layer 1, which a new
// database already has, with visibility 1.
QDOBJECTID AddLine(CQdDataManager& db, unsigned int layer = 1, int visual = 1)
{
    QdLine l;
    l.SetLayerID(layer);
    l.SetVisual(visual);
    return db.AddToDatabase(&l, 1);
}

HighlightParam Param(std::uint32_t color)
{
    HighlightParam p{};
    p.nMode = -1;
    p.nColor = color;
    return p;
}

// Reduces the shown entities to bare pointers but keeps their order, so comparing the result with
// a list checks membership and order together.
std::vector<const QdObject*> Shown(const CShow& show)
{
    std::vector<const QdObject*> v;
    for (const QdShownEntity& e : show.GetShown())
        v.push_back(e.pObj);
    return v;
}

}  // namespace

TEST(HostShow, AttachGivesEveryEntityAUnitAndDeleteTakesItAway)
{
    CQdDataManager db;
    // Stored before a display exists, so the test covers units handed out by Attach as well as
    // units handed out when an entity is added.
    const QDOBJECTID before = AddLine(db);
    EXPECT_EQ(db.GetShow(), nullptr);
    EXPECT_EQ(db.GetObject(before)->GetHunit(), nullptr);

    CShow show;
    show.Attach(&db);
    EXPECT_EQ(db.GetShow(), &show);
    EXPECT_EQ(show.GetDatabase(), &db);
    void* u1 = db.GetObject(before)->GetHunit();
    EXPECT_NE(u1, nullptr);
    const QDOBJECTID after = AddLine(db);
    void* u2 = db.GetObject(after)->GetHunit();
    EXPECT_NE(u2, nullptr);
    EXPECT_NE(u1, u2);

    // The pointer is taken before the deletion because the ID finds nothing afterwards. From then
    // on it serves as a key for the counter and must not be dereferenced.
    QdObject* gone = db.GetObject(after);
    db.GetObject(after)->DrawPresent(&show);
    EXPECT_EQ(show.GetRedrawCount(gone), 1);
    ASSERT_EQ(db.DeleteObject(after), 1);
    EXPECT_EQ(show.GetRedrawCount(gone), 0);
    EXPECT_EQ(Shown(show), std::vector<const QdObject*>{db.GetObject(before)});
}

// A database with a display attached and two lines, a and b, added to it.
class TwoShownLines : public ::testing::Test {
protected:
    // Attaching comes first, so both lines receive their units as they are added. The pointers
    // belong to db and hold as long as the entities stay stored.
    void SetUp() override
    {
        show.Attach(&db);
        a = db.GetObject(AddLine(db));
        b = db.GetObject(AddLine(db));
    }

    // Members are destroyed in reverse order of declaration, so show goes first and detaches from
    // a database that still exists.
    CQdDataManager db;
    CShow show;
    QdObject* a = nullptr;
    QdObject* b = nullptr;
};

TEST_F(TwoShownLines, RedrawsAreCountedPerEntity)
{
    a->DrawPresent(&show);
    a->DrawPresent(&show);
    b->DrawPresent(&show);
    a->DrawPresent(nullptr);  // no display: nothing
    EXPECT_EQ(show.GetRedrawCount(a), 2);
    EXPECT_EQ(show.GetRedrawCount(b), 1);
    // Two redraws of a plus one of b; the call without a display adds to neither count.
    EXPECT_EQ(show.GetTotalRedraws(), 3);
    // ModifyObject has the changed entity redrawn.
    EXPECT_EQ(db.ModifyObject(b->GetObjectID(), b, 0), 1);
    EXPECT_EQ(show.GetRedrawCount(b), 2);
}

TEST_F(TwoShownLines, HighlightSetsAndClearsItsColour)
{
    HighlightParam p = Param(0xFF00);
    // HighLight is addressed by display unit, while IsHighlighted asks by entity, so the display
    // has to map one to the other.
    show.HighLight(a->GetHunit(), 10, &p);
    std::uint32_t color = 0;
    EXPECT_TRUE(show.IsHighlighted(a, &color));
    EXPECT_EQ(color, 0xFF00u);
    EXPECT_FALSE(show.IsHighlighted(b));

    std::vector<QdShownEntity> shown = show.GetShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].pObj, a);
    EXPECT_TRUE(shown[0].bHighlighted);
    EXPECT_EQ(shown[0].nHighlightColor, 0xFF00u);
    EXPECT_FALSE(shown[1].bHighlighted);

    // A null parameter takes the highlight off again.
    show.HighLight(a->GetHunit(), 10, nullptr);
    EXPECT_FALSE(show.IsHighlighted(a));
    // A unit this display does not hold is ignored.
    int foreign = 0;
    show.HighLight(&foreign, 10, &p);
    show.HighLight(nullptr, 10, &p);
    EXPECT_FALSE(show.IsHighlighted(a));
    EXPECT_FALSE(show.IsHighlighted(b));
}

TEST(HostShow, ShowsVisibleEntitiesOnLayersThatAreOnInDictionaryOrder)
{
    CQdDataManager db;
    CShow show;
    show.Attach(&db);
    QdLayer offTemplate;
    offTemplate.SetName(Gbk(u8"背面").c_str());
    offTemplate.Off(1);
    const unsigned int off = db.AddLayer(&offTemplate);
    QdLayer frozenTemplate;
    frozenTemplate.SetName("F");
    frozenTemplate.Frozen(1);
    unsigned int frozen = db.AddLayer(&frozenTemplate);

    CQdPointE p;
    const QDOBJECTID point = db.AddToDatabase(&p, 1);  // added first, but a later kind
    const QDOBJECTID l1 = AddLine(db);
    AddLine(db, 1, 0);                                 // hidden
    AddLine(db, off);                                  // on a layer that is off
    AddLine(db, 99);                                   // on no layer
    const QDOBJECTID onFrozen = AddLine(db, frozen);   // frozen layers are shown
    const QDOBJECTID l2 = AddLine(db, 1, 2);           // any non-zero visibility shows

    // Of the seven entities four remain: the hidden line, the one on the switched-off layer and
    // the one on layer 99 drop out. Lines keep their order of adding and come ahead of the point,
    // although the point was stored first.
    EXPECT_EQ(Shown(show), (std::vector<const QdObject*>{db.GetObject(l1), db.GetObject(onFrozen),
                                                         db.GetObject(l2), db.GetObject(point)}));
    // The change goes to the stored layer, as offTemplate was merely copied. The display picks it
    // up at the next GetShown call: 4 + 1 = 5.
    db.FindLayer(off)->Off(0);
    EXPECT_EQ(show.GetShown().size(), 5u);
    // The line on this layer is not deleted with it. It keeps an ID that names no layer, like the
    // line on 99, and so stops showing: 5 - 1 = 4.
    ASSERT_EQ(db.DeleteLayer(frozen), 1);
    EXPECT_EQ(show.GetShown().size(), 4u);
}

TEST(HostShow, DestroyingTheDisplayDetachesIt)
{
    CQdDataManager db;
    const QDOBJECTID id = AddLine(db);
    {
        CShow show;
        show.Attach(&db);
        ASSERT_NE(db.GetObject(id)->GetHunit(), nullptr);
    }
    EXPECT_EQ(db.GetShow(), nullptr);
    EXPECT_EQ(db.GetObject(id)->GetHunit(), nullptr);
    EXPECT_NE(AddLine(db), 0u);  // storing goes on without a display
}

TEST(HostShow, DestroyingTheDatabaseDetachesItsDisplay)
{
    // Declared outside the inner block so that it outlives the database and can be asked
    // afterwards.
    CShow show;
    {
        CQdDataManager db;
        show.Attach(&db);
        AddLine(db);
    }
    EXPECT_EQ(show.GetDatabase(), nullptr);
    EXPECT_TRUE(show.GetShown().empty());
}

TEST(HostShow, OneDisplayPerDatabaseAndOneDatabasePerDisplay)
{
    CQdDataManager a, b;
    const QDOBJECTID ia = AddLine(a);
    const QDOBJECTID ib = AddLine(b);
    CShow s1, s2;
    s1.Attach(&a);
    // Attaching elsewhere includes detaching: the entities of a lose their units and those of b
    // receive theirs.
    s1.Attach(&b);  // moves to b
    EXPECT_EQ(a.GetShow(), nullptr);
    EXPECT_EQ(a.GetObject(ia)->GetHunit(), nullptr);
    EXPECT_EQ(b.GetShow(), &s1);
    EXPECT_NE(b.GetObject(ib)->GetHunit(), nullptr);

    b.SetShow(&s2);  // the database's setter attaches too
    EXPECT_EQ(s1.GetDatabase(), nullptr);
    EXPECT_EQ(s2.GetDatabase(), &b);
    // The unit is non-null again after the change of display, now held by s2 and no longer by s1.
    EXPECT_NE(b.GetObject(ib)->GetHunit(), nullptr);
    EXPECT_EQ(s2.GetShown().size(), 1u);
    EXPECT_TRUE(s1.GetShown().empty());

    b.SetShow(nullptr);
    EXPECT_EQ(s2.GetDatabase(), nullptr);
    EXPECT_EQ(b.GetObject(ib)->GetHunit(), nullptr);
    s2.Attach(nullptr);  // detaching twice is harmless
}
