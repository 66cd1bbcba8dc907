// Tests of the host geometry: rectangles, affine maps, the line crossing, and the entity
// transforms written on Transform.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/qdhost.h"

namespace {

void ExpectNear(const QdPoint& got, const QdPoint& want, double tol = 1e-12)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// An entity that keeps one point and the last map it was given, to check the transforms that
// QdObject writes on Transform.
class Probe : public QdObject {
public:
    QdObject* Clone() const override { return new Probe(*this); }
    QdRect GetRect() const override { return rect; }
    QdPoint GetBasePoint() const override { return base; }
    void Transform(const QdAffine& m) override
    {
        base = m.Apply(base);
        ++calls;
    }
    QdRect rect;
    QdPoint base;
    int calls = 0;
};

}  // namespace

TEST(HostGeom, NormalizeAndInclude)
{
    QdRect r(5, 9, 1, 3);
    r.NormalizeRect();
    EXPECT_EQ(r, QdRect(1, 3, 5, 9));
    r.Include(QdPoint(-2, 4));
    r.Include(QdPoint(3, 12));
    EXPECT_EQ(r, QdRect(-2, 3, 5, 12));
    r.Include(QdRect(0, -1, 7, 0));
    EXPECT_EQ(r, QdRect(-2, -1, 7, 12));
    EXPECT_EQ(QdRect(static_cast<const QdRect*>(nullptr)), QdRect());
    QdRect src(1, 2, 3, 4);
    EXPECT_EQ(QdRect(&src), src);
}

TEST(HostGeom, AffineMaps)
{
    // Quarter turns are exact.
    EXPECT_EQ(QdAffine::Rotate(90).Apply(QdPoint(2, 1)), QdPoint(-1, 2));
    EXPECT_EQ(QdAffine::Rotate(-90).Apply(QdPoint(2, 1)), QdPoint(1, -2));
    EXPECT_EQ(QdAffine::Rotate(540).Apply(QdPoint(2, 1)), QdPoint(-2, -1));
    ExpectNear(QdAffine::Rotate(30).Apply(QdPoint(1, 0)), QdPoint(std::sqrt(3.0) / 2, 0.5));
    EXPECT_EQ(QdAffine::Scale(2, 3).Apply(QdPoint(1, 1)), QdPoint(2, 3));
    EXPECT_EQ(QdAffine::Translate(1, -1).Apply(QdPoint(1, 1)), QdPoint(2, 0));
    EXPECT_EQ(QdAffine::Translate(1, -1).ApplyVector(QdPoint(1, 1)), QdPoint(1, 1));

    // Mirror in the horizontal axis through (0, 2), and in the diagonal through (1, 0).
    EXPECT_EQ(QdAffine::Mirror(QdPoint(0, 2), 0).Apply(QdPoint(3, 5)), QdPoint(3, -1));
    EXPECT_EQ(QdAffine::Mirror(QdPoint(1, 0), 45).Apply(QdPoint(1, 0)), QdPoint(1, 0));
    EXPECT_EQ(QdAffine::Mirror(QdPoint(1, 0), 45).Apply(QdPoint(3, 0)), QdPoint(1, 2));
    EXPECT_LT(QdAffine::Mirror(QdPoint(0, 0), 10).Determinant(), 0);

    // Then: this first, then the next one.
    const QdAffine m = QdAffine::Translate(1, 0).Then(QdAffine::Rotate(90));
    EXPECT_EQ(m.Apply(QdPoint(1, 0)), QdPoint(0, 2));
    const QdAffine n = QdAffine::Rotate(90).Then(QdAffine::Translate(1, 0));
    EXPECT_EQ(n.Apply(QdPoint(1, 0)), QdPoint(1, 1));
}

TEST(HostGeom, LineCrossings)
{
    struct Case {
        double x1, y1, x2, y2, x3, y3, x4, y4;
        int mode;
        int count;
        double cx, cy;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        // Crossing inside both segments: both modes.
        {0, 0, 2, 2, 0, 2, 2, 0, 1, 1, 1, 1},
        {0, 0, 2, 2, 0, 2, 2, 0, 0, 1, 1, 1},
        // Crossing outside the segments: only the infinite lines cross.
        {0, 0, 1, 0, 5, -1, 5, 1, 1, 1, 5, 0},
        {0, 0, 1, 0, 5, -1, 5, 1, 0, 0, 0, 0},
        // Crossing exactly at an end point counts for segments.
        {0, 0, 4, 0, 4, 0, 4, 3, 0, 1, 4, 0},
        // Parallel, collinear, and nearly parallel within the tolerance.
        {0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0},
        {0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 0, 0},
        {0, 0, 1000, 0, 0, 1, 1000, 1.000001, 1, 0, 0, 0},
        // Just outside the tolerance: a crossing far away.
        {0, 0, 1, 0, 0, 1, 1, 1.001, 1, 1, -1000, 0},
        // Degenerate line, and coordinates that are not numbers.
        {1, 1, 1, 1, 0, 0, 2, 2, 1, 0, 0, 0},
        {0, 0, nan, 1, 0, 1, 1, 0, 1, 0, 0, 0},
    };
    ASSERT_EQ(cases.size(), 11u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Case c = cases[i];
        double xs[2] = {-7, -7}, ys[2] = {-7, -7};
        const int n = sec_i_LL(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, xs, ys, c.mode, 0, 0, 0.00001);
        EXPECT_EQ(n, c.count);
        if (n == 1) {
            EXPECT_NEAR(xs[0], c.cx, 1e-9);
            EXPECT_NEAR(ys[0], c.cy, 1e-9);
        } else {
            EXPECT_EQ(xs[0], -7);  // nothing written
        }
    }
    // Only the count is wanted: null arrays.
    double a = 0, b = 0, c = 2, d = 2, e = 0, f = 2, g = 2, h = 0;
    int mode = 1;
    EXPECT_EQ(sec_i_LL(a, b, c, d, e, f, g, h, nullptr, nullptr, mode, 0, 0, 0.00001), 1);
}

TEST(HostGeom, TransformsAreWrittenOnTransform)
{
    Probe p;
    p.base = QdPoint(1, 1);
    QdPoint to(4, 5);
    p.MoveTo(to);
    EXPECT_EQ(p.base, QdPoint(4, 5));

    QdPoint c(4, 3);
    p.Rotate(90, c);  // (4, 5) about (4, 3)
    ExpectNear(p.base, QdPoint(2, 3));

    QdPoint axis(0, 0);
    p.Mirror(axis, 90);  // in the y axis
    ExpectNear(p.base, QdPoint(-2, 3));

    QdPoint centre(0, 1);
    p.Zoom(2, centre);
    ExpectNear(p.base, QdPoint(-4, 5));
    EXPECT_EQ(p.calls, 4);
}

TEST(HostGeom, DefaultTransformedRectMapsTheCorners)
{
    Probe p;
    p.rect = QdRect(0, 0, 2, 1);
    const QdRect r = p.GetRectTransformed(QdAffine::Rotate(90).Then(QdAffine::Translate(10, 0)));
    EXPECT_EQ(r, QdRect(9, 0, 10, 2));
    const QdRect s = p.GetRectTransformed(QdAffine::Rotate(45));
    EXPECT_NEAR(s.x1, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(s.x2, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(s.y1, 0, 1e-12);
    EXPECT_NEAR(s.y2, std::sqrt(4.5), 1e-12);
}
