// Helpers of the reliability tests.
#include "reliability_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "picture_files.h"
#include "sample_drawing.h"

namespace reliability {
namespace {

// Gives the tests scratch folders, file access and a view of the library's state. Each folder made
// is recorded in one function-local static, whose destructor deletes the trees at normal exit;
// std::abort or _exit skips that and leaves them behind. Failing to make a folder or write a file
// aborts the program, while ListFolder returns an empty list for a folder it cannot open.
struct Folders {
    std::vector<std::string> made;
    ~Folders()
    {
        // With an error_code, a folder that cannot be removed does not throw out of the
        // destructor, and the loop goes on to the rest.
        std::error_code ec;
        for (const std::string& f : made)
            std::filesystem::remove_all(f, ec);
    }
};

Folders& AllFolders()
{
    static Folders folders;
    return folders;
}

}  // namespace

std::string FreshFolder()
{
    std::string root = std::filesystem::temp_directory_path().string();
    if (!std::getenv("TMPDIR") && ::access("/dev/shm", W_OK) == 0)
        root = "/dev/shm";
    std::string tmpl = root + "/radevad-reliability-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    AllFolders().made.push_back(tmpl);
    return tmpl;
}

bool ReadBytes(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // An empty file sets failbit on s here, but s.str() is still empty and the result is true.
    s << in.rdbuf();
    out = s.str();
    return true;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
    // caught by the check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FaultPoints()
{
    std::vector<std::string> names;
    for (int i = 0; i < kQdFaultPointCount; ++i)
        names.push_back(QdFaultName(static_cast<QdFaultPoint>(i)));
    std::sort(names.begin(), names.end());
    return names;
}

bool AlwaysThrows(const std::string& op)
{
    static const std::set<std::string> kRaised = {
        "CQdDataManager::CQdDataManager", "CStdioFile::Read", "CStdioFile::Write", "CStdioFile::Flush"};
    if (kRaised.count(op))
        return true;
    // Entity setters: QdObject::SetColor, QdCircle::SetRadius, QdBlockRef::SetObjectBuf, ...
    const std::string::size_type sep = op.find("::Set");
    // "QdCircle::SetRadius" has the separator and starts with Qd, so it counts;
    // "CQdDataManager::SetCurWSID" starts with CQ and does not.
    return sep != std::string::npos && op.compare(0, 2, "Qd") == 0;
}

void DrawEveryKind(CQdDataManager& db, const std::string& folder)
{
    FaultsPaused paused;
    pictures::WritePng(folder + "/pic.png", 5, 4);
    sample::DrawEveryKind(db, (folder + "/pic.png").c_str());
}

std::int32_t LastIssued()
{
    FaultsPaused paused;
    CQdDataManager scratch;
    AttachDrawManager(&scratch);
    // The probe uses up an ID itself: with nothing drawn in between, a second call returns one
    // more than the first.
    const std::int32_t id = DrawTempPt(0, 0, -1, -1, false);
    DetachDrawManager();
    return id;
}

}  // namespace reliability
