// DrawMText and the justified DrawTextA: what they make relative to the origin, and what they
// refuse, with the reason, leaving the drawing as it was.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "radevad/radevad.h"
#include "support/fixture.h"

namespace {

// Draws multi-line and justified text and compares the stored entity with the arguments, then runs
// a table of calls that must be refused. Accepted calls return a nonzero ID, and the entity is
// read from the front of Entities(). Refused calls return 0, set a reason and leave the drawing
// empty.
class MTextDrawing : public DrawingTest {};

TEST_F(MTextDrawing, MakesTheTextRelativeToTheOrigin)
{
    tagAttrSet attr(1, 0, "");
    StartDraw(100, 50, &attr);
    const std::int32_t id = DrawMText(10, 20, "\\H3;a\\Pb", 2.5, 40, 5, 30, 2, true);
    ASSERT_NE(id, 0) << GetLastErrorText();
    ASSERT_EQ(Entities().size(), 1u);
    const QdMText& m = *static_cast<const QdMText*>(Entities()[0]);
    EXPECT_EQ(m.m_ptInsert, QdPoint(110, 70));
    // The inline codes are stored exactly as passed, not interpreted.
    EXPECT_EQ(m.m_strText.str(), "\\H3;a\\Pb");
    EXPECT_EQ(m.m_dHeight, 2.5);
    EXPECT_EQ(m.m_dWidth, 40);
    EXPECT_EQ(m.m_nAttach, 5);
    EXPECT_EQ(m.m_dAngle, 30);
    EXPECT_EQ(m.GetColor(), 2);
    EXPECT_EQ(m.GetVisual(), 0);  // hidden

    // A justified text: both points relative to the origin; fit takes the points' direction.
    const std::int32_t t = DrawTextA(0, 0, "fit", 2, 45, -1, 5, 0, 0, 10);
    ASSERT_NE(t, 0) << GetLastErrorText();
    // Index 0 now holds the text and no longer the multi-line text, so Entities() lists the newest
    // first. The cast is unchecked and depends on that order.
    const QdSText& s = *static_cast<const QdSText*>(Entities()[0]);
    EXPECT_EQ(s.GetAlignPoint(), QdPoint(100, 60));
    EXPECT_EQ(s.m_ptBase, QdPoint(100, 50));
    // The 45 passed in is overridden: the direction from (100, 50) to (100, 60) is straight up, 90
    // degrees.
    EXPECT_NEAR(s.GetAngle(), 90, 1e-12);
}

TEST_F(MTextDrawing, RefusesWhatItCannotDrawWithTheReason)
{
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing. Each call waits
        // for the loop, so its error is read before the next one.
        std::int32_t (*call)();
        const char* reason;
    };
    const Case cases[] = {
        {[] { return DrawMText(0, 0, "x", 0, 0, 1, 0, -1, false); }, "DrawMText: the height must be above 0"},
        {[] { return DrawMText(0, 0, "x", -2, 0, 1, 0, -1, false); }, "DrawMText: the height must be above 0"},
        {[] { return DrawMText(0, 0, "x", 2, -1, 1, 0, -1, false); }, "DrawMText: the width must be 0"},
        {[] { return DrawMText(0, 0, "x", 2, 0, 0, 0, -1, false); }, "DrawMText: unknown attachment"},
        {[] { return DrawMText(0, 0, "x", 2, 0, 10, 0, -1, false); }, "DrawMText: unknown attachment"},
        {[] { return DrawMText(0, 0, "x", NAN, 0, 1, 0, -1, false); }, "DrawMText: height is nan"},
        {[] { return DrawTextA(0, 0, "x", 2, 0, -1, 6, 0); }, "DrawTextA: unknown horizontal alignment"},
        {[] { return DrawTextA(0, 0, "x", 2, 0, -1, 0, 4); }, "DrawTextA: unknown vertical alignment"},
        {[] { return DrawTextA(0, 0, "x", 2, 0, -1, 4, 1); }, "DrawTextA: aligned, middle and fit take the baseline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(std::string(GetLastErrorText()).rfind(c.reason, 0), 0u) << GetLastErrorText();
        // Checked inside the loop, so the trace names the call that left an entity.
        EXPECT_TRUE(Entities().empty());
    }
}

}  // namespace
