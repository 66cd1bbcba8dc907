// The one open-addressing hash table of the host and the library, and the allocator of large
// index arrays.
//
// QdOpenHash<Key, Value, Traits> maps keys to values with linear probing over one array of
// {key, value} slots, at most half full, a power of two long, wrapping around at its end. With
// QdNoValue as Value it is a set, and a slot is the key alone.
// Deletion is by backward shift, so there are no tombstones and every probe ends at the first
// empty slot. The key traits say what a key is (as LLVM's DenseMap takes a KeyInfo):
//
//   static Key Empty();                       a key value never stored: marks a free slot
//   static std::size_t Hash(const Key& k);    the hash; its low bits choose the home slot, so
//                                             they must be well mixed
//   static bool Equal(const Key& a, const Key& b);
//
// The slots are given back only by Clear (and the destructor), never by Erase. Every operation
// is O(1) on average. Insert, Put and Reserve may throw (std::bad_alloc, or what
// copying the value throws), and then leave the table as it was; nothing else throws. Values
// must be default-constructible without throwing and movable without throwing (plain data,
// standard containers). Pointers to values stay valid until the next Insert or
// Erase.
#ifndef RADEVAD_PLATFORM_OPENHASH_H
#define RADEVAD_PLATFORM_OPENHASH_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

#include "platform/prefetch.h"

// Storage of large index arrays: an array of 2 MiB or more is placed on 2 MiB boundaries and
// offered to the kernel for transparent huge pages, so that a random read in a table of
// millions of slots costs one cache miss without a page-table walk on top. Smaller arrays come
// from operator new, aligned as asked.
inline void* QdTableAllocate(std::size_t bytes, std::size_t align)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes < kHugePage) {
        if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return ::operator new(bytes, std::align_val_t(align));
        return ::operator new(bytes);
    }
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the array still works
    return p;
}

inline void QdTableFree(void* p, std::size_t bytes, std::size_t align) noexcept
{
    if (!p)
        return;
    if (bytes >= (std::size_t(2) << 20))
        std::free(p);
    else if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(p, std::align_val_t(align));
    else
        ::operator delete(p);
}

