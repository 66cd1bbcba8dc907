// Hatches for the tests.
#include "hatches.h"

std::vector<QdHatchLoop> SampleHatchLoops(double x, double y)
{
    const QdPoint o(x, y);
    QdHatchLoop outer;
    outer.flags = 1 | QdHatchLoop::kPolyline;
    outer.vertices = {o + QdPoint(0, 0), o + QdPoint(100, 0), o + QdPoint(100, 80), o + QdPoint(0, 80)};
    outer.bulges = {0, 0, 0.41421356237309503, 0};  // tan(90 / 4): the top edge bulges up

    QdHatchLoop island;
    island.flags = 0;
    QdHatchEdge bottom;
    bottom.p0 = o + QdPoint(20, 20);
    bottom.p1 = o + QdPoint(60, 20);
    QdHatchEdge arc;
    arc.type = QdHatchEdge::kArc;
    arc.p0 = o + QdPoint(60, 40);
    arc.radius = 20;
    arc.start = -90;
    arc.end = 90;
    QdHatchEdge top;
    top.p0 = o + QdPoint(60, 60);
    top.p1 = o + QdPoint(30, 60);
    QdHatchEdge ellipse;  // (30, 60) round by the right, x = 40 at its widest, to (30, 20)
    ellipse.type = QdHatchEdge::kEllipse;
    ellipse.p0 = o + QdPoint(30, 40);
    ellipse.p1 = QdPoint(0, 20);
    ellipse.radius = 0.5;
    ellipse.start = 0;
    ellipse.end = 180;
    ellipse.ccw = false;
    QdHatchEdge back;  // the ellipse ends at (30, 20); the loop closes along the bottom
    back.p0 = o + QdPoint(30, 20);
    back.p1 = o + QdPoint(20, 20);
    island.edges = {bottom, arc, top, ellipse, back};

    QdHatchLoop inner;
    inner.flags = QdHatchLoop::kPolyline;
    inner.vertices = {o + QdPoint(45, 30), o + QdPoint(55, 30), o + QdPoint(55, 50), o + QdPoint(45, 50)};
    inner.bulges = {0, -0.2, 0, 0.3};
    // A hole in the outer loop's top left, bounded by a quadratic spline arching from (5, 65) up
    // to (15, 65) and the line back.
    QdHatchLoop arch;
    arch.flags = 0;
    QdHatchEdge spline;
    spline.type = QdHatchEdge::kSpline;
    spline.degree = 2;
    spline.knots = {0, 0, 0, 1, 1, 1};
    spline.controls = {o + QdPoint(5, 65), o + QdPoint(10, 75), o + QdPoint(15, 65)};
    QdHatchEdge base;
    base.p0 = o + QdPoint(15, 65);
    base.p1 = o + QdPoint(5, 65);
    arch.edges = {spline, base};
    return {outer, island, inner, arch};
}

QdHatch SampleHatch(bool solid, double x, double y)
{
    QdHatch h;
    h.SetLoops(SampleHatchLoops(x, y));
    if (!solid) {
        std::vector<QdHatchPatternLine> lines;
        QdStandardPattern("ANSI31", 2, 15, lines);
        h.SetPatternLines(lines);
        h.m_strPattern = "ANSI31";
        h.m_nSolid = 0;
        h.m_dPatternScale = 2;
        h.m_dPatternAngle = 15;
    }
    return h;
}
