// Lookup costs of the drawing state at 10^3 to 10^6 registered entities, next to the memory
// floor: the registry by ID (RadEvadData::GetObjByID, and FetchPointE, the export that reads a
// point entity by ID) and by entity (RadEvadData::GetIDByObj, SeekObject), in random order and in
// order of creation; and the named-point lookup (GetOrdPt) among 10 to 10^4 points.
//
// The floor is one call of a non-inlined function that reads a random element of an array of as
// many pointers as there are entities, walking the same random sequence as the lookups. Every
// sequence is computed before timing starts and is at least as long as the population, so the
// walks reach all of it (no random-number generator is measured, and no sequence is short enough
// to keep a large table's touched part in the cache).
//
// The populations of one size are built once and shared by every benchmark of that size; the
// benchmarks are registered size by size, so only one population is alive at a time. bench/run
// runs one size per process (--benchmark_filter='/N$') with the repetitions in random interleaved
// order, so that a lookup and the floor it is divided by are timed under the same load.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_main.h"
#include "core/entity_table.h"
#include "platform/openhash.h"

using radevad_bench::MakeNamedPoints;
using radevad_bench::RandomIndexes;
using radevad_bench::RunBenchmarks;

namespace {

// n point entities drawn through the library into a database of their own (the library's
// registry holds IDs 1 to n of this run), the same entities registered in a RadEvadData of the
// benchmark's own, the floor's array of n pointers, and the random walks.
struct Population {
    std::size_t n = 0;
    std::unique_ptr<CQdDataManager> db;
    std::unique_ptr<RadEvadData> state;
    std::vector<std::int32_t> libIds;       // library IDs in creation order
    std::vector<std::int32_t> stateIds;     // the private state's IDs in creation order
    std::vector<void*> entities;            // stored entities in creation order (the floor's array)
    std::vector<std::int32_t> randomLibIds;
    std::vector<std::int32_t> randomStateIds;
    std::vector<void*> randomEntities;
};

Population& PopulationOf(std::size_t n)
{
    static std::unique_ptr<Population> p;
    if (p && p->n == n)
        return *p;
    if (p) {
        AttachDrawManager(p->db.get());
        DelObjects();
        DetachDrawManager();
        p.reset();
    }
    p.reset(new Population);
    p->n = n;
    p->db.reset(new CQdDataManager);
    p->state.reset(new RadEvadData);
    AttachDrawManager(p->db.get());
    p->libIds.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t id = DrawPointE(static_cast<double>(i), 0.0, 0, 0.0, -1, -1, false);
        if (id == 0)
            std::abort();
        p->libIds.push_back(id);
    }
    QdIteratorPtr it(p->db->CreateIterator(&CQdPointE::classCQdPointE));
    for (it->First(); !it->IsDone(); it->Next())
        p->entities.push_back(it->CurrentItem());
    if (p->entities.size() != n)
        std::abort();
    for (void* e : p->entities)
        p->stateIds.push_back(p->state->BuildObjIDMap(e));
    for (std::uint32_t i : RandomIndexes(n)) {
        p->randomLibIds.push_back(p->libIds[i]);
        p->randomStateIds.push_back(p->stateIds[i]);
        p->randomEntities.push_back(p->entities[i]);
    }
    return *p;
}

// One call of look per iteration, on the keys of walk in turn and round again (the length of a
// walk is a power of two, radevad_bench::SequenceLength).
template <class Key, class Look>
void Walk(benchmark::State& st, const std::vector<Key>& walk, Look look)
{
    const std::size_t mask = walk.size() - 1;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(look(walk[k]));
        k = (k + 1) & mask;
    }
}

__attribute__((noinline)) void* ReadOne(void* const* array, std::size_t i)
{
    return array[i];
}

void BM_Floor(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    Population& p = PopulationOf(n);
    Walk(st, RandomIndexes(n), [&p](std::uint32_t i) { return ReadOne(p.entities.data(), i); });
}

void BM_GetObjByID_Random(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    RadEvadData& s = *p.state;
    Walk(st, p.randomStateIds, [&s](std::int32_t id) { return s.GetObjByID(id); });
}

void BM_GetObjByID_CreationOrder(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    RadEvadData& s = *p.state;
    const std::size_t n = p.n;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.GetObjByID(p.stateIds[k]));
        k = k + 1 == n ? 0 : k + 1;
    }
}

void BM_GetIDByObj_Random(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    RadEvadData& s = *p.state;
    Walk(st, p.randomEntities, [&s](void* e) { return s.GetIDByObj(e); });
}

void BM_SeekObject_Random(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    Walk(st, p.randomEntities, [](void* e) { return SeekObject(e); });
}

void BM_SeekObject_CreationOrder(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    const std::size_t n = p.n;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(SeekObject(p.entities[k]));
        k = k + 1 == n ? 0 : k + 1;
    }
}

// The exported read of a point entity by ID: lookup, class check, two coordinates.
void BM_FetchPointE_Random(benchmark::State& st)
{
    Population& p = PopulationOf(static_cast<std::size_t>(st.range(0)));
    AttachDrawManager(p.db.get());
    double x = 0.0, y = 0.0;
    Walk(st, p.randomLibIds, [&x, &y](std::int32_t id) { return FetchPointE(id, x, y); });
}

// --- The registry's entity-to-ID table against the generic one ------------------------------
//
// The registry keeps the oldest ID of every entity in EntityTable (core/entity_table.h), a table
// specialised for addresses; every other address index uses QdOpenHash (platform/openhash.h).
// These time both on the population's entity addresses, in the same random walk: a lookup, and
// building the table one insert at a time from empty (growth included), per entity.

