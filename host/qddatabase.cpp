// The host drawing database: entity storage by object identifier, class lists and iterators,
// batches, exchanging and restoring, and the active database. The tables (layers, word styles,
// block definitions) are in qddatabase_tables.cpp.
#include "host/qddatabase.h"

#include "host/qddatabase_content.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "platform/fault.h"
#include "platform/prefetch.h"

namespace qddb {

// Searches kEntDic for the kind of cls. The position found also selects the matching entry of
// DbContent's lists, so the dictionary order and the list order must stay the same. It gives -1
// both for a class without a kind and for a kind the dictionary lacks.
int DicIndex(const QdRuntimeClass* cls)
{
    QdKind kind;
    if (!QdKindOfClass(cls, kind))
        return -1;
    for (int i = 0; i < kEntDicSize; ++i)
        if (kEntDic[i] == kind)
            return i;
    return -1;
}

// The addresses of the databases now alive. An entity keeps a plain pointer to its database, so
// StoredElsewhere and ForgetDestroyed look the pointer up here before they follow it; a database
// that is gone is then not dereferenced.
std::unordered_set<const CQdDataManager*>& LiveDatabases()
{
    static auto* s = new std::unordered_set<const CQdDataManager*>;  // never destroyed
    return *s;
}

// True only when the entity's own database is alive and holds this very object under its
// identifier. An entity that carries identifier 7 while the database stores another object as 7
// does not count. The test order matters: GetObject may be called only once the pointer is known
// to be alive.
bool StoredElsewhere(const QdObject* entity)
{
    CQdDataManager* db = entity->GetDatabase();
    return db && entity->GetObjectID() && LiveDatabases().count(db) &&
           db->GetObject(entity->GetObjectID()) == entity;
}

}  // namespace qddb

using namespace qddb;

namespace {

// How far ahead a walk of every entity fetches the entity it will visit.
constexpr std::size_t kWalkAhead = 8;

// Not owned; the destructor of the database it points to sets it back to null.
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
// Depth of the dispatches now running. It is a count and not a flag because a listener may destroy
// another database, which starts a second dispatch inside the first.
int g_dbListenerDispatch = 0;
// Set when a removal during a dispatch left an entry with a null fn, so that the outermost
// dispatch knows it has entries to erase.
bool g_dbListenerRemoved = false;

// The size is read again on each pass, so a listener registered during the dispatch is called in
// that same dispatch.
void NotifyDatabaseDestroy(const CQdDataManager* db)
{
    std::vector<DbListener>& v = DbListeners();
    if (v.empty())
        return;
    ++g_dbListenerDispatch;
    for (std::size_t i = 0; i < v.size(); ++i) {  // by index: a listener may add listeners
        // A copy, not a reference: if the listener registers another one, push_back may move the
        // vector's storage while this entry is still in use.
        const DbListener l = v[i];
        if (l.fn)
            l.fn(l.context, db);
    }
    // Only the outermost dispatch erases. With two nested, the inner one lowers the count from 2
    // to 1 and leaves the null entries, because the outer loop still holds an index into the
    // vector; the outer one reaches 0 and removes them.
    if (--g_dbListenerDispatch == 0 && g_dbListenerRemoved) {
        v.erase(std::remove_if(v.begin(), v.end(), [](const DbListener& l) { return !l.fn; }), v.end());
        g_dbListenerRemoved = false;
    }
}

}  // namespace

// --- QdIterator ------------------------------------------------------------------------------

QdIterator::QdIterator(const CQdDataManager* db, const QdRuntimeClass* cls) : m_pDb(db), m_pClass(cls)
{
    // With no database the list index stays -1 and the iterator is not registered, so the walk is
    // done from the start.
    if (m_pDb) {
        m_nList = DicIndex(cls);
        // Called before First reads the list, so that the positions it takes match the list as
        // this call leaves it.
        m_pDb->m_impl->MaybeCompactAll();
        // Registering lets the database reach its open iterators: its destructor cuts them off and
        // TakeContentOf ends their walks.
        m_pDb->m_impl->iters.push_back(this);
    }
    First();
}

// A null m_pDb also means that the database was destroyed first and has already dropped this
// iterator, so its data must not be touched.
QdIterator::~QdIterator()
{
    if (!m_pDb)
        return;
    auto& v = m_pDb->m_impl->iters;
    auto it = std::find(v.begin(), v.end(), this);
    if (it != v.end())
        v.erase(it);
}

