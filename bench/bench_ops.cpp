// Costs of the library's calls that work on one entity or one named point, and the host floor
// beside them:
// - the host floor: a line built, added to the database (AddToDatabase) and fetched back
//   (GetObjectA), straight on the host, which is the work DrawLine does for its caller;
// - every entity-creating function, block capture and block insertion;
// - transforms and property changes by ID among 10^3 and 10^6 registered entities;
// - DeleteObject among 10^3 and 10^6 registered entities, and DelObjects of 10^3 to 10^5;
// - the named-point calls among 10, 10^3 and 10^4 named points;
// - GetObjRect of a block reference whose definition holds 10 to 10^4 entities.
//
// Creating benchmarks draw batches of kBatch entities into a fresh database per batch (the
// database is emptied with the timer stopped), so the drawing does not grow without bound; their
// cost per call is 1 / items_per_second.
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
using radevad_bench::MakeNamedPoints;
using radevad_bench::RandomIndexes;
using radevad_bench::RunBenchmarks;

namespace {

constexpr std::size_t kBatch = 10000;

// A fresh database for each batch of a creating benchmark, attached, with the drawing context
// of an ordinary caller (origin 100, 50; view 1; style 1; default layer).
class BatchDatabase {
public:
    BatchDatabase() { Reset(); }
    ~BatchDatabase()
    {
        EndDraw();
        DetachDrawManager();
    }
    void Reset()
    {
        EndDraw();
        DetachDrawManager();
        m_db.reset();  // destroys its entities; the registry forgets them
        m_db.reset(new CQdDataManager);
        AttachDrawManager(m_db.get());
        tagAttrSet attr;
        StartDraw(100.0, 50.0, &attr);
    }
    CQdDataManager& Db() { return *m_db; }

private:
    std::unique_ptr<CQdDataManager> m_db;
};

template <class Draw>
void RunCreating(benchmark::State& st, Draw draw)
{
    BatchDatabase batch;
    for (auto _ : st) {
        for (std::size_t i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(draw(i));
        st.PauseTiming();
        batch.Reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBatch));
}

// --- The host floor ------------------------------------------------------------------------

// What DrawLine does, straight on the host: a line with the attributes DrawLine gives it (layer,
// view, style, colour, width, line scale, the origin added to both ends), added and fetched back.
void BM_HostFloor_AddLine(benchmark::State& st)
{
    BatchDatabase batch;
    for (auto _ : st) {
        CQdDataManager& db = batch.Db();
        for (std::size_t i = 0; i < kBatch; ++i) {
            const double x = static_cast<double>(i);
            QdLine line;
            line.SetLayerID(1);
            line.SetView(1);
            line.SetStyle(1);
            line.SetColor(3);
            line.SetWidth(1);
            line.SetLineScale(1.0);
            line.m_ptStart = QdPoint(100.0 + x, 50.0);
            line.m_ptEnd = QdPoint(100.0 + x + 10.0, 60.0);
            const QDOBJECTID id = db.AddToDatabase(&line, 1);
            QdObject* stored = nullptr;
            db.GetObjectA(id, stored);
            benchmark::DoNotOptimize(stored);
        }
        st.PauseTiming();
        batch.Reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBatch));
}

// --- Creating functions --------------------------------------------------------------------

void BM_DrawLine(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) {
        const double x = static_cast<double>(i);
        return DrawLine(x, 0.0, x + 10.0, 10.0, 3, 1, false);
    });
}

void BM_DrawFrozenLine(benchmark::State& st)
{
    // The frozen layer is made in each fresh database with the timer stopped.
    BatchDatabase batch;
    for (auto _ : st) {
        st.PauseTiming();
        CreateFrozenLayer("FROZEN");
        st.ResumeTiming();
        for (std::size_t i = 0; i < kBatch; ++i) {
            const double x = static_cast<double>(i);
            benchmark::DoNotOptimize(DrawFrozenLine(x, 0.0, x + 10.0, 10.0, 3, 1, "FROZEN"));
        }
        st.PauseTiming();
        batch.Reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBatch));
}

void BM_DrawPointE(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) {
        return DrawPointE(static_cast<double>(i), 0.0, static_cast<int>(i), 0.5, -1, -1, false);
    });
}

