// The open-addressing tables of the library's indexes and the allocator of their large arrays.
// Internal to the library.
#ifndef RADEVAD_CORE_TABLES_H
#define RADEVAD_CORE_TABLES_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace radevad_detail {

// Allocator of the large index tables. A table of 2 MiB or more is placed on 2 MiB boundaries
// and offered to the kernel for transparent huge pages: a random lookup in a table of millions
// of slots then costs one cache miss without a page-table walk on top. Smaller tables come from
// operator new, aligned as their elements ask.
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
        if (bytes < kHugePage) {
            if (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
                return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
            return static_cast<T*>(::operator new(bytes));
        }
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p)
            throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the table still works
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= kHugePage)
            std::free(p);
        else if (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            ::operator delete(p);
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

// The rebuilding step of the open-addressing tables that probe without wrapping around (PtrTable,
// the named points' index): places every used slot of from into to, which is all free (home
// slots, then an overflow area), at the first free slot from home(slot) on. The last slot of to
// stays free; false when a run would reach it (to is then partly filled, and the caller tries
// again with more home slots).
template <class Slots, class IsUsed, class HomeOf>
bool PlaceSlots(const Slots& from, Slots& to, IsUsed used, HomeOf home)
{
    for (const auto& s : from) {
        if (!used(s))
            continue;
        std::size_t i = home(s);
        while (used(to[i]))
            ++i;
        if (i + 1 >= to.size())
            return false;
        to[i] = s;
    }
    return true;
}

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

    // Calls f(key, value) for every entry, in no particular order.
    template <class F>
    void ForEach(F f) const
    {
        for (const Slot& s : m_slots)
            if (s.Key())
                f(s.Key(), s.value);
    }

    void Swap(PtrTable& o) noexcept
    {
        m_slots.swap(o.m_slots);
        std::swap(m_nHomeSlots, o.m_nHomeSlots);
        std::swap(m_nShift, o.m_nShift);
        std::swap(m_nCount, o.m_nCount);
    }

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
            if (PlaceSlots(m_slots, slots, [](const Slot& s) { return s.Key() != nullptr; },
                           [this](const Slot& s) { return Home(s.Key()); })) {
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

}  // namespace radevad_detail

#endif
