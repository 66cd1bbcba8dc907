// Costs of block attributes as a block's attribute count n grows (10^2 to 10^4), each fitted
// by Google Benchmark's complexity report (the expectation is O(n): every tag is checked once,
// through a table):
// - a block of n attribute definitions, from StartDrawBlock to EndDrawBlock;
// - a reference to it inserted with all n values given by tag;
// - a drawing with that block and one reference written as DXF and read back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "dxf/read.h"
#include "export/qdexport.h"
#include "radevad/radevad.h"

using benchmark::RegisterBenchmark;
using radevad_bench::RunBenchmarks;

namespace {

std::vector<std::string> Tags(std::int64_t n)
{
    std::vector<std::string> tags;
    for (std::int64_t i = 0; i < n; ++i)
        tags.push_back("FIELD" + std::to_string(i));
    return tags;
}

// Defines the block "B" of n attributes in the attached database.
void DefineBlock(const std::vector<std::string>& tags)
{
    StartDrawBlock(0);
    for (std::size_t i = 0; i < tags.size(); ++i)
        DefineAttribute(0, -5.0 * static_cast<double>(i), tags[i].c_str(), "", "x", 2.5, 0, 0, 0);
    if (EndDrawBlock(0.0, 0.0, "B") != 1)
        std::abort();
}

void BM_DefineAttributes(benchmark::State& state)
{
    const std::vector<std::string> tags = Tags(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CQdDataManager>();
        AttachDrawManager(db.get());
        state.ResumeTiming();
        DefineBlock(tags);
        state.PauseTiming();
        DetachDrawManager();
        db.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_InsertWithAttributes(benchmark::State& state)
{
    const std::vector<std::string> tags = Tags(state.range(0));
    std::vector<std::string> values;
    for (std::size_t i = 0; i < tags.size(); ++i)
        values.push_back("value " + std::to_string(i));
    std::vector<const char*> t, v;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        t.push_back(tags[i].c_str());
        v.push_back(values[i].c_str());
    }
    CQdDataManager db;
    AttachDrawManager(&db);
    DefineBlock(tags);
    for (auto _ : state) {
        std::int32_t id = 0;
        if (InsertBlockRef(10, 10, "B", t.data(), v.data(), static_cast<int>(t.size()), id) != 1)
            std::abort();
        state.PauseTiming();
        DeleteObject(id);
        state.ResumeTiming();
    }
    DetachDrawManager();
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AttributesDxfRoundTrip(benchmark::State& state)
{
    CQdDataManager db;
    AttachDrawManager(&db);
    DefineBlock(Tags(state.range(0)));
    std::int32_t id = 0;
    InsertBlockRef(10, 10, "B", id);
    DetachDrawManager();
    const std::string path = "/tmp/radevad_bench_attributes_" + std::to_string(state.range(0)) + ".dxf";
    for (auto _ : state) {
        if (!QdExportDxf(db, path.c_str()))
            std::abort();
        CQdDataManager back;
        QdDxfReport report;
        if (!QdImportDxf(back, path.c_str(), &report))
            std::abort();
    }
    std::remove(path.c_str());
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {
        for (auto* b : {RegisterBenchmark("BM_DefineAttributes", BM_DefineAttributes),
                        RegisterBenchmark("BM_InsertWithAttributes", BM_InsertWithAttributes),
                        RegisterBenchmark("BM_AttributesDxfRoundTrip", BM_AttributesDxfRoundTrip)})
            b->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
    });
}
