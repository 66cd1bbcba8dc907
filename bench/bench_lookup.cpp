// Lookup costs of the drawing state: the registry by ID (GetObjByID) and by entity (GetIDByObj,
// SeekObject) at 10^3 to 10^6 registered entities, next to the memory floor, and the named-point
// lookup (GetOrdPt) at 10 to 10^4 points.
//
// The floor is one non-inlined read of a random element of an array of as many pointers as there
// are entities, with the same sequence of random indexes as the lookups. A lookup that costs about
// one random memory read stays within a small factor of it at every size (the target is 4x).
// Every random sequence is computed before timing starts, so no random-number generator is
// measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "radevad/radevad.h"

namespace {

constexpr std::size_t kSequence = 1 << 16;  // length of every precomputed sequence (a power of 2)

// kSequence random indexes below n; fixed seed, the same for every benchmark of size n.
const std::vector<std::uint32_t>& RandomIndexes(std::size_t n)
{
    static std::map<std::size_t, std::vector<std::uint32_t>> cache;
    std::vector<std::uint32_t>& v = cache[n];
    if (v.empty()) {
        std::mt19937_64 rng(0x5EED0000u + n);
        std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(n - 1));
        v.resize(kSequence);
        for (std::uint32_t& i : v)
            i = pick(rng);
    }
    return v;
}

// n entities registered in a RadEvadData of their own (IDs 1 to n in creation order), the array
// of n pointers the floor reads, and the random sequences of IDs and entities.
struct Population {
    std::vector<std::unique_ptr<CQdPointE>> entities;
    std::unique_ptr<RadEvadData> state;
    std::vector<void*> floorArray;
    std::vector<std::int32_t> randomIds;
    std::vector<void*> randomEntities;
};

Population& PopulationOf(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<Population>> cache;
    std::unique_ptr<Population>& p = cache[n];
    if (!p) {
        p.reset(new Population);
        p->state.reset(new RadEvadData);
        p->entities.reserve(n);
        p->floorArray.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            p->entities.emplace_back(new CQdPointE);
            if (p->state->BuildObjIDMap(p->entities.back().get()) != static_cast<std::int32_t>(i + 1))
                std::abort();
            p->floorArray.push_back(p->entities.back().get());
        }
        for (std::uint32_t i : RandomIndexes(n)) {
            p->randomIds.push_back(static_cast<std::int32_t>(i) + 1);
            p->randomEntities.push_back(p->entities[i].get());
        }
    }
    return *p;
}

__attribute__((noinline)) void* ReadOne(void* const* array, std::size_t i)
{
    return array[i];
}

void BM_Floor(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    Population& p = PopulationOf(n);
    const std::vector<std::uint32_t>& idx = RandomIndexes(n);
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(ReadOne(p.floorArray.data(), idx[k]));
        k = (k + 1) & (kSequence - 1);
    }
}

void BM_GetObjByID_Random(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    RadEvadData& s = *p.state;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.GetObjByID(p.randomIds[k]));
        k = (k + 1) & (kSequence - 1);
    }
}

void BM_GetObjByID_CreationOrder(benchmark::State& st)
{
    const std::int32_t n = static_cast<std::int32_t>(st.range(0));
    Population& p = PopulationOf(static_cast<std::size_t>(n));
    RadEvadData& s = *p.state;
    std::int32_t id = 1;
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.GetObjByID(id));
        id = id == n ? 1 : id + 1;
    }
}

void BM_GetIDByObj_Random(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    RadEvadData& s = *p.state;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.GetIDByObj(p.randomEntities[k]));
        k = (k + 1) & (kSequence - 1);
    }
}

// The library's own registry, filled with n point entities of an attached database.
struct LibraryPopulation {
    CQdDataManager db;
    std::size_t n = 0;
    std::vector<void*> randomEntities;
};

LibraryPopulation& LibraryPopulationOf(std::size_t n)
{
    static LibraryPopulation lib;
    if (lib.n != n) {
        AttachDrawManager(&lib.db);
        DelObjects();
        std::vector<void*> stored;
        stored.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            if (DrawPointE(static_cast<double>(i), 0.0, 0, 0.0, -1, -1, false) == 0)
                std::abort();
        QdIteratorPtr it(lib.db.CreateIterator(&CQdPointE::classCQdPointE));
        for (it->First(); !it->IsDone(); it->Next())
            stored.push_back(it->CurrentItem());
        if (stored.size() != n)
            std::abort();
        lib.randomEntities.clear();
        for (std::uint32_t i : RandomIndexes(n))
            lib.randomEntities.push_back(stored[i]);
        lib.n = n;
    }
    return lib;
}

void BM_SeekObject_Random(benchmark::State& st)
{
    LibraryPopulation& lib = LibraryPopulationOf(static_cast<std::size_t>(st.range(0)));
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(SeekObject(lib.randomEntities[k]));
        k = (k + 1) & (kSequence - 1);
    }
}

// Named points P0 ... P(n-1) in the library's state, looked up in random order.
void BM_GetOrdPt_Random(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    ClearAllOrdPt();
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("P" + std::to_string(i));
        AddOrdPt(static_cast<double>(i), 0.0, names.back().c_str());
    }
    std::vector<const char*> sequence;
    for (std::uint32_t i : RandomIndexes(n))
        sequence.push_back(names[i].c_str());
    std::size_t k = 0;
    double x = 0.0, y = 0.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(GetOrdPt(x, y, sequence[k]));
        k = (k + 1) & (kSequence - 1);
    }
    ClearAllOrdPt();
}

void RegistrySizes(benchmark::internal::Benchmark* b)
{
    for (std::int64_t n : {1000, 10000, 100000, 1000000})
        b->Arg(n);
}

BENCHMARK(BM_Floor)->Apply(RegistrySizes);
BENCHMARK(BM_GetObjByID_Random)->Apply(RegistrySizes);
BENCHMARK(BM_GetObjByID_CreationOrder)->Apply(RegistrySizes);
BENCHMARK(BM_GetIDByObj_Random)->Apply(RegistrySizes);
BENCHMARK(BM_SeekObject_Random)->Apply(RegistrySizes);
BENCHMARK(BM_GetOrdPt_Random)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
