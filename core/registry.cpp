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

// An entity is to be destroyed soon: fetch its bucket of the entity-to-ID table.
void OnHostDestroyAhead(void* context, const QdObject* obj)
{
    Access::ForgetEntityAhead(*static_cast<const RadEvadData*>(context), obj);
}

// Gives back the dense vectors' spare capacity when it is large and mostly unused (memory
// follows the live entries). Only an optimisation: a failure to reallocate changes nothing.
template <class V>
void ShrinkIfSparse(V& v)
{
    if (v.capacity() <= kDenseSparseMin || v.capacity() / 4 < v.size())
        return;
    try {
        V smaller(v.begin(), v.end());
        v.swap(smaller);
    } catch (...) {
    }
}

void ReleaseSpare(RegistryIndex& ix)
{
    ShrinkIfSparse(ix.denseObj);
    ShrinkIfSparse(ix.densePos);
}

// Moves every live element of the dense vectors into the hash map and empties them. On failure
// (memory) the index is as it was.
void MoveDenseToSparse(RegistryIndex& ix)
{
    std::vector<std::int32_t> moved;
    try {
        moved.reserve(ix.denseLive);
        for (std::size_t k = ix.denseLead; k < ix.DenseSize(); ++k) {
            if (!ix.denseObj[k])
                continue;
            const std::int32_t id = static_cast<std::int32_t>(ix.base + static_cast<std::int64_t>(k));
            ix.sparse.emplace(id, RegistryIndex::IdSlot{ix.denseObj[k], ix.densePos[k]});
            moved.push_back(id);
        }
    } catch (...) {
        for (std::int32_t id : moved)
            ix.sparse.erase(id);
        throw;
    }
    ix.denseObj.clear();
    ix.densePos.clear();
    ix.denseLive = 0;
    ix.denseLead = 0;
    ReleaseSpare(ix);
}

// Makes the dense vectors ready to take id (greater than every ID in the index) with a
// push_back that cannot throw.
void PrepareDense(RegistryIndex& ix, std::int32_t id)
{
    if (ix.denseLive == 0) {
        ix.denseObj.clear();
        ix.densePos.clear();
        ix.denseLead = 0;
        ix.base = id;
    }
    const std::int64_t end = ix.base + static_cast<std::int64_t>(ix.DenseSize());
    const std::int64_t gap = static_cast<std::int64_t>(id) - end;
    if (gap > 0) {
        if (static_cast<std::size_t>(gap) <= std::max(ix.DenseSize(), kDenseMinGap)) {
            const std::size_t old = ix.DenseSize();
            const std::size_t size = old + static_cast<std::size_t>(gap);
            try {
                ix.densePos.resize(size, nullptr);
                ix.denseObj.resize(size, nullptr);
            } catch (...) {
                ix.densePos.resize(old);  // both as long as before (shrinking cannot fail)
                ix.denseObj.resize(old);
                throw;
            }
        } else {
            MoveDenseToSparse(ix);
            ix.base = id;
        }
    }
    if (ix.denseObj.size() == ix.denseObj.capacity())
        ix.denseObj.reserve(std::max<std::size_t>(16, ix.denseObj.size() * 2));
    if (ix.densePos.size() == ix.densePos.capacity())
        ix.densePos.reserve(std::max<std::size_t>(16, ix.densePos.size() * 2));
}

// Empties the element of id (which holds an entry) and keeps the dense vectors compact.
void ClearSlot(RegistryIndex& ix, std::int32_t id)
{
    const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - ix.base);
    if (off >= ix.DenseSize()) {
        ix.sparse.erase(id);
        return;
    }
    ix.denseObj[off] = nullptr;
    ix.densePos[off] = nullptr;
    --ix.denseLive;
    if (ix.denseLive == 0) {
        ix.denseObj.clear();
        ix.densePos.clear();
        ix.denseLead = 0;
        ReleaseSpare(ix);
        return;
    }
    while (ix.denseLead < ix.DenseSize() && !ix.denseObj[ix.denseLead])
        ++ix.denseLead;
    if (ix.denseLead >= kDenseTrimLead && ix.denseLead * 2 >= ix.DenseSize()) {
        const std::ptrdiff_t lead = static_cast<std::ptrdiff_t>(ix.denseLead);
        ix.denseObj.erase(ix.denseObj.begin(), ix.denseObj.begin() + lead);
        ix.densePos.erase(ix.densePos.begin(), ix.densePos.begin() + lead);
        ix.base += static_cast<std::int64_t>(ix.denseLead);
        ix.denseLead = 0;
        ReleaseSpare(ix);
    } else if (ix.DenseSize() >= kDenseSparseMin && ix.denseLive * 8 < ix.DenseSize() - ix.denseLead) {
        try {
            MoveDenseToSparse(ix);
        } catch (...) {
            // Only a matter of memory use; the index is whole either way.
        }
    }
}

// Removes the entry of id (of entity obj, at list position pos) from the list and the index.
void RemoveEntry(RadEvadData& s, RegistryIndex& ix, std::int32_t id, void* obj, POSITION pos)
{
    s.m_lstObjID.RemoveAt(pos);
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
    const bool bNew = bDatabaseEntity && !ix.captured.Find(obj);
    if (bNew)
        ix.captured.Insert(obj, 1);
    try {
        s.m_arrBlockObj.Add(obj);
    } catch (...) {
        if (bNew)
            ix.captured.Erase(obj);
        throw;
    }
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
    m_nListenerToken = QdAddDestroyListener(&OnHostDestroy, this, &OnHostDestroyAhead);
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

    // Every step that can fail comes before the list entry and is undone if appending it fails.
    PrepareDense(ix, id);
    const bool bFirst = !ix.oldest.Find(entity);
    std::set<RegistryIndex::ExtraId>::iterator itExtra;
    if (bFirst)
        ix.oldest.Insert(entity, id);
    else
        itExtra = ix.extra.insert(RegistryIndex::ExtraId{entity, id}).first;
    tagObjID entry{id, static_cast<QdObject*>(entity)};
    POSITION pos = nullptr;
    try {
        pos = m_lstObjID.AddTail(entry);
    } catch (...) {
        if (bFirst)
            ix.oldest.Erase(entity);
        else
            ix.extra.erase(itExtra);
        throw;
    }
    ix.denseObj.push_back(entity);  // capacity reserved
    ix.densePos.push_back(pos);
    ++ix.denseLive;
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
    return m_pIndex->oldest.Lookup(entity);  // -1 for null too: null is never registered
}

int RadEvadData::OnDelObj(std::int32_t id)
{
    if (id <= 0)
        return 0;
    RegistryIndex& ix = *m_pIndex;
    void* obj = nullptr;
    POSITION pos = nullptr;
    if (!ix.Locate(id, obj, pos))
        return 0;
    RemoveEntry(*this, ix, id, obj, pos);
    return 1;
}

void Access::ForgetEntityAhead(const RadEvadData& s, const void* obj)
{
    if (s.m_pIndex)
        s.m_pIndex->oldest.Prefetch(obj);
}

void Access::ForgetEntity(RadEvadData& s, const void* obj)
{
    RegistryIndex& ix = *s.m_pIndex;
    if (const std::int32_t* pOldest = ix.oldest.Find(obj)) {
        const std::int32_t oldestId = *pOldest;
        ix.oldest.Erase(obj);
        auto drop = [&](std::int32_t id) {
            void* entry = nullptr;
            POSITION pos = nullptr;
            if (ix.Locate(id, entry, pos)) {
                s.m_lstObjID.RemoveAt(pos);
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
