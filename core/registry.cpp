// RadEvadData: construction and reset, the object registry (IDs for the entities the library
// creates), the hand-over of new entities to the database or the block being captured, and the
// attribute matching of new entities.
//
// The registry (Registry, core/indexes.h) keeps m_lstObjID and its index and answers every
// lookup as a walk of the list from its head would, in constant time. Each instance listens to
// the host's destruction of entities and has its registry forget a destroyed entity at once, so
// no entry ever names a destroyed entity, even when a new object takes its address.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "core/indexes.h"
#include "core/state.h"

using radevad_detail::Access;
using radevad_detail::CaptureSet;
using radevad_detail::OrdPtIndex;
using radevad_detail::Registry;

// --- The registry -------------------------------------------------------------------------

namespace radevad_detail {

namespace {
constexpr std::size_t kDenseMinGap = 4096;     // gaps up to this many IDs stay in the vector
constexpr std::size_t kDenseTrimLead = 4096;   // leading empty slots worth trimming
constexpr std::size_t kDenseSparseMin = 65536; // a vector this long, 1/8 used, moves out

// Gives back a dense vector's spare capacity when it is large and mostly unused (memory
// follows the live entries). Only an optimisation: a failure to reallocate changes nothing.
template <class V>
void ShrinkIfSparse(V& v) noexcept
{
    if (v.capacity() <= kDenseSparseMin || v.capacity() / 4 < v.size())
        return;
    try {
        V smaller(v.begin(), v.end());
        v.swap(smaller);
    } catch (...) {
    }
}
}  // namespace

void Registry::ReleaseSpare() noexcept
{
    ShrinkIfSparse(m_denseObj);
    ShrinkIfSparse(m_densePos);
}

bool Registry::Locate(std::int32_t id, void*& obj, POSITION& pos) const
{
    const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - m_base);
    if (off < m_denseObj.size()) {
        obj = m_denseObj[off];
        pos = m_densePos[off];
        return obj != nullptr;
    }
    if (const IdSlot* slot = m_sparse.Find(id)) {
        obj = slot->pObj;
        pos = slot->pos;
        return true;
    }
    return false;
}

// Moves every live element of the dense vectors into the hash table and empties them. On
// failure (memory) the registry is as it was.
void Registry::MoveDenseToSparse()
{
    m_sparse.Reserve(m_sparse.Size() + m_nDenseLive);
    for (std::size_t k = m_nDenseLead; k < DenseSize(); ++k) {
        if (!m_denseObj[k])
            continue;
        const std::int32_t id = static_cast<std::int32_t>(m_base + static_cast<std::int64_t>(k));
        m_sparse.Insert(id, IdSlot{m_denseObj[k], m_densePos[k]});  // room reserved: no throw
    }
    m_denseObj.clear();
    m_densePos.clear();
    m_nDenseLive = 0;
    m_nDenseLead = 0;
    ReleaseSpare();
}

// Makes the dense vectors ready to take id (greater than every ID registered) with a push_back
// that cannot throw.
void Registry::PrepareDense(std::int32_t id)
{
    if (m_nDenseLive == 0) {
        m_denseObj.clear();
        m_densePos.clear();
        m_nDenseLead = 0;
        m_base = id;
    }
    const std::int64_t end = m_base + static_cast<std::int64_t>(DenseSize());
    const std::int64_t gap = static_cast<std::int64_t>(id) - end;
    if (gap > 0) {
        if (static_cast<std::size_t>(gap) <= std::max(DenseSize(), kDenseMinGap)) {
            const std::size_t old = DenseSize();
            const std::size_t size = old + static_cast<std::size_t>(gap);
            try {
                m_densePos.resize(size, nullptr);
                m_denseObj.resize(size, nullptr);
            } catch (...) {
                m_densePos.resize(old);  // both as long as before (shrinking cannot fail)
                m_denseObj.resize(old);
                throw;
            }
        } else {
            MoveDenseToSparse();
            m_base = id;
        }
    }
    if (m_denseObj.size() == m_denseObj.capacity())
        m_denseObj.reserve(std::max<std::size_t>(16, m_denseObj.size() * 2));
    if (m_densePos.size() == m_densePos.capacity())
        m_densePos.reserve(std::max<std::size_t>(16, m_densePos.size() * 2));
}

