// The registry's entity-to-ID table against a plain map: packed and unpacked addresses, growth,
// churn, full buckets spilling, and the bucket compare. Keys are addresses only (never read), so
// the tests make them up.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/entity_table.h"

namespace {

using radevad_detail::EntityTable;

const void* Addr(std::uint64_t a)
{
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a));
}

// Every answer of the table equals the map's, for the keys given and for each key's neighbours
// (which are absent unless the map has them).
void ExpectSameAnswers(EntityTable& t, const std::unordered_map<const void*, std::int32_t>& model,
                       const std::vector<const void*>& keys)
{
    ASSERT_EQ(t.Size(), model.size());
    for (const void* k : keys) {
        for (std::uint64_t d : {0, 16, 8}) {
            const void* q = Addr(reinterpret_cast<std::uintptr_t>(k) + d);
            auto it = model.find(q);
            const std::int32_t want = it == model.end() ? -1 : it->second;
            ASSERT_EQ(t.Lookup(q), want) << q;
            std::int32_t* p = t.Find(q);
            ASSERT_EQ(p ? *p : -1, want) << q;
        }
    }
}

struct AddressPattern {
    const char* name;
    std::uint64_t (*make)(std::mt19937_64& rng, std::size_t i);
};

const AddressPattern kPatterns[] = {
    {"objects of 112 bytes one after the other",
     [](std::mt19937_64&, std::size_t i) { return UINT64_C(0x55d0c0000000) + 112 * i; }},
    {"one object per 4 KiB page",
     [](std::mt19937_64&, std::size_t i) { return UINT64_C(0x7f3a00000000) + 4096 * i; }},
    {"random 16-byte aligned addresses below 2^47",
     [](std::mt19937_64& rng, std::size_t) { return (rng() & ((UINT64_C(1) << 47) - 1)) & ~UINT64_C(15); }},
    {"addresses that do not pack: unaligned, or from 2^47 up",
     [](std::mt19937_64& rng, std::size_t i) {
         return i % 2 ? (UINT64_C(0x55d0c0000000) + 24 * i + 8) : ((rng() | (UINT64_C(1) << 47)) & ~UINT64_C(15));
     }},
};

// Inserts, erases and rewrites values through Find at random through several growths of the
// table, checking against the map as it goes and every key at the end.
TEST(EntityTable, AnswersAsAMapThroughGrowthAndChurn)
{
    for (const AddressPattern& pattern : kPatterns) {
        SCOPED_TRACE(pattern.name);
        std::mt19937_64 rng(42);
        EntityTable t;
        std::unordered_map<const void*, std::int32_t> model;
        std::vector<const void*> keys;
        std::int32_t next = 1;
        for (std::size_t i = 0; i < 60000; ++i) {
            const void* k = Addr(pattern.make(rng, i));
            if (k == nullptr || model.count(k))
                continue;
            t.Insert(k, next);
            model[k] = next++;
            keys.push_back(k);
            if (i % 3 == 2) {  // erase a random earlier key (present or already gone)
                const void* e = keys[rng() % keys.size()];
                ASSERT_EQ(t.Erase(e), model.erase(e) == 1);
            }
            if (i % 7 == 0) {  // the registry rewrites the value of a key in place
                const void* u = keys[rng() % keys.size()];
                if (std::int32_t* p = t.Find(u)) {
                    *p = next;
                    model[u] = next++;
                }
            }
            if (i % 15000 == 0)
                ExpectSameAnswers(t, model, keys);
        }
        EXPECT_GT(t.BucketCount(), std::size_t(4096)) << "the table grew";
        ExpectSameAnswers(t, model, keys);

        for (const void* k : keys)
            t.Erase(k);
        EXPECT_EQ(t.Size(), 0u);
        EXPECT_EQ(t.Lookup(keys.front()), -1);
    }
}

