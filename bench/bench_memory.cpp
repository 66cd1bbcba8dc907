// Memory per stored line: 10^6 lines drawn through DrawLine into a fresh database, in a process
// that has done nothing else, and the heap's growth divided by the number of lines. The growth
// holds everything one line costs: the stored QdLine (a heap block), the database's slot and
// class-list entry, the host's live-object table, the library's registry entry (list node, ID
// slot, entity-to-ID slot).
//
// "Its own fields" are the data members of a line, QdObject's and QdCurve's included:
// sizeof(QdLine). The counters give both, and their ratio (the target is at most 3).
//
// The heap is read with mallinfo2 (bytes in use in the arena plus mapped blocks), and the
// resident set (VmRSS) is given beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/bench_common.h"

namespace {

long ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

void BM_MemoryPerLine(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    double heapPerLine = 0.0;
    double rssPerLine = 0.0;
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db(new CQdDataManager);
        AttachDrawManager(db.get());
        const std::size_t heap0 = radevad_bench::HeapBytes();
        const long rss0 = ResidentBytes();
        st.ResumeTiming();
        for (std::size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(i);
            if (!DrawLine(x, 0.0, x + 10.0, 10.0, -1, -1, false))
                std::abort();
        }
        st.PauseTiming();
        heapPerLine = static_cast<double>(radevad_bench::HeapBytes() - heap0) / static_cast<double>(n);
        rssPerLine = static_cast<double>(ResidentBytes() - rss0) / static_cast<double>(n);
        DelObjects();
        DetachDrawManager();
        db.reset();
        st.ResumeTiming();
    }
    st.counters["heap_bytes_per_line"] = heapPerLine;
    st.counters["rss_bytes_per_line"] = rssPerLine;
    st.counters["sizeof_QdLine"] = static_cast<double>(sizeof(QdLine));
    st.counters["ratio"] = heapPerLine / static_cast<double>(sizeof(QdLine));
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * n));
}

}  // namespace

// One run, first thing in the process, so that nothing else has grown the tables before.
BENCHMARK(BM_MemoryPerLine)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
