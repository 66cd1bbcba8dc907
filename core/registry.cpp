// RadEvadData: construction and reset, the object registry (IDs for the entities the library
// creates), the hand-over of new entities to the database or the block being captured, and the
// attribute matching of new entities.
//
// The registry's record is m_lstObjID, oldest entry first; RegistryIndex (core/indexes.h) keeps
// beside it the entry of every ID and the oldest ID of every entity, so every lookup gives the
// answer of a walk of the list from its head (first match, the older ID first) in constant time.
// Each instance listens to the host's destruction of entities and forgets a destroyed entity at
// once, so no entry ever names a destroyed entity, even when a new object takes its address.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "core/indexes.h"
#include "core/state.h"

using radevad_detail::Access;
using radevad_detail::OrdPtIndex;
using radevad_detail::RegistryIndex;

namespace {

constexpr std::size_t kDenseMinGap = 4096;     // gaps up to this many IDs stay in the vector
constexpr std::size_t kDenseTrimLead = 4096;   // leading empty slots worth trimming
constexpr std::size_t kDenseSparseMin = 65536; // a vector this long, 1/8 used, moves out

void OnHostDestroy(void* context, const QdObject* obj)
{
    Access::ForgetEntity(*static_cast<RadEvadData*>(context), obj);
}

// Moves every live slot of the vector into the hash map and empties the vector. On failure
// (memory) the index is as it was.
void MoveDenseToSparse(RegistryIndex& ix)
{
    std::vector<std::int32_t> moved;
    try {
        moved.reserve(ix.denseLive);
        for (std::size_t k = ix.denseLead; k < ix.dense.size(); ++k) {
            if (!ix.dense[k].pObj)
                continue;
            const std::int32_t id = static_cast<std::int32_t>(ix.base + static_cast<std::int64_t>(k));
            ix.sparse.emplace(id, ix.dense[k]);
            moved.push_back(id);
        }
    } catch (...) {
        for (std::int32_t id : moved)
            ix.sparse.erase(id);
        throw;
    }
    ix.dense.clear();
    ix.denseLive = 0;
    ix.denseLead = 0;
}

// Makes the vector ready to take id (greater than every ID in the index) with a push_back that
// cannot throw.
void PrepareDense(RegistryIndex& ix, std::int32_t id)
{
    if (ix.denseLive == 0) {
        ix.dense.clear();
        ix.denseLead = 0;
        ix.base = id;
    }
    const std::int64_t end = ix.base + static_cast<std::int64_t>(ix.dense.size());
    const std::int64_t gap = static_cast<std::int64_t>(id) - end;
    if (gap > 0) {
        if (static_cast<std::size_t>(gap) <= std::max(ix.dense.size(), kDenseMinGap)) {
            ix.dense.resize(ix.dense.size() + static_cast<std::size_t>(gap), RegistryIndex::IdSlot{nullptr, nullptr});
        } else {
            MoveDenseToSparse(ix);
            ix.base = id;
        }
    }
    if (ix.dense.size() == ix.dense.capacity())
        ix.dense.reserve(std::max<std::size_t>(16, ix.dense.size() * 2));
}

// Empties the slot of id (which holds an entry) and keeps the vector compact.
void ClearSlot(RegistryIndex& ix, std::int32_t id)
{
    const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - ix.base);
    if (off >= ix.dense.size()) {
        ix.sparse.erase(id);
        return;
    }
    ix.dense[off] = RegistryIndex::IdSlot{nullptr, nullptr};
    --ix.denseLive;
    if (ix.denseLive == 0) {
        ix.dense.clear();
        ix.denseLead = 0;
        return;
    }
    while (ix.denseLead < ix.dense.size() && !ix.dense[ix.denseLead].pObj)
        ++ix.denseLead;
    if (ix.denseLead >= kDenseTrimLead && ix.denseLead * 2 >= ix.dense.size()) {
        ix.dense.erase(ix.dense.begin(), ix.dense.begin() + static_cast<std::ptrdiff_t>(ix.denseLead));
        ix.base += static_cast<std::int64_t>(ix.denseLead);
        ix.denseLead = 0;
    } else if (ix.dense.size() >= kDenseSparseMin && ix.denseLive * 8 < ix.dense.size() - ix.denseLead) {
        try {
            MoveDenseToSparse(ix);
        } catch (...) {
            // Only a matter of memory use; the index is whole either way.
        }
    }
}

