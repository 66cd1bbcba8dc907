// CFile and CStdioFile on POSIX descriptors, with buffered reading and writing and text mode.
#include "platform/afxfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault.h"

namespace {

// Reads and writes go through two buffers over one POSIX descriptor, and at most one of them holds
// bytes at a time: a write first gives back the read-ahead, a refill first flushes what is
// pending. The logical position is therefore the descriptor's offset, less the bytes read ahead,
// plus the bytes waiting to be written. Both ways of opening end in Adopt, which sets the mode and
// empties the buffers. In text mode CR LF becomes LF on reading and LF becomes CR LF on writing.
// Failures after opening are thrown as QdHostError, and a buffered write may report its error only
// at a later flush, seek, refill or close.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

CFile::CFile() = default;

CFile::~CFile()
{
    // An exception leaving a destructor would end the program, so a failed last flush is swallowed
    // here.
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that need to know close explicitly.
    }
}

BOOL CFile::Open(const char* pszFileName, UINT nOpenFlags, void* pError)
{
    return OpenFile(pszFileName, nOpenFlags, false);
}

BOOL CFile::OpenFile(const char* pszFileName, UINT nOpenFlags, bool bText)
{
    // The file held before is closed first, and a failure to do so is ignored, so an unsuccessful
    // open leaves the object closed rather than on its old file.
    if (IsOpen()) {
        try {
            Close();
        } catch (...) {
        }
    }
    if (QdFaultHit(QdFaultPoint::CStdioFile_Open))
        return FALSE;
    if (!pszFileName || !*pszFileName)
        return FALSE;

    int flags = O_CLOEXEC;
    // The low two bits choose the access; a value that is none of the three modes is refused
    // before the file system is touched.
    switch (nOpenFlags & 0x3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: return FALSE;
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }

    int fd;
    do
        fd = ::open(pszFileName, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FALSE;
    // POSIX lets a folder be opened for reading, so the check has to be made on the open
    // descriptor.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return FALSE;
    }
    Adopt(fd, pszFileName, nOpenFlags, bText);
    return TRUE;
}

// Takes ownership of fd, which Close will release. Access rights are derived from the low two bits
// alone: readable unless write-only, writable unless read-only.
void CFile::Adopt(int fd, const char* pszFileName, UINT nOpenFlags, bool bText)
{
    if (IsOpen()) {
        try {
            Close();
        } catch (...) {
        }
    }
    m_fd = fd;
    m_bText = bText;
    m_bReadable = (nOpenFlags & 0x3) != modeWrite;
    m_bWritable = (nOpenFlags & 0x3) != modeRead;
    m_strPath = pszFileName;
    m_rpos = m_rlen = 0;
    m_wbuf.clear();
}

BOOL CFile::OpenInput(const char* pszFileName, UINT nOpenFlags, std::uint64_t maxBytes, std::string* why,
                      std::uint64_t* size, QdInputRefusal* refusal)
{
    return OpenInputFile(pszFileName, nOpenFlags, false, maxBytes, why, size, refusal);
}

BOOL CFile::OpenInputFile(const char* pszFileName, UINT nOpenFlags, bool bText, std::uint64_t maxBytes,
                          std::string* why, std::uint64_t* size, QdInputRefusal* refusal)
{
    if (IsOpen()) {
        try {
            Close();
        } catch (...) {
        }
    }
    // Only modes that can read are accepted, and modeCreate is refused because this way of opening
    // never makes or empties a file. The mode is checked before the fault point, so a wrong mode
    // does not reach it.
    const UINT access = nOpenFlags & 0x3;
    if ((access != modeRead && access != modeReadWrite) || (nOpenFlags & modeCreate)) {
        if (why)
            *why = std::string(pszFileName ? pszFileName : "") + ": not a mode for reading a file";
        if (refusal)
            *refusal = QdInputRefusal::kCannotOpen;
        return FALSE;
    }
    if (QdFaultHit(QdFaultPoint::CStdioFile_Open)) {
        if (why)
            *why = std::string(pszFileName ? pszFileName : "") + ": injected fault";
        if (refusal)
            *refusal = QdInputRefusal::kCannotOpen;
        return FALSE;
    }
    const int fd = QdOpenInputFile(pszFileName, maxBytes, why, size, refusal,
                                   access == modeReadWrite ? QdInputAccess::kReadWrite : QdInputAccess::kRead);
    if (fd < 0)
        return FALSE;
    Adopt(fd, pszFileName, nOpenFlags, bText);
    return TRUE;
}

