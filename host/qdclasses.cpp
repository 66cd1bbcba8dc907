// Run-time class records of the entity kinds, and the kinds' names and DXF entities, from the
// kind table.
#include "host/qdkind.h"

// Each row's base is a base of its class, and the class is a curve exactly when its record's
// chain passes QdCurve, so that IsKindOf(&QdCurve::classQdCurve) and kQdIsCurve agree.
#define QD_KIND_CLASS_RECORD(kind, cls, base, ...)                                          \
    static_assert(std::is_base_of<base, cls>::value, #cls ": the table's base is no base of it"); \
    static_assert(kQdIsCurve<cls> == (std::is_same<base, QdCurve>::value || kQdIsCurve<base>),  \
                  #cls ": a curve's record must derive from QdCurve's");                       \
    QD_IMPLEMENT_ENTITY(cls, base, QdKind::kind)
QD_EVERY_KIND(QD_KIND_CLASS_RECORD)
#undef QD_KIND_CLASS_RECORD

const QdRuntimeClass* QdKindClass(QdKind kind)
{
    switch (kind) {
#define QD_KIND_CLASS_CASE(k, cls, ...) \
    case QdKind::k: return &cls::class##cls;
        QD_EVERY_KIND(QD_KIND_CLASS_CASE)
#undef QD_KIND_CLASS_CASE
    }
    return nullptr;
}

const char* QdKindName(QdKind kind)
{
    const QdRuntimeClass* cls = QdKindClass(kind);
    return cls ? cls->m_lpszClassName : "";
}

std::unique_ptr<QdObject> QdNewEntity(QdKind kind)
{
    switch (kind) {
#define QD_KIND_NEW_CASE(k, cls, ...) \
    case QdKind::k: return std::make_unique<cls>();
        QD_EVERY_KIND(QD_KIND_NEW_CASE)
#undef QD_KIND_NEW_CASE
    }
    return nullptr;
}

const char* const* QdKindDxfNames(QdKind kind, std::size_t& count)
{
    switch (kind) {
#define QD_KIND_DXF_CASE(k, cls, base, section, keyword, bit, ...)  \
    case QdKind::k: {                                               \
        static const char* const names[] = {__VA_ARGS__};           \
        count = sizeof(names) / sizeof(names[0]);                   \
        return names;                                               \
    }
        QD_EVERY_KIND(QD_KIND_DXF_CASE)
#undef QD_KIND_DXF_CASE
    }
    count = 0;
    return nullptr;
}
