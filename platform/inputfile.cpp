// The opening policy for files from outside: non-blocking open, fstat, then read.
#include "platform/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int Refuse(std::string* why, QdInputRefusal* refusal, QdInputRefusal kind, const char* path,
           const std::string& reason)
{
    if (why)
        *why = std::string(path) + ": " + reason;
    if (refusal)
        *refusal = kind;
    return -1;
}

}  // namespace

const char* QdNotRegularReason(unsigned int mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    return "it is not a regular file";
}

int QdOpenInputFile(const char* path, std::uint64_t maxBytes, std::string* why, std::uint64_t* size,
                    QdInputRefusal* refusal, QdInputAccess access)
{
    if (!path || !*path) {
        if (why)
            *why = "no file name";
        if (refusal)
            *refusal = QdInputRefusal::kCannotOpen;
        return -1;
    }
    // What the path names is looked at first, so that a device or a pipe is not even opened
    // (opening some devices has effects of its own); the check after opening is the one that
    // counts, as the path may change in between.
    struct stat st;
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return Refuse(why, refusal, QdInputRefusal::kNotRegular, path, QdNotRegularReason(st.st_mode));
    const int mode = access == QdInputAccess::kReadWrite ? O_RDWR : O_RDONLY;
    int fd;
    do {
        // O_NONBLOCK: opening a pipe with no writer, or a device that waits, returns at once.
        fd = ::open(path, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // A folder cannot be opened for writing, a socket not at all: say what it is.
        if (err == EISDIR || (err == ENXIO && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode)))
            return Refuse(why, refusal, QdInputRefusal::kNotRegular, path,
                          err == EISDIR ? "it is a folder, not a file" : QdNotRegularReason(st.st_mode));
        return Refuse(why, refusal, QdInputRefusal::kCannotOpen, path, std::strerror(err));
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Refuse(why, refusal, QdInputRefusal::kCannotOpen, path, std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refuse(why, refusal, QdInputRefusal::kNotRegular, path, QdNotRegularReason(st.st_mode));
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return Refuse(why, refusal, QdInputRefusal::kTooLarge, path,
                      "it is larger than " + std::to_string(maxBytes) + " bytes, the most a file of this kind may have");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return Refuse(why, refusal, QdInputRefusal::kCannotOpen, path, std::strerror(err));
    }
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    if (refusal)
        *refusal = QdInputRefusal::kNone;
    return fd;
}
