// The last object ID the library issued, found without touching the test's database.
#ifndef RADEVAD_TESTS_ENTITIES_ID_PROBE_H
#define RADEVAD_TESTS_ENTITIES_ID_PROBE_H

#include <cstdint>

#include "radevad/radevad.h"

// Issues one ID by drawing a point into a scratch database, then attaches `attached` again
// (the drawing context is not touched). The next successful creation gets the result plus one,
// whatever the tests run before in this process.
inline std::int32_t ProbeId(CQdDataManager* attached)
{
    CQdDataManager scratch;
    AttachDrawManager(&scratch);
    const std::int32_t id = DrawTempPt(0, 0, -1, -1, false);
    AttachDrawManager(attached);
    return id;
}

#endif