// Moves on to the next identifier that still names an entity. With identifiers 4, 5, 6 and 5
// deleted, Next goes from position 0 to 1, where Lookup gives null, and this goes on to 2. It
// stops at m_nEnd when nothing is left.
void QdIterator::SkipHoles()
{
    if (!m_pDb || m_nList < 0)
        return;
    const DbContent& c = m_pDb->m_impl->c;
    const std::vector<QDOBJECTID>& ids = c.lists[m_nList].ids;
    while (m_nPos < m_nEnd && !c.Lookup(ids[m_nPos]))
        ++m_nPos;
}

// Reads the list's size afresh, so a restarted walk also covers entities added since the previous
// start. A class without a list gets an end of 0, which keeps the index -1 from ever being used.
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

// Looks the entity up on each call instead of keeping a pointer, so an entity deleted under the
// iterator gives null and not a dangling pointer. IsDone is still 0 in that case, so a loop has to
// test the result for null before using it.
QdObject* QdIterator::CurrentItem() const
{
    if (IsDone())
        return nullptr;
    const DbContent& c = m_pDb->m_impl->c;
    return c.Lookup(c.lists[m_nList].ids[m_nPos]);
}

QdIteratorPtr::~QdIteratorPtr() { Release(); }

// Takes ownership of the new iterator and deletes the one held. The comparison keeps assigning the
// same pointer from deleting the iterator that is to be kept.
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

// --- CQdDataManager: life --------------------------------------------------------------------

CQdDataManager::CQdDataManager()
{
    // The comma expression records the error and then yields true, and it runs only when the fault
    // point is hit. The throw comes before anything is allocated or registered, so there is
    // nothing to undo.
    if (QdFaultHit(QdFaultPoint::CQdDataManager_CQdDataManager) &&
        (QdSetLastError("CQdDataManager::CQdDataManager: failed (injected fault)"), true))
        throw QdHostError("CQdDataManager::CQdDataManager failed");
    m_impl.reset(new Impl);
    auto layer = std::make_unique<QdLayer>();
    // Spelled as byte escapes so that the stored name does not depend on the encoding in which the
    // source is read.
    layer->SetName("\xCD\xBC\xB2\xE3" /* 图层 */);
    layer->SetID(1);
    m_impl->c.AddLayerEntry(std::move(layer));
    // This layer is stored directly under ID 1, so the counter has to be moved past it by hand.
    m_impl->c.nextLayer = 2;
    m_nCurLayer = 1;
    // Last, because a constructor that throws runs no destructor: registering earlier could leave
    // the address of a failed database in the set.
    LiveDatabases().insert(this);
}

CQdDataManager::~CQdDataManager()
{
    NotifyDatabaseDestroy(this);
    // From here on ForgetDestroyed returns early for entities that point to this database, so
    // their destructors do not change the storage while DestroyContent takes it apart.
    LiveDatabases().erase(this);
    if (g_activeDb == this)
        g_activeDb = nullptr;
    // The display is detached while the entities still exist; they are destroyed only at the end.
    if (m_pShow)
        SetShow(nullptr);
    // Iterators may outlive the database. With m_pDb null, IsDone gives 1, CurrentItem gives null,
    // and the iterator's destructor leaves the dead database alone.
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

// During a dispatch the entry is only blanked. If A, B and C are registered and A removes itself
// at index 0, erasing would move B to 0, and the loop, going on to index 1, would skip it. An
// unknown token, or one already removed, does nothing.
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
    // Cleared before Attach is called, so that a call back to SetShow(nullptr) finds nothing left
    // to do. Setting m_pShow before the Attach below serves the same purpose, and the GetDatabase
    // tests skip the call when the display's side is already right.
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
    // An object can carry the identifier of a stored entity without being that entity; its
    // destruction must not remove the stored one.
    if (db->m_impl->c.Lookup(id) != obj)
        return;
    Impl::Unstore(*db, obj, id);
}

// --- CQdDataManager: entities ----------------------------------------------------------------

QDOBJECTID CQdDataManager::AddToDatabase(QdObject* entity, int mode)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_AddToDatabase)) {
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
    // The counter is wider than an identifier, so it can stand past the last one instead of
    // wrapping back to numbers already issued.
    if (c.nextObj > kMaxObjectId) {
        QdSetLastError("CQdDataManager::AddToDatabase: every object identifier has been issued");
        return 0;
    }
    std::unique_ptr<QdObject> copy(entity->Clone());
    // Catches a class that inherits Clone from its base and would come back as a base object. The
    // list index was worked out from the original's class, so it fits the copy only if both
    // classes are equal.
    if (!copy || copy->GetRuntimeClass() != entity->GetRuntimeClass()) {
        QdSetLastError("CQdDataManager::AddToDatabase: the entity cannot be copied");
        return 0;
    }
    // The identifier is used up even if storing fails, so that it is never issued twice.
    const QDOBJECTID id = static_cast<QDOBJECTID>(c.nextObj++);
    // The copy stays in the unique_ptr until Store has returned, so it is freed if Store throws.
    Impl::Store(*this, copy.get(), id, li);
    copy.release();
    return id;
}

