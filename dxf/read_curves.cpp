// DXF import of the curves: LWPOLYLINE and 2-D POLYLINE as polylines, ELLIPSE as an ellipse,
// SPLINE as a spline, each kept as it is in the file (bulges, widths, parameters, knots and
// weights as read, lengths in millimetres).
#include "dxf/read_importer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qddxfin {

namespace {

// The polyline of vertices, with per-vertex widths when any is not 0 (the constant width then
// is not used, as DXF has it), else the constant width. Widths below 0 count as 0.
QdPolyline* MakePolyline(std::vector<QdPolyVertex>&& v, std::vector<QdPolyWidth>&& widths, double constWidth,
                         bool closed)
{
    // Both callers push a width entry together with each vertex, so the two vectors have the same
    // length and order.
    auto* p = new QdPolyline;
    p->m_vertices = std::move(v);
    p->m_vertices.shrink_to_fit();
    p->m_bClosed = closed ? 1 : 0;
    bool perVertex = false;
    for (QdPolyWidth& w : widths) {
        w.start = std::max(0.0, w.start);
        w.end = std::max(0.0, w.end);
        perVertex = perVertex || w.start != 0.0 || w.end != 0.0;
    }
    if (perVertex)
        p->SetWidths(std::move(widths));
    else
        p->m_dConstWidth = std::max(0.0, constWidth);
    return p;
}

}  // namespace

// Last step of both polyline readers: takes ownership of p at once, so that a skip or a refusal
// frees it, then checks it, adds it and counts it under kind. The bulges are tested before Add,
// which does any mirroring.
void Importer::AddPolyline(ObjList& list, const Common& c, QdPolyline* p, std::string_view kind, std::size_t line)
{
    std::unique_ptr<QdPolyline> owned(p);
    if (p->m_vertices.size() < 2) {
        Skip(kind);
        return;
    }
    // A bulge whose arc's centre overflows is drawn by the host as its chord: right for one
    // below 1 (flatter than a double shows), but one above 1 is all but a whole circle that the
    // host cannot hold.
    const QdPolylineGeometry g = p->Geometry();
    for (std::size_t i = 0; i < g.SegmentCount(); ++i) {
        const QdPolySegment s = g.Segment(i);
        // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle and a
        // larger value more than half. A segment whose ends coincide is left out of the test,
        // since it has no chord to bend.
        if (!s.isArc && !(s.a == s.b) && std::fabs(p->m_vertices[i].bulge) > 1.0)
            throw Refused{line, std::string(kind) + " with a bulge too large for an arc the host can hold"};
    }
    Add(list, owned.release(), c, c.mirror);
    Count(kind, false);
}

// Reads the vertices as a stream: each group 10 opens a vertex with an entry in both vectors, and
// the groups 20, 40, 41 and 42 after it fill the newest one. Coordinates stay in drawing units
// until the record is read through; widths are converted at once, and a bulge is a ratio that
// needs no conversion.
void Importer::LwPolyline(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    std::vector<QdPolyVertex> v;
    std::vector<QdPolyWidth> widths;
    long long announced = -1;
    std::size_t countLine = 0;
    int flags = 0;
    double constWidth = 0.0;
    // Index of the newest vertex, for the groups that complete one. Without a vertex there is
    // nothing to index, so the file is refused at that group's line.
    auto last = [&](const Group& g, const char* what) -> std::size_t {
        if (v.empty())
            throw Refused{g.line, std::string(what) + " before its vertex"};
        return v.size() - 1;
    };
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 90: announced = r.Int(g); countLine = g.line; break;
        case 70: flags = static_cast<int>(r.Int(g)); break;
        case 43: constWidth = L(r.Real(g)); break;
        case 10:
            v.push_back(QdPolyVertex{r.Real(g), 0.0, 0.0});
            widths.push_back(QdPolyWidth{});
            break;
        case 20: v[last(g, "group 20")].y = r.Real(g); break;
        case 40: widths[last(g, "a start width")].start = L(r.Real(g)); break;
        case 41: widths[last(g, "an end width")].end = L(r.Real(g)); break;
        case 42: v[last(g, "a bulge")].bulge = r.Real(g); break;
        default: break;
        }
    }
    if (announced >= 0 && static_cast<std::size_t>(announced) != v.size())
        throw Refused{countLine, "LWPOLYLINE announces " + std::to_string(announced) + " vertices and has " +
                                     std::to_string(v.size())};
    // The starting value -1 means that no group 90 was read, but a file may hold -1 as well;
    // countLine tells the two apart, being set only when the group was there.
    if (announced < -1 || (countLine && announced < 0))
        throw Refused{countLine, "LWPOLYLINE announces a negative number of vertices"};
    for (QdPolyVertex& q : v) {
        const QdPoint p = P(q.x, q.y);
        Finite(p, r.line);
        q.x = p.x;
        q.y = p.y;
    }
    AddPolyline(list, c, MakePolyline(std::move(v), std::move(widths), constWidth, (flags & 1) != 0), "LWPOLYLINE", r.line);
}

