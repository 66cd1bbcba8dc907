// CalcTransPt: maps a point of the axis-parallel rectangle (0, 0)-(W, H) onto the quadrilateral
// ABCD (corner (0, 0) to A, (W, 0) to B, (W, H) to C, (0, H) to D).
#include <cmath>

#include "core/numarg.h"
#include "core/state.h"

// The point is carried over by its fractions along the rectangle's sides: E1 on AB and E3 on DC
// at the horizontal fraction, E2 on BC and E4 on AD at the vertical fraction. The image is the
// crossing of the infinite lines E1E3 and E2E4, so a point outside the rectangle is
// extrapolated. P comes back unchanged when the rectangle has no width or no height, or when the
// two lines do not cross in one point (a degenerate quadrilateral), and, with the last error
// naming it, when a number it reads is not finite. The second point is not read.
QdPoint CalcTransPt(QdPoint p, QdPoint /*unused*/, double width, double height, QdPoint a,
                    QdPoint b, QdPoint c, QdPoint d)
{
    if (!radevad_detail::FiniteArgs("CalcTransPt", {{"p.x", p.x}, {"p.y", p.y}, {"width", width},
                                                    {"height", height}, {"a.x", a.x}, {"a.y", a.y},
                                                    {"b.x", b.x}, {"b.y", b.y}, {"c.x", c.x},
                                                    {"c.y", c.y}, {"d.x", d.x}, {"d.y", d.y}}))
        return p;
    if (width == 0.0 || height == 0.0)
        return p;
    const double u = p.x / width;
    const double v = p.y / height;
    const double uc = (width - p.x) / width;    // the complements are computed from the sides,
    const double vc = (height - p.y) / height;  // not as 1 - u and 1 - v

    double e1x = (b.x - a.x) * u + a.x;
    double e1y = (b.y - a.y) * u + a.y;
    double e2x = (c.x - b.x) * v + b.x;
    double e2y = (c.y - b.y) * v + b.y;
    double e3x = (d.x - c.x) * uc + c.x;
    double e3y = (d.y - c.y) * uc + c.y;
    double e4x = (a.x - d.x) * vc + d.x;
    double e4y = (a.y - d.y) * vc + d.y;

    double xs[2] = {0.0, 0.0};
    double ys[2] = {0.0, 0.0};
    int infiniteLines = 1;
    const int crossings =
        sec_i_LL(e1x, e1y, e3x, e3y, e2x, e2y, e4x, e4y, xs, ys, infiniteLines, 0, 0, 0.00001);
    if (crossings >= 1 && std::isfinite(xs[0]) && std::isfinite(ys[0]))
        return QdPoint(xs[0], ys[0]);
    return p;
}
