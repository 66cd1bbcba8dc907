// The host drawing database: entity storage by object identifier, class lists and iterators,
// the layer, word-style and block-definition tables, batches, restoring and the active database.
#include "host/qddatabase.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/qderror.h"
#include "host/qdshow.h"
#include "platform/fault.h"

namespace {

// The entity dictionary, in its fixed order.
const QdRuntimeClass* const kEntDic[] = {
    &QdLine::classQdLine,       &QdCircle::classQdCircle, &QdSText::classQdSText,
    &CQdPointE::classCQdPointE, &QdLeader::classQdLeader, &CQdImage::classCQdImage,
    &QdBlockRef::classQdBlockRef,
};
constexpr int kEntDicSize = static_cast<int>(sizeof(kEntDic) / sizeof(kEntDic[0]));

int DicIndex(const QdRuntimeClass* cls)
{
    for (int i = 0; i < kEntDicSize; ++i)
        if (kEntDic[i] == cls)
            return i;
    return -1;
}

constexpr std::uint64_t kMaxObjectId = 0xFFFFFFFFull;
// How far ahead a walk of every entity fetches the entity it will visit.
constexpr std::size_t kWalkAhead = 8;
constexpr std::uint64_t kMaxTableId = 0xFFFFFFFFull;

// The databases that exist, so that an entity's destructor only reaches a live one.
std::unordered_set<const CQdDataManager*>& LiveDatabases()
{
    static auto* s = new std::unordered_set<const CQdDataManager*>;  // never destroyed
    return *s;
}

CQdDataManager* g_activeDb = nullptr;

// The database destroy listeners; a removed one keeps its place (fn null) while a dispatch runs.
struct DbListener {
    int token;
    QdDatabaseDestroyListener fn;
    void* context;
};
std::vector<DbListener>& DbListeners()
{
    static auto* v = new std::vector<DbListener>;  // never destroyed: databases may outlive it
    return *v;
}
int g_nextDbListenerToken = 1;
int g_dbListenerDispatch = 0;
bool g_dbListenerRemoved = false;

void NotifyDatabaseDestroy(const CQdDataManager* db)
{
    std::vector<DbListener>& v = DbListeners();
    if (v.empty())
        return;
    ++g_dbListenerDispatch;
    for (std::size_t i = 0; i < v.size(); ++i) {  // by index: a listener may add listeners
        const DbListener l = v[i];
        if (l.fn)
            l.fn(l.context, db);
    }
    if (--g_dbListenerDispatch == 0 && g_dbListenerRemoved) {
        v.erase(std::remove_if(v.begin(), v.end(), [](const DbListener& l) { return !l.fn; }), v.end());
        g_dbListenerRemoved = false;
    }
}

// The stored entity of the same class takes other's state.
void AssignEntity(int cls, QdObject* stored, const QdObject* other)
{
    switch (cls) {
    case 0: *static_cast<QdLine*>(stored) = *static_cast<const QdLine*>(other); break;
    case 1: *static_cast<QdCircle*>(stored) = *static_cast<const QdCircle*>(other); break;
    case 2: *static_cast<QdSText*>(stored) = *static_cast<const QdSText*>(other); break;
    case 3: *static_cast<CQdPointE*>(stored) = *static_cast<const CQdPointE*>(other); break;
    case 4: *static_cast<QdLeader*>(stored) = *static_cast<const QdLeader*>(other); break;
    case 5: *static_cast<CQdImage*>(stored) = *static_cast<const CQdImage*>(other); break;
    case 6: *static_cast<QdBlockRef*>(stored) = *static_cast<const QdBlockRef*>(other); break;
    default: break;
    }
}

}  // namespace

// The exchangeable content of a database.
struct DbContent {
    struct ClassList {
        std::vector<QDOBJECTID> ids;  // in order of adding; deleted ones stay as holes
        std::size_t holes = 0;
    };

    // Entities by identifier: a flat array while the identifiers are dense (the usual case: they
    // are issued one after the other), and a map for identifiers far beyond it, which only a
    // restored database with sparse identifiers has. The array never grows beyond a small
    // multiple of the number of entities, so no identifier makes it allocate without bound.
    std::vector<QdObject*> slots;
    std::unordered_map<QDOBJECTID, QdObject*> overflow;
    QDOBJECTID overflowMax = 0;
    ClassList lists[kEntDicSize];
    std::uint64_t nextObj = 1;

    std::vector<std::unique_ptr<QdLayer>> layers;
    std::unordered_map<unsigned int, QdLayer*> layerById;
    std::unordered_map<std::string, QdLayer*> layerByName;
    std::uint64_t nextLayer = 1;

    std::vector<std::unique_ptr<CWordStyle>> styles;
    std::uint64_t nextStyle = 1;

