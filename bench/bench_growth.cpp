// The cost per entity of the operations whose work grows with one big part of a drawing, at 10^4,
// 10^5 and 10^6 entities; targets.py holds each to at most 1.5 times its cost per entity at 10^4
// when at 10^6 (a path that is not linear shows at once):
// - BM_CaptureBlock: StartDrawBlock, n lines drawn, EndDrawBlock (capture mode 0); and in capture
//   mode 1, where the lines stay in the drawing, with the lines deleted afterwards
//   (BM_CaptureBlockKeptAndDeleted);
// - BM_InsertIntoManyBlocks: one InsertBlockRef into each of n block definitions of one line,
//   in the order they were defined (the definitions are made with the timer stopped); and the
//   same in a shuffled order (BM_InsertIntoManyBlocksShuffled), where every lookup of a name
//   meets the memory's latency once the indexes outgrow the cache;
// - BM_ReadBigBlockFile: ReadFile of a drawing file whose one block definition holds n lines
//   (with one reference to it), into an empty database;
// - BM_ImportDxfBigBlock: QdImportDxf of a DXF file whose one block holds n lines (with one
//   INSERT of it), into an empty database.
// Databases are made and destroyed with the timer stopped. Each benchmark does its work once
// untimed before it times it, so that every size is timed in memory the process has used before:
// at 10^4 the timed iterations reuse the memory of the ones before them anyway, and at 10^6 the
// kernel's zeroing of fresh pages would otherwise be timed too (bench_memory and the comparison
// measure that). Files go to $RADEVAD_BENCH_DIR (default: the current folder)/
// radevad-bench-scratch and are removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_main.h"
#include "dxf/read.h"

using radevad_bench::FileSize;
using radevad_bench::RegisterOfSize;
using radevad_bench::RunBenchmarks;
using radevad_bench::ScratchDir;

namespace {

constexpr std::int64_t kSizes[] = {10000, 100000, 1000000};

// Times work(db) on a fresh database db, attached, made ready by setup(db) with the timer stopped
// and destroyed with the timer stopped; work gives false when the operation failed. Once untimed
// first (see above). Counts n entities an iteration.
template <class Setup, class Work>
void RunGrowth(benchmark::State& st, Setup setup, Work work)
{
    const auto fresh = [&setup]() {
        DetachDrawManager();
        std::unique_ptr<CQdDataManager> db(new CQdDataManager);
        AttachDrawManager(db.get());
        setup(*db);
        return db;
    };
    const auto drop = [](std::unique_ptr<CQdDataManager>& db) {
        DetachDrawManager();
        db.reset();
    };
    {
        std::unique_ptr<CQdDataManager> db = fresh();
        const bool ok = work(*db);
        drop(db);
        if (!ok) {
            st.SkipWithError("the operation failed");
            return;
        }
    }
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db = fresh();
        st.ResumeTiming();
        const bool ok = work(*db);
        st.PauseTiming();
        drop(db);
        st.ResumeTiming();
        if (!ok) {
            st.SkipWithError("the operation failed");
            break;
        }
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void NoSetup(CQdDataManager&) {}

// A block of n lines captured in mode (0: the lines go to the block only; 1: they stay in the
// drawing too, and are deleted from it afterwards, timed as well: a destroyed entity leaves the
// capture's list).
void CaptureBlock(benchmark::State& st, int mode)
{
    const std::int64_t n = st.range(0);
    RunGrowth(st, NoSetup, [n, mode](CQdDataManager&) {
        StartDrawBlock(mode);
        for (std::int64_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(i);
            DrawLine(x, 0.0, x + 10.0, 10.0, -1, -1, false);
        }
        return EndDrawBlock(0.0, 0.0, "BIG") == 1 && (mode == 0 || DelObjects() == 1);
    });
}

void BM_CaptureBlock(benchmark::State& st) { CaptureBlock(st, 0); }
void BM_CaptureBlockKeptAndDeleted(benchmark::State& st) { CaptureBlock(st, 1); }

void InsertIntoManyBlocks(benchmark::State& st, bool shuffled)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t b = 0; b < n; ++b)
        names.push_back("B" + std::to_string(b));
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937_64(0x5EED0000u + n));
    const auto define = [&names](CQdDataManager&) {
        for (const std::string& name : names) {
            StartDrawBlock(0);
            DrawLine(0.0, 0.0, 5.0, 5.0, -1, -1, false);
            EndDrawBlock(0.0, 0.0, name.c_str());
        }
    };
    RunGrowth(st, define, [&names, &order](CQdDataManager&) {
        bool ok = true;
        for (std::size_t i : order) {
            std::int32_t id = 0;
            ok &= InsertBlockRef(static_cast<double>(i), 0.0, names[i].c_str(), id) == 1;
        }
        return ok;
    });
}

