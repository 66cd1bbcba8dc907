// The similarity nearest to an affine map, as every entity kind takes a map it cannot follow
// exactly (host-internal).
#ifndef RADEVAD_HOST_QDSIMILARITY_H
#define RADEVAD_HOST_QDSIMILARITY_H

#include <cmath>

#include "host/qdgeom.h"

namespace qdhost_geometry {

// The similarity nearest to a map's linear part: scale sqrt(|det|), the rotation angle of its
// polar decomposition (degrees), and whether it mirrors. A mirroring map is s * R(t) * D with
// D the reflection in the x axis.
struct Similarity {
    double scale;
    double angle;
    bool mirrors;
};

inline Similarity SimilarityOf(const QdAffine& m)
{
    const double det = m.Determinant();
    Similarity s;
    s.scale = std::sqrt(std::fabs(det));
    s.mirrors = det < 0;
    const double y = s.mirrors ? m.b + m.c : m.b - m.c;
    const double x = s.mirrors ? m.a - m.d : m.a + m.d;
    s.angle = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x) * (180.0 / 3.14159265358979323846);
    return s;
}

}  // namespace qdhost_geometry

#endif
