// The creating exports of the curves: DrawPolyline, DrawEllipse, DrawSpline. Each checks its
// arguments first (refusing with the reason), then runs the creation sequence with the choices of
// a circle: the line style, the configuration's colour and width, the explicit values, the line
// scale, and the current origin added to every point.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/lasterror.h"
#include "core/messages.h"
#include "entities/creation.h"

namespace radevad_entities {
namespace {

using radevad_detail::Fail;

// clang-format off
constexpr CreationChoices kCurve {radevad_msg::kMsgNoDb, Visibility::HiddenArgument, LayerSource::Current, true, ConfigNumber::RawLineStyle, ConfigApplies::ColourAndWidth, ExplicitValues::ColourAndWidth, false, true};
// clang-format on

// The index of the first value of v[0..n) that is not a finite number, or -1.
long FirstNotFinite(const double* v, std::size_t n)
{
    // With n = 0 nothing is read, so v may be null; DrawSpline relies on this when it has no
    // control points or no fit points.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return static_cast<long>(i);
    return -1;
}

// Fills only what the curves share. The caller must still add its points, in points or morePoints,
// or the origin step will not move them.
CreationArgs CurveArgs(int colour, int width, bool hidden)
{
    CreationArgs a;
    a.colour = colour;
    a.width = width;
    a.hidden = hidden;
    return a;
}

// Refuses a call whose numbers are not finite: false, with the reason "CALL: WHAT i is not a
// finite number".
bool AllFinite(const char* call, const char* what, const double* v, std::size_t n, std::size_t perItem = 1)
{
    const long bad = FirstNotFinite(v, n);
    if (bad < 0)
        return true;
    // perItem turns the index of a number into that of its item: in x, y pairs, a bad value at
    // index 5 is the y of vertex 2.
    Fail("%s: %s %ld is not a finite number", call, what, bad / static_cast<long>(perItem));
    return false;
}

// Checks again after the origin step, because the sum of two finite numbers can overflow to
// infinity. It is called from the geometry steps, where a false makes RunCreation destroy the
// entity and return 0.
bool PointsStayFinite(const char* call, const QdPoint* pts, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) {
            Fail("%s: point %zu is not finite once the origin is added", call, i);
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace radevad_entities

using namespace radevad_entities;

// xy holds 2 * count numbers; bulges, if given, holds count, and widths, if given, 2 * count. All
// are checked before an entity is built, and the result is the new ID or 0.
std::int32_t DrawPolyline(int count, const double* xy, const double* bulges, bool closed, double constWidth,
                          const double* widths, int colour, int width, bool hidden)
{
    const char* call = "DrawPolyline";
    // This must come before the cast to size_t below, which would turn a negative count into a
    // huge one.
    if (count < 2 || !xy) {
        Fail("%s: fewer than two vertices (%d%s)", call, count, xy ? "" : ", none given");
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    if (!AllFinite(call, "vertex", xy, 2 * n, 2) || (bulges && !AllFinite(call, "the bulge of vertex", bulges, n)) ||
        (widths && !AllFinite(call, "the widths of vertex", widths, 2 * n, 2)))
        return 0;
    if (!std::isfinite(constWidth) || constWidth < 0) {
        Fail("%s: the width %g is not a finite number of 0 or more", call, constWidth);
        return 0;
    }
    // Null widths end the loop at once. Two numbers belong to each vertex, so index 3 is reported
    // as vertex 1.
    for (std::size_t i = 0; widths && i < 2 * n; ++i) {
        if (widths[i] < 0) {
            Fail("%s: the widths of vertex %zu are below 0", call, i / 2);
            return 0;
        }
    }
    // A copy is needed because the origin step moves the points in place and the caller's array is
    // const.
    std::vector<QdPoint> pts(n);
    for (std::size_t i = 0; i < n; ++i)
        pts[i] = QdPoint(xy[2 * i], xy[2 * i + 1]);
    CreationArgs a = CurveArgs(colour, width, hidden);
    a.morePoints = pts.data();
    a.moreCount = n;
    // The points come through morePoints, so the second parameter is unused and the step reads
    // pts, already moved. Capturing by reference works because the step runs before CreateEntity
    // returns.
    return CreateEntity<QdPolyline>(kCurve, a, [&](QdPolyline& p, const QdPoint*) {
        if (!PointsStayFinite(call, pts.data(), n))
            return false;
        p.m_vertices.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            p.m_vertices[i] = QdPolyVertex{pts[i].x, pts[i].y, bulges ? bulges[i] : 0.0};
        p.m_bClosed = closed ? 1 : 0;
        p.m_dConstWidth = constWidth;
        // Without widths SetWidths is not called. constWidth is stored either way, but GetObjInfo
        // gives it out only while m_widths is empty.
        if (widths) {
            std::vector<QdPolyWidth> w(n);
            for (std::size_t i = 0; i < n; ++i)
                w[i] = QdPolyWidth{widths[2 * i], widths[2 * i + 1]};
            p.SetWidths(std::move(w));
        }
        return true;
    });
}

std::int32_t DrawEllipse(double cx, double cy, double majorX, double majorY, double ratio, double startAngle,
                         double endAngle, int colour, int width, bool hidden)
{
    const char* call = "DrawEllipse";
    const double values[] = {cx, cy, majorX, majorY, ratio, startAngle, endAngle};
    static const char* const kNames[] = {"the centre's x", "the centre's y", "the major axis's x",
                                         "the major axis's y", "the ratio", "the start angle", "the end angle"};
    // The index found here also picks the name, so values and kNames must keep the same order and
    // length, and the 7 must match them.
    const long bad = FirstNotFinite(values, 7);
    if (bad >= 0) {
        Fail("%s: %s is not a finite number", call, kNames[bad]);
        return 0;
    }
    if (majorX == 0.0 && majorY == 0.0) {
        Fail("%s: the major axis has no length", call);
        return 0;
    }
    if (!(ratio > 0.0 && ratio <= 1.0)) {
        Fail("%s: the ratio %g is not above 0 and at most 1", call, ratio);
        return 0;
    }
    // The parameters in radians; (0, 360) is the whole ellipse, 0 to 2 pi exactly.
    const bool full = startAngle == 0.0 && endAngle == 360.0;
    // The exact pair takes the constants, so rounding in the multiplication cannot leave the
    // ellipse slightly open. Other spans are converted as given: 90 to 450 becomes pi / 2 to 5 pi
    // / 2.
    const double t0 = full ? 0.0 : startAngle * (kQdPi / 180.0);
    const double t1 = full ? kQdTwoPi : endAngle * (kQdPi / 180.0);
    CreationArgs a = CurveArgs(colour, width, hidden);
    // Only the centre goes in as a point. The major axis is an offset and must not move: with the
    // origin at (100, 0), centre (10, 5) becomes (110, 5) while an axis of (3, 4) stays.
    a.points[0] = QdPoint(cx, cy);
    a.pointCount = 1;
    return CreateEntity<QdEllipse>(kCurve, a, [=](QdEllipse& e, const QdPoint* p) {
        if (!PointsStayFinite(call, p, 1))
            return false;
        e.m_ptCenter = p[0];
        e.m_ptMajor = QdPoint(majorX, majorY);
        e.m_dRatio = ratio;
        e.m_dStartParam = t0;
        e.m_dEndParam = t1;
        return true;
    });
}

// Takes control points, with optional knots and weights, or fit points alone, through which a
// curve is then computed. When both are given the control points define the curve and the fit
// points are only stored with it.
std::int32_t DrawSpline(int degree, int count, const double* xy, const double* weights, const double* knots,
                        int knotCount, int fitCount, const double* fitXY, int colour, int width, bool hidden)
{
    const char* call = "DrawSpline";
    if (degree < 1 || degree > kQdMaxSplineDegree) {
        Fail("%s: the degree %d is not 1 to %d", call, degree, kQdMaxSplineDegree);
        return 0;
    }
    if (count < 0 || fitCount < 0 || (count > 0 && !xy) || (fitCount > 0 && !fitXY)) {
        Fail("%s: %d control points and %d fit points, or points missing", call, count, fitCount);
        return 0;
    }
    const std::size_t nc = static_cast<std::size_t>(count), nf = static_cast<std::size_t>(fitCount);
    // One control point is enough to pass here; whether there are enough for the degree is left to
    // the checks below.
    if (nc == 0 && nf < 2) {
        Fail("%s: fewer than two points (no control points and %d fit points)", call, fitCount);
        return 0;
    }
    if (!AllFinite(call, "control point", xy, 2 * nc, 2) || !AllFinite(call, "fit point", fitXY, 2 * nf, 2))
        return 0;
    // The curve's data, checked as the host draws it.
    std::vector<double> u, w;
    // Knots and weights belong to control points; with fit points alone both arguments are
    // ignored.
    if (nc > 0) {
        if (knots) {
            // A spline needs one knot for each control point plus degree + 1 more: 5 points at
            // degree 3 take 9 knots.
            if (knotCount != count + degree + 1) {
                Fail("%s: %d knots for %d control points at degree %d (%d wanted)", call, knotCount, count, degree,
                     count + degree + 1);
                return 0;
            }
            u.assign(knots, knots + knotCount);
        } else if (nc >= static_cast<std::size_t>(degree) + 1) {
            // Uniform knots are made only from degree + 1 points upwards, 4 at degree 3. With
            // fewer, u stays empty and goes to QdNurbsProblem like that.
            u = QdNurbsUniformKnots(nc, degree);
        }
        if (weights)
            w.assign(weights, weights + nc);
        // The check runs on points not yet moved by the origin and before CreateEntity, so a
        // refused curve never becomes an entity.
        std::vector<QdPoint> probe(nc);
        for (std::size_t i = 0; i < nc; ++i)
            probe[i] = QdPoint(xy[2 * i], xy[2 * i + 1]);
        const QdNurbs s{degree, u.data(), u.size(), probe.data(), nc, w.data(), w.size()};
        if (const char* why = QdNurbsProblem(s)) {
            Fail("%s: %s (%d control points, %zu knots, %zu weights, degree %d)", call, why, count, u.size(),
                 w.size(), degree);
            return 0;
        }
    }
    // Control points, then fit points: one buffer that the origin moves.
    std::vector<QdPoint> pts(nc + nf);
    for (std::size_t i = 0; i < nc; ++i)
        pts[i] = QdPoint(xy[2 * i], xy[2 * i + 1]);
    for (std::size_t i = 0; i < nf; ++i)
        pts[nc + i] = QdPoint(fitXY[2 * i], fitXY[2 * i + 1]);
    CreationArgs a = CurveArgs(colour, width, hidden);
    a.morePoints = pts.data();
    a.moreCount = pts.size();
    return CreateEntity<QdSpline>(kCurve, a, [&](QdSpline& s, const QdPoint*) {
        if (!PointsStayFinite(call, pts.data(), pts.size()))
            return false;
        s.m_fit.assign(pts.begin() + static_cast<std::ptrdiff_t>(nc), pts.end());
        // The curve is computed from points already moved, so its control points need no origin of
        // their own. Two equal fit points pass the count check above and are refused only here.
        if (nc == 0) {
            if (!QdNurbsThroughPoints(s.m_fit.data(), nf, degree, s.m_knots, s.m_ctrl)) {
                Fail("%s: the fit points hold fewer than two distinct points", call);
                return false;
            }
            // The degree is worked out from the arrays just filled, not taken from the argument,
            // so that the three agree: 8 knots and 4 control points give 3.
            s.m_nDegree = static_cast<int>(s.m_knots.size() - s.m_ctrl.size()) - 1;
            return true;
        }
        s.m_nDegree = degree;
        s.m_ctrl.assign(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(nc));
        // Moving empties u and w, so this step can run only once per call; RunCreation calls it
        // once.
        s.m_knots = std::move(u);
        s.m_weights = std::move(w);
        return true;
    });
}
