// QdOpenHash against std::unordered_map: random inserts, replacements, erasures and lookups,
// through growth and back to empty, for every key kind the host and the library use
// (addresses, the live-object table's addresses with its page-local hash, object IDs, hashes of
// named-point names), and as a set.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/openhash.h"

namespace {

// The host's live-object table hashes addresses by page (host/qdobject.cpp); the same shape here
// gives the table long runs of neighbouring homes, which is what deletion must survive.
struct PageKey {
    static std::uintptr_t Empty() { return 0; }
    static std::size_t Hash(std::uintptr_t k)
    {
        return static_cast<std::size_t>((QdMix64(k >> 12) << 8) ^ ((k >> 4) & 0xFF));
    }
    static bool Equal(std::uintptr_t a, std::uintptr_t b) { return a == b; }
};

// Even 64-bit hashes of names, as the named points' index keeps them (1 marks a free slot).
struct EvenKey {
    static std::uint64_t Empty() { return 1; }
    static std::size_t Hash(std::uint64_t k) { return static_cast<std::size_t>(QdMix64(k)); }
    static bool Equal(std::uint64_t a, std::uint64_t b) { return a == b; }
};

// A traits whose hash sends every key to a few homes: runs wrap around the end of the array and
// every erasure shifts.
struct CollidingKey {
    static std::int32_t Empty() { return 0; }
    static std::size_t Hash(std::int32_t k) { return static_cast<std::size_t>(k % 3) * 5 + 13; }
    static bool Equal(std::int32_t a, std::int32_t b) { return a == b; }
};

// The key kinds: a pool of distinct keys each generator draws from.
std::vector<const void*> AddressKeys(std::size_t n)
{
    std::vector<const void*> keys;
    static std::vector<char> arena(n * 16 + 16);
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(arena.data() + i * 16 + 16);  // evenly spaced, as allocations are
    return keys;
}
std::vector<std::uintptr_t> PageKeys(std::size_t n)
{
    std::vector<std::uintptr_t> keys;
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(0x7f0000000000u + i * 48);  // 48-byte objects, several to a page
    return keys;
}
std::vector<std::int32_t> IdKeys(std::size_t n)
{
    std::vector<std::int32_t> keys;
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(static_cast<std::int32_t>(i + 1));
    return keys;
}
std::vector<std::uint64_t> NameKeys(std::size_t n)
{
    std::vector<std::uint64_t> keys;
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(std::hash<std::string>()("P" + std::to_string(i)) & ~std::uint64_t(1));
    return keys;
}

// The values a model run stores: random numbers, or nothing for a set (whose one value is equal
// to itself).
std::uint64_t DrawValue(std::mt19937_64& rng, const std::uint64_t*) { return rng(); }
QdNoValue DrawValue(std::mt19937_64&, const QdNoValue*) { return QdNoValue(); }
bool operator==(QdNoValue, QdNoValue) { return true; }

// Runs steps random operations on a table and a model over the keys; after each step the
// answers agree, and every few steps the whole content is compared.
template <class Key, class Traits, class Value = std::uint64_t>
void RunModel(const std::vector<Key>& keys, std::size_t steps, unsigned seed)
{
    QdOpenHash<Key, Value, Traits> table;
    std::unordered_map<Key, Value> model;
    std::mt19937_64 rng(seed);
    std::size_t peak = 0;
    for (std::size_t step = 0; step < steps; ++step) {
        // Phases: grow (mostly inserts), churn, shrink (mostly erasures).
        const std::size_t phase = step * 3 / steps;
        const unsigned op = static_cast<unsigned>(rng() % 10);
        const Key& key = keys[rng() % keys.size()];
        const Value value = DrawValue(rng, static_cast<const Value*>(nullptr));
        const bool present = model.count(key) != 0;
        const bool insert = phase == 0 ? op < 7 : phase == 1 ? op < 4 : op < 1;
        if (insert) {
            if (present) {
                table.Put(key, value);  // replaces
            } else if (op % 2 == 0) {
                ASSERT_TRUE(table.Insert(key, value) == value);
            } else {
                ASSERT_TRUE(table.Put(key, value) == value);
            }
            model[key] = value;
        } else if (op < 8) {
            ASSERT_EQ(table.Erase(key), present);
            model.erase(key);
        }
        // A lookup of the key touched and of a random one.
        const Key& probe = keys[rng() % keys.size()];
        for (const Key& k : {key, probe}) {
            auto it = model.find(k);
            const Value* v = table.Find(k);
            ASSERT_EQ(v != nullptr, it != model.end()) << "step " << step;
            if (v) {
                ASSERT_TRUE(*v == it->second) << "step " << step;
            }
            if constexpr (std::is_same<Value, std::uint64_t>::value) {
                ASSERT_EQ(table.Lookup(k, 7), it == model.end() ? 7 : it->second);
            }
        }
        ASSERT_EQ(table.Size(), model.size());
        ASSERT_GE(table.Capacity(), table.Size() * 2);
        peak = std::max(peak, model.size());
        if (step % 997 == 0 || step + 1 == steps) {
            std::size_t seen = 0;
            table.ForEach([&](const Key& k, const Value& v) {
                ++seen;
                auto it = model.find(k);
                ASSERT_TRUE(it != model.end());
                EXPECT_TRUE(v == it->second);
            });
            ASSERT_EQ(seen, model.size());
        }
    }
    EXPECT_GT(peak, keys.size() / 4);  // the run did grow the table well past its first size
    // Empty it completely: the table forgets everything and the empty key is never found.
    for (const Key& k : keys)
        table.Erase(k);
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Find(Traits::Empty()), nullptr);
    for (const Key& k : keys)
        ASSERT_EQ(table.Find(k), nullptr);
}

