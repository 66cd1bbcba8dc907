// The opening policy for files from outside: non-blocking open, fstat, then read.
#include "platform/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Refuse(std::string* why, const char* path, const char* reason)
{
    if (why) {
        *why = path ? path : "";
        *why += ": ";
        *why += reason;
    }
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    return "is not a regular file";
}

}  // namespace

int QdOpenInputFile(const char* path, std::uint64_t maxBytes, std::string* why, std::uint64_t* size)
{
    if (!path || !*path) {
        Refuse(why, "", "no file name");
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Refuse(why, path, std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        Refuse(why, path, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Refuse(why, path, KindOf(st.st_mode));
        ::close(fd);
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        Refuse(why, path, ("is larger than the " + std::to_string(maxBytes) +
                           " bytes a file of this kind may have").c_str());
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Refuse(why, path, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}
