// Targets no writer may replace, and the state of a folder.
#include "support/odd_targets.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace odd_targets {

namespace {

// One private table pairs each target's public description with the node to make and the way the
// path leads to it. OddTargets hands out the descriptions; MakeOddTarget finds the recipe again by
// its text and makes the node, symbolic links, or both. FolderState turns a folder into a map that
// can be compared before and after a write attempt.
enum class Kind { Pipe, Device, Folder, Socket };

// For the kinds listed, false comes only from the device node. Elsewhere a failed call is recorded
// as a test failure and the answer is still true, so a caller that skips on false does not hide
// it.
bool MakeKind(Kind kind, const std::string& path)
{
    switch (kind) {
    case Kind::Pipe:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
        return true;
    case Kind::Device:
        // The numbers of the system's null device: replacing it by a file is the harm a writer
        // running as root could do.
        if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            // Lacking the right to make devices is expected and passes quietly; another errno
            // fails the test as well.
            EXPECT_TRUE(errno == EPERM || errno == EACCES) << path << ": " << std::strerror(errno);
            return false;
        }
        return true;
    case Kind::Folder:
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
        return true;
    case Kind::Socket: {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // Equal length is refused too, since the terminating zero needs a byte: with a sun_path of
        // 108 bytes, 107 characters still fit.
        if (path.size() >= sizeof addr.sun_path) {
            ADD_FAILURE() << "socket path too long: " << path;
            return true;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        // It is bind that creates the socket file at path; no listen is needed.
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
        ::close(fd);  // the socket file stays
        return true;
    }
    }
    return false;
}

// With Link, kind is made under a second name and the path links to it. Dangling and Loop make no
// node, so their kind is not used.
struct Recipe {
    OddTarget target;
    Kind kind;
    enum { Itself, Link, Dangling, Loop } form;
};

const std::vector<Recipe>& Recipes()
{
    static const std::vector<Recipe> recipes = {
        {{"a named pipe", "it is a pipe, not a regular file", false}, Kind::Pipe, Recipe::Itself},
        {{"a device node", "it is a device, not a regular file", true}, Kind::Device, Recipe::Itself},
        {{"a folder", "it is a folder, not a file", false}, Kind::Folder, Recipe::Itself},
        {{"a socket", "it is a socket, not a regular file", false}, Kind::Socket, Recipe::Itself},
        {{"a symbolic link to a named pipe", "it is a symbolic link to a pipe, not a regular file", false},
         Kind::Pipe, Recipe::Link},
        {{"a symbolic link to a device node", "it is a symbolic link to a device, not a regular file", true},
         Kind::Device, Recipe::Link},
        {{"a symbolic link to a folder", "it is a symbolic link to a folder, not a file", false}, Kind::Folder,
         Recipe::Link},
        {{"a symbolic link to nothing", "it is a symbolic link to a file that does not exist", false}, Kind::Pipe,
         Recipe::Dangling},
        {{"a loop of symbolic links",
          "it is a symbolic link that cannot be followed (Too many levels of symbolic links)", false},
         Kind::Pipe, Recipe::Loop},
    };
    return recipes;
}

}  // namespace

const std::vector<OddTarget>& OddTargets()
{
    static const std::vector<OddTarget> targets = [] {
        std::vector<OddTarget> out;
        for (const Recipe& r : Recipes())
            out.push_back(r.target);
        return out;
    }();
    return targets;
}

bool MakeOddTarget(const OddTarget& t, const std::string& dir, const std::string& name)
{
    const std::string path = dir + "/" + name;
    for (const Recipe& r : Recipes()) {
        // Compared by text, not by pointer, so what must be unique in the table.
        if (std::strcmp(r.target.what, t.what) != 0)
            continue;
        const std::string named = "named-by-" + name;  // relative, as users make links
        switch (r.form) {
        case Recipe::Itself:
            return MakeKind(r.kind, path);
        case Recipe::Link:
            // The node comes first: when a device is refused, no dangling link is left behind.
            if (!MakeKind(r.kind, dir + "/" + named))
                return false;
            EXPECT_EQ(::symlink(named.c_str(), path.c_str()), 0) << std::strerror(errno);
            return true;
        case Recipe::Dangling:
            EXPECT_EQ(::symlink(named.c_str(), path.c_str()), 0) << std::strerror(errno);
            return true;
        case Recipe::Loop:
            EXPECT_EQ(::symlink(named.c_str(), path.c_str()), 0) << std::strerror(errno);
            // For the name "a", a leads to named-by-a and that back to a, so following either ends
            // in ELOOP.
            EXPECT_EQ(::symlink(name.c_str(), (dir + "/" + named).c_str()), 0) << std::strerror(errno);
            return true;
        }
    }
    ADD_FAILURE() << "no such target: " << t.what;
    return false;
}

// Keyed by name, so the order readdir happens to give does not matter. A folder that cannot be
// opened gives an empty map, as an empty one does.
std::map<std::string, std::string> FolderState(const std::string& dir)
{
    std::map<std::string, std::string> state;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return state;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        // lstat describes a link itself; stat would follow it and fail on a dangling link or a
        // loop.
        if (::lstat(path.c_str(), &st) != 0) {
            state[name] = "gone";
            continue;
        }
        // The inode tells a replaced file from the old one even when size and mode agree.
        std::string s = std::to_string(st.st_mode) + "," + std::to_string(st.st_size) + "," +
                        std::to_string(st.st_ino) + "," + std::to_string(st.st_rdev) + "," +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            // readlink writes no terminating zero, so the string is built from the returned
            // length.
            const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
            if (n > 0)
                s += " -> " + std::string(buf, static_cast<std::size_t>(n));
        }
        state[name] = s;
    }
    ::closedir(d);
    return state;
}

}  // namespace odd_targets
