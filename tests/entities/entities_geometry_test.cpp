// Each creating function's own geometry and members, and the word-style size setter.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entities/geometry.h"
#include "picture_files.h"
#include "radevad/radevad.h"
#include "support/fixture.h"
#include "support/gbk.h"

namespace {

using radevad_entities::MarkTemporaryPoint;
using radevad_entities::SetImageGeometry;
using radevad_entities::SetLeaderGeometry;
using radevad_entities::SetPointGeometry;

// Draws lines, points, circles, texts, leaders and pictures through the library's drawing calls,
// then fetches the stored entity by its returned ID and compares its members. StartAt sets the
// origin that is added to later coordinates and the line style of the attribute set. AddLayer and
// AddStyle fill the attached database beforehand, because the calls look layers and word styles up
// there. Where a test needs a state that a draw call does not produce, it builds the entity itself
// and hands it to the geometry functions. Error paths arm a fault on a named host call, check the
// outcome and reset the fault before going on.
class Geometry : public DrawingTest {
protected:
    void StartAt(double x, double y, int lnStl = 0)
    {
        // The second argument is the line style and the third names the attribute layer. A test
        // that needs a particular attribute layer builds its own set instead of using this helper.
        tagAttrSet attr(1, lnStl, "");
        StartDraw(x, y, &attr);
    }
    // Gives the new layer's ID, which callers compare with the GetLayerID of a drawn line. They
    // take 0 to mean that the layer was not added.
    unsigned int AddLayer(const std::string& name, bool frozen)
    {
        QdLayer layer;
        layer.SetName(CString(name.c_str()));
        layer.Frozen(frozen ? 1 : 0);
        return db()->AddLayer(&layer);
    }
    // Adding a style does not make it current. A test that needs a current style passes the
    // returned ID to SetCurWSID itself.
    unsigned int AddStyle(const char* name, double height, double factor)
    {
        CWordStyle style;
        style.SetName(CString(name));
        style.SetHeight(height);
        style.SetWFactor(factor);
        return db()->AddWordStyle(&style);
    }
};

// --- Lines -------------------------------------------------------------------------------

TEST_F(Geometry, LineEndPointsWithAndWithoutOrigin)
{
    // No origin has been set at this point, so the end points must come out exactly as given.
    auto* line = EntityAs<QdLine>(DrawLine(0, 0, 5, 5, -1, -1, false));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_ptStart, QdPoint(0, 0));
    EXPECT_EQ(line->m_ptEnd, QdPoint(5, 5));
    EXPECT_EQ(line->m_nCurveStatus, 0u) << "an ordinary line is not marked";

    // The origin is added to both ends: (0, 0) becomes (10, 20) and (5, 5) becomes (15, 25).
    StartAt(10, 20);
    line = EntityAs<QdLine>(DrawLine(0, 0, 5, 5, -1, -1, false));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_ptStart, QdPoint(10, 20));
    EXPECT_EQ(line->m_ptEnd, QdPoint(15, 25));
}

TEST_F(Geometry, FrozenLineIsMarkedVisibleAndLeavesItsLayerFrozen)
{
    // The name goes through Gbk so that the layer lookup is also tried with characters outside
    // ASCII.
    const std::string name = Gbk(u8"冻结");
    // The layer starts thawed, so finding it frozen afterwards proves that the call froze it.
    const unsigned int layerId = AddLayer(name, false);
    ASSERT_NE(layerId, 0u);
    const unsigned int other = AddLayer("OTHER", false);
    // "OTHER" is a real layer in the database. If the call used the attribute layer, the line
    // would land there without any error, and only the layer ID checks below would show it.
    tagAttrSet attr(1, 0, "OTHER");
    StartDraw(3.0, 4.0, &attr);

    const std::int32_t id = DrawFrozenLine(1, 1, 2, 2, -1, -1, name.c_str());
    auto* line = EntityAs<QdLine>(id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetLayerID(), layerId) << "the attribute layer is ignored";
    EXPECT_NE(line->GetLayerID(), other);
    EXPECT_EQ(line->GetVisual(), 1);
    EXPECT_EQ(line->m_nCurveStatus, QD_CURVE_FROZEN_LINE);
    EXPECT_EQ(line->GetFlag(), 0u) << "the mark is in the curve status word, not the flag word";
    // With the origin at (3, 4), the ends (1, 1) and (2, 2) move to (4, 5) and (5, 6), as for an
    // ordinary line.
    EXPECT_EQ(line->m_ptStart, QdPoint(4, 5));
    EXPECT_EQ(line->m_ptEnd, QdPoint(5, 6));
    EXPECT_TRUE(db()->GetLayer(name.c_str())->IsFrozen()) << "frozen even though it was not before";

    // Drawing on it again, now that it is frozen, works the same and leaves it frozen.
    EXPECT_GT(DrawFrozenLine(0, 0, 1, 0, -1, -1, name.c_str()), id);
    EXPECT_TRUE(db()->GetLayer(name.c_str())->IsFrozen());
    EXPECT_TRUE(TraceLines().empty());
}