void CFile::CheckOpen() const
{
    if (m_fd < 0)
        throw QdHostError("CStdioFile: no file is open");
}

// Always throws, and callers rely on that: they go on to use results that would be negative had it
// returned. The error number is passed by value, so building the message cannot disturb it.
void CFile::Fail(const char* what, int err) const
{
    throw QdHostError(std::string("CStdioFile: ") + what + " failed on \"" + m_strPath.GetString() +
                      "\": " + std::strerror(err));
}

// Refills the read-ahead buffer, which must be used up. False at end of file.
bool CFile::FillReadBuffer()
{
    if (!m_bReadable)
        Fail("read", EBADF);
    FlushWriteBuffer();  // bytes are buffered for writing only while nothing is read ahead
    if (m_rbuf.size() < kBufferSize)
        m_rbuf.resize(kBufferSize);
    // Emptied before the read, so that a failed read leaves no stale bytes to deliver.
    m_rpos = m_rlen = 0;
    ssize_t n;
    do
        n = ::read(m_fd, m_rbuf.data(), m_rbuf.size());
    while (n < 0 && errno == EINTR);
    if (n < 0)
        Fail("read", errno);
    m_rlen = static_cast<std::size_t>(n);
    return n > 0;
}

// Gives back the read-ahead bytes not yet delivered, so that the descriptor's offset is the
// logical position again (before a write or a seek).
void CFile::DropReadBuffer()
{
    if (m_rpos < m_rlen) {
        off_t back = static_cast<off_t>(m_rlen - m_rpos);
        // Reset before the seek, so a failed seek also leaves the buffer empty. With 100 bytes
        // read ahead and 30 delivered, the descriptor moves back 70.
        m_rpos = m_rlen = 0;
        if (::lseek(m_fd, -back, SEEK_CUR) < 0)
            Fail("seek", errno);
    }
    m_rpos = m_rlen = 0;
}

