// DXF import (QdImportDxf) of the mixed drawing of bench_common.h as QdExportDxf writes it, at
// 10^4 to 10^6 entities, against its floor: the same file read through a 64 KiB buffer and split
// into its lines (the line ends found, each line's length taken), the least any reader of DXF's
// line pairs must do.
//
// Each import reads into an empty database made (and afterwards destroyed) with the timer
// stopped, so the time is the reading, the parsing and the building of the drawing. The files
// are written once, before any timing, to $RADEVAD_BENCH_DIR (default: the current
// folder)/radevad-bench-scratch, and are in the page cache for both the import and the floor.
// targets.py compares the import with the floor at each size and the cost per entity across
// the sizes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_common.h"
#include "bench/bench_main.h"
#include "dxf/read.h"
#include "export/qdexport.h"

using radevad_bench::FileSize;
using radevad_bench::RegisterOfSize;
using radevad_bench::RunBenchmarks;
using radevad_bench::ScratchDir;

namespace {

std::string MixedPath(std::size_t n) { return ScratchDir() + "import-" + std::to_string(n) + ".dxf"; }

// Writes the mixed drawing of n entities as DXF unless a run before has; false when it cannot.
bool EnsureMixedFile(std::size_t n)
{
    const std::string path = MixedPath(n);
    if (FileSize(path) > 0)
        return true;
    CQdDataManager db;
    const bool built = radevad_bench::BuildMixedDrawing(db, n).size() == n;
    const bool written = built && QdExportDxf(db, path.c_str());
    DetachDrawManager();
    return written;
}

// QdImportDxf of path, once per iteration, into a database made afresh with the timer stopped.
// Returns the entities of the last import (model space and blocks).
std::size_t TimeImport(benchmark::State& st, const std::string& path)
{
    std::size_t entities = 0;
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db(new CQdDataManager);
        st.ResumeTiming();
        QdDxfReport report;
        if (!QdImportDxf(*db, path.c_str(), &report)) {
            st.SkipWithError(report.reason.c_str());
            break;
        }
        st.PauseTiming();
        entities = db->GetEntityCount();
        for (int i = 0; i < db->GetBlockDefCount(); ++i)
            entities += static_cast<std::size_t>(db->GetBlockDefAt(i)->GetObjectCount());
        db.reset();
        st.ResumeTiming();
    }
    return entities;
}

void Count(benchmark::State& st, const std::string& path, std::size_t n)
{
    const long long bytes = FileSize(path);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * bytes);
    st.counters["file_bytes"] = static_cast<double>(bytes);
    st.counters["entities"] = static_cast<double>(n);
}

void BM_ImportDxf(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    if (!EnsureMixedFile(n)) {
        st.SkipWithError("the DXF file cannot be written");
        return;
    }
    // The mixed drawing's references each count once; the block's ten entities once more.
    if (TimeImport(st, MixedPath(n)) != n + 10)
        st.SkipWithError("the import did not give every entity back");
    Count(st, MixedPath(n), n);
}

// The floor: the file read through a 64 KiB buffer and split into lines.
void BM_DxfReadFloor(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    if (!EnsureMixedFile(n)) {
        st.SkipWithError("the DXF file cannot be written");
        return;
    }
    const std::string path = MixedPath(n);
    std::unique_ptr<char[]> buf(new char[1 << 16]);
    for (auto _ : st) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            st.SkipWithError("cannot open the file");
            break;
        }
        std::size_t lines = 0, longest = 0, current = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buf.get(), 1 << 16);
            if (got <= 0)
                break;
            const char* p = buf.get();
            const char* end = p + got;
            while (p < end) {
                const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                if (!nl) {
                    current += static_cast<std::size_t>(end - p);
                    break;
                }
                current += static_cast<std::size_t>(static_cast<const char*>(nl) - p);
                longest = current > longest ? current : longest;
                current = 0;
                ++lines;
                p = static_cast<const char*>(nl) + 1;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(longest);
    }
    Count(st, path, n);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rc = RunBenchmarks(argc, argv, [] {
        for (std::int64_t n : {10000, 100000, 1000000}) {
            RegisterOfSize("BM_DxfReadFloor", BM_DxfReadFloor, n);
            RegisterOfSize("BM_ImportDxf", BM_ImportDxf, n);
        }
    });
    for (std::size_t n : {10000, 100000, 1000000})
        std::remove(MixedPath(n).c_str());
    return rc;
}