// The layer is thawed while the database takes the line: the library's own line is destroyed
// inside the hand-over, which is when a destroy listener looks at the layer.
TEST_F(Geometry, FrozenLayerIsThawedOnlyForTheHandOver)
{
    AddLayer("F", true);
    // Holds what the listener needs: the layer to look at, and one entry for each object destroyed
    // while the listener is registered.
    struct Watch {
        QdLayer* layer;
        std::vector<int> frozenAtDestroy;
    } watch{db()->GetLayer("F"), {}};
    // The lambda captures nothing, so it can be passed as a plain callback, and it reaches its
    // state through the ctx pointer. The watch must therefore outlive the registration.
    const int token = QdAddDestroyListener(
        [](void* ctx, const QdObject*) {
            auto* w = static_cast<Watch*>(ctx);
            w->frozenAtDestroy.push_back(w->layer->IsFrozen());
        },
        &watch);
    ASSERT_GT(token, 0);
    const std::int32_t id = DrawFrozenLine(0, 0, 1, 1, -1, -1, "F");
    // Removed straight after the call, so that later destructions are not recorded and no callback
    // can reach the watch after the test ends.
    QdRemoveDestroyListener(token);
    EXPECT_GT(id, 0);
    // A single entry of 0 means that exactly one object was destroyed during the call, and that
    // the layer was thawed at that moment.
    EXPECT_EQ(watch.frozenAtDestroy, std::vector<int>{0});
    EXPECT_TRUE(watch.layer->IsFrozen());
}

TEST_F(Geometry, FrozenLayerIsFrozenAgainWhenTheHandOverFails)
{
    // Starting thawed matters here: a frozen layer after the failed call can only come from the
    // call's own clean-up, not from the state it found.
    AddLayer("F", false);
    // Taken after the layer exists, so the count rises only if a failed call leaves its line
    // object behind.
    const std::size_t live = QdLiveObjectCount();
    // The host can fail in two ways, by raising an error or by reporting failure, and both have to
    // end in the same clean-up.
    for (QdFaultKind kind : {QdFaultKind::Throw, QdFaultKind::Fail}) {
        QdFaultArm("CQdDataManager::AddToDatabase", 1, kind);
        EXPECT_EQ(DrawFrozenLine(0, 0, 1, 1, -1, -1, "F"), 0);
        QdFaultReset();
        EXPECT_TRUE(db()->GetLayer("F")->IsFrozen());
        EXPECT_EQ(QdLiveObjectCount(), live);
        // Thaws the layer again, so that the second round cannot pass on the frozen state left by
        // the first.
        db()->GetLayer("F")->Frozen(0);
    }
    EXPECT_TRUE(Entities().empty());
}

// The layer calls around the hand-over can raise errors too: thawing (before the hand-over, the
// line is still the function's own) and freezing again (after it). Either way the call gives 0,
// leaves no line and no ID behind, and leaves the layer frozen (a passing error on freezing again
// is tried once more).
TEST_F(Geometry, FrozenLayerCallErrorsLeaveNothingBehind)
{
    AddLayer("F", true);
    // Drawn before the two counts are taken, so it is part of both baselines. Its ID is the
    // reference for the ID check at the end.
    const std::int32_t probe = DrawLine(0, 0, 1, 1, -1, -1, false);
    ASSERT_GT(probe, 0);
    const std::size_t entities = Entities().size();
    const std::size_t live = QdLiveObjectCount();
    struct Case {
        int nth;           // which Frozen call throws: 1 thaws, 2 freezes again
        bool frozenAfter;  // the layer's state once the call is over
    };
    // If the probe has ID 10, the first case stops before the hand-over and uses no ID, while the
    // second registers the line as 11 and removes it again. The line drawn after the loop
    // therefore gets 12, which is probe + 2.
    for (const Case& k : {Case{1, true}, Case{2, true}}) {
        SCOPED_TRACE(k.nth);
        // Brings the layer back to frozen before each case. It has to come before the fault is
        // armed, or this call would itself be counted as the first Frozen call.
        db()->GetLayer("F")->Frozen(1);
        QdFaultArm("QdLayer::Frozen", k.nth, QdFaultKind::Throw);
        EXPECT_EQ(DrawFrozenLine(0, 0, 1, 1, -1, -1, "F"), 0);
        // Shows that the armed call was really reached. Without this check, a 0 returned for some
        // other reason would pass as the wanted result.
        EXPECT_EQ(QdFaultFired(), 1);
        QdFaultReset();
        EXPECT_EQ(Entities().size(), entities);
        EXPECT_EQ(QdLiveObjectCount(), live);
        EXPECT_EQ(db()->GetLayer("F")->IsFrozen(), k.frozenAfter ? 1 : 0);
    }
    EXPECT_TRUE(TraceLines().empty());
    // The second case registered the line before the error and took it back; the next ID still
    // follows the last one issued.
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), probe + 2);
}

