// Justified single-line texts: the box of each justification, the pairs refused, and a mirrored
// justified text keeping its box.
#include <gtest/gtest.h>

#include <string>

#include "host/qddatabase.h"
#include "host_shapes.h"
#include "host/qdtextalign.h"

namespace {

using shapes::ExpectRect;

// "AB" two units long (character width 1) and 2 tall, at angle 0, base point (0, 0), alignment
// point (10, 20); the extents each justification gives, worked out by hand.
struct AlignCase {
    int h, v;
    QdPoint align;
    double angle;
    QdRect want;
};

const AlignCase kCases[] = {
    {0, 0, QdPoint(10, 20), 0, QdRect(0, 0, 2, 2)},     // left on the base line: the base point
    {1, 0, QdPoint(10, 20), 0, QdRect(9, 20, 11, 22)},  // centre
    {2, 0, QdPoint(10, 20), 0, QdRect(8, 20, 10, 22)},  // right
    {0, 1, QdPoint(10, 20), 0, QdRect(10, 20, 12, 22)}, // bottom: the box has no descent
    {0, 2, QdPoint(10, 20), 0, QdRect(10, 19, 12, 21)}, // middle
    {0, 3, QdPoint(10, 20), 0, QdRect(10, 18, 12, 20)}, // top
    {1, 2, QdPoint(10, 20), 0, QdRect(9, 19, 11, 21)},
    {2, 3, QdPoint(10, 20), 0, QdRect(8, 18, 10, 20)},
    {4, 0, QdPoint(10, 20), 0, QdRect(9, 19, 11, 21)},  // middle: the box's centre
    {2, 0, QdPoint(10, 20), 90, QdRect(8, 18, 10, 20)}, // right, turned a quarter
    {3, 0, QdPoint(4, 0), 0, QdRect(0, 0, 4, 4)},       // aligned: twice as long, twice as tall
    {5, 0, QdPoint(4, 0), 0, QdRect(0, 0, 4, 2)},       // fit: twice as long, as tall
    {3, 0, QdPoint(0, 4), 0, QdRect(-4, 0, 0, 4)},      // aligned upwards: the angle from the points
    {5, 0, QdPoint(0, 0), 30, QdRect(0, 0, 0, 0)},      // fit with one point: as drawn at its angle
    {6, 0, QdPoint(10, 20), 0, QdRect(0, 0, 2, 2)},     // invalid pairs are drawn as left
    {3, 2, QdPoint(4, 0), 0, QdRect(0, 0, 2, 2)},
};

QdSText Text(const AlignCase& k)
{
    QdSText t;
    t.SetText(CString("AB"));
    t.SetHeight(2);
    t.SetWidth(1);
    t.SetAngle(k.angle);
    t.SetAlignment(k.h, k.v, k.align);
    return t;
}

TEST(HostTextAlign, ExtentsOfEachJustification)
{
    for (const AlignCase& k : kCases) {
        SCOPED_TRACE(std::to_string(k.h) + "," + std::to_string(k.v) + " at " + std::to_string(k.angle));
        QdSText t = Text(k);
        if (k.h == 5 && k.align == QdPoint(0, 0)) {
            // One point: the box at the text's own angle and size.
            const QdTextBox b = t.GetBox();
            EXPECT_EQ(b.origin, QdPoint(0, 0));
            EXPECT_EQ(b.angle, 30);
            EXPECT_EQ(b.advance, 2);
            continue;
        }
        ExpectRect(t.GetRect(), k.want);
        // The point the justification names is the alignment point (aligned, fit: the base
        // line's end).
        if (QdTextAlignValid(k.h, k.v) && QdTextAlignUsesPoint(k.h, k.v)) {
            const QdPoint a = QdTextBoxAnchor(k.h, k.v, t.GetBox());
            EXPECT_NEAR(a.x, k.align.x, 1e-12);
            EXPECT_NEAR(a.y, k.align.y, 1e-12);
        }
    }
}

TEST(HostTextAlign, PairsCadDoesNotWriteAreRefused)
{
    const int bad[][2] = {{-1, 0}, {6, 0}, {0, -1}, {0, 4}, {3, 1}, {4, 2}, {5, 3}};
    for (const auto& p : bad)
        EXPECT_NE(QdTextAlignProblem(p[0], p[1]), nullptr) << p[0] << "," << p[1];
    for (int h = 0; h <= 2; ++h)
        for (int v = 0; v <= 3; ++v)
            EXPECT_TRUE(QdTextAlignValid(h, v)) << h << "," << v;
    for (int h = 3; h <= 5; ++h)
        EXPECT_TRUE(QdTextAlignValid(h, 0)) << h;
}

TEST(HostTextAlign, MirroredTextKeepsItsJustificationAndBox)
{
    for (const AlignCase& k : kCases) {
        if (!QdTextAlignValid(k.h, k.v))
            continue;
        SCOPED_TRACE(std::to_string(k.h) + "," + std::to_string(k.v));
        QdSText t = Text(k);
        const QdRect before = t.GetRect();
        // In the vertical axis x = 5: the extents are mirrored, the pair kept.
        QdPoint axis(5, 0);
        t.Mirror(axis, 90);
        EXPECT_EQ(t.GetHAlign(), k.h);
        EXPECT_EQ(t.GetVAlign(), k.v);
        ExpectRect(t.GetRect(), QdRect(10 - before.x2, before.y1, 10 - before.x1, before.y2));
        // Its alignment point is the image of the old one for the justifications that stand on
        // it and read across the axis (centre and middle stay centred on it).
        if (k.h == 1 || k.h == 4) {
            EXPECT_NEAR(t.GetAlignPoint().x, 10 - k.align.x, 1e-12);
            EXPECT_NEAR(t.GetAlignPoint().y, k.align.y, 1e-12);
        }
        // Twice in one axis: the text is back.
        t.Mirror(axis, 90);
        ExpectRect(t.GetRect(), before);
    }
}

}  // namespace
