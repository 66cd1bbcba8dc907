// Multi-line texts laid out by the host's box rule (host/qdmtext.h), worked out by hand: the
// wrapping, the line pitch, inline heights and colours, the attachment, and a map's scale on
// the heights the text names.
#include <gtest/gtest.h>

#include <string>

#include "host/qddatabase.h"
#include "host_shapes.h"
#include "support/gbk.h"

namespace {

using shapes::ExpectRect;

QdMText Make(const std::string& text, double height, double width, int attach, double spacing = 1.0)
{
    QdMText t;
    t.m_strText = CString(text.c_str());
    t.m_dHeight = height;
    t.m_dWidth = width;
    t.m_nAttach = attach;
    t.m_dLineSpacing = spacing;
    return t;
}

struct LayoutCase {
    const char* name;
    std::string text;
    double height, width;
    int attach;
    double spacing;
    int lines;
    QdRect box;  // GetRect with the insertion point at (0, 0)
};

// A character of height 2 is 1 wide (a double-byte one 2); lines are 5/3 of their height apart.
const double kPitch2 = 5.0 / 3.0 * 2;  // the pitch of lines 2 tall
const LayoutCase kLayouts[] = {
    {"one line, top left", "ab cd", 2, 0, 1, 1, 1, QdRect(0, -2, 5, 0)},
    {"wrapped after the space, middle centre", "ab cd", 2, 3, 5, 1, 2,
     QdRect(-1, -(2 + kPitch2) / 2, 1, (2 + kPitch2) / 2)},
    {"a word longer than the width is cut", "abcdef", 2, 4, 1, 1, 2, QdRect(0, -2 - kPitch2, 4, 0)},
    {"paragraphs, a taller second line, bottom right", "a\\P\\H4;bb", 2, 0, 9, 1, 2,
     QdRect(-4, 0, 0, 2 + 5.0 / 3.0 * 4)},
    {"a part of the height in a group", "{\\H2x;a}b", 2, 0, 7, 1, 1, QdRect(0, 0, 3, 4)},
    {"line spacing factor, top right", "a\\Pb", 2, 0, 3, 1.5, 2, QdRect(-1, -2 - 1.5 * kPitch2, 0, 0)},
    {"double-byte characters wrap between them", Gbk("中文字"), 2, 4, 1, 1, 2, QdRect(0, -2 - kPitch2, 4, 0)},
    {"an empty paragraph is a line", "a\\P\\Pb", 2, 0, 1, 1, 3, QdRect(0, -2 - 2 * kPitch2, 1, 0)},
    {"codes drawn as characters", "\\\\\\{x\\}\\~", 2, 0, 1, 1, 1, QdRect(0, -2, 5, 0)},
    {"a stacked fraction is drawn as a/b", "\\S1^2;", 2, 0, 1, 1, 1, QdRect(0, -2, 3, 0)},
    {"spaces at a line's end do not count", "ab   cd", 2, 4, 1, 1, 2, QdRect(0, -2 - kPitch2, 2, 0)},
};

TEST(HostMText, LaysOutByTheBoxRule)
{
    for (const LayoutCase& k : kLayouts) {
        SCOPED_TRACE(k.name);
        const QdMText t = Make(k.text, k.height, k.width, k.attach, k.spacing);
        EXPECT_EQ(t.Layout().lines, k.lines);
        ExpectRect(t.GetRect(), k.box);
    }
}

TEST(HostMText, RunsCarryTheirHeightColourFontAndPlace)
{
    // "ab cd" wrapped at 3, centred: "ab " and "cd", each 2 long, centred on x = 0.
    QdMText t = Make("a{\\C1;\\fArial|b1|i0;b} cd", 2, 3, 2);
    const QdMTextLayout l = t.Layout();
    ASSERT_EQ(l.runs.size(), 4u);
    EXPECT_EQ(l.runs[0].text.str(), "a");
    EXPECT_EQ(l.runs[0].color, -1);
    EXPECT_EQ(l.runs[1].text.str(), "b");
    EXPECT_EQ(l.runs[1].color, 1);
    EXPECT_EQ(l.runs[1].font.str(), "Arial");
    EXPECT_EQ(l.runs[2].text.str(), " ");
    EXPECT_EQ(l.runs[3].text.str(), "cd");
    EXPECT_DOUBLE_EQ(l.runs[0].x, -1);
    EXPECT_DOUBLE_EQ(l.runs[1].x, 0);
    EXPECT_DOUBLE_EQ(l.runs[3].x, -1);
    EXPECT_DOUBLE_EQ(l.runs[0].y, -2);
    EXPECT_DOUBLE_EQ(l.runs[3].y, -2 - kPitch2);
    EXPECT_DOUBLE_EQ(l.runs[1].charWidth, 1);
    ASSERT_EQ(t.PlainParagraphs().size(), 1u);
    EXPECT_EQ(t.PlainParagraphs()[0].str(), "ab cd");
}

TEST(HostMText, AMapScalesTheHeightsTheTextNames)
{
    QdMText t = Make("\\H4;a{\\H0.5x;b}\\Pc", 2, 10, 1);
    t.m_ptInsert = QdPoint(1, 1);
    const QdRect before = t.GetRect();
    t.Transform(QdAffine::Scale(2, 2));
    EXPECT_EQ(t.m_dHeight, 4);
    EXPECT_EQ(t.m_dWidth, 20);
    EXPECT_EQ(t.m_strText.str(), "\\H8;a{\\H0.5x;b}\\Pc");
    EXPECT_EQ(t.m_ptInsert, QdPoint(2, 2));
    ExpectRect(t.GetRect(), QdRect(2 * before.x1, 2 * before.y1, 2 * before.x2, 2 * before.y2));
}

TEST(HostMText, AttachmentsOutsideOneToNineAreRefused)
{
    for (int a : {0, 10, -1})
        EXPECT_NE(QdMTextAttachProblem(a), nullptr) << a;
    for (int a = 1; a <= 9; ++a)
        EXPECT_EQ(QdMTextAttachProblem(a), nullptr) << a;
}

}  // namespace
