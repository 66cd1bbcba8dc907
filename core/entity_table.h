// The registry's table from entity address to ID. Internal to the library.
#ifndef RADEVAD_CORE_ENTITY_TABLE_H
#define RADEVAD_CORE_ENTITY_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/tables.h"
#include "platform/prefetch.h"

namespace radevad_detail {

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the correct low bits at
// each step).
constexpr std::uint64_t OddInverse(std::uint64_t a)
{
    std::uint64_t inv = a;
    for (int k = 0; k < 6; ++k)
        inv *= 2 - a * inv;
    return inv;
}

// A hash table from a non-null address to a non-negative 32-bit value, built so that a lookup
// among millions of entities is one cache line read and a few dozen instructions without a
// mispredicted branch.
//
// Why a table of its own. Every other index keyed by address, ID or name uses the one generic
// table, QdOpenHash (platform/openhash.h). The registry's entity-to-ID index is the one looked up
// on every call by entity (GetIDByObj, SeekObject and the library's own callers), and there the
// generic table was measured at twice the cost at a million entities (bench_lookup's
// BM_EntityTable_Lookup against BM_OpenHash_Lookup; docs/performance.md has the figures, under
// "The registry's entity-to-ID table against the generic one"). The generic table needs 32 bytes per entry (16-byte slots, at
// most half full) where this one needs 10 to 13, so this one stays in the last-level cache
// longer; and its lookup has no branch on the probe length. Building it is dearer.
//
// Packed keys. Every address the host's allocator hands out is 16-byte aligned and below 2^47,
// so it is one of 2^43 values x = address / 16. x is mixed by multiplying with an odd constant
// modulo 2^43 (a bijection). The 43-bit product g, read as a fraction of 2^43, scaled to the
// bucket count picks the home bucket (floor(g * buckets / 2^43), any count of at least 2^12), so
// the keys of one bucket have products in a range of at most 2^43 / 2^12 = 2^31 values; the low
// 31 bits of the product therefore tell them apart, and the tag holds them (doubled, so that
// tags are even). A bucket and a tag name exactly one address, and a slot needs no pointer: 4
// bytes of tag and 4 bytes of value.
//
// Buckets. A bucket is one 64-byte cache line: 8 tags, then their 8 values. Used lanes come
// first; a free lane holds the tag 0xFFFFFFFF, which no key has, and the value -1. A lookup
// compares the 8 tags at once and reads the value of the equal one.
//
// Spill. A key whose home bucket is full goes to a small PtrTable beside the buckets, and the
// bucket counts it; so does every address that does not pack (not 16-byte aligned, or above
// 2^47), which the spill holds uncounted. A lookup that finds no tag in its bucket asks the
// spill only when the bucket's count is not zero.
//
// Size. The bucket count follows the entries, not a power of two: the table grows by 7/5 when
// it holds 7 keys per bucket on average (7/8 of the lanes) to 5 per bucket, so it keeps 5 to 7
// (10 to 13 bytes per entry). A smaller table is what makes a lookup among a million entities
// fast: its line is found in the last-level cache far more often. Entities allocated one after
// the other have evenly spaced addresses, whose products spread over the buckets almost evenly
// (the multiplier is near 2^43 over the golden ratio), so hardly any spills even at 7 per
// bucket; random addresses spill about one key in forty at 5 per bucket and one in eleven at 7.
class EntityTable {
public:
    struct alignas(64) Bucket {
        std::uint32_t tag[8];
        std::int32_t value[8];
    };
    static constexpr std::uint32_t kFreeTag = 0xFFFFFFFFu;
    // The multiplier of packed addresses: odd, near 2^43 divided by the golden ratio, so that
    // consecutive allocations spread evenly.
    static constexpr std::uint64_t kMul = UINT64_C(0x4F1BBCDCBFB);

    EntityTable() noexcept { Reset(); }
    EntityTable(const EntityTable&) = delete;
    EntityTable& operator=(const EntityTable&) = delete;

    std::size_t Size() const { return m_nPacked + m_spill.Size(); }
    bool Empty() const { return Size() == 0; }

