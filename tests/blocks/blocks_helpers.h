// Helpers of the block tests: finding definitions and entities in a database, counting the
// entities that belong to nothing, and reading extents.
#ifndef RADEVAD_TESTS_BLOCKS_BLOCKS_HELPERS_H
#define RADEVAD_TESTS_BLOCKS_BLOCKS_HELPERS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "radevad/radevad.h"
#include "support/fixture.h"

// The common fixture, with the database as a reference and the trace as one text.
class BlocksTest : public DrawingTest {
protected:
    CQdDataManager& Db() const { return *db(); }
    std::string trace() const
    {
        std::string all;
        for (const std::string& line : TraceLines())
            all += line;
        return all;
    }
};

// The block definitions of db named name, in table order.
inline std::vector<QdBlockDef*> DefsNamed(const CQdDataManager& db, const char* name)
{
    std::vector<QdBlockDef*> defs;
    for (int i = 0; i < db.GetBlockDefCount(); ++i) {
        QdBlockDef* def = db.GetBlockDefAt(i);
        if (std::strcmp(def->GetName(), name) == 0)
            defs.push_back(def);
    }
    return defs;
}

// Entities alive in the process that neither db nor one of its block definitions holds: what a
// block operation would have leaked.
inline long Orphans(const CQdDataManager& db)
{
    long held = static_cast<long>(db.GetEntityCount());
    for (int i = 0; i < db.GetBlockDefCount(); ++i)
        held += db.GetBlockDefAt(i)->GetObjectCount();
    return static_cast<long>(QdLiveObjectCount()) - held;
}

// Extents of a registered entity through the query export, normalised.
struct Extents {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};
inline bool ObjExtents(std::int32_t id, Extents& e)
{
    return GetObjRect(e.minY, e.maxY, e.minX, e.maxX, id) == 1;
}
inline Extents Union(const Extents& a, const Extents& b)
{
    Extents u;
    u.minX = a.minX < b.minX ? a.minX : b.minX;
    u.minY = a.minY < b.minY ? a.minY : b.minY;
    u.maxX = a.maxX > b.maxX ? a.maxX : b.maxX;
    u.maxY = a.maxY > b.maxY ? a.maxY : b.maxY;
    return u;
}

#endif