struct AddressTables {
    std::size_t n = 0;
    radevad_detail::EntityTable special;
    QdOpenHash<const void*, std::int32_t, QdAddressKey> generic;
};

AddressTables& AddressTablesOf(std::size_t n)
{
    static std::unique_ptr<AddressTables> t;
    if (t && t->n == n)
        return *t;
    t.reset(new AddressTables);
    t->n = n;
    Population& p = PopulationOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        t->special.Insert(p.entities[i], static_cast<std::int32_t>(i + 1));
        t->generic.Insert(p.entities[i], static_cast<std::int32_t>(i + 1));
    }
    return *t;
}

template <class Table>
void LookupWalk(benchmark::State& st, const Table& table, const Population& p)
{
    Walk(st, p.randomEntities, [&table](void* e) { return table.Lookup(e); });
}

void BM_EntityTable_Lookup(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    LookupWalk(st, AddressTablesOf(n).special, PopulationOf(n));
}

// QdOpenHash's Lookup takes the answer for an absent key; this adapter gives EntityTable's form.
struct GenericLookup {
    const QdOpenHash<const void*, std::int32_t, QdAddressKey>& t;
    std::int32_t Lookup(const void* k) const { return t.Lookup(k, -1); }
};

void BM_OpenHash_Lookup(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    LookupWalk(st, GenericLookup{AddressTablesOf(n).generic}, PopulationOf(n));
}

template <class Table>
void BuildOnce(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    const Population& p = PopulationOf(n);
    for (auto _ : st) {
        Table t;
        for (std::size_t i = 0; i < n; ++i)
            t.Insert(p.entities[i], static_cast<std::int32_t>(i + 1));
        benchmark::DoNotOptimize(t.Size());
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(n));
}

void BM_EntityTable_Build(benchmark::State& st) { BuildOnce<radevad_detail::EntityTable>(st); }
void BM_OpenHash_Build(benchmark::State& st)
{
    BuildOnce<QdOpenHash<const void*, std::int32_t, QdAddressKey>>(st);
}

// --- Named points --------------------------------------------------------------------------

// The names of a random walk, copied one after the other into one buffer in the order of the
// walk: the caller's own names are read in sequence, so that the benchmark measures the lookup,
// not the cache misses of fetching a random name of the caller's.
struct NameWalk {
    std::vector<char> text;
    std::vector<const char*> names;
};

NameWalk WalkOf(const std::vector<std::string>& names)
{
    NameWalk w;
    std::vector<std::size_t> offsets;
    for (std::uint32_t i : RandomIndexes(names.size())) {
        offsets.push_back(w.text.size());
        w.text.insert(w.text.end(), names[i].begin(), names[i].end());
        w.text.push_back('\0');
    }
    for (std::size_t off : offsets)
        w.names.push_back(w.text.data() + off);
    return w;
}

void BM_GetOrdPt_Random(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    const std::vector<std::string> names = MakeNamedPoints(n);
    const NameWalk walk = WalkOf(names);
    double x = 0.0, y = 0.0;
    Walk(st, walk.names, [&x, &y](const char* name) { return GetOrdPt(x, y, name); });
    ClearAllOrdPt();
}

// The point added last: the far end of the ordered list.
void BM_GetOrdPt_Last(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    const std::vector<std::string> names = MakeNamedPoints(n);
    const char* last = names.back().c_str();
    double x = 0.0, y = 0.0;
    for (auto _ : st)
        benchmark::DoNotOptimize(GetOrdPt(x, y, last));
    ClearAllOrdPt();
}

// A name no point has.
void BM_GetOrdPt_Missing(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    MakeNamedPoints(n);
    double x = 0.0, y = 0.0;
    for (auto _ : st)
        benchmark::DoNotOptimize(GetOrdPt(x, y, "NO-SUCH-POINT"));
    ClearAllOrdPt();
}

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {
        // Size by size, so that one population serves every benchmark of its size.
        for (std::int64_t n : {1000, 10000, 100000, 1000000}) {
            benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Arg(n);
            benchmark::RegisterBenchmark("BM_GetObjByID_Random", BM_GetObjByID_Random)->Arg(n);
            benchmark::RegisterBenchmark("BM_GetObjByID_CreationOrder", BM_GetObjByID_CreationOrder)->Arg(n);
            benchmark::RegisterBenchmark("BM_GetIDByObj_Random", BM_GetIDByObj_Random)->Arg(n);
            benchmark::RegisterBenchmark("BM_SeekObject_Random", BM_SeekObject_Random)->Arg(n);
            benchmark::RegisterBenchmark("BM_SeekObject_CreationOrder", BM_SeekObject_CreationOrder)->Arg(n);
            benchmark::RegisterBenchmark("BM_FetchPointE_Random", BM_FetchPointE_Random)->Arg(n);
            benchmark::RegisterBenchmark("BM_EntityTable_Lookup", BM_EntityTable_Lookup)->Arg(n);
            benchmark::RegisterBenchmark("BM_OpenHash_Lookup", BM_OpenHash_Lookup)->Arg(n);
            benchmark::RegisterBenchmark("BM_EntityTable_Build", BM_EntityTable_Build)->Arg(n);
            benchmark::RegisterBenchmark("BM_OpenHash_Build", BM_OpenHash_Build)->Arg(n);
        }
        for (std::int64_t n : {10, 1000, 10000}) {
            benchmark::RegisterBenchmark("BM_GetOrdPt_Random", BM_GetOrdPt_Random)->Arg(n);
            benchmark::RegisterBenchmark("BM_GetOrdPt_Last", BM_GetOrdPt_Last)->Arg(n);
            benchmark::RegisterBenchmark("BM_GetOrdPt_Missing", BM_GetOrdPt_Missing)->Arg(n);
        }
    });
}
