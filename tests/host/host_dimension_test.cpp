// Dimensions: the measurement and the text of each type, the picture's extents, what a map
// keeps, the styles and their table, and the reasons a dimension cannot be drawn.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "host/qddatabase.h"

namespace {

QdDimension Make(int type, QdPoint p1, QdPoint p2, QdPoint p3 = {}, QdPoint p4 = {}, QdPoint line = {},
                 double angle = 0)
{
    QdDimension d;
    d.m_nDimType = type;
    d.m_pt1 = p1;
    d.m_pt2 = p2;
    d.m_pt3 = p3;
    d.m_pt4 = p4;
    d.m_ptLine = line;
    d.m_dAngle = angle;
    return d;
}

TEST(HostDimension, EachTypeMeasuresItsPointsAndShowsTheValue)
{
    const struct {
        const char* name;
        QdDimension d;
        double value;
        const char* text;
    } cases[] = {
        {"horizontal", Make(kQdDimLinear, {0, 0}, {100, 30}, {}, {}, {0, -10}, 0), 100, "100.00"},
        {"vertical", Make(kQdDimLinear, {0, 0}, {30, 40}, {}, {}, {-10, 0}, 90), 40, "40.00"},
        {"rotated", Make(kQdDimLinear, {0, 0}, {10, 0}, {}, {}, {0, 5}, 30), 10 * std::cos(M_PI / 6), "8.66"},
        {"aligned", Make(kQdDimAligned, {0, 0}, {30, 40}, {}, {}, {-8, 6}), 50, "50.00"},
        {"radius", Make(kQdDimRadius, {1, 1}, {4, 5}), 5, "R5.00"},
        {"diameter", Make(kQdDimDiameter, {1, 1}, {4, 5}), 10, "%%c10.00"},
        {"two lines", Make(kQdDimAngular, {0, 0}, {10, 0}, {2, 2}, {5, 5}, {6, 2}), 45, "45.00\xA1\xE3" /* ° */},
        {"two lines crossing", Make(kQdDimAngular, {-5, 0}, {10, 0}, {0, -5}, {0, 10}, {5, 5}), 90,
         "90.00\xA1\xE3" /* ° */},
        {"three points", Make(kQdDimAngular3, {0, 0}, {10, 0}, {-10, 0.0001}, {}, {0, 8}), 180 - 0.0001 / 10 * 180 / M_PI,
         "180.00\xA1\xE3" /* ° */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double v = 0;
        ASSERT_TRUE(c.d.Measure(v)) << c.d.Check();
        EXPECT_NEAR(v, c.value, 1e-9);
        EXPECT_EQ(c.d.GetShownText().str(), c.text);
        QdDimPicture pic;
        ASSERT_TRUE(c.d.GetPicture(pic));
        EXPECT_EQ(pic.text.str(), c.text);
        EXPECT_GE(pic.arrows.size(), 3u);
        // The extents hold every point of the picture, and the text's box.
        const QdRect r = c.d.GetRect();
        for (const QdPoint& p : pic.lines)
            EXPECT_TRUE(p.x >= r.x1 - 1e-9 && p.x <= r.x2 + 1e-9 && p.y >= r.y1 - 1e-9 && p.y <= r.y2 + 1e-9);
        // The text reads left to right or upwards.
        EXPECT_GT(std::cos(pic.textAngle * M_PI / 180), -1e-9) << pic.textAngle;
    }
}

TEST(HostDimension, ExtentsAreThePicturesExactly)
{
    // 100 along x, its line 10 below: extension lines from 0.625 below the points to 1.25
    // beyond the line; the text "100.00" (6 x 1.75 wide, 2.5 tall) 1 above the line, centred.
    QdDimension h = Make(kQdDimLinear, {0, 0}, {100, 0}, {}, {}, {0, -10}, 0);
    EXPECT_EQ(h.GetRect(), QdRect(0, -11.25, 100, -0.625));
    QdDimPicture pic;
    ASSERT_TRUE(h.GetPicture(pic));
    EXPECT_NEAR(pic.textBase.x, 50 - 5.25, 1e-12);
    EXPECT_NEAR(pic.textBase.y, -9, 1e-12);
    ASSERT_EQ(pic.lines.size(), 6u);  // two extension lines, the dimension line
    ASSERT_EQ(pic.arrows.size(), 6u);
    EXPECT_EQ(pic.arrows[0], QdPoint(0, -10));    // tips on the extension lines
    EXPECT_EQ(pic.arrows[3], QdPoint(100, -10));

    // A radius of 10 to (10, 0): the arrow's half width 2.5 / 6 below the line, "R10.00"
    // (6 x 1.75 = 10.5 wide, wider than the line) centred over its middle, 1 above it.
    QdDimension r = Make(kQdDimRadius, {0, 0}, {10, 0});
    const QdRect rr = r.GetRect();
    EXPECT_EQ(rr.x1, -0.25);
    EXPECT_EQ(rr.y1, -2.5 / 6);
    EXPECT_EQ(rr.x2, 10.25);
    EXPECT_EQ(rr.y2, 1 + 2.5);
    // Ticks instead of arrows: strokes across the ends, no filled triangle.
    h.m_style.m_nArrowKind = kQdDimArrowTick;
    ASSERT_TRUE(h.GetPicture(pic));
    EXPECT_TRUE(pic.arrows.empty());
    EXPECT_EQ(pic.lines.size(), 10u);
}

TEST(HostDimension, AMoveKeepsTheMeasurementAZoomMeasuresAnew)
{
    QdDimension d = Make(kQdDimLinear, {0, 0}, {100, 0}, {}, {}, {0, -10}, 0);
    QdPoint to(40, 50);
    d.MoveTo(to);
    EXPECT_EQ(d.GetShownText().str(), "100.00");
    EXPECT_EQ(d.m_pt1, QdPoint(40, 50));
    QdPoint c(0, 0);
    d.Rotate(90, c);
    EXPECT_NEAR(d.m_dAngle, 90, 1e-9);
    EXPECT_EQ(d.GetShownText().str(), "100.00");
    d.Zoom(2, c);
    EXPECT_EQ(d.GetShownText().str(), "200.00");
    EXPECT_EQ(d.m_style.m_dTextHeight, 2.5);  // the style is kept
    // Mirrored, it measures the same and its text still reads upwards.
    d.Mirror(c, 30);
    EXPECT_EQ(d.GetShownText().str(), "200.00");
    QdDimPicture pic;
    ASSERT_TRUE(d.GetPicture(pic));
    EXPECT_GT(std::cos(pic.textAngle * M_PI / 180), -1e-9);
    QdDimension a = Make(kQdDimAngular3, {0, 0}, {10, 0}, {0, 10}, {}, {5, 5});
    a.Mirror(c, 10);
    a.Zoom(3, c);
    EXPECT_EQ(a.GetShownText().str(), "90.00\xA1\xE3" /* ° */);
}

TEST(HostDimension, TheStyleWritesTheValueAndTheTextMayReplaceIt)
{
    QdDimension d = Make(kQdDimLinear, {0, 0}, {100, 0}, {}, {}, {0, -10}, 0);
    d.m_style.m_dMeasureScale = 5;  // a drawing at 1:5
    d.m_style.m_nDecimals = 0;
    d.m_style.m_strSuffix = " mm";
    EXPECT_EQ(d.GetShownText().str(), "500 mm");
    d.m_strText = "<> deep, <>";
    EXPECT_EQ(d.GetShownText().str(), "500 mm deep, 500 mm");
    d.m_strText = "\xBF\xD7" /* 孔 */;
    EXPECT_EQ(d.GetShownText().str(), "\xBF\xD7");
    // Angles are never scaled and take no suffix.
    QdDimension a = Make(kQdDimAngular3, {0, 0}, {10, 0}, {0, 10}, {}, {5, 5});
    a.m_style = d.m_style;
    EXPECT_EQ(a.GetShownText().str(), "90\xA1\xE3" /* ° */);
}

TEST(HostDimension, WhatCannotBeMeasuredIsRefusedWithTheReason)
{
    const struct {
        QdDimension d;
        const char* reason;
    } cases[] = {
        {Make(kQdDimLinear, {1, 1}, {1, 1}), "nothing to measure"},
        {Make(kQdDimLinear, {0, 0}, {0, 5}, {}, {}, {}, 0), "nothing to measure"},  // across the direction
        {Make(kQdDimAligned, {2, 3}, {2, 3}), "nothing to measure"},
        {Make(kQdDimRadius, {2, 3}, {2, 3}), "radius is 0"},
        {Make(kQdDimDiameter, {2, 3}, {2, 3}), "radius is 0"},
        {Make(kQdDimAngular, {0, 0}, {1, 0}, {0, 1}, {1, 1}), "parallel"},
        {Make(kQdDimAngular3, {0, 0}, {1, 0}, {0, 0}), "nothing to measure"},
        {Make(kQdDimLinear, {0, 0}, {NAN, 0}), "not a number"},
        {Make(7, {0, 0}, {1, 0}), "unknown dimension type"},
    };
    for (const auto& c : cases) {
        const std::string why = c.d.Check();
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        QdDimPicture pic;
        EXPECT_FALSE(c.d.GetPicture(pic));
    }
    QdDimension bad = Make(kQdDimLinear, {0, 0}, {1, 0});
    bad.m_style.m_dTextHeight = 0;
    EXPECT_NE(bad.Check().find("text height"), std::string::npos);
}

TEST(HostDimension, TheStyleTableHoldsStandardAndItsCurrentStyle)
{
    CQdDataManager db;
    QdDimStyleTable& t = db.GetDimStyles();
    EXPECT_TRUE(t.IsDefault());
    EXPECT_EQ(t.Current().m_strName.str(), "Standard");
    QdDimStyle s;
    s.m_strName = "Half";
    s.m_dMeasureScale = 2;
    EXPECT_TRUE(t.Set(s));
    EXPECT_FALSE(t.IsDefault());
    EXPECT_FALSE(t.SetCurrent("half"));  // names compare exactly
    EXPECT_TRUE(t.SetCurrent("Half"));
    EXPECT_EQ(t.Current().m_dMeasureScale, 2);
    s.m_nDecimals = 9;
    EXPECT_FALSE(t.Set(s));  // refused, nothing changed
    EXPECT_EQ(t.Find("Half")->m_nDecimals, 2);
    EXPECT_EQ(t.Count(), 2);
    db.Clear();
    EXPECT_TRUE(db.GetDimStyles().IsDefault());
}

}  // namespace
