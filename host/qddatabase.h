// The host drawing database: entities by object identifier, class iterators, the entity
// dictionary, the layer, word-style and block-definition tables, modification batches, files
// and the active database.
#ifndef RADEVAD_HOST_QDDATABASE_H
#define RADEVAD_HOST_QDDATABASE_H

#include <functional>
#include <memory>
#include <vector>

#include "qdentities.h"
#include "qdtables.h"

class CQdDataManager;
class CShow;

// Walks the entities of one database of exactly one class, in the order they were added. It
// stays usable when the entity it stands on is deleted (it then moves on past it at Next), and
// it never yields a deleted entity. A walk covers the entities that were stored when it started
// (construction or First): entities added during the walk are not visited, so a walk that adds
// entities to its own database always ends. When the database goes away first, or its content is
// exchanged (TakeContentOf), the walk is done.
class QdIterator {
public:
    QdIterator(const CQdDataManager* db, const QdRuntimeClass* cls);
    ~QdIterator();
    QdIterator(const QdIterator&) = delete;
    QdIterator& operator=(const QdIterator&) = delete;

    void First();
    void Next();
    // Non-zero when the walk is past the last entity.
    int IsDone() const;
    // The entity the walk stands on, or null when it is done or that entity was deleted.
    QdObject* CurrentItem() const;

private:
    friend class CQdDataManager;
    void SkipHoles();
    const CQdDataManager* m_pDb;
    const QdRuntimeClass* m_pClass;
    std::size_t m_nPos = 0;
    std::size_t m_nEnd = 0;  // end of the walk, fixed at First
    int m_nList = -1;        // the database's list of this class, -1 for none
};

// Owns an iterator and releases it (through the database) when it goes.
class QdIteratorPtr {
public:
    explicit QdIteratorPtr(QdIterator* it = nullptr) : m_p(it) {}
    ~QdIteratorPtr();
    QdIteratorPtr(const QdIteratorPtr&) = delete;
    QdIteratorPtr& operator=(const QdIteratorPtr&) = delete;
    QdIteratorPtr& operator=(QdIterator* it);
    QdIterator* operator->() const { return m_p; }
    QdIterator* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Release();

private:
    QdIterator* m_p;
};

// One drawing database. It owns its entities and table entries; object identifiers and table
// IDs are never reused by one database. A new database has layer 1, named "图层", as its
// current layer, no word style, no block definition and no display.
class CQdDataManager {
public:
    CQdDataManager();
    virtual ~CQdDataManager();
    CQdDataManager(const CQdDataManager&) = delete;
    CQdDataManager& operator=(const CQdDataManager&) = delete;

    // --- Entities -------------------------------------------------------------------------
    // Stores a copy (Clone) of entity and returns the copy's new object identifier; the caller
    // keeps its entity. mode is reserved (1). 0 when entity is null, its class is not one of the
    // entity dictionary's, or the identifiers are used up. The copy gets its identifier and this
    // database (SetDatabase); with a display, it gets its display unit.
    QDOBJECTID AddToDatabase(QdObject* entity, int mode);
    // Non-zero when id names a stored entity; it is then written to entity.
    BOOL GetObjectA(QDOBJECTID id, QdObject*& entity) const;
    // The stored entity of id, or null.
    QdObject* GetObject(QDOBJECTID id) const;
    // Destroys the stored entity of id (its display unit goes first); non-zero when it existed.
    // An entity stored here that is destroyed by other means (delete) is forgotten the same way.
    int DeleteObject(QDOBJECTID id);
    // Tells the database the entity of id has changed. When entity is the stored one, the
    // change is only recorded (and the display redraws it); when it is another entity of the
    // same class, its state is copied into the stored one. 0 when id names nothing or the
    // classes differ. mode is reserved.
    int ModifyObject(QDOBJECTID id, QdObject* entity, int mode);
    // Opens a modification batch (batches nest); returns the new nesting level.
    int StartModify(int mode);
    // Closes one level; returns the remaining level, 0 when none was open.
    int EndModify();
    int GetModifyLevel() const { return m_nModifyLevel; }
    // Number of stored entities.
    std::size_t GetEntityCount() const { return m_nEntities; }

    // The entity classes, in one fixed order: QdLine, QdCircle, QdSText, CQdPointE, QdLeader,
    // CQdImage, QdBlockRef.
    int GetEntDicSize() const;
    const QdRuntimeClass* GetEntDicAt(int& index) const;
    // A new iterator over the stored entities of exactly class cls (caller holds it in a
    // QdIteratorPtr). Null for a null class.
    QdIterator* CreateIterator(const QdRuntimeClass* cls) const;
    // Calls fn on every stored entity, in dictionary order and, within a class, in order of
    // adding (the order of the iterators). No fault point: for the display and the writers.
    // fn may delete entities; entities it adds are not visited.
    void ForEachEntity(const std::function<void(QdObject*)>& fn) const;
    // Destroys every entity and every table entry (layers, word styles, block definitions) and
    // leaves no current layer and no current style; the identifier counters keep their values,
    // so no identifier is ever issued again. Used to start a database that a reader fills.
    void Clear();