TEST(OpenHash, AgreesWithAMapForEveryKeyKind)
{
    RunModel<const void*, QdAddressKey>(AddressKeys(5000), 60000, 1);
    RunModel<std::uintptr_t, PageKey>(PageKeys(5000), 60000, 2);
    RunModel<std::int32_t, QdIdKey>(IdKeys(5000), 60000, 3);
    RunModel<std::uint64_t, EvenKey>(NameKeys(5000), 60000, 4);
}

TEST(OpenHash, AsASetAgreesWithAMapAndHoldsKeysAlone)
{
    // The live-object table: a set of addresses with the page-local hash.
    static_assert(sizeof(QdOpenHash<std::uintptr_t, QdNoValue, PageKey>::Slot) == sizeof(std::uintptr_t),
                  "a set's slot is its key");
    RunModel<std::uintptr_t, PageKey, QdNoValue>(PageKeys(5000), 60000, 7);
}

TEST(OpenHash, AgreesWithAMapWhenEveryKeyCollides)
{
    // Few keys, long wrapping runs: the backward shift must keep every key reachable.
    RunModel<std::int32_t, CollidingKey>(IdKeys(200), 20000, 5);
}

TEST(OpenHash, ValuesThatOwnMemorySurviveGrowthAndShifts)
{
    // The named points' index keeps vectors of positions under name hashes.
    QdOpenHash<std::uint64_t, std::vector<int>, EvenKey> table;
    std::unordered_map<std::uint64_t, std::vector<int>> model;
    const std::vector<std::uint64_t> keys = NameKeys(300);
    std::mt19937 rng(6);
    for (int step = 0; step < 20000; ++step) {
        const std::uint64_t key = keys[rng() % keys.size()];
        if (rng() % 3 != 0) {
            std::vector<int>* v = table.Find(key);
            if (!v)
                v = &table.Insert(key, std::vector<int>());
            v->push_back(step);
            model[key].push_back(step);
        } else {
            ASSERT_EQ(table.Erase(key), model.erase(key) == 1);
        }
        ASSERT_EQ(table.Size(), model.size());
    }
    for (const auto& kv : model) {
        const std::vector<int>* v = table.Find(kv.first);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, kv.second);
    }
}

TEST(OpenHash, ReserveKeepsEntriesAndEmptyKeyIsNeverFound)
{
    QdOpenHash<std::int32_t, int, QdIdKey> t;
    EXPECT_EQ(t.Find(0), nullptr);
    EXPECT_FALSE(t.Erase(1));
    for (int i = 1; i <= 100; ++i)
        t.Insert(i, -i);
    t.Reserve(10000);
    EXPECT_GE(t.Capacity(), 20000u);
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(t.Lookup(i, 0), -i);
    EXPECT_EQ(t.Find(0), nullptr);  // free slots hold the empty key: it must not match them
    QdOpenHash<std::int32_t, int, QdIdKey> other;
    other.Swap(t);
    EXPECT_TRUE(t.Empty());
    EXPECT_EQ(other.Size(), 100u);
    EXPECT_EQ(other.Lookup(50, 0), -50);
}

}  // namespace
