// Durable replacement of a file: the target checked, a temporary file beside it, fsync, rename,
// folder fsync.
#include "platform/afxfile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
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

std::string FolderOf(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A name in the folder of path: ".radevad-", eight random letters or digits, then suffix. Short
// whatever path's own name, so that it fits in a folder entry wherever path's name does.
std::string RandomNameBeside(const std::string& path, const char* suffix)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread: writers may run in several threads at once.
    thread_local std::mt19937_64 rng(std::random_device{}() ^
                                     static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                     (static_cast<std::uint64_t>(::getpid()) << 32));
    std::string name = FolderOf(path) + "/.radevad-";
    for (int i = 0; i < 8; ++i)
        name += kChars[rng() % (sizeof kChars - 1)];
    return name + suffix;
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

// The path of the file that descriptor fd (opened on a symbolic link's path) names, as the
// system resolved it; "" when it cannot be told.
std::string PathOfDescriptor(int fd, const std::string& linkPath)
{
    char buf[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf - 1);
    if (n > 0 && buf[0] == '/') {
        buf[n] = '\0';
        struct stat a, b;
        // The name still leads to the file that was opened (not " (deleted)", not another one).
        if (::stat(buf, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            return std::string(buf);
    }
    // Without /proc: the C library's resolution of the link.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(linkPath.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// The reason path may not be replaced, or "" with the file a write replaces in file.
std::string Refusal(const std::string& path, std::string& file)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) {  // a new file (a missing folder shows when the temporary file is made)
            file = path;
            return std::string();
        }
        return std::strerror(err);
    }
    if (S_ISREG(st.st_mode)) {
        file = path;
        return std::string();
    }
    if (!S_ISLNK(st.st_mode))
        return QdNotRegularReason(st.st_mode);
    // A symbolic link, followed by the system (with its protections for links in shared
    // folders). O_PATH opens the name alone: no device is opened, no pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return "it is a symbolic link to a file that does not exist";
        return std::string("it is a symbolic link that cannot be followed (") + std::strerror(err) + ")";
    }
    std::string reason;
    struct stat named;
    if (::fstat(fd, &named) != 0) {
        reason = std::string("it is a symbolic link that cannot be followed (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(named.st_mode)) {
        reason = std::string("it is a symbolic link to ") + (QdNotRegularReason(named.st_mode) + 6);  // past "it is "
    } else {
        file = PathOfDescriptor(fd, path);
        if (file.empty())
            reason = "it is a symbolic link whose file cannot be told";
    }
    ::close(fd);
    return reason;
}

// A new, empty file beside file (already checked), or "" with errno telling why.
std::string MakeTempBeside(const std::string& file)
{
    if (Hit(QdFaultPoint::QdFile_Temp)) {
        errno = 0;
        return std::string();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomNameBeside(file, ".tmp");
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return std::string();
        }
        struct stat st;
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::fchmod(fd, st.st_mode & 07777);  // the new content keeps the old permissions
        ::close(fd);
        return name;
    }
    errno = EEXIST;
    return std::string();
}

// A second name for the existing target (a hard link beside it), so that the old content can be
// put back after the rename; "" when the file system cannot link.
std::string LinkBeside(const std::string& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomNameBeside(target, ".old");
        if (::link(target.c_str(), name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

// Syncs temp and renames it over file (checked before; checked again here, just before the
// rename, so that what was put there since is not replaced either), then syncs the folder. On
// failure removes temp, leaves file as it was and puts the reason in why.
bool ReplaceChecked(const std::string& temp, const std::string& file, std::string& why)
{
    errno = 0;
    if (!QdSyncFile(temp.c_str())) {
        const int err = errno;
        ::unlink(temp.c_str());
        why = std::string("the new file cannot be put in place") + (err ? std::string(" (") + std::strerror(err) + ")" : "");
        return false;
    }
    struct stat st;
    const bool hadTarget = ::lstat(file.c_str(), &st) == 0;
    if (hadTarget && !S_ISREG(st.st_mode)) {
        ::unlink(temp.c_str());
        why = QdNotRegularReason(st.st_mode);
        return false;
    }
    std::string old = hadTarget ? LinkBeside(file) : std::string();

    errno = 0;
    if (Hit(QdFaultPoint::QdFile_Rename) || ::rename(temp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        if (!old.empty())
            ::unlink(old.c_str());
        why = std::string("the new file cannot be put in place") + (err ? std::string(" (") + std::strerror(err) + ")" : "");
        return false;
    }
    errno = 0;
    if (!SyncFolder(file)) {
        const int err = errno;
        // The rename may not survive a crash: put the old state back and report failure.
        if (!old.empty())
            ::rename(old.c_str(), file.c_str());
        else if (!hadTarget)
            ::unlink(file.c_str());
        why = std::string("the new file cannot be put in place: its folder cannot be synced") +
              (err ? std::string(" (") + std::strerror(err) + ")" : "");
        return false;
    }
    if (!old.empty())
        ::unlink(old.c_str());
    return true;
}

}  // namespace

std::string QdReplaceRefusal(const char* pszTarget, std::string* file)
{
    if (!pszTarget || !*pszTarget)
        return "no file name";
    std::string resolved;
    std::string reason = Refusal(pszTarget, resolved);
    if (reason.empty() && file)
        *file = resolved;
    return reason;
}

BOOL QdReplaceFile(const char* pszTarget, const QdReplaceBody& body, std::string* why)
{
    std::string reason;
    try {
        std::string file;
        reason = QdReplaceRefusal(pszTarget, &file);
        if (reason.empty()) {
            errno = 0;
            const std::string temp = MakeTempBeside(file);
            if (temp.empty()) {
                const int err = errno;
                reason = std::string("no temporary file can be made beside it") +
                         (err ? std::string(" (") + std::strerror(err) + ")" : "");
            } else {
                std::string error;
                bool written = false;
                try {
                    written = body(temp.c_str(), error);
                } catch (const std::exception& e) {
                    written = false;
                    error = e.what();
                } catch (...) {
                    written = false;
                    error.clear();
                }
                if (!written) {
                    ::unlink(temp.c_str());
                    reason = error.empty() ? std::string("writing failed") : error;
                } else if (ReplaceChecked(temp, file, reason)) {
                    return TRUE;
                }
            }
        }
    } catch (...) {
        reason = "out of memory";  // a string of the reasons above could not be made
    }
    if (why)
        *why = reason;
    return FALSE;
}

CString QdTempPathBeside(const char* pszTarget)
{
    std::string file;
    if (!QdReplaceRefusal(pszTarget, &file).empty()) {
        errno = EINVAL;
        return CString();
    }
    return CString(MakeTempBeside(file).c_str());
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
    std::string file, why;
    if (!QdReplaceRefusal(pszTarget, &file).empty()) {
        ::unlink(pszTempPath);
        return FALSE;
    }
    return ReplaceChecked(pszTempPath, file, why) ? TRUE : FALSE;
}

BOOL QdRemoveFile(const char* pszPath)
{
    return pszPath && *pszPath && ::unlink(pszPath) == 0 ? TRUE : FALSE;
}
