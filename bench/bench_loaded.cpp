// Loaded drawings and the text code page: AdoptObjects of a drawing read from a file beside the
// registration of as many entities through RadEvadData::BuildObjIDMap; GetObjIDs of one layer
// among 10^4 to 10^6 entities (its cost per entity of the database, which must not grow with
// the drawing); DrawTextA of a Chinese text in GBK and in UTF-8 mode.
//
// The drawing is the mixed drawing of bench_common.h (five layers; lines, circles, arcs, texts,
// point entities and block references), saved once per size. Each AdoptObjects and
// BuildObjIDMap iteration first reads the file again with the timer stopped, so that every
// entity is new and has no ID; BuildObjIDMap registers the entities, taken beforehand in the
// database's order, into a RadEvadData of the benchmark's own, built with the timer stopped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_main.h"

using benchmark::RegisterBenchmark;
using radevad_bench::BuildMixedDrawing;
using radevad_bench::LayerName;
using radevad_bench::RegisterOfSize;
using radevad_bench::RunBenchmarks;
using radevad_bench::ScratchDir;

namespace {

std::string FileOf(std::int64_t n) { return ScratchDir() + "loaded-" + std::to_string(n); }

// The mixed drawing of n entities, saved once; the database the benchmarks read it into.
CQdDataManager& LoadedDb(std::int64_t n)
{
    static std::int64_t made = 0;
    static std::unique_ptr<CQdDataManager> db;
    if (made != n) {
        db.reset(new CQdDataManager);
        if (BuildMixedDrawing(*db, static_cast<std::size_t>(n)).empty())
            std::abort();
        if (SaveFile("", FileOf(n).c_str()) != 1)
            std::abort();
        made = n;
    }
    AttachDrawManager(db.get());
    return *db;
}

void Reload(std::int64_t n)
{
    if (ReadFile("", (FileOf(n) + ".3xqdg").c_str()) != 1)
        std::abort();
}

void BM_AdoptObjects(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    CQdDataManager& db = LoadedDb(n);
    for (auto _ : state) {
        state.PauseTiming();
        Reload(n);
        state.ResumeTiming();
        const int given = AdoptObjects();
        benchmark::DoNotOptimize(given);
        if (given != static_cast<int>(db.GetEntityCount()))
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BuildObjIDMap(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    CQdDataManager& db = LoadedDb(n);
    std::vector<void*> entities;
    for (auto _ : state) {
        state.PauseTiming();
        Reload(n);
        entities.clear();
        db.ForEachEntity([&entities](QdObject* o) { entities.push_back(o); });
        std::unique_ptr<RadEvadData> own(new RadEvadData);
        state.ResumeTiming();
        for (void* e : entities)
            benchmark::DoNotOptimize(own->BuildObjIDMap(e));
        state.PauseTiming();
        own.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The IDs of the entities of one of the five layers (a fifth of the drawing).
void BM_GetObjIDsOfLayer(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    LoadedDb(n);
    Reload(n);
    if (AdoptObjects() < 0)
        std::abort();
    const std::string layer = LayerName(2);
    CArray<int, int> ids;
    for (auto _ : state) {
        const int found = GetObjIDs(ids, layer.c_str());
        benchmark::DoNotOptimize(found);
        if (found <= 0)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * n);  // per entity of the database
}

// DrawTextA of a Chinese text with a symbol, in code page range(0), batches of 10^4 into a fresh
// database (emptied with the timer stopped).
void BM_DrawTextA(benchmark::State& state)
{
    const int cp = static_cast<int>(state.range(0));
    const char* text = cp == 936 ? "\xCE\xC2\xB6\xC8\xA1\xE6" /* 温度℃ */ : u8"温度℃";
    std::unique_ptr<CQdDataManager> db(new CQdDataManager);
    AttachDrawManager(db.get());
    SetTextCodePage(cp);
    constexpr int kBatch = 10000;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(DrawTextA(i, 0, text, 2.5, 0, -1));
        state.PauseTiming();
        DelObjects();
        state.ResumeTiming();
    }
    SetTextCodePage(936);
    DetachDrawManager();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rc = RunBenchmarks(argc, argv, [] {
        for (std::int64_t n : {10000, 100000, 1000000}) {
            RegisterOfSize("BM_GetObjIDsOfLayer", BM_GetObjIDsOfLayer, n);
            RegisterOfSize("BM_AdoptObjects", BM_AdoptObjects, n)->Iterations(n >= 1000000 ? 3 : 20);
            RegisterOfSize("BM_BuildObjIDMap", BM_BuildObjIDMap, n)->Iterations(n >= 1000000 ? 3 : 20);
        }
        RegisterBenchmark("BM_DrawTextA", BM_DrawTextA)->Arg(936)->Arg(65001)->Unit(benchmark::kMicrosecond)->UseRealTime();
    });
    for (std::int64_t n : {10000, 100000, 1000000})
        std::remove((FileOf(n) + ".3xqdg").c_str());
    return rc;
}
