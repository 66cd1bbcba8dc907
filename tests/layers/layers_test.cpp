// The back layer, switching between the drawing's front and back side, and frozen layers.
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"

namespace {

// Both names are held as GBK bytes, the form in which the database gives them back, so they can be
// compared with GetName() without conversion.
const std::string kFront = Gbk(u8"图层");
const std::string kBack = Gbk(u8"背面");

struct LayerState {
    std::string name;
    int frozen;
    int off;
    // EXPECT_EQ needs this to compare whole states, so one check covers name, frozen and off
    // together.
    bool operator==(const LayerState& o) const
    {
        return name == o.name && frozen == o.frozen && off == o.off;
    }
};

// Used by the test framework to print a state when a check fails. The name is turned into UTF-8
// for the message, while the comparison itself stays on the GBK bytes.
std::ostream& operator<<(std::ostream& os, const LayerState& s)
{
    return os << Utf8FromGbk(s.name) << " frozen " << s.frozen << " off " << s.off;
}

// The database's layer of that ID, or null.
QdLayer* LayerById(const CQdDataManager& db, unsigned int id)
{
    // The pointer reaches the database's own layer: a change made through it, such as Off(1),
    // shows up in a later StateOf.
    return db.GetLayer(id);
}

// The state of the layer with that ID, looked up afresh in the database.
LayerState StateOf(const CQdDataManager& db, unsigned int id)
{
    QdLayer* layer = LayerById(db, id);
    // A missing layer gives a state with -1 in both flags, which equals none of the expected
    // states, so the check fails with a readable message instead of dereferencing null.
    if (!layer)
        return {"<none>", -1, -1};
    return {layer->GetName().str(), layer->IsFrozen(), layer->IsOff()};
}

unsigned int IdOf(const CQdDataManager& db, const std::string& name)
{
    QdLayer* layer = db.GetLayer(name.c_str());
    // 0 stands for "no such layer", so a test checks for it before using the ID.
    return layer ? layer->GetID() : 0;
}

TEST_F(DrawingTest, InitLayerAddsTheHiddenBackLayerEachCall)
{
    const int before = db()->GetLayerCount();
    // Starts the call counts again from zero, so the numbers checked below cover only the calls
    // made after this line.
    QdFaultStartCounting();
    EXPECT_EQ(InitLayer(), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::AddLayer"), 1);
    const unsigned int back = IdOf(*db(), kBack);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(StateOf(*db(), back), (LayerState{kBack, 0, 1}));
    EXPECT_TRUE(LayerById(*db(), back)->GetDeclare().IsEmpty());
    EXPECT_EQ(db()->GetLayerCount(), before + 1);
    // The front layer is neither created nor changed.
    EXPECT_EQ(StateOf(*db(), 1), (LayerState{kFront, 0, 0}));

    // A second call asks the database again; it refuses the name it already has.
    QdFaultStartCounting();
    // The result is 1 although no layer is added this time, so it does not tell a caller whether
    // the back layer is new.
    EXPECT_EQ(InitLayer(), 1);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::AddLayer"), 1);
    EXPECT_EQ(db()->GetLayerCount(), before + 1);
    EXPECT_EQ(IdOf(*db(), kBack), back);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(DrawingTest, SwitchesSetBothLayersAndMakeTheFrontLayerCurrent)
{
    ASSERT_EQ(InitLayer(), 1);
    const unsigned int front = IdOf(*db(), kFront);
    const unsigned int back = IdOf(*db(), kBack);
    ASSERT_NE(front, back);
    int current = static_cast<int>(back);
    // The back layer is made current first; otherwise the check that the switch makes the front
    // layer current would pass even if the switch did nothing.
    ASSERT_NE(db()->SetCurrentLayer(current), 0);

    QdFaultStartCounting();
    EXPECT_EQ(ChangeToBackLayer(), 1);
    // One modification for each of the two layers.
    EXPECT_EQ(QdFaultCalls("CQdDataManager::ModifyLayer"), 2);
    EXPECT_EQ(QdFaultCalls("CQdDataManager::SetCurrentLayer"), 1);
    EXPECT_EQ(StateOf(*db(), back), (LayerState{kBack, 0, 0}));
    EXPECT_EQ(StateOf(*db(), front), (LayerState{kFront, 0, 1}));
    // The front layer becomes current even when switching to the back, where it has just been
    // turned off.
    EXPECT_EQ(db()->GetCurrentLayer(), static_cast<int>(front));

    ASSERT_NE(db()->SetCurrentLayer(current), 0);
    EXPECT_EQ(ChangeToFrontLayer(), 1);
    EXPECT_EQ(StateOf(*db(), front), (LayerState{kFront, 0, 0}));
    EXPECT_EQ(StateOf(*db(), back), (LayerState{kBack, 0, 1}));
    EXPECT_EQ(db()->GetCurrentLayer(), static_cast<int>(front));

    // A frozen standard layer is thawed by either switch.
    LayerById(*db(), back)->Frozen(1);
    LayerById(*db(), front)->Frozen(1);
    // Before this call the front is shown and the back hidden, both frozen. Afterwards both have
    // frozen 0, so a switch writes the frozen flag as well as the off flag.
    EXPECT_EQ(ChangeToBackLayer(), 1);
    EXPECT_EQ(StateOf(*db(), back), (LayerState{kBack, 0, 0}));
    EXPECT_EQ(StateOf(*db(), front), (LayerState{kFront, 0, 1}));
    EXPECT_EQ(db()->GetLayerCount(), 2);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(DrawingTest, SwitchesWithAStandardLayerMissingChangeNothing)
{
    // No back layer yet: the front layer keeps even a state no switch would give it.
    LayerById(*db(), 1)->Off(1);
    // A third layer is made current, so a switch that wrongly selected a standard layer would be
    // noticed.
    const unsigned int frozen = CreateFrozenLayer("f");
    int current = static_cast<int>(frozen);
    ASSERT_NE(db()->SetCurrentLayer(current), 0);
    for (int (*change)() : {&ChangeToFrontLayer, &ChangeToBackLayer}) {
        QdFaultStartCounting();
        // A switch that finds a layer missing still returns 1; only the counts and states show
        // that it did nothing.
        EXPECT_EQ(change(), 1);
        EXPECT_EQ(QdFaultCalls("CQdDataManager::ModifyLayer"), 0);
        EXPECT_EQ(QdFaultCalls("CQdDataManager::SetCurrentLayer"), 0);
        // Off stays 1, where a completed ChangeToFrontLayer would have set it to 0.
        EXPECT_EQ(StateOf(*db(), 1), (LayerState{kFront, 0, 1}));
        EXPECT_EQ(db()->GetCurrentLayer(), static_cast<int>(frozen));
    }

    // No front layer: the back layer keeps its state.
    ASSERT_EQ(InitLayer(), 1);
    const unsigned int back = IdOf(*db(), kBack);
    ASSERT_NE(DeleteFrozenLayer(kFront.c_str()), 0);
    for (int (*change)() : {&ChangeToFrontLayer, &ChangeToBackLayer}) {
        QdFaultStartCounting();
        EXPECT_EQ(change(), 1);
        EXPECT_EQ(QdFaultCalls("CQdDataManager::ModifyLayer"), 0);
        // Off stays 1 here too; a completed ChangeToBackLayer would have cleared it.
        EXPECT_EQ(StateOf(*db(), back), (LayerState{kBack, 0, 1}));
        EXPECT_EQ(db()->GetCurrentLayer(), static_cast<int>(frozen));
    }
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(DrawingTest, LayerCallsWithoutDatabase)
{
    DetachDrawManager();
    const std::string msg = Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空!\n");
    for (int (*call)() : {&InitLayer, &ChangeToFrontLayer, &ChangeToBackLayer}) {
        // Cleared for each function, so the single line expected below must come from that call
        // alone.
        ClearTrace();
        EXPECT_EQ(call(), 0);
        ASSERT_EQ(TraceLines().size(), 1u);
        EXPECT_EQ(TraceLines()[0], msg);
    }
    ClearTrace();
    // Unlike the three calls above, creating and deleting a frozen layer fail without a trace
    // line, even with tracing on.
    EXPECT_EQ(CreateFrozenLayer("f"), 0u);
    EXPECT_EQ(DeleteFrozenLayer(kFront.c_str()), 0);
    EXPECT_TRUE(TraceLines().empty());
    // Silent while tracing is off.
    g_DebugMode = 0;
    EXPECT_EQ(InitLayer(), 0);
    EXPECT_EQ(ChangeToBackLayer(), 0);
    EXPECT_TRUE(TraceLines().empty());
    AttachDrawManager(db());
    // Only the front layer is there: the failed calls left nothing behind in the database.
    EXPECT_EQ(db()->GetLayerCount(), 1);
}

TEST_F(DrawingTest, CreateFrozenLayerGivesTheDatabasesAnswer)
{
    const std::string name = Gbk(u8"冻结层");
    const unsigned int id = CreateFrozenLayer(name.c_str());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(IdOf(*db(), name), id);
    EXPECT_EQ(StateOf(*db(), id), (LayerState{name, 1, 0}));
    EXPECT_TRUE(LayerById(*db(), id)->GetDeclare().IsEmpty());
    // A name in use is refused by the database, and that answer is passed on.
    EXPECT_EQ(CreateFrozenLayer(name.c_str()), 0u);
    EXPECT_EQ(CreateFrozenLayer(kFront.c_str()), 0u);
    // The front layer and the one created above; the two refused names added nothing.
    EXPECT_EQ(db()->GetLayerCount(), 2);
    const unsigned int second = CreateFrozenLayer("other");
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, id);
    EXPECT_EQ(CreateFrozenLayer(nullptr), 0u);
}

TEST_F(DrawingTest, DeleteFrozenLayerDeletesAnyLayerOfThatName)
{
    const unsigned int frozen = CreateFrozenLayer("f");
    const std::int32_t line = DrawFrozenLine(0, 0, 1, 1, -1, -1, "f");
    ASSERT_GT(line, 0);
    QdFaultStartCounting();
    EXPECT_EQ(DeleteFrozenLayer("unknown"), 0);
    // An unknown name is turned away before the database is asked to delete anything.
    EXPECT_EQ(QdFaultCalls("CQdDataManager::DeleteLayer"), 0);
    EXPECT_EQ(DeleteFrozenLayer(nullptr), 0);
    EXPECT_EQ(db()->GetLayerCount(), 2);

    EXPECT_NE(DeleteFrozenLayer("f"), 0);
    EXPECT_EQ(LayerById(*db(), frozen), nullptr);
    EXPECT_EQ(DeleteFrozenLayer("f"), 0);
    // Its entities stay.
    double a, b, c, d;
    // The line drawn on "f" can still be found by its ID after its layer is gone.
    EXPECT_EQ(GetObjRect(a, b, c, d, line), 1);

    // The front layer goes too.
    EXPECT_NE(DeleteFrozenLayer(kFront.c_str()), 0);
    EXPECT_EQ(db()->GetLayer(kFront.c_str()), nullptr);
    EXPECT_EQ(db()->GetLayerCount(), 0);
}

// The set of entities the display shows.
std::set<const QdObject*> Shown(const CShow& show)
{
    // Entities are compared by address and without regard to display order.
    std::set<const QdObject*> s;
    for (const QdShownEntity& e : show.GetShown())
        s.insert(e.pObj);
    return s;
}

TEST_F(DrawingTest, TheDisplayShowsTheSideSwitchedTo)
{
    ASSERT_EQ(InitLayer(), 1);
    const std::int32_t frontLine = DrawLine(0, 0, 10, 0, -1, -1, false);
    tagAttrSet backAttr(1, 0, kBack.c_str());
    // The record applies to what is drawn until EndDraw, which puts the second line on the back
    // layer; the first, drawn outside such a pair, lands on the front layer.
    StartDraw(0, 0, &backAttr);
    const std::int32_t backLine = DrawLine(0, 5, 10, 5, -1, -1, false);
    EndDraw();
    const QdObject* f = Entity(frontLine);
    const QdObject* b = Entity(backLine);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(f->GetLayerID(), IdOf(*db(), kFront));
    EXPECT_EQ(b->GetLayerID(), IdOf(*db(), kBack));

    CShow show;
    // Attached once, after drawing; the later checks expect each switch to reach the display
    // without attaching again.
    show.Attach(db());
    const std::set<const QdObject*> front{f}, back{b};
    EXPECT_EQ(Shown(show), front);  // the back layer starts hidden
    ASSERT_EQ(ChangeToBackLayer(), 1);
    EXPECT_EQ(Shown(show), back);
    ASSERT_EQ(ChangeToFrontLayer(), 1);
    EXPECT_EQ(Shown(show), front);
    ASSERT_EQ(ChangeToBackLayer(), 1);
    EXPECT_EQ(Shown(show), back);
    // Switching to the side already shown must leave it shown: the call sets a side and does not
    // toggle.
    ASSERT_EQ(ChangeToBackLayer(), 1);
    EXPECT_EQ(Shown(show), back);
}

}  // namespace
