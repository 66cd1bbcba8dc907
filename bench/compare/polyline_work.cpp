// The library's side of the polyline comparison with ezdxf (run by polylines.py).
//
// The same work as polyline_work.py: N polylines of 10 vertices (every third vertex with a
// bulge, every other polyline closed) created with DrawPolyline and written as DXF
// (QdExportDxf); then the DXF file read back into a new database (QdImportDxf). Prints one JSON
// object: the time of each phase in seconds, the number of polylines read back, the heap the
// polylines' vertices take per vertex (the vertex arrays' capacity, the widths' when any) and
// the peak resident memory of this process (ru_maxrss, KiB).
//
// Usage: radevad_polylines N FOLDER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "export/qdexport.h"
#include "dxf/read.h"
#include "radevad/radevad.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The heap bytes per vertex that db's polylines hold for their vertices and widths.
double BytesPerVertex(const CQdDataManager& db)
{
    double bytes = 0, vertices = 0;
    db.ForEachEntity([&](QdObject* o) {
        if (o->GetKind() != QdKind::Polyline)
            return;
        const QdPolyline& p = static_cast<const QdPolyline&>(*o);
        bytes += static_cast<double>(p.m_vertices.capacity() * sizeof(QdPolyVertex) +
                                     p.m_widths.capacity() * sizeof(QdPolyWidth));
        vertices += static_cast<double>(p.m_vertices.size());
    });
    return vertices > 0 ? bytes / vertices : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: radevad_polylines N FOLDER\n");
        return 2;
    }
    const long n = std::atol(argv[1]);
    const std::string dxf = std::string(argv[2]) + "/polylines_radevad.dxf";
    double created = 0, saved = 0, read = 0, perVertex = 0, perVertexRead = 0;
    {
        CQdDataManager db;
        AttachDrawManager(&db);
        const auto t0 = std::chrono::steady_clock::now();
        double xy[20], bulges[10];
        for (long i = 0; i < n; ++i) {
            const double x = static_cast<double>(i % 1000) * 12.0, y = static_cast<double>(i / 1000) * 12.0;
            for (int k = 0; k < 10; ++k) {
                xy[2 * k] = x + k;
                xy[2 * k + 1] = y + (k % 2) * 5.0;
                bulges[k] = k % 3 == 0 ? 0.25 : 0.0;
            }
            if (DrawPolyline(10, xy, bulges, i % 2 == 0, 0.0, nullptr, -1, -1, false) == 0) {
                std::fprintf(stderr, "DrawPolyline failed: %s\n", GetLastErrorText());
                return 1;
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (QdExportDxf(db, dxf.c_str()) != 1) {
            std::fprintf(stderr, "QdExportDxf failed: %s\n", QdExportLastError());
            return 1;
        }
        const auto t2 = std::chrono::steady_clock::now();
        created = Seconds(t0, t1);
        saved = Seconds(t1, t2);
        perVertex = BytesPerVertex(db);
        DetachDrawManager();
    }
    std::size_t back = 0;
    {
        CQdDataManager db;
        const auto t0 = std::chrono::steady_clock::now();
        if (!QdImportDxf(db, dxf.c_str(), nullptr)) {
            std::fprintf(stderr, "QdImportDxf failed\n");
            return 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        read = Seconds(t0, t1);
        back = db.GetEntityCount();
        perVertexRead = BytesPerVertex(db);
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("{\"create_s\": %.6f, \"save_s\": %.6f, \"read_s\": %.6f, \"read_back\": %zu, "
                "\"bytes_per_vertex\": %.2f, \"bytes_per_vertex_read\": %.2f, \"maxrss_kb\": %ld}\n",
                created, saved, read, back, perVertex, perVertexRead, ru.ru_maxrss);
    return back == static_cast<std::size_t>(n) ? 0 : 1;
}
