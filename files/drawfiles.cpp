// Drawing files: saving and reading through the host database, and the repair of text drawing
// files that start with their images section and have no header.
#include "files/drawfiles.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/state.h"

namespace {

// The version header, in the four pieces in which it is written. Line ends are written in text
// mode, so each comes out as CR LF.
constexpr const char kHeaderLines1To4[] =
    "6.94\n"
    "0,0,0,0,0,0,0,0,0,0,0\n"
    "0,3,n,0.0,0.0,1.0,1\n"
    "n,n,n,n,n\n";
constexpr const char kHeaderLines5To6[] =
    "0.0,0.0,100000.0,100000.0,100000.0\n"
    "v,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1\n";
constexpr const char kHeaderLines7To15[] =
    "I,n,0\n"
    ";\n"
    "D1,2f,10,1\n"
    "Z1,\xB7\xC2\xCB\xCE" "GB_2312\n" /* Z1,仿宋GB_2312 */
    "p2,13,70,13\n"
    "d4;0,0;0,0;0,0;3,0\n"
    "u4,140,190,70,150\n"
    "t7\n"
    "0,64,66,79,74,72,79\n";
constexpr const char kHeaderLine16[] = "End Of File\n";

constexpr const char kImagesSection[] = "BEGIN:IMAGES";

// Reads the file's whole content in text mode (CR LF comes in as LF; every other byte, 0x1A and
// NUL included, as it is). False when the file cannot be opened for reading and writing (a file
// the caller may not write is never repaired) or its first line is not the images section's
// opening line; nothing is written to the file here.
bool ReadContentToRepair(const char* path, std::vector<char>& content)
{
    CStdioFile in;
    if (!in.Open(path, CFile::modeReadWrite))
        return false;
    CString first;
    in.ReadString(first);
    if (_mbsicmp(static_cast<const char*>(first), kImagesSection) != 0)
        return false;
    in.Seek(0, CFile::begin);
    const uint64_t length = in.GetLength();
    content.clear();
    content.reserve(static_cast<std::size_t>(length));
    char buf[64 * 1024];
    for (;;) {
        const UINT got = in.Read(buf, sizeof buf);
        if (got == 0)
            break;
        content.insert(content.end(), buf, buf + got);
    }
    in.Close();
    return true;
}

// Writes the header and content to the new file tempPath in text mode and flushes it. Throws
// on any write error.
void WriteRepaired(const char* tempPath, const std::vector<char>& content)
{
    CStdioFile out;
    if (!out.Open(tempPath, CFile::modeWrite | CFile::modeCreate))
        throw QdHostError("cannot open the repaired drawing file");
    out.WriteString(kHeaderLines1To4);
    out.WriteString(kHeaderLines5To6);
    out.WriteString(kHeaderLines7To15);
    out.WriteString(kHeaderLine16);
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t done = 0; done < content.size(); done += kChunk) {
        const std::size_t n = content.size() - done < kChunk ? content.size() - done : kChunk;
        out.Write(content.data() + done, static_cast<UINT>(n));
    }
    out.Flush();
    out.Close();
}

}  // namespace

namespace radevad_files {

void PrependFileHeader(const char* pathGiven)
{
    if (!pathGiven || !*pathGiven)
        return;
    // The file the path names, links followed: the repaired file replaces that file, and a
    // symbolic link that led to it stays a link. A path that names no file has nothing to repair.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(pathGiven, nullptr), &std::free);
    if (!resolved)
        return;
    const char* path = resolved.get();
    std::vector<char> content;
    try {
        if (!ReadContentToRepair(path, content))
            return;
    } catch (...) {
        return;  // unreadable: left alone
    }
    const CString tempPath = QdTempPathBeside(path);
    if (tempPath.IsEmpty())
        return;
    try {
        WriteRepaired(tempPath, content);
    } catch (...) {
        QdRemoveFile(tempPath);
        return;
    }
    // Syncs and renames the new file over the original; on failure it removes the new file and
    // the original stays as it was.
    QdDurableReplace(tempPath, path);
}

}  // namespace radevad_files

int SaveFile(const char* folder, const char* fileName)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgNoDb);
        radevad_detail::FailNoDb("SaveFile");
        return 0;
    }
    CString path;
    path += folder;  // a null string adds nothing
    path += fileName;
    path += ".3xqdg";
    return db->WriteFile(path, 1, 0, 1);
}

int ReadFile(const char* folder, const char* fileName)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgNoDb);
        radevad_detail::FailNoDb("ReadFile");
        return 0;
    }
    CString path;
    path += folder;
    path += fileName;
    radevad_files::PrependFileHeader(path);
    int flags = 1;
    return db->LoadFile(path, flags, 0, 0);
}
