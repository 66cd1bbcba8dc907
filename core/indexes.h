// What a RadEvadData keeps in its private part: the object registry (its list, ID to entry,
// entity to ID), the set of captured database entities and the named points' index (name to
// positions). Internal to the library.
#ifndef RADEVAD_CORE_INDEXES_H
#define RADEVAD_CORE_INDEXES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/entity_table.h"
#include "core/state.h"
#include "core/tables.h"
#include "radevad/radevad.h"

namespace radevad_detail {

// The object registry of one RadEvadData: the list m_lstObjID (oldest entry first), which it
// alone changes, and beside it the entry of every ID and the oldest ID of every entity, so that
// every lookup gives the answer of a walk of the list from its head (first match, the older ID
// first) in constant time.
//
// ID to entry: IDs are issued in increasing order, so the entries of the recent IDs sit in
// vectors indexed by ID - base (one read per lookup; a removed entry leaves an empty element).
// Leading empty slots are trimmed, and when the vector has become mostly empty its remaining
// entries move to a hash table, so memory follows the live entries, not the IDs issued.
//
// Entity to ID: the oldest ID of every registered entity in an EntityTable; an entity
// registered more than once keeps its further IDs in the ordered side set (rare).
//
// The owner calls Forget the moment the host destroys an entity (destroy listener), so no entry
// ever names a destroyed entity and lookups need no liveness check.
class Registry {
public:
    typedef CList<tagObjID, tagObjID&> EntryList;

    explicit Registry(EntryList& list) : m_list(list) {}
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Appends an entry for entity (not null) under the next ID: one more than the greater of
    // counter and every ID registered since Clear, so an ID is never issued twice. The new ID,
    // or 0 once the IDs are used up. May throw std::bad_alloc; nothing has changed then.
    std::int32_t Add(void* entity, std::int32_t counter);
    // Removes the entry of id; false when there is none.
    bool Remove(std::int32_t id);
    // Removes every entry of entity (the host is destroying it).
    void Forget(const void* entity) noexcept;
    // Starts fetching what Add, Forget and OldestIdOf of entity read first (entity is about to
    // be registered or destroyed).
    void FetchAhead(const void* entity) const { m_oldest.Prefetch(entity); }
    // Empties the list and the index; IDs start again from 1.
    void Clear() noexcept;

    // The entity of id, or null (also for an ID of 0 or less).
    void* EntityOf(std::int32_t id) const
    {
        const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - m_base);
        if (off < m_denseObj.size())
            return m_denseObj[off];
        if (const IdSlot* slot = m_sparse.Find(id))
            return slot->pObj;
        return nullptr;
    }
    // The oldest ID of entity, or -1 (also for null, which is never registered).
    std::int32_t OldestIdOf(const void* entity) const { return m_oldest.Lookup(entity); }
    // Entries in the registry.
    std::size_t Count() const { return m_nDenseLive + m_sparse.Size(); }

private:
    struct IdSlot {
        void* pObj;    // null: empty
        POSITION pos;  // the entry's node in the list
    };
    struct ExtraId {
        const void* pObj;
        std::int32_t nID;
        bool operator<(const ExtraId& o) const
        {
            return pObj != o.pObj ? std::less<const void*>()(pObj, o.pObj) : nID < o.nID;
        }
    };

    std::size_t DenseSize() const { return m_denseObj.size(); }
    bool Locate(std::int32_t id, void*& obj, POSITION& pos) const;
    void PrepareDense(std::int32_t id);
    void ClearSlot(std::int32_t id) noexcept;
    void MoveDenseToSparse();
    void ReleaseSpare() noexcept;
    void Drop(std::int32_t id) noexcept;

    EntryList& m_list;
    // Dense part, two parallel vectors: element k is the entry of ID base + k. A lookup by ID
    // reads only m_denseObj (one pointer per ID); m_densePos serves removal.
    std::vector<void*, TableAllocator<void*>> m_denseObj;  // null: no entry
    std::vector<POSITION, TableAllocator<POSITION>> m_densePos;
    std::int64_t m_base = 1;
    std::size_t m_nDenseLive = 0;
    std::size_t m_nDenseLead = 0;  // leading elements known empty
    // IDs outside the dense range.
    QdOpenHash<std::int32_t, IdSlot, QdIdKey> m_sparse;
    // Oldest ID of every registered entity.
    EntityTable m_oldest;
    // Further IDs of entities registered more than once.
    std::set<ExtraId> m_extra;
    // The highest ID ever registered since Clear.
    std::int32_t m_nLastID = 0;
};

// The entities captured for the block being defined in a non-zero capture mode: database
// entities, each with its place in m_arrBlockObj, whose slot is cleared when it is destroyed.
// And the attribute definitions DefineAttribute gave the block being defined, with their tags
// (each checked once, in constant time): part of the drawing context, so that SwapDrawContext
// sets them aside with the open block (blocks/attributes.cpp).
struct CaptureSet {
    PtrTable entities;
    std::vector<QdAttribute> attDefs;
    std::unordered_set<std::string> attTags;
};

