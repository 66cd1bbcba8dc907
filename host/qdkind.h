// One dispatch over the entity kinds: QdVisit calls a visitor with the entity as its own class.
#ifndef RADEVAD_HOST_QDKIND_H
#define RADEVAD_HOST_QDKIND_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "qdentities.h"

// The run-time class record of kind.
const QdRuntimeClass* QdKindClass(QdKind kind);
// The kind's name, as the run-time class names it ("QdLine", ...).
const char* QdKindName(QdKind kind);

// Calls v with obj cast to its own class (QdLine&, QdCircle&, QdSText&, CQdPointE&, QdSymbl&,
// QdLeader&, CQdImage&, QdBlockRef&) and returns what v returns. A leader is handed over as a
// QdLeader, never as the QdSymbl it derives from. The switch has no default, so -Wswitch names
// a kind that is added to QdKind and left out here.
template <class Obj, class V>
decltype(auto) QdVisitAs(Obj& obj, V&& v)
{
    using Q = std::remove_const_t<Obj>;
    static_assert(std::is_base_of<QdObject, Q>::value, "QdVisit takes an entity");
    constexpr bool kConst = std::is_const<Obj>::value;
#define QD_VISIT_CASE(kind, cls)                                                   \
    case QdKind::kind:                                                             \
        return std::forward<V>(v)(                                                 \
            static_cast<std::conditional_t<kConst, const cls&, cls&>>(obj));
    switch (obj.GetKind()) {
        QD_VISIT_CASE(Line, QdLine)
        QD_VISIT_CASE(Circle, QdCircle)
        QD_VISIT_CASE(Text, QdSText)
        QD_VISIT_CASE(PointE, CQdPointE)
        QD_VISIT_CASE(Symbol, QdSymbl)
        QD_VISIT_CASE(Leader, QdLeader)
        QD_VISIT_CASE(Image, CQdImage)
        QD_VISIT_CASE(BlockRef, QdBlockRef)
    }
#undef QD_VISIT_CASE
    // Only an object whose class record names no kind reaches this: a class declared outside
    // the host without QD_IMPLEMENT_ENTITY. Nothing can treat it, so it is a fault of the program.
    std::abort();
}

template <class V>
decltype(auto) QdVisit(QdObject& obj, V&& v) { return QdVisitAs(obj, std::forward<V>(v)); }
template <class V>
decltype(auto) QdVisit(const QdObject& obj, V&& v) { return QdVisitAs(obj, std::forward<V>(v)); }

#endif
