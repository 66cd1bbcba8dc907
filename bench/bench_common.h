// Helpers shared by the benchmark programs and the comparison program: precomputed random
// sequences, the mixed drawing that the file benchmarks and the comparison build, a scratch
// folder, and heap accounting.
#ifndef RADEVAD_BENCH_COMMON_H
#define RADEVAD_BENCH_COMMON_H

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "radevad/radevad.h"

namespace radevad_bench {

// Length of a random sequence for a population of n: a power of two of at least n (and at least
// 2^16), so that a walk of the sequence reaches the whole population, not a cache-sized part of
// it.
inline std::size_t SequenceLength(std::size_t n)
{
    std::size_t len = std::size_t(1) << 16;
    while (len < n)
        len <<= 1;
    return len;
}

// SequenceLength(n) random indexes below n; fixed seed per n, the same for every benchmark of
// size n, computed once (before any timing).
inline const std::vector<std::uint32_t>& RandomIndexes(std::size_t n)
{
    static std::map<std::size_t, std::vector<std::uint32_t>> cache;
    std::vector<std::uint32_t>& v = cache[n];
    if (v.empty()) {
        std::mt19937_64 rng(0x5EED0000u + n);
        std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(n - 1));
        v.resize(SequenceLength(n));
        for (std::uint32_t& i : v)
            i = pick(rng);
    }
    return v;
}

// Bytes the heap holds for the program (in use in the arena plus mapped blocks).
inline std::size_t HeapBytes()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// A scratch folder for files (under $RADEVAD_BENCH_DIR, else the current folder), created once.
inline const std::string& ScratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        const char* base = std::getenv("RADEVAD_BENCH_DIR");
        dir = std::string(base && *base ? base : ".") + "/radevad-bench-scratch";
        ::mkdir(dir.c_str(), 0755);
        dir += "/";
    }
    return dir;
}

inline long long FileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Named points "P0" ... "P(n-1)" in the library's state (made afresh for each benchmark).
inline std::vector<std::string> MakeNamedPoints(std::size_t n)
{
    ClearAllOrdPt();
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("P" + std::to_string(i));
        AddOrdPt(static_cast<double>(i), 0.0, names.back().c_str());
    }
    return names;
}

// --- The mixed drawing ---------------------------------------------------------------------
//
// n entities through the library's own calls, on kLayers layers (a block of kLayerRun entities
// per layer, round robin), in a repeating pattern of ten: four lines, a circle, an arc, a text,
// a point entity and two references to one block definition of ten entities (eight lines, a
// circle, a text). The IDs come back in creation order. Layers are made on the database, as a
// program that uses the library makes them.
constexpr int kLayers = 5;
constexpr int kLayerRun = 1000;
constexpr const char* kBlockName = "PART";

inline std::string LayerName(int i) { return "LAYER" + std::to_string(i); }

inline void MakeLayers(CQdDataManager& db)
{
    for (int i = 0; i < kLayers; ++i) {
        QdLayer layer;
        layer.SetName(CString(LayerName(i).c_str()));
        db.AddLayer(&layer);
    }
}

// Defines the block kBlockName (eight lines, a circle and a text around its base point 0, 0).
inline bool DefineBlock()
{
    if (!StartDrawBlock(0))
        return false;
    for (int k = 0; k < 8; ++k)
        DrawLine(k, 0.0, k, 5.0, -1, -1, false);
    DrawCircle(4.0, 2.5, 2.0, 0.0, 360.0, -1, -1, false);
    DrawTextA(0.0, 6.0, "PART-A1", 1.0, 0.0, -1);
    return EndDrawBlock(0.0, 0.0, kBlockName) == 1;
}

// Draws entity i of the pattern at a place of its own; returns its ID (0 on failure).
inline std::int32_t DrawPatternEntity(std::size_t i)
{
    const double x = static_cast<double>(i % 1000) * 10.0;
    const double y = static_cast<double>(i / 1000) * 10.0;
    static const char* const kTexts[] = {"Terminal X1", "Relay K2", "Fuse F3", "Lamp H4"};
    switch (i % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
        return DrawLine(x, y, x + 8.0, y + static_cast<double>(i % 4), static_cast<int>(i % 7) + 1,
                        -1, false);
    case 4:
        return DrawCircle(x + 4.0, y + 4.0, 3.0, 0.0, 360.0, -1, -1, false);
    case 5:
        return DrawCircle(x + 4.0, y + 4.0, 2.0, 30.0, 120.0, 3, -1, false);
    case 6:
        return DrawTextA(x, y + 1.0, kTexts[(i / 10) % 4], 2.5, 0.0, -1);
    case 7:
        return DrawPointE(x + 1.0, y + 1.0, static_cast<int>(i), 0.5, -1, -1, false);
    default: {
        std::int32_t id = 0;
        InsertBlockRef(x, y, kBlockName, id);
        return id;
    }
    }
}

// The whole drawing into db (attached here, left attached): layers, the block, n entities.
// Returns the IDs in creation order (empty on failure).
inline std::vector<std::int32_t> BuildMixedDrawing(CQdDataManager& db, std::size_t n)
{
    AttachDrawManager(&db);
    MakeLayers(db);
    std::vector<std::int32_t> ids;
    if (!DefineBlock())
        return ids;
    ids.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kLayerRun == 0) {
            tagAttrSet attr(1, 1, LayerName(static_cast<int>((i / kLayerRun) % kLayers)).c_str());
            StartDraw(0.0, 0.0, &attr);
        }
        const std::int32_t id = DrawPatternEntity(i);
        if (!id) {
            ids.clear();
            return ids;
        }
        ids.push_back(id);
    }
    EndDraw();
    return ids;
}

// The entities the edit of the comparison changes: one of every ten, entity 10 k + (k mod 10) of
// the k-th ten, so that every kind of the pattern is edited.
inline std::vector<std::size_t> EditedIndexes(std::size_t n)
{
    std::vector<std::size_t> out;
    out.reserve(n / 10 + 1);
    for (std::size_t k = 0; 10 * k + (k % 10) < n; ++k)
        out.push_back(10 * k + (k % 10));
    return out;
}

// The edit of the comparison: each edited entity moved (its base point to 5, 5 past its place)
// and recoloured, by ID. Returns the number of calls that failed.
inline std::size_t EditEveryTenth(const std::vector<std::int32_t>& ids)
{
    std::size_t failed = 0;
    for (std::size_t i : EditedIndexes(ids.size())) {
        const double x = static_cast<double>(i % 1000) * 10.0 + 5.0;
        const double y = static_cast<double>(i / 1000) * 10.0 + 5.0;
        if (!MoveTo(x, y, ids[i]))
            ++failed;
        if (!SetColor(ids[i], 1))
            ++failed;
    }
    return failed;
}

}  // namespace radevad_bench

#endif