// On failure entity is left as the caller had it. An identifier that names nothing gives FALSE
// without recording an error, unlike in DeleteObject.
BOOL CQdDataManager::GetObjectA(QDOBJECTID id, QdObject*& entity) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_GetObjectA)) {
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
    if (QdFaultHit(QdFaultPoint::CQdDataManager_DeleteObject)) {
        QdSetLastError("CQdDataManager::DeleteObject: failed (injected fault)");
        return 0;
    }
    QdObject* obj = m_impl->c.Lookup(id);
    if (!obj) {
        QdSetLastError("CQdDataManager::DeleteObject: no entity has object identifier %lu",
                       static_cast<unsigned long>(id));
        return 0;
    }
    // Taken out of the database before it is deleted, so that the entity is still whole while it
    // is removed, and ForgetDestroyed no longer finds it stored when its destructor runs.
    Impl::Unstore(*this, obj, id);
    delete obj;
    return 1;
}

int CQdDataManager::ModifyObject(QDOBJECTID id, QdObject* entity, int mode)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_ModifyObject)) {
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
    // When the caller edited the stored entity in place, its new state is already there, and only
    // the redraw remains. A different object must be of exactly the same class, since its state is
    // copied into the stored one, which keeps its address.
    if (entity != stored) {
        if (entity->GetRuntimeClass() != stored->GetRuntimeClass()) {
            QdSetLastError("CQdDataManager::ModifyObject: a %s cannot replace the %s of object identifier %lu",
                           entity->GetRuntimeClass()->m_lpszClassName,
                           stored->GetRuntimeClass()->m_lpszClassName, static_cast<unsigned long>(id));
            return 0;
        }
        stored->CopyFrom(*entity);
    }
    // Asked for on each successful call, whatever the StartModify nesting level.
    if (m_pShow)
        m_pShow->Redraw(stored);
    return 1;
}

// A successful call returns at least 1, so 0 can only mean failure.
int CQdDataManager::StartModify(int mode)
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_StartModify)) {
        QdSetLastError("CQdDataManager::StartModify: failed (injected fault)");
        return 0;
    }
    return ++m_nModifyLevel;
}

// A result of 0 can mean that the last batch was closed, that none was open, or that the call
// failed, in which case the level is unchanged. GetModifyLevel tells them apart.
int CQdDataManager::EndModify()
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_EndModify)) {
        QdSetLastError("CQdDataManager::EndModify: failed (injected fault)");
        return 0;
    }
    if (m_nModifyLevel > 0)
        --m_nModifyLevel;
    return m_nModifyLevel;
}

int CQdDataManager::GetEntDicSize() const { return kEntDicSize; }

// index is only read, though it is taken by reference; out of range gives null.
const QdRuntimeClass* CQdDataManager::GetEntDicAt(int& index) const
{
    if (index < 0 || index >= kEntDicSize)
        return nullptr;
    return QdKindClass(kEntDic[index]);
}

QdIterator* CQdDataManager::CreateIterator(const QdRuntimeClass* cls) const
{
    if (QdFaultHit(QdFaultPoint::CQdDataManager_CreateIterator)) {
        QdSetLastError("CQdDataManager::CreateIterator: failed (injected fault)");
        return nullptr;
    }
    if (!cls) {
        QdSetLastError("CQdDataManager::CreateIterator: no class given");
        return nullptr;
    }
    // A class outside the dictionary is not an error here: it gets an iterator that is done at
    // once.
    return new QdIterator(this, cls);
}

void CQdDataManager::ForEachEntity(const std::function<void(QdObject*)>& fn) const
{
    Impl& im = *m_impl;
    // A count, because fn may itself start another walk. It has to come down on both ways out,
    // hence the catch that lowers it and rethrows.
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
                        QdPrefetch(ahead);  // an entity spans two cache lines at least
                        QdPrefetch(reinterpret_cast<const char*>(ahead) + 64);
                    }
                // Indexed and looked up afresh on each pass: fn may have added entities, which can
                // move the vector's storage, or deleted this one, which then gives null and is
                // passed over.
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

