// The similarity nearest to an affine map, as every entity kind takes a map it cannot follow
// exactly (host-internal): the names the entity code uses for qdgeom.h's QdSimilarity.
#ifndef RADEVAD_HOST_QDSIMILARITY_H
#define RADEVAD_HOST_QDSIMILARITY_H

#include "host/qdgeom.h"

namespace qdhost_geometry {

using Similarity = QdSimilarity;
inline Similarity SimilarityOf(const QdAffine& m) { return QdSimilarityOf(m); }

}  // namespace qdhost_geometry

#endif
