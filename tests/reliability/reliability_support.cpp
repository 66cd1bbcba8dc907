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

namespace reliability {
namespace {

struct Folders {
    std::vector<std::string> made;
    ~Folders()
    {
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
    s << in.rdbuf();
    out = s.str();
    return true;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    return sep != std::string::npos && op.compare(0, 2, "Qd") == 0;
}

void DrawEveryKind(CQdDataManager& db, const std::string& folder)
{
    FaultsPaused paused;
    const char kFrozen[] = "\xB6\xB3\xBD\xE1"; /* 冻结 */
    pictures::WritePng(folder + "/pic.png", 5, 4);
    AttachDrawManager(&db);
    CWordStyle style;
    style.SetName("WS_HAC");
    style.SetHeight(3.5);
    style.SetFont("\xB7\xC2\xCB\xCE" /* 仿宋 */);
    db.SetCurWSID(db.AddWordStyle(&style));
    InitLayer();
    CreateFrozenLayer(kFrozen);
    AddOrdPt(10, 20, "P1");
    tagAttrSet attr(2, 3, "\xB1\xB3\xC3\xE6" /* 背面 */);
    StartDraw(5, 5, &attr);
    DrawLine(0, 0, 100, 50, 1, 2, false);
    DrawLine(0, 0, -3.25, 1e-9, -1, -1, true);
    DrawFrozenLine(1, 1, 2, 2, 3, 1, kFrozen);
    DrawCircle(0, 0, 10, 0, 360, 2, -1, false);
    DrawCircle(5, 5, 2.5, 30, 120, -1, 3, false);
    DrawPointE(1, 2, 7, 0.125, -1, -1, false);
    DrawPointE(3, 4, -1, -2.5, 4, 1, true);
    DrawTempPt(9, 9, 5, -1, false);
    DrawTextA(0, 10, "\xCE\xC4\xD7\xD6 \"text\",|R" /* 文字 "text",|R */, 3.5, 45, 6);
    DrawLeader(0, 0, 20, 20, 0, 1, 0, 0, 0, 2, 0, "", 0, 0, "\xD2\xFD\xCF\xDF" /* 引线 */, false);
    DrawImage(0, 0, (folder + "/pic.png").c_str());
    StartDrawBlock(0);
    DrawLine(0, 0, 1, 1, -1, -1, false);
    DrawCircle(0, 0, 1, 0, 360, -1, -1, false);
    EndDrawBlock(0.0, 0.0, "B0");
    StartDrawBlock(1);
    DrawTextA(1, 1, "in block", 2, 0, -1);
    EndDrawBlock("P1", "B1");
    std::int32_t id = 0;
    InsertBlockRef(50, 50, "B0", id);
    Scale(2, 3, 0.0, 0.0, id);
    Rotate(30, 0.0, 0.0, id);
    InsertBlockRef("P1", "B1", id);
    EndDraw();
    ChangeToBackLayer();
    ClearAllOrdPt();
    DetachDrawManager();
}

std::int32_t LastIssued()
{
    FaultsPaused paused;
    CQdDataManager scratch;
    AttachDrawManager(&scratch);
    const std::int32_t id = DrawTempPt(0, 0, -1, -1, false);
    DetachDrawManager();
    return id;
}

}  // namespace reliability