void CFile::WriteRaw(const char* p, std::size_t n)
{
    // write may accept only part of the bytes; the loop goes on from where it stopped.
    while (n > 0) {
        ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void CFile::FlushWriteBuffer()
{
    if (m_wbuf.empty())
        return;
    std::vector<char> pending;
    pending.swap(m_wbuf);  // on failure the bytes are dropped: the error has been reported
    m_wbuf.reserve(kBufferSize);
    WriteRaw(pending.data(), pending.size());
}

// Returns the next byte as 0 to 255, or -1 at end of file. In text mode CR LF counts as one '\n',
// while a CR followed by anything else, or by the end of the file, is returned as it is.
int CFile::GetChar()
{
    if (m_rpos == m_rlen && !FillReadBuffer())
        return -1;
    int c = static_cast<unsigned char>(m_rbuf[m_rpos++]);
    if (c == '\r' && m_bText) {
        if (m_rpos == m_rlen) {
            // Keep the CR in the buffer while looking at the byte after it, so that the buffer
            // always covers every byte not yet delivered.
            m_rbuf[0] = '\r';
            ssize_t n;
            do
                n = ::read(m_fd, m_rbuf.data() + 1, m_rbuf.size() - 1);
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                m_rpos = m_rlen = 0;
                Fail("read", errno);
            }
            m_rpos = 1;
            m_rlen = 1 + static_cast<std::size_t>(n);
        }
        if (m_rpos < m_rlen && m_rbuf[m_rpos] == '\n') {
            ++m_rpos;
            return '\n';
        }
    }
    return c;
}

// Returns fewer than nCount bytes only when the end of the file is reached. A count of 0 returns
// before the null check, so a null buffer is accepted with it.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    CheckOpen();
    if (QdFaultHit(QdFaultPoint::CStdioFile_Read))
        throw QdHostError("CStdioFile: read failed on \"" + m_strPath.str() + "\": injected fault");
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        throw QdHostError("CStdioFile::Read: null buffer");
    char* out = static_cast<char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        if (m_rpos == m_rlen && !FillReadBuffer())
            break;
        if (!m_bText) {
            std::size_t n = std::min<std::size_t>(nCount - done, m_rlen - m_rpos);
            std::memcpy(out + done, m_rbuf.data() + m_rpos, n);
            m_rpos += n;
            done += static_cast<UINT>(n);
            continue;
        }
        // Text mode: copy the run up to the next CR at once, then translate the CR.
        std::size_t avail = std::min<std::size_t>(nCount - done, m_rlen - m_rpos);
        const char* start = m_rbuf.data() + m_rpos;
        const void* cr = std::memchr(start, '\r', avail);
        std::size_t run = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : avail;
        std::memcpy(out + done, start, run);
        m_rpos += run;
        done += static_cast<UINT>(run);
        if (cr && done < nCount)
            out[done++] = static_cast<char>(GetChar());
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    CheckOpen();
    if (QdFaultHit(QdFaultPoint::CStdioFile_Write))
        throw QdHostError("CStdioFile: write failed on \"" + m_strPath.str() + "\": injected fault");
    if (nCount == 0)
        return;
    if (!lpBuf)
        throw QdHostError("CStdioFile::Write: null buffer");
    // Checked before the read-ahead is dropped, so a refused write leaves the reading state
    // untouched.
    if (!m_bWritable)
        Fail("write", EBADF);
    DropReadBuffer();
    const char* p = static_cast<const char*>(lpBuf);
    if (!m_bText) {
        // With 60000 bytes pending, a write of 10000 would pass 65536, so the 60000 are flushed
        // and the 10000 buffered. A block of 65536 or more that does not fit skips the buffer,
        // after the flush that keeps the bytes in order.
        if (m_wbuf.size() + nCount > kBufferSize) {
            FlushWriteBuffer();
            if (nCount >= kBufferSize) {
                WriteRaw(p, nCount);
                return;
            }
        }
        m_wbuf.insert(m_wbuf.end(), p, p + nCount);
        return;
    }
    for (UINT i = 0; i < nCount; ++i) {
        // One input byte can become two, so room for both is made before either is stored.
        if (m_wbuf.size() + 2 > kBufferSize)
            FlushWriteBuffer();
        if (p[i] == '\n')
            m_wbuf.push_back('\r');
        m_wbuf.push_back(p[i]);
    }
}

uint64_t CFile::Seek(int64_t lOff, UINT nFrom)
{
    CheckOpen();
    int whence;
    int64_t off = lOff;
    switch (nFrom) {
    case begin: whence = SEEK_SET; break;
    case current:
        whence = SEEK_SET;
        // The descriptor's own offset is off by the buffered bytes, so a relative seek is turned
        // into an absolute one. With the offset at 100, 70 bytes unread and lOff 5, the target is
        // 35.
        off = static_cast<int64_t>(GetPosition()) + lOff;
        break;
    case end: whence = SEEK_END; break;
    default: throw QdHostError("CStdioFile::Seek: bad origin");
    }
    // Pending bytes must be written before the descriptor moves, or they would land at the new
    // position; for a seek from the end they also count towards the length.
    FlushWriteBuffer();
    DropReadBuffer();
    if (whence == SEEK_SET && off < 0)
        Fail("seek", EINVAL);
    off_t pos = ::lseek(m_fd, static_cast<off_t>(off), whence);
    if (pos < 0)
        Fail("seek", errno);
    return static_cast<uint64_t>(pos);
}

uint64_t CFile::GetPosition() const
{
    CheckOpen();
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        Fail("seek", errno);
    // Counts bytes as they stand in the file, so in text mode a CR LF is two.
    return static_cast<uint64_t>(pos) - (m_rlen - m_rpos) + m_wbuf.size();
}

