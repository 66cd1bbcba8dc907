// Run-time class records of the entity kinds.
#include "host/qdentities.h"

QD_IMPLEMENT_CLASS(QdLine, QdCurve)
QD_IMPLEMENT_CLASS(QdCircle, QdCurve)
QD_IMPLEMENT_CLASS(QdSText, QdObject)
QD_IMPLEMENT_CLASS(CQdPointE, QdObject)
QD_IMPLEMENT_CLASS(QdSymbl, QdObject)
QD_IMPLEMENT_CLASS(QdLeader, QdSymbl)
QD_IMPLEMENT_CLASS(CQdImage, QdObject)
QD_IMPLEMENT_CLASS(QdBlockRef, QdObject)
