// CalcTransPt: a point of the rectangle (0, 0)-(W, H) carried onto the quadrilateral ABCD.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "radevad/radevad.h"

namespace {

struct Quad {
    QdPoint a, b, c, d;
};

// The bilinear blend of the corners at the fractions u, v: where the two lines through the
// quadrilateral cross.
QdPoint Bilinear(const Quad& q, double u, double v)
{
    return q.a * ((1 - u) * (1 - v)) + q.b * (u * (1 - v)) + q.c * (u * v) + q.d * ((1 - u) * v);
}

QdPoint Map(QdPoint p, double w, double h, const Quad& q, QdPoint second = QdPoint())
{
    return CalcTransPt(p, second, w, h, q.a, q.b, q.c, q.d);
}

struct Case {
    const char* label;
    QdPoint p;
    double w, h;
    Quad q;
    QdPoint want;
};

const Quad kSquare10{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Quad kSquare20{{0, 0}, {20, 0}, {20, 20}, {0, 20}};
const Quad kUnit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Quad kSkew{{1, 1}, {9, 2}, {8, 7}, {2, 6}};
const Quad kPoint{{3, 3}, {3, 3}, {3, 3}, {3, 3}};
const Quad kCollinear{{0, 0}, {4, 0}, {8, 0}, {2, 0}};

const Case kCases[] = {
    {"identity interior", {3, 7}, 10, 10, kSquare10, {3, 7}},
    {"identity corner", {10, 10}, 10, 10, kSquare10, {10, 10}},
    {"identity centre", {5, 5}, 10, 10, kSquare10, {5, 5}},
    {"scale two", {5, 5}, 10, 10, kSquare20, {10, 10}},
    {"onto the unit square", {1, 1}, 4, 2, kUnit, {0.25, 0.5}},
    {"corner A", {0, 0}, 4, 3, kSkew, kSkew.a},
    {"corner B", {4, 0}, 4, 3, kSkew, kSkew.b},
    {"corner C", {4, 3}, 4, 3, kSkew, kSkew.c},
    {"corner D", {0, 3}, 4, 3, kSkew, kSkew.d},
    {"skewed interior", {1, 2}, 4, 3, kSkew, Bilinear(kSkew, 0.25, 2.0 / 3.0)},
    // The lines are infinite: a point outside the rectangle is extrapolated.
    {"outside, affine", {8, 4}, 4, 2, kUnit, {2, 2}},
    {"outside, negative", {-4, 0}, 4, 2, kUnit, {-1, 0}},
    {"outside, skewed", {6, -1.5}, 4, 3, kSkew, Bilinear(kSkew, 1.5, -0.5)},
    // No width or height: the point comes back unchanged.
    {"no width", {3, 4}, 0, 2, kUnit, {3, 4}},
    {"no height", {3, 4}, 4, 0, kUnit, {3, 4}},
    {"neither", {3, 4}, 0, 0, kUnit, {3, 4}},
    // The two lines do not cross in one point.
    {"all corners one point", {1, 1}, 4, 2, kPoint, {1, 1}},
    {"corners on one line", {1, 1}, 4, 2, kCollinear, {1, 1}},
};

TEST(CalcTransPt, TableOfCases)
{
    ASSERT_EQ(18u, sizeof(kCases) / sizeof(kCases[0]));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const QdPoint got = Map(c.p, c.w, c.h, c.q);
        EXPECT_NEAR(c.want.x, got.x, 1e-9);
        EXPECT_NEAR(c.want.y, got.y, 1e-9);
    }
}

TEST(CalcTransPt, SecondPointHasNoEffect)
{
    const QdPoint seconds[] = {{0, 0}, {1e9, -1e9}, {NAN, NAN}, {-3, 0.5}};
    for (const Case& c : kCases) {
        const QdPoint ref = Map(c.p, c.w, c.h, c.q);
        for (const QdPoint& s : seconds) {
            const QdPoint got = Map(c.p, c.w, c.h, c.q, s);
            EXPECT_EQ(ref.x, got.x) << c.label;
            EXPECT_EQ(ref.y, got.y) << c.label;
        }
    }
}

// Every point of a grid over and around the rectangle lands on the bilinear blend of the
// corners, for a quadrilateral that is not a parallelogram.
TEST(CalcTransPt, GridFollowsTheBilinearBlend)
{
    const double w = 5, h = 2;
    int checked = 0;
    for (int i = -2; i <= 7; ++i) {
        for (int j = -1; j <= 3; ++j) {
            const QdPoint p(i, j);
            const QdPoint want = Bilinear(kSkew, p.x / w, p.y / h);
            const QdPoint got = Map(p, w, h, kSkew);
            EXPECT_NEAR(want.x, got.x, 1e-9) << i << "," << j;
            EXPECT_NEAR(want.y, got.y, 1e-9) << i << "," << j;
            ++checked;
        }
    }
    EXPECT_EQ(50, checked);
}

}  // namespace
