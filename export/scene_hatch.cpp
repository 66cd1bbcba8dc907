// What the picture writers draw of a hatch: its area filled, or its pattern lines clipped to it.
#include <cmath>

#include "export/scene.h"
#include "host/qdkind.h"

void QdHatchPicture(const QdHatch& hatch, const QdAffine& m, double tolerance,
                    std::vector<std::vector<QdPoint>>& rings, std::vector<QdPoint>& segments)
{
    std::vector<QdHatchLoop> loops;
    hatch.GetLoops(loops);
    // The loops are flattened where they are defined, finely enough for the map's scale, and
    // mapped point by point: exact for every affine map.
    const double scale = std::sqrt(std::fabs(m.Determinant()));
    if (!(scale > 0))
        return;
    std::vector<std::vector<QdPoint>> polygons = QdHatchPolygons(loops, tolerance / scale);
    bool solid = hatch.m_nSolid != 0;
    if (!solid) {
        std::vector<QdHatchPatternLine> lines;
        hatch.GetPatternLines(lines);
        std::vector<QdPoint> own;
        solid = !QdHatchPatternSegments(polygons, lines, kMaxHatchSegments, own);
        for (const QdPoint& p : own)
            segments.push_back(m.Apply(p));
    }
    if (!solid)
        return;
    for (std::vector<QdPoint>& poly : polygons) {
        for (QdPoint& p : poly)
            p = m.Apply(p);
        if (poly.size() >= 3)
            rings.push_back(std::move(poly));
    }
}
