// Layers and symbols at size: n CreateLayer calls into one drawing, GetLayerInfo of each of n
// layers, and n ImportDxfBlock calls of the small lamp symbol (examples/symbols/lamp.dxf, two
// layers, a style and a nested block) into one drawing, for n = 10^2 to 10^4 (10^5 for the
// layers). The counter us_per_call is the real time of one call in microseconds; across the sizes
// it stays flat when the work is linear in n.
//
// Each run starts from a new database made with the timer stopped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "radevad/radevad.h"

using radevad_bench::RegisterOfSize;
using radevad_bench::RunBenchmarks;

namespace {

const std::string kLamp = RADEVAD_BENCH_SOURCE_DIR "/examples/symbols/lamp.dxf";

std::string LayerName(std::int64_t i) { return "L" + std::to_string(i); }

// Runs body(db) once per iteration on a new attached database; sets per_call from n calls.
template <class Body>
void OnFreshDrawing(benchmark::State& st, std::int64_t n, Body body)
{
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db(new CQdDataManager);
        AttachDrawManager(db.get());
        st.ResumeTiming();
        if (!body(st, *db))
            break;
        st.PauseTiming();
        DetachDrawManager();
        db.reset();
        st.ResumeTiming();
    }
    // Calls per microsecond, inverted: microseconds per call.
    st.counters["us_per_call"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(st.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CreateLayers(benchmark::State& st)
{
    const std::int64_t n = st.range(0);
    OnFreshDrawing(st, n, [n](benchmark::State& s, CQdDataManager&) {
        for (std::int64_t i = 0; i < n; ++i)
            if (!CreateLayer(LayerName(i).c_str(), static_cast<int>(i % 255) + 1, 2, 25)) {
                s.SkipWithError(GetLastErrorText());
                return false;
            }
        return true;
    });
}

void BM_LayerInfo(benchmark::State& st)
{
    const std::int64_t n = st.range(0);
    OnFreshDrawing(st, n, [n](benchmark::State& s, CQdDataManager&) {
        s.PauseTiming();
        for (std::int64_t i = 0; i < n; ++i)
            CreateLayer(LayerName(i).c_str());
        s.ResumeTiming();
        tagLayerInfo info;
        for (std::int64_t i = 0; i < n; ++i)
            if (GetLayerInfo(LayerName(i).c_str(), info) != 1) {
                s.SkipWithError(GetLastErrorText());
                return false;
            }
        return true;
    });
}

void BM_ImportDxfBlocks(benchmark::State& st)
{
    const std::int64_t n = st.range(0);
    OnFreshDrawing(st, n, [n](benchmark::State& s, CQdDataManager& db) {
        for (std::int64_t i = 0; i < n; ++i)
            if (!ImportDxfBlock(kLamp.c_str(), ("lamp" + std::to_string(i)).c_str())) {
                s.SkipWithError(GetLastErrorText());
                return false;
            }
        // The nested block and the layers came once; each import added its own definition.
        if (db.GetBlockDefCount() != n + 1 || db.GetLayerCount() != 3) {
            s.SkipWithError("the merge added more than one definition per import");
            return false;
        }
        return true;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {
        for (std::int64_t n : {1000, 10000, 100000}) {
            RegisterOfSize("BM_CreateLayers", BM_CreateLayers, n);
            RegisterOfSize("BM_LayerInfo", BM_LayerInfo, n);
        }
        for (std::int64_t n : {100, 1000, 10000})
            RegisterOfSize("BM_ImportDxfBlocks", BM_ImportDxfBlocks, n);
    });
}