    // --- Layers ---------------------------------------------------------------------------
    // Stores a copy of layer under a new ID and returns it (the template keeps its own ID); 0
    // when layer is null or its name is empty or already used by another layer.
    unsigned int AddLayer(QdLayer* layer);
    // The database's own layer of that name (bytes compared as stored), or null.
    QdLayer* GetLayer(const char* name) const;
    QdLayer* GetLayer(const CString& name) const { return GetLayer(static_cast<const char*>(name)); }
    // The database's own layer of that ID, or null.
    QdLayer* GetLayer(unsigned int& id) const;
    // Stores layer's state under layer's own ID (the id argument is only written: it receives
    // that ID). Non-zero when a layer of that ID exists. Renaming to a name another layer has
    // is refused (0).
    int ModifyLayer(std::uint32_t& id, QdLayer& layer);
    // Makes id the current layer; non-zero when it names a layer.
    int SetCurrentLayer(int& id);
    int GetCurrentLayer() const { return m_nCurLayer; }
    // Removes the layer; entities keep their layer ID, which then names no layer. Non-zero
    // when it existed. Deleting the current layer leaves no current layer (0).
    int DeleteLayer(unsigned int& id);
    int GetLayerCount() const;
    QdLayer* GetLayerAt(int index) const;  // in order of adding
    // As GetLayer by ID, without a fault point (for the display and the writers).
    QdLayer* FindLayer(unsigned int id) const;

    // --- Word styles ----------------------------------------------------------------------
    // Stores a copy under a new ID and returns it; 0 when null or the name is empty or already
    // used. No fault point.
    unsigned int AddWordStyle(CWordStyle* style);
    // Copies the style of that name (or ID) into style; non-zero when found.
    BOOL GetWordStyle(const CString& name, CWordStyle& style) const;
    BOOL GetWordStyle(unsigned int id, CWordStyle& style) const;
    // Replaces the stored style of that ID with style (keeping the ID); non-zero when found.
    // Renaming to an empty name or one another style has is refused (FALSE).
    BOOL ModifyWordStyle(unsigned int id, CWordStyle style);
    unsigned int GetCurWSID() const { return m_nCurWSID; }
    // Makes id the current style; 0 clears it. Non-zero when id is 0 or names a style. No fault
    // point.
    BOOL SetCurWSID(unsigned int id);
    int GetWordStyleCount() const;
    CWordStyle* GetWordStyleAt(int index) const;  // in order of adding

    // --- Dimension styles -----------------------------------------------------------------
    // The named table of dimension styles ("Standard" always there) and its current style.
    // Clear resets it to a new database's table. No fault point.
    QdDimStyleTable& GetDimStyles();
    const QdDimStyleTable& GetDimStyles() const;

    // --- Block definitions ----------------------------------------------------------------
    // Stores a deep copy of def under a new ID and returns it; 0 when def is null. Names need
    // not be unique. mode is reserved (1).
    std::uint32_t AddBlockDef(QdBlockDef* def, int mode);
    QdBlockDef* GetBlockDef(std::uint32_t id) const;
    // As GetBlockDef, without a fault point (for entities that read their definition, the
    // display and the writers).
    QdBlockDef* FindBlockDef(std::uint32_t id) const;
    // The first definition in table order whose name equals name byte for byte, or null (also
    // for a null name); O(1) on average, through an index of names that follows additions,
    // deletions and renames. No fault point.
    QdBlockDef* FindBlockDefByName(const char* name) const;
    // Walk of the table in order of adding: GetFirstBlockDef starts it, GetNextBlockDef gives
    // the definition after the one given last; null at the end.
    QdBlockDef* GetFirstBlockDef() const;
    QdBlockDef* GetNextBlockDef() const;
    // The first definition in table order whose name equals name byte for byte (up to its
    // first zero, as strcmp compares); null when none has it, and for a null name. It is the one
    // a walk from GetFirstBlockDef through GetNextBlockDef finds first, and the walk is left
    // where that walk would stop: after the definition found, or at the end when there is none
    // (a null name leaves it alone). Constant time on average: the names are indexed.
    QdBlockDef* SeekBlockDef(const char* name) const;
    int GetBlockDefCount() const;
    QdBlockDef* GetBlockDefAt(int index) const;
    // Removes a definition; references to it then show nothing. Non-zero when it existed.
    int DeleteBlockDef(std::uint32_t id);

