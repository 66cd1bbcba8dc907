// Drawing files: saving and reading through the host database, and the repair of text drawing
// files that start with their images section and have no header.
#include "files/drawfiles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lasterror.h"
#include "core/state.h"
#include "host/qderror.h"
#include "host/qdfile.h"
#include "platform/inputfile.h"

namespace {

// The version header is the host's (kQdFileHeader), written in four pieces: lines 1 to 4, 5 and
// 6, 7 to 15, and 16. Line ends are written in text mode, so each comes out as CR LF.
constexpr int kHeaderPieceEnds[] = {4, 6, 15, kQdFileHeaderLines};

// Writes the header's lines [from, to) (0-based) as one piece.
void WriteHeaderPiece(CStdioFile& out, int from, int to)
{
    std::string piece;
    for (int i = from; i < to; ++i) {
        piece += kQdFileHeader[i];
        piece += '\n';
    }
    out.WriteString(piece.c_str());
}

constexpr const char kImagesSection[] = "BEGIN:IMAGES";
constexpr std::size_t kImagesSectionLength = sizeof kImagesSection - 1;

// The largest file the repair copies: the drawing-file limit, as the repaired file is read by the
// drawing loader next, which refuses a larger one.
constexpr std::uint64_t kMaxRepairBytes = kQdMaxDrawingFileBytes;

// Reads the beginning of in (text mode, at its start): true when its first line, as the
// comparison sees it (a C string: up to its first NUL), is the images section's opening line,
// case ignored, and nothing else. Asks for no more than that line and the character after it
// (14 bytes; the file's read-ahead takes at most 64 KiB): a file whose first line is long, or
// never ends, is judged at once.
bool StartsWithImagesSection(CStdioFile& in)
{
    char head[kImagesSectionLength + 2] = {};
    // In text mode CR LF arrives as one LF: 13 characters are the line and what ends it.
    const UINT got = in.Read(head, kImagesSectionLength + 1);
    if (got < kImagesSectionLength)
        return false;
    // After the twelve characters the line must end: a line end, the end of the file, or a NUL
    // (the compared text stops there, whatever follows on the line). Anything else (a blank, a
    // lone CR, a character) is more on the line.
    if (got > kImagesSectionLength && head[kImagesSectionLength] != '\n' && head[kImagesSectionLength] != '\0')
        return false;
    head[kImagesSectionLength] = '\0';  // a NUL among the twelve makes the comparison fail
    return _mbsicmp(head, kImagesSection) == 0;
}

// Writes the header and then length characters of in from its start (text mode: CR LF comes
// in as LF; every other byte, 0x1A and NUL included, as it is; fewer at the end of the file) to
// the new file tempPath in text mode, and flushes it. Throws on any read or write error.
void WriteRepaired(CStdioFile& in, std::uint64_t length, const char* tempPath)
{
    CStdioFile out;
    if (!out.Open(tempPath, CFile::modeWrite | CFile::modeCreate))
        throw QdHostError("cannot open the repaired drawing file");
    int from = 0;
    for (int end : kHeaderPieceEnds) {
        WriteHeaderPiece(out, from, end);
        from = end;
    }
    in.Seek(0, CFile::begin);
    std::vector<char> buf(std::size_t(1) << 20);
    for (std::uint64_t done = 0; done < length;) {
        const UINT want = static_cast<UINT>(std::min<std::uint64_t>(buf.size(), length - done));
        const UINT got = in.Read(buf.data(), want);
        if (got == 0)
            break;
        out.Write(buf.data(), got);
        done += got;
    }
    out.Flush();
    out.Close();
}

}  // namespace

namespace radevad_files {

bool PrependFileHeader(const char* path, std::string* why)
{
    if (!path || !*path)
        return true;
    // Opened for reading and writing (a file the caller may not write is never repaired), under
    // the opening policy: a pipe, a device or a folder is refused at once, before a byte is read.
    CStdioFile in;
    std::string refused;
    std::uint64_t length = 0;
    QdInputRefusal refusal = QdInputRefusal::kNone;
    const auto cannotRepair = [&](const std::string& reason) {
        if (why)
            *why = std::string("ReadFile: \"") + path + "\" cannot be repaired: it begins with its images section and "
                   "needs the version header in front, but " + reason;
        return false;
    };
    try {
        if (!in.OpenInput(path, CFile::modeReadWrite, kMaxRepairBytes, &refused, &length, &refusal)) {
            QdSetLastError("%s", refused.c_str());
            if (refusal != QdInputRefusal::kCannotOpen)
                return true;  // not a file to read: the loader refuses it too
            // Readable but not writable (a read-only file or file system): say so when it is a
            // file the repair is for; the loader's reason would only name its first line.
            CStdioFile look;
            if (look.OpenInput(path, CFile::modeRead, kMaxRepairBytes, nullptr) && StartsWithImagesSection(look)) {
                const std::string prefix = std::string(path) + ": ";
                return cannotRepair("it cannot be opened for writing (" +
                                    (refused.compare(0, prefix.size(), prefix) == 0 ? refused.substr(prefix.size()) : refused) +
                                    ")");
            }
            return true;
        }
        if (!StartsWithImagesSection(in))
            return true;
    } catch (...) {
        return true;  // unreadable: left alone
    }
    // The repaired file replaces the file the path names (a symbolic link that led to it stays
    // a link); on failure the original stays as it was.
    std::string reason;
    if (QdReplaceFile(path, [&](const char* temp, std::string&) {
            WriteRepaired(in, length, temp);  // throws with the reason
            in.Close();
            return true;
        }, &reason))
        return true;
    return cannotRepair(reason);
}

}  // namespace radevad_files

int SaveFile(const char* folder, const char* fileName)
{
    CQdDataManager* db = radevad_detail::AttachedDbOrFail("SaveFile");
    if (!db)
        return 0;
    CString path;
    path += folder;  // a null string adds nothing
    path += fileName;
    // Without a name the file would be the hidden ".3xqdg" of the working folder (or of the
    // folder given): nothing a caller means.
    if (path.IsEmpty() || path[path.GetLength() - 1] == '/') {
        radevad_detail::Fail("SaveFile: no file name given (folder \"%s\", name \"%s\")", folder ? folder : "",
                             fileName ? fileName : "");
        return 0;
    }
    path += ".3xqdg";
    return db->WriteFile(path, 1, 0, 1);
}

int ReadFile(const char* folder, const char* fileName)
{
    CQdDataManager* db = radevad_detail::AttachedDbOrFail("ReadFile");
    if (!db)
        return 0;
    CString path;
    path += folder;
    path += fileName;
    std::string notRepaired;
    const bool repaired = radevad_files::PrependFileHeader(path, &notRepaired);
    int flags = 1;
    const int result = db->LoadFile(path, flags, 0, 0);
    // A file the repair could not write fails to load at its first line; the reason that counts
    // is the repair's.
    if (!result && !repaired)
        radevad_detail::Fail("%s", notRepaired.c_str());
    return result;
}
