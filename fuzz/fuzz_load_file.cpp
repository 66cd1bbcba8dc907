// Fuzz target: CQdDataManager::LoadFile on arbitrary bytes.
//
// A refused file leaves the database byte for byte as it was (compared by writing it out before
// and after). An accepted file gives a database whose bookkeeping is consistent, and what it
// writes reads back and writes out again to the same bytes. Nothing leaks either way.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "radevad/radevad.h"
#include "tests/reliability/drawing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_DebugMode = 0;
    const std::string& dir = fuzzing::ScratchFolder();
    const std::string input = fuzzing::WriteScratch("input.3xqdg", data, size);
    const std::size_t live = QdLiveObjectCount();
    {
        CQdDataManager db;
        reliability::AddOwnContent(db);
        const std::string before = reliability::Snapshot(db, dir + "before.3xqdg");
        FUZZ_CHECK(!before.empty());
        int flags = 1;
        const int loaded = db.LoadFile(input.c_str(), flags, 0, 0);
        if (!loaded) {
            FUZZ_CHECK(reliability::Snapshot(db, dir + "after.3xqdg") == before,
                       "a refused file changed the database");
        } else {
            const std::string problems = reliability::CheckDatabase(db);
            FUZZ_CHECK(problems.empty(), problems);
            // Round trip through fresh databases: the first write is the file's meaning, and
            // reading it back must give exactly that again.
            CQdDataManager first;
            FUZZ_CHECK(first.LoadFile(input.c_str(), flags, 0, 0) == 1, "a second load failed");
            const std::string written = reliability::Snapshot(first, dir + "first.3xqdg");
            FUZZ_CHECK(!written.empty(), "an accepted drawing cannot be written");
            const std::string again = fuzzing::WriteScratch("again.3xqdg", written.data(), written.size());
            CQdDataManager second;
            FUZZ_CHECK(second.LoadFile(again.c_str(), flags, 0, 0) == 1, "a written drawing does not read back");
            FUZZ_CHECK(reliability::Snapshot(second, dir + "second.3xqdg") == written,
                       "a written drawing reads back different");
        }
    }
    FUZZ_CHECK(QdLiveObjectCount() == live, "entities leaked");
    return 0;
}
