// The tables of a host drawing database: block definitions and their entities, layers, word
// styles.
#include "host/qddatabase.h"

#include <cstring>

#include "host/qddatabase_content.h"
#include "host/qderror.h"
#include "platform/fault.h"

using namespace qddb;

// --- QdBlockDef ------------------------------------------------------------------------------

QdBlockDef::QdBlockDef(const QdBlockDef& other)
    : CTabEnt(other), m_attDefs(other.m_attDefs), m_ptBase(other.m_ptBase)
{
    // Reserving for the full count keeps the appends below from reallocating; the final size can
    // still be smaller, because an entity without a clone is skipped.
    m_objects.reserve(other.m_objects.size());
    for (const auto& o : other.m_objects) {
        // The clone goes straight into a unique_ptr, so it is freed if a later step throws. An
        // entity whose Clone gives null is left out, so the copy can hold fewer entities, at other
        // indices, than its source. No database is set on the clones here; AddBlockDef does that
        // afterwards through SetDatabase.
        std::unique_ptr<QdObject> copy(o->Clone());
        if (copy)
            m_objects.push_back(std::move(copy));
    }
}

// Replaces the content but keeps this definition's place in its database: the cloned entities are
// given m_pDb of this definition, not that of the source. Pointers obtained earlier from
// GetObjectAt or FindAttDef no longer hold afterwards, since both vectors are exchanged.
QdBlockDef& QdBlockDef::operator=(const QdBlockDef& other)
{
    if (this == &other)
        return *this;
    // The entities are cloned into a local vector before anything in this definition changes, so a
    // Clone that throws leaves it as it was.
    std::vector<std::unique_ptr<QdObject>> copies;
    copies.reserve(other.m_objects.size());
    for (const auto& o : other.m_objects) {
        std::unique_ptr<QdObject> copy(o->Clone());
        if (copy) {
            copy->SetDatabase(m_pDb);
            copies.push_back(std::move(copy));
        }
    }
    CTabEnt::operator=(other);
    std::vector<QdAttribute> attDefs(other.m_attDefs);
    m_ptBase = other.m_ptBase;
    // After the swaps the former entities and attribute definitions sit in the local vectors and
    // are destroyed when the method returns.
    m_objects.swap(copies);
    m_attDefs.swap(attDefs);
    // The base assignment may have brought another name, so the name index of the owning database
    // has to be marked stale here too.
    OnNameSet();
    return *this;
}

QdBlockDef::~QdBlockDef() = default;

// Compares tags byte for byte, so case matters, and gives the first match in order. A null tag
// matches nothing. The pointer leads into m_attDefs and holds until that vector changes.
const QdAttribute* QdBlockDef::FindAttDef(const char* tag) const
{
    for (const QdAttribute& a : m_attDefs)
        if (tag && std::strcmp(a.m_strTag, tag) == 0)
            return &a;
    return nullptr;
}

// Sets a flag and nothing more; the cost of rebuilding falls on the next DefPlaceByName, so many
// renames in a row lead to one rebuild. A definition outside a database has no index to mark.
void QdBlockDef::OnNameSet()
{
    // The database finds its definitions by name through an index, which this one may now
    // contradict.
    if (m_pDb)
        m_pDb->m_impl->c.defNamesStale = true;
}

// Mode 0 takes over the caller's entity, and any other mode stores a clone and leaves the original
// with the caller. On a return of 0 the caller still owns the entity in either mode.
int QdBlockDef::AddObject(QdObject* entity, int mode)
{
    if (QdFaultHit(QdFaultPoint::QdBlockDef_AddObject)) {
        QdSetLastError("QdBlockDef::AddObject: failed (injected fault)");
        return 0;
    }
    if (!entity) {
        QdSetLastError("QdBlockDef::AddObject: no entity given");
        return 0;
    }
    if (mode == 0) {
        // Taking over an entity that a database stores would leave it with two owners.
        if (StoredElsewhere(entity)) {
            QdSetLastError("QdBlockDef::AddObject: the entity is stored in a database (taking it over would give it two owners)");
            return 0;
        }
        // If the append fails to allocate, no element was made: the caller keeps the entity.
        m_objects.emplace_back(entity);
        // Set after the append, so that an append that throws leaves the entity's database as it
        // was.
        entity->SetDatabase(m_pDb);
        return 1;
    }
    // Cloning needs no StoredElsewhere check: the source keeps its owner, so an entity stored in a
    // database may serve as the model.
    std::unique_ptr<QdObject> copy(entity->Clone());
    if (!copy) {
        QdSetLastError("QdBlockDef::AddObject: the entity cannot be copied");
        return 0;
    }
    copy->SetDatabase(m_pDb);
    m_objects.push_back(std::move(copy));
    return 1;
}

