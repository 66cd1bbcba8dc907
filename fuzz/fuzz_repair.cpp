// Fuzz target: ReadFile, with its repair of files that begin with their images section, on
// arbitrary files.
//
// A file whose first line is "BEGIN:IMAGES" (letters in any case) is rewritten as the sixteen
// header lines followed by its whole old content with CR LF line ends; any other file is left
// byte for byte as it was. No temporary file stays behind. A second ReadFile never changes the
// file again. A refused load leaves the database as it was.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "radevad/radevad.h"
#include "tests/reliability/drawing_check.h"

namespace {

const char kHeader[] =
    "6.94\r\n0,0,0,0,0,0,0,0,0,0,0\r\n0,3,n,0.0,0.0,1.0,1\r\nn,n,n,n,n\r\n"
    "0.0,0.0,100000.0,100000.0,100000.0\r\nv,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1\r\n"
    "I,n,0\r\n;\r\nD1,2f,10,1\r\nZ1,\xB7\xC2\xCB\xCE" "GB_2312\r\n" /* Z1,仿宋GB_2312 */
    "p2,13,70,13\r\nd4;0,0;0,0;0,0;3,0\r\nu4,140,190,70,150\r\nt7\r\n0,64,66,79,74,72,79\r\n"
    "End Of File\r\n";

// The first line as a text-mode reader sees it, up to its first zero byte (the comparison works
// on a C string).
std::string FirstLine(const std::string& bytes)
{
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            break;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            break;
        line += bytes[i];
    }
    const std::size_t nul = line.find('\0');
    return nul == std::string::npos ? line : line.substr(0, nul);
}

bool IsImagesLine(const std::string& line)
{
    static const char kWant[] = "BEGIN:IMAGES";
    if (line.size() != sizeof kWant - 1)
        return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kWant[i])
            return false;
    }
    return true;
}

// Text-mode copy: CR LF is read as LF and every LF is written as CR LF.
std::string TextModeCopy(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        if (bytes[i] == '\n')
            out += '\r';
        out += bytes[i];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_DebugMode = 0;
    const std::string& dir = fuzzing::ScratchFolder();
    const std::string original(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzzing::WriteScratch("drawing", data, size);
    const std::size_t live = QdLiveObjectCount();
    {
        CQdDataManager db;
        QdCircle circle;
        circle.SetRadius(5);
        db.AddToDatabase(&circle, 1);
        const std::string before = reliability::Snapshot(db, dir + "snap.3xqdg");
        AttachDrawManager(&db);
        const int loaded = ReadFile(dir.c_str(), "drawing");

        std::string now;
        FUZZ_CHECK(fuzzing::ReadBytes(path, now), "the file is gone");
        const std::string expected =
            IsImagesLine(FirstLine(original)) ? std::string(kHeader) + TextModeCopy(original) : original;
        FUZZ_CHECK(now == expected, "the repair wrote something else than header and content");
        const std::vector<std::string> names = fuzzing::ListFolder(dir.substr(0, dir.size() - 1));
        FUZZ_CHECK(names.size() == 1 && names[0] == "drawing", "a stray file stayed beside the drawing");

        if (!loaded) {
            FUZZ_CHECK(reliability::Snapshot(db, dir + "snap.3xqdg") == before,
                       "a refused file changed the database");
        } else {
            const std::string problems = reliability::CheckDatabase(db);
            FUZZ_CHECK(problems.empty(), problems);
        }
        ReadFile(dir.c_str(), "drawing");
        std::string again;
        FUZZ_CHECK(fuzzing::ReadBytes(path, again) && again == now, "a second read changed the file");
        DetachDrawManager();
    }
    FUZZ_CHECK(QdLiveObjectCount() == live, "entities leaked");
    return 0;
}
