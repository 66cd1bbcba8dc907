// Texts in the PDF and PNG writers: a drawing of 2000 texts, once all at one height and once each
// at a height of its own. What a text costs must not depend on how many heights a drawing has:
// targets.py compares the two (many heights within 3 times one height). The texts mix letters,
// digits and ideographs, as a panel's labels do; every text is different, so that the two
// drawings differ in their heights alone. BM_TextsMemory exports the drawing of many heights 50
// times, PDF and PNG in turn, and counts the process's resident memory after the first export
// and after the last: what the writers keep from export to export (fonts above all) must not
// grow. Files go to $RADEVAD_BENCH_DIR (default: the current folder)/radevad-bench-scratch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/bench_common.h"
#include "bench/bench_main.h"
#ifdef RADEVAD_BENCH_HAVE_EXPORT
#include "export/qdexport.h"
#endif

namespace {

#ifdef RADEVAD_BENCH_HAVE_EXPORT

constexpr int kTexts = 2000;

// The drawing of kTexts texts in a grid, at one height or at kTexts heights (2 to 6 units).
std::unique_ptr<CQdDataManager> TextDrawing(bool manyHeights)
{
    auto db = std::make_unique<CQdDataManager>();
    AttachDrawManager(db.get());
    for (int i = 0; i < kTexts; ++i) {
        const double height = manyHeights ? 2.0 + 4.0 * i / kTexts : 3.5;
        char text[64];
        std::snprintf(text, sizeof text, "X%d-%s", i, "\xD6\xD0\xCE\xC4" /* 中文 */);
        DrawTextA(10.0 * (i % 50), 8.0 * (i / 50), text, height, 0.0, 1 + i % 7);
    }
    DetachDrawManager();
    return db;
}

const CQdDataManager& DrawingOf(bool manyHeights)
{
    static std::unique_ptr<CQdDataManager> one, many;
    std::unique_ptr<CQdDataManager>& d = manyHeights ? many : one;
    if (!d)
        d = TextDrawing(manyHeights);
    return *d;
}

// range(0): 1 for kTexts heights, 0 for one height.
template <int (*Export)(const CQdDataManager&, const char*, const QdExportOptions&)>
void BM_Texts(benchmark::State& state, const char* extension)
{
    const CQdDataManager& db = DrawingOf(state.range(0) != 0);
    const std::string path = radevad_bench::ScratchDir() + "texts" + extension;
    QdExportOptions opt;
    if (!Export(db, path.c_str(), opt)) {  // the fonts are loaded before timing starts
        state.SkipWithError(QdExportLastError());
        return;
    }
    for (auto _ : state) {
        if (!Export(db, path.c_str(), opt)) {
            state.SkipWithError(QdExportLastError());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
    state.counters["texts"] = kTexts;
    state.counters["heights"] = state.range(0) ? kTexts : 1;
    std::remove(path.c_str());
}

void BM_TextsPdf(benchmark::State& state) { BM_Texts<QdExportPdf>(state, ".pdf"); }
void BM_TextsPng(benchmark::State& state) { BM_Texts<QdExportPng>(state, ".png"); }

// The process's resident memory in bytes (0 when it cannot be read).
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

constexpr int kMemoryExports = 50;

void BM_TextsMemory(benchmark::State& state)
{
    const CQdDataManager& db = DrawingOf(true);
    const std::string pdf = radevad_bench::ScratchDir() + "texts-memory.pdf";
    const std::string png = radevad_bench::ScratchDir() + "texts-memory.png";
    double first = 0.0, last = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kMemoryExports; ++i) {
            const bool ok = i % 2 == 0 ? QdExportPdf(db, pdf.c_str()) : QdExportPng(db, png.c_str());
            if (!ok) {
                state.SkipWithError(QdExportLastError());
                return;
            }
            if (i == 0)
                first = ResidentBytes();
        }
        last = ResidentBytes();
    }
    state.counters["exports"] = kMemoryExports;
    state.counters["rss_after_first"] = first;
    state.counters["rss_after_last"] = last;
    state.counters["rss_growth"] = last - first;
    std::remove(pdf.c_str());
    std::remove(png.c_str());
}

#endif

}  // namespace

int main(int argc, char** argv)
{
    return radevad_bench::RunBenchmarks(argc, argv, [] {
#ifdef RADEVAD_BENCH_HAVE_EXPORT
        for (auto fn : {&BM_TextsPdf, &BM_TextsPng}) {
            const char* name = fn == &BM_TextsPdf ? "BM_TextsPdf" : "BM_TextsPng";
            benchmark::RegisterBenchmark(name, fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        benchmark::RegisterBenchmark("BM_TextsMemory", &BM_TextsMemory)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
    });
}
