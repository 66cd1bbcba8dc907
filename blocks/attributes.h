// The attribute definitions of the block definition being captured, kept between
// StartDrawBlock and EndDrawBlock (blocks/attributes.cpp) and handed to the definition.
#ifndef RADEVAD_BLOCKS_ATTRIBUTES_H
#define RADEVAD_BLOCKS_ATTRIBUTES_H

#include <vector>

#include "core/state.h"

namespace radevad_detail {

// Forgets the definitions collected so far (a definition is opened, or opened afresh).
void ClearCapturedAttDefs();
// Moves the definitions collected so far to def (they are forgotten here).
void MoveCapturedAttDefs(QdBlockDef& def);
// The attribute values of a new reference to def placed by placement: one for each of def's
// definitions, in their order, with the value given for its tag (tags[i], values[i], i below
// count; a null value is empty) or its default, placed by placement. False, with the reason
// kept, for a tag def does not define, a tag given twice, a value given to a constant
// attribute, a negative count, or null arrays with a positive count.
bool FillAttributes(const QdBlockDef& def, const QdAffine& placement, const char* const* tags,
                    const char* const* values, int count, std::vector<QdAttribute>& out);

}  // namespace radevad_detail

#endif
