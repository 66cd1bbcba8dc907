// CFile and CStdioFile (with the original platform's text mode) and durable file replacement.
#ifndef RADEVAD_PLATFORM_AFXFILE_H
#define RADEVAD_PLATFORM_AFXFILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "afxstr.h"
#include "hosterror.h"  // QdHostError, raised by I/O errors
#include "inputfile.h"
#include "wintypes.h"

// ---- CFile, CStdioFile ----
//
// A file opened on a POSIX descriptor with its own read and write buffers, correct for any mix
// of Read, Write and Seek on one handle. Positions and lengths are byte offsets in the file.
//
// Errors: a failed Open returns FALSE. Every later I/O error (read, write, flush, seek, close)
// throws QdHostError naming the file and the cause, as MFC throws CFileException; so does any
// operation on a file that is not open. Pending written bytes reach the file at the latest on
// Flush, Seek, Read, Close or destruction; Flush does not force them to disk (QdSyncFile does).
//
// Fault points (an armed throw propagates as QdHostError): "CStdioFile::Open" (Open returns
// FALSE), "CStdioFile::Write" (Write and WriteString raise QdHostError, writing nothing),
// "CStdioFile::Flush" (Flush raises), "CStdioFile::Read" (Read, and each ReadString call, raise).
class QD_PLATFORM_API CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x10000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    // Closes the file; an error while writing the last buffered bytes is lost here, so a writer
    // that must know calls Close (or Flush) itself first.
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens path in binary mode. nOpenFlags: modeRead, modeWrite or modeReadWrite; with
    // modeCreate the file is created, and truncated unless modeNoTruncate is given too; without
    // modeCreate it must exist. Share and inherit flags are accepted and have no effect (no other
    // process shares these files). A directory is refused. pError is ignored. A file already open
    // on this object is closed first. Returns TRUE when open; FALSE (nothing open) otherwise.
    BOOL Open(const char* pszFileName, UINT nOpenFlags, void* pError = nullptr);

    // Opens a file that comes from outside under the one opening policy (QdOpenInputFile): the
    // open never blocks, and anything that is not a regular file, or is larger than maxBytes, is
    // refused before a byte is read. nOpenFlags: modeRead or modeReadWrite (nothing is created
    // or truncated); binary mode here, text mode in CStdioFile unless typeBinary is given. On
    // refusal returns FALSE, nothing open, with the reason in *why and its kind in *refusal
    // (each when not null, as QdOpenInputFile gives them); on success TRUE and the file's size
    // in *size. Fault point "CStdioFile::Open" (refused, "injected fault").
    BOOL OpenInput(const char* pszFileName, UINT nOpenFlags, std::uint64_t maxBytes, std::string* why,
                   std::uint64_t* size = nullptr, QdInputRefusal* refusal = nullptr);

    // Reads up to nCount bytes into lpBuf; returns how many arrived (0 at end of file). In text
    // mode CR LF arrives as one LF, so fewer than nCount bytes may arrive before the end; a CR not
    // followed by LF stays.
    UINT Read(void* lpBuf, UINT nCount);
    // Writes nCount bytes; in text mode each LF goes out as CR LF.
    void Write(const void* lpBuf, UINT nCount);

    // Moves to lOff from the beginning, the current position or the end (nFrom: begin, current,
    // end); returns the new position. A position before the start throws.
    uint64_t Seek(int64_t lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    // Current position / length in bytes, buffered writes included.
    uint64_t GetPosition() const;
    uint64_t GetLength() const;

    // Hands buffered written bytes to the system.
    void Flush();
    // Flushes and closes; does nothing when no file is open. Throws when the last write fails
    // (the descriptor is closed all the same).
    void Close();

    BOOL IsOpen() const { return m_fd >= 0; }
    // The path given to Open ("" when none).
    const char* GetFilePath() const { return m_strPath; }

protected:
    BOOL OpenFile(const char* pszFileName, UINT nOpenFlags, bool bText);
    BOOL OpenInputFile(const char* pszFileName, UINT nOpenFlags, bool bText, std::uint64_t maxBytes,
                       std::string* why, std::uint64_t* size, QdInputRefusal* refusal);
    // Takes over the open descriptor fd as this file (any file open before is closed first).
    void Adopt(int fd, const char* pszFileName, UINT nOpenFlags, bool bText);

    // Next byte of the file as read (text translation applied); -1 at end of file.
    int GetChar();
    // Throws QdHostError unless a file is open.
    void CheckOpen() const;

private:
    [[noreturn]] void Fail(const char* what, int err) const;
    bool FillReadBuffer();
    void DropReadBuffer();
    void FlushWriteBuffer();
    void WriteRaw(const char* p, std::size_t n);

    int m_fd = -1;
    bool m_bText = false;
    bool m_bReadable = false;
    bool m_bWritable = false;
    CString m_strPath;
    std::vector<char> m_rbuf;  // read-ahead: bytes [m_rpos, m_rlen) not yet delivered
    std::size_t m_rpos = 0;
    std::size_t m_rlen = 0;
    std::vector<char> m_wbuf;  // written bytes not yet handed to the system
};

// A CFile that opens in text mode unless typeBinary is given, with line reading and writing.
class QD_PLATFORM_API CStdioFile : public CFile {
public:
    CStdioFile() = default;
    ~CStdioFile() override;

