// Transforms of the entities the library created, named by their IDs: MoveTo, Rotate, Mirror
// and Zoom (each about a reference point given as coordinates relative to the current origin,
// or as a named point as stored), and Scale of block references. The geometry is the host
// entity's own operation; the entity is changed in place through the registry's pointer and
// redrawn when the database has a display. Host errors inside an entity's operation are not
// caught here.
#include <cstdint>
#include <initializer_list>

#include "core/entity_lookup.h"
#include "core/lasterror.h"
#include "core/numarg.h"
#include "core/state.h"
#include "core/textarg.h"

namespace {

using radevad_detail::AttachedEntity;
using radevad_detail::FailNoDb;
using radevad_detail::FailUnknownPoint;
using radevad_detail::FindEntityOrFail;
using radevad_detail::FiniteArgs;
using radevad_detail::NumArg;
using radevad_detail::RedrawEntity;

// The coordinate overloads: the numbers (the transform's own, then x and y), then database, then
// entity, then the origin-adjusted reference point. call (the export's name, for the reason of a
// failure) defaults to the calling function's.
template <class Op>
int TransformAt(std::initializer_list<NumArg> numbers, double x, double y, std::int32_t id, Op op,
                const char* call = __builtin_FUNCTION())
{
    if (!FiniteArgs(call, numbers) || !FiniteArgs(call, {{"x", x}, {"y", y}}))
        return 0;
    CQdDataManager* db = nullptr;
    QdObject* entity = AttachedEntity(call, id, db);
    if (!entity)
        return 0;
    RadApplyOrigin(x, y);
    QdPoint p(x, y);
    op(*entity, p);
    RedrawEntity(entity, db);
    return 1;
}

// The named-point overloads: the transform's numbers, the point name taken as a text argument
// (pointWhat names it in the reason of a refusal), then database, then the named point as
// stored, then the entity. An undefined name fails before the entity is looked up.
template <class Op>
int TransformAtNamed(std::initializer_list<NumArg> numbers, const char* pointName, const char* pointWhat,
                     std::int32_t id, Op op, const char* call = __builtin_FUNCTION())
{
    if (!FiniteArgs(call, numbers))
        return 0;
    const TextArg pointArg(pointName, pointWhat);
    if (!pointArg.Take(pointName))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db) {
        FailNoDb(call);
        return 0;
    }
    double x = 0.0;
    double y = 0.0;
    if (!RadLookupOrdPt(pointName, x, y)) {
        FailUnknownPoint(call, pointName);
        return 0;
    }
    QdObject* entity = FindEntityOrFail(call, id);
    if (!entity)
        return 0;
    QdPoint p(x, y);
    op(*entity, p);
    RedrawEntity(entity, db);
    return 1;
}

// Replaces the scale factors of the block reference id and has it refresh its buffered
// contents. 0 when id names no entity or an entity that is not a block reference.
int ScaleReference(CQdDataManager* db, double sx, double sy, std::int32_t id)
{
    QdObject* entity = FindEntityOrFail("Scale", id);
    if (!entity)
        return 0;
    if (!entity->IsKindOf(&QdBlockRef::classQdBlockRef)) {
        radevad_detail::Fail("Scale: entity %d is not a block reference", static_cast<int>(id));
        return 0;
    }
    QdBlockRef* ref = static_cast<QdBlockRef*>(entity);
    ref->SetScale_x(sx);
    ref->SetScale_y(sy);
    ref->SetObjectBuf(ref, 0);
    RedrawEntity(ref, db);
    return 1;
}

}  // namespace

int MoveTo(double x, double y, std::int32_t id)
{
    return TransformAt({}, x, y, id, [](QdObject& e, QdPoint& p) { e.MoveTo(p); });
}

int MoveTo(const char* pointName, std::int32_t id)
{
    return TransformAtNamed({}, pointName, "MoveTo: the point name", id,
                            [](QdObject& e, QdPoint& p) { e.MoveTo(p); });
}

int Rotate(double angle, double x, double y, std::int32_t id)
{
    return TransformAt({{"angle", angle}}, x, y, id,
                       [angle](QdObject& e, QdPoint& c) { e.Rotate(angle, c); });
}

int Rotate(double angle, const char* pointName, std::int32_t id)
{
    return TransformAtNamed({{"angle", angle}}, pointName, "Rotate: the point name", id,
                            [angle](QdObject& e, QdPoint& c) { e.Rotate(angle, c); });
}

// The exported Mirror takes the angle first; the entity's operation takes the point first.
int Mirror(double angle, double x, double y, std::int32_t id)
{
    return TransformAt({{"angle", angle}}, x, y, id,
                       [angle](QdObject& e, QdPoint& p) { e.Mirror(p, angle); });
}

int Mirror(double angle, const char* pointName, std::int32_t id)
{
    return TransformAtNamed({{"angle", angle}}, pointName, "Mirror: the point name", id,
                            [angle](QdObject& e, QdPoint& p) { e.Mirror(p, angle); });
}

int Zoom(double factor, double x, double y, std::int32_t id)
{
    return TransformAt({{"factor", factor}}, x, y, id,
                       [factor](QdObject& e, QdPoint& c) { e.Zoom(factor, c); });
}

int Zoom(double factor, const char* pointName, std::int32_t id)
{
    return TransformAtNamed({{"factor", factor}}, pointName, "Zoom: the point name", id,
                            [factor](QdObject& e, QdPoint& c) { e.Zoom(factor, c); });
}

// The reference point takes no part: x, y (and the current origin) are ignored, but like every
// number given they must be finite.
int Scale(double sx, double sy, double x, double y, std::int32_t id)
{
    if (!FiniteArgs("Scale", {{"sx", sx}, {"sy", sy}, {"x", x}, {"y", y}}))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db) {
        FailNoDb("Scale");
        return 0;
    }
    return ScaleReference(db, sx, sy, id);
}

// The named point must exist; it takes no further part.
int Scale(double sx, double sy, const char* pointName, std::int32_t id)
{
    if (!FiniteArgs("Scale", {{"sx", sx}, {"sy", sy}}))
        return 0;
    const TextArg pointArg(pointName, "Scale: the point name");
    if (!pointArg.Take(pointName))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db) {
        FailNoDb("Scale");
        return 0;
    }
    double x = 0.0;
    double y = 0.0;
    if (!RadLookupOrdPt(pointName, x, y)) {
        FailUnknownPoint("Scale", pointName);
        return 0;
    }
    return ScaleReference(db, sx, sy, id);
}