    // The value of key, or -1 when it is absent (also for null, which is never a key).
    std::int32_t Lookup(const void* key) const
    {
        const std::uint64_t a = Address(key);
        if (__builtin_expect(!Packs(a), 0))
            return m_spill.Lookup(key, -1);
        const std::uint64_t m = Mixed(a);
        const Bucket* b = m_pBuckets + HomeOf(m);
        const unsigned lanes = Match(*b, TagOf(m));
        if (__builtin_expect(lanes == 0, 0))
            return LookupSpilled(b, key);
        return b->value[static_cast<unsigned>(__builtin_ctz(lanes)) >> 1];
    }

    // Starts fetching the bucket of key into the cache (a lookup or an erase of it follows).
    void Prefetch(const void* key) const
    {
        const std::uint64_t a = Address(key);
        if (Packs(a))
            QdPrefetchToWrite(m_pBuckets + HomeOf(Mixed(a)));
    }

    // The value of key, or null when it is absent.
    std::int32_t* Find(const void* key)
    {
        const std::uint64_t a = Address(key);
        if (!Packs(a))
            return m_spill.Find(key);
        const std::uint64_t m = Mixed(a);
        const std::size_t i = HomeOf(m);
        const unsigned lanes = Match(m_pBuckets[i], TagOf(m));
        if (lanes)
            return &m_pBuckets[i].value[__builtin_ctz(lanes) >> 1];
        return m_pSpillCount[i] ? m_spill.Find(key) : nullptr;
    }

    // Inserts key, which must be absent and not null, with value >= 0. May throw
    // std::bad_alloc; the table is then unchanged.
    //
    // Keys inserted one after the other are mostly evenly spaced (entities made in a row of one
    // kind lie one after the other): the bucket of the address as far beyond key as key is
    // beyond the key inserted before it starts coming into the cache, so that the next insert
    // finds it there. Only the table's own keys decide; the address is never read, and when it
    // is not the next key the fetch was one needless read.
    void Insert(const void* key, std::int32_t value)
    {
        if (m_buckets.empty() || Size() + 1 > m_buckets.size() * kMaxPerBucket)
            Rehash(Size() + 1);
        InsertSized(key, value);
        const std::uint64_t a = Address(key);
        const std::uint64_t next = a + (a - m_nLastInsert);
        m_nLastInsert = a;
        if (Packs(next))
            QdPrefetchToWrite(m_pBuckets + HomeOf(Mixed(next)));
    }

    // Removes key; false when it was absent.
    bool Erase(const void* key) noexcept
    {
        const std::uint64_t a = Address(key);
        if (!Packs(a))
            return m_spill.Erase(key);
        const std::uint64_t m = Mixed(a);
        const std::size_t i = HomeOf(m);
        Bucket& b = m_pBuckets[i];
        const unsigned lanes = Match(b, TagOf(m));
        if (lanes) {
            // The last used lane fills the hole, so used lanes stay first.
            const int lane = __builtin_ctz(lanes) >> 1;
            int last = lane;
            while (last + 1 < 8 && b.tag[last + 1] != kFreeTag)
                ++last;
            b.tag[lane] = b.tag[last];
            b.value[lane] = b.value[last];
            b.tag[last] = kFreeTag;
            b.value[last] = -1;
            --m_nPacked;
        } else {
            if (m_pSpillCount[i] == 0 || !m_spill.Erase(key))
                return false;
            if (m_pSpillCount[i] != kStickyCount)
                --m_pSpillCount[i];
        }
        if (Size() == 0 && m_buckets.size() > kMinBuckets * 16)
            Clear();  // give a large, now empty table back
        return true;
    }

    void Clear() noexcept
    {
        std::vector<Bucket, TableAllocator<Bucket>>().swap(m_buckets);
        std::vector<std::uint16_t, TableAllocator<std::uint16_t>>().swap(m_spillCount);
        m_spill.Clear();
        m_nPacked = 0;
        Reset();
    }

    std::size_t MemoryBytes() const
    {
        return m_buckets.capacity() * sizeof(Bucket) +
               m_spillCount.capacity() * sizeof(std::uint16_t) + m_spill.MemoryBytes();
    }

    std::size_t BucketCount() const { return m_buckets.size(); }
    // Entries in the spill (keys whose home bucket was full, and addresses that do not pack).
    std::size_t SpillSize() const { return m_spill.Size(); }
    // The home bucket of key in the current table, or -1 for an address that does not pack.
    std::ptrdiff_t HomeBucketOf(const void* key) const
    {
        const std::uint64_t a = Address(key);
        return Packs(a) ? static_cast<std::ptrdiff_t>(HomeOf(Mixed(a))) : -1;
    }

