// Colour, width and visibility changes by ID, highlighting through the display, and the marking
// of a point of a quadrilateral.
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "edit/edit_helpers.h"
#include "support/fixture.h"
#include "radevad/radevad.h"

namespace {

// set and get are plain function pointers, so the lambdas in the table must not capture anything.
// They bring calls with different parameter types to one signature, such as ChangeColor, which
// takes a DWORD.
struct SetterCase {
    const char* name;
    int (*set)(std::int32_t id, int value);
    int (*get)(const QdObject& o);
    int value;  // differs from the default the line gets
};

const SetterCase kSetters[] = {
    {"SetColor", [](std::int32_t id, int v) { return SetColor(id, v); },
     [](const QdObject& o) { return o.GetColor(); }, 42},
    {"ChangeColor", [](std::int32_t id, int v) { return ChangeColor(id, static_cast<DWORD>(v)); },
     [](const QdObject& o) { return o.GetColor(); }, 42},
    {"ChangeWidth", [](std::int32_t id, int v) { return ChangeWidth(id, v); },
     [](const QdObject& o) { return o.GetWidth(); }, 5},
    {"SetVisual", [](std::int32_t id, int v) { return SetVisual(id, v); },
     [](const QdObject& o) { return o.GetVisual(); }, 0},
};

// The fixture supplies the database and drawing helpers, the interface the row of kSetters; each
// TEST_P below runs once for every row.
class SetterTest : public DrawingTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, ChangesRegisteredEntityAndRedrawsItOnTheDisplay)
{
    const SetterCase& c = GetParam();
    const auto [id, line] = DrawTestLine(10, 0);
    ASSERT_GT(id, 0);
    ASSERT_NE(line, nullptr);
    // If the line already had the value, the checks after the call would pass even if the setter
    // did nothing.
    ASSERT_NE(c.get(*line), c.value);

    // Without a display the change is made all the same.
    EXPECT_EQ(c.set(id, c.value), 1);
    EXPECT_EQ(c.get(*line), c.value);

    // The display is attached only after the first change, so its redraw counts cover just the
    // second one.
    CShow show;
    show.Attach(db());
    // Adding 1 makes this a real change again; for SetVisual it goes from 0 back to 1.
    EXPECT_EQ(c.set(id, c.value + 1), 1);
    EXPECT_EQ(c.get(*line), c.value + 1);
    EXPECT_EQ(show.GetRedrawCount(line), 1);
    // Together with the count for the line, this shows one redraw and none for any other entity.
    EXPECT_EQ(show.GetTotalRedraws(), 1);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_P(SetterTest, RefusesWhatNamesNoEntityWithoutRedrawing)
{
    const SetterCase& c = GetParam();
    const auto [kept, line] = DrawTestLine(10, 0);
    const std::int32_t deleted = DrawLine(0, 0, 5, 5, -1, -1, false);
    ASSERT_GT(kept, 0);
    ASSERT_GT(deleted, 0);
    // The deletion happens before a display is attached, so it cannot add to the redraws expected
    // to be 0.
    ASSERT_NE(DeleteObject(deleted), 0);
    ASSERT_NE(line, nullptr);
    const int before = c.get(*line);
    CShow show;
    show.Attach(db());

    // The deleted line had the newest ID, so deleted + 100 is one that was never issued.
    for (std::int32_t bad : {0, -1, -7, deleted, deleted + 100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(c.set(bad, c.value), 0);
    }
    EXPECT_EQ(show.GetTotalRedraws(), 0);
    EXPECT_EQ(c.get(*line), before);

    // Without a database even a valid ID is refused and the entity stays as it was.
    ClearTrace();
    // Detaching leaves the database object and its entities alive, so line can still be read
    // afterwards.
    DetachDrawManager();
    EXPECT_EQ(c.set(kept, c.value), 0);
    EXPECT_EQ(c.get(*line), before);
    EXPECT_EQ(show.GetTotalRedraws(), 0);
    EXPECT_TRUE(TraceLines().empty());
}

// The names become part of the test names, so googletest needs them to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Setters, SetterTest, ::testing::ValuesIn(kSetters),
                         [](const ::testing::TestParamInfo<SetterCase>& i) { return i.param.name; });

TEST_F(DrawingTest, SetColorAndChangeColorPassTheSameValueUnchanged)
{
    const auto [a, la] = DrawTestLine(1, 1);
    const auto [b, lb] = DrawTestLine(2, 2);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);