uint64_t CFile::GetLength() const
{
    CheckOpen();
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        Fail("stat", errno);
    uint64_t len = static_cast<uint64_t>(st.st_size);
    // Pending bytes lengthen the file only where they pass its end. With 100 bytes on disk, 20
    // pending from position 90 give 110; 20 pending from position 10 leave 100.
    if (!m_wbuf.empty()) {
        uint64_t endOfPending = GetPosition();
        if (endOfPending > len)
            len = endOfPending;
    }
    return len;
}

// Hands the pending bytes to the system with write; it does not force them to the disk.
void CFile::Flush()
{
    CheckOpen();
    if (QdFaultHit(QdFaultPoint::CStdioFile_Flush))
        throw QdHostError("CStdioFile: flush failed on \"" + m_strPath.str() + "\": injected fault");
    FlushWriteBuffer();
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    try {
        FlushWriteBuffer();
    } catch (...) {
        ::close(m_fd);  // the descriptor goes whatever the last write did
        m_fd = -1;
        m_rpos = m_rlen = 0;
        throw;
    }
    int fd = m_fd;
    // Marked closed before the call, so an error from close cannot lead to a second close of the
    // same number. EINTR is not treated as a failure and close is not retried, as Linux has
    // released the descriptor by then.
    m_fd = -1;
    m_rpos = m_rlen = 0;
    if (::close(fd) != 0 && errno != EINTR)
        Fail("close", errno);
}

CStdioFile::~CStdioFile() = default;  // the vtable lives here, in libqdhost.so

BOOL CStdioFile::Open(const char* pszFileName, UINT nOpenFlags, void* pError)
{
    // Text mode is the default here and typeBinary turns it off, whereas CFile::Open is always
    // binary.
    return OpenFile(pszFileName, nOpenFlags, !(nOpenFlags & typeBinary));
}

BOOL CStdioFile::OpenInput(const char* pszFileName, UINT nOpenFlags, std::uint64_t maxBytes, std::string* why,
                           std::uint64_t* size, QdInputRefusal* refusal)
{
    return OpenInputFile(pszFileName, nOpenFlags, !(nOpenFlags & typeBinary), maxBytes, why, size, refusal);
}

// Reads one line without its '\n'. False means that no byte was left, so an empty line still gives
// true: "a\n\nb" yields "a", "", "b", then false.
BOOL CStdioFile::ReadString(CString& rString)
{
    CheckOpen();
    // GetChar has no fault point of its own, so each ReadString tests it once per call.
    if (QdFaultHit(QdFaultPoint::CStdioFile_Read))
        throw QdHostError("CStdioFile: read failed on \"" + CString(GetFilePath()).str() + "\": injected fault");
    std::string line;
    bool any = false;
    for (;;) {
        int c = GetChar();
        if (c < 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    rString = CString(std::move(line));
    return any;
}

char* CStdioFile::ReadString(char* lpsz, UINT nMax)
{
    CheckOpen();
    if (QdFaultHit(QdFaultPoint::CStdioFile_Read))
        throw QdHostError("CStdioFile: read failed on \"" + CString(GetFilePath()).str() + "\": injected fault");
    if (!lpsz || nMax == 0)
        return nullptr;
    UINT n = 0;
    // One place is kept for the terminator. Unlike the CString form, the '\n' is stored: with nMax
    // 4, "hello\n" comes as "hel", then "lo\n".
    while (n + 1 < nMax) {
        int c = GetChar();
        if (c < 0)
            break;
        lpsz[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    lpsz[n] = '\0';
    return n > 0 ? lpsz : nullptr;
}

void CStdioFile::WriteString(const char* lpsz)
{
    // Null writes nothing, yet still fails on a closed file or an injected fault, as Write does
    // for other strings.
    if (!lpsz) {
        CheckOpen();
        if (QdFaultHit(QdFaultPoint::CStdioFile_Write))
            throw QdHostError("CStdioFile: write failed on \"" + CString(GetFilePath()).str() + "\": injected fault");
        return;
    }
    Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}
