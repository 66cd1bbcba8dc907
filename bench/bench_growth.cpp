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
// Databases are made and destroyed with the timer stopped. Files go to $RADEVAD_BENCH_DIR
// (default: the current folder)/radevad-bench-scratch and are removed at the end.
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
#include "host/dxfin.h"

using radevad_bench::FileSize;
using radevad_bench::RegisterOfSize;
using radevad_bench::RunBenchmarks;
using radevad_bench::ScratchDir;

namespace {

constexpr std::int64_t kSizes[] = {10000, 100000, 1000000};

// A fresh database, attached, for one iteration; the one before goes with the timer stopped by
// the caller.
std::unique_ptr<CQdDataManager> FreshAttached()
{
    DetachDrawManager();
    std::unique_ptr<CQdDataManager> db(new CQdDataManager);
    AttachDrawManager(db.get());
    return db;
}

void Drop(std::unique_ptr<CQdDataManager>& db)
{
    DetachDrawManager();
    db.reset();
}

// A block of n lines captured in mode (0: the lines go to the block only; 1: they stay in the
// drawing too, and are deleted from it afterwards, timed as well: a destroyed entity leaves the
// capture's list).
void CaptureBlock(benchmark::State& st, int mode)
{
    const std::int64_t n = st.range(0);
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db = FreshAttached();
        st.ResumeTiming();
        StartDrawBlock(mode);
        for (std::int64_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(i);
            DrawLine(x, 0.0, x + 10.0, 10.0, -1, -1, false);
        }
        if (EndDrawBlock(0.0, 0.0, "BIG") != 1)
            st.SkipWithError("EndDrawBlock failed");
        if (mode != 0 && DelObjects() != 1)
            st.SkipWithError("DelObjects failed");
        st.PauseTiming();
        Drop(db);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * n);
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
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db = FreshAttached();
        for (const std::string& name : names) {
            StartDrawBlock(0);
            DrawLine(0.0, 0.0, 5.0, 5.0, -1, -1, false);
            EndDrawBlock(0.0, 0.0, name.c_str());
        }
        st.ResumeTiming();
        for (std::size_t i : order) {
            std::int32_t id = 0;
            if (InsertBlockRef(static_cast<double>(i), 0.0, names[i].c_str(), id) != 1)
                st.SkipWithError("InsertBlockRef failed");
        }
        st.PauseTiming();
        Drop(db);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * n));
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

void BM_ReadBigBlockFile(benchmark::State& st)
{
    const std::int64_t n = st.range(0);
    const std::string& path = BigBlockFile(n);
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db = FreshAttached();
        st.ResumeTiming();
        if (ReadFile("", path.c_str()) != 1)
            st.SkipWithError("ReadFile failed");
        st.PauseTiming();
        const QdBlockDef* def = db->GetBlockDefAt(0);
        if (!def || def->GetObjectCount() != n)
            st.SkipWithError("ReadFile lost the block's lines");
        Drop(db);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["file_bytes"] = static_cast<double>(FileSize(path));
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
    const std::int64_t n = st.range(0);
    const std::string& path = BigBlockDxf(n);
    for (auto _ : st) {
        st.PauseTiming();
        std::unique_ptr<CQdDataManager> db(new CQdDataManager);
        st.ResumeTiming();
        if (!QdImportDxf(*db, path.c_str(), nullptr))
            st.SkipWithError("QdImportDxf failed");
        st.PauseTiming();
        const QdBlockDef* def = db->GetBlockDefAt(0);
        if (!def || def->GetObjectCount() != n)
            st.SkipWithError("QdImportDxf lost the block's lines");
        db.reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["file_bytes"] = static_cast<double>(FileSize(path));
}

}  // namespace

int main(int argc, char** argv)
{
    const int rc = RunBenchmarks(argc, argv, [] {
        for (std::int64_t n : kSizes) {
            RegisterOfSize("BM_CaptureBlock", BM_CaptureBlock, n);
            RegisterOfSize("BM_CaptureBlockKeptAndDeleted", BM_CaptureBlockKeptAndDeleted, n);
            RegisterOfSize("BM_InsertIntoManyBlocks", BM_InsertIntoManyBlocks, n);
            RegisterOfSize("BM_InsertIntoManyBlocksShuffled", BM_InsertIntoManyBlocksShuffled, n);
            RegisterOfSize("BM_ReadBigBlockFile", BM_ReadBigBlockFile, n);
            RegisterOfSize("BM_ImportDxfBigBlock", BM_ImportDxfBigBlock, n);
        }
    });
    for (std::int64_t n : kSizes) {
        std::remove((ScratchDir() + BlockFileOf(n) + ".3xqdg").c_str());
        std::remove(DxfFileOf(n).c_str());
    }
    return rc;
}