    std::vector<std::unique_ptr<QdBlockDef>> defs;
    std::unordered_map<std::uint32_t, QdBlockDef*> defById;
    std::uint64_t nextDef = 1;
    std::size_t defWalk = 0;  // index of the definition GetNextBlockDef gives

    QdObject* Lookup(QDOBJECTID id) const
    {
        if (id < slots.size())
            return slots[id];
        if (overflow.empty())
            return nullptr;
        auto it = overflow.find(id);
        return it == overflow.end() ? nullptr : it->second;
    }

    std::size_t DenseBound(std::size_t live) const { return 2 * slots.size() + 4 * (live + 1) + 4096; }

    void MigrateOverflow()
    {
        overflowMax = 0;
        for (auto it = overflow.begin(); it != overflow.end();) {
            if (it->first < slots.size()) {
                slots[it->first] = it->second;
                it = overflow.erase(it);
            } else {
                overflowMax = std::max(overflowMax, it->first);
                ++it;
            }
        }
    }

    // Places obj under id; live is the number of entities stored before it.
    void Place(QDOBJECTID id, QdObject* obj, std::size_t live)
    {
        if (id < slots.size()) {
            slots[id] = obj;
            return;
        }
        if (id < DenseBound(live)) {
            slots.resize(static_cast<std::size_t>(id) + 1, nullptr);
            slots[id] = obj;
            if (!overflow.empty())
                MigrateOverflow();
            return;
        }
        overflow[id] = obj;
        overflowMax = std::max(overflowMax, id);
        if (overflowMax < DenseBound(live + 1)) {
            slots.resize(static_cast<std::size_t>(overflowMax) + 1, nullptr);
            MigrateOverflow();
        }
    }

    void Erase(QDOBJECTID id)
    {
        if (id < slots.size())
            slots[id] = nullptr;
        else
            overflow.erase(id);
    }

    void AddLayerEntry(std::unique_ptr<QdLayer> layer)
    {
        QdLayer* p = layer.get();
        layers.push_back(std::move(layer));
        layerById[p->GetID()] = p;
        layerByName[p->GetName().str()] = p;
    }

    QdLayer* LayerByName(const std::string& name) const
    {
        auto it = layerByName.find(name);
        return it == layerByName.end() ? nullptr : it->second;
    }

    QdLayer* LayerById(unsigned int id) const
    {
        auto it = layerById.find(id);
        return it == layerById.end() ? nullptr : it->second;
    }

    CWordStyle* StyleById(unsigned int id) const
    {
        for (const auto& s : styles)
            if (s->GetID() == id)
                return s.get();
        return nullptr;
    }

    CWordStyle* StyleByName(const std::string& name) const
    {
        for (const auto& s : styles)
            if (s->GetName().str() == name)
                return s.get();
        return nullptr;
    }

    QdBlockDef* DefById(std::uint32_t id) const
    {
        auto it = defById.find(id);
        return it == defById.end() ? nullptr : it->second;
    }

    void AddDefEntry(std::unique_ptr<QdBlockDef> def)
    {
        defs.reserve(defs.size() + 1);
        defById[def->GetID()] = def.get();
        defs.push_back(std::move(def));
    }
};

struct CQdDataManager::Impl {
    DbContent c;
    std::vector<QdIterator*> iters;  // open walks of this database
    int walks = 0;                   // ForEachEntity calls in progress

    bool WalkOpen() const { return !iters.empty() || walks > 0; }

    void MaybeCompactAll()
    {
        for (int li = 0; li < kEntDicSize; ++li)
            MaybeCompact(li);
    }

    // Drops the holes of a class list once they are many and no walk stands on the list.
    void MaybeCompact(int li)
    {
        DbContent::ClassList& l = c.lists[li];
        if (WalkOpen() || l.holes < 64 || l.holes * 2 < l.ids.size())
            return;
        std::size_t out = 0;
        for (QDOBJECTID id : l.ids)
            if (c.Lookup(id))
                l.ids[out++] = id;
        l.ids.resize(out);
        l.holes = 0;
    }

    // Stores obj (of dictionary class li) under id. Throws only on memory exhaustion, and then
    // leaves obj stored nowhere.
    static void Store(CQdDataManager& db, QdObject* obj, QDOBJECTID id, int li)
    {
        DbContent& c = db.m_impl->c;
        c.lists[li].ids.push_back(id);
        try {
            c.Place(id, obj, db.m_nEntities);
        } catch (...) {
            c.lists[li].ids.pop_back();
            throw;
        }
        obj->SetObjectID(id);
        obj->SetDatabase(&db);
        ++db.m_nEntities;
        if (db.m_pShow)
            db.m_pShow->OnAdd(obj);
    }