void BM_DrawTempPt(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) { return DrawTempPt(static_cast<double>(i), 0.0, 2, -1, false); });
}

void BM_DrawCircle(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) {
        return DrawCircle(static_cast<double>(i), 0.0, 5.0, 0.0, 360.0, -1, -1, false);
    });
}

void BM_DrawArc(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) {
        return DrawCircle(static_cast<double>(i), 0.0, 5.0, 30.0, 120.0, -1, -1, false);
    });
}

void BM_DrawTextA(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) {
        return DrawTextA(static_cast<double>(i), 0.0, "Terminal X1", 2.5, 0.0, -1);
    });
}

void BM_DrawLeader(benchmark::State& st)
{
    RunCreating(st, [](std::size_t i) {
        const double x = static_cast<double>(i);
        return DrawLeader(x, 0.0, x + 5.0, 5.0, 0, 2, 0, 0, 0, 3, 0, "", 0, 0, "K1 relay", false);
    });
}

// A 4 x 4 pixel picture (a 24-bit BMP) written once into the scratch folder.
const std::string& PictureFile()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = radevad_bench::ScratchDir() + "picture.bmp";
    auto le = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t rowBytes = 4 * 3;  // already a multiple of 4
    const std::uint32_t pixelBytes = rowBytes * 4;
    std::string bmp = "BM";
    le(bmp, 54 + pixelBytes, 4);
    le(bmp, 0, 4);
    le(bmp, 54, 4);
    le(bmp, 40, 4);   // BITMAPINFOHEADER
    le(bmp, 4, 4);    // width
    le(bmp, 4, 4);    // height (bottom-up)
    le(bmp, 1, 2);    // planes
    le(bmp, 24, 2);   // bits per pixel
    le(bmp, 0, 4);    // no compression
    le(bmp, pixelBytes, 4);
    le(bmp, 2835, 4);
    le(bmp, 2835, 4);
    le(bmp, 0, 4);
    le(bmp, 0, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bmp.push_back(static_cast<char>(x * 60));
            bmp.push_back(static_cast<char>(y * 60));
            bmp.push_back('\x80');
        }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bmp.data(), 1, bmp.size(), f) != bmp.size())
        std::abort();
    std::fclose(f);
    return path;
}

void BM_DrawImage(benchmark::State& st)
{
    const std::string& file = PictureFile();
    RunCreating(st, [&file](std::size_t i) {
        const std::int32_t id = DrawImage(static_cast<double>(i) * 10.0, 0.0, file.c_str());
        if (!id)
            std::abort();
        return id;
    });
}

// A block of ten entities captured and ended: the cost per block.
void BM_DrawBlock10(benchmark::State& st)
{
    BatchDatabase batch;
    constexpr std::size_t kBlocks = 1000;
    for (auto _ : st) {
        for (std::size_t b = 0; b < kBlocks; ++b) {
            StartDrawBlock(0);
            for (int k = 0; k < 8; ++k)
                DrawLine(k, 0.0, k, 5.0, -1, -1, false);
            DrawCircle(4.0, 2.5, 2.0, 0.0, 360.0, -1, -1, false);
            DrawTextA(0.0, 6.0, "PART-A1", 1.0, 0.0, -1);
            benchmark::DoNotOptimize(EndDrawBlock(0.0, 0.0, ("B" + std::to_string(b)).c_str()));
        }
        st.PauseTiming();
        batch.Reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBlocks));
}

// References to the definition named last among range(0) definitions (they are found by name).
void BM_InsertBlockRef(benchmark::State& st)
{
    const std::size_t defs = static_cast<std::size_t>(st.range(0));
    BatchDatabase batch;
    auto define = [defs]() {
        for (std::size_t b = 0; b < defs; ++b) {
            StartDrawBlock(0);
            DrawLine(0.0, 0.0, 5.0, 5.0, -1, -1, false);
            EndDrawBlock(0.0, 0.0, ("B" + std::to_string(b)).c_str());
        }
    };
    define();
    const std::string name = "B" + std::to_string(defs - 1);
    for (auto _ : st) {
        for (std::size_t i = 0; i < kBatch; ++i) {
            std::int32_t id = 0;
            InsertBlockRef(static_cast<double>(i), 0.0, name.c_str(), id);
            benchmark::DoNotOptimize(id);
        }
        st.PauseTiming();
        batch.Reset();
        define();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBatch));
}