TEST_F(Geometry, FrozenLineOnAMissingLayerAddsNothing)
{
    // The layer starts thawed, so a call that froze it before refusing the name would be noticed
    // by the last check.
    AddLayer("F", false);
    const std::size_t live = QdLiveObjectCount();
    EXPECT_EQ(DrawFrozenLine(0, 0, 1, 1, -1, -1, "f"), 0) << "names are compared as stored";
    EXPECT_EQ(DrawFrozenLine(0, 0, 1, 1, -1, -1, ""), 0);
    EXPECT_EQ(QdLiveObjectCount(), live);
    EXPECT_TRUE(Entities().empty());
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_FALSE(db()->GetLayer("F")->IsFrozen()) << "a refused call touches no layer";
}

// --- Points ------------------------------------------------------------------------------

TEST_F(Geometry, PointEntityMembers)
{
    // The origin (10, 20) turns the point (1, 2) into (11, 22), while the integer 7 and the number
    // 2.5 are stored as given.
    StartAt(10, 20);
    const std::int32_t id = DrawPointE(1, 2, 7, 2.5, -1, -1, false);
    auto* p = EntityAs<CQdPointE>(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_x, 11.0);
    EXPECT_EQ(p->m_y, 22.0);
    EXPECT_EQ(p->m_nType, 0);
    EXPECT_EQ(p->m_nValue, 7);
    EXPECT_EQ(p->m_dValue, 2.5);
    EXPECT_EQ(p->GetFlag() & QD_FLAG_TEMPORARY, 0u);
    double x = 0, y = 0;
    // Reads the stored position back with the origin still included, so the caller gets (11, 22)
    // and not the (1, 2) it passed in.
    EXPECT_EQ(FetchPointE(id, x, y), 1);
    EXPECT_EQ(x, 11.0);
    EXPECT_EQ(y, 22.0);
}

TEST_F(Geometry, PointGeometryOverwritesTheFirstInteger)
{
    CQdPointE p;
    // Set to a value other than 0, so that the 0 expected below must come from SetPointGeometry
    // and not from the way the point was built.
    p.m_nType = 9;
    SetPointGeometry(p, QdPoint(3, 4), -5, -0.25);
    EXPECT_EQ(p.m_x, 3.0);
    EXPECT_EQ(p.m_y, 4.0);
    EXPECT_EQ(p.m_nType, 0);
    EXPECT_EQ(p.m_nValue, -5);
    EXPECT_EQ(p.m_dValue, -0.25);
}