// The definition keeps ownership of the entity. The negative case is tested before the cast, which
// would otherwise turn -1 into a huge index.
QdObject* QdBlockDef::GetObjectAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_objects.size())
        return nullptr;
    return m_objects[static_cast<std::size_t>(index)].get();
}

// Passes the database on to the contained entities, so that they and their definition name the
// same one. AddObject does the same for entities that arrive later.
void QdBlockDef::SetDatabase(CQdDataManager* db)
{
    m_pDb = db;
    for (auto& o : m_objects)
        o->SetDatabase(db);
}

// --- Layers ----------------------------------------------------------------------------------

unsigned int CQdDataManager::AddLayer(QdLayer* layer)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_AddLayer)) {
        QdSetLastError("CQdDataManager::AddLayer: failed (injected fault)");
        return 0;
    }
    // Layer names are unique and not empty, because layerByName holds one layer for each name. The
    // null test comes first in the condition, as the other two read the layer.
    DbContent& c = m_impl->c;
    if (!layer || layer->GetName().IsEmpty() || c.LayerByName(layer->GetName().str())) {
        if (!layer)
            QdSetLastError("CQdDataManager::AddLayer: no layer given");
        else if (layer->GetName().IsEmpty())
            QdSetLastError("CQdDataManager::AddLayer: the layer has no name");
        else
            QdSetLastError("CQdDataManager::AddLayer: a layer named \"%s\" exists already",
                           static_cast<const char*>(layer->GetName()));
        return 0;
    }
    // The counter is 64 bits wide, so after ID 4294967295 it stands at 4294967296 instead of
    // wrapping to 0, and this test refuses the next layer.
    if (c.nextLayer > kMaxTableId) {
        QdSetLastError("CQdDataManager::AddLayer: every layer ID has been issued");
        return 0;
    }
    // The table stores its own copy, and the caller keeps the layer passed in, whose ID is not
    // updated; the new ID is the return value.
    auto copy = std::make_unique<QdLayer>(*layer);
    const unsigned int id = static_cast<unsigned int>(c.nextLayer);
    copy->SetID(id);
    c.AddLayerEntry(std::move(copy));
    c.nextLayer = static_cast<std::uint64_t>(id) + 1;
    return id;
}

QdLayer* CQdDataManager::GetLayer(const char* name) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_GetLayer)) {
        QdSetLastError("CQdDataManager::GetLayer: failed (injected fault)");
        return nullptr;
    }
    if (!name)
        return nullptr;
    return m_impl->c.LayerByName(name);
}

QdLayer* CQdDataManager::GetLayer(unsigned int& id) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_GetLayer)) {
        QdSetLastError("CQdDataManager::GetLayer: failed (injected fault)");
        return nullptr;
    }
    return m_impl->c.LayerById(id);
}

// The same lookup as GetLayer by ID, but without its fault point, so an injected GetLayer failure
// does not affect callers of this one.
QdLayer* CQdDataManager::FindLayer(unsigned int id) const { return m_impl->c.LayerById(id); }