// Empties the element of id (which holds an entry) and keeps the dense vectors compact.
void Registry::ClearSlot(std::int32_t id) noexcept
{
    const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - m_base);
    if (off >= DenseSize()) {
        m_sparse.Erase(id);
        return;
    }
    m_denseObj[off] = nullptr;
    m_densePos[off] = nullptr;
    --m_nDenseLive;
    if (m_nDenseLive == 0) {
        m_denseObj.clear();
        m_densePos.clear();
        m_nDenseLead = 0;
        ReleaseSpare();
        return;
    }
    while (m_nDenseLead < DenseSize() && !m_denseObj[m_nDenseLead])
        ++m_nDenseLead;
    if (m_nDenseLead >= kDenseTrimLead && m_nDenseLead * 2 >= DenseSize()) {
        const std::ptrdiff_t lead = static_cast<std::ptrdiff_t>(m_nDenseLead);
        m_denseObj.erase(m_denseObj.begin(), m_denseObj.begin() + lead);
        m_densePos.erase(m_densePos.begin(), m_densePos.begin() + lead);
        m_base += static_cast<std::int64_t>(m_nDenseLead);
        m_nDenseLead = 0;
        ReleaseSpare();
    } else if (DenseSize() >= kDenseSparseMin && m_nDenseLive * 8 < DenseSize() - m_nDenseLead) {
        try {
            MoveDenseToSparse();
        } catch (...) {
            // Only a matter of memory use; the registry is whole either way.
        }
    }
}

std::int32_t Registry::Add(void* entity, std::int32_t counter)
{
    // IDs only grow: a counter set back by hand never makes an ID be issued twice.
    const std::int32_t last = std::max(counter, m_nLastID);
    if (last >= INT32_MAX)
        return 0;
    const std::int32_t id = last + 1;

    // Every step that can fail comes before the list entry and is undone if appending it fails.
    PrepareDense(id);
    std::int32_t* pOldest = m_oldest.Find(entity);
    std::set<ExtraId>::iterator itExtra;
    if (!pOldest)
        m_oldest.Insert(entity, id);
    else
        itExtra = m_extra.insert(ExtraId{entity, id}).first;
    tagObjID entry{id, static_cast<QdObject*>(entity)};
    POSITION pos = nullptr;
    try {
        pos = m_list.AddTail(entry);
    } catch (...) {
        if (!pOldest)
            m_oldest.Erase(entity);
        else
            m_extra.erase(itExtra);
        throw;
    }
    m_denseObj.push_back(entity);  // capacity reserved
    m_densePos.push_back(pos);
    ++m_nDenseLive;
    m_nLastID = id;
    return id;
}

bool Registry::Remove(std::int32_t id)
{
    void* obj = nullptr;
    POSITION pos = nullptr;
    if (id <= 0 || !Locate(id, obj, pos))
        return false;
    m_list.RemoveAt(pos);
    ClearSlot(id);
    std::int32_t* pOldest = m_oldest.Find(obj);
    if (pOldest && *pOldest == id) {
        auto it = m_extra.lower_bound(ExtraId{obj, INT32_MIN});
        if (it != m_extra.end() && it->pObj == obj) {
            *pOldest = it->nID;  // the next older ID takes over
            m_extra.erase(it);
        } else {
            m_oldest.Erase(obj);
        }
    } else {
        m_extra.erase(ExtraId{obj, id});
    }
    return true;
}

// Removes the list entry and the index element of id, if any (Forget's step).
void Registry::Drop(std::int32_t id) noexcept
{
    void* obj = nullptr;
    POSITION pos = nullptr;
    if (Locate(id, obj, pos)) {
        m_list.RemoveAt(pos);
        ClearSlot(id);
    }
}