    // Forgets the stored entity obj of id (display unit first); does not destroy it.
    static void Unstore(CQdDataManager& db, QdObject* obj, QDOBJECTID id)
    {
        Impl& im = *db.m_impl;
        if (db.m_pShow)
            db.m_pShow->OnRemove(obj);
        im.c.Erase(id);
        --db.m_nEntities;
        obj->SetDatabase(nullptr);
        // Inside ~QdObject the class is already QdObject: the hole then goes uncounted, which
        // only delays the compaction of its list.
        const int li = DicIndex(obj->GetRuntimeClass());
        if (li >= 0) {
            ++im.c.lists[li].holes;
            im.MaybeCompact(li);
        }
    }

    // Destroys every entity and table entry of the content (display units first).
    static void DestroyContent(CQdDataManager& db)
    {
        Impl& im = *db.m_impl;
        DbContent& c = im.c;
        std::vector<QdObject*> doomed;
        doomed.reserve(db.m_nEntities);
        for (int li = 0; li < kEntDicSize; ++li) {
            for (QDOBJECTID id : c.lists[li].ids) {
                QdObject* obj = c.Lookup(id);
                if (!obj)
                    continue;
                if (db.m_pShow)
                    db.m_pShow->OnRemove(obj);
                obj->SetDatabase(nullptr);
                doomed.push_back(obj);
            }
            c.lists[li].holes = c.lists[li].ids.size();
        }
        std::fill(c.slots.begin(), c.slots.end(), nullptr);
        c.overflow.clear();
        c.overflowMax = 0;
        db.m_nEntities = 0;
        if (!im.WalkOpen())
            for (auto& l : c.lists) {
                l.ids.clear();
                l.holes = 0;
            }
        // Entities many at once: each is announced a few ahead of its destruction, so that the
        // cache misses of destroying it (its memory, its live-table slot, what the listeners
        // keep of it) overlap with the work on the ones before.
        constexpr std::size_t kAhead = 16;
        for (std::size_t k = 0; k < doomed.size(); ++k) {
            if (k + kAhead < doomed.size())
                QdAnnounceDestroy(doomed[k + kAhead]);
            delete doomed[k];
        }
        c.defs.clear();
        c.defById.clear();
        c.defWalk = 0;
        c.layers.clear();
        c.layerById.clear();
        c.layerByName.clear();
        c.styles.clear();
    }
};

// --- QdIterator ------------------------------------------------------------------------------

QdIterator::QdIterator(const CQdDataManager* db, const QdRuntimeClass* cls) : m_pDb(db), m_pClass(cls)
{
    if (m_pDb) {
        m_nList = DicIndex(cls);
        m_pDb->m_impl->MaybeCompactAll();
        m_pDb->m_impl->iters.push_back(this);
    }
    First();
}

QdIterator::~QdIterator()
{
    if (!m_pDb)
        return;
    auto& v = m_pDb->m_impl->iters;
    auto it = std::find(v.begin(), v.end(), this);
    if (it != v.end())
        v.erase(it);
}

void QdIterator::SkipHoles()
{
    if (!m_pDb || m_nList < 0)
        return;
    const DbContent& c = m_pDb->m_impl->c;
    const std::vector<QDOBJECTID>& ids = c.lists[m_nList].ids;
    while (m_nPos < m_nEnd && !c.Lookup(ids[m_nPos]))
        ++m_nPos;
}

void QdIterator::First()
{
    m_nPos = 0;
    m_nEnd = (m_pDb && m_nList >= 0) ? m_pDb->m_impl->c.lists[m_nList].ids.size() : 0;
    SkipHoles();
}

void QdIterator::Next()
{
    if (m_nPos < m_nEnd)
        ++m_nPos;
    SkipHoles();
}

int QdIterator::IsDone() const
{
    return (!m_pDb || m_nPos >= m_nEnd) ? 1 : 0;
}

QdObject* QdIterator::CurrentItem() const
{
    if (IsDone())
        return nullptr;
    const DbContent& c = m_pDb->m_impl->c;
    return c.Lookup(c.lists[m_nList].ids[m_nPos]);
}

QdIteratorPtr::~QdIteratorPtr() { Release(); }

QdIteratorPtr& QdIteratorPtr::operator=(QdIterator* it)
{
    if (it != m_p) {
        Release();
        m_p = it;
    }
    return *this;
}

void QdIteratorPtr::Release()
{
    delete m_p;
    m_p = nullptr;
}

// --- QdBlockDef ------------------------------------------------------------------------------

QdBlockDef::QdBlockDef(const QdBlockDef& other) : CTabEnt(other), m_ptBase(other.m_ptBase)
{
    m_objects.reserve(other.m_objects.size());
    for (const auto& o : other.m_objects) {
        std::unique_ptr<QdObject> copy(o->Clone());
        if (copy)
            m_objects.push_back(std::move(copy));
    }
}

