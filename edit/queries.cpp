// Queries of registered entities: the ID of a host entity, the extents of an entity, the position
// of a point entity. Coordinates are the database's own (the current origin plays no part).
#include <cstdint>

#include "core/state.h"
#include "core/entity_lookup.h"
#include "core/lasterror.h"


namespace {

__attribute__((noinline, cold)) std::int32_t SeekObjectBuildingState(void* entity)
{
    return radevad_detail::IDOfObj(radevad_detail::BuildState(), entity);
}

// The reason of a -1, away from the lookup's own path.
__attribute__((noinline, cold)) std::int32_t SeekObjectNotFound(const void* entity)
{
    if (entity)
        radevad_detail::Fail("SeekObject: the entity at %p is not registered", entity);
    else
        radevad_detail::Fail("SeekObject: no entity given (null)");
    return -1;
}

}  // namespace

// Called in loops over many entities: the state is built (once) on a path of its own, so that
// the lookup itself keeps nothing across a call.
std::int32_t SeekObject(void* entity)
{
    RadEvadData* s = radevad_detail::g_pState;
    const std::int32_t id = __builtin_expect(s == nullptr, 0) ? SeekObjectBuildingState(entity)
                                                              : radevad_detail::IDOfObj(*s, entity);
    if (__builtin_expect(id < 0, 0))
        return SeekObjectNotFound(entity);
    return id;
}

int GetObjRect(double& minY, double& maxY, double& minX, double& maxX, std::int32_t id)
{
    CQdDataManager* db = nullptr;
    QdObject* obj = radevad_detail::AttachedEntity("GetObjRect", id, db);
    if (!obj)
        return 0;
    QdRect rc;
    try {
        const QdRect extent = obj->GetRect();
        rc = QdRect(&extent);
        rc.NormalizeRect();
    } catch (...) {
        radevad_detail::FailFromException("GetObjRect");
        return 0;  // the outputs stay untouched
    }
    minY = rc.y1;
    maxY = rc.y2;
    minX = rc.x1;
    maxX = rc.x2;
    return 1;
}

int FetchPointE(std::int32_t id, double& x, double& y)
{
    CQdDataManager* db = nullptr;
    QdObject* obj = radevad_detail::AttachedEntity("FetchPointE", id, db);
    if (!obj)
        return 0;
    if (!obj->IsKindOf(&CQdPointE::classCQdPointE)) {
        radevad_detail::Fail("FetchPointE: entity %d is not a point entity", static_cast<int>(id));
        return 0;
    }
    const CQdPointE* pt = static_cast<const CQdPointE*>(obj);
    x = pt->m_x;
    y = pt->m_y;
    radevad_detail::RedrawEntity(obj, db);
    return 1;
}