void BM_InsertIntoManyBlocks(benchmark::State& st) { InsertIntoManyBlocks(st, false); }
void BM_InsertIntoManyBlocksShuffled(benchmark::State& st) { InsertIntoManyBlocks(st, true); }

std::string BlockFileOf(std::int64_t n) { return "bigblock-" + std::to_string(n); }
std::string DxfFileOf(std::int64_t n) { return ScratchDir() + "bigblock-" + std::to_string(n) + ".dxf"; }

// The drawing file of one block of n lines and one reference to it, saved once per size.
const std::string& BigBlockFile(std::int64_t n)
{
    static std::int64_t made = 0;
    static std::string path;
    if (made != n) {
        std::unique_ptr<CQdDataManager> db(new CQdDataManager);
        QdBlockDef def;
        def.SetName("BIG");
        for (std::int64_t i = 0; i < n; ++i) {
            QdLine* line = new QdLine;
            const double x = static_cast<double>(i);
            line->m_ptStart = QdPoint(x, 0.0);
            line->m_ptEnd = QdPoint(x + 10.0, 10.0);
            if (!def.AddObject(line, 0))
                std::abort();
        }
        QdBlockRef ref;
        ref.SetBlockDefID(db->AddBlockDef(&def, 1));
        if (ref.GetBlockDefID() == 0 || !db->AddToDatabase(&ref, 1))
            std::abort();
        path = ScratchDir() + BlockFileOf(n) + ".3xqdg";
        if (!db->WriteFile(path.c_str(), 0, 0, 0))
            std::abort();
        made = n;
    }
    return path;
}

// Times read(db, path), which reads the file at path into db, and checks that its block kept its
// n lines.
template <class Read>
void ReadBigBlock(benchmark::State& st, const std::string& path, Read read)
{
    const std::int64_t n = st.range(0);
    RunGrowth(st, NoSetup, [&path, &read, n](CQdDataManager& db) {
        const QdBlockDef* def = read(db, path) ? db.GetBlockDefAt(0) : nullptr;
        return def && def->GetObjectCount() == n;
    });
    st.counters["file_bytes"] = static_cast<double>(FileSize(path));
}

void BM_ReadBigBlockFile(benchmark::State& st)
{
    ReadBigBlock(st, BigBlockFile(st.range(0)),
                 [](CQdDataManager&, const std::string& path) { return ReadFile("", path.c_str()) == 1; });
}

// A plain R2000 DXF file of one block of n lines and one INSERT of it, written once per size.
const std::string& BigBlockDxf(std::int64_t n)
{
    static std::int64_t made = 0;
    static std::string path;
    if (made != n) {
        path = DxfFileOf(n);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        std::fputs("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
                   "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nBIG\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\nBIG\n",
                   f);
        for (std::int64_t i = 0; i < n; ++i)
            std::fprintf(f, "0\nLINE\n8\n0\n10\n%lld.0\n20\n0.0\n30\n0.0\n11\n%lld.0\n21\n10.0\n31\n0.0\n",
                         static_cast<long long>(i), static_cast<long long>(i + 10));
        std::fputs("0\nENDBLK\n8\n0\n0\nENDSEC\n"
                   "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nBIG\n10\n0.0\n20\n0.0\n30\n0.0\n0\nENDSEC\n0\nEOF\n",
                   f);
        if (std::fclose(f) != 0)
            std::abort();
        made = n;
    }
    return path;
}

void BM_ImportDxfBigBlock(benchmark::State& st)
{
    ReadBigBlock(st, BigBlockDxf(st.range(0)), [](CQdDataManager& db, const std::string& path) {
        return QdImportDxf(db, path.c_str(), nullptr);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // At least a second of timed work at every size, whatever --benchmark_min_time says: the
    // first iterations at 10^6 run while the heap is still settling, and at 10^6 a shorter run
    // holds little more than those. bench/run runs each one in a process of its own.
    const auto add = [](const char* name, void (*fn)(benchmark::State&), std::int64_t n) {
        RegisterOfSize(name, fn, n)->MinTime(1.0);
    };
    const int rc = RunBenchmarks(argc, argv, [&add] {
        for (std::int64_t n : kSizes) {
            add("BM_CaptureBlock", BM_CaptureBlock, n);
            add("BM_CaptureBlockKeptAndDeleted", BM_CaptureBlockKeptAndDeleted, n);
            add("BM_InsertIntoManyBlocks", BM_InsertIntoManyBlocks, n);
            add("BM_InsertIntoManyBlocksShuffled", BM_InsertIntoManyBlocksShuffled, n);
            add("BM_ReadBigBlockFile", BM_ReadBigBlockFile, n);
            add("BM_ImportDxfBigBlock", BM_ImportDxfBigBlock, n);
        }
    });
    for (std::int64_t n : kSizes) {
        std::remove((ScratchDir() + BlockFileOf(n) + ".3xqdg").c_str());
        std::remove(DxfFileOf(n).c_str());
    }
    return rc;
}