// --- Work by ID among n registered entities ----------------------------------------------------

// n lines and n / 100 block references (at least one) in a database of their own, with the
// random walks over their IDs. One population is kept at a time.
struct ByIdPopulation {
    std::size_t n = 0;
    std::unique_ptr<CQdDataManager> db;
    std::vector<std::int32_t> lines;
    std::vector<std::int32_t> refs;
    std::vector<std::int32_t> randomLines;
    std::vector<std::int32_t> randomRefs;
};

ByIdPopulation& ByIdOf(std::size_t n)
{
    static std::unique_ptr<ByIdPopulation> p;
    if (p && p->n == n) {
        AttachDrawManager(p->db.get());
        return *p;
    }
    EndDraw();
    DetachDrawManager();
    p.reset(new ByIdPopulation);
    p->n = n;
    p->db.reset(new CQdDataManager);
    AttachDrawManager(p->db.get());
    StartDrawBlock(0);
    DrawLine(0.0, 0.0, 5.0, 5.0, -1, -1, false);
    DrawCircle(2.0, 2.0, 1.0, 0.0, 360.0, -1, -1, false);
    EndDrawBlock(0.0, 0.0, "REF");
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        p->lines.push_back(DrawLine(x, 0.0, x + 10.0, 10.0, -1, -1, false));
        if (i % 100 == 0) {
            std::int32_t id = 0;
            InsertBlockRef(x, 20.0, "REF", id);
            p->refs.push_back(id);
        }
    }
    for (std::uint32_t i : RandomIndexes(n))
        p->randomLines.push_back(p->lines[i]);
    for (std::uint32_t i : RandomIndexes(p->refs.size()))
        p->randomRefs.push_back(p->refs[i]);
    return *p;
}

template <class Call>
void RunById(benchmark::State& st, Call call, bool refs = false)
{
    ByIdPopulation& p = ByIdOf(static_cast<std::size_t>(st.range(0)));
    const std::vector<std::int32_t>& ids = refs ? p.randomRefs : p.randomLines;
    const std::size_t mask = ids.size() - 1;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(call(ids[k], k));
        k = (k + 1) & mask;
    }
}

void BM_MoveTo(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return MoveTo(static_cast<double>(k & 1023), 5.0, id); });
}
void BM_Rotate(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t) { return Rotate(1.0, 0.0, 0.0, id); });
}
void BM_Mirror(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t) { return Mirror(45.0, 0.0, 0.0, id); });
}
void BM_Zoom(benchmark::State& st)
{
    // Alternately up and down, so that no entity grows without bound.
    RunById(st, [](std::int32_t id, std::size_t k) { return Zoom((k & 1) ? 0.5 : 2.0, 0.0, 0.0, id); });
}
void BM_Scale(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return Scale((k & 1) ? 1.5 : 2.0, 2.0, 0.0, 0.0, id); }, true);
}
void BM_SetColor(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return SetColor(id, static_cast<int>(k & 7) + 1); });
}
void BM_ChangeColor(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return ChangeColor(id, static_cast<DWORD>(k & 7) + 1); });
}
void BM_ChangeWidth(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return ChangeWidth(id, static_cast<int>(k & 3)); });
}
void BM_SetVisual(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return SetVisual(id, static_cast<int>(k & 1)); });
}
void BM_HighLight(benchmark::State& st)
{
    RunById(st, [](std::int32_t id, std::size_t k) { return HighLight(id, 0xFF0000u, (k & 1) != 0); });
}
void BM_GetObjRect_Line(benchmark::State& st)
{
    double a, b, c, d;
    RunById(st, [&](std::int32_t id, std::size_t) { return GetObjRect(a, b, c, d, id); });
}