void Registry::Forget(const void* entity) noexcept
{
    const std::int32_t* pOldest = m_oldest.Find(entity);
    if (!pOldest)
        return;
    const std::int32_t oldestId = *pOldest;
    m_oldest.Erase(entity);
    Drop(oldestId);
    if (!m_extra.empty()) {
        auto first = m_extra.lower_bound(ExtraId{entity, INT32_MIN});
        auto last = first;
        for (; last != m_extra.end() && last->pObj == entity; ++last)
            Drop(last->nID);
        m_extra.erase(first, last);
    }
}

void Registry::Clear() noexcept
{
    m_list.RemoveAll();
    std::vector<void*, TableAllocator<void*>>().swap(m_denseObj);
    std::vector<POSITION, TableAllocator<POSITION>>().swap(m_densePos);
    m_base = 1;
    m_nDenseLive = 0;
    m_nDenseLead = 0;
    m_sparse.Clear();
    m_oldest.Clear();
    m_extra.clear();
    m_nLastID = 0;
}

}  // namespace radevad_detail

// --- Capture and destruction ----------------------------------------------------------------

void radevad_detail::DeleteCapturedEntities(RadEvadData& s)
{
    std::vector<QdObject*> owned;
    for (int i = 0; i < s.m_arrBlockObj.GetSize(); ++i)
        if (s.m_arrBlockObj[i])
            owned.push_back(static_cast<QdObject*>(s.m_arrBlockObj[i]));
    s.m_arrBlockObj.RemoveAll();
    for (QdObject* obj : owned)
        delete obj;
}

namespace {

void OnHostDestroy(void* context, const QdObject* obj)
{
    Access::ForgetEntity(*static_cast<RadEvadData*>(context), obj);
}

// An entity is to be destroyed soon: fetch what forgetting it reads.
void OnHostDestroyAhead(void* context, const QdObject* obj)
{
    Access::ForgetEntityAhead(*static_cast<const RadEvadData*>(context), obj);
}

// Appends obj to m_arrBlockObj. The first entity of a capture starts the set of captured
// database entities afresh; each one is recorded with its place in the list.
void AppendCaptured(RadEvadData& s, CaptureSet& captured, void* obj, bool bDatabaseEntity)
{
    if (s.m_arrBlockObj.GetSize() == 0)
        captured.entities.Clear();
    const bool bNew = bDatabaseEntity && !captured.entities.Find(obj);
    if (bNew)
        captured.entities.Insert(obj, s.m_arrBlockObj.GetSize());
    try {
        s.m_arrBlockObj.Add(obj);
    } catch (...) {
        if (bNew)
            captured.entities.Erase(obj);
        throw;
    }
}

// Deletes the entities a mode-0 capture in progress still owns (they are in no database and
// nothing else would ever free them), then empties the capture list. The pointers leave the list
// before anything is deleted.
void ReleaseOwnedCapture(RadEvadData& s)
{
    if (s.m_bInBlock && s.m_nCaptureMode == 0)
        radevad_detail::DeleteCapturedEntities(s);
    else
        s.m_arrBlockObj.RemoveAll();
}

}  // namespace

void Access::ForgetEntityAhead(const RadEvadData& s, const void* obj)
{
    if (s.m_pRegistry)
        s.m_pRegistry->FetchAhead(obj);
}

void Access::ForgetEntity(RadEvadData& s, const void* obj)
{
    s.m_pRegistry->Forget(obj);
    CaptureSet& captured = *s.m_pCaptured;
    if (captured.entities.Empty())
        return;
    const std::int32_t* at = captured.entities.Find(obj);
    if (!at)
        return;
    const int place = *at;
    captured.entities.Erase(obj);
    if (place < s.m_arrBlockObj.GetSize() && s.m_arrBlockObj[place] == obj) {
        s.m_arrBlockObj[place] = nullptr;
        return;
    }
    // The list is not as the capture left it (it was emptied, or its owner changed it): its
    // slots that hold obj are looked for.
    for (int i = 0; i < s.m_arrBlockObj.GetSize(); ++i)
        if (s.m_arrBlockObj[i] == obj)
            s.m_arrBlockObj[i] = nullptr;
}

