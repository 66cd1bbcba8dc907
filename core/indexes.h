// The indexes a RadEvadData keeps beside its lists: the object registry's (ID to entry, entity to
// ID) and the named points' (name to positions). Internal to the library.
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
#include <unordered_map>
#include <vector>

#include "core/entity_table.h"
#include "core/state.h"
#include "core/tables.h"
#include "radevad/radevad.h"

namespace radevad_detail {

// The registry's index beside RadEvadData::m_lstObjID.
//
// ID to entry: IDs are issued in increasing order, so the entries of the recent IDs sit in
// vectors indexed by ID - base (one read per lookup; a removed entry leaves an empty element).
// Leading empty slots are trimmed, and when the vector has become mostly empty its remaining
// entries move to a small hash map, so memory follows the live entries, not the IDs issued.
//
// Entity to ID: the oldest ID of every registered entity in an EntityTable; an entity registered
// more than once keeps its further IDs in the ordered side set (rare).
//
// Entities are forgotten the moment the host destroys them (destroy listener), so no entry ever
// names a destroyed entity and lookups need no liveness check.
struct RegistryIndex {
    struct IdSlot {
        void* pObj;    // null: empty
        POSITION pos;  // the entry's node in m_lstObjID
    };
    struct ExtraId {
        const void* pObj;
        std::int32_t nID;
        bool operator<(const ExtraId& o) const
        {
            return pObj != o.pObj ? std::less<const void*>()(pObj, o.pObj) : nID < o.nID;
        }
    };

    // Dense part, two parallel vectors: element k is the entry of ID base + k. A lookup by ID
    // reads only denseObj (one pointer per ID); densePos serves removal.
    std::vector<void*, TableAllocator<void*>> denseObj;  // null: no entry
    std::vector<POSITION, TableAllocator<POSITION>> densePos;
    std::int64_t base = 1;
    std::size_t denseLive = 0;
    std::size_t denseLead = 0;  // leading elements known empty
    // IDs outside the dense range.
    std::unordered_map<std::int32_t, IdSlot> sparse;
    // Oldest ID of every registered entity.
    EntityTable oldest;
    // Further IDs of entities registered more than once.
    std::set<ExtraId> extra;
    // Entities captured for the block being defined in a non-zero capture mode (they are
    // database entities; m_arrBlockObj's slot is cleared when one is destroyed).
    PtrTable captured;
    // The highest ID ever registered since Initialize (IDs only grow, whatever m_nObjCount says).
    std::int32_t lastID = 0;

    std::size_t DenseSize() const { return denseObj.size(); }

    // The entry of id: true, with its entity and its list position; false when there is none.
    bool Locate(std::int32_t id, void*& obj, POSITION& pos) const
    {
        const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - base);
        if (off < denseObj.size()) {
            obj = denseObj[off];
            pos = densePos[off];
            return obj != nullptr;
        }
        if (!sparse.empty()) {
            auto it = sparse.find(id);
            if (it != sparse.end()) {
                obj = it->second.pObj;
                pos = it->second.pos;
                return true;
            }
        }
        return false;
    }

    // The entity of id, or null.
    void* ObjOf(std::int32_t id) const
    {
        const std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - base);
        if (off < denseObj.size())
            return denseObj[off];
        if (!sparse.empty()) {
            auto it = sparse.find(id);
            if (it != sparse.end())
                return it->second.pObj;
        }
        return nullptr;
    }

    std::size_t Count() const { return denseLive + sparse.size(); }

    void Clear()
    {
        std::vector<void*, TableAllocator<void*>>().swap(denseObj);
        std::vector<POSITION, TableAllocator<POSITION>>().swap(densePos);
        base = 1;
        denseLive = 0;
        denseLead = 0;
        sparse.clear();
        oldest.Clear();
        extra.clear();
        captured.Clear();
        lastID = 0;
    }
};

// The named points' index beside RadEvadData::m_lstOrdPt: an open-addressing table (at most
// three quarters full, no wrap-around, backward-shift deletion, as PtrTable) from the 64-bit hash
// of a name (its bytes up to the first zero, the text _mbscmp compares) to the positions of the
// points whose names have that hash, in list order: the first in the slot, any further ones
// (names used more than once, or the rare names of equal hash) in a map beside the table. A
// lookup reads one 16-byte slot and the first point and compares the names (byte for byte when
// their lengths agree, which is _mbscmp's equality; with _mbscmp otherwise); it walks further only
// among points of that hash. Hashes are even: a slot's low bit tells that further positions exist.
class OrdPtIndex {
public:
    typedef CList<tagOrdPt, tagOrdPt&> PointList;

    static std::uint64_t HashOf(const char* name) { return HashOf(name, std::strlen(name)); }
    // The hash of the length bytes at name (none of them zero).
    static std::uint64_t HashOf(const char* name, std::size_t length);

    // The first point of list (in list order) whose name equals name, or null.
    POSITION Find(const PointList& list, const char* name) const
    {
        if (m_nCount == 0)
            return nullptr;
        const std::size_t length = std::strlen(name);
        const std::uint64_t hash = HashOf(name, length);
        for (const Slot* s = &m_slots[Home(hash)]; s->first; ++s) {
            if (s->Hash() != hash)
                continue;
            if (NameEquals(list.GetAt(s->first).strName, name, length))
                return s->first;
            if (s->HasMore()) {
                for (POSITION pos : m_more.at(hash))
                    if (NameEquals(list.GetAt(pos).strName, name, length))
                        return pos;
            }
            return nullptr;
        }
        return nullptr;
    }