QdBlockDef& QdBlockDef::operator=(const QdBlockDef& other)
{
    if (this == &other)
        return *this;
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
    m_ptBase = other.m_ptBase;
    m_objects.swap(copies);
    return *this;
}

QdBlockDef::~QdBlockDef() = default;

int QdBlockDef::AddObject(QdObject* entity, int mode)
{
    if (QdFaultHit("QdBlockDef::AddObject")) {
        QdSetLastError("QdBlockDef::AddObject: failed (injected fault)");
        return 0;
    }
    if (!entity) {
        QdSetLastError("QdBlockDef::AddObject: no entity given");
        return 0;
    }
    if (mode == 0) {
        // Taking over an entity that a database stores would leave it with two owners.
        CQdDataManager* db = entity->GetDatabase();
        if (db && entity->GetObjectID() && LiveDatabases().count(db) &&
            db->GetObject(entity->GetObjectID()) == entity) {
            QdSetLastError("QdBlockDef::AddObject: the entity is stored in a database (taking it over would give it two owners)");
            return 0;
        }
        m_objects.reserve(m_objects.size() + 1);
        m_objects.emplace_back(entity);
        entity->SetDatabase(m_pDb);
        return 1;
    }
    std::unique_ptr<QdObject> copy(entity->Clone());
    if (!copy) {
        QdSetLastError("QdBlockDef::AddObject: the entity cannot be copied");
        return 0;
    }
    copy->SetDatabase(m_pDb);
    m_objects.push_back(std::move(copy));
    return 1;
}

QdObject* QdBlockDef::GetObjectAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_objects.size())
        return nullptr;
    return m_objects[static_cast<std::size_t>(index)].get();
}

void QdBlockDef::SetDatabase(CQdDataManager* db)
{
    m_pDb = db;
    for (auto& o : m_objects)
        o->SetDatabase(db);
}

// --- CQdDataManager: life --------------------------------------------------------------------

CQdDataManager::CQdDataManager()
{
    if (QdFaultHit("CQdDataManager::CQdDataManager") &&
        (QdSetLastError("CQdDataManager::CQdDataManager: failed (injected fault)"), true))
        throw QdHostError("CQdDataManager::CQdDataManager failed");
    m_impl.reset(new Impl);
    auto layer = std::make_unique<QdLayer>();
    layer->SetName("\xCD\xBC\xB2\xE3" /* 图层 */);
    layer->SetID(1);
    m_impl->c.AddLayerEntry(std::move(layer));
    m_impl->c.nextLayer = 2;
    m_nCurLayer = 1;
    LiveDatabases().insert(this);
}

CQdDataManager::~CQdDataManager()
{
    NotifyDatabaseDestroy(this);
    LiveDatabases().erase(this);
    if (g_activeDb == this)
        g_activeDb = nullptr;
    if (m_pShow)
        SetShow(nullptr);
    for (QdIterator* it : m_impl->iters) {
        it->m_pDb = nullptr;
        it->m_nList = -1;
    }
    m_impl->iters.clear();
    Impl::DestroyContent(*this);
}

int QdAddDatabaseDestroyListener(QdDatabaseDestroyListener fn, void* context)
{
    if (!fn)
        return 0;
    DbListeners().push_back(DbListener{g_nextDbListenerToken, fn, context});
    return g_nextDbListenerToken++;
}