// --- Construction and reset ---------------------------------------------------------------

RadEvadData::RadEvadData()
    : m_pOrigin(nullptr),
      m_lstOrdPt(10),
      m_bInBlock(0),
      m_nCaptureMode(0),
      m_lstObjID(10),
      m_nObjCount(0),
      m_pRegistry(nullptr),
      m_pOrdIndex(nullptr),
      m_pCaptured(nullptr),
      m_nListenerToken(0)
{
    std::unique_ptr<Registry> registry(new Registry(m_lstObjID));
    std::unique_ptr<OrdPtIndex> ordIndex(new OrdPtIndex);
    std::unique_ptr<CaptureSet> captured(new CaptureSet);
    m_nListenerToken = QdAddDestroyListener(&OnHostDestroy, this, &OnHostDestroyAhead);
    m_pRegistry = registry.release();
    m_pOrdIndex = ordIndex.release();
    m_pCaptured = captured.release();
    Initialize();
}

RadEvadData::~RadEvadData()
{
    QdRemoveDestroyListener(m_nListenerToken);
    ReleaseOwnedCapture(*this);
    m_pOrigin = nullptr;
    delete m_pCaptured;
    delete m_pOrdIndex;
    delete m_pRegistry;
}

void RadEvadData::Initialize()
{
    m_attr.Init();
    Access::RemoveAllOrdPt(*this);  // clears m_pOrigin too
    ReleaseOwnedCapture(*this);
    m_pCaptured->entities.Clear();
    m_bInBlock = 0;
    m_nCaptureMode = 0;
    m_pRegistry->Clear();  // empties m_lstObjID
    m_nObjCount = 0;
}

// --- Registry -----------------------------------------------------------------------------

std::int32_t RadEvadData::BuildObjIDMap(void* entity)
{
    if (!entity || !QdIsLiveObject(entity))
        return 0;
    const std::int32_t id = m_pRegistry->Add(entity, m_nObjCount);
    if (id)
        m_nObjCount = id;
    return id;
}

// The two lookups start a cache line each. Their instructions are a few dozen and a lookup among
// entities in the cache costs about 3 ns, so where the code before them happens to end them
// decides a cycle of it: placed as they fell, the same instructions were measured 10 % slower
// after unrelated code above them changed (bench_lookup, docs/performance.md).
__attribute__((aligned(64))) void* RadEvadData::GetObjByID(std::int32_t id)
{
    return m_pRegistry->EntityOf(id);
}

__attribute__((aligned(64))) std::int32_t RadEvadData::GetIDByObj(void* entity)
{
    return m_pRegistry->OldestIdOf(entity);
}

int RadEvadData::OnDelObj(std::int32_t id) { return m_pRegistry->Remove(id) ? 1 : 0; }

// --- Hand-over of new entities --------------------------------------------------------------

std::int32_t RadEvadData::OnDrawObj(void* entity, void* db)
{
    if (!entity || !db)
        return 0;
    QdObject* own = static_cast<QdObject*>(entity);
    CQdDataManager* pDb = static_cast<CQdDataManager*>(db);
    CaptureSet& captured = *m_pCaptured;

    // Capture mode 0: the entity goes to the block being defined only.
    if (m_bInBlock && m_nCaptureMode == 0) {
        try {
            AppendCaptured(*this, captured, own, false);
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
    // The stored entity is fetched before the library's own is deleted, so that the registry's
    // bucket for the new address comes into the cache while the deletion runs. The order does
    // not change what happens: the own entity is deleted whatever the fetch gives.
    QdObject* stored = nullptr;
    try {
        if (!oid || !pDb->GetObjectA(oid, stored))
            stored = nullptr;
    } catch (...) {
        stored = nullptr;
    }
    if (stored)
        m_pRegistry->FetchAhead(stored);
    delete own;
    if (!stored)
        return 0;  // a copy the database made stays there, unregistered

    std::int32_t id = 0;
    try {
        id = BuildObjIDMap(stored);
        if (id && m_bInBlock)
            AppendCaptured(*this, captured, stored, true);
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