    // As CFile::Open, but the file is in text mode unless nOpenFlags holds typeBinary.
    BOOL Open(const char* pszFileName, UINT nOpenFlags, void* pError = nullptr);
    // As CFile::OpenInput, but the file is in text mode unless nOpenFlags holds typeBinary.
    BOOL OpenInput(const char* pszFileName, UINT nOpenFlags, std::uint64_t maxBytes, std::string* why,
                   std::uint64_t* size = nullptr, QdInputRefusal* refusal = nullptr);

    // Reads one line into rString without its line end (LF; in text mode CR LF). Returns FALSE at
    // end of file when nothing at all was read (rString then empty), TRUE otherwise; a last line
    // without a line end is still a line. In binary mode a CR before the LF stays in the line.
    BOOL ReadString(CString& rString);
    // Reads at most nMax - 1 bytes, up to and including the first LF, into lpsz and terminates
    // them with a zero. Returns lpsz, or null when nothing was read (end of file, or nMax < 2).
    char* ReadString(char* lpsz, UINT nMax);

    // Writes the zero-terminated text (null writes nothing); in text mode each LF goes out as
    // CR LF.
    void WriteString(const char* lpsz);
};

// ---- Durable file replacement ----
//
// Every writer of a file (the drawing file, the header repair, the DXF, SVG, PDF and PNG writers,
// and so qdconvert and Python) puts its new content in place through QdReplaceFile: a temporary
// file beside the target, written whole, synced and renamed over the target, so that after a
// failure or a crash the target holds either its old content or the new one, never a mix.
//
// What may be replaced: a target that does not exist (it is made), a regular file, or a symbolic
// link (or a chain of them) to a regular file, as the system follows links. For a link the file
// it names is replaced (the temporary file is made beside that file) and the link stays a link:
// a user who keeps a drawing behind a link keeps the link. Everything else is refused before
// anything is written, and left as it was: a folder, a pipe, a socket, a device, a link to one of
// them, a link to nothing (a dangling link: what it would create is not the writer's to decide),
// a loop of links. The target is checked again just before the rename.
//
// Temporary names are short and fixed in form (".radevad-" and eight random letters or digits,
// then ".tmp"; ".old" for the hard link that keeps the old content until the new one is on
// disk), so that a target's name may be as long as the file system allows.

// The body of a replacing write: writes the whole new content to tempPath (an existing, empty
// file beside the target that it may truncate or reopen by name). True on success; on failure
// false with the reason in error. A throw counts as a failure (its what() the reason).
typedef std::function<bool(const char* tempPath, std::string& error)> QdReplaceBody;

// The reason a target may not be replaced, or "" when it may: "it is a pipe, not a regular
// file", "it is a symbolic link to a device, not a regular file", "it is a symbolic link to a
// file that does not exist", ... (ASCII). When it may and file is not null, *file becomes the
// path of the file that a write replaces: the target itself, or the file its link names.
QD_PLATFORM_API std::string QdReplaceRefusal(const char* pszTarget, std::string* file = nullptr);

// Writes pszTarget through body as described above. TRUE when the new content is the target and
// is on disk. On failure FALSE, the target as it was (absent if it was absent), no temporary file
// left, and when why is not null the reason in *why, without the target's name (ASCII but for
// what body gave): QdReplaceRefusal's reason, "no temporary file can be made beside it (…)",
// body's error ("writing failed" when it gave none), or "the new file cannot be put in place
// (…)". Never throws. Fault points: those of QdTempPathBeside and QdDurableReplace.
QD_PLATFORM_API BOOL QdReplaceFile(const char* pszTarget, const QdReplaceBody& body, std::string* why = nullptr);

// The two steps of QdReplaceFile, for a writer that needs them apart.
//
// Creates a new, empty file with a unique temporary name in the folder of the file that a
// write to pszTarget replaces, created exclusively (like mkstemp) with the permissions of an
// existing target, or 0666 less the umask. Returns its path, or "" when the target may not be
// replaced or the file cannot be created (errno then tells why). Fault point "QdFile::Temp"
// makes it fail.
QD_PLATFORM_API CString QdTempPathBeside(const char* pszTarget);

// Forces the file's content to disk (fsync). FALSE when the file cannot be opened or synced.
// Fault point "QdFile::Sync".
QD_PLATFORM_API BOOL QdSyncFile(const char* pszPath);

// Replaces pszTarget (the file it names, when it is a link) by pszTempPath: syncs the temporary
// file, checks the target again, renames the temporary file over it and syncs the folder. On
// success the new content is the target and is on disk. On any failure the temporary file is
// removed and the target is left as it was (absent if it was absent); when the folder sync fails
// after the rename, the old target is restored from a hard link taken before the rename (on a
// file system without hard links the new content then stays, and the result is still FALSE).
// Never throws. Fault points: "QdFile::Sync", "QdFile::Rename", "QdFile::SyncDir".
QD_PLATFORM_API BOOL QdDurableReplace(const char* pszTempPath, const char* pszTarget);

// Removes a file (for a writer discarding its temporary file); FALSE when it could not.
QD_PLATFORM_API BOOL QdRemoveFile(const char* pszPath);

#endif
