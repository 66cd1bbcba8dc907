// The library's side of the hatch comparison with ezdxf (bench/compare/hatches.py): N hatches
// drawn through DrawHatch (a 10 x 6 rectangle with a round island of four bulged vertices, every
// other one ANSI31 at scale 0.5, the others solid), written as DXF (QdExportDxf), then the DXF
// read back (QdImportDxf). Prints one JSON line with the seconds of each phase.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <radevad/export/qdexport.h>
#include "dxf/read.h"
#include <radevad/radevad.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hatch_work N FILE.dxf\n");
        return 2;
    }
    const long n = std::atol(argv[1]);
    const std::string path = argv[2];
    using Clock = std::chrono::steady_clock;
    CQdDataManager db;
    AttachDrawManager(&db);
    const double b = std::tan(3.14159265358979323846 / 8);  // a quarter circle's bulge
    const Clock::time_point t0 = Clock::now();
    for (long i = 0; i < n; ++i) {
        const double x = (i % 100) * 12.0, y = (i / 100) * 8.0;
        const double xy[] = {x, y, x + 10, y, x + 10, y + 6, x, y + 6,
                             x + 7, y + 3, x + 5, y + 5, x + 3, y + 3, x + 5, y + 1};
        const double bulges[] = {0, 0, 0, 0, b, b, b, b};
        const int sizes[] = {4, 4};
        if (DrawHatch(xy, bulges, sizes, 2, i % 2 ? "SOLID" : "ANSI31", 0.5, 0, -1, false) == 0) {
            std::fprintf(stderr, "hatch_work: DrawHatch failed: %s\n", GetLastErrorText());
            return 1;
        }
    }
    const Clock::time_point t1 = Clock::now();
    if (!QdExportDxf(db, path.c_str())) {
        std::fprintf(stderr, "hatch_work: DXF export failed: %s\n", QdExportLastError());
        return 1;
    }
    const Clock::time_point t2 = Clock::now();
    CQdDataManager back;
    if (!QdImportDxf(back, path.c_str(), nullptr)) {
        std::fprintf(stderr, "hatch_work: DXF import failed: %s\n", QdGetLastError());
        return 1;
    }
    const Clock::time_point t3 = Clock::now();
    if (back.GetEntityCount() != static_cast<unsigned long>(n)) {
        std::fprintf(stderr, "hatch_work: %lu hatches read back, not %ld\n",
                     static_cast<unsigned long>(back.GetEntityCount()), n);
        return 1;
    }
    auto s = [](Clock::time_point a, Clock::time_point c) { return std::chrono::duration<double>(c - a).count(); };
    std::printf("{\"create\": %.6f, \"save\": %.6f, \"read\": %.6f}\n", s(t0, t1), s(t1, t2), s(t2, t3));
    DetachDrawManager();
    return 0;
}
