// Helpers shared by every function that works on an entity named by its ID (transforms,
// properties, deletion, queries): finding the registered entity and the database that holds it.
#ifndef RADEVAD_CORE_ENTITY_LOOKUP_H
#define RADEVAD_CORE_ENTITY_LOOKUP_H

#include <cstdint>

#include "core/indexes.h"
#include "core/lasterror.h"
#include "core/state.h"

namespace radevad_detail {

// The registered entity of id in the library's registry, or null (an ID of 0 or less, an ID
// never issued or deleted, an entity that no longer exists).
inline QdObject* FindEntity(std::int32_t id)
{
    return static_cast<QdObject*>(radevad_detail::ObjOfID(RadState(), id));
}

// As FindEntity, and when there is no such entity the reason of the failure (under call's
// name) says so.
inline QdObject* FindEntityOrFail(const char* call, std::int32_t id)
{
    QdObject* obj = FindEntity(id);
    if (!obj)
        FailUnknownId(call, id);
    return obj;
}

// The first checks of an export that works on the entity of id: a database attached (given in
// db) and the registered entity. Null, with the reason of the failure set under call's name,
// when either is missing.
inline QdObject* AttachedEntity(const char* call, std::int32_t id, CQdDataManager*& db)
{
    db = RadDb();
    if (!db) {
        FailNoDb(call);
        return nullptr;
    }
    return FindEntityOrFail(call, id);
}

// The database that holds obj: its own database when it knows one, else the attached one. An ID
// stays valid when another database is attached, so an entity is always redrawn, highlighted and
// deleted through its own database and display, never through one that does not know it.
inline CQdDataManager* HomeDb(const QdObject* obj, CQdDataManager* attached)
{
    CQdDataManager* own = obj ? obj->GetDatabase() : nullptr;
    return own ? own : attached;
}

// The display of the database that holds obj, or null.
inline CShow* HomeShow(const QdObject* obj, CQdDataManager* attached)
{
    CQdDataManager* db = HomeDb(obj, attached);
    return db ? db->GetShow() : nullptr;
}

// Has the display of the database that holds obj, if it has one, redraw obj.
inline void RedrawEntity(QdObject* obj, CQdDataManager* attached)
{
    if (CShow* show = HomeShow(obj, attached))
        obj->DrawPresent(show);
}

}  // namespace radevad_detail

#endif
