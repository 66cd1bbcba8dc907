// The library's side of the side-by-side comparison with ezdxf (run by compare.py).
//
// The same drawing work as ezdxf_work.py: N mixed entities on five layers (four lines, a circle,
// an arc, a text, a point entity and two references to one ten-entity block in every ten; see
// bench_common.h), every tenth entity moved and recoloured by its ID, the drawing saved as DXF
// (QdExportDxf) and in the text drawing format (SaveFile), and read back with ReadFile from the
// text drawing file (the library reads its own format, not DXF). Beside it, the floor of
// creating: N records of an entity's size made one by one with new, their pointers pushed into a
// vector and their IDs into a hash map (what any program that names N objects by ID pays at
// least), in a child process started before the drawing: like the drawing, it takes its memory
// fresh from the system (which costs as much as the work itself at 10^6 on some machines), and
// its memory is not this process's.
// Prints one JSON object: the time of each phase in seconds and the peak resident memory of this
// process (ru_maxrss, KiB).
//
// Usage: radevad_work N FOLDER
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_common.h"
#include "export/qdexport.h"

namespace {

// The floor's record: as large as a line entity of the host.
struct FloorRecord {
    unsigned char bytes[sizeof(QdLine)];
    std::int32_t id;
};

// The floor of creating n records, in seconds (the records are freed after the timing).
double CreateFloor(std::size_t n)
{
    std::vector<FloorRecord*> records;
    std::unordered_map<std::int32_t, FloorRecord*> byId;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < n; ++i) {
        FloorRecord* r = new FloorRecord();
        r->id = static_cast<std::int32_t>(i + 1);
        records.push_back(r);
        byId.emplace(r->id, r);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (byId.size() != n)
        std::abort();
    for (FloorRecord* r : records)
        delete r;
    return std::chrono::duration<double>(t1 - t0).count();
}

// CreateFloor(n) in a child process of its own; -1 when the child fails.
double CreateFloorInChild(std::size_t n)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        const double seconds = CreateFloor(n);
        const bool sent = write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds))
        seconds = -1;
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: radevad_work N FOLDER\n");
        return 2;
    }
    const std::size_t n = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    std::string folder = argv[2];
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string name = "radevad-" + std::to_string(n);
    const std::string dxfPath = folder + name + ".dxf";
    const std::string qdgPath = folder + name + ".3xqdg";

    const double floorSeconds = CreateFloorInChild(n);
    if (floorSeconds < 0) {
        std::fprintf(stderr, "radevad_work: the floor's process failed\n");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    std::unique_ptr<CQdDataManager> drawing(new CQdDataManager);
    CQdDataManager& db = *drawing;
    const Clock::time_point t0 = Clock::now();
    const std::vector<std::int32_t> ids = radevad_bench::BuildMixedDrawing(db, n);
    const Clock::time_point t1 = Clock::now();
    if (ids.size() != n) {
        std::fprintf(stderr, "radevad_work: drawing failed\n");
        return 1;
    }
    const std::size_t failed = radevad_bench::EditEveryTenth(ids);
    const Clock::time_point t2 = Clock::now();
    if (!QdExportDxf(db, dxfPath.c_str())) {
        std::fprintf(stderr, "radevad_work: DXF export failed: %s\n", QdExportLastError());
        return 1;
    }
    const Clock::time_point t3 = Clock::now();
    if (!SaveFile(folder.c_str(), name.c_str())) {
        std::fprintf(stderr, "radevad_work: SaveFile failed\n");
        return 1;
    }
    const Clock::time_point t4 = Clock::now();
    if (!ReadFile(folder.c_str(), (name + ".3xqdg").c_str())) {
        std::fprintf(stderr, "radevad_work: ReadFile failed\n");
        return 1;
    }
    const Clock::time_point t5 = Clock::now();
    const std::size_t readEntities = db.GetEntityCount();
    const long long dxfBytes = radevad_bench::FileSize(dxfPath);
    const long long qdgBytes = radevad_bench::FileSize(qdgPath);
    std::remove(dxfPath.c_str());
    std::remove(qdgPath.c_str());
    DetachDrawManager();
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);  // the peak of the library's work
    std::printf(
        "{\"side\": \"radevad\", \"n\": %zu, \"create_s\": %.9f, \"edit_s\": %.9f, "
        "\"save_s\": %.9f, \"save_3xqdg_s\": %.9f, \"read_s\": %.9f, \"dxf_bytes\": %lld, "
        "\"file_bytes\": %lld, \"read_entities\": %zu, \"failed_edits\": %zu, \"maxrss_kb\": %ld, \"floor_create_s\": %.9f}\n",
        n, Seconds(t0, t1), Seconds(t1, t2), Seconds(t2, t3), Seconds(t3, t4), Seconds(t4, t5),
        dxfBytes, qdgBytes, readEntities, failed, ru.ru_maxrss, floorSeconds);
    return failed == 0 && readEntities == n ? 0 : 1;
}