void QdRemoveDatabaseDestroyListener(int token)
{
    std::vector<DbListener>& v = DbListeners();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].token != token || !v[i].fn)
            continue;
        if (g_dbListenerDispatch > 0) {
            v[i].fn = nullptr;  // dropped when the dispatch ends
            g_dbListenerRemoved = true;
        } else {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

void CQdDataManager::SetActiveDataManager(CQdDataManager* db) { g_activeDb = db; }

CQdDataManager* CQdDataManager::GetActiveDataManager() { return g_activeDb; }

void CQdDataManager::SetShow(CShow* show)
{
    if (show == m_pShow)
        return;
    CShow* old = m_pShow;
    m_pShow = nullptr;
    if (old && old->GetDatabase() == this)
        old->Attach(nullptr);
    if (show) {
        m_pShow = show;
        if (show->GetDatabase() != this)
            show->Attach(this);
    }
}

void CQdDataManager::ForgetDestroyed(QdObject* obj)
{
    CQdDataManager* db = obj->GetDatabase();
    if (!db || !LiveDatabases().count(db))
        return;
    const QDOBJECTID id = obj->GetObjectID();
    if (db->m_impl->c.Lookup(id) != obj)
        return;
    Impl::Unstore(*db, obj, id);
}

// --- CQdDataManager: entities ----------------------------------------------------------------

QDOBJECTID CQdDataManager::AddToDatabase(QdObject* entity, int mode)
{
    if (QdFaultHit("CQdDataManager::AddToDatabase")) {
        QdSetLastError("CQdDataManager::AddToDatabase: failed (injected fault)");
        return 0;
    }
    if (!entity) {
        QdSetLastError("CQdDataManager::AddToDatabase: no entity given");
        return 0;
    }
    const int li = DicIndex(entity->GetRuntimeClass());
    if (li < 0) {
        QdSetLastError("CQdDataManager::AddToDatabase: an entity of class %s is not one a database stores",
                       entity->GetRuntimeClass()->m_lpszClassName);
        return 0;
    }
    DbContent& c = m_impl->c;
    if (c.nextObj > kMaxObjectId) {
        QdSetLastError("CQdDataManager::AddToDatabase: every object identifier has been issued");
        return 0;
    }
    std::unique_ptr<QdObject> copy(entity->Clone());
    if (!copy || copy->GetRuntimeClass() != entity->GetRuntimeClass()) {
        QdSetLastError("CQdDataManager::AddToDatabase: the entity cannot be copied");
        return 0;
    }
    // The identifier is used up even if storing fails, so that it is never issued twice.
    const QDOBJECTID id = static_cast<QDOBJECTID>(c.nextObj++);
    Impl::Store(*this, copy.get(), id, li);
    copy.release();
    return id;
}

BOOL CQdDataManager::GetObjectA(QDOBJECTID id, QdObject*& entity) const
{
    if (QdFaultHit("CQdDataManager::GetObjectA")) {
        QdSetLastError("CQdDataManager::GetObjectA: failed (injected fault)");
        return FALSE;
    }
    QdObject* obj = m_impl->c.Lookup(id);
    if (!obj)
        return FALSE;
    entity = obj;
    return TRUE;
}

QdObject* CQdDataManager::GetObject(QDOBJECTID id) const { return m_impl->c.Lookup(id); }

int CQdDataManager::DeleteObject(QDOBJECTID id)
{
    if (QdFaultHit("CQdDataManager::DeleteObject")) {
        QdSetLastError("CQdDataManager::DeleteObject: failed (injected fault)");
        return 0;
    }
    QdObject* obj = m_impl->c.Lookup(id);
    if (!obj) {
        QdSetLastError("CQdDataManager::DeleteObject: no entity has object identifier %lu",
                       static_cast<unsigned long>(id));
        return 0;
    }
    Impl::Unstore(*this, obj, id);
    delete obj;
    return 1;
}

int CQdDataManager::ModifyObject(QDOBJECTID id, QdObject* entity, int mode)
{
    if (QdFaultHit("CQdDataManager::ModifyObject")) {
        QdSetLastError("CQdDataManager::ModifyObject: failed (injected fault)");
        return 0;
    }
    QdObject* stored = m_impl->c.Lookup(id);
    if (!stored || !entity) {
        if (!stored)
            QdSetLastError("CQdDataManager::ModifyObject: no entity has object identifier %lu",
                           static_cast<unsigned long>(id));
        else
            QdSetLastError("CQdDataManager::ModifyObject: no entity given");
        return 0;
    }
    if (entity != stored) {
        if (entity->GetRuntimeClass() != stored->GetRuntimeClass()) {
            QdSetLastError("CQdDataManager::ModifyObject: a %s cannot replace the %s of object identifier %lu",
                           entity->GetRuntimeClass()->m_lpszClassName,
                           stored->GetRuntimeClass()->m_lpszClassName, static_cast<unsigned long>(id));
            return 0;
        }
        AssignEntity(DicIndex(stored->GetRuntimeClass()), stored, entity);
    }
    if (m_pShow)
        m_pShow->Redraw(stored);
    return 1;
}

int CQdDataManager::StartModify(int mode)
{
    if (QdFaultHit("CQdDataManager::StartModify")) {
        QdSetLastError("CQdDataManager::StartModify: failed (injected fault)");
        return 0;
    }
    return ++m_nModifyLevel;
}

int CQdDataManager::EndModify()
{
    if (QdFaultHit("CQdDataManager::EndModify")) {
        QdSetLastError("CQdDataManager::EndModify: failed (injected fault)");
        return 0;
    }
    if (m_nModifyLevel > 0)
        --m_nModifyLevel;
    return m_nModifyLevel;
}

int CQdDataManager::GetEntDicSize() const { return kEntDicSize; }

const QdRuntimeClass* CQdDataManager::GetEntDicAt(int& index) const
{
    if (index < 0 || index >= kEntDicSize)
        return nullptr;
    return kEntDic[index];
}

QdIterator* CQdDataManager::CreateIterator(const QdRuntimeClass* cls) const
{
    if (QdFaultHit("CQdDataManager::CreateIterator")) {
        QdSetLastError("CQdDataManager::CreateIterator: failed (injected fault)");
        return nullptr;
    }
    if (!cls) {
        QdSetLastError("CQdDataManager::CreateIterator: no class given");
        return nullptr;
    }
    return new QdIterator(this, cls);
}

void CQdDataManager::ForEachEntity(const std::function<void(QdObject*)>& fn) const
{
    Impl& im = *m_impl;
    ++im.walks;
    try {
        for (int li = 0; li < kEntDicSize; ++li) {
            const std::size_t end = im.c.lists[li].ids.size();
            for (std::size_t i = 0; i < end; ++i) {
                // The entities of a class lie scattered among those of the others: fetching one
                // a few places ahead hides the memory's latency from the walk (the display and
                // every writer walk the whole drawing).
                if (i + kWalkAhead < end)
                    if (QdObject* ahead = im.c.Lookup(im.c.lists[li].ids[i + kWalkAhead])) {
                        __builtin_prefetch(ahead);  // an entity spans two cache lines at least
                        __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
                    }
                QdObject* obj = im.c.Lookup(im.c.lists[li].ids[i]);
                if (obj)
                    fn(obj);
            }
        }
    } catch (...) {
        --im.walks;
        throw;
    }
    --im.walks;
}

void CQdDataManager::Clear()
{
    Impl::DestroyContent(*this);
    m_nCurLayer = 0;
    m_nCurWSID = 0;
}

// --- Layers ----------------------------------------------------------------------------------

unsigned int CQdDataManager::AddLayer(QdLayer* layer)
{
    if (QdFaultHit("CQdDataManager::AddLayer")) {
        QdSetLastError("CQdDataManager::AddLayer: failed (injected fault)");
        return 0;
    }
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
    if (c.nextLayer > kMaxTableId) {
        QdSetLastError("CQdDataManager::AddLayer: every layer ID has been issued");
        return 0;
    }
    auto copy = std::make_unique<QdLayer>(*layer);
    const unsigned int id = static_cast<unsigned int>(c.nextLayer);
    copy->SetID(id);
    c.AddLayerEntry(std::move(copy));
    c.nextLayer = static_cast<std::uint64_t>(id) + 1;
    return id;
}

QdLayer* CQdDataManager::GetLayer(const char* name) const
{
    if (QdFaultHit("CQdDataManager::GetLayer")) {
        QdSetLastError("CQdDataManager::GetLayer: failed (injected fault)");
        return nullptr;
    }
    if (!name)
        return nullptr;
    return m_impl->c.LayerByName(name);
}

QdLayer* CQdDataManager::GetLayer(unsigned int& id) const
{
    if (QdFaultHit("CQdDataManager::GetLayer")) {
        QdSetLastError("CQdDataManager::GetLayer: failed (injected fault)");
        return nullptr;
    }
    return m_impl->c.LayerById(id);
}

QdLayer* CQdDataManager::FindLayer(unsigned int id) const { return m_impl->c.LayerById(id); }

int CQdDataManager::ModifyLayer(std::uint32_t& id, QdLayer& layer)
{
    if (QdFaultHit("CQdDataManager::ModifyLayer")) {
        QdSetLastError("CQdDataManager::ModifyLayer: failed (injected fault)");
        return 0;
    }
    DbContent& c = m_impl->c;
    QdLayer* stored = c.LayerById(layer.GetID());
    if (!stored) {
        QdSetLastError("CQdDataManager::ModifyLayer: no layer has ID %u", layer.GetID());
        return 0;
    }
    if (stored != &layer) {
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
    if (QdFaultHit("CQdDataManager::SetCurrentLayer")) {
        QdSetLastError("CQdDataManager::SetCurrentLayer: failed (injected fault)");
        return 0;
    }
    if (id <= 0 || !m_impl->c.LayerById(static_cast<unsigned int>(id))) {
        QdSetLastError("CQdDataManager::SetCurrentLayer: no layer has ID %d", id);
        return 0;
    }
    m_nCurLayer = id;
    return 1;
}

int CQdDataManager::DeleteLayer(unsigned int& id)
{
    if (QdFaultHit("CQdDataManager::DeleteLayer")) {
        QdSetLastError("CQdDataManager::DeleteLayer: failed (injected fault)");
        return 0;
    }
    DbContent& c = m_impl->c;
    QdLayer* layer = c.LayerById(id);
    if (!layer) {
        QdSetLastError("CQdDataManager::DeleteLayer: no layer has ID %u", id);
        return 0;
    }
    c.layerById.erase(id);
    c.layerByName.erase(layer->GetName().str());
    c.layers.erase(std::find_if(c.layers.begin(), c.layers.end(),
                                [layer](const std::unique_ptr<QdLayer>& l) { return l.get() == layer; }));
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
    if (QdFaultHit("CQdDataManager::GetWordStyle")) {
        QdSetLastError("CQdDataManager::GetWordStyle: failed (injected fault)");
        return FALSE;
    }
    CWordStyle* s = m_impl->c.StyleByName(name.str());
    if (!s)
        return FALSE;
    style = *s;
    return TRUE;
}

BOOL CQdDataManager::GetWordStyle(unsigned int id, CWordStyle& style) const
{
    if (QdFaultHit("CQdDataManager::GetWordStyle")) {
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
    if (QdFaultHit("CQdDataManager::ModifyWordStyle")) {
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
    if (newName != s->GetName().str()) {
        if (newName.empty() || c.StyleByName(newName)) {
            QdSetLastError("CQdDataManager::ModifyWordStyle: the new name \"%s\" of word style %u is empty or another style's",
                           newName.c_str(), id);
            return FALSE;
        }
    }
    *s = style;
    s->SetID(id);
    return TRUE;
}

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
    if (QdFaultHit("CQdDataManager::AddBlockDef")) {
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
    c.AddDefEntry(std::move(copy));
    c.nextDef = static_cast<std::uint64_t>(id) + 1;
    return id;
}

QdBlockDef* CQdDataManager::GetBlockDef(std::uint32_t id) const
{
    if (QdFaultHit("CQdDataManager::GetBlockDef")) {
        QdSetLastError("CQdDataManager::GetBlockDef: failed (injected fault)");
        return nullptr;
    }
    return m_impl->c.DefById(id);
}

QdBlockDef* CQdDataManager::FindBlockDef(std::uint32_t id) const { return m_impl->c.DefById(id); }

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
        std::unique_ptr<QdBlockDef> doomed = std::move(c.defs[i]);
        c.defById.erase(id);
        c.defs.erase(c.defs.begin() + static_cast<std::ptrdiff_t>(i));
        if (c.defWalk > i)
            --c.defWalk;
        return 1;
    }
    QdSetLastError("CQdDataManager::DeleteBlockDef: no block definition has ID %u", id);
    return 0;
}

// --- Exchanging and restoring ----------------------------------------------------------------

void CQdDataManager::TakeContentOf(CQdDataManager& other)
{
    if (&other == this)
        return;
    CShow* const myShow = m_pShow;
    CShow* const otherShow = other.m_pShow;
    auto dropUnits = [](CQdDataManager& db, CShow* show) {
        if (show)
            db.ForEachEntity([show](QdObject* o) { show->OnRemove(o); });
    };
    dropUnits(*this, myShow);
    dropUnits(other, otherShow);

    std::swap(m_impl->c, other.m_impl->c);
    std::swap(m_nEntities, other.m_nEntities);
    std::swap(m_nCurLayer, other.m_nCurLayer);
    std::swap(m_nCurWSID, other.m_nCurWSID);

    for (CQdDataManager* db : {this, &other}) {
        DbContent& c = db->m_impl->c;
        for (int li = 0; li < kEntDicSize; ++li)
            for (QDOBJECTID id : c.lists[li].ids)
                if (QdObject* o = c.Lookup(id))
                    o->SetDatabase(db);
        for (auto& d : c.defs)
            d->SetDatabase(db);
        c.defWalk = 0;
        for (QdIterator* it : db->m_impl->iters) {
            it->m_nPos = 0;
            it->m_nEnd = 0;
        }
    }
    DbContent& a = m_impl->c;
    DbContent& b = other.m_impl->c;
    a.nextObj = b.nextObj = std::max(a.nextObj, b.nextObj);
    a.nextLayer = b.nextLayer = std::max(a.nextLayer, b.nextLayer);
    a.nextStyle = b.nextStyle = std::max(a.nextStyle, b.nextStyle);
    a.nextDef = b.nextDef = std::max(a.nextDef, b.nextDef);

    if (myShow)
        ForEachEntity([myShow](QdObject* o) { myShow->OnAdd(o); });
    if (otherShow)
        other.ForEachEntity([otherShow](QdObject* o) { otherShow->OnAdd(o); });
}

unsigned int CQdDataManager::RestoreLayer(const QdLayer& layer, unsigned int id)
{
    DbContent& c = m_impl->c;
    if (id == 0 || c.LayerById(id) || layer.GetName().IsEmpty() || c.LayerByName(layer.GetName().str())) {
        QdSetLastError("CQdDataManager::RestoreLayer: layer ID %u is 0 or in use, or its name is empty or in use", id);
        return 0;
    }
    auto copy = std::make_unique<QdLayer>(layer);
    copy->SetID(id);
    c.AddLayerEntry(std::move(copy));
    c.nextLayer = std::max<std::uint64_t>(c.nextLayer, static_cast<std::uint64_t>(id) + 1);
    return id;
}

unsigned int CQdDataManager::RestoreWordStyle(const CWordStyle& style, unsigned int id)
{
    DbContent& c = m_impl->c;
    if (id == 0 || c.StyleById(id) || style.GetName().IsEmpty() || c.StyleByName(style.GetName().str())) {
        QdSetLastError("CQdDataManager::RestoreWordStyle: word style ID %u is 0 or in use, or its name is empty or in use", id);
        return 0;
    }
    auto copy = std::make_unique<CWordStyle>(style);
    copy->SetID(id);
    c.styles.push_back(std::move(copy));
    c.nextStyle = std::max<std::uint64_t>(c.nextStyle, static_cast<std::uint64_t>(id) + 1);
    return id;
}

std::uint32_t CQdDataManager::RestoreBlockDef(QdBlockDef* def, std::uint32_t id)
{
    DbContent& c = m_impl->c;
    if (!def || id == 0 || c.DefById(id)) {
        QdSetLastError("CQdDataManager::RestoreBlockDef: no definition given, or block ID %lu is 0 or in use",
                       static_cast<unsigned long>(id));
        return 0;
    }
    c.defs.reserve(c.defs.size() + 1);
    c.defById.reserve(c.defById.size() + 1);
    def->SetID(id);
    def->SetDatabase(this);
    c.defById[id] = def;
    c.defs.emplace_back(def);
    c.nextDef = std::max<std::uint64_t>(c.nextDef, static_cast<std::uint64_t>(id) + 1);
    return id;
}

QDOBJECTID CQdDataManager::RestoreObject(QdObject* entity, QDOBJECTID id)
{
    DbContent& c = m_impl->c;
    if (!entity || id == 0 || c.Lookup(id)) {
        QdSetLastError("CQdDataManager::RestoreObject: no entity given, or object identifier %lu is 0 or in use",
                       static_cast<unsigned long>(id));
        return 0;
    }
    const int li = DicIndex(entity->GetRuntimeClass());
    if (li < 0) {
        QdSetLastError("CQdDataManager::RestoreObject: an entity of class %s is not one a database stores",
                       entity->GetRuntimeClass()->m_lpszClassName);
        return 0;
    }
    // An entity that some database stores already cannot be taken over.
    CQdDataManager* owner = entity->GetDatabase();
    if (owner && entity->GetObjectID() && LiveDatabases().count(owner) &&
        owner->GetObject(entity->GetObjectID()) == entity) {
        QdSetLastError("CQdDataManager::RestoreObject: the entity is stored in a database already");
        return 0;
    }
    Impl::Store(*this, entity, id, li);
    c.nextObj = std::max<std::uint64_t>(c.nextObj, static_cast<std::uint64_t>(id) + 1);
    return id;
}

QDOBJECTID CQdDataManager::GetNextObjectID() const
{
    const std::uint64_t n = m_impl->c.nextObj;
    return n > kMaxObjectId ? 0 : static_cast<QDOBJECTID>(n);
}

unsigned int CQdDataManager::GetNextLayerID() const
{
    const std::uint64_t n = m_impl->c.nextLayer;
    return n > kMaxTableId ? 0 : static_cast<unsigned int>(n);
}

unsigned int CQdDataManager::GetNextWordStyleID() const
{
    const std::uint64_t n = m_impl->c.nextStyle;
    return n > kMaxTableId ? 0 : static_cast<unsigned int>(n);
}

std::uint32_t CQdDataManager::GetNextBlockDefID() const
{
    const std::uint64_t n = m_impl->c.nextDef;
    return n > kMaxTableId ? 0 : static_cast<std::uint32_t>(n);
}

void CQdDataManager::SetNextIds(std::uint64_t nextObject, std::uint64_t nextLayer,
                                std::uint64_t nextWordStyle, std::uint64_t nextBlockDef)
{
    constexpr std::uint64_t kEnd = 0x100000000ull;  // every 32-bit identifier issued
    nextObject = std::min(nextObject, kEnd);
    nextLayer = std::min(nextLayer, kEnd);
    nextWordStyle = std::min(nextWordStyle, kEnd);
    nextBlockDef = std::min(nextBlockDef, kEnd);
    DbContent& c = m_impl->c;
    c.nextObj = std::max<std::uint64_t>(c.nextObj, nextObject);
    c.nextLayer = std::max<std::uint64_t>(c.nextLayer, nextLayer);
    c.nextStyle = std::max<std::uint64_t>(c.nextStyle, nextWordStyle);
    c.nextDef = std::max<std::uint64_t>(c.nextDef, nextBlockDef);
}
