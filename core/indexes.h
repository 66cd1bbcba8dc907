// The indexes a RadEvadData keeps beside its lists: the object registry's (ID to entry, entity to
// ID) and the named points' (name to positions). Internal to the library.
#ifndef RADEVAD_CORE_INDEXES_H
#define RADEVAD_CORE_INDEXES_H

#include <sys/mman.h>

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

#include "core/state.h"
#include "radevad/radevad.h"

namespace radevad_detail {

// Allocator of the large index tables. A table of 2 MiB or more is placed on 2 MiB boundaries
// and offered to the kernel for transparent huge pages: a random lookup in a table of millions
// of slots then costs one cache miss without a page-table walk on top. Smaller tables come from
// operator new.
template <class T>
struct TableAllocator {
    typedef T value_type;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    TableAllocator() = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePage)
            return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p)
            throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the table still works
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kHugePage)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U>
    bool operator==(const TableAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const TableAllocator<U>&) const noexcept
    {
        return false;
    }
};

// An open-addressing table from a non-null pointer to a 32-bit value: linear probing over slots
// of one pointer and one value, at most half full, deletion by backward shift (no tombstones).
// Probing does not wrap around: a run that passes the last home slot continues into an overflow
// area behind it, whose last slot always stays free, so every probe ends at a free slot.
//
// A lookup reads the home slot and the one after it, which hold the key in nearly every case,
// and picks the answer without a branch; only a longer run takes the loop. That keeps a lookup
// near the cost of the one memory read it needs, instead of paying a mispredicted branch for
// every key that is not in its home slot.
class PtrTable {
public:
    // Twelve bytes: the key's bytes (read with one unaligned load) and the value.
    struct Slot {
        unsigned char keyBytes[8];
        std::int32_t value;

        const void* Key() const
        {
            const void* k;
            std::memcpy(&k, keyBytes, sizeof k);
            return k;
        }
        void Set(const void* k, std::int32_t v)
        {
            std::memcpy(keyBytes, &k, sizeof k);
            value = v;
        }
    };
    static_assert(sizeof(Slot) == 12, "packed slot");

    PtrTable() = default;

    std::size_t Size() const { return m_nCount; }
    bool Empty() const { return m_nCount == 0; }

    // The value of key, or null. key must not be null.
    std::int32_t* Find(const void* key)
    {
        if (m_nCount == 0)
            return nullptr;
        Slot* s = &m_slots[Home(key)];
        if (s[0].Key() == key)
            return &s[0].value;
        for (;; ++s) {
            if (s->Key() == key)
                return &s->value;
            if (!s->Key())
                return nullptr;
        }
    }

    // The value of key, or -1 when it is absent. key must not be null.
    std::int32_t Lookup(const void* key) const
    {
        if (m_nCount == 0)
            return -1;
        const Slot* s = &m_slots[Home(key)];
        const std::uint32_t hit0 = 0u - static_cast<std::uint32_t>(s[0].Key() == key);
        const std::uint32_t hit1 = 0u - static_cast<std::uint32_t>(s[1].Key() == key);
        if (__builtin_expect((hit0 | hit1) == 0, 0)) {
            if (!s[0].Key() || !s[1].Key())
                return -1;
            for (s += 2;; ++s) {
                if (s->Key() == key)
                    return s->value;
                if (!s->Key())
                    return -1;
            }
        }
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(s[0].value) & hit0) |
                                         (static_cast<std::uint32_t>(s[1].value) & hit1 & ~hit0));
    }

    // Inserts key (which must be absent) with value. May throw std::bad_alloc; the table is then
    // unchanged.
    void Insert(const void* key, std::int32_t value)
    {
        if (m_slots.empty() || (m_nCount + 1) * 2 > m_nHomeSlots)
            Rehash(m_nCount + 1);
        for (;;) {
            std::size_t i = Home(key);
            while (m_slots[i].Key())
                ++i;
            if (i + 1 < m_slots.size()) {  // the last slot stays free
                m_slots[i].Set(key, value);
                ++m_nCount;
                return;
            }
            Rehash(m_nHomeSlots);  // a run filled the overflow area: twice the home slots
        }
    }

    // Removes key; false when it was absent.
    bool Erase(const void* key) noexcept
    {
        if (m_nCount == 0)
            return false;
        std::size_t i = Home(key);
        for (;; ++i) {
            if (m_slots[i].Key() == key)
                break;
            if (!m_slots[i].Key())
                return false;
        }
        // Backward shift: a later member of the run moves into the hole when its home slot is
        // at or before the hole.
        std::size_t hole = i;
        for (std::size_t j = i + 1; m_slots[j].Key(); ++j) {
            if (Home(m_slots[j].Key()) <= hole) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole].Set(nullptr, 0);
        --m_nCount;
        if (m_nCount == 0 && m_nHomeSlots > kMinHomeSlots * 64)
            Clear();  // give a large, now empty table back
        return true;
    }

    void Clear() noexcept
    {
        std::vector<Slot, TableAllocator<Slot>>().swap(m_slots);
        m_nHomeSlots = 0;
        m_nShift = 63;
        m_nCount = 0;
    }

    std::size_t MemoryBytes() const { return m_slots.capacity() * sizeof(Slot); }