// The layer to change is chosen by layer.GetID(); the id parameter is output and is written on
// success alone.
int CQdDataManager::ModifyLayer(std::uint32_t& id, QdLayer& layer)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_ModifyLayer)) {
        QdSetLastError("CQdDataManager::ModifyLayer: failed (injected fault)");
        return 0;
    }
    DbContent& c = m_impl->c;
    QdLayer* stored = c.LayerById(layer.GetID());
    if (!stored) {
        QdSetLastError("CQdDataManager::ModifyLayer: no layer has ID %u", layer.GetID());
        return 0;
    }
    // A caller may pass the very layer that GetLayer returned; there is then nothing to copy and
    // no name to compare.
    if (stored != &layer) {
        // Both names are held as copies, because the assignment below overwrites the stored name
        // while the old one is still needed as the key to erase. The new name is checked before
        // that assignment, so a refused change leaves the layer untouched.
        const std::string oldName = stored->GetName().str();
        const std::string newName = layer.GetName().str();
        if (newName != oldName) {
            if (newName.empty() || c.LayerByName(newName)) {
                QdSetLastError("CQdDataManager::ModifyLayer: the new name \"%s\" of layer %u is empty or another layer's",
                               newName.c_str(), layer.GetID());
                return 0;
            }
        }
        *stored = layer;
        if (newName != oldName) {
            c.layerByName.erase(oldName);
            c.layerByName[newName] = stored;
        }
    }
    id = stored->GetID();
    return 1;
}

int CQdDataManager::SetCurrentLayer(int& id)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_SetCurrentLayer)) {
        QdSetLastError("CQdDataManager::SetCurrentLayer: failed (injected fault)");
        return 0;
    }
    // Rejecting zero and negatives first matters because of the cast: -1 would be looked up as
    // 4294967295.
    if (id <= 0 || !m_impl->c.LayerById(static_cast<unsigned int>(id))) {
        QdSetLastError("CQdDataManager::SetCurrentLayer: no layer has ID %d", id);
        return 0;
    }
    m_nCurLayer = id;
    return 1;
}

int CQdDataManager::DeleteLayer(unsigned int& id)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_DeleteLayer)) {
        QdSetLastError("CQdDataManager::DeleteLayer: failed (injected fault)");
        return 0;
    }
    DbContent& c = m_impl->c;
    QdLayer* layer = c.LayerById(id);
    if (!layer) {
        QdSetLastError("CQdDataManager::DeleteLayer: no layer has ID %u", id);
        return 0;
    }
    // Both indexes hold plain pointers, so their entries go before the owning element of layers is
    // erased. That last step destroys the layer, and its name is needed as a key until then.
    c.layerById.erase(id);
    c.layerByName.erase(layer->GetName().str());
    c.layers.erase(std::find_if(c.layers.begin(), c.layers.end(),
                                [layer](const std::unique_ptr<QdLayer>& l) { return l.get() == layer; }));
    // 0 stands for no current layer; it cannot be a real ID, since nextLayer starts at 1.
    if (m_nCurLayer == static_cast<int>(id))
        m_nCurLayer = 0;
    return 1;
}

int CQdDataManager::GetLayerCount() const { return static_cast<int>(m_impl->c.layers.size()); }

QdLayer* CQdDataManager::GetLayerAt(int index) const
{
    const auto& v = m_impl->c.layers;
    if (index < 0 || static_cast<std::size_t>(index) >= v.size())
        return nullptr;
    return v[static_cast<std::size_t>(index)].get();
}

// --- Word styles -----------------------------------------------------------------------------

unsigned int CQdDataManager::AddWordStyle(CWordStyle* style)
{
    DbContent& c = m_impl->c;
    if (!style || style->GetName().IsEmpty() || c.StyleByName(style->GetName().str())) {
        if (!style || style->GetName().IsEmpty())
            QdSetLastError("CQdDataManager::AddWordStyle: no word style or no name given");
        else
            QdSetLastError("CQdDataManager::AddWordStyle: a word style named \"%s\" exists already",
                           static_cast<const char*>(style->GetName()));
        return 0;
    }
    if (c.nextStyle > kMaxTableId) {
        QdSetLastError("CQdDataManager::AddWordStyle: every word style ID has been issued");
        return 0;
    }
    auto copy = std::make_unique<CWordStyle>(*style);
    const unsigned int id = static_cast<unsigned int>(c.nextStyle);
    copy->SetID(id);
    c.styles.push_back(std::move(copy));
    c.nextStyle = static_cast<std::uint64_t>(id) + 1;
    return id;
}

