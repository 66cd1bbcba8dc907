// The kind that the kind table's build test adds to the table alone: its row, and a class that
// is whole as a class (every virtual an entity must have), so that what fails to build is only
// the places where a kind is written. Included ahead of every source file of that build.
#ifndef RADEVAD_TESTS_KINDS_EXTRA_KIND_H
#define RADEVAD_TESTS_KINDS_EXTRA_KIND_H

#define QD_KIND_EXTRA_ROWS(STORED, IN_BLOCKS) \
    STORED(Extra, QdExtraKind, QdObject, EXTRAS, EXTRA, 30, "EXTRA")

#include "host/qdentities.h"

class QdExtraKind : public QdObject {
    QD_DECLARE_CLASS(QdExtraKind)
public:
    QdObject* Clone() const override { return new QdExtraKind(*this); }
    bool CopyFrom(const QdObject& other) override { return QdCopyEntity(*this, other); }
    QdRect GetRect() const override { return QdRect(m_pt, m_pt); }
    QdPoint GetBasePoint() const override { return m_pt; }
    void Transform(const QdAffine& m) override { m_pt = m.Apply(m_pt); }

    QdPoint m_pt;
};

#endif