// POLYLINE, with the VERTEX records up to its SEQEND.
void Importer::PolylineWithVertices(ObjList& list, const Common& c)
{
    // NextRecord replaces m_rec, so the flags, default widths and line of the POLYLINE are taken
    // before the loop over its vertices.
    int flags = 0;
    double start = 0.0, end = 0.0;  // the default widths of its vertices
    for (const Group& g : m_rec.groups) {
        switch (g.code) {
        case 70: flags = static_cast<int>(m_rec.Int(g)); break;
        case 40: start = L(m_rec.Real(g)); break;
        case 41: end = L(m_rec.Real(g)); break;
        default: break;
        }
    }
    const bool flat = (flags & (8 | 16 | 64)) == 0;  // not a 3-D polyline, a mesh or a polyface
    const std::size_t line = m_rec.line;
    std::vector<QdPolyVertex> v;
    std::vector<QdPolyWidth> widths;
    m_inPoly = true;
    while (m_inPoly) {
        NextRecord("a POLYLINE");
        if (m_rec.kind == "SEQEND") {
            m_inPoly = false;
            break;
        }
        if (m_rec.kind != "VERTEX")
            throw Refused{m_rec.line, "a POLYLINE without SEQEND before " + Tokenizer::Shown(m_rec.kind)};
        QdPolyVertex vx;
        // A vertex without widths of its own gets the polyline's defaults. With defaults of 2 and
        // 2, a vertex that gives only group 41 = 0 tapers from 2 to 0.
        QdPolyWidth w{start, end};
        int vflags = 0;
        for (const Group& g : m_rec.groups) {
            switch (g.code) {
            case 10: vx.x = m_rec.Real(g); break;
            case 20: vx.y = m_rec.Real(g); break;
            case 40: w.start = L(m_rec.Real(g)); break;
            case 41: w.end = L(m_rec.Real(g)); break;
            case 42: vx.bulge = m_rec.Real(g); break;
            case 70: vflags = static_cast<int>(m_rec.Int(g)); break;
            default: break;
            }
        }
        if (vflags & 16)  // a spline frame control point is not on the curve
            continue;
        const QdPoint p = P(vx.x, vx.y);
        Finite(p, line);
        vx.x = p.x;
        vx.y = p.y;
        v.push_back(vx);
        widths.push_back(w);
    }
    // This test comes after the loop because the VERTEX records must be consumed even when the
    // polyline is left out; otherwise Entity would meet a VERTEX outside a POLYLINE and refuse the
    // file. That is also why the extrusion is tested here and not through kPlanar in the kind
    // table.
    if (!flat || !c.planar) {
        Skip("POLYLINE");
        return;
    }
    // No constant width is passed on, as the defaults have already gone into the vertices. The
    // kind is a literal because m_rec now holds the SEQEND.
    AddPolyline(list, c, MakePolyline(std::move(v), std::move(widths), 0.0, (flags & 1) != 0), "POLYLINE", line);
}