    // -1 is a value here, not "no value given".
    EXPECT_EQ(SetColor(a, -1), 1);
    // 0xFFFFFFFF as a DWORD has the same 32 bits as the int -1 given to SetColor, so both lines
    // must end up with -1.
    EXPECT_EQ(ChangeColor(b, 0xFFFFFFFFu), 1);
    EXPECT_EQ(la->GetColor(), -1);
    EXPECT_EQ(lb->GetColor(), -1);

    EXPECT_EQ(SetColor(a, QD_COLOR_RGB | 0x123456), 1);
    EXPECT_EQ(ChangeColor(b, static_cast<DWORD>(QD_COLOR_RGB | 0x123456)), 1);
    EXPECT_EQ(la->GetColor(), QD_COLOR_RGB | 0x123456);
    EXPECT_EQ(lb->GetColor(), la->GetColor());
}

// A display that records every highlight request before acting on it.
class RecordingShow : public CShow {
public:
    struct Request {
        void* hunit;
        int mode;
        // Empty when the request came with a null pointer, which is how switching off looks.
        std::optional<HighlightParam> param;
    };
    void HighLight(void* hunit, int mode, HighlightParam* param) override
    {
        // The parameter block is copied, since the pointer need not outlive the call and the tests
        // look at the request later.
        requests.push_back({hunit, mode, param ? std::optional<HighlightParam>(*param) : std::nullopt});
        // Passing the request on keeps the real highlighting state, which IsHighlighted and
        // GetShown are asked for.
        CShow::HighLight(hunit, mode, param);
    }
    std::vector<Request> requests;
};