// Removes the entry of id (slot is its slot) from the list and the index.
void RemoveEntry(RadEvadData& s, RegistryIndex& ix, std::int32_t id, RegistryIndex::IdSlot* slot)
{
    void* obj = slot->pObj;
    s.m_lstObjID.RemoveAt(slot->pos);
    ClearSlot(ix, id);
    std::int32_t* pOldest = ix.oldest.Find(obj);
    if (pOldest && *pOldest == id) {
        auto it = ix.extra.lower_bound(RegistryIndex::ExtraId{obj, INT32_MIN});
        if (it != ix.extra.end() && it->pObj == obj) {
            *pOldest = it->nID;  // the next older ID takes over
            ix.extra.erase(it);
        } else {
            ix.oldest.Erase(obj);
        }
    } else {
        ix.extra.erase(RegistryIndex::ExtraId{obj, id});
    }
}

// Appends obj to m_arrBlockObj. The first entity of a capture starts the set of captured
// database entities afresh.
void AppendCaptured(RadEvadData& s, RegistryIndex& ix, void* obj, bool bDatabaseEntity)
{
    if (s.m_arrBlockObj.GetSize() == 0)
        ix.captured.Clear();
    if (bDatabaseEntity)
        ix.captured.Reserve(ix.captured.Size() + 1);
    s.m_arrBlockObj.Add(obj);
    if (bDatabaseEntity && !ix.captured.Find(obj))
        ix.captured.Insert(obj, 1);
}

// Deletes the entities a mode-0 capture in progress still owns (they are in no database and
// nothing else would ever free them), then empties the capture list. The pointers leave the list
// before anything is deleted.
void ReleaseOwnedCapture(RadEvadData& s)
{
    std::vector<QdObject*> owned;
    if (s.m_bInBlock && s.m_nCaptureMode == 0) {
        for (int i = 0; i < s.m_arrBlockObj.GetSize(); ++i)
            if (s.m_arrBlockObj[i])
                owned.push_back(static_cast<QdObject*>(s.m_arrBlockObj[i]));
    }
    s.m_arrBlockObj.RemoveAll();
    for (QdObject* obj : owned)
        delete obj;
}

}  // namespace

// --- Construction and reset ---------------------------------------------------------------

RadEvadData::RadEvadData()
    : m_pOrigin(nullptr),
      m_lstOrdPt(10),
      m_bInBlock(0),
      m_nCaptureMode(0),
      m_lstObjID(10),
      m_nObjCount(0),
      m_pIndex(nullptr),
      m_pOrdIndex(nullptr),
      m_nListenerToken(0)
{
    std::unique_ptr<RegistryIndex> index(new RegistryIndex);
    std::unique_ptr<OrdPtIndex> ordIndex(new OrdPtIndex);
    m_nListenerToken = QdAddDestroyListener(&OnHostDestroy, this);
    m_pIndex = index.release();
    m_pOrdIndex = ordIndex.release();
    Initialize();
}

RadEvadData::~RadEvadData()
{
    QdRemoveDestroyListener(m_nListenerToken);
    ReleaseOwnedCapture(*this);
    m_pOrigin = nullptr;
    delete m_pOrdIndex;
    delete m_pIndex;
}

void RadEvadData::Initialize()
{
    m_attr.Init();
    Access::RemoveAllOrdPt(*this);  // clears m_pOrigin too
    ReleaseOwnedCapture(*this);
    m_bInBlock = 0;
    m_nCaptureMode = 0;
    m_lstObjID.RemoveAll();
    m_pIndex->Clear();
    m_nObjCount = 0;
}

// --- Registry -----------------------------------------------------------------------------

std::int32_t RadEvadData::BuildObjIDMap(void* entity)
{
    if (!entity || !QdIsLiveObject(entity))
        return 0;
    RegistryIndex& ix = *m_pIndex;
    // IDs only grow: a counter set back by hand never makes an ID be issued twice.
    const std::int32_t last = std::max(m_nObjCount, ix.lastID);
    if (last >= INT32_MAX)
        return 0;
    const std::int32_t id = last + 1;

    PrepareDense(ix, id);
    ix.oldest.Reserve(ix.oldest.Size() + 1);
    std::int32_t* pOldest = ix.oldest.Find(entity);
    std::set<RegistryIndex::ExtraId>::iterator itExtra;
    if (pOldest)
        itExtra = ix.extra.insert(RegistryIndex::ExtraId{entity, id}).first;
    tagObjID entry{id, entity};
    POSITION pos = nullptr;
    try {
        pos = m_lstObjID.AddTail(entry);
    } catch (...) {
        if (pOldest)
            ix.extra.erase(itExtra);
        throw;
    }
    ix.dense.push_back(RegistryIndex::IdSlot{entity, pos});  // capacity reserved
    ++ix.denseLive;
    if (!pOldest)
        ix.oldest.Insert(entity, id);  // room reserved
    ix.lastID = id;
    m_nObjCount = id;
    return id;
}