private:
    static constexpr std::size_t kMinHomeSlots = 16;
    static constexpr std::size_t kOverflowSlots = 64;

    // The home slot of an address: multiply, fold the high half in, multiply again, take the
    // high bits. The fold makes the hash non-linear, so entities allocated at a regular stride do
    // not fall into clusters (a plain multiplicative hash does for some strides).
    std::size_t Home(const void* key) const
    {
        std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) *
                          UINT64_C(0x9E3779B97F4A7C15);
        h ^= h >> 32;
        h *= UINT64_C(0xD6E8FEB86659FD93);
        return static_cast<std::size_t>(h >> m_nShift);
    }

    // Rebuilds the table with at least twice n home slots (a power of two).
    void Rehash(std::size_t n)
    {
        std::size_t homes = kMinHomeSlots;
        unsigned shift = 60;
        while (homes < n * 2) {
            homes *= 2;
            --shift;
        }
        for (;;) {
            std::vector<Slot, TableAllocator<Slot>> slots(homes + kOverflowSlots, Slot{{0}, 0});
            const unsigned oldShift = m_nShift;
            m_nShift = shift;
            bool placed = true;
            for (const Slot& s : m_slots) {
                if (!s.Key())
                    continue;
                std::size_t i = Home(s.Key());
                while (slots[i].Key())
                    ++i;
                if (i + 1 >= slots.size()) {
                    placed = false;
                    break;
                }
                slots[i] = s;
            }
            if (placed) {
                m_slots.swap(slots);
                m_nHomeSlots = homes;
                return;
            }
            m_nShift = oldShift;  // a run too long for the overflow area: more home slots
            homes *= 2;
            --shift;
        }
    }

    std::vector<Slot, TableAllocator<Slot>> m_slots;  // home slots, then the overflow area
    std::size_t m_nHomeSlots = 0;
    unsigned m_nShift = 63;
    std::size_t m_nCount = 0;
};

// The registry's index beside RadEvadData::m_lstObjID.
//
// ID to entry: IDs are issued in increasing order, so the entries of the recent IDs sit in
// vectors indexed by ID - base (one read per lookup; a removed entry leaves an empty element).
// Leading empty slots are trimmed, and when the vector has become mostly empty its remaining
// entries move to a small hash map, so memory follows the live entries, not the IDs issued.
//
// Entity to ID: the oldest ID of every registered entity in a PtrTable; an entity registered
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
    PtrTable oldest;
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

// The named points' index beside RadEvadData::m_lstOrdPt: an open-addressing table (at most half
// full, no wrap-around, backward-shift deletion, as PtrTable) from the 64-bit hash of a name (its
// bytes up to the first zero, the text _mbscmp compares) to the positions of the points whose
// names have that hash, in list order: the first in the slot, any further ones beside it (names
// used more than once, or the rare names of equal hash). A lookup reads one slot and the first
// point and compares the names with _mbscmp; it walks further only among points of that hash.
class OrdPtIndex {
public:
    typedef CList<tagOrdPt, tagOrdPt&> PointList;