BOOL CQdDataManager::GetWordStyle(const CString& name, CWordStyle& style) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_GetWordStyle)) {
        QdSetLastError("CQdDataManager::GetWordStyle: failed (injected fault)");
        return FALSE;
    }
    // The caller receives a copy, so changing it does not alter the table; ModifyWordStyle does
    // that. When nothing is found, style keeps its former value.
    CWordStyle* s = m_impl->c.StyleByName(name.str());
    if (!s)
        return FALSE;
    style = *s;
    return TRUE;
}

BOOL CQdDataManager::GetWordStyle(unsigned int id, CWordStyle& style) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_GetWordStyle)) {
        QdSetLastError("CQdDataManager::GetWordStyle: failed (injected fault)");
        return FALSE;
    }
    CWordStyle* s = m_impl->c.StyleById(id);
    if (!s)
        return FALSE;
    style = *s;
    return TRUE;
}

BOOL CQdDataManager::ModifyWordStyle(unsigned int id, CWordStyle style)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_ModifyWordStyle)) {
        QdSetLastError("CQdDataManager::ModifyWordStyle: failed (injected fault)");
        return FALSE;
    }
    DbContent& c = m_impl->c;
    CWordStyle* s = c.StyleById(id);
    if (!s) {
        QdSetLastError("CQdDataManager::ModifyWordStyle: no word style has ID %u", id);
        return FALSE;
    }
    const std::string newName = style.GetName().str();
    // Keeping the same name skips the uniqueness test, which would otherwise find this very style
    // and refuse the change.
    if (newName != s->GetName().str()) {
        if (newName.empty() || c.StyleByName(newName)) {
            QdSetLastError("CQdDataManager::ModifyWordStyle: the new name \"%s\" of word style %u is empty or another style's",
                           newName.c_str(), id);
            return FALSE;
        }
    }
    *s = style;
    // The assignment may have brought in whatever ID the caller's style carried, so the ID it is
    // stored under is put back.
    s->SetID(id);
    return TRUE;
}

// Unlike SetCurrentLayer, this accepts 0, which needs no style to exist.
BOOL CQdDataManager::SetCurWSID(unsigned int id)
{
    if (id != 0 && !m_impl->c.StyleById(id)) {
        QdSetLastError("CQdDataManager::SetCurWSID: no word style has ID %u", id);
        return FALSE;
    }
    m_nCurWSID = id;
    return TRUE;
}

int CQdDataManager::GetWordStyleCount() const { return static_cast<int>(m_impl->c.styles.size()); }

CWordStyle* CQdDataManager::GetWordStyleAt(int index) const
{
    const auto& v = m_impl->c.styles;
    if (index < 0 || static_cast<std::size_t>(index) >= v.size())
        return nullptr;
    return v[static_cast<std::size_t>(index)].get();
}

// --- Block definitions -----------------------------------------------------------------------

std::uint32_t CQdDataManager::AddBlockDef(QdBlockDef* def, int mode)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_AddBlockDef)) {
        QdSetLastError("CQdDataManager::AddBlockDef: failed (injected fault)");
        return 0;
    }
    DbContent& c = m_impl->c;
    if (!def || c.nextDef > kMaxTableId) {
        QdSetLastError(def ? "CQdDataManager::AddBlockDef: every block definition ID has been issued"
                           : "CQdDataManager::AddBlockDef: no block definition given");
        return 0;
    }
    auto copy = std::make_unique<QdBlockDef>(*def);
    const std::uint32_t id = static_cast<std::uint32_t>(c.nextDef);
    copy->SetID(id);
    copy->SetDatabase(this);
    // AddDefEntry takes a raw pointer and makes its own unique_ptr from it. If it throws, it has
    // not taken the definition and copy still frees it; once it returns, copy must let go at once,
    // or both would delete it.
    c.AddDefEntry(copy.get(), id);
    copy.release();
    c.nextDef = static_cast<std::uint64_t>(id) + 1;
    return id;
}

