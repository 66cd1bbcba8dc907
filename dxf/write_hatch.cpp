// The DXF writer's hatches: a HATCH with its boundary paths (polyline paths and edge paths of
// lines, arcs, elliptic arcs and splines), its fill (solid, or the pattern's name, angle, scale and
// definition lines) and one seed point inside the area.
//
// DXF keeps the angles (or parameters) of a clockwise arc or elliptic arc edge as their
// complements; we write the negated angles, which are those complements turned by whole turns,
// so that a reader that negates them again gets the very numbers back.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "dxf/write.h"
#include "host/qdkind.h"

namespace qddxf {

namespace {

// A point inside the hatch's area by the even-odd rule: the middle of the first filled span of
// the horizontal line through the middle of the area's height; the first vertex when that line
// crosses nothing.
// xs is the crossings' storage, reused hatch after hatch.
QdPoint SeedPoint(const std::vector<std::vector<QdPoint>>& polygons, std::vector<double>& xs)
{
    QdRect box;
    if (!QdPolygonsBox(polygons, box))
        return QdPoint();
    const double y = (box.y1 + box.y2) / 2;
    xs.clear();
    for (const auto& poly : polygons)
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            const QdPoint& a = poly[j];
            const QdPoint& b = poly[i];
            if ((a.y > y) != (b.y > y))
                xs.push_back(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
        }
    std::sort(xs.begin(), xs.end());
    if (xs.size() < 2)
        return polygons.front().front();
    return QdPoint((xs[0] + xs[1]) / 2, y);
}

// True when name is one of the standard patterns (case does not matter).
bool IsStandard(const CString& name)
{
    static const std::vector<std::string> names = QdStandardPatternNames();
    for (const std::string& n : names)
        if (n.size() == static_cast<std::size_t>(name.GetLength()) &&
            std::equal(n.begin(), n.end(), name.str().begin(), [](char a, char b) {
                return a == std::toupper(static_cast<unsigned char>(b));
            }))
            return true;
    return false;
}

double Negated(double angle) { return angle == 0.0 ? 0.0 : -angle; }

}  // namespace

void DxfWriter::WriteHatch(const QdHatch& h, bool topLevel)
{
    std::vector<QdHatchLoop>& loops = m_hatchLoops;
    h.GetLoops(loops);
    DxfStream& o = m_out;
    Head("HATCH", h, Look(h, topLevel));
    o.Str(100, "AcDbHatch");
    o.Point(10, 0.0, 0.0);
    o.Real(210, 0.0);
    o.Real(220, 0.0);
    o.Real(230, 1.0);
    const bool solid = h.m_nSolid != 0;
    o.Str(2, solid ? std::string("SOLID") : m_codec.Encoded(h.m_strPattern.str(), DxfString::Name));
    o.Int(70, solid ? 1 : 0);
    o.Int(71, 0);
    o.Int(91, static_cast<long>(loops.size()));
    for (const QdHatchLoop& l : loops) {
        o.Int(92, l.flags);
        if (l.IsPolyline()) {
            const bool bulged = std::any_of(l.bulges.begin(), l.bulges.end(), [](double b) { return b != 0.0; });
            o.Int(72, bulged ? 1 : 0);
            o.Int(73, 1);
            o.Int(93, static_cast<long>(l.vertices.size()));
            for (std::size_t j = 0; j < l.vertices.size(); ++j) {
                o.Real(10, l.vertices[j].x);
                o.Real(20, l.vertices[j].y);
                if (bulged)
                    o.Real(42, l.bulges[j]);
            }
        } else {
            o.Int(93, static_cast<long>(l.edges.size()));
            for (const QdHatchEdge& e : l.edges) {
                o.Int(72, e.type);
                if (e.type == QdHatchEdge::kSpline) {
                    // Degree, rational, not periodic, the knots, the control points (with their
                    // weights when rational); no fit points (DXF 2000 writes no count of them).
                    o.Int(94, e.degree);
                    o.Int(73, e.weights.empty() ? 0 : 1);
                    o.Int(74, 0);
                    o.Int(95, static_cast<long>(e.knots.size()));
                    o.Int(96, static_cast<long>(e.controls.size()));
                    for (double k : e.knots)
                        o.Real(40, k);
                    for (std::size_t i = 0; i < e.controls.size(); ++i) {
                        o.Real(10, e.controls[i].x);
                        o.Real(20, e.controls[i].y);
                        if (!e.weights.empty())
                            o.Real(42, e.weights[i]);
                    }
                    continue;
                }
                o.Real(10, e.p0.x);
                o.Real(20, e.p0.y);
                if (e.type != QdHatchEdge::kArc) {
                    o.Real(11, e.p1.x);
                    o.Real(21, e.p1.y);
                }
                if (e.type == QdHatchEdge::kLine)
                    continue;
                o.Real(40, e.radius);
                o.Real(50, e.ccw ? e.start : Negated(e.start));
                o.Real(51, e.ccw ? e.end : Negated(e.end));
                o.Int(73, e.ccw ? 1 : 0);
            }
        }
        o.Int(97, 0);
    }
    o.Int(75, 0);  // odd parity: the even-odd rule
    std::vector<QdHatchPatternLine>& lines = m_hatchLines;  // read and written only when not solid
    if (!solid)
        h.GetPatternLines(lines);
    const bool known = solid || IsStandard(h.m_strPattern);
    o.Int(76, known ? 1 : 2);
    if (!solid) {
        o.Real(52, h.m_dPatternAngle);
        o.Real(41, h.m_dPatternScale);
        o.Int(77, 0);
        o.Int(78, static_cast<long>(lines.size()));
        for (const QdHatchPatternLine& l : lines) {
            o.Real(53, l.angle);
            o.Real(43, l.origin.x);
            o.Real(44, l.origin.y);
            o.Real(45, l.offset.x);
            o.Real(46, l.offset.y);
            o.Int(79, static_cast<long>(l.dashes.size()));
            for (double d : l.dashes)
                o.Real(49, d);
        }
    }
    o.Int(98, 1);
    // Curves as four chords each are enough to find a point inside.
    QdHatchPolygons(loops, 0.0, m_hatchPolygons);
    const QdPoint seed = SeedPoint(m_hatchPolygons, m_hatchCrossings);
    o.Real(10, seed.x);
    o.Real(20, seed.y);
}

}  // namespace qddxf
