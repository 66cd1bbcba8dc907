// The DXF writer's curves: polylines as LWPOLYLINE, ellipses as ELLIPSE, splines as SPLINE.
//
// A curve with a number that is not finite never comes here: the writer refuses the drawing
// first (QdExportEntityWritable); a curve that shows nothing is left out.
//
// - Polylines: LWPOLYLINE with every vertex (10, 20), its bulge (42, when not 0), closed as
//   group 70 bit 1; a constant width as group 43 (when not 0), per-vertex widths as each
//   vertex's start and end width (40, 41). Widths below 0 are written as 0. A polyline of fewer
//   than two vertices shows nothing and is left out.
// - Ellipses: ELLIPSE with centre, major axis, ratio and the start and end parameters (radians)
//   as the host keeps them; an ellipse whose ratio is above 1 (only a caller's own data has
//   one) is written by its principal axes, one below 1e-6 (which DXF readers refuse) with 1e-6.
//   An ellipse without a major axis or with a ratio that is not positive is left out.
// - Splines: SPLINE with degree, knots, weights (group 41, when it has weights: then the
//   rational flag, 4, is set), control points and fit points, flags 70 = the host's closed and
//   periodic bits, planar (8) and rational; normal (0, 0, 1). A spline whose data is no drawable
//   NURBS (QdNurbsProblem) is left out.
#include <algorithm>
#include <cmath>

#include "dxf/write.h"

namespace qddxf {

namespace {

constexpr double kMinRatio = 1e-6;

}  // namespace

void DxfWriter::WritePolyline(const QdPolyline& p, bool topLevel)
{
    if (p.m_vertices.size() < 2)
        return;
    DxfStream& o = m_out;
    Head("LWPOLYLINE", p, Look(p, topLevel));
    o.Str(100, "AcDbPolyline");
    o.Int(90, static_cast<long>(p.m_vertices.size()));
    o.Int(70, p.IsClosed() ? 1 : 0);
    const bool perVertex = p.m_widths.size() == p.m_vertices.size();
    if (!perVertex && p.m_dConstWidth > 0.0)
        o.Real(43, p.m_dConstWidth);
    for (std::size_t i = 0; i < p.m_vertices.size(); ++i) {
        const QdPolyVertex& v = p.m_vertices[i];
        o.Real(10, v.x);
        o.Real(20, v.y);
        if (perVertex) {
            o.Real(40, std::max(0.0, p.m_widths[i].start));
            o.Real(41, std::max(0.0, p.m_widths[i].end));
        }
        if (v.bulge != 0.0)
            o.Real(42, v.bulge);
    }
}

void DxfWriter::WriteEllipse(const QdEllipse& e, bool topLevel)
{
    if (e.m_ptMajor == QdPoint(0, 0) || !(e.m_dRatio > 0.0))
        return;
    QdEllipseAxes a{e.m_ptCenter, e.m_ptMajor, e.m_dRatio, e.m_dStartParam, e.m_dEndParam};
    if (a.ratio > 1.0)
        a = QdEllipseFromConjugate(e.m_ptCenter, e.m_ptMajor, e.GetMinor(), e.m_dStartParam, e.m_dEndParam, false);
    DxfStream& o = m_out;
    Head("ELLIPSE", e, Look(e, topLevel));
    o.Str(100, "AcDbEllipse");
    o.Point(10, a.center.x, a.center.y);
    o.Point(11, a.major.x, a.major.y);
    o.Real(40, std::max(kMinRatio, a.ratio));
    o.Real(41, a.start);
    o.Real(42, a.end);
}

void DxfWriter::WriteSpline(const QdSpline& s, bool topLevel)
{
    if (!s.IsDrawable())
        return;
    DxfStream& o = m_out;
    const bool rational = !s.m_weights.empty();
    Head("SPLINE", s, Look(s, topLevel));
    o.Str(100, "AcDbSpline");
    o.Real(210, 0.0);
    o.Real(220, 0.0);
    o.Real(230, 1.0);
    o.Int(70, (s.m_nFlags & 3) | 8 | (rational ? 4 : 0));
    o.Int(71, s.m_nDegree);
    o.Int(72, static_cast<long>(s.m_knots.size()));
    o.Int(73, static_cast<long>(s.m_ctrl.size()));
    o.Int(74, static_cast<long>(s.m_fit.size()));
    o.Real(42, 1e-10);
    o.Real(43, 1e-10);
    if (!s.m_fit.empty())
        o.Real(44, 1e-10);
    for (double k : s.m_knots)
        o.Real(40, k);
    for (double w : s.m_weights)
        o.Real(41, w);
    for (const QdPoint& c : s.m_ctrl)
        o.Point(10, c.x, c.y);
    for (const QdPoint& f : s.m_fit)
        o.Point(11, f.x, f.y);
}

}  // namespace qddxf
