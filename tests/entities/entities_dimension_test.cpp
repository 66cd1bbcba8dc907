// The dimension exports: the current origin, the current dimension style, and the refusals
// with their reasons.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "radevad/radevad.h"
#include "support/fixture.h"

namespace {

// Draws dimensions under chosen styles and checks their points, shown text and extents, then feeds
// the same exports and SetDimStyle bad input. SetDimStyle picks the style that later dimensions
// take, so it has to come before the draw call it should affect. Text is derived from the measured
// length and the dimension's own style, which is why the tests compare it again after a style
// change, a move and a zoom. Refusals return 0 and leave their reason in the last error.
class Dimensions : public DrawingTest {};

// Returns a copy, so the text can be searched with find and does not change with later calls.
std::string Reason() { return GetLastErrorText(); }

TEST_F(Dimensions, PointsAreRelativeToTheOriginAndTheStyleIsTheCurrentOne)
{
    tagAttrSet attr;
    StartDraw(10.0, 20.0, &attr);
    tagDimStyle fifth;
    fifth.dMeasureScale = 5;
    fifth.nDecimals = 0;
    fifth.strSuffix = " mm";
    ASSERT_EQ(SetDimStyle("1:5", fifth), 1) << Reason();
    const std::int32_t id = DrawDimLinear(0, 0, 30, 40, 0, -10, 0, nullptr, -1, -1, false);
    ASSERT_GT(id, 0) << Reason();
    EndDraw();
    QdDimension* d = EntityAs<QdDimension>(id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_pt1, QdPoint(10, 20));
    EXPECT_EQ(d->m_pt2, QdPoint(40, 60));
    EXPECT_EQ(d->m_ptLine, QdPoint(10, 10));
    // Angle 0 measures along x: 30 units, not the 50 between the points. Times the scale of 5 that
    // is 150, shown with no decimals and the suffix.
    EXPECT_EQ(d->GetShownText().str(), "150 mm");
    EXPECT_EQ(d->m_style.m_strName.str(), "1:5");

    // Back to Standard; the dimension already drawn keeps its style.
    ASSERT_EQ(SetDimStyle("Standard"), 1);
    const std::int32_t r = DrawDimRadius(0, 0, 3, 4, "<> max", 1, -1, false);
    ASSERT_GT(r, 0);
    // The "<>" stands for the measured text and the rest is kept around it. The radius is the
    // distance from (0, 0) to (3, 4), which is 5.
    EXPECT_EQ(EntityAs<QdDimension>(r)->GetShownText().str(), "R5.00 max");
    EXPECT_EQ(d->GetShownText().str(), "150 mm");
    // A moved dimension keeps its measurement; a zoomed one measures anew.
    EXPECT_EQ(MoveTo(100.0, 100.0, id), 1);
    EXPECT_EQ(d->GetShownText().str(), "150 mm");
    EXPECT_EQ(Zoom(2, 0.0, 0.0, id), 1);
    // Zooming by 2 stretches the measured 30 to 60, and 60 times 5 gives 300.
    EXPECT_EQ(d->GetShownText().str(), "300 mm");
    // Its extents are its picture's.
    double minY, maxY, minX, maxX;
    // The outputs come in the order minY, maxY, minX, maxX, with y before x.
    ASSERT_EQ(GetObjRect(minY, maxY, minX, maxX, id), 1);
    const QdRect rc = d->GetRect();
    EXPECT_EQ(minX, rc.x1);
    EXPECT_EQ(maxY, rc.y2);
}

TEST_F(Dimensions, BadInputIsRefusedWithTheReason)
{
    // Has to be read before the table, because the calls in it run while the array is being
    // filled. By the loop only the last error remains, so the reason there just labels a failed
    // check, and some calls are repeated below to test their text.
    const std::size_t before = Entities().size();
    const struct {
        std::int32_t id;
        const char* reason;
    } cases[] = {
        {DrawDimLinear(1, 1, 1, 1, 0, 5, 0, nullptr, -1, -1, false), "DrawDimLinear: the points coincide"},
        {DrawDimAligned(2, 2, 2, 2, 0, 5, nullptr, -1, -1, false), "DrawDimAligned: the points coincide"},
        {DrawDimRadius(2, 2, 2, 2, nullptr, -1, -1, false), "DrawDimRadius: the radius is 0"},
        {DrawDimDiameter(2, 2, 2, 2, nullptr, -1, -1, false), "DrawDimDiameter: the radius is 0"},
        {DrawDimAngular(0, 0, 1, 0, 0, 1, 1, 1, 2, 2, nullptr, -1, -1, false), "DrawDimAngular: the lines are parallel"},
        {DrawDimAngular(0, 0, 0, 0, 1, 1, 2, 2, nullptr, -1, -1, false), "DrawDimAngular: the points coincide"},
        {DrawDimLinear(0, 0, NAN, 1, 0, 5, 0, nullptr, -1, -1, false), "DrawDimLinear: x2 is nan"},
        {DrawDimRadius(0, 0, 1, INFINITY, nullptr, -1, -1, false), "DrawDimRadius: y is inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.id, 0) << c.reason;
    EXPECT_EQ(Entities().size(), before);
    // (Each reason is the last error right after its call.)
    EXPECT_EQ(DrawDimRadius(2, 2, 2, 2, nullptr, -1, -1, false), 0);
    EXPECT_NE(Reason().find("DrawDimRadius: the radius is 0"), std::string::npos) << Reason();
    EXPECT_EQ(DrawDimAngular(0, 0, 1, 0, 0, 1, 1, 1, 2, 2, nullptr, -1, -1, false), 0);
    EXPECT_NE(Reason().find("parallel"), std::string::npos) << Reason();
    EXPECT_EQ(DrawDimLinear(0, 0, NAN, 1, 0, 5, 0, nullptr, -1, -1, false), 0);
    EXPECT_NE(Reason().find("x2 is nan"), std::string::npos) << Reason();

    EXPECT_EQ(SetDimStyle("nowhere"), 0);
    EXPECT_NE(Reason().find("no dimension style \"nowhere\""), std::string::npos) << Reason();
    tagDimStyle bad;
    bad.dTextHeight = 0;
    EXPECT_EQ(SetDimStyle("bad", bad), 0);
    EXPECT_NE(Reason().find("text height"), std::string::npos) << Reason();
    // Resets the text height, which would otherwise still be 0 and could be refused in place of
    // the arrow size.
    bad = tagDimStyle();
    bad.dArrowSize = NAN;
    EXPECT_EQ(SetDimStyle("bad", bad), 0);
    EXPECT_NE(Reason().find("dArrowSize is nan"), std::string::npos) << Reason();
    EXPECT_EQ(SetDimStyle("", tagDimStyle()), 0);
    EXPECT_EQ(db()->GetDimStyles().Count(), 1);  // nothing was added
}

}  // namespace