// Keys that all have one home bucket: eight fill it, the rest spill; lookups stay exact when
// lanes of the bucket are freed while spilled keys remain, and after the table grows.
TEST(EntityTable, KeysOfAFullBucketSpillAndStayExact)
{
    EntityTable t;
    const void* first = Addr(UINT64_C(0x600000001000));
    t.Insert(first, 1);
    const std::ptrdiff_t home = t.HomeBucketOf(first);
    ASSERT_GE(home, 0);
    std::vector<const void*> same{first};
    for (std::uint64_t a = 0x600000001010; same.size() < 21; a += 16)
        if (t.HomeBucketOf(Addr(a)) == home)
            same.push_back(Addr(a));
    const void* absentSameHome = same.back();  // never inserted
    same.pop_back();

    for (std::size_t i = 1; i < same.size(); ++i)
        t.Insert(same[i], static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(t.SpillSize(), same.size() - 8);
    for (std::size_t i = 0; i < same.size(); ++i)
        ASSERT_EQ(t.Lookup(same[i]), static_cast<std::int32_t>(i + 1)) << i;
    EXPECT_EQ(t.Lookup(absentSameHome), -1);

    // Free three lanes of the bucket: the spilled keys are still found, the absent one is not.
    for (std::size_t i : {0, 3, 7})
        ASSERT_TRUE(t.Erase(same[i]));
    for (std::size_t i = 0; i < same.size(); ++i) {
        const bool gone = i == 0 || i == 3 || i == 7;
        ASSERT_EQ(t.Lookup(same[i]), gone ? -1 : static_cast<std::int32_t>(i + 1)) << i;
        ASSERT_EQ(t.Find(same[i]) == nullptr, gone) << i;
    }
    EXPECT_EQ(t.Lookup(absentSameHome), -1);
    EXPECT_FALSE(t.Erase(absentSameHome));

    // Erase a spilled key, then insert the absent one: it takes a free lane of its bucket.
    ASSERT_TRUE(t.Erase(same.back()));
    EXPECT_EQ(t.Lookup(same.back()), -1);
    const std::size_t spilled = t.SpillSize();
    t.Insert(absentSameHome, 99);
    EXPECT_EQ(t.SpillSize(), spilled);
    EXPECT_EQ(t.Lookup(absentSameHome), 99);

    // Growth rebuilds every key from its bucket and tag, or takes it from the spill.
    std::vector<const void*> others;
    for (std::uint64_t a = 0x700000000000; others.size() < 30000; a += 48)
        others.push_back(Addr(a));
    for (std::size_t i = 0; i < others.size(); ++i)
        t.Insert(others[i], static_cast<std::int32_t>(1000 + i));
    ASSERT_GT(t.BucketCount(), std::size_t(4096));
    for (std::size_t i = 1; i + 1 < same.size(); ++i) {
        const bool gone = i == 3 || i == 7;
        ASSERT_EQ(t.Lookup(same[i]), gone ? -1 : static_cast<std::int32_t>(i + 1)) << i;
    }
    EXPECT_EQ(t.Lookup(absentSameHome), 99);
    for (std::size_t i = 0; i < others.size(); ++i)
        ASSERT_EQ(t.Lookup(others[i]), static_cast<std::int32_t>(1000 + i));
}

// The key whose mixed product (packed address times the multiplier, modulo 2^43) is g.
const void* KeyWithProduct(std::uint64_t g)
{
    const std::uint64_t mask = (UINT64_C(1) << 43) - 1;
    const std::uint64_t x = (g * radevad_detail::OddInverse(EntityTable::kMul)) & mask;
    return Addr(x << 4);
}

// A bucket count that is not a power of two splits the products unevenly; the keys at both ends
// of a bucket's range land in it, and growth rebuilds each of them from its bucket and tag.
TEST(EntityTable, KeysAtTheEndsOfABucketsRangeSurviveGrowth)
{
    EntityTable t;
    std::int32_t next = 1;
    for (std::uint64_t a = 0x500000000000; t.Size() < 40000; a += 64)
        t.Insert(Addr(a), next++);
    const std::uint64_t buckets = t.BucketCount();
    ASSERT_NE(buckets & (buckets - 1), 0u) << "the test needs a count that is not a power of two";

    std::vector<std::pair<const void*, std::int32_t>> ends;
    for (std::uint64_t i : {std::uint64_t(1), buckets / 3, buckets - 1}) {
        // The first product of bucket i is ceil(i * 2^43 / buckets); the one before is bucket i - 1's last.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(i) << 43;
        const std::uint64_t first = static_cast<std::uint64_t>((scaled + buckets - 1) / buckets);
        for (std::uint64_t g : {first, first - 1}) {
            const void* key = KeyWithProduct(g);
            ASSERT_EQ(t.HomeBucketOf(key), static_cast<std::ptrdiff_t>(g == first ? i : i - 1));
            if (t.Lookup(key) != -1)
                continue;
            t.Insert(key, next);
            ends.push_back({key, next++});
        }
    }
    ASSERT_FALSE(ends.empty());
    for (const auto& e : ends)
        ASSERT_EQ(t.Lookup(e.first), e.second);

    for (std::uint64_t a = 0x580000000000; t.BucketCount() == buckets; a += 64)
        t.Insert(Addr(a), next++);
    for (const auto& e : ends)
        EXPECT_EQ(t.Lookup(e.first), e.second) << e.first;
}

TEST(EntityTable, EmptyTableAndNullFindNothing)
{
    EntityTable t;
    EXPECT_EQ(t.Lookup(nullptr), -1);
    EXPECT_EQ(t.Lookup(Addr(0x1000)), -1);
    EXPECT_EQ(t.Lookup(Addr(0x1008)), -1);  // an address that does not pack
    EXPECT_EQ(t.Find(Addr(0x1000)), nullptr);
    EXPECT_FALSE(t.Erase(Addr(0x1000)));
    EXPECT_EQ(t.MemoryBytes(), 0u);

    t.Insert(Addr(0x1000), 5);
    t.Insert(Addr(0x1008), 6);
    EXPECT_EQ(t.Lookup(nullptr), -1);
    EXPECT_EQ(t.Find(nullptr), nullptr);
    EXPECT_EQ(t.Lookup(Addr(0x1000)), 5);
    EXPECT_EQ(t.Lookup(Addr(0x1008)), 6);
    EXPECT_GT(t.MemoryBytes(), 0u);

    t.Clear();
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.Lookup(Addr(0x1000)), -1);
    EXPECT_EQ(t.Lookup(Addr(0x1008)), -1);
    EXPECT_EQ(t.MemoryBytes(), 0u);
}

// The vector compare of a bucket's tags and the portable one give the same lanes.
TEST(EntityTable, BucketCompareMatchesThePortableOne)
{
    std::mt19937 rng(7);
    EntityTable::Bucket b{};
    for (int round = 0; round < 2000; ++round) {
        for (std::uint32_t& tag : b.tag)
            tag = rng() % 4 == 0 ? EntityTable::kFreeTag : rng() % 5;
        const std::uint32_t query = rng() % 6;
        ASSERT_EQ(EntityTable::Match(b, query), EntityTable::MatchPortable(b, query));
    }
    for (std::uint32_t& tag : b.tag)
        tag = 3;
    EXPECT_EQ(EntityTable::Match(b, 3), 0xFFFFu);
    b.tag[5] = 4;
    EXPECT_EQ(EntityTable::Match(b, 4), 3u << 10);
}

}  // namespace
