// The indexes a RadEvadData keeps beside its lists: the object registry's (ID to entry, entity to
// ID) and the named points' (name to positions). Internal to the library.
#ifndef RADEVAD_CORE_INDEXES_H
#define RADEVAD_CORE_INDEXES_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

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

// An open-addressing table from a non-null pointer to a 32-bit value: linear probing, slots of
// one pointer and one value, at most 7/10 full, deletion by backward shift (no tombstones), so a
// lookup of an absent key usually ends at its first slot.
class PtrTable {
public:
    struct Slot {
        const void* key;  // null: free
        std::int32_t value;
    };

    PtrTable() = default;

    std::size_t Size() const { return m_nCount; }
    bool Empty() const { return m_nCount == 0; }

    // The value of key, or null. key must not be null.
    std::int32_t* Find(const void* key)
    {
        if (m_nCount == 0)
            return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & m_nMask) {
            Slot& s = m_slots[i];
            if (s.key == key)
                return &s.value;
            if (!s.key)
                return nullptr;
        }
    }

    // Makes room for n keys (may throw std::bad_alloc; the table is then unchanged).
    void Reserve(std::size_t n)
    {
        if (n * 10 > m_slots.size() * 7)
            Rehash(n);
    }

    // Inserts key (which must be absent) with value. Call Reserve(Size() + 1) first to make this
    // not throw.
    void Insert(const void* key, std::int32_t value)
    {
        Reserve(m_nCount + 1);
        std::size_t i = Home(key);
        while (m_slots[i].key)
            i = (i + 1) & m_nMask;
        m_slots[i] = Slot{key, value};
        ++m_nCount;
    }

    // Removes key; false when it was absent.
    bool Erase(const void* key)
    {
        if (m_nCount == 0)
            return false;
        std::size_t i = Home(key);
        for (;; i = (i + 1) & m_nMask) {
            if (m_slots[i].key == key)
                break;
            if (!m_slots[i].key)
                return false;
        }
        // Backward shift: move later members of the probe run into the hole when their home
        // slot does not lie (cyclically) after the hole.
        std::size_t hole = i;
        for (std::size_t j = (i + 1) & m_nMask; m_slots[j].key; j = (j + 1) & m_nMask) {
            std::size_t home = Home(m_slots[j].key);
            if (((j - home) & m_nMask) >= ((j - hole) & m_nMask)) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = Slot{nullptr, 0};
        --m_nCount;
        if (m_nCount == 0 && m_slots.size() > kMinSlots * 64)
            Clear();  // give a large, now empty table back
        return true;
    }

    void Clear()
    {
        std::vector<Slot, TableAllocator<Slot>>().swap(m_slots);
        m_nMask = 0;
        m_nShift = 64;
        m_nCount = 0;
    }

    std::size_t MemoryBytes() const { return m_slots.capacity() * sizeof(Slot); }

private:
    static constexpr std::size_t kMinSlots = 16;

    // The home slot of an address: multiply, fold the high half in, multiply again, take the
    // high bits. The fold makes the hash non-linear, so entities allocated at a regular stride do
    // not fall into clusters (a plain multiplicative hash does for some strides).
    std::size_t Home(const void* key) const
    {
        std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) *
                          UINT64_C(0x9E3779B97F4A7C15);
        h ^= h >> 32;
        h *= UINT64_C(0xD6E8FEB86659FD93);
        return static_cast<std::size_t>(h >> m_nShift) & m_nMask;
    }

    void Rehash(std::size_t n)
    {
        std::size_t cap = kMinSlots;
        unsigned shift = 60;
        while (n * 10 > cap * 7) {
            cap *= 2;
            --shift;
        }
        std::vector<Slot, TableAllocator<Slot>> old(cap, Slot{nullptr, 0});
        old.swap(m_slots);
        m_nMask = cap - 1;
        m_nShift = shift;
        for (const Slot& s : old) {
            if (!s.key)
                continue;
            std::size_t i = Home(s.key);
            while (m_slots[i].key)
                i = (i + 1) & m_nMask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot, TableAllocator<Slot>> m_slots;
    std::size_t m_nMask = 0;
    unsigned m_nShift = 64;
    std::size_t m_nCount = 0;
};

// The registry's index beside RadEvadData::m_lstObjID.
//
// ID to entry: IDs are issued in increasing order, so the entries of the recent IDs sit in a
// vector indexed by ID - base (one read per lookup; a removed entry leaves an empty slot).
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

    // Dense part: slot k holds ID base + k.
    std::vector<IdSlot, TableAllocator<IdSlot>> dense;
    std::int64_t base = 1;
    std::size_t denseLive = 0;
    std::size_t denseLead = 0;  // leading slots known empty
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

    IdSlot* FindSlot(std::int32_t id)
    {
        std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - base);
        if (off < dense.size())
            return dense[off].pObj ? &dense[off] : nullptr;
        if (!sparse.empty()) {
            auto it = sparse.find(id);
            if (it != sparse.end())
                return &it->second;
        }
        return nullptr;
    }

    void* ObjOf(std::int32_t id) const
    {
        std::uint64_t off = static_cast<std::uint64_t>(static_cast<std::int64_t>(id) - base);
        if (off < dense.size())
            return dense[off].pObj;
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
        std::vector<IdSlot, TableAllocator<IdSlot>>().swap(dense);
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

// The named points' index beside RadEvadData::m_lstOrdPt: the hash of a name (its bytes up to
// the first zero, the text _mbscmp compares) to the positions of the points with a name of that
// hash, in list order. A lookup compares only the candidates of one hash with _mbscmp.
struct OrdPtIndex {
    struct Positions {
        std::vector<POSITION> pos;
    };
    std::unordered_map<std::size_t, Positions> byHash;

    static std::size_t HashOf(const char* name);
};

}  // namespace radevad_detail

#endif
