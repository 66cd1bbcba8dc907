// The scene's primitives of the curve kinds: a polyline as a path of lines and arcs (its wide
// segments as filled bands with round joins), an ellipse as an arc primitive, a spline flattened
// into a polyline.
#include <algorithm>
#include <cmath>

#include "export/scene.h"
#include "host/qdkind.h"

namespace {

constexpr double kRadToDeg = 180.0 / kQdPi;

QdSceneItem& NewItem(std::vector<QdSceneItem>& items, QdSceneKind kind, const QdScenePen& pen, unsigned int layer)
{
    items.emplace_back();
    QdSceneItem& item = items.back();
    item.kind = kind;
    item.layerID = layer;
    item.pen = pen;
    return item;
}

// The tolerance asked for, or, when none is (no thinnest pen), a ten-thousandth of the curve's
// size through m.
double Tolerance(double tol, const QdObject& e, const QdAffine& m)
{
    if (tol > 0.0 && QdFinite(tol))
        return tol;
    const QdRect r = e.GetRectTransformed(m);
    const double size = std::max(r.Width(), r.Height());
    return size > 0.0 && QdFinite(size) ? 1e-4 * size : 1e-6;
}

// The segment of a polyline through m as a piece of a path.
QdSceneSegment Piece(const QdPolySegment& s, const QdAffine& m)
{
    QdSceneSegment piece;
    piece.to = m.Apply(s.b);
    if (s.isArc) {
        piece.arc = true;
        piece.center = m.Apply(s.arc.center);
        piece.u = m.ApplyVector(QdPoint(s.arc.radius, 0));
        piece.v = m.ApplyVector(QdPoint(0, s.arc.radius));
        piece.t0 = s.arc.start * kRadToDeg;
        piece.sweep = s.arc.sweep * kRadToDeg;
    }
    return piece;
}

}  // namespace

void QdSceneAddCurve(const QdPolyline& p, const QdAffine& m, const QdScenePen& pen, double tol, unsigned int layer,
                     std::vector<QdSceneItem>& items)
{
    const QdPolylineGeometry g = p.Geometry();
    if (g.count < 2 || !p.IsFinite() || !QdFinite(m))
        return;
    const std::size_t n = g.SegmentCount();
    if (!g.HasWidth()) {
        QdScenePath path;
        path.start = m.Apply(p.GetBasePoint());
        path.closed = g.closed;
        for (std::size_t i = 0; i < n; ++i)
            path.segments.push_back(Piece(g.Segment(i), m));
        NewItem(items, QdSceneKind::Path, pen, layer).paths.push_back(std::move(path));
        return;
    }
    // The bands, filled together in the entity's colour.
    std::vector<std::vector<QdPoint>> loops;
    QdPolylineBands(g, m, Tolerance(tol, p, m), loops);
    QdSceneItem& fill = NewItem(items, QdSceneKind::Path, pen, layer);
    fill.fill = true;
    for (const std::vector<QdPoint>& loop : loops) {
        QdScenePath path;
        path.start = loop.front();
        path.closed = true;
        for (std::size_t i = 1; i < loop.size(); ++i) {
            QdSceneSegment line;
            line.to = loop[i];
            path.segments.push_back(line);
        }
        fill.paths.push_back(std::move(path));
    }
    // The runs of segments without a width, stroked with the pen.
    std::vector<QdScenePath> runs;
    bool open = false;
    for (std::size_t i = 0; i < n; ++i) {
        const QdPolySegment s = g.Segment(i);
        if (s.w0 > 0.0 || s.w1 > 0.0) {
            open = false;
            continue;
        }
        if (!open) {
            runs.emplace_back();
            runs.back().start = m.Apply(s.a);
            open = true;
        }
        runs.back().segments.push_back(Piece(s, m));
    }
    if (!runs.empty())
        NewItem(items, QdSceneKind::Path, pen, layer).paths = std::move(runs);
}

void QdSceneAddCurve(const QdEllipse& e, const QdAffine& m, const QdScenePen& pen, double tol, unsigned int layer,
                     std::vector<QdSceneItem>& items)
{
    const QdPoint c = m.Apply(e.m_ptCenter);
    const QdPoint u = m.ApplyVector(e.m_ptMajor), v = m.ApplyVector(e.GetMinor());
    const double sweep = e.GetSweep();
    if (!QdFinite(c) || !QdFinite(u) || !QdFinite(v) || !QdFinite(e.m_dStartParam) || !QdFinite(sweep))
        return;
    if (u == QdPoint(0, 0) && v == QdPoint(0, 0))
        return;
    const double cross = u.x * v.y - u.y * v.x;
    if (!(std::fabs(cross) > 1e-12 * std::hypot(u.x, u.y) * std::hypot(v.x, v.y))) {
        // A flat ellipse (a ratio of 0, or a map that flattens it): a stretch of line.
        QdSceneItem& item = NewItem(items, QdSceneKind::Polyline, pen, layer);
        QdFlattenEllipseArc(c, u, v, e.m_dStartParam, sweep, Tolerance(tol, e, m), true, item.points);
        return;
    }
    QdSceneItem& item = NewItem(items, QdSceneKind::Arc, pen, layer);
    item.center = c;
    item.u = u;
    item.v = v;
    item.full = e.IsFull();
    item.t0 = item.full ? 0.0 : e.m_dStartParam * kRadToDeg;
    item.sweep = sweep * kRadToDeg;
}

void QdSceneAddCurve(const QdSpline& s, const QdAffine& m, const QdScenePen& pen, double tol, unsigned int layer,
                     std::vector<QdSceneItem>& items)
{
    if (!s.IsDrawable() || !QdFinite(m))
        return;
    QdSpline mapped(s);
    mapped.Transform(m);
    const QdNurbs curve = mapped.Nurbs();
    if (QdNurbsProblem(curve))
        return;
    std::vector<QdPoint> pts;
    QdFlattenNurbs(curve, Tolerance(tol, s, m), pts);
    if (!std::all_of(pts.begin(), pts.end(), [](const QdPoint& q) { return QdFinite(q); }))
        return;
    NewItem(items, QdSceneKind::Polyline, pen, layer).points = std::move(pts);
}