QdDimStyleTable& CQdDataManager::GetDimStyles() { return m_impl->c.dimStyles; }
const QdDimStyleTable& CQdDataManager::GetDimStyles() const { return m_impl->c.dimStyles; }

void CQdDataManager::Clear()
{
    Impl::DestroyContent(*this);
    // 0 stands for no current layer. The constructor's layer 1 went with the content, so the
    // caller has to restore layers and choose a current one.
    m_nCurLayer = 0;
    m_nCurWSID = 0;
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
    // Each display drops its units before the swap, while walking its own database still reaches
    // the entities it shows.
    dropUnits(*this, myShow);
    dropUnits(other, otherShow);

    // The entity count and the current IDs lie outside the content and have to be swapped with it.
    // The display, the open iterators and the batch level stay with their own database.
    std::swap(m_impl->c, other.m_impl->c);
    std::swap(m_nEntities, other.m_nEntities);
    std::swap(m_nCurLayer, other.m_nCurLayer);
    std::swap(m_nCurWSID, other.m_nCurWSID);

    // After the swap the entities and definitions still point to the database they came from.
    // ForgetDestroyed follows that pointer, so it must name the database that now holds them.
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
            // Position and end of 0 make the walk done, but the iterator stays attached, so First
            // can start it again on the new content.
            it->m_nPos = 0;
            it->m_nEnd = 0;
        }
    }
    DbContent& a = m_impl->c;
    DbContent& b = other.m_impl->c;
    // The counters moved with the content. If this database stood at 250 and the other at 10, it
    // now has 10 and would issue used identifiers again; the maximum puts both at 250.
    a.nextObj = b.nextObj = std::max(a.nextObj, b.nextObj);
    a.nextLayer = b.nextLayer = std::max(a.nextLayer, b.nextLayer);
    a.nextStyle = b.nextStyle = std::max(a.nextStyle, b.nextStyle);
    a.nextDef = b.nextDef = std::max(a.nextDef, b.nextDef);

    // Last, so that the displays see entities whose database pointers are already right.
    if (myShow)
        ForEachEntity([myShow](QdObject* o) { myShow->OnAdd(o); });
    if (otherShow)
        other.ForEachEntity([otherShow](QdObject* o) { otherShow->OnAdd(o); });
}

// A new database already has a layer 1, so a reader that restores a layer under that ID has to
// call Clear first.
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
    // Only ever raises the counter: at 5, restoring ID 9 gives 10, while restoring ID 3 leaves 5.
    // The sum is taken in 64 bits so that the highest ID does not wrap to 0.
    c.nextLayer = std::max<std::uint64_t>(c.nextLayer, static_cast<std::uint64_t>(id) + 1);
    return id;
}

// Works like RestoreLayer. It does not make the style current; SetCurWSID does that.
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
    // The name is not checked, because several definitions may share one.
    if (!def || id == 0 || c.DefById(id)) {
        QdSetLastError("CQdDataManager::RestoreBlockDef: no definition given, or block ID %lu is 0 or in use",
                       static_cast<unsigned long>(id));
        return 0;
    }
    c.AddDefEntry(def, id);  // first: should it fail, def is as it was
    def->SetID(id);
    def->SetDatabase(this);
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
    if (StoredElsewhere(entity)) {
        QdSetLastError("CQdDataManager::RestoreObject: the entity is stored in a database already");
        return 0;
    }
    // Stores the caller's object itself, where AddToDatabase stores a clone.
    Impl::Store(*this, entity, id, li);
    c.nextObj = std::max<std::uint64_t>(c.nextObj, static_cast<std::uint64_t>(id) + 1);
    return id;
}

// 0 means that no identifier is left. The test is made on the wide counter, before it is narrowed
// to an identifier. The three functions for the tables work the same way with kMaxTableId.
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
    // Larger values are cut to the end mark, so they all mean the same: nothing left to issue.
    nextObject = std::min(nextObject, kEnd);
    nextLayer = std::min(nextLayer, kEnd);
    nextWordStyle = std::min(nextWordStyle, kEnd);
    nextBlockDef = std::min(nextBlockDef, kEnd);
    DbContent& c = m_impl->c;
    // With the counter at 40, a given 25 changes nothing and a given 60 raises it to 60; passing 0
    // leaves a counter alone.
    c.nextObj = std::max<std::uint64_t>(c.nextObj, nextObject);
    c.nextLayer = std::max<std::uint64_t>(c.nextLayer, nextLayer);
    c.nextStyle = std::max<std::uint64_t>(c.nextStyle, nextWordStyle);
    c.nextDef = std::max<std::uint64_t>(c.nextDef, nextBlockDef);
}