// A standard allocator over QdTableAllocate, for vectors that serve as index arrays.
template <class T>
struct QdTableAllocator {
    typedef T value_type;
    QdTableAllocator() = default;
    template <class U>
    QdTableAllocator(const QdTableAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(QdTableAllocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { QdTableFree(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const QdTableAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const QdTableAllocator<U>&) const noexcept
    {
        return false;
    }
};

// A 64-bit mix (the finaliser of MurmurHash3): every input bit changes every output bit.
inline std::uint64_t QdMix64(std::uint64_t h)
{
    h ^= h >> 33;
    h *= UINT64_C(0xFF51AFD7ED558CCD);
    h ^= h >> 33;
    h *= UINT64_C(0xC4CEB9FE1A85EC53);
    h ^= h >> 33;
    return h;
}

// The hash of an address for a table of addresses. Objects that live in one 4 KiB page of
// memory land in one block of 256 slots, at their offset in the page (in 16-byte steps), and
// each page's block is chosen by a full 64-bit mix of its page number. Objects made one after
// the other mostly share pages, so their entries share cache lines and a table stays fast when
// it no longer fits the cache; pages scatter evenly over the table whatever their addresses.
inline std::size_t QdAddressHash(std::uintptr_t k)
{
    const std::uint64_t page = QdMix64(static_cast<std::uint64_t>(k) >> 12);
    return static_cast<std::size_t>((page << 8) ^ ((static_cast<std::uint64_t>(k) >> 4) & 0xFF));
}

// Keys that are addresses (never null).
struct QdAddressKey {
    static const void* Empty() { return nullptr; }
    static std::size_t Hash(const void* k) { return QdAddressHash(reinterpret_cast<std::uintptr_t>(k)); }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

// Keys that are the library's object IDs (greater than 0).
struct QdIdKey {
    static std::int32_t Empty() { return 0; }
    static std::size_t Hash(std::int32_t k) { return static_cast<std::size_t>(QdMix64(static_cast<std::uint32_t>(k))); }
    static bool Equal(std::int32_t a, std::int32_t b) { return a == b; }
};

// Keys that are the hashes of names: QdNameHashKey::Of gives a name's, which is even (1 marks a
// free slot). Names of equal hash are rare but not excluded: a table keyed by them compares the
// names themselves.
struct QdNameHashKey {
    static std::uint64_t Of(const char* name, std::size_t length)
    {
        return std::hash<std::string_view>()(std::string_view(name, length)) & ~std::uint64_t(1);
    }
    // The hash of name up to its first zero byte.
    static std::uint64_t Of(const char* name) { return Of(name, std::strlen(name)); }
    static std::uint64_t Empty() { return 1; }
    static std::size_t Hash(std::uint64_t k) { return static_cast<std::size_t>(QdMix64(k)); }
    static bool Equal(std::uint64_t a, std::uint64_t b) { return a == b; }
};

// The value of a table that is a set: its slots hold the key alone, and every Find of a present
// key gives the one shared (empty) value.
struct QdNoValue {
};

// A table's slot. In a namespace of its own: the set's shared value is a variable that a build
// without optimisation emits, and it is no part of the host's public surface.
namespace qdhash_detail {
template <class Key, class Value>
struct Slot {
    Key key;
    Value value;
};
template <class Key>
struct Slot<Key, QdNoValue> {
    Key key;
    static inline QdNoValue value{};
};
}  // namespace qdhash_detail

template <class Key, class Value, class Traits>
class QdOpenHash {
public:
    typedef qdhash_detail::Slot<Key, Value> Slot;

    QdOpenHash() noexcept = default;
    QdOpenHash(const QdOpenHash&) = delete;
    QdOpenHash& operator=(const QdOpenHash&) = delete;
    QdOpenHash(QdOpenHash&& o) noexcept { Swap(o); }
    QdOpenHash& operator=(QdOpenHash&& o) noexcept
    {
        if (this != &o) {
            Clear();
            Swap(o);
        }
        return *this;
    }
    ~QdOpenHash() { Free(m_pSlots, m_nCapacity); }

    std::size_t Size() const { return m_nCount; }
    bool Empty() const { return m_nCount == 0; }
    std::size_t Capacity() const { return m_nCapacity; }
    std::size_t MemoryBytes() const { return m_nCapacity * sizeof(Slot); }

    // The value of key, or null when it is absent (always for Traits::Empty()).
    Value* Find(const Key& key) { return const_cast<Value*>(static_cast<const QdOpenHash*>(this)->Find(key)); }
    const Value* Find(const Key& key) const
    {
        if (m_nCount == 0 || Traits::Equal(key, Traits::Empty()))
            return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & m_nMask) {
            const Slot& s = m_pSlots[i];
            if (Traits::Equal(s.key, key))
                return &s.value;
            if (Traits::Equal(s.key, Traits::Empty()))
                return nullptr;
        }
    }

    // The value of key, or absent.
    Value Lookup(const Key& key, Value absent) const
    {
        const Value* v = Find(key);
        return v ? *v : absent;
    }

    // Starts fetching the home slot of key into the cache (a lookup or an erase of it follows).
    void Prefetch(const Key& key) const
    {
        if (m_pSlots)
            QdPrefetchToWrite(&m_pSlots[Home(key)]);
    }

    // Inserts key, which must be absent and not Traits::Empty(), with value; returns the stored
    // value. May throw std::bad_alloc; the table is then unchanged.
    Value& Insert(const Key& key, const Value& value)
    {
        if ((m_nCount + 1) * 2 > m_nCapacity)
            Rehash(m_nCapacity ? m_nCapacity * 2 : kMinCapacity);
        std::size_t i = Home(key);
        while (!Traits::Equal(m_pSlots[i].key, Traits::Empty()))
            i = (i + 1) & m_nMask;
        m_pSlots[i].value = value;  // first: if copying throws, the slot is still free
        m_pSlots[i].key = key;
        ++m_nCount;
        return m_pSlots[i].value;
    }

    // Stores value under key (not Traits::Empty()), replacing the value of a key already
    // present; returns the stored value. May throw std::bad_alloc; the table is then unchanged.
    Value& Put(const Key& key, const Value& value)
    {
        if ((m_nCount + 1) * 2 > m_nCapacity)
            Rehash(m_nCapacity ? m_nCapacity * 2 : kMinCapacity);
        std::size_t i = Home(key);
        for (; !Traits::Equal(m_pSlots[i].key, Traits::Empty()); i = (i + 1) & m_nMask) {
            if (Traits::Equal(m_pSlots[i].key, key))
                return m_pSlots[i].value = value;
        }
        m_pSlots[i].value = value;  // first: if copying throws, the slot is still free
        m_pSlots[i].key = key;
        ++m_nCount;
        return m_pSlots[i].value;
    }

    // Makes room for n entries without a rebuild. May throw std::bad_alloc (table unchanged).
    void Reserve(std::size_t n)
    {
        std::size_t capacity = m_nCapacity ? m_nCapacity : kMinCapacity;
        while (capacity < n * 2)
            capacity *= 2;
        if (capacity != m_nCapacity)
            Rehash(capacity);
    }

    // Removes key; false when it was absent.
    bool Erase(const Key& key) noexcept
    {
        if (m_nCount == 0)
            return false;
        std::size_t hole = Home(key);
        for (;; hole = (hole + 1) & m_nMask) {
            if (Traits::Equal(m_pSlots[hole].key, key))
                break;
            if (Traits::Equal(m_pSlots[hole].key, Traits::Empty()))
                return false;
        }
        // Backward shift: a later member of the run moves into the hole unless its home slot
        // lies cyclically in (hole, its position].
        for (std::size_t j = (hole + 1) & m_nMask; !Traits::Equal(m_pSlots[j].key, Traits::Empty());
             j = (j + 1) & m_nMask) {
            const std::size_t home = Home(m_pSlots[j].key);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays)
                continue;
            m_pSlots[hole] = std::move(m_pSlots[j]);
            hole = j;
        }
        m_pSlots[hole].key = Traits::Empty();
        m_pSlots[hole].value = Value();
        --m_nCount;
        return true;  // the slots stay: a table that empties and fills again does not regrow
    }

    void Clear() noexcept
    {
        Free(m_pSlots, m_nCapacity);
        m_pSlots = nullptr;
        m_nCapacity = 0;
        m_nMask = 0;
        m_nCount = 0;
    }

    // Calls f(key, value) for every entry, in no particular order. f must not change the table.
    template <class F>
    void ForEach(F f) const
    {
        for (std::size_t i = 0; i < m_nCapacity; ++i)
            if (!Traits::Equal(m_pSlots[i].key, Traits::Empty()))
                f(m_pSlots[i].key, m_pSlots[i].value);
    }

    void Swap(QdOpenHash& o) noexcept
    {
        std::swap(m_pSlots, o.m_pSlots);
        std::swap(m_nCapacity, o.m_nCapacity);
        std::swap(m_nMask, o.m_nMask);
        std::swap(m_nCount, o.m_nCount);
    }

private:
    static constexpr std::size_t kMinCapacity = 16;

    std::size_t Home(const Key& key) const { return Traits::Hash(key) & m_nMask; }

    static void Free(Slot* p, std::size_t capacity) noexcept
    {
        if (!p)
            return;
        for (std::size_t i = 0; i < capacity; ++i)
            p[i].~Slot();
        QdTableFree(p, capacity * sizeof(Slot), alignof(Slot));
    }

    // Rebuilds the table with capacity slots (a power of two, more than twice the entries).
    void Rehash(std::size_t capacity)
    {
        if (capacity > std::size_t(-1) / sizeof(Slot) / 2)
            throw std::bad_alloc();
        Slot* fresh = static_cast<Slot*>(QdTableAllocate(capacity * sizeof(Slot), alignof(Slot)));
        for (std::size_t i = 0; i < capacity; ++i) {
            new (&fresh[i]) Slot();
            fresh[i].key = Traits::Empty();
        }
        const std::size_t mask = capacity - 1;
        for (std::size_t i = 0; i < m_nCapacity; ++i) {
            Slot& s = m_pSlots[i];
            if (Traits::Equal(s.key, Traits::Empty()))
                continue;
            std::size_t j = Traits::Hash(s.key) & mask;
            while (!Traits::Equal(fresh[j].key, Traits::Empty()))
                j = (j + 1) & mask;
            fresh[j] = std::move(s);
        }
        Free(m_pSlots, m_nCapacity);
        m_pSlots = fresh;
        m_nCapacity = capacity;
        m_nMask = mask;
    }

    Slot* m_pSlots = nullptr;
    std::size_t m_nCapacity = 0;  // 0 or a power of two
    std::size_t m_nMask = 0;
    std::size_t m_nCount = 0;
};

#endif
