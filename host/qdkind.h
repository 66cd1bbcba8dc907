// The entity kinds as the code uses them: the traits of each kind made from the kind table
// (host/qdkindtable.h), and one dispatch, QdVisit, that calls a visitor with the entity as its
// own class.
#ifndef RADEVAD_HOST_QDKIND_H
#define RADEVAD_HOST_QDKIND_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

#include "qdentities.h"

// The run-time class record of kind.
const QdRuntimeClass* QdKindClass(QdKind kind);
// The kind's name, as the run-time class names it ("QdLine", ...).
const char* QdKindName(QdKind kind);
// A new entity of kind, with the attributes of a new entity (the caller owns it); null for a
// value that is no kind.
std::unique_ptr<QdObject> QdNewEntity(QdKind kind);

// True when a database stores entities of kind (every kind but those that exist only inside
// block definitions: the plain symbol).
constexpr bool QdKindIsStored(QdKind kind)
{
    switch (kind) {
#define QD_KIND_STORED(k, ...) \
    case QdKind::k: return true;
#define QD_KIND_IN_BLOCKS(k, ...) \
    case QdKind::k: return false;
        QD_KIND_TABLE(QD_KIND_STORED, QD_KIND_IN_BLOCKS)
#undef QD_KIND_STORED
#undef QD_KIND_IN_BLOCKS
    }
    return false;
}

// The GetObjIDs mask bit (RADEVAD_KIND_*) that kind answers to.
constexpr unsigned int QdKindMaskBit(QdKind kind)
{
    switch (kind) {
#define QD_KIND_BIT(k, cls, base, section, keyword, bit, ...) \
    case QdKind::k: return 1u << (bit);
        QD_EVERY_KIND(QD_KIND_BIT)
#undef QD_KIND_BIT
    }
    return 0;
}

// The entity dictionary: the stored kinds in their fixed order, which is the order of a
// database's walk and of the drawing file's entity sections.
constexpr QdKind kQdEntityDictionary[] = {
#define QD_KIND_ENTRY(k, ...) QdKind::k,
    QD_STORED_KINDS(QD_KIND_ENTRY)
#undef QD_KIND_ENTRY
};
constexpr int kQdEntityDictionarySize =
    static_cast<int>(sizeof(kQdEntityDictionary) / sizeof(kQdEntityDictionary[0]));

// The DXF entities the DXF writer makes of an entity of kind, its own first ("CIRCLE", then
// "ARC" and "POINT"); count receives how many.
const char* const* QdKindDxfNames(QdKind kind, std::size_t& count);

// The table's mask bits are sound: each stored kind has a bit of its own, and each kind that
// exists only inside block definitions shares a stored kind's. (That the public values never
// change is the tests' to check.)
constexpr bool QdKindBitsAreSound()
{
    for (QdKind a : kQdEntityDictionary) {
        if (QdKindMaskBit(a) == 0)
            return false;
        for (QdKind b : kQdEntityDictionary)
            if (a != b && QdKindMaskBit(a) == QdKindMaskBit(b))
                return false;
    }
    for (int k = 0; k < kQdKindCount; ++k) {
        bool shared = false;
        for (QdKind a : kQdEntityDictionary)
            shared = shared || QdKindMaskBit(a) == QdKindMaskBit(static_cast<QdKind>(k));
        if (!shared)
            return false;
    }
    return true;
}
static_assert(QdKindBitsAreSound(), "each stored kind needs a mask bit of its own, each other kind a stored kind's");

// A curve carries a line style and a line scale: the kinds whose class derives from QdCurve
// (their row's base is QdCurve or a curve). Every writer asks this one question.
template <class T>
constexpr bool kQdIsCurve = std::is_base_of<QdCurve, std::remove_cv_t<std::remove_reference_t<T>>>::value;

// For the last branch of a visitor that treats each kind in turn: false for every type, so that
// static_assert(kQdKindLeftOut<T>, "the place: ...") fails only for a kind the visitor left out,
// and the compiler names the place.
template <class T>
constexpr bool kQdKindLeftOut = false;

// Calls v with obj cast to its own class (QdLine&, QdCircle&, QdSText&, CQdPointE&, QdSymbl&,
// QdLeader&, CQdImage&, QdBlockRef&: every class of the kind table) and returns what v returns.
// A leader is handed over as a QdLeader, never as the QdSymbl it derives from. The switch has no
// default, so -Wswitch names a kind that is added to QdKind and left out here.
template <class Obj, class V>
decltype(auto) QdVisitAs(Obj& obj, V&& v)
{
    using Q = std::remove_const_t<Obj>;
    static_assert(std::is_base_of<QdObject, Q>::value, "QdVisit takes an entity");
    constexpr bool kConst = std::is_const<Obj>::value;
#define QD_VISIT_CASE(kind, cls, ...)                                              \
    case QdKind::kind:                                                             \
        return std::forward<V>(v)(                                                 \
            static_cast<std::conditional_t<kConst, const cls&, cls&>>(obj));
    switch (obj.GetKind()) {
        QD_EVERY_KIND(QD_VISIT_CASE)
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

// The entity as the curve it is, or null for a kind that is no curve (kQdIsCurve).
inline const QdCurve* QdAsCurve(const QdObject& obj)
{
    return QdVisit(obj, [](const auto& e) -> const QdCurve* {
        if constexpr (kQdIsCurve<decltype(e)>)
            return &e;
        else
            return nullptr;
    });
}

#endif