    // The lanes of b whose tag is tag: two bits per lane (lanes 0 to 7 are bits 0-1 to 14-15).
    static unsigned Match(const Bucket& b, std::uint32_t tag)
    {
#if defined(__SSE2__)
        const __m128i t = _mm_set1_epi32(static_cast<int>(tag));
        const __m128i lo = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(b.tag)), t);
        const __m128i hi =
            _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(b.tag + 4)), t);
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(lo, hi)));
#else
        return MatchPortable(b, tag);
#endif
    }
    static unsigned MatchPortable(const Bucket& b, std::uint32_t tag)
    {
        unsigned lanes = 0;
        for (unsigned j = 0; j < 8; ++j)
            lanes |= static_cast<unsigned>(b.tag[j] == tag) * (3u << (2 * j));
        return lanes;
    }

private:
    static constexpr unsigned kKeyBits = 43;
    static constexpr std::uint64_t kKeyMask = (std::uint64_t(1) << kKeyBits) - 1;
    // At least 2^12 buckets, so that the 31-bit tag tells apart the keys of one bucket.
    static constexpr std::size_t kMinBuckets = std::size_t(1) << 12;
    // Keys to a bucket on average: beyond kMaxPerBucket the table grows to kGrownPerBucket.
    static constexpr std::size_t kMaxPerBucket = 7;
    static constexpr std::size_t kGrownPerBucket = 5;
    static constexpr std::uint16_t kStickyCount = 0xFFFF;  // too many to count: always ask

    static constexpr std::uint64_t kMulInverse = OddInverse(kMul);
    static_assert(((kMul * kMulInverse) & kKeyMask) == 1, "multiplier is invertible");

    // Bits that an address which packs has clear: the low 4 and those from 2^47 up.
    static constexpr std::uint64_t kUnpackedBits = ~(kKeyMask << 4);

    static std::uint64_t Address(const void* key)
    {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    }
    static bool Packs(std::uint64_t a) { return (a & kUnpackedBits) == 0; }
    // The product of the address a, which packs, at the top of a 64-bit word: (a / 16) * kMul
    // modulo 2^43, shifted up by 21 bits, is a * (kMul * 2^17) modulo 2^64 (a / 16 * 16 is a).
    static std::uint64_t Mixed(std::uint64_t a) { return a * (kMul << (64 - kKeyBits - 4)); }

    // The tag of the mixed key m: the low 31 bits of the product, doubled (bits 20 to 51 of m,
    // of which bit 20 is always clear). Tags are even, so no tag is ever kFreeTag.
    static std::uint32_t TagOf(std::uint64_t m) { return static_cast<std::uint32_t>(m >> (63 - kKeyBits)); }

    // The home bucket of the mixed key m: floor(product * buckets / 2^43), one widening multiply.
    std::size_t HomeOf(std::uint64_t m) const
    {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(m) * m_nBuckets) >> 64);
    }

    // The address of the key with tag in the bucket whose products start at first (the
    // products of bucket i are those from ceil(i * 2^43 / buckets) on, fewer than 2^31 of them):
    // the product is the one among them whose low 31 bits are the tag; multiplied back it gives
    // the packed address.
    static const void* KeyOf(std::uint64_t first, std::uint32_t tag)
    {
        const std::uint64_t g = first + (((tag >> 1) - first) & 0x7FFFFFFFu);
        const std::uint64_t x = (g * kMulInverse) & kKeyMask;
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(x << 4));
    }

    static Bucket FreeBucket()
    {
        return Bucket{{kFreeTag, kFreeTag, kFreeTag, kFreeTag, kFreeTag, kFreeTag, kFreeTag, kFreeTag},
                      {-1, -1, -1, -1, -1, -1, -1, -1}};
    }

    static bool Place(Bucket& b, std::uint32_t tag, std::int32_t value)
    {
        for (int j = 0; j < 8; ++j) {
            if (b.tag[j] == kFreeTag) {
                b.tag[j] = tag;
                b.value[j] = value;
                return true;
            }
        }
        return false;
    }

    __attribute__((noinline, cold)) std::int32_t LookupSpilled(const Bucket* b, const void* key) const
    {
        return m_pSpillCount[b - m_pBuckets] ? m_spill.Lookup(key, -1) : -1;
    }

    // The state of a table without buckets: one shared free bucket that matches nothing and
    // counts no spill, so a lookup needs no test for it.
    void Reset() noexcept
    {
        static const Bucket kNone[2] = {FreeBucket(), FreeBucket()};
        static const std::uint16_t kNoSpill[2] = {0, 0};
        m_pBuckets = const_cast<Bucket*>(kNone);  // never written: Insert allocates first
        m_pSpillCount = const_cast<std::uint16_t*>(kNoSpill);
        m_nBuckets = 1;
    }

    // Rebuilds the table for n entries with kGrownPerBucket keys to a bucket (at least
    // kMinBuckets buckets).
    void Rehash(std::size_t n)
    {
        if (n > (std::size_t(1) << 32))
            throw std::bad_alloc();  // beyond any registry (IDs are 31-bit)
        const std::size_t buckets = std::max(kMinBuckets, (n + kGrownPerBucket - 1) / kGrownPerBucket);
        EntityTable fresh;
        fresh.m_buckets.assign(buckets, FreeBucket());
        fresh.m_spillCount.assign(buckets, 0);
        fresh.m_pBuckets = fresh.m_buckets.data();
        fresh.m_pSpillCount = fresh.m_spillCount.data();
        fresh.m_nBuckets = buckets;

        // The buckets in order, with i * 2^43 kept as q * buckets + r: the first product of
        // bucket i, ceil(i * 2^43 / buckets), then needs no division. The products only grow
        // from one bucket to the next, so the fresh table is written in order too.
        const std::uint64_t span = std::uint64_t(1) << kKeyBits;
        const std::uint64_t stepQ = span / m_nBuckets;
        const std::uint64_t stepR = span % m_nBuckets;
        std::uint64_t q = 0;
        std::uint64_t r = 0;
        for (std::size_t i = 0; i < m_buckets.size(); ++i) {
            const Bucket& b = m_buckets[i];
            const std::uint64_t first = q + (r != 0);
            for (int j = 0; j < 8 && b.tag[j] != kFreeTag; ++j)
                fresh.InsertSized(KeyOf(first, b.tag[j]), b.value[j]);
            q += stepQ;
            r += stepR;
            if (r >= m_nBuckets) {
                ++q;
                r -= m_nBuckets;
            }
        }
        m_spill.ForEach([&](const void* key, std::int32_t value) { fresh.InsertSized(key, value); });

        m_buckets.swap(fresh.m_buckets);
        m_spillCount.swap(fresh.m_spillCount);
        m_spill.Swap(fresh.m_spill);
        m_pBuckets = m_buckets.data();
        m_pSpillCount = m_spillCount.data();
        m_nBuckets = fresh.m_nBuckets;
        m_nPacked = fresh.m_nPacked;
        fresh.Reset();  // it holds the old arrays now, which its destructor frees
    }

    // Insert into a table already large enough. May throw std::bad_alloc (from the spill) before
    // anything changed.
    void InsertSized(const void* key, std::int32_t value)
    {
        const std::uint64_t a = Address(key);
        if (!Packs(a)) {
            m_spill.Insert(key, value);
            return;
        }
        const std::uint64_t m = Mixed(a);
        const std::size_t i = HomeOf(m);
        if (Place(m_pBuckets[i], TagOf(m), value)) {
            ++m_nPacked;
            return;
        }
        m_spill.Insert(key, value);
        if (m_pSpillCount[i] != kStickyCount)
            ++m_pSpillCount[i];
    }

    Bucket* m_pBuckets;              // m_buckets' data, or the shared free bucket
    std::uint16_t* m_pSpillCount;    // per bucket: its keys in the spill
    std::uint64_t m_nBuckets;        // m_buckets.size(), or 1 for the shared free bucket
    std::size_t m_nPacked = 0;       // entries in the buckets
    std::uint64_t m_nLastInsert = 0;  // the address Insert was given last
    std::vector<Bucket, TableAllocator<Bucket>> m_buckets;
    std::vector<std::uint16_t, TableAllocator<std::uint16_t>> m_spillCount;
    PtrTable m_spill;
};

}  // namespace radevad_detail

#endif