    // The position of the element pt of list, or null when it is not recorded.
    POSITION PositionOf(const PointList& list, const tagOrdPt* pt) const
    {
        if (m_nCount == 0)
            return nullptr;
        const std::uint64_t hash = HashOf(static_cast<const char*>(pt->strName));
        for (const Slot* s = &m_slots[Home(hash)]; s->first; ++s) {
            if (s->Hash() != hash)
                continue;
            if (&list.GetAt(s->first) == pt)
                return s->first;
            if (s->HasMore()) {
                for (POSITION pos : m_more.at(hash))
                    if (&list.GetAt(pos) == pt)
                        return pos;
            }
            return nullptr;
        }
        return nullptr;
    }

    // Records pos, the new last element of the list, under the hash of its name (an even number,
    // as HashOf gives). May throw std::bad_alloc; the index is then unchanged.
    void Add(std::uint64_t hash, POSITION pos)
    {
        if (Slot* s = FindSlot(hash)) {
            std::vector<POSITION>& more = m_more[hash];
            try {
                more.push_back(pos);
            } catch (...) {
                if (more.empty())
                    m_more.erase(hash);
                throw;
            }
            s->hash |= kHasMore;
            return;
        }
        if (m_slots.empty() || (m_nCount + 1) * 4 > m_nHomeSlots * 3)
            Rehash(m_nCount + 1);
        for (;;) {
            std::size_t i = Home(hash);
            while (m_slots[i].first)
                ++i;
            if (i + 1 < m_slots.size()) {  // the last slot stays free
                m_slots[i].hash = hash;
                m_slots[i].first = pos;
                ++m_nCount;
                return;
            }
            Rehash(m_nHomeSlots);
        }
    }

    // Forgets pos, recorded under hash.
    void Remove(std::uint64_t hash, POSITION pos) noexcept
    {
        Slot* s = FindSlot(hash);
        if (!s)
            return;
        if (s->HasMore()) {
            auto it = m_more.find(hash);
            std::vector<POSITION>& more = it->second;
            if (s->first == pos) {
                s->first = more.front();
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
                m_more.erase(it);
                s->hash = hash;
            }
            return;
        }
        if (s->first != pos)
            return;
        // The slot goes: backward shift of the rest of its run.
        std::size_t hole = static_cast<std::size_t>(s - m_slots.data());
        for (std::size_t j = hole + 1; m_slots[j].first; ++j) {
            if (Home(m_slots[j].hash) <= hole) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = Slot();
        --m_nCount;
    }

    void Clear() noexcept
    {
        std::vector<Slot>().swap(m_slots);
        m_more.clear();
        m_nHomeSlots = 0;
        m_nShift = 63;
        m_nCount = 0;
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

    static constexpr std::uint64_t kHasMore = 1;
    struct Slot {
        std::uint64_t hash = 0;    // the name's hash, kHasMore added when m_more holds positions
        POSITION first = nullptr;  // null: free
        std::uint64_t Hash() const { return hash & ~kHasMore; }
        bool HasMore() const { return (hash & kHasMore) != 0; }
    };
    static constexpr std::size_t kMinHomeSlots = 16;
    static constexpr std::size_t kOverflowSlots = 64;

    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> m_nShift); }

    Slot* FindSlot(std::uint64_t hash)
    {
        if (m_nCount == 0)
            return nullptr;
        for (Slot* s = &m_slots[Home(hash)]; s->first; ++s)
            if (s->Hash() == hash)
                return s;
        return nullptr;
    }

    // Rebuilds the table with at least 4/3 n home slots (a power of two); the map of further
    // positions is keyed by hash and stays as it is.
    void Rehash(std::size_t n)
    {
        std::size_t homes = kMinHomeSlots;
        unsigned shift = 60;
        while (homes * 3 < n * 4) {
            homes *= 2;
            --shift;
        }
        for (;;) {
            std::vector<Slot> slots(homes + kOverflowSlots);
            if (PlaceSlots(m_slots, slots, [](const Slot& s) { return s.first != nullptr; },
                           [shift](const Slot& s) { return static_cast<std::size_t>(s.hash >> shift); })) {
                m_slots.swap(slots);
                m_nHomeSlots = homes;
                m_nShift = shift;
                return;
            }
            homes *= 2;
            --shift;
        }
    }

    std::vector<Slot> m_slots;
    // The further positions of a hash, in list order, for the slots that have kHasMore.
    std::unordered_map<std::uint64_t, std::vector<POSITION>> m_more;
    std::size_t m_nHomeSlots = 0;
    unsigned m_nShift = 63;
    std::size_t m_nCount = 0;
};

// The registry's two lookups, inline for the library's own callers (the transforms, property,
// deletion and query functions): the same answers as RadEvadData::GetObjByID and GetIDByObj,
// without a call through the exported members. A lookup is then one read of the index.
inline void* ObjOfID(RadEvadData& s, std::int32_t id)
{
    return id > 0 ? Access::Registry(s).ObjOf(id) : nullptr;
}
inline std::int32_t IDOfObj(RadEvadData& s, const void* entity)
{
    return Access::Registry(s).oldest.Lookup(entity);  // -1 for null too
}

}  // namespace radevad_detail

#endif
