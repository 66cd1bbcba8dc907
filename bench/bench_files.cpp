// Drawing files of 10^4 to 10^6 entities (the mixed drawing of bench_common.h): SaveFile and
// ReadFile of the text drawing format, DXF export (QdExportDxf), and the disk floor beside them:
// the same number of bytes written to the same folder with one buffered write. DXF export has a
// floor of its own (BM_DxfFloor): the groups of the file QdExportDxf wrote, read into memory
// beforehand, formatted again (std::to_chars: codes, integers, handles, each real with one
// shortest conversion) into a 64 KiB buffer and written out, the file synced: what any DXF writer
// must do for the same values, without the walk of the drawing.
//
// Like is compared with like: SaveFile makes its file durable (the file is synced before it is
// renamed into place, then the folder is synced), so the floor syncs its file too
// (fopen, one fwrite, fflush, fsync, fclose). bytes_per_second of each benchmark is the file's
// size over the time; targets.py compares SaveFile's and ReadFile's rates with the floor's.
// Files go to $RADEVAD_BENCH_DIR (default: the current folder)/radevad-bench-scratch.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_main.h"
#ifdef RADEVAD_BENCH_HAVE_EXPORT
#include "export/qdexport.h"
#endif

using radevad_bench::FileSize;
using radevad_bench::RegisterOfSize;
using radevad_bench::RunBenchmarks;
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

// Saves d as SavedPath(d) unless a run before has (a benchmark that reads it may run alone).
void EnsureSaved(const Drawing& d)
{
    if (FileSize(SavedPath(d)) < 0 && !SaveFile(ScratchDir().c_str(), d.name.c_str()))
        std::abort();
}

// The counters of a benchmark that writes or reads a file of bytes bytes holding entities
// entities, once per iteration.
void CountFile(benchmark::State& st, long long bytes, std::size_t entities)
{
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * bytes);
    st.counters["file_bytes"] = static_cast<double>(bytes);
    st.counters["entities"] = static_cast<double>(entities);
}

void BM_SaveFile(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    for (auto _ : st) {
        if (!SaveFile(ScratchDir().c_str(), d.name.c_str()))
            st.SkipWithError("SaveFile failed");
    }
    const long long bytes = FileSize(SavedPath(d));
    CountFile(st, bytes, d.n);
}

// The disk floor: the bytes of the file SaveFile wrote, written again with one buffered write.
void BM_RawWrite(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    EnsureSaved(d);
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
    EnsureSaved(d);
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
    CountFile(st, bytes, d.n);
}