    // --- Files ----------------------------------------------------------------------------
    // Reads a text drawing file (".3xqdg") into this database, all or nothing: on any error the
    // database is left as it was and 0 is returned. nFlags receives 0 (reserved); the two ints
    // are reserved.
    int LoadFile(const char* path, int& nFlags, int nMode1, int nMode2);
    // Writes this database as a text drawing file; durable (written beside, flushed, renamed
    // into place: QdReplaceFile). Non-zero on success; on failure the old file stays whole. A
    // path that names no regular file (a folder, a pipe, a device, a link to one of them, a link
    // to nothing) is refused and left as it is; through a link to a regular file, that file is
    // written and the link stays. The ints are reserved.
    int WriteFile(const char* path, int nMode1, int nMode2, int nMode3) const;
    // Exchanges this database's whole content (entities, tables, current layer and style) with
    // other's: LoadFile reads into a fresh database and exchanges on success, so the old content
    // goes with the fresh database. Every entity and definition then belongs to the database
    // that holds it; each database keeps its own display, which gives the entities it now shows
    // their display units. Each database's identifier counters become the larger of the two,
    // so neither issues an identifier that either content uses. Open walks of both are done.
    void TakeContentOf(CQdDataManager& other);

    // --- Restoring a database (readers) ---------------------------------------------------
    // A reader rebuilds a database with the exact identifiers it had, so that the references
    // between entities and tables stay right. None of these has a fault point; each refuses
    // (0) an identifier of 0 or one that is in use, and raises the matching counter past the
    // identifier it stores.
    // Stores a copy of layer under exactly id (the name must be non-empty and unused).
    unsigned int RestoreLayer(const QdLayer& layer, unsigned int id);
    // Stores a copy of style under exactly id (the name must be non-empty and unused).
    unsigned int RestoreWordStyle(const CWordStyle& style, unsigned int id);
    // Takes def over (on success the database owns and may delete it; on failure the caller
    // keeps it) and stores it under exactly id, after the definitions already stored.
    std::uint32_t RestoreBlockDef(QdBlockDef* def, std::uint32_t id);
    // Takes entity over and stores it under exactly id, after the entities of its class already
    // stored; 0 (the caller keeps it) also when entity is null or not of a dictionary class.
    QDOBJECTID RestoreObject(QdObject* entity, QDOBJECTID id);
    // The identifiers that the next AddToDatabase, AddLayer, AddWordStyle and AddBlockDef give.
    QDOBJECTID GetNextObjectID() const;
    unsigned int GetNextLayerID() const;
    unsigned int GetNextWordStyleID() const;
    std::uint32_t GetNextBlockDefID() const;
    // Raises the counters to at least the given values (a counter never goes back), so that a
    // reloaded database never issues an identifier the saved one had issued. A value of 2^32
    // means every identifier has been issued: the database then issues none.
    void SetNextIds(std::uint64_t nextObject, std::uint64_t nextLayer, std::uint64_t nextWordStyle,
                    std::uint64_t nextBlockDef);

    // --- Display --------------------------------------------------------------------------
    // The display of this database, or null. The database does not own it.
    CShow* GetShow() const { return m_pShow; }
    // Gives the database a display (or none): the same as show->Attach(this), or detaching the
    // current display for null. A display shows one database; a database has one display.
    void SetShow(CShow* show);

    // --- Active database ------------------------------------------------------------------
    // The host's active database (null at start, and again when the active one is destroyed).
    static void SetActiveDataManager(CQdDataManager* db);
    static CQdDataManager* GetActiveDataManager();

private:
    friend class QdIterator;
    friend class QdObject;
    friend class QdBlockDef;  // a renamed definition marks the name index stale
    // Called by ~QdObject for an entity that has an identifier and a database: when the
    // database (still alive) stores exactly that entity, it forgets it.
    static void ForgetDestroyed(QdObject* obj);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::size_t m_nEntities = 0;
    int m_nModifyLevel = 0;
    int m_nCurLayer = 1;
    unsigned int m_nCurWSID = 0;
    CShow* m_pShow = nullptr;
};

// Called as a database is destroyed, first thing in its destructor: the database is still whole
// (its entities are destroyed afterwards, each told to the entity destroy listeners). A listener
// may read the database but must not change or destroy it, and must not throw. Listeners are
// called in order of registration, on the thread that destroys the database; a listener may add
// or remove listeners while it runs.
typedef void (*QdDatabaseDestroyListener)(void* context, const CQdDataManager* db);
// Registers a listener (a null fn is refused with 0); returns a token (> 0) for
// QdRemoveDatabaseDestroyListener.
int QdAddDatabaseDestroyListener(QdDatabaseDestroyListener fn, void* context);
void QdRemoveDatabaseDestroyListener(int token);

#endif
