// DXF import: the curves the host holds as lines, ELLIPSE and SPLINE, approximated within a
// tolerance of their size.
#include "dxf/read_importer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qddxfin {

namespace {

constexpr int kMaxSplineDepth = 12;  // subdivisions of one knot span, at most

}  // namespace

void Importer::Ellipse(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double cx = 0, cy = 0, mx = 0, my = 0, ratio = 1, t0 = 0, t1 = 2 * kPi;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: cx = r.Real(g); break;
        case 20: cy = r.Real(g); break;
        case 11: mx = r.Real(g); break;
        case 21: my = r.Real(g); break;
        case 40: ratio = r.Real(g); break;
        case 41: t0 = r.Real(g); break;
        case 42: t1 = r.Real(g); break;
        default: break;
        }
    }
    bool mirror = false;
    const double a = std::hypot(mx, my);
    if (!MirrorOcs(c, mirror) || !(a > 0.0) || !(ratio > 0.0)) {
        Skip("ELLIPSE");
        return;
    }
    const double s = mirror ? -1.0 : 1.0;
    if (ratio > 1.0) {
        // The minor axis is the longer one: the same curve with the axes swapped. The major
        // axis becomes the minor direction (N x major, times the ratio), the ratio its inverse,
        // and a parameter t becomes t - pi/2.
        const double mx2 = -my * ratio * s, my2 = mx * ratio * s;
        mx = mx2;
        my = my2;
        ratio = 1.0 / ratio;
        t0 -= kPi / 2;
        t1 -= kPi / 2;
    }
    const double nx = -my * ratio * s, ny = mx * ratio * s;  // the minor axis: N x major, scaled
    // The sweep from the start to the end parameter, counter-clockwise; equal parameters, or a
    // whole turn, are the whole ellipse.
    double sweep = std::fmod(t1 - t0, 2 * kPi);
    if (sweep <= 1e-12)
        sweep += 2 * kPi;
    t0 = std::fmod(t0, 2 * kPi);  // the same start within a turn, so that the steps below are few
    // Parameter steps whose chord stays within 1e-3 of the major radius, plus the parameters of
    // the four extreme points, so that the extents are exact.
    const double step = 2.0 * std::acos(1.0 - 1e-3);
    const int n = std::max(4, static_cast<int>(std::ceil(sweep / step)));
    std::vector<double> ts;
    for (int i = 0; i <= n; ++i)
        ts.push_back(t0 + sweep * i / n);
    const double ex = std::atan2(nx, mx), ey = std::atan2(ny, my);
    for (double base : {ex, ex + kPi, ey, ey + kPi}) {
        double t = base;
        while (t < t0)
            t += 2 * kPi;
        while (t > t0 + 2 * kPi)
            t -= 2 * kPi;
        if (t > t0 && t < t0 + sweep)
            ts.push_back(t);
    }
    std::sort(ts.begin(), ts.end());
    std::vector<QdPoint> pts;
    for (double t : ts) {
        const double ct = std::cos(t), st = std::sin(t);
        const QdPoint p = P(cx + mx * ct + nx * st, cy + my * ct + ny * st);
        Finite(p, r.line);
        pts.push_back(p);
    }
    Lines(list, c, pts);
    Count("ELLIPSE", true);
}

namespace {

// A point of the B-spline of degree p (knots u, control points ctrl, weights w or none) at t in
// span k (u[k] <= t <= u[k+1]), by de Boor's algorithm in homogeneous coordinates.
QdPoint DeBoor(int p, const std::vector<double>& u, const std::vector<QdPoint>& ctrl, const std::vector<double>& w,
               std::size_t k, double t)
{
    double dx[16], dy[16], dw[16];
    for (int j = 0; j <= p; ++j) {
        const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
        const double wi = w.empty() ? 1.0 : w[i];
        dx[j] = ctrl[i].x * wi;
        dy[j] = ctrl[i].y * wi;
        dw[j] = wi;
    }
    for (int rr = 1; rr <= p; ++rr)
        for (int j = p; j >= rr; --j) {
            const std::size_t i = k - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            const double den = u[i + static_cast<std::size_t>(p) + 1 - static_cast<std::size_t>(rr)] - u[i];
            const double alpha = den != 0.0 ? (t - u[i]) / den : 0.0;
            dx[j] = (1 - alpha) * dx[j - 1] + alpha * dx[j];
            dy[j] = (1 - alpha) * dy[j - 1] + alpha * dy[j];
            dw[j] = (1 - alpha) * dw[j - 1] + alpha * dw[j];
        }
    return dw[p] != 0.0 ? QdPoint(dx[p] / dw[p], dy[p] / dw[p]) : QdPoint(dx[p], dy[p]);
}

}  // namespace