void* RadEvadData::GetObjByID(std::int32_t id)
{
    if (id <= 0)
        return nullptr;
    return m_pIndex->ObjOf(id);
}

std::int32_t RadEvadData::GetIDByObj(void* entity)
{
    if (!entity)
        return -1;
    const std::int32_t* p = m_pIndex->oldest.Find(entity);
    return p ? *p : -1;
}

int RadEvadData::OnDelObj(std::int32_t id)
{
    if (id <= 0)
        return 0;
    RegistryIndex& ix = *m_pIndex;
    RegistryIndex::IdSlot* slot = ix.FindSlot(id);
    if (!slot)
        return 0;
    RemoveEntry(*this, ix, id, slot);
    return 1;
}

void Access::ForgetEntity(RadEvadData& s, const void* obj)
{
    RegistryIndex& ix = *s.m_pIndex;
    if (const std::int32_t* pOldest = ix.oldest.Find(obj)) {
        const std::int32_t oldestId = *pOldest;
        ix.oldest.Erase(obj);
        auto drop = [&](std::int32_t id) {
            if (RegistryIndex::IdSlot* slot = ix.FindSlot(id)) {
                s.m_lstObjID.RemoveAt(slot->pos);
                ClearSlot(ix, id);
            }
        };
        drop(oldestId);
        if (!ix.extra.empty()) {
            auto first = ix.extra.lower_bound(RegistryIndex::ExtraId{obj, INT32_MIN});
            auto last = first;
            for (; last != ix.extra.end() && last->pObj == obj; ++last)
                drop(last->nID);
            ix.extra.erase(first, last);
        }
    }
    if (!ix.captured.Empty() && ix.captured.Erase(obj)) {
        for (int i = 0; i < s.m_arrBlockObj.GetSize(); ++i)
            if (s.m_arrBlockObj[i] == obj)
                s.m_arrBlockObj[i] = nullptr;
    }
}

// --- Hand-over of new entities --------------------------------------------------------------

std::int32_t RadEvadData::OnDrawObj(void* entity, void* db)
{
    if (!entity || !db)
        return 0;
    QdObject* own = static_cast<QdObject*>(entity);
    CQdDataManager* pDb = static_cast<CQdDataManager*>(db);
    RegistryIndex& ix = *m_pIndex;

    // Capture mode 0: the entity goes to the block being defined only.
    if (m_bInBlock && m_nCaptureMode == 0) {
        try {
            AppendCaptured(*this, ix, own, false);
        } catch (...) {
            delete own;
        }
        return 0;
    }

    QDOBJECTID oid = 0;
    try {
        oid = pDb->AddToDatabase(own, 1);
    } catch (...) {
        oid = 0;
    }
    delete own;
    QdObject* stored = nullptr;
    try {
        if (!oid || !pDb->GetObjectA(oid, stored))
            stored = nullptr;
    } catch (...) {
        stored = nullptr;
    }
    if (!stored)
        return 0;  // a copy the database made stays there, unregistered

    std::int32_t id = 0;
    try {
        id = BuildObjIDMap(stored);
        if (id && m_bInBlock)
            AppendCaptured(*this, ix, stored, true);
    } catch (...) {
        if (id)
            OnDelObj(id);
        id = 0;
    }
    if (!id) {
        // No ID for it (the counter is exhausted, or memory ran out): the creation fails as a
        // whole and leaves no unreachable entity in the drawing.
        try {
            pDb->DeleteObject(oid);
        } catch (...) {
        }
    }
    return id;
}

// --- Attribute matching -------------------------------------------------------------------

int RadEvadData::MatchLayerID(void* db)
{
    if (!db || m_attr.strLayer.IsEmpty())
        return 1;
    QdLayer* layer = static_cast<CQdDataManager*>(db)->GetLayer(m_attr.strLayer);
    return layer ? static_cast<int>(layer->GetID()) : 1;
}

int RadEvadData::MatchLnStl(int lnStl)
{
    switch (lnStl) {
    case 2:
    case 3:
    case 4:
        return lnStl;
    default:
        return 1;
    }
}
