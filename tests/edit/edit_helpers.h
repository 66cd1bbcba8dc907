// Helpers of the property, deletion and query tests for databases other than the fixture's.
#ifndef RADEVAD_TESTS_EDIT_EDIT_HELPERS_H
#define RADEVAD_TESTS_EDIT_EDIT_HELPERS_H

#include <cstdint>
#include <vector>

#include "radevad/radevad.h"

// Every stored entity of db, in dictionary order and, within a class, in order of adding.
inline std::vector<QdObject*> AllEntities(const CQdDataManager& db)
{
    std::vector<QdObject*> all;
    db.ForEachEntity([&all](QdObject* o) { all.push_back(o); });
    return all;
}

// The stored entity of db registered under id (found through SeekObject), or null.
inline QdObject* EntityOfId(const CQdDataManager& db, std::int32_t id)
{
    for (QdObject* o : AllEntities(db))
        if (SeekObject(o) == id)
            return o;
    return nullptr;
}

#endif