// DeleteObject of a batch of kBatch lines, in random order, among range(0) other registered
// entities (the batch is drawn again with the timer stopped).
void BM_DeleteObject(benchmark::State& st)
{
    ByIdPopulation& p = ByIdOf(static_cast<std::size_t>(st.range(0)));
    (void)p;
    const std::vector<std::uint32_t>& order = RandomIndexes(kBatch);
    std::vector<std::int32_t> batch(kBatch);
    std::vector<std::int32_t> shuffled(kBatch);
    for (auto _ : st) {
        st.PauseTiming();
        for (std::size_t i = 0; i < kBatch; ++i)
            batch[i] = DrawLine(static_cast<double>(i), 30.0, static_cast<double>(i) + 1.0, 31.0, -1, -1, false);
        // A permutation: the random walk's first visits, then the rest in order.
        std::vector<char> seen(kBatch, 0);
        std::size_t out = 0;
        for (std::uint32_t i : order)
            if (!seen[i]) {
                seen[i] = 1;
                shuffled[out++] = batch[i];
            }
        for (std::size_t i = 0; i < kBatch; ++i)
            if (!seen[i])
                shuffled[out++] = batch[i];
        st.ResumeTiming();
        for (std::int32_t id : shuffled)
            benchmark::DoNotOptimize(DeleteObject(id));
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBatch));
}

// DelObjects of range(0) lines (drawn again with the timer stopped); items are entities.
void BM_DelObjects(benchmark::State& st)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    BatchDatabase batch;
    for (auto _ : st) {
        st.PauseTiming();
        for (std::size_t i = 0; i < n; ++i)
            DrawLine(static_cast<double>(i), 0.0, static_cast<double>(i) + 1.0, 1.0, -1, -1, false);
        st.ResumeTiming();
        benchmark::DoNotOptimize(DelObjects());
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * n));
}

// --- Named points ----------------------------------------------------------------------------

template <class Call>
void RunNamed(benchmark::State& st, Call call)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    BatchDatabase batch;
    const std::vector<std::string> names = MakeNamedPoints(n);
    // The names of the walk one after the other in one buffer (see bench_lookup.cpp).
    std::vector<char> text;
    std::vector<std::size_t> offsets;
    for (std::uint32_t i : RandomIndexes(n)) {
        offsets.push_back(text.size());
        text.insert(text.end(), names[i].begin(), names[i].end());
        text.push_back('\0');
    }
    std::vector<const char*> sequence;
    for (std::size_t off : offsets)
        sequence.push_back(text.data() + off);
    const std::size_t mask = sequence.size() - 1;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(call(sequence[k], k));
        k = (k + 1) & mask;
    }
    EndDraw();
    ClearAllOrdPt();
}

void BM_ChangeOrdPt(benchmark::State& st)
{
    RunNamed(st, [](const char* name, std::size_t k) { return ChangeOrdPt(static_cast<double>(k & 255), 1.0, name); });
}

// A point added and deleted again among n.
void BM_AddDelOrdPt(benchmark::State& st)
{
    RunNamed(st, [](const char*, std::size_t) {
        AddOrdPt(1.0, 2.0, "TEMPORARY");
        return DelOrdPt("TEMPORARY");
    });
}

// A point added relative to a named one, and deleted again.
void BM_AddOrdPtRelative(benchmark::State& st)
{
    RunNamed(st, [](const char* name, std::size_t) {
        const int ok = AddOrdPt(1.0, 2.0, "TEMPORARY", name);
        DelOrdPt("TEMPORARY");
        return ok;
    });
}

void BM_StartDrawNamed(benchmark::State& st)
{
    tagAttrSet attr;
    RunNamed(st, [&attr](const char* name, std::size_t) {
        StartDraw(name, &attr);
        return 1;
    });
}

void BM_MoveToNamed(benchmark::State& st)
{
    ByIdPopulation& p = ByIdOf(1000);
    const std::vector<std::string> names = MakeNamedPoints(static_cast<std::size_t>(st.range(0)));
    std::vector<const char*> sequence;
    for (std::uint32_t i : RandomIndexes(names.size()))
        sequence.push_back(names[i].c_str());
    const std::size_t mask = sequence.size() - 1;
    std::size_t k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(MoveTo(sequence[k], p.randomLines[k & 1023]));
        k = (k + 1) & mask;
    }
    ClearAllOrdPt();
}

// --- Extents of a block reference with many entities -------------------------------------------

