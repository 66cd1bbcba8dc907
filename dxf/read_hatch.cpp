// DXF import of areas: HATCH as a hatch (its boundary paths and the pattern lines the file
// gives), SOLID and TRACE as a solid hatch of their three or four corners.
#include <cmath>
#include <string>
#include <vector>

#include "dxf/read_importer.h"
#include "host/qdkind.h"

namespace qddxfin {

namespace {

// A boundary that cannot be read as one: the hatch is skipped, the file is not refused.
struct BadHatch {};

// Reads a HATCH's groups front to back: its boundary paths and pattern lines repeat the codes
// 10 and 20, so a group is known by its place.
struct Cursor {
    const Record& r;
    std::size_t i = 0;

    bool At(int code) const { return i < r.groups.size() && r.groups[i].code == code; }
    // Skips to the next group of code; false at the end.
    bool Seek(int code)
    {
        while (i < r.groups.size() && r.groups[i].code != code)
            ++i;
        return i < r.groups.size();
    }
    double Real(int code)
    {
        if (!At(code))
            throw BadHatch{};
        return r.Real(r.groups[i++]);
    }
    double RealOr(int code, double otherwise) { return At(code) ? Real(code) : otherwise; }
    long long Int(int code)
    {
        if (!At(code))
            throw BadHatch{};
        return r.Int(r.groups[i++]);
    }
    long long IntOr(int code, long long otherwise) { return At(code) ? Int(code) : otherwise; }
    // A count that the groups left can hold, at perItem groups an item.
    std::size_t Count(int code, std::size_t perItem)
    {
        const long long n = Int(code);
        if (n < 0 || static_cast<unsigned long long>(n) * perItem > r.groups.size() - i)
            throw BadHatch{};
        return static_cast<std::size_t>(n);
    }
};

// The negated angle of a clockwise edge, as DXF keeps it (0 stays 0).
double Negated(double a) { return a == 0.0 ? 0.0 : -a; }

// A spline edge after its type: degree, rational and periodic flags, the knots, the control
// points with their weights, then the fit points and end tangents, which are not kept. A count
// 97 after the last edge of a path may be the path's count of source objects instead of the
// spline's fit points: it is the spline's when fit points follow it, or when it is 0 and another
// 97 (the path's) or another edge follows.
// Points are scaled by scale (the file's unit in millimetres).
void ReadSplineEdge(Cursor& k, QdHatchEdge& e, bool lastEdge, double scale)
{
    e.degree = static_cast<int>(k.Int(94));
    const bool rational = k.IntOr(73, 0) != 0;
    k.IntOr(74, 0);
    const std::size_t nk = k.Count(95, 1);
    const std::size_t nc = k.Count(96, 2);
    for (std::size_t q = 0; q < nk; ++q)
        e.knots.push_back(k.Real(40));
    for (std::size_t q = 0; q < nc; ++q) {
        const double x = k.Real(10);
        e.controls.push_back(QdPoint(x * scale, k.Real(20) * scale));
        if (k.At(42))
            e.weights.push_back(k.Real(42));
    }
    bool ones = true;
    for (double w : e.weights)
        ones = ones && w == 1.0;
    if (!rational || ones)
        e.weights.clear();  // a spline of weights 1 is not rational
    if (!e.IsUsableSpline())
        throw BadHatch{};
    if (k.At(97)) {
        const Record& r = k.r;
        const long long fit = r.Int(r.groups[k.i]);
        const int next = k.i + 1 < r.groups.size() ? r.groups[k.i + 1].code : -1;
        if ((fit > 0 && next == 11) || (fit == 0 && (next == 97 || (!lastEdge && next == 72)))) {
            for (std::size_t f = k.Count(97, 2); f > 0; --f) {
                k.Real(11);
                k.Real(21);
            }
        }
    }
    for (int code : {12, 22, 13, 23})
        k.RealOr(code, 0.0);
}

}  // namespace

void Importer::Hatch(ObjList& list, const Common& c)
{
    bool mirror = false;
    if (!MirrorOcs(c, mirror)) {
        Skip("HATCH");
        return;
    }
    auto h = std::make_unique<QdHatch>();
    try {
        Cursor k{m_rec};
        if (k.Seek(2))
            h->m_strPattern = CString(m_codec.Name(m_rec.Str(m_rec.groups[k.i++])).c_str());
        k.i = 0;
        h->m_nSolid = k.Seek(70) && k.Int(70) == 1 ? 1 : 0;
        if (!k.Seek(91))
            throw BadHatch{};
        const std::size_t paths = k.Count(91, 2);
        std::vector<QdHatchLoop> loops(paths);
        for (QdHatchLoop& loop : loops) {
            loop.flags = static_cast<int>(k.Int(92));
            if (loop.IsPolyline()) {
                const bool bulged = k.IntOr(72, 0) != 0;
                k.IntOr(73, 1);
                const std::size_t n = k.Count(93, 2);
                for (std::size_t j = 0; j < n; ++j) {
                    const double x = k.Real(10);
                    loop.vertices.push_back(P(x, k.Real(20)));
                    loop.bulges.push_back(bulged || k.At(42) ? k.RealOr(42, 0.0) : 0.0);
                }
            } else {
                const std::size_t n = k.Count(93, 1);
                for (std::size_t j = 0; j < n; ++j) {
                    QdHatchEdge e;
                    e.type = static_cast<int>(k.Int(72));
                    if (e.type == QdHatchEdge::kSpline) {
                        ReadSplineEdge(k, e, j + 1 == n, L(1.0));
                        loop.edges.push_back(e);
                        continue;
                    }
                    const double x = k.Real(10);
                    e.p0 = P(x, k.Real(20));
                    if (e.type != QdHatchEdge::kArc) {
                        const double x1 = k.Real(11);
                        e.p1 = P(x1, k.Real(21));
                    }
                    if (e.type == QdHatchEdge::kLine) {
                        loop.edges.push_back(e);
                        continue;
                    }
                    if (e.type != QdHatchEdge::kArc && e.type != QdHatchEdge::kEllipse)
                        throw BadHatch{};
                    e.radius = k.Real(40);
                    if (e.type == QdHatchEdge::kArc)
                        e.radius = L(e.radius);
                    const double a0 = k.Real(50), a1 = k.Real(51);
                    e.ccw = k.IntOr(73, 1) != 0;
                    e.start = e.ccw ? a0 : Negated(a0);
                    e.end = e.ccw ? a1 : Negated(a1);
                    loop.edges.push_back(e);
                }
            }
            // The source boundary objects: handles, not kept.
            for (std::size_t s = k.Count(97, 1); s > 0; --s)
                ++k.i;
            // The host's edge paths run end to end; some writers give the edges in any order.
            QdChainEdges(loop.edges);
        }
        h->SetLoops(loops);
        k.IntOr(75, 0);
        k.IntOr(76, 1);
        if (!h->m_nSolid) {
            h->m_dPatternAngle = k.RealOr(52, 0.0);
            h->m_dPatternScale = k.RealOr(41, 1.0);
            k.IntOr(77, 0);
            std::vector<QdHatchPatternLine> lines(k.At(78) ? k.Count(78, 5) : 0);
            for (QdHatchPatternLine& l : lines) {
                l.angle = k.Real(53);
                const double ox = k.Real(43);
                l.origin = P(ox, k.Real(44));
                const double dx = k.Real(45);
                l.offset = P(dx, k.Real(46));
                for (std::size_t d = k.Count(79, 1); d > 0; --d)
                    l.dashes.push_back(L(k.Real(49)));
            }
            h->SetPatternLines(lines);
        }
    } catch (const BadHatch&) {
        Skip("HATCH");
        return;
    }
    if (h->m_vBoundary.empty() || h->m_vBoundary.front() == 0) {
        Skip("HATCH");
        return;
    }
    Count("HATCH", false);
    Add(list, h.release(), c, mirror);
}

void Importer::SolidArea(ObjList& list, const Common& c)
{
    const Record& r = m_rec;
    QdPoint p[4];
    bool has4 = false;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 10: p[0].x = r.Real(g); break;
        case 20: p[0].y = r.Real(g); break;
        case 11: p[1].x = r.Real(g); break;
        case 21: p[1].y = r.Real(g); break;
        case 12: p[2].x = r.Real(g); break;
        case 22: p[2].y = r.Real(g); break;
        case 13: p[3].x = r.Real(g); has4 = true; break;
        case 23: p[3].y = r.Real(g); has4 = true; break;
        default: break;
        }
    }
    bool mirror = false;
    if (!MirrorOcs(c, mirror)) {
        Skip(r.kind);
        return;
    }
    // The corners go 1, 2, 4, 3 round the area; a fourth corner equal to the third (or none)
    // makes a triangle.
    QdHatchLoop loop;
    for (int j : {0, 1, 3, 2}) {
        if (j == 3 && (!has4 || p[3] == p[2]))
            continue;
        loop.vertices.push_back(P(p[j].x, p[j].y));
        loop.bulges.push_back(0.0);
    }
    const std::vector<QdHatchLoop> loops{loop};
    if (!(QdHatchArea(QdHatchPolygons(loops, 0.0)) > 0.0)) {
        Skip(r.kind);
        return;
    }
    auto h = std::make_unique<QdHatch>();
    h->SetLoops(loops);
    Count(r.kind, false);
    Add(list, h.release(), c, mirror);
}

}  // namespace qddxfin