    static std::uint64_t HashOf(const char* name);

    // The first point of list (in list order) whose name equals name, or null.
    POSITION Find(const PointList& list, const char* name) const
    {
        if (m_nCount == 0)
            return nullptr;
        const std::uint64_t hash = HashOf(name);
        for (const Slot* s = &m_slots[Home(hash)]; s->first; ++s) {
            if (s->hash != hash)
                continue;
            if (_mbscmp(static_cast<const char*>(list.GetAt(s->first).strName), name) == 0)
                return s->first;
            if (s->more) {
                for (POSITION pos : *s->more)
                    if (_mbscmp(static_cast<const char*>(list.GetAt(pos).strName), name) == 0)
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
            if (s->hash != hash)
                continue;
            if (&list.GetAt(s->first) == pt)
                return s->first;
            if (s->more) {
                for (POSITION pos : *s->more)
                    if (&list.GetAt(pos) == pt)
                        return pos;
            }
            return nullptr;
        }
        return nullptr;
    }

    // Records pos, the new last element of the list, under the hash of its name. May throw
    // std::bad_alloc; the index is then unchanged.
    void Add(std::uint64_t hash, POSITION pos)
    {
        if (Slot* s = FindSlot(hash)) {
            if (!s->more)
                s->more.reset(new std::vector<POSITION>);
            s->more->push_back(pos);
            return;
        }
        if (m_slots.empty() || (m_nCount + 1) * 2 > m_nHomeSlots)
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
        if (s->first != pos) {
            if (s->more) {
                for (auto it = s->more->begin(); it != s->more->end(); ++it) {
                    if (*it == pos) {
                        s->more->erase(it);
                        break;
                    }
                }
            }
            return;
        }
        if (s->more && !s->more->empty()) {
            s->first = s->more->front();
            s->more->erase(s->more->begin());
            return;
        }
        // The slot goes: backward shift of the rest of its run.
        std::size_t hole = static_cast<std::size_t>(s - m_slots.data());
        for (std::size_t j = hole + 1; m_slots[j].first; ++j) {
            if (Home(m_slots[j].hash) <= hole) {
                m_slots[hole] = std::move(m_slots[j]);
                hole = j;
            }
        }
        m_slots[hole] = Slot();
        --m_nCount;
    }

    void Clear() noexcept
    {
        std::vector<Slot>().swap(m_slots);
        m_nHomeSlots = 0;
        m_nShift = 63;
        m_nCount = 0;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        POSITION first = nullptr;  // null: free
        std::unique_ptr<std::vector<POSITION>> more;
    };
    static constexpr std::size_t kMinHomeSlots = 16;
    static constexpr std::size_t kOverflowSlots = 64;

    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> m_nShift); }

    Slot* FindSlot(std::uint64_t hash)
    {
        if (m_nCount == 0)
            return nullptr;
        for (Slot* s = &m_slots[Home(hash)]; s->first; ++s)
            if (s->hash == hash)
                return s;
        return nullptr;
    }

    void Rehash(std::size_t n)
    {
        std::size_t homes = kMinHomeSlots;
        unsigned shift = 60;
        while (homes < n * 2) {
            homes *= 2;
            --shift;
        }
        for (;;) {
            std::vector<Slot> slots(homes + kOverflowSlots);
            bool placed = true;
            for (const Slot& s : m_slots) {
                if (!s.first)
                    continue;
                std::size_t i = static_cast<std::size_t>(s.hash >> shift);
                while (slots[i].first)
                    ++i;
                if (i + 1 >= slots.size()) {
                    placed = false;
                    break;
                }
                slots[i].hash = s.hash;
                slots[i].first = s.first;
            }
            if (placed) {
                // Only now move the further positions over: nothing below can throw.
                for (Slot& s : m_slots) {
                    if (!s.first || !s.more)
                        continue;
                    std::size_t i = static_cast<std::size_t>(s.hash >> shift);
                    while (slots[i].hash != s.hash || slots[i].first != s.first)
                        ++i;
                    slots[i].more = std::move(s.more);
                }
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
    return entity ? Access::Registry(s).oldest.Lookup(entity) : -1;
}

}  // namespace radevad_detail

#endif
