// Run-time class records of the entity kinds.
#include "host/qdkind.h"

// Defines the run-time class records that tie each entity class to its base class and its kind,
// and maps a kind back to its record and class name. A new kind needs both a record here and a
// case in QdKindClass.
QD_IMPLEMENT_ENTITY(QdLine, QdCurve, QdKind::Line)
QD_IMPLEMENT_ENTITY(QdCircle, QdCurve, QdKind::Circle)
QD_IMPLEMENT_ENTITY(QdSText, QdObject, QdKind::Text)
QD_IMPLEMENT_ENTITY(CQdPointE, QdObject, QdKind::PointE)
QD_IMPLEMENT_ENTITY(QdSymbl, QdObject, QdKind::Symbol)
QD_IMPLEMENT_ENTITY(QdLeader, QdSymbl, QdKind::Leader)
QD_IMPLEMENT_ENTITY(CQdImage, QdObject, QdKind::Image)
QD_IMPLEMENT_ENTITY(QdBlockRef, QdObject, QdKind::BlockRef)

const QdRuntimeClass* QdKindClass(QdKind kind)
{
    switch (kind) {
    case QdKind::Line: return &QdLine::classQdLine;
    case QdKind::Circle: return &QdCircle::classQdCircle;
    case QdKind::Text: return &QdSText::classQdSText;
    case QdKind::PointE: return &CQdPointE::classCQdPointE;
    case QdKind::Symbol: return &QdSymbl::classQdSymbl;
    case QdKind::Leader: return &QdLeader::classQdLeader;
    case QdKind::Image: return &CQdImage::classCQdImage;
    case QdKind::BlockRef: return &QdBlockRef::classQdBlockRef;
    }
    // Reached by a value outside the listed kinds; QdKindName turns this null into an empty
    // string.
    return nullptr;
}

const char* QdKindName(QdKind kind)
{
    const QdRuntimeClass* cls = QdKindClass(kind);
    return cls ? cls->m_lpszClassName : "";
}
