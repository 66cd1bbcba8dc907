// The inside of a host drawing database, shared by its two sources: the content (entities by
// identifier, class lists, tables) and the database's private part. Not for use outside host/.
#ifndef RADEVAD_HOST_QDDATABASE_CONTENT_H
#define RADEVAD_HOST_QDDATABASE_CONTENT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/qddatabase.h"
#include "host/qdkind.h"
#include "host/qdshow.h"
#include "platform/openhash.h"
#include "platform/prefetch.h"

namespace qddb {

// The entity dictionary, in its fixed order: the kinds a database stores (every kind but the
// plain symbol, which exists only inside block definitions), from the kind table.
inline constexpr const auto& kEntDic = kQdEntityDictionary;
constexpr int kEntDicSize = kQdEntityDictionarySize;

// The place of cls in the dictionary, or -1 when it is not the class of a stored kind.
int DicIndex(const QdRuntimeClass* cls);

constexpr std::uint64_t kMaxObjectId = 0xFFFFFFFFull;
constexpr std::uint64_t kMaxTableId = 0xFFFFFFFFull;

// The databases that exist, so that an entity's destructor only reaches a live one.
std::unordered_set<const CQdDataManager*>& LiveDatabases();

// True when entity is stored by a live database (it then cannot be taken over).
bool StoredElsewhere(const QdObject* entity);

// Makes room in v for one more element, so that the push after it cannot fail; the capacity
// doubles, so that n pushes cost O(n) and not a new allocation each.
template <class Vector>
void RoomForOne(Vector& v)
{
    if (v.size() == v.capacity())
        v.reserve(std::max<std::size_t>(8, 2 * v.capacity()));
}

// The same for a hash map: its buckets grow only when the next element needs them.
template <class Map>
void RoomForOneEntry(Map& m)
{
    if (static_cast<double>(m.size() + 1) > static_cast<double>(m.bucket_count()) * m.max_load_factor())
        m.reserve(2 * (m.size() + 1));
}

}  // namespace qddb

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
    ClassList lists[qddb::kEntDicSize];
    std::uint64_t nextObj = 1;

    std::vector<std::unique_ptr<QdLayer>> layers;
    std::unordered_map<unsigned int, QdLayer*> layerById;
    std::unordered_map<std::string, QdLayer*> layerByName;
    std::uint64_t nextLayer = 1;

    std::vector<std::unique_ptr<CWordStyle>> styles;
    std::uint64_t nextStyle = 1;

    QdDimStyleTable dimStyles;

    std::vector<std::unique_ptr<QdBlockDef>> defs;
    std::unordered_map<std::uint32_t, QdBlockDef*> defById;
    // For the hash of every definition's name (QdNameHashKey: its bytes up to the first zero,
    // which strcmp compares), the place in defs of the first definition of that hash. Rebuilt
    // when it is next needed after a definition was deleted or renamed, or after a failure to
    // allocate left it incomplete (defNamesStale).
    QdOpenHash<std::uint64_t, std::size_t, QdNameHashKey> defByName;
    // Beside defs: 1 for a definition that is the first of its name's hash (so the first of its
    // name), as the index was last built; valid while the index is not stale.
    std::vector<std::uint8_t> defFirst;
    bool defNamesStale = false;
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

    // Appends def under id and takes it over. Throws only on memory exhaustion, and then has
    // not taken it.
    void AddDefEntry(QdBlockDef* def, std::uint32_t id)
    {
        // Room for it first, growing by doubling, so that the appends after the index cannot
        // fail.
        if (defs.size() == defs.capacity())
            defs.reserve(std::max<std::size_t>(8, 2 * defs.size()));
        if (defFirst.size() == defFirst.capacity())
            defFirst.reserve(defs.capacity());
        defById[id] = def;
        const bool first = IndexDefName(def, defs.size());
        defs.emplace_back(def);
        defFirst.push_back(first ? 1 : 0);
    }

    // Records the definition at place i of defs under the hash of its name, unless an earlier
    // one has that hash; true when it is the first of its hash. Never throws: an index it cannot
    // complete is marked stale.
    bool IndexDefName(const QdBlockDef* def, std::size_t i) noexcept
    {
        if (defNamesStale)
            return false;
        const std::uint64_t h = QdNameHashKey::Of(static_cast<const char*>(def->GetName()));
        if (defByName.Find(h))
            return false;
        try {
            defByName.Insert(h, i);
        } catch (...) {
            defNamesStale = true;
            return false;
        }
        return true;
    }

    // The place in defs of the first definition named name, or defs.size() when none is.
    std::size_t DefPlaceByName(const char* name)
    {
        if (defNamesStale) {
            defByName.Clear();
            defNamesStale = false;
            for (std::size_t i = 0; i < defs.size(); ++i)
                defFirst[i] = IndexDefName(defs[i].get(), i) ? 1 : 0;
        }
        // A caller that names the definitions in table order (a program placing each part it
        // defined) asks next for the one after the one found last, where the walk stands: when
        // that one has the name and is the first of its hash, it is the answer, and the index
        // is not read.
        if (!defNamesStale && defWalk < defs.size() && defFirst[defWalk] &&
            std::strcmp(static_cast<const char*>(defs[defWalk]->GetName()), name) == 0)
            return defWalk;
        // Every definition of that name has its hash and lies at or after the first one of the
        // hash; the walk from there ends at once unless two names share a hash. Without an index
        // (memory ran out) it is the walk of the whole table.
        std::size_t i = defs.size();
        if (defNamesStale)
            i = 0;
        else if (const std::size_t* first = defByName.Find(QdNameHashKey::Of(name)))
            i = *first;
        for (; i < defs.size(); ++i)
            if (std::strcmp(static_cast<const char*>(defs[i]->GetName()), name) == 0)
                return i;
        return defs.size();
    }
};

struct CQdDataManager::Impl {
    DbContent c;
    std::vector<QdIterator*> iters;  // open walks of this database
    int walks = 0;                   // ForEachEntity calls in progress

    bool WalkOpen() const { return !iters.empty() || walks > 0; }

    void MaybeCompactAll()
    {
        for (int li = 0; li < qddb::kEntDicSize; ++li)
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
        const int li = qddb::DicIndex(obj->GetRuntimeClass());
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
        for (int li = 0; li < qddb::kEntDicSize; ++li) {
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
        c.dimStyles.Reset();
        c.overflow.clear();
        c.overflowMax = 0;
        db.m_nEntities = 0;
        if (!im.WalkOpen())
            for (auto& l : c.lists) {
                l.ids.clear();
                l.holes = 0;
            }
        // Entities many at once: each is fetched and announced a few ahead of its destruction,
        // so that the cache misses of destroying it (its memory, its live-table slot, what the
        // listeners keep of it) overlap with the work on the ones before.
        constexpr std::size_t kAhead = 16;
        for (std::size_t k = 0; k < doomed.size(); ++k) {
            if (k + kAhead < doomed.size()) {
                QdPrefetchToWrite(doomed[k + kAhead]);
                QdAnnounceDestroy(doomed[k + kAhead]);
            }
            delete doomed[k];
        }
        c.defs.clear();
        c.defById.clear();
        c.defByName.Clear();
        c.defFirst.clear();
        c.defNamesStale = false;
        c.defWalk = 0;
        c.layers.clear();
        c.layerById.clear();
        c.layerByName.clear();
        c.styles.clear();
    }
};

#endif
