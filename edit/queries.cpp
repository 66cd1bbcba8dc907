// Queries of registered entities: the ID of a host entity, the extents of an entity, the position
// of a point entity. Coordinates are the database's own (the current origin plays no part).
#include <cstdint>

#include "core/state.h"
#include "core/entity_lookup.h"

using radevad_detail::FindEntity;

namespace {

__attribute__((noinline, cold)) std::int32_t SeekObjectBuildingState(void* entity)
{
    return radevad_detail::IDOfObj(radevad_detail::BuildState(), entity);
}

}  // namespace

// Called in loops over many entities: the state is built (once) on a path of its own, so that
// the lookup itself keeps nothing across a call.
std::int32_t SeekObject(void* entity)
{
    RadEvadData* s = radevad_detail::g_pState;
    if (__builtin_expect(s == nullptr, 0))
        return SeekObjectBuildingState(entity);
    return radevad_detail::IDOfObj(*s, entity);
}

int GetObjRect(double& minY, double& maxY, double& minX, double& maxX, std::int32_t id)
{
    if (!RadDb())
        return 0;
    QdObject* obj = FindEntity(id);
    if (!obj)
        return 0;
    QdRect rc;
    try {
        const QdRect extent = obj->GetRect();
        rc = QdRect(&extent);
        rc.NormalizeRect();
    } catch (...) {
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
    CQdDataManager* db = RadDb();
    if (!db)
        return 0;
    QdObject* obj = FindEntity(id);
    if (!obj || !obj->IsKindOf(&CQdPointE::classCQdPointE))
        return 0;
    const CQdPointE* pt = static_cast<const CQdPointE*>(obj);
    x = pt->m_x;
    y = pt->m_y;
    radevad_detail::RedrawEntity(obj, db);
    return 1;
}