// ReadFile over the drawing it was saved from, whose n entities are registered: the database's
// old content (and its registry entries) go once the new one has been read. The drawing is
// made again with the timer stopped.
void BM_ReadFileReplacing(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    Drawing& d = DrawingOf(n);
    EnsureSaved(d);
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
// The process's resident memory (VmRSS) or its peak (VmHWM) in kB, from /proc/self/status.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Sets the process's peak resident memory to what it holds now (Linux: clear_refs 5).
bool ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

void BM_ExportDxf(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    const std::string path = ScratchDir() + d.name + ".dxf";
    // How far the export raises the process's resident memory above what it held before (the
    // drawing): the peak is reset to the present first.
    const bool peakKnown = ResetPeakRss();
    const long before = StatusKb("VmRSS");
    for (auto _ : st) {
        if (!QdExportDxf(*d.db, path.c_str()))
            st.SkipWithError(QdExportLastError());
    }
    if (peakKnown && before >= 0)
        st.counters["peak_growth_mb"] = static_cast<double>(StatusKb("VmHWM") - before) / 1024.0;
    const long long bytes = FileSize(path);
    std::remove(path.c_str());
    CountFile(st, bytes, d.n);
}

// The groups of a DXF file as a tape: per group its code (2 bytes), then its value: a real or
// an integer or a handle as 8 bytes, a string as its length (4 bytes) and its bytes.
enum class DxfValue { Real, Int, Hex, Str };

DxfValue DxfValueOf(int code)
{
    auto in = [code](int a, int b) { return code >= a && code <= b; };
    if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
        return DxfValue::Real;
    if (in(60, 99) || in(160, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(420, 429) ||
        in(440, 459) || in(1060, 1071))
        return DxfValue::Int;
    if (code == 5 || code == 105 || in(320, 369) || in(390, 399) || in(480, 481))
        return DxfValue::Hex;
    return DxfValue::Str;
}

template <class T>
void Put(std::vector<char>& tape, const T& v)
{
    const char* p = reinterpret_cast<const char*>(&v);
    tape.insert(tape.end(), p, p + sizeof v);
}

template <class T>
T Take(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

std::vector<char> ReadDxfTape(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> tape;
    std::string codeLine, value;
    while (std::getline(in, codeLine) && std::getline(in, value)) {
        const int code = std::atoi(codeLine.c_str());
        Put(tape, static_cast<std::uint16_t>(code));
        switch (DxfValueOf(code)) {
        case DxfValue::Real: {
            double d = 0;
            std::from_chars(value.data(), value.data() + value.size(), d);
            Put(tape, d);
            break;
        }
        case DxfValue::Int:
            Put(tape, static_cast<std::int64_t>(std::atoll(value.c_str())));
            break;
        case DxfValue::Hex:
            Put(tape, static_cast<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 16)));
            break;
        case DxfValue::Str:
            Put(tape, static_cast<std::uint32_t>(value.size()));
            tape.insert(tape.end(), value.begin(), value.end());
            break;
        }
    }
    return tape;
}

// Formats the tape's groups as DXF text into path (synced); false when a write fails.
bool WriteDxfTape(const std::vector<char>& tape, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static char buf[1 << 16];
    char* pos = buf;
    bool ok = true;
    const char* p = tape.data();
    const char* end = p + tape.size();
    auto flush = [&] {
        if (::write(fd, buf, static_cast<std::size_t>(pos - buf)) != pos - buf)
            ok = false;
        pos = buf;
    };
    while (p < end) {
        if (buf + sizeof buf - pos < 400)
            flush();
        const int code = Take<std::uint16_t>(p);
        if (code < 100) {
            *pos++ = ' ';
            if (code < 10)
                *pos++ = ' ';
        }
        pos = std::to_chars(pos, pos + 8, code).ptr;
        *pos++ = '\n';
        switch (DxfValueOf(code)) {
        case DxfValue::Real: {
            const double d = Take<double>(p);
            pos = std::to_chars(pos, pos + 340, d, std::chars_format::fixed).ptr;
            if (std::fabs(d) >= 9007199254740992.0 || static_cast<double>(static_cast<long long>(d)) == d) {
                *pos++ = '.';
                *pos++ = '0';
            }
            break;
        }
        case DxfValue::Int:
            pos = std::to_chars(pos, pos + 24, Take<std::int64_t>(p)).ptr;
            break;
        case DxfValue::Hex: {
            char* start = pos;
            pos = std::to_chars(pos, pos + 24, Take<std::uint64_t>(p), 16).ptr;
            for (char* c = start; c < pos; ++c)
                if (*c >= 'a')
                    *c = static_cast<char>(*c - 'a' + 'A');
            break;
        }
        case DxfValue::Str: {
            const std::uint32_t n = Take<std::uint32_t>(p);
            if (buf + sizeof buf - pos < static_cast<std::ptrdiff_t>(n) + 2)
                flush();
            if (n + 2 > sizeof buf) {  // longer than the buffer: written as it is
                if (::write(fd, p, n) != static_cast<ssize_t>(n))
                    ok = false;
            } else {
                std::memcpy(pos, p, n);
                pos += n;
            }
            p += n;
            break;
        }
        }
        *pos++ = '\n';
    }
    flush();
    if (::fsync(fd) != 0)
        ok = false;
    return ::close(fd) == 0 && ok;
}

// The floor of DXF export: the same groups formatted and written (see the top of the file).
void BM_DxfFloor(benchmark::State& st)
{
    Drawing& d = DrawingOf(static_cast<std::size_t>(st.range(0)));
    const std::string dxf = ScratchDir() + d.name + ".floor.dxf";
    if (!QdExportDxf(*d.db, dxf.c_str())) {
        st.SkipWithError(QdExportLastError());
        return;
    }
    const std::vector<char> tape = ReadDxfTape(dxf);
    const long long bytes = FileSize(dxf);
    for (auto _ : st) {
        if (!WriteDxfTape(tape, dxf))
            st.SkipWithError("the floor's write failed");
    }
    // The same bytes but for the header's handle seed, which the export writes with leading
    // zeros (it is filled in at the end) and the floor without.
    if (FileSize(dxf) > bytes || FileSize(dxf) < bytes - 8)
        st.SkipWithError("the floor wrote another number of bytes than the export");
    std::remove(dxf.c_str());
    CountFile(st, bytes, d.n);
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const int rc = RunBenchmarks(argc, argv, [] {
        for (std::int64_t n : {10000, 100000, 1000000}) {
            RegisterOfSize("BM_SaveFile", BM_SaveFile, n);
            RegisterOfSize("BM_RawWrite", BM_RawWrite, n);
            RegisterOfSize("BM_ReadFile", BM_ReadFile, n);
            RegisterOfSize("BM_ReadFileReplacing", BM_ReadFileReplacing, n);
#ifdef RADEVAD_BENCH_HAVE_EXPORT
            RegisterOfSize("BM_ExportDxf", BM_ExportDxf, n);
            RegisterOfSize("BM_DxfFloor", BM_DxfFloor, n);
#endif
        }
    });
    std::remove((ScratchDir() + "drawing-10000.3xqdg").c_str());
    std::remove((ScratchDir() + "drawing-100000.3xqdg").c_str());
    std::remove((ScratchDir() + "drawing-1000000.3xqdg").c_str());
    return rc;
}