// The named points' index beside RadEvadData::m_lstOrdPt: an open-addressing table from the
// 64-bit hash of a name (its bytes up to the first zero, the text _mbscmp compares) to the first
// point, in list order, whose name has that hash; any further ones (names used more than once,
// or the rare names of equal hash) sit in a map beside the table, in list order. A lookup reads
// one slot and the first point and compares the names (byte for byte when their lengths agree,
// which is _mbscmp's equality; with _mbscmp otherwise); it walks further only among points of
// that hash.
class OrdPtIndex {
public:
    typedef CList<tagOrdPt, tagOrdPt&> PointList;

    // Even (NameHashKey's free mark is 1).
    static std::uint64_t HashOf(const char* name) { return HashOf(name, std::strlen(name)); }
    // The hash of the length bytes at name (none of them zero).
    static std::uint64_t HashOf(const char* name, std::size_t length);

    // The first point of list (in list order) whose name equals name, or null.
    POSITION Find(const PointList& list, const char* name) const
    {
        if (m_table.Empty())
            return nullptr;
        const std::size_t length = std::strlen(name);
        const std::uint64_t hash = HashOf(name, length);
        const Entry* e = m_table.Find(hash);
        if (!e)
            return nullptr;
        if (NameEquals(list.GetAt(e->first).strName, name, length))
            return e->first;
        if (e->more) {
            for (POSITION pos : *m_more.Find(hash))
                if (NameEquals(list.GetAt(pos).strName, name, length))
                    return pos;
        }
        return nullptr;
    }

    // The position of the element pt of list, or null when it is not recorded.
    POSITION PositionOf(const PointList& list, const tagOrdPt* pt) const
    {
        if (m_table.Empty())
            return nullptr;
        const std::uint64_t hash = HashOf(static_cast<const char*>(pt->strName));
        const Entry* e = m_table.Find(hash);
        if (!e)
            return nullptr;
        if (&list.GetAt(e->first) == pt)
            return e->first;
        if (e->more) {
            for (POSITION pos : *m_more.Find(hash))
                if (&list.GetAt(pos) == pt)
                    return pos;
        }
        return nullptr;
    }

    // Records pos, the new last element of the list, under the hash of its name (as HashOf
    // gives). May throw std::bad_alloc; the index is then unchanged.
    void Add(std::uint64_t hash, POSITION pos)
    {
        if (Entry* e = m_table.Find(hash)) {
            std::vector<POSITION>* more = m_more.Find(hash);
            const bool bFirst = !more;
            if (bFirst)
                more = &m_more.Insert(hash, std::vector<POSITION>());
            try {
                more->push_back(pos);
            } catch (...) {
                if (bFirst)
                    m_more.Erase(hash);
                throw;
            }
            e->more = true;
            return;
        }
        m_table.Insert(hash, Entry{pos, false});
    }

    // Forgets pos, recorded under hash.
    void Remove(std::uint64_t hash, POSITION pos) noexcept
    {
        Entry* e = m_table.Find(hash);
        if (!e)
            return;
        if (e->more) {
            std::vector<POSITION>& more = *m_more.Find(hash);
            if (e->first == pos) {
                e->first = more.front();
                more.erase(more.begin());
            } else {
                for (auto at = more.begin(); at != more.end(); ++at) {
                    if (*at == pos) {
                        more.erase(at);
                        break;
                    }
                }
            }
            if (more.empty()) {
                m_more.Erase(hash);
                e->more = false;
            }
            return;
        }
        if (e->first == pos)
            m_table.Erase(hash);
    }

    void Clear() noexcept
    {
        m_table.Clear();
        m_more.Clear();
    }

private:
    // Whether a point's name and name (length bytes, none of them zero) compare equal with
    // _mbscmp. Two texts that _mbscmp finds equal have the same bytes up to their first zero; a
    // point's name of the same length is therefore equal exactly when its bytes are. A name of
    // another length may still hold a zero within it (and _mbscmp stops there): _mbscmp decides.
    static bool NameEquals(const CString& pointName, const char* name, std::size_t length)
    {
        const char* text = static_cast<const char*>(pointName);
        if (static_cast<std::size_t>(pointName.GetLength()) == length)
            return std::memcmp(text, name, length) == 0;
        return _mbscmp(text, name) == 0;
    }

    struct Entry {
        POSITION first = nullptr;  // the first point of the hash, in list order
        bool more = false;         // m_more holds further points of the hash
    };

    QdOpenHash<std::uint64_t, Entry, NameHashKey> m_table;
    // The further positions of a hash, in list order, for the entries that have more.
    QdOpenHash<std::uint64_t, std::vector<POSITION>, NameHashKey> m_more;
};

// The registry's two lookups, inline for the library's own callers (the transforms, property,
// deletion and query functions): the same answers as RadEvadData::GetObjByID and GetIDByObj,
// without a call through the exported members. A lookup is then one read of the index.
inline void* ObjOfID(RadEvadData& s, std::int32_t id)
{
    return id > 0 ? Access::RegistryOf(s).EntityOf(id) : nullptr;
}
inline std::int32_t IDOfObj(RadEvadData& s, const void* entity)
{
    return Access::RegistryOf(s).OldestIdOf(entity);  // -1 for null too
}

}  // namespace radevad_detail

#endif
