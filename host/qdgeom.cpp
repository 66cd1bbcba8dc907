// Host geometry: rectangle normalisation, affine maps and the crossing of two lines.
#include "host/qdgeom.h"

#include <algorithm>
#include <cmath>

void QdRect::NormalizeRect()
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
}

QdSimilarity QdSimilarityOf(const QdAffine& m)
{
    constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
    const double det = m.Determinant();
    QdSimilarity s;
    s.scale = std::sqrt(std::fabs(det));
    s.mirrors = det < 0;
    const double y = s.mirrors ? m.b + m.c : m.b - m.c;
    const double x = s.mirrors ? m.a - m.d : m.a + m.d;
    s.angle = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x) * kRadToDeg;
    return s;
}

void QdCosSinDeg(double degrees, double& c, double& s)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    if (r == 0.0 || r == 360.0) {  // 360: a tiny negative angle rounded up
        c = 1; s = 0;
    } else if (r == 90.0) {
        c = 0; s = 1;
    } else if (r == 180.0) {
        c = -1; s = 0;
    } else if (r == 270.0) {
        c = 0; s = -1;
    } else {
        const double rad = r * (M_PI / 180.0);
        c = std::cos(rad);
        s = std::sin(rad);
    }
}

double QdNorm360(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    if (r >= 360.0)
        r = 0.0;
    return r;
}

QdAffine QdAffine::Translate(double dx, double dy)
{
    QdAffine m;
    m.e = dx;
    m.f = dy;
    return m;
}

QdAffine QdAffine::Scale(double sx, double sy)
{
    QdAffine m;
    m.a = sx;
    m.d = sy;
    return m;
}

QdAffine QdAffine::Rotate(double degrees)
{
    double c, s;
    QdCosSinDeg(degrees, c, s);
    QdAffine m;
    m.a = c;
    m.b = s;
    m.c = -s;
    m.d = c;
    return m;
}

QdAffine QdAffine::Mirror(const QdPoint& p, double degrees)
{
    // Reflection in the axis through the origin at angle t: [cos 2t, sin 2t; sin 2t, -cos 2t],
    // then moved so that p stays where it is.
    double c2, s2;
    QdCosSinDeg(2.0 * degrees, c2, s2);
    QdAffine m;
    m.a = c2;
    m.b = s2;
    m.c = s2;
    m.d = -c2;
    m.e = p.x - (m.a * p.x + m.c * p.y);
    m.f = p.y - (m.b * p.x + m.d * p.y);
    return m;
}

QdAffine QdAffine::Then(const QdAffine& n) const
{
    QdAffine r;
    r.a = n.a * a + n.c * b;
    r.b = n.b * a + n.d * b;
    r.c = n.a * c + n.c * d;
    r.d = n.b * c + n.d * d;
    r.e = n.a * e + n.c * f + n.e;
    r.f = n.b * e + n.d * f + n.f;
    return r;
}

int sec_i_LL(double& x1, double& y1, double& x2, double& y2, double& x3, double& y3, double& x4,
             double& y4, double* xs, double* ys, int& nMode, unsigned int nFlag1, unsigned int nFlag2,
             double dTol)
{
    const double in[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    for (double v : in)
        if (!std::isfinite(v))
            return 0;
    const double dx1 = x2 - x1, dy1 = y2 - y1;
    const double dx2 = x4 - x3, dy2 = y4 - y3;
    const double len1 = std::hypot(dx1, dy1);
    const double len2 = std::hypot(dx2, dy2);
    if (len1 == 0.0 || len2 == 0.0)
        return 0;
    const double cross = dx1 * dy2 - dy1 * dx2;
    const double tol = (std::isfinite(dTol) && dTol > 0.0) ? dTol : 0.0;
    // cross / (len1 * len2) is the sine of the angle between the lines.
    if (std::fabs(cross) <= tol * len1 * len2 || cross == 0.0)
        return 0;
    const double wx = x3 - x1, wy = y3 - y1;
    const double t = (wx * dy2 - wy * dx2) / cross;  // along the first line
    const double u = (wx * dy1 - wy * dx1) / cross;  // along the second line
    if (nMode == 0) {
        // Segments: the crossing must lie on both, end points included (a relative slack of
        // 1e-12 keeps a crossing exactly at an end point from being lost to rounding).
        const double eps = 1e-12;
        if (t < -eps || t > 1.0 + eps || u < -eps || u > 1.0 + eps)
            return 0;
    }
    const double cx = x1 + t * dx1;
    const double cy = y1 + t * dy1;
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return 0;
    if (xs)
        xs[0] = cx;
    if (ys)
        ys[0] = cy;
    return 1;
}
