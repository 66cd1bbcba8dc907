// Durable replacement of a file: temporary file beside the target, fsync, rename, folder fsync.
#include "platform/afxfile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault.h"

namespace {

// A fault point as a plain failure: these functions report every failure by their result.
bool Hit(QdFaultPoint point)
{
    try {
        return QdFaultHit(point);
    } catch (const QdHostError&) {
        return true;
    }
}

// path + suffix + six random letters or digits.
std::string RandomName(const std::string& path, const char* suffix)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 rng(std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                               (static_cast<std::uint64_t>(::getpid()) << 32));
    std::string name = path + suffix;
    for (int i = 0; i < 6; ++i)
        name += kChars[rng() % (sizeof kChars - 1)];
    return name;
}

std::string FolderOf(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool SyncFolder(const std::string& path)
{
    if (Hit(QdFaultPoint::QdFile_SyncDir))
        return false;
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // EINVAL: the file system has nothing to sync
    ::close(fd);
    return ok;
}

// The file that a write to path must replace: path itself, or, when path is a symbolic link,
// the file it names (followed link by link, a dangling link included), so that the link stays a
// link and the file it names gets the new content. A loop of links gives path itself.
std::string WriteTarget(const std::string& path)
{
    std::string cur = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return cur;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return cur;
        buf[n] = '\0';
        std::string next(buf);
        cur = next[0] == '/' ? next : FolderOf(cur) + "/" + next;
    }
    return path;
}

// A second name for the existing target (a hard link beside it), so that the old content can be
// put back after the rename; "" when the file system cannot link.
std::string LinkBeside(const std::string& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomName(target, ".old");
        if (::link(target.c_str(), name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

}  // namespace

CString QdTempPathBeside(const char* pszTarget)
{
    if (!pszTarget || !*pszTarget || Hit(QdFaultPoint::QdFile_Temp))
        return CString();
    std::string target = WriteTarget(pszTarget);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomName(target, ".tmp");
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return CString();
        }
        struct stat st;
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::fchmod(fd, st.st_mode & 07777);  // the new content keeps the old permissions
        ::close(fd);
        return CString(name);
    }
    return CString();
}

BOOL QdSyncFile(const char* pszPath)
{
    if (!pszPath || !*pszPath || Hit(QdFaultPoint::QdFile_Sync))
        return FALSE;
    int fd = ::open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok ? TRUE : FALSE;
}

BOOL QdDurableReplace(const char* pszTempPath, const char* pszTarget)
{
    if (!pszTempPath || !*pszTempPath)
        return FALSE;
    std::string temp(pszTempPath);
    if (!pszTarget || !*pszTarget || !QdSyncFile(pszTempPath)) {
        ::unlink(temp.c_str());
        return FALSE;
    }
    std::string target = WriteTarget(pszTarget);

    struct stat st;
    bool hadTarget = ::lstat(target.c_str(), &st) == 0;
    std::string old = hadTarget ? LinkBeside(target) : std::string();

    if (Hit(QdFaultPoint::QdFile_Rename) || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        if (!old.empty())
            ::unlink(old.c_str());
        return FALSE;
    }
    if (!SyncFolder(target)) {
        // The rename may not survive a crash: put the old state back and report failure.
        if (!old.empty())
            ::rename(old.c_str(), target.c_str());
        else if (!hadTarget)
            ::unlink(target.c_str());
        return FALSE;
    }
    if (!old.empty())
        ::unlink(old.c_str());
    return TRUE;
}

BOOL QdRemoveFile(const char* pszPath)
{
    return pszPath && *pszPath && ::unlink(pszPath) == 0 ? TRUE : FALSE;
}
