// Fuzz target: QdImportDxf on arbitrary bytes.
//
// A refused file leaves the database byte for byte as it was (compared by writing it out before
// and after) and names its reason. An accepted file gives a database whose bookkeeping is
// consistent and that writes out as a drawing file which reads back. Nothing leaks either way.
#include <cstdint>
#include <string>

#include "dxf/read.h"
#include "fuzz/fuzz_support.h"
#include "radevad/radevad.h"
#include "tests/reliability/drawing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_DebugMode = 0;
    const std::string& dir = fuzzing::ScratchFolder();
    const std::string input = fuzzing::WriteScratch("input.dxf", data, size);
    const std::size_t live = QdLiveObjectCount();
    {
        CQdDataManager db;
        reliability::AddOwnContent(db);
        const std::string before = reliability::Snapshot(db, dir + "before.3xqdg");
        FUZZ_CHECK(!before.empty());
        QdDxfReport report;
        if (!QdImportDxf(db, input.c_str(), &report)) {
            FUZZ_CHECK(!report.reason.empty(), "a refusal without a reason");
            FUZZ_CHECK(reliability::Snapshot(db, dir + "after.3xqdg") == before,
                       "a refused file changed the database");
        } else {
            const std::string problems = reliability::CheckDatabase(db);
            FUZZ_CHECK(problems.empty(), problems);
            const std::string written = reliability::Snapshot(db, dir + "imported.3xqdg");
            FUZZ_CHECK(!written.empty(), "an imported drawing cannot be written");
            const std::string again = fuzzing::WriteScratch("again.3xqdg", written.data(), written.size());
            CQdDataManager second;
            int flags = 1;
            FUZZ_CHECK(second.LoadFile(again.c_str(), flags, 0, 0) == 1, "an imported drawing does not read back");
        }
    }
    FUZZ_CHECK(QdLiveObjectCount() == live, "entities leaked");
    return 0;
}
