// The headless display: display units, redraw counts, highlighting and what it shows.
#include "host/qdshow.h"

#include "host/qddatabase.h"

// Keeps one heap-allocated unit per entity, found by entity address in m_units and by unit address
// in m_liveUnits, so both must change together. Attach makes units for entities already in a
// database, and OnAdd and OnRemove follow later changes. GetShown walks the database afresh on
// each call and takes only the highlighting from the units.
CShow::CShow() = default;

CShow::~CShow()
{
    // Returns at once when no database is attached, so ClearUnits still has to free units made by
    // direct OnAdd calls.
    Attach(nullptr);
    ClearUnits();
}

void CShow::ClearUnits()
{
    for (auto& kv : m_units) {
        QdObject* obj = const_cast<QdObject*>(kv.first);
        // An entity may meanwhile carry another display's unit, which must stay.
        if (obj->GetHunit() == kv.second)
            obj->SetHunit(nullptr);
        delete kv.second;
    }
    m_units.clear();
    m_liveUnits.clear();
}

void CShow::Attach(CQdDataManager* db)
{
    if (db == m_pDb)
        return;
    if (m_pDb) {
        CQdDataManager* old = m_pDb;
        ClearUnits();
        // Cleared before SetShow, so that a nested Attach(nullptr) would return at the equality
        // test.
        m_pDb = nullptr;
        if (old->GetShow() == this)
            old->SetShow(nullptr);
    }
    if (db) {
        m_pDb = db;
        db->SetShow(this);  // the database lets its former display go
        m_units.reserve(db->GetEntityCount());
        db->ForEachEntity([this](QdObject* o) { OnAdd(o); });
    }
}

void CShow::OnAdd(QdObject* obj)
{
    if (!obj)
        return;
    auto it = m_units.find(obj);
    // A repeated add keeps the existing unit with its redraw count and highlighting.
    if (it != m_units.end()) {
        obj->SetHunit(it->second);
        return;
    }
    Unit* u = new Unit{obj, 0, false, 0};
    try {
        m_liveUnits.insert(u);
        m_units.emplace(obj, u);
    } catch (...) {
        // Erasing is harmless if the insert itself threw; the entity has not yet been given the
        // unit.
        m_liveUnits.erase(u);
        delete u;
        throw;
    }
    obj->SetHunit(u);
}

void CShow::OnRemove(QdObject* obj)
{
    auto it = m_units.find(obj);
    if (it == m_units.end())
        return;
    Unit* u = it->second;
    if (obj->GetHunit() == u)
        obj->SetHunit(nullptr);
    m_liveUnits.erase(u);
    m_units.erase(it);
    delete u;
}

void CShow::Redraw(const QdObject* obj)
{
    // Counts entities without a unit too, so the total can exceed the sum of the per-entity
    // counts.
    ++m_nTotalRedraws;
    auto it = m_units.find(obj);
    if (it != m_units.end())
        ++it->second->nRedraws;
}

int CShow::GetRedrawCount(const QdObject* obj) const
{
    auto it = m_units.find(obj);
    return it == m_units.end() ? 0 : it->second->nRedraws;
}

void CShow::HighLight(void* hunit, int mode, HighlightParam* param)
{
    // Only a unit this display handed out and still holds is touched.
    if (!hunit || !m_liveUnits.count(hunit))
        return;
    Unit* u = static_cast<Unit*>(hunit);
    if (param) {
        u->bHighlighted = true;
        u->nColor = param->nColor;
    } else {
        u->bHighlighted = false;
        u->nColor = 0;
    }
}

// On false, color is left unwritten.
bool CShow::IsHighlighted(const QdObject* obj, std::uint32_t* color) const
{
    auto it = m_units.find(obj);
    if (it == m_units.end() || !it->second->bHighlighted)
        return false;
    if (color)
        *color = it->second->nColor;
    return true;
}

std::vector<QdShownEntity> CShow::GetShown() const
{
    std::vector<QdShownEntity> shown;
    if (!m_pDb)
        return shown;
    m_pDb->ForEachEntity([this, &shown](QdObject* o) {
        if (o->GetVisual() == 0)
            return;
        // An entity whose layer ID matches no layer is left out, as on a hidden layer.
        const QdLayer* layer = m_pDb->FindLayer(o->GetLayerID());
        if (!layer || !layer->IsShown())
            return;
        QdShownEntity e{o, false, 0};
        auto it = m_units.find(o);
        if (it != m_units.end() && it->second->bHighlighted) {
            e.bHighlighted = true;
            e.nHighlightColor = it->second->nColor;
        }
        shown.push_back(e);
    });
    return shown;
}