QdBlockDef* CQdDataManager::GetBlockDef(std::uint32_t id) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_GetBlockDef)) {
        QdSetLastError("CQdDataManager::GetBlockDef: failed (injected fault)");
        return nullptr;
    }
    return m_impl->c.DefById(id);
}

QdBlockDef* CQdDataManager::FindBlockDef(std::uint32_t id) const { return m_impl->c.DefById(id); }

// Leaves the walk of GetNextBlockDef where it stands, unlike SeekBlockDef. Though const, it may
// rebuild the name index inside m_impl.
QdBlockDef* CQdDataManager::FindBlockDefByName(const char* name) const
{
    if (!name)
        return nullptr;
    DbContent& c = m_impl->c;
    const std::size_t i = c.DefPlaceByName(name);
    return i < c.defs.size() ? c.defs[i].get() : nullptr;
}

// Starts the walk. defWalk holds the index to give next, so it becomes 1 once definition 0 is
// returned. The position belongs to the database, so two interleaved walks disturb each other.
QdBlockDef* CQdDataManager::GetFirstBlockDef() const
{
    DbContent& c = m_impl->c;
    c.defWalk = 0;
    if (c.defs.empty())
        return nullptr;
    c.defWalk = 1;
    return c.defs[0].get();
}

QdBlockDef* CQdDataManager::GetNextBlockDef() const
{
    DbContent& c = m_impl->c;
    if (c.defWalk >= c.defs.size())
        return nullptr;
    return c.defs[c.defWalk++].get();
}

// Finds a definition and continues the walk behind it: a hit at index 4 sets defWalk to 5, which
// GetNextBlockDef gives next. A miss moves the walk to the end, so GetNextBlockDef then gives
// null; a null name leaves it unmoved.
QdBlockDef* CQdDataManager::SeekBlockDef(const char* name) const
{
    if (!name)
        return nullptr;
    DbContent& c = m_impl->c;
    const std::size_t i = c.DefPlaceByName(name);
    if (i >= c.defs.size()) {
        c.defWalk = c.defs.size();
        return nullptr;
    }
    c.defWalk = i + 1;
    return c.defs[i].get();
}

int CQdDataManager::GetBlockDefCount() const { return static_cast<int>(m_impl->c.defs.size()); }

QdBlockDef* CQdDataManager::GetBlockDefAt(int index) const
{
    const auto& v = m_impl->c.defs;
    if (index < 0 || static_cast<std::size_t>(index) >= v.size())
        return nullptr;
    return v[static_cast<std::size_t>(index)].get();
}

int CQdDataManager::DeleteBlockDef(std::uint32_t id)
{
    DbContent& c = m_impl->c;
    for (std::size_t i = 0; i < c.defs.size(); ++i) {
        if (c.defs[i]->GetID() != id)
            continue;
        // Moved out first, so the definition is destroyed on return, when the tables and the walk
        // already agree again.
        std::unique_ptr<QdBlockDef> doomed = std::move(c.defs[i]);
        c.defById.erase(id);
        c.defs.erase(c.defs.begin() + static_cast<std::ptrdiff_t>(i));
        // defFirst runs parallel to defs and must lose the same place, or the flags would belong
        // to the wrong definitions.
        c.defFirst.erase(c.defFirst.begin() + static_cast<std::ptrdiff_t>(i));
        c.defNamesStale = true;  // the places after it have moved
        // Keeps the walk on the same next definition. With defWalk 3, deleting index 1 shifts the
        // next one to index 2, so defWalk drops to 2; deleting index 3 itself leaves defWalk at 3,
        // where its successor now lies.
        if (c.defWalk > i)
            --c.defWalk;
        return 1;
    }
    QdSetLastError("CQdDataManager::DeleteBlockDef: no block definition has ID %u", id);
    return 0;
}