TEST_F(Geometry, TemporaryPointCarriesTheFlagBitOnly)
{
    StartAt(10, 20);
    // An untouched point serves as the reference, so the test does not depend on which default
    // values the host gives to the members that the call leaves alone.
    const CQdPointE fresh;
    auto* p = EntityAs<CQdPointE>(DrawTempPt(1, 2, -1, -1, false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFlag(), fresh.GetFlag() | QD_FLAG_TEMPORARY);
    EXPECT_EQ(p->m_x, 11.0);
    EXPECT_EQ(p->m_y, 22.0);
    EXPECT_EQ(p->m_nType, fresh.m_nType);
    EXPECT_EQ(p->m_nValue, fresh.m_nValue);
    EXPECT_EQ(p->m_dValue, fresh.m_dValue);

    // Other bits of the flag word are kept.
    CQdPointE q;
    // Two unrelated bits are set first. Assigning the flag word instead of adding to it would lose
    // them.
    q.SetFlag(0x5);
    MarkTemporaryPoint(q);
    EXPECT_EQ(q.GetFlag(), 0x5u | QD_FLAG_TEMPORARY);
}

// --- Circles -----------------------------------------------------------------------------

TEST_F(Geometry, FullCircleDetection)
{
    struct Case {
        double start, end;
        bool full;
    };
    // Each angle is compared on its own, the start with 0 and the end with 360, within a small
    // tolerance: being off by 0.000001 still counts as full, a start of 0.00001 does not. A sweep
    // of 360 degrees is not enough, so 90 to 450 and -180 to 180 stay arcs.
    const Case cases[] = {
        {0.0, 360.0, true},          {0.000001, 360.000001, true}, {-0.000001, 359.999999, true},
        {0.0001, 360.0, false},      {0.0, 359.999, false},        {0.00001, 360.0, false},
        {0.0, 360.00002, false},     {90.0, 450.0, false},         {-180.0, 180.0, false},
        {0.0, 0.0, false},           {360.0, 0.0, false},          {0.0, 720.0, false},
    };
    // Ties the table to its number of rows, so a case cannot be dropped or added unnoticed.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 12u);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << " .. " << k.end);
        // Counting starts just before the draw and both counters are read before the reset, so
        // they cover this one call only.
        QdFaultStartCounting();
        auto* c = EntityAs<QdCircle>(DrawCircle(0, 0, 5, k.start, k.end, -1, -1, false));
        const int fullCalls = QdFaultCalls("QdCircle::SetFullCircle");
        const int messageCalls = QdFaultCalls("QdCurve::SetMessage");
        QdFaultReset();
        // Checked after the reset, because a failing ASSERT leaves the test at once and would
        // otherwise leave the counting switched on.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->IsFullCircle(), k.full ? 1 : 0);
        EXPECT_EQ(fullCalls, k.full ? 1 : 0) << "an arc keeps the host's flag, without a call";
        // The message is set once for arcs and full circles alike, and the value passed is 0.
        EXPECT_EQ(messageCalls, 1);
        EXPECT_EQ(c->GetMessage(), 0u);
        EXPECT_EQ(c->GetBAngle(), k.start) << "angles are passed on unchanged";
        EXPECT_EQ(c->GetEAngle(), k.end);
    }
}