// range(0) lines in one definition; GetObjRect of a reference to it, fresh (nothing cached:
// the reference is moved between calls) and unchanged.
void GetRectOfBlock(benchmark::State& st, bool moved)
{
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    BatchDatabase batch;
    StartDrawBlock(0);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i % 100);
        const double y = static_cast<double>(i / 100);
        DrawLine(x, y, x + 0.5, y + 0.5, -1, -1, false);
    }
    EndDrawBlock(0.0, 0.0, "BIG");
    std::int32_t id = 0;
    if (!InsertBlockRef(0.0, 0.0, "BIG", id) || !id)
        std::abort();
    double a, b, c, d;
    std::size_t k = 0;
    for (auto _ : st) {
        if (moved)
            MoveTo(static_cast<double>(k++ & 7), 0.0, id);
        benchmark::DoNotOptimize(GetObjRect(a, b, c, d, id));
    }
}

void BM_GetObjRect_BlockRef(benchmark::State& st) { GetRectOfBlock(st, false); }
void BM_GetObjRect_BlockRefMoved(benchmark::State& st) { GetRectOfBlock(st, true); }

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {
        RegisterBenchmark("BM_HostFloor_AddLine", BM_HostFloor_AddLine);
        RegisterBenchmark("BM_DrawLine", BM_DrawLine);
        RegisterBenchmark("BM_DrawFrozenLine", BM_DrawFrozenLine);
        RegisterBenchmark("BM_DrawPointE", BM_DrawPointE);
        RegisterBenchmark("BM_DrawTempPt", BM_DrawTempPt);
        RegisterBenchmark("BM_DrawCircle", BM_DrawCircle);
        RegisterBenchmark("BM_DrawArc", BM_DrawArc);
        RegisterBenchmark("BM_DrawTextA", BM_DrawTextA);
        RegisterBenchmark("BM_DrawLeader", BM_DrawLeader);
        RegisterBenchmark("BM_DrawImage", BM_DrawImage);
        RegisterBenchmark("BM_DrawBlock10", BM_DrawBlock10);
        for (std::int64_t defs : {1, 100, 1000})
            RegisterBenchmark("BM_InsertBlockRef", BM_InsertBlockRef)->Arg(defs);
        for (std::int64_t n : {1000, 1000000}) {
            RegisterBenchmark("BM_MoveTo", BM_MoveTo)->Arg(n);
            RegisterBenchmark("BM_Rotate", BM_Rotate)->Arg(n);
            RegisterBenchmark("BM_Mirror", BM_Mirror)->Arg(n);
            RegisterBenchmark("BM_Zoom", BM_Zoom)->Arg(n);
            RegisterBenchmark("BM_Scale", BM_Scale)->Arg(n);
            RegisterBenchmark("BM_SetColor", BM_SetColor)->Arg(n);
            RegisterBenchmark("BM_ChangeColor", BM_ChangeColor)->Arg(n);
            RegisterBenchmark("BM_ChangeWidth", BM_ChangeWidth)->Arg(n);
            RegisterBenchmark("BM_SetVisual", BM_SetVisual)->Arg(n);
            RegisterBenchmark("BM_HighLight", BM_HighLight)->Arg(n);
            RegisterBenchmark("BM_GetObjRect_Line", BM_GetObjRect_Line)->Arg(n);
            RegisterBenchmark("BM_DeleteObject", BM_DeleteObject)->Arg(n);
        }
        for (std::int64_t n : {1000, 10000, 100000})
            RegisterBenchmark("BM_DelObjects", BM_DelObjects)->Arg(n);
        for (std::int64_t n : {10, 1000, 10000}) {
            RegisterBenchmark("BM_ChangeOrdPt", BM_ChangeOrdPt)->Arg(n);
            RegisterBenchmark("BM_AddDelOrdPt", BM_AddDelOrdPt)->Arg(n);
            RegisterBenchmark("BM_AddOrdPtRelative", BM_AddOrdPtRelative)->Arg(n);
            RegisterBenchmark("BM_StartDrawNamed", BM_StartDrawNamed)->Arg(n);
            RegisterBenchmark("BM_MoveToNamed", BM_MoveToNamed)->Arg(n);
        }
        for (std::int64_t n : {10, 1000, 10000}) {
            RegisterBenchmark("BM_GetObjRect_BlockRef", BM_GetObjRect_BlockRef)->Arg(n);
            RegisterBenchmark("BM_GetObjRect_BlockRefMoved", BM_GetObjRect_BlockRefMoved)->Arg(n);
        }
    });
}