TEST_F(DrawingTest, HighLightSwitchesTheDisplaysHighlightingOnAndOff)
{
    const auto [id, line] = DrawTestLine(10, 10);
    const auto [other, otherLine] = DrawTestLine(3, 3);
    ASSERT_NE(line, nullptr);
    RecordingShow show;
    show.Attach(db());

    EXPECT_EQ(HighLight(id, 0x00ABCDEFu, true), 1);
    std::uint32_t colour = 0;
    EXPECT_TRUE(show.IsHighlighted(line, &colour));
    EXPECT_EQ(colour, 0x00ABCDEFu);
    EXPECT_FALSE(show.IsHighlighted(otherLine));
    // Without this flag the loop would pass unnoticed if the line were not among the shown
    // entities.
    bool seen = false;
    for (const QdShownEntity& e : show.GetShown()) {
        if (e.pObj == line) {
            seen = true;
            EXPECT_TRUE(e.bHighlighted);
            EXPECT_EQ(e.nHighlightColor, 0x00ABCDEFu);
        }
    }
    EXPECT_TRUE(seen);

    ASSERT_EQ(show.requests.size(), 1u);
    const RecordingShow::Request& on = show.requests[0];
    EXPECT_EQ(on.hunit, line->GetHunit());
    // The mode is 10 for switching on and off alike; only the presence of the parameter block
    // tells the two apart.
    EXPECT_EQ(on.mode, 10);
    ASSERT_TRUE(on.param.has_value());
    EXPECT_EQ(on.param->nMode, -1);
    EXPECT_EQ(on.param->nReserved, 0);
    for (const QdPoint& p : on.param->pts)
        EXPECT_EQ(p, QdPoint());
    EXPECT_EQ(on.param->nColor, 0x00ABCDEFu);
    EXPECT_EQ(on.param->nParam5, 0);
    EXPECT_EQ(on.param->nParam6, 0);

    EXPECT_EQ(HighLight(id, 0x00ABCDEFu, false), 1);
    EXPECT_FALSE(show.IsHighlighted(line));
    ASSERT_EQ(show.requests.size(), 2u);
    EXPECT_EQ(show.requests[1].hunit, line->GetHunit());
    EXPECT_EQ(show.requests[1].mode, 10);
    EXPECT_FALSE(show.requests[1].param.has_value());
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(DrawingTest, HighLightRefusalsAndNothingToDo)
{
    const auto [id, line] = DrawTestLine(10, 10);
    ASSERT_NE(line, nullptr);

    // No display: nothing to highlight on, counted as done.
    EXPECT_EQ(HighLight(id, 3, true), 1);

    // Attached after the call above, the display must start without a request or a highlight: the
    // earlier call is not kept for later.
    RecordingShow show;
    show.Attach(db());
    EXPECT_EQ(show.requests.size(), 0u);
    EXPECT_FALSE(show.IsHighlighted(line));

    for (std::int32_t bad : {0, -2, id + 50}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(HighLight(bad, 3, true), 0);
    }
    DetachDrawManager();
    // The display is still there, so the empty request list shows that the missing database is
    // noticed before anything is sent to it.
    EXPECT_EQ(HighLight(id, 3, true), 0);
    EXPECT_TRUE(show.requests.empty());
    EXPECT_FALSE(show.IsHighlighted(line));
    EXPECT_TRUE(TraceLines().empty());
}

// The temporary point HLElecObj made: found by ID, with its position.
const CQdPointE* TempPointOf(const CQdDataManager& db, std::int32_t id)
{
    QdObject* o = EntityOfId(db, id);
    // The class is checked before the cast, so an ID that belongs to another kind of entity gives
    // null, as an unknown ID does.
    return o && o->IsKindOf(&CQdPointE::classCQdPointE) ? static_cast<const CQdPointE*>(o) : nullptr;
}

TEST_F(DrawingTest, HLElecObjDrawsATemporaryPointWhereThePointMapsOntoTheQuadrilateral)
{
    tagAttrSet attr;
    // The origin is not zero so that the test can tell whether HLElecObj adds it; the
    // quadrilateral and P are given without it.
    StartDraw(100, 200, &attr);
    // A quadrilateral that is no rectangle: A(0,0) B(40,0) C(50,30) D(-5,20), rectangle 8 x 6.
    struct Case {
        double px, py;
    };
    // The first two are opposite corners of the 8 x 6 rectangle, the other two lie inside it.
    const Case cases[] = {{0, 0}, {8, 6}, {2, 1.5}, {6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        // CalcTransPt knows nothing of the current origin, so its result is the expected position
        // before (100, 200) is added.
        const QdPoint t = CalcTransPt(QdPoint(c.px, c.py), QdPoint(0, 0), 8, 6, QdPoint(0, 0),
                                      QdPoint(40, 0), QdPoint(50, 30), QdPoint(-5, 20));
        const std::int32_t id = HLElecObj(0, 0, 40, 0, 50, 30, -5, 20, c.px, c.py, 8, 6);
        ASSERT_GT(id, 0);
        const CQdPointE* pt = TempPointOf(*db(), id);
        ASSERT_NE(pt, nullptr);
        EXPECT_DOUBLE_EQ(pt->m_x, t.x + 100);
        EXPECT_DOUBLE_EQ(pt->m_y, t.y + 200);
        EXPECT_EQ(pt->GetColor(), 255);
        EXPECT_NE(pt->GetFlag() & QD_FLAG_TEMPORARY, 0u);
        EXPECT_EQ(pt->GetVisual(), 1);
    }
    // The corners themselves: P at (0, 0) is A, P at (width, height) is C.
    double x = 0, y = 0;
    ASSERT_EQ(FetchPointE(HLElecObj(0, 0, 40, 0, 50, 30, -5, 20, 0, 0, 8, 6), x, y), 1);
    EXPECT_NEAR(x, 100, 1e-9);
    EXPECT_NEAR(y, 200, 1e-9);
    ASSERT_EQ(FetchPointE(HLElecObj(0, 0, 40, 0, 50, 30, -5, 20, 8, 6, 8, 6), x, y), 1);
    // C is (50, 30), which the origin moves to (150, 230).
    EXPECT_NEAR(x, 150, 1e-9);
    EXPECT_NEAR(y, 230, 1e-9);
    // A quadrilateral shrunk to one point gives no crossing: the point stays at P.
    ASSERT_EQ(FetchPointE(HLElecObj(3, 3, 3, 3, 3, 3, 3, 3, 2, 1, 8, 6), x, y), 1);
    // P is (2, 1), so the result is (102, 201); the point (3, 3) the corners share would have
    // given (103, 203).
    EXPECT_DOUBLE_EQ(x, 102);
    EXPECT_DOUBLE_EQ(y, 201);
    EndDraw();
}

TEST_F(DrawingTest, HLElecObjWithoutDatabaseRegistersNothing)
{
    DetachDrawManager();
    EXPECT_EQ(HLElecObj(0, 0, 10, 0, 10, 10, 0, 10, 1, 1, 2, 2), 0);
    EXPECT_EQ(db()->GetEntityCount(), 0u);
    // The database has to be back before the next line can be drawn. That line is the first entity
    // of the test, so its ID is 1 unless the refused call used one up.
    AttachDrawManager(db());
    // No ID was consumed.
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 1);
}

}  // namespace