void Importer::Spline(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    long long degreeRead = 3;
    long long nKnots = -1, nCtrl = -1, nFit = -1;
    std::size_t lKnots = 0, lCtrl = 0, lFit = 0;
    std::vector<double> knots, weights;
    std::vector<QdPoint> ctrl, fit;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 71: degreeRead = r.Int(g); break;
        case 72: nKnots = r.Int(g); lKnots = g.line; break;
        case 73: nCtrl = r.Int(g); lCtrl = g.line; break;
        case 74: nFit = r.Int(g); lFit = g.line; break;
        case 40: knots.push_back(r.Real(g)); break;
        case 41: weights.push_back(r.Real(g)); break;
        case 10: ctrl.push_back(QdPoint(r.Real(g), 0.0)); break;
        case 20:
            if (ctrl.empty())
                throw Refused{g.line, "group 20 before its control point"};
            ctrl.back().y = r.Real(g);
            break;
        case 11: fit.push_back(QdPoint(r.Real(g), 0.0)); break;
        case 21:
            if (fit.empty())
                throw Refused{g.line, "group 21 before its fit point"};
            fit.back().y = r.Real(g);
            break;
        default: break;
        }
    }
    auto check = [&](long long announced, std::size_t have, std::size_t at, const char* what) {
        if (at && (announced < 0 || static_cast<unsigned long long>(announced) != have))
            throw Refused{at, "SPLINE announces " + std::to_string(announced) + " " + what + " and has " +
                                  std::to_string(have)};
    };
    check(nKnots, knots.size(), lKnots, "knots");
    check(nCtrl, ctrl.size(), lCtrl, "control points");
    check(nFit, fit.size(), lFit, "fit points");
    for (QdPoint& q : ctrl) {
        q = P(q.x, q.y);
        Finite(q, r.line);
    }
    for (QdPoint& q : fit) {
        q = P(q.x, q.y);
        Finite(q, r.line);
    }
    if (ctrl.empty()) {
        if (fit.size() < 2) {
            Skip("SPLINE");
            return;
        }
        Lines(list, c, fit);  // only fit points: the lines through them
        Count("SPLINE", true);
        return;
    }
    if (degreeRead < 1 || degreeRead > 15)
        throw Refused{r.line, "SPLINE of degree " + std::to_string(degreeRead)};
    const int degree = static_cast<int>(degreeRead);
    const std::size_t p = static_cast<std::size_t>(degree);
    if (ctrl.size() < p + 1 || knots.size() != ctrl.size() + p + 1)
        throw Refused{r.line, "SPLINE with " + std::to_string(ctrl.size()) + " control points and " +
                                  std::to_string(knots.size()) + " knots at degree " + std::to_string(degree)};
    if (!weights.empty() && weights.size() != ctrl.size())
        throw Refused{r.line, "SPLINE with " + std::to_string(weights.size()) + " weights for " +
                                  std::to_string(ctrl.size()) + " control points"};
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (knots[i] < knots[i - 1])
            throw Refused{r.line, "SPLINE knots that decrease"};
    for (double w : weights)
        if (!(w > 0.0))
            throw Refused{r.line, "SPLINE weight that is not positive"};
    QdRect box(ctrl[0], ctrl[0]);
    for (const QdPoint& q : ctrl)
        box.Include(q);
    const double tol = 1e-3 * std::hypot(box.Width(), box.Height());
    std::vector<QdPoint> pts;
    const std::size_t n = ctrl.size();
    struct Piece {
        double ta, tb;
        QdPoint a, b;
        int depth;
    };
    // Subdivisions are bounded by the data: at most 64 a span on average, plus some, for the
    // whole spline; past that the pieces are taken as they are.
    long budget = 64L * static_cast<long>(n - p) + 1024;
    for (std::size_t k = p; k < n; ++k) {
        if (!(knots[k + 1] > knots[k]))
            continue;
        const double ta = knots[k], tb = knots[k + 1];
        const QdPoint a = DeBoor(degree, knots, ctrl, weights, k, ta);
        if (pts.empty())
            pts.push_back(a);
        std::vector<Piece> stack{{ta, tb, a, DeBoor(degree, knots, ctrl, weights, k, tb), 0}};
        while (!stack.empty()) {
            Piece pc = stack.back();
            stack.pop_back();
            bool flat = pc.depth >= kMaxSplineDepth || budget <= 0;
            if (!flat && pc.depth >= 2) {
                flat = true;
                const double ddx = pc.b.x - pc.a.x, ddy = pc.b.y - pc.a.y, len = std::hypot(ddx, ddy);
                for (double f : {0.25, 0.5, 0.75}) {
                    const QdPoint q = DeBoor(degree, knots, ctrl, weights, k, pc.ta + (pc.tb - pc.ta) * f);
                    const double dist = len > 0.0 ? std::fabs((q.x - pc.a.x) * ddy - (q.y - pc.a.y) * ddx) / len
                                                  : std::hypot(q.x - pc.a.x, q.y - pc.a.y);
                    if (dist > tol)
                        flat = false;
                }
            }
            if (flat) {
                pts.push_back(pc.b);
                continue;
            }
            --budget;
            const double tm = (pc.ta + pc.tb) / 2.0;
            const QdPoint m = DeBoor(degree, knots, ctrl, weights, k, tm);
            stack.push_back({tm, pc.tb, m, pc.b, pc.depth + 1});  // second half after the first
            stack.push_back({pc.ta, tm, pc.a, m, pc.depth + 1});
        }
    }
    for (const QdPoint& q : pts)
        Finite(q, r.line);
    Lines(list, c, pts);
    Count("SPLINE", true);
}

}  // namespace qddxfin
