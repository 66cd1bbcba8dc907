// The finite-number checks of a drawing, over the fields each kind's drawing-file record names
// (host/qdfile_records.h), so that a field added to a kind is checked with it.
#include "host/qdfinite.h"

#include <cmath>
#include <cstdint>

#include "host/qdfile_records.h"
#include "host/qdkind.h"

namespace {

// The reader of KindFields that looks at the reals alone and keeps the first that is not finite.
struct FiniteCheck {
    bool finite = true;
    double bad = 0.0;
    bool skip = false;  // in a tail the entity does not use

    void Tail(bool used) { skip = !used; }
    void Real(double v)
    {
        if (!skip && finite && !std::isfinite(v)) {
            finite = false;
            bad = v;
        }
    }
    void Point(const QdPoint& p)
    {
        Real(p.x);
        Real(p.y);
    }
    void Int(int) {}
    void Uns(unsigned int) {}
    void Uns64(std::uint64_t) {}
    void DefId(unsigned long) {}
    void Text(const CString&) {}
    void Lines(const CStringArray&) {}
    void Attribs(const std::vector<QdAttribute>& list)
    {
        for (const QdAttribute& a : list)
            qdfile::AttribFields(*this, a);
    }

    template <class V>
    void Reals(const std::vector<V>& v)
    {
        for (const V& x : v)
            qdfile::RealsOf(x, [this](double r) { Real(r); });
    }
};

// An object of a class that is none of the kinds has no fields to look at (the drawing file's
// writer refuses it on its own).
FiniteCheck Check(const QdObject& entity)
{
    FiniteCheck io;
    QdKind kind;
    if (QdKindOfClass(entity.GetRuntimeClass(), kind))
        QdVisit(entity, [&io](const auto& e) { qdfile::KindFields(io, e); });
    return io;
}

const char* Spelled(double v) { return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"; }

std::string Quoted(const CString& name) { return "\"" + name.str() + "\""; }

// The reason for a place that holds v.
std::string Holds(const std::string& place, double v)
{
    return place + " holds " + Spelled(v) + ", not a finite number";
}

}  // namespace

bool QdEntityIsFinite(const QdObject& entity) { return Check(entity).finite; }

std::string QdDescribeEntity(const QdObject& entity, const QdBlockDef* def, int index)
{
    const char* kind = entity.GetRuntimeClass()->m_lpszClassName;
    if (def)
        return "entity " + std::to_string(index + 1) + " (a " + kind + ") of the block definition " +
               Quoted(def->GetName());
    return std::string("the ") + kind + " with object ID " + std::to_string(entity.GetObjectID());
}

bool QdDrawingIsFinite(const CQdDataManager& db, std::string& where)
{
    for (int i = 0, n = db.GetWordStyleCount(); i < n; ++i) {
        const CWordStyle* s = db.GetWordStyleAt(i);
        for (double v : {s->GetHeight(), s->GetWFactor()}) {
            if (!std::isfinite(v)) {
                where = Holds("the word style " + Quoted(s->GetName()), v);
                return false;
            }
        }
    }
    for (int i = 0, n = db.GetBlockDefCount(); i < n; ++i) {
        const QdBlockDef* def = db.GetBlockDefAt(i);
        const QdPoint base = def->GetBasePt();
        for (double v : {base.x, base.y}) {
            if (!std::isfinite(v)) {
                where = Holds("the base point of the block definition " + Quoted(def->GetName()), v);
                return false;
            }
        }
        for (int k = 0, m = def->GetObjectCount(); k < m; ++k) {
            const QdObject* e = def->GetObjectAt(k);
            if (!e)
                continue;
            const FiniteCheck c = Check(*e);
            if (!c.finite) {
                where = Holds(QdDescribeEntity(*e, def, k), c.bad);
                return false;
            }
        }
    }
    bool finite = true;
    db.ForEachEntity([&](QdObject* e) {
        if (!finite)
            return;
        const FiniteCheck c = Check(*e);
        if (!c.finite) {
            finite = false;
            where = Holds(QdDescribeEntity(*e), c.bad);
        }
    });
    return finite;
}
