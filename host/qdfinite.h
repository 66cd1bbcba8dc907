// Whether the numbers of a drawing are finite. A NaN or an infinity means nothing as a
// coordinate, a length, an angle or a factor: the library refuses them as arguments, a drawing
// file is neither written nor read with one, and the DXF, SVG, PDF and PNG writers refuse a
// drawing that holds one, naming where it is, rather than leave something out.
#ifndef RADEVAD_HOST_QDFINITE_H
#define RADEVAD_HOST_QDFINITE_H

#include <string>

#include "qddatabase.h"

// True when every real number of entity is finite: each one that its record in a drawing file
// holds (coordinates, radius and angles, heights, widths, scales, a point entity's value, ...).
bool QdEntityIsFinite(const QdObject& entity);

// True when every real number of db is finite: its word styles' heights and width factors, its
// block definitions' base points and entities, and its entities. Else false, with where telling
// the first place found, e.g. "the QdCircle with object ID 7 holds nan, not a finite number"
// (names in GBK, as stored).
bool QdDrawingIsFinite(const CQdDataManager& db, std::string& where);

// How a message names an entity of the drawing: "the QdCircle with object ID 7"; for the entity
// at index (0-based) of a block definition: "entity 3 (a QdCircle) of the block definition
// \"TERM\"".
std::string QdDescribeEntity(const QdObject& entity, const QdBlockDef* def = nullptr, int index = 0);

#endif