void Importer::Ellipse(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    double cx = 0, cy = 0, mx = 0, my = 0, ratio = 1, t0 = 0, t1 = kQdTwoPi;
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
    const bool mirror = c.mirror;
    // The comparisons are negated so that a NaN fails them too. An axis of no length or a ratio of
    // 0 or less skips the entity and does not refuse the file.
    if (!c.planar || !(std::hypot(mx, my) > 0.0) || !(ratio > 0.0)) {
        Skip("ELLIPSE");
        return;
    }
    // Centre and axis are in world coordinates; the minor axis is N x major, times the ratio:
    // turned clockwise under the extrusion (0, 0, -1).
    auto* e = new QdEllipse;
    std::unique_ptr<QdEllipse> owned(e);
    const QdPoint centre = P(cx, cy), major = P(mx, my);
    Finite(centre, r.line);
    Finite(major, r.line);
    if (ratio <= 1.0) {
        e->m_ptCenter = centre;
        e->m_ptMajor = major;
        e->m_dRatio = ratio;
        // With the minor axis turned over, the file's point at t is the host's point at -t. The
        // range is therefore negated and its ends swapped, which keeps the start before the end: 0
        // to 1 becomes -1 to 0.
        e->m_dStartParam = mirror ? -t1 : t0;
        e->m_dEndParam = mirror ? -t0 : t1;
    } else {
        // A ratio above 1: the minor axis is the longer one, taken as the major axis.
        const double s = mirror ? -1.0 : 1.0;
        // The major axis turned by a quarter and lengthened: (2, 0) with ratio 3 gives (0, 6), or
        // (0, -6) when mirrored. The sign carries the mirroring, so t0 and t1 are passed on
        // unchanged.
        const QdPoint minor(-major.y * ratio * s, major.x * ratio * s);
        Finite(minor, r.line);
        const QdEllipseAxes a = QdEllipseFromConjugate(centre, major, minor, t0, t1, true);
        e->m_ptCenter = a.center;
        e->m_ptMajor = a.major;
        e->m_dRatio = a.ratio;
        e->m_dStartParam = a.start;
        e->m_dEndParam = a.end;
    }
    // Add must not mirror again: the extrusion has already gone into the parameters or the minor
    // axis.
    Add(list, owned.release(), c, false);
    Count("ELLIPSE", false);
}

// Collects knots, weights, control points and fit points, then builds the spline from the control
// points when there are any, else through the fit points. A wrong count or bad control data
// refuses the file, while fit points that give no curve are only skipped.
void Importer::Spline(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    int flags = 0;
    long long degree = 3;  // as the file gives it
    long long nKnots = -1, nCtrl = -1, nFit = -1;
    std::size_t lKnots = 0, lCtrl = 0, lFit = 0;
    std::vector<double> knots, weights;
    std::vector<QdPoint> ctrl, fit;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 70: flags = static_cast<int>(r.Int(g)); break;
        case 71: degree = r.Int(g); break;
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
    // A count is checked only when its group was there (at is not 0). The sign is tested first, so
    // a negative count is never converted to a huge unsigned one.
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
    auto* s = new QdSpline;
    std::unique_ptr<QdSpline> owned(s);
    s->m_nFlags = flags & 3;
    s->m_fit = std::move(fit);
    if (ctrl.empty()) {
        // Fit points alone: the spline through them, as CAD programs make it.
        const int asked = static_cast<int>(std::clamp<long long>(degree, -1, kQdMaxSplineDegree + 1));
        if (!QdNurbsThroughPoints(s->m_fit.data(), s->m_fit.size(), asked, s->m_knots, s->m_ctrl)) {
            Skip("SPLINE");
            return;
        }
        // The degree is worked out from what was built, as knots = control points + degree + 1: 8
        // knots and 4 control points give 3.
        s->m_nDegree = static_cast<int>(s->m_knots.size() - s->m_ctrl.size()) - 1;
    } else {
        if (degree < 1 || degree > kQdMaxSplineDegree)
            throw Refused{r.line, "SPLINE of degree " + std::to_string(degree)};
        s->m_nDegree = static_cast<int>(degree);
        s->m_knots = std::move(knots);
        s->m_weights = std::move(weights);
        s->m_ctrl = std::move(ctrl);
        // The vectors have been moved into the spline, so the message takes its numbers from there
        // and not from the locals.
        if (const char* why = QdNurbsProblem(s->Nurbs()))
            throw Refused{r.line, "SPLINE with " + std::string(why) + " (" + std::to_string(s->m_ctrl.size()) +
                                      " control points, " + std::to_string(s->m_knots.size()) + " knots, " +
                                      std::to_string(s->m_weights.size()) + " weights, degree " +
                                      std::to_string(degree) + ")"};
    }
    Add(list, owned.release(), c, false);
    Count("SPLINE", false);
}

}  // namespace qddxfin