TEST_F(Geometry, CircleCentreMovesRadiusAndAnglesDoNot)
{
    StartAt(10, 20);
    auto* c = EntityAs<QdCircle>(DrawCircle(1, 2, 5, 0, 90, -1, -1, false));
    ASSERT_NE(c, nullptr);
    // Only the centre is a position, so (1, 2) becomes (11, 22). Radius and angles are independent
    // of the origin and must come back exactly as given.
    EXPECT_EQ(c->GetCenter(), QdPoint(11, 22));
    EXPECT_EQ(c->GetRadius(), 5.0);
    EXPECT_EQ(c->GetBAngle(), 0.0);
    EXPECT_EQ(c->GetEAngle(), 90.0);

    // No value is refused: a negative or zero radius goes to the host as given.
    c = EntityAs<QdCircle>(DrawCircle(0, 0, -3, 10, 20, -1, -1, false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetRadius(), -3.0);
    EXPECT_NE(EntityAs<QdCircle>(DrawCircle(0, 0, 0, 0, 360, -1, -1, true)), nullptr);
}

// --- Texts -------------------------------------------------------------------------------

TEST_F(Geometry, TextHeightWidthAngleAndBasePoint)
{
    auto* t = EntityAs<QdSText>(DrawTextA(0, 0, "ABC", 10, 0, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetHeight(), 10.0);
    // The character width is 0.4 times the height, so 10 gives 4.0, and the height of 2.5 further
    // down gives 1.0. The comparison allows for rounding, since 0.4 has no exact binary form.
    EXPECT_DOUBLE_EQ(t->GetCharWidth(), 4.0);
    EXPECT_EQ(t->GetAngle(), 0.0);
    EXPECT_EQ(t->GetBasePoint(), QdPoint(0, 0));
    EXPECT_EQ(t->GetWidth(), 0) << "the line width is not touched";

    StartAt(5, 5);
    const std::string text = Gbk(u8"图层文字 A1");
    t = EntityAs<QdSText>(DrawTextA(1, 2, text.c_str(), 2.5, 37.5, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetBasePoint(), QdPoint(6, 7));
    EXPECT_EQ(t->GetHeight(), 2.5);
    EXPECT_DOUBLE_EQ(t->GetCharWidth(), 1.0);
    EXPECT_EQ(t->GetAngle(), 37.5);
    // Compares the stored bytes with those passed in, so a conversion of the multi-byte characters
    // on the way would show up.
    EXPECT_EQ(std::string(t->GetText()), text);

    // An empty text and a null text make an empty text entity.
    t = EntityAs<QdSText>(DrawTextA(0, 0, "", 1, 0, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->GetText().IsEmpty());
    t = EntityAs<QdSText>(DrawTextA(0, 0, nullptr, 1, 0, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->GetText().IsEmpty());
}

TEST_F(Geometry, TextWidthIgnoresTheWordStyleFactor)
{
    // Both values of the style differ from what is expected below. Using its factor 0.7 would
    // change the width from 4.0, and using its height would give 3.0 instead of 10.
    const unsigned int ws = AddStyle("WS_HAC", 3.0, 0.7);
    ASSERT_NE(ws, 0u);
    auto* t = EntityAs<QdSText>(DrawTextA(0, 0, "x", 10, 0, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWSID(), static_cast<int>(ws));
    EXPECT_DOUBLE_EQ(t->GetCharWidth(), 4.0);
    EXPECT_EQ(t->GetHeight(), 10.0);
}

TEST_F(Geometry, TextWordStylePrefersWsHac)
{
    struct Case {
        const char* name;
        bool hac;       // the database has "WS_HAC"
        bool other;     // ... and another style
        bool otherCur;  // the other style is current
        bool hacCur;    // "WS_HAC" is current
        const char* expect;  // "hac", "other" or "none"
    };
    // The rule behind the table: "WS_HAC" is taken whenever it exists, current or not. Without it
    // the current style is used, and without a current style the ID stays 0. Another style that
    // merely exists is not picked.
    const Case cases[] = {
        {"no styles", false, false, false, false, "none"},
        {"current only", false, true, true, false, "other"},
        {"other style not current", false, true, false, false, "none"},
        {"WS_HAC and another current", true, true, true, false, "hac"},
        {"WS_HAC, none current", true, false, false, false, "hac"},
        {"WS_HAC current", true, false, false, true, "hac"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each row gets its own database, so the styles added for one row cannot affect the next.
        CQdDataManager local;
        AttachDrawManager(&local);
        unsigned int hac = 0, other = 0;
        CWordStyle s;
        if (k.other) {
            s.SetName("STANDARD");
            other = local.AddWordStyle(&s);
        }
        if (k.hac) {
            s.SetName("WS_HAC");
            hac = local.AddWordStyle(&s);
        }
        // An ID of 0 stands for no current style. No row marks both styles as current, so the
        // order of the two conditions does not matter.
        local.SetCurWSID(k.otherCur ? other : k.hacCur ? hac : 0);
        const std::int32_t id = DrawTextA(0, 0, "x", 1, 0, -1);
        QdSText* t = nullptr;
        // The text is the only entity in this database, so the last object visited is the one just
        // drawn.
        local.ForEachEntity([&t](QdObject* o) { t = dynamic_cast<QdSText*>(o); });
        ASSERT_GT(id, 0);
        ASSERT_NE(t, nullptr);
        const unsigned int want = std::string(k.expect) == "hac" ? hac
                                  : std::string(k.expect) == "other" ? other
                                                                     : 0u;
        EXPECT_EQ(t->GetWSID(), static_cast<int>(want));
        // The fixture's database has to be attached again before the local one is destroyed at the
        // end of the round, or the library would be left holding a database that no longer exists.
        AttachDrawManager(db());
    }
}

TEST_F(Geometry, TextColourFromConfigurationSixNeverItsWidth)
{
    // The arguments are the configuration number, its colour and its width, so a text should get
    // colour 9 while the width 8 is left unused.
    COruSysVar::GetInst()->SetLnStlCfg(6, 9, 8);
    // A decoy under the line style number given to StartAt below. Colour 4 on the text would mean
    // that the line style had chosen the configuration instead of the fixed number 6.
    COruSysVar::GetInst()->SetLnStlCfg(2, 4, 3);
    StartAt(0, 0, 2);
    auto* t = EntityAs<QdSText>(DrawTextA(0, 0, "x", 1, 0, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetColor(), 9);
    EXPECT_EQ(t->GetWidth(), 0);
    // The last argument is the colour. A value other than -1 wins over the configuration, so 3
    // replaces 9.
    t = EntityAs<QdSText>(DrawTextA(0, 0, "x", 1, 0, 3));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetColor(), 3);
}

// --- Word-style size ---------------------------------------------------------------------

TEST_F(Geometry, SetWStyleSizeChangesTheCurrentStyleOnly)
{
    // The two styles have different roles: "WS_HAC" is the one new texts use, "STANDARD" is made
    // current. Changing the size must follow the current style and leave the other alone.
    const unsigned int hac = AddStyle("WS_HAC", 2.0, 1.0);
    const unsigned int cur = AddStyle("STANDARD", 5.0, 1.0);
    ASSERT_TRUE(db()->SetCurWSID(cur));
    EXPECT_TRUE(SetWStyleSize(3.5, 0.7));
    CWordStyle s;
    ASSERT_TRUE(db()->GetWordStyle(cur, s));
    EXPECT_EQ(s.GetHeight(), 3.5);
    EXPECT_EQ(s.GetWFactor(), 0.7);
    // The name must survive, because the whole style is stored back and not just the two numbers.
    EXPECT_EQ(std::string(s.GetName()), "STANDARD");
    ASSERT_TRUE(db()->GetWordStyle(hac, s));
    EXPECT_EQ(s.GetHeight(), 2.0);
    EXPECT_EQ(s.GetWFactor(), 1.0);

    // New texts still take "WS_HAC".
    auto* t = EntityAs<QdSText>(DrawTextA(0, 0, "x", 1, 0, -1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWSID(), static_cast<int>(hac));

    // Values are not validated.
    EXPECT_TRUE(SetWStyleSize(-1.0, 0.0));
    ASSERT_TRUE(db()->GetWordStyle(cur, s));
    EXPECT_EQ(s.GetHeight(), -1.0);
    EXPECT_EQ(s.GetWFactor(), 0.0);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(Geometry, SetWStyleSizeWithoutCurrentStyleChangesNothing)
{
    const unsigned int ws = AddStyle("STANDARD", 5.0, 1.0);
    // Confirms the starting point: a style exists, but adding it did not make it current.
    ASSERT_EQ(db()->GetCurWSID(), 0u);
    QdFaultStartCounting();
    EXPECT_TRUE(SetWStyleSize(3.5, 0.7));
    // Counting the calls is stricter than comparing values, since it also rules out storing the
    // style back unchanged. Having nothing to change still counts as success.
    EXPECT_EQ(QdFaultCalls("CQdDataManager::ModifyWordStyle"), 0);
    QdFaultReset();
    CWordStyle s;
    ASSERT_TRUE(db()->GetWordStyle(ws, s));
    EXPECT_EQ(s.GetHeight(), 5.0);
}

// A current style that cannot be read is left alone: nothing is stored over it.
TEST_F(Geometry, SetWStyleSizeStoresNothingWhenTheStyleCannotBeRead)
{
    const unsigned int ws = AddStyle("STANDARD", 5.0, 1.5);
    // The style has to be current, or the call would return before reaching the read that is about
    // to fail.
    ASSERT_TRUE(db()->SetCurWSID(ws));
    QdFaultArm("CQdDataManager::GetWordStyle", 1, QdFaultKind::Fail);
    EXPECT_TRUE(SetWStyleSize(3.5, 0.7));
    EXPECT_EQ(QdFaultFired(), 1);
    // Read before the reset, while the counters still belong to this call. Storing after a failed
    // read would replace the name, height and factor with those of a blank style.
    EXPECT_EQ(QdFaultCalls("CQdDataManager::ModifyWordStyle"), 0);
    QdFaultReset();
    CWordStyle s;
    ASSERT_TRUE(db()->GetWordStyle(ws, s));
    EXPECT_EQ(std::string(s.GetName()), "STANDARD");
    EXPECT_EQ(s.GetHeight(), 5.0);
    EXPECT_EQ(s.GetWFactor(), 1.5);
}

TEST_F(Geometry, SetWStyleSizeHostErrors)
{
    const unsigned int ws = AddStyle("STANDARD", 5.0, 1.5);
    ASSERT_TRUE(db()->SetCurWSID(ws));
    struct Case {
        const char* op;
        QdFaultKind kind;
        bool result;
    };
    // An error raised by either host call makes the result false. A store that only reports
    // failure still gives true, so a caller cannot learn from the result that the size was not
    // changed.
    const Case cases[] = {
        {"CQdDataManager::GetWordStyle", QdFaultKind::Throw, false},
        {"CQdDataManager::ModifyWordStyle", QdFaultKind::Throw, false},
        {"CQdDataManager::ModifyWordStyle", QdFaultKind::Fail, true},  // not reported
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        QdFaultArm(k.op, 1, k.kind);
        EXPECT_EQ(SetWStyleSize(3.5, 0.7), k.result);
        EXPECT_EQ(QdFaultFired(), 1);
        // The fault is cleared first, so that the check below reads the style through an
        // undisturbed host call.
        QdFaultReset();
        CWordStyle s;
        ASSERT_TRUE(db()->GetWordStyle(ws, s));
        // The old height must remain in each case, whatever the call returned.
        EXPECT_EQ(s.GetHeight(), 5.0);
    }
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(Geometry, SetWStyleSizeWithoutDatabase)
{
    // With no database attached the call gives false and writes one trace line, unlike the case of
    // a missing current style, which counts as success.
    DetachDrawManager();
    EXPECT_FALSE(SetWStyleSize(3.5, 0.7));
    ASSERT_EQ(TraceLines().size(), 1u);
    EXPECT_EQ(TraceLines()[0], Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空，加入尺寸失败!\n"));
    // Switches the trace off. The second call still fails, but the number of trace lines stays at
    // 1.
    g_DebugMode = 0;
    EXPECT_FALSE(SetWStyleSize(3.5, 0.7));
    EXPECT_EQ(TraceLines().size(), 1u);
}

// --- Leaders -----------------------------------------------------------------------------

std::int32_t Leader(double x1, double y1, double x2, double y2, int colour, int colour2,
                    const char* text)
{
    // Passes through only the points, the two colours and the text. The other arguments are fixed,
    // as LeaderIgnoresItsUnusedArguments shows that they have no effect.
    return DrawLeader(x1, y1, x2, y2, 0, colour, 0, 0, 0, colour2, 0, nullptr, 0, 0, text, false);
}

TEST_F(Geometry, LeaderColourRule)
{
    struct Case {
        int colour, colour2;
        bool configured;  // configuration 6 gives colour 7 (width 5)
        int expect, expect2;
    };
    // The first colour is the given one, else that of configuration 6, else -1. The second is the
    // given one, else the first colour as just worked out: (-1, -1) with the configuration gives 7
    // and 7, and (4, -1) gives 4 and 4. A 0 is a real colour, and only -1 means not given.
    const Case cases[] = {
        {4, -1, false, 4, 4},  {-1, 2, true, 7, 2},  {-1, -1, false, -1, -1},
        {4, -1, true, 4, 4},   {-1, -1, true, 7, 7}, {3, 5, true, 3, 5},
        {-1, 5, false, -1, 5}, {0, -1, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.colour << ", " << k.colour2 << (k.configured ? ", configured" : ""));
        // The configuration is one shared object, so an entry set for one row would otherwise
        // still apply to the next.
        COruSysVar::GetInst()->ClearAllLnStlCfg();
        if (k.configured)
            COruSysVar::GetInst()->SetLnStlCfg(6, 7, 5);
        auto* l = EntityAs<QdLeader>(Leader(0, 0, 1, 1, k.colour, k.colour2, "t"));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->GetColor(), k.expect);
        EXPECT_EQ(l->m_nColor2, k.expect2);
        EXPECT_EQ(l->GetWidth(), 0) << "the configured width is not used";
    }
}

TEST_F(Geometry, LeaderPointsAndText)
{
    // Reference for the members that the call must leave as the host built them.
    const QdLeader fresh;
    StartAt(10, 20);
    const std::string text = Gbk(u8"引线 1");
    auto* l = EntityAs<QdLeader>(Leader(0, 0, 5, 5, -1, -1, text.c_str()));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_ptFirst, QdPoint(10, 20));
    // The first given point fills both the first and the second member, so (0, 0) with the origin
    // gives (10, 20) twice. The other given point goes to the end member as (15, 25).
    EXPECT_EQ(l->m_ptSecond, QdPoint(10, 20));
    EXPECT_EQ(l->m_ptEnd, QdPoint(15, 25));
    EXPECT_EQ(l->m_ptExtra[0], fresh.m_ptExtra[0]) << "the further points stay as built";
    EXPECT_EQ(l->m_ptExtra[1], fresh.m_ptExtra[1]);
    EXPECT_EQ(l->m_nExtraPts, fresh.m_nExtraPts);
    ASSERT_EQ(l->m_arrText.GetSize(), fresh.m_arrText.GetSize()) << "the lines are not resized";
    EXPECT_EQ(std::string(l->m_arrText[0]), text);
    EXPECT_EQ(std::string(l->m_strText), text);

    l = EntityAs<QdLeader>(Leader(0, 0, 5, 5, -1, -1, ""));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->m_arrText[0].IsEmpty());
    EXPECT_TRUE(l->m_strText.IsEmpty());
}

TEST_F(Geometry, LeaderIgnoresItsUnusedArguments)
{
    // Both calls share the points, the colours 5 and 6 and the text, while each remaining argument
    // differs between them. A difference in the compared members would mean that one of those
    // arguments is used.
    const std::int32_t a = DrawLeader(1, 2, 3, 4, 0, 5, 0, 0, 0, 6, 0, nullptr, 0, 0, "t", false);
    const std::int32_t b =
        DrawLeader(1, 2, 3, 4, 99, 5, -7, 12, 13, 6, 14, "ignored", 15, 16, "t", true);
    auto* la = EntityAs<QdLeader>(a);
    auto* lb = EntityAs<QdLeader>(b);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(la->GetColor(), lb->GetColor());
    EXPECT_EQ(la->m_nColor2, lb->m_nColor2);
    EXPECT_EQ(la->m_ptFirst, lb->m_ptFirst);
    EXPECT_EQ(la->m_ptEnd, lb->m_ptEnd);
    EXPECT_EQ(la->m_nExtraPts, lb->m_nExtraPts);
    EXPECT_EQ(la->GetVisual(), lb->GetVisual());
    EXPECT_EQ(la->GetWidth(), lb->GetWidth());
    EXPECT_EQ(std::string(la->m_strText), std::string(lb->m_strText));
}

// A leader that comes without a text line gets one, so its text is not lost; a leader with
// several lines has line 0 replaced and keeps the others.
TEST_F(Geometry, LeaderGeometryKeepsTheTextWhateverTheLines)
{
    QdLeader empty;
    // Emptied by hand, because DrawLeader creates its own leader and leaves no chance to change
    // its lines first.
    empty.m_arrText.RemoveAll();
    SetLeaderGeometry(empty, QdPoint(1, 2), QdPoint(3, 4), "label", -1);
    ASSERT_EQ(empty.m_arrText.GetSize(), 1);
    EXPECT_EQ(std::string(empty.m_arrText[0]), "label");
    EXPECT_EQ(std::string(empty.m_strText), "label");

    QdLeader several;
    several.m_arrText.RemoveAll();
    several.m_arrText.Add("a");
    several.m_arrText.Add("b");
    several.m_arrText.Add("c");
    SetLeaderGeometry(several, QdPoint(1, 2), QdPoint(3, 4), "label", -1);
    ASSERT_EQ(several.m_arrText.GetSize(), 3);
    EXPECT_EQ(std::string(several.m_arrText[0]), "label");
    EXPECT_EQ(std::string(several.m_arrText[1]), "b");
    EXPECT_EQ(std::string(several.m_arrText[2]), "c");
}

// --- Images ------------------------------------------------------------------------------

TEST_F(Geometry, ImagePlacementRectangle)
{
    const std::string path = pictures::WriteBmp(pictures::TempFolder() + "/g200x100.bmp", 200, 100);
    auto* img = EntityAs<CQdImage>(DrawImage(10, 20, path.c_str()));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetWidth(), 200u);
    EXPECT_EQ(img->GetHeight(), 100u);
    // One pixel becomes one drawing unit, so a picture of 200 by 100 placed at (10, 20) reaches to
    // (210, 120).
    EXPECT_EQ(img->m_rcPlace, QdRect(10, 20, 210, 120));
    EXPECT_EQ(std::string(img->m_strFileName), path);
    EXPECT_EQ(img->m_nReserved, 0u);
    EXPECT_EQ(img->GetColor(), QD_COLOR_DEFAULT);

    StartAt(5, 5);
    img = EntityAs<CQdImage>(DrawImage(10, 20, path.c_str()));
    ASSERT_NE(img, nullptr);
    // The origin shifts the rectangle as a whole: its far corner is (15 + 200, 25 + 100).
    EXPECT_EQ(img->m_rcPlace, QdRect(15, 25, 215, 125));

    StartAt(0, 0, 1);
    COruSysVar::GetInst()->SetLnStlCfg(6, 3, 4);
    img = EntityAs<CQdImage>(DrawImage(-300, -150, path.c_str()));
    ASSERT_NE(img, nullptr);
    // The pixel size is unsigned and the position negative, so the sum has to be worked out as a
    // signed number: -300 + 200 = -100 and -150 + 100 = -50.
    EXPECT_EQ(img->m_rcPlace, QdRect(-300, -150, -100, -50));
    EXPECT_EQ(img->GetColor(), 3);
    // CQdImage has its own GetWidth for the pixel width, which hides the line width of the base
    // class. The qualified call is needed to reach the latter.
    EXPECT_EQ(img->QdObject::GetWidth(), 0) << "the configured width is not used";
}

TEST_F(Geometry, ImageGeometryClearsTheMemberAfterTheRectangle)
{
    const std::string path = pictures::WriteBmp(pictures::TempFolder() + "/g3x2.bmp", 3, 2);
    CQdImage img;
    // The value has bits set above the lower 32, so clearing just half of the member would be
    // noticed.
    img.m_nReserved = 0xDEADBEEFCAFEull;
    ASSERT_TRUE(SetImageGeometry(img, QdPoint(1, 1), path.c_str()));
    EXPECT_EQ(img.m_nReserved, 0u);
    // The corner (1, 1) plus the size 3 by 2 gives the far corner (4, 3).
    EXPECT_EQ(img.m_rcPlace, QdRect(1, 1, 4, 3));

    CQdImage bad;
    bad.m_nReserved = 1;
    EXPECT_FALSE(SetImageGeometry(bad, QdPoint(1, 1), (path + ".missing").c_str()));
    EXPECT_FALSE(SetImageGeometry(bad, QdPoint(1, 1), nullptr));
}

}  // namespace
