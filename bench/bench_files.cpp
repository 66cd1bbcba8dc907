// Drawing files of 10^4 to 10^6 entities (the mixed drawing of bench_common.h): SaveFile and
// ReadFile of the text drawing format, DXF export (QdExportDxf), and the disk floor beside them:
// the same number of bytes written to the same folder with one buffered write.
//
// Like is compared with like: SaveFile makes its file durable (the file is synced before it is
// renamed into place, then the folder is synced), so the floor syncs its file too
// (fopen, one fwrite, fflush, fsync, fclose). bytes_per_second of each benchmark is the file's
// size over the time; targets.py compares SaveFile's and ReadFile's rates with the floor's.
// Files go to $RADEVAD_BENCH_DIR (default: the current folder)/radevad-bench-scratch.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#ifdef RADEVAD_BENCH_HAVE_EXPORT
#include "export/qdexport.h"
#endif

using radevad_bench::FileSize;
using radevad_bench::ScratchDir;

namespace {

// The mixed drawing of n entities, attached; one kept at a time.
struct Drawing {
    std::size_t n = 0;
    std::unique_ptr<CQdDataManager> db;
    std::string name;  // file name without folder and extension
};

Drawing& DrawingOf(std::size_t n)
{
    static std::unique_ptr<Drawing> d;
    if (d && d->n == n) {
        AttachDrawManager(d->db.get());
        return *d;
    }
    DetachDrawManager();
    d.reset();
    d.reset(new Drawing);
    d->n = n;
    d->db.reset(new CQdDataManager);
    if (radevad_bench::BuildMixedDrawing(*d->db, n).size() != n)
        std::abort();
    d->name = "drawing-" + std::to_string(n);
    return *d;
}

std::string SavedPath(const Drawing& d) { return ScratchDir() + d.name + ".3xqdg"; }

void BM_SaveFile(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    for (auto _ : st) {
        if (!SaveFile(ScratchDir().c_str(), d.name.c_str()))
            st.SkipWithError("SaveFile failed");
    }
    const long long bytes = FileSize(SavedPath(d));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * bytes);
    st.counters["file_bytes"] = static_cast<double>(bytes);
    st.counters["entities"] = static_cast<double>(d.n);
}

// The disk floor: the bytes of the file SaveFile wrote, written again with one buffered write.
void BM_RawWrite(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    if (FileSize(SavedPath(d)) < 0 && !SaveFile(ScratchDir().c_str(), d.name.c_str()))
        std::abort();
    std::vector<char> bytes(static_cast<std::size_t>(FileSize(SavedPath(d))));
    {
        std::FILE* in = std::fopen(SavedPath(d).c_str(), "rb");
        if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
            std::abort();
        std::fclose(in);
    }
    const std::string path = ScratchDir() + d.name + ".raw";
    for (auto _ : st) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0 ||
            ::fsync(::fileno(f)) != 0) {
            st.SkipWithError("raw write failed");
            break;
        }
        std::fclose(f);
    }
    std::remove(path.c_str());
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
    st.counters["file_bytes"] = static_cast<double>(bytes.size());
}

// ReadFile of the saved drawing into an empty database attached for it (made and destroyed with
// the timer stopped): reading, parsing and building the drawing, the same work every time.
void BM_ReadFile(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    if (FileSize(SavedPath(d)) < 0 && !SaveFile(ScratchDir().c_str(), d.name.c_str()))
        std::abort();
    const std::string file = d.name + ".3xqdg";
    std::size_t read = 0;
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> target(new CQdDataManager);
        AttachDrawManager(target.get());
        st.ResumeTiming();
        if (!ReadFile(ScratchDir().c_str(), file.c_str()))
            st.SkipWithError("ReadFile failed");
        st.PauseTiming();
        read = target->GetEntityCount();
        AttachDrawManager(d.db.get());
        target.reset();
        st.ResumeTiming();
    }
    if (read != d.n)
        st.SkipWithError("ReadFile lost entities");
    const long long bytes = FileSize(SavedPath(d));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * bytes);
    st.counters["file_bytes"] = static_cast<double>(bytes);
    st.counters["entities"] = static_cast<double>(d.n);
}

// ReadFile over the drawing it was saved from, whose n entities are registered: the database's
// old content (and its registry entries) go once the new one has been read. The drawing is
// made again with the timer stopped.
void BM_ReadFileReplacing(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    Drawing& d = DrawingOf(n);
    if (FileSize(SavedPath(d)) < 0 && !SaveFile(ScratchDir().c_str(), d.name.c_str()))
        std::abort();
    const std::string file = d.name + ".3xqdg";
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> target(new CQdDataManager);
        if (radevad_bench::BuildMixedDrawing(*target, n).size() != n)
            std::abort();
        st.ResumeTiming();
        if (!ReadFile(ScratchDir().c_str(), file.c_str()))
            st.SkipWithError("ReadFile failed");
        st.PauseTiming();
        AttachDrawManager(d.db.get());
        target.reset();
        st.ResumeTiming();
    }
    const long long bytes = FileSize(SavedPath(d));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * bytes);
    st.counters["entities"] = static_cast<double>(n);
}

#ifdef RADEVAD_BENCH_HAVE_EXPORT
void BM_ExportDxf(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    const std::string path = ScratchDir() + d.name + ".dxf";
    for (auto _ : st) {
        if (!QdExportDxf(*d.db, path.c_str()))
            st.SkipWithError(QdExportLastError());
    }
    const long long bytes = FileSize(path);
    std::remove(path.c_str());
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * bytes);
    st.counters["file_bytes"] = static_cast<double>(bytes);
    st.counters["entities"] = static_cast<double>(d.n);
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    using benchmark::RegisterBenchmark;
    for (std::int64_t n : {10000, 100000, 1000000}) {
        RegisterBenchmark("BM_SaveFile", BM_SaveFile)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        RegisterBenchmark("BM_RawWrite", BM_RawWrite)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        RegisterBenchmark("BM_ReadFile", BM_ReadFile)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        RegisterBenchmark("BM_ReadFileReplacing", BM_ReadFileReplacing)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef RADEVAD_BENCH_HAVE_EXPORT
        RegisterBenchmark("BM_ExportDxf", BM_ExportDxf)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove((ScratchDir() + "drawing-10000.3xqdg").c_str());
    std::remove((ScratchDir() + "drawing-100000.3xqdg").c_str());
    std::remove((ScratchDir() + "drawing-1000000.3xqdg").c_str());
    return 0;
}
