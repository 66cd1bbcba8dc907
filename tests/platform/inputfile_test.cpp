// The opening policy for outside files: QdOpenInputFile and CFile/CStdioFile::OpenInput refuse at
// once what is not a regular file or is too large, say why, and leave no descriptor open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "file_helpers.h"
#include "platform/afxfile.h"
#include "platform/inputfile.h"

namespace {

// Ends the test program when a test outlives its bound: a policy that blocks on a pipe fails
// instead of hanging (the default action of SIGALRM ends the process). Not a timing check: every
// case here answers at once.
struct HangGuard {
    HangGuard() { ::alarm(20); }
    // Cancels the pending alarm, so a test that ends in time does not leave one running that would
    // kill a later test in the same process.
    ~HangGuard() { ::alarm(0); }
};

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while it runs
// and so counts itself; two results can be compared with each other, but one alone is not the
// exact number.
std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

class InputFileTest : public TempDirTest {};

TEST_F(InputFileTest, RefusesWhatIsNoRegularFileOrTooLargeAndSaysWhy)
{
    HangGuard guard;
    // Eleven bytes, one more than the limit of 10 that the small cases use.
    WriteBytes(Path("eleven"), "0123456789A");
    WriteBytes(Path("plain"), "x");
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(Path("fifo").c_str(), Path("link-to-fifo").c_str()), 0);
    // The target is not created, so following the link ends in the system's error for a missing
    // file.
    ASSERT_EQ(::symlink(Path("absent").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", Path("link-to-null").c_str()), 0);
    {
        WriteBytes(Path("sparse"), "6.94\n");
        // Growing the file with truncate gives it a size one byte over the limit without writing
        // that much data, so the test stays quick and needs little disk space.
        ASSERT_EQ(::truncate(Path("sparse").c_str(), static_cast<off_t>(kQdMaxDrawingFileBytes) + 1), 0);
    }
    // The socket stays open until the end of the test, so its descriptor is part of the count
    // taken before the loop.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = Path("socket");
    // The name must be strictly shorter than the array, because strcpy below also writes the
    // terminating NUL.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    // Binding is what creates the socket's entry in the folder, which the table then tries to open
    // as a file.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // The number in the text is the case's maxBytes, not the size of the file, which here is 11.
    const std::string big = "it is larger than 10 bytes, the most a file of this kind may have";
    const std::string bigDrawing = "it is larger than " + std::to_string(kQdMaxDrawingFileBytes) +
                                   " bytes, the most a file of this kind may have";
    struct Case {
        const char* what;
        std::string path;  // "" and null both mean no name
        // Passes a null pointer instead of the path's text. The path of such a case must stay
        // empty, since the expected reason then has no "path: " before it.
        bool null;
        std::uint64_t maxBytes;
        QdInputRefusal refusal;
        std::string why;  // after "path: "; the whole reason for no name
    };
    const Case cases[] = {
        {"no name", "", false, 10, QdInputRefusal::kCannotOpen, "no file name"},
        {"null name", "", true, 10, QdInputRefusal::kCannotOpen, "no file name"},
        {"missing", Path("absent"), false, 10, QdInputRefusal::kCannotOpen, "No such file or directory"},
        {"dangling link", Path("dangling"), false, 10, QdInputRefusal::kCannotOpen, "No such file or directory"},
        {"under a file", Path("plain") + "/x", false, 10, QdInputRefusal::kCannotOpen, "Not a directory"},
        {"folder", Path("folder"), false, 10, QdInputRefusal::kNotRegular, "it is a folder, not a file"},
        {"pipe with no writer", Path("fifo"), false, 10, QdInputRefusal::kNotRegular, "it is a pipe, not a regular file"},
        {"link to a pipe", Path("link-to-fifo"), false, 10, QdInputRefusal::kNotRegular,
         "it is a pipe, not a regular file"},
        {"device", "/dev/zero", false, 10, QdInputRefusal::kNotRegular, "it is a device, not a regular file"},
        {"link to a device", Path("link-to-null"), false, 10, QdInputRefusal::kNotRegular,
         "it is a device, not a regular file"},
        {"socket", sockPath, false, 10, QdInputRefusal::kNotRegular, "it is a socket, not a regular file"},
        {"one byte too many", Path("eleven"), false, 10, QdInputRefusal::kTooLarge, big},
        {"sparse file over the drawing limit", Path("sparse"), false, kQdMaxDrawingFileBytes,
         QdInputRefusal::kTooLarge, bigDrawing},
    };
    // Fixes the number of rows, so a case dropped by mistake is noticed; adding one means changing
    // this number.
    ASSERT_EQ(std::size(cases), 13u);
    // Taken after the socket is made and before the first refusal, so a descriptor leaked by a
    // call in the loop raises the count.
    const std::size_t fds = OpenDescriptors();
    for (const Case& c : cases) {
        // The answer must not depend on the access asked for. The system itself refuses to open a
        // folder for writing with an error of its own, yet the case still expects kNotRegular and
        // the same text.
        for (QdInputAccess access : {QdInputAccess::kRead, QdInputAccess::kReadWrite}) {
            SCOPED_TRACE(std::string(c.what) + (access == QdInputAccess::kRead ? ", reading" : ", reading and writing"));
            // The three results start at values that tell a written one from an untouched one: why
            // and refusal must change, size must not.
            std::string why = "untouched";
            std::uint64_t size = 12345;
            QdInputRefusal refusal = QdInputRefusal::kNone;
            const char* path = c.null ? nullptr : c.path.c_str();
            EXPECT_EQ(QdOpenInputFile(path, c.maxBytes, &why, &size, &refusal, access), -1);
            EXPECT_EQ(refusal, c.refusal);
            // For the missing file this is its path followed by ": No such file or directory"; for
            // no name it is just "no file name".
            EXPECT_EQ(why, c.path.empty() ? c.why : c.path + ": " + c.why);
            EXPECT_EQ(size, 12345u) << "the size is stored on success only";
            // Without the optional results it refuses the same way.
            EXPECT_EQ(QdOpenInputFile(path, c.maxBytes, nullptr, nullptr, nullptr, access), -1);
            EXPECT_EQ(OpenDescriptors(), fds) << "a refusal left a descriptor open";
        }
    }
    // The file was also tried for reading and writing, and a refusal must leave its content as it
    // was.
    EXPECT_EQ(ReadBytes(Path("eleven")), "0123456789A");
    ::close(sock);
}

TEST_F(InputFileTest, AcceptedFilesAreOpenBlockingCloseOnExecAtTheStart)
{
    HangGuard guard;
    WriteBytes(Path("ten"), "0123456789");
    // With a limit of 0 an empty file still passes, because a size equal to the limit is accepted.
    WriteBytes(Path("empty"), "");
    ASSERT_EQ(::symlink(Path("ten").c_str(), Path("link").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t maxBytes;
        std::string content;
    };
    const Case cases[] = {
        {"exactly at the limit", Path("ten"), 10, "0123456789"},
        {"under the limit", Path("ten"), kQdMaxPictureFileBytes, "0123456789"},
        {"through a link", Path("link"), 10, "0123456789"},
        {"empty with no room at all", Path("empty"), 0, ""},
    };
    for (const Case& c : cases) {
        for (QdInputAccess access : {QdInputAccess::kRead, QdInputAccess::kReadWrite}) {
            SCOPED_TRACE(std::string(c.what) + (access == QdInputAccess::kRead ? ", reading" : ", reading and writing"));
            // Both results start at wrong values, so success has to overwrite them: refusal must
            // come back as kNone even if it held an earlier refusal.
            std::uint64_t size = 99;
            QdInputRefusal refusal = QdInputRefusal::kTooLarge;
            const int fd = QdOpenInputFile(c.path.c_str(), c.maxBytes, nullptr, &size, &refusal, access);
            // An assertion rather than an expectation, as the checks below mean nothing without a
            // valid descriptor.
            ASSERT_GE(fd, 0);
            EXPECT_EQ(refusal, QdInputRefusal::kNone);
            // Through the link this is the size of the target, 10, and not the length of the
            // link's own text.
            EXPECT_EQ(size, c.content.size());
            const int flags = ::fcntl(fd, F_GETFL);
            EXPECT_EQ(flags & O_NONBLOCK, 0) << "left non-blocking";
            // The access mode has to be masked out and compared as a value: O_RDONLY is 0 on Linux
            // and cannot be tested as a bit.
            EXPECT_EQ(flags & O_ACCMODE, access == QdInputAccess::kRead ? O_RDONLY : O_RDWR);
            // Close-on-exec belongs to the descriptor and not to the open file, hence F_GETFD here
            // and F_GETFL above.
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            // Must come before the read below, which moves the offset.
            EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
            char buf[32];
            // The buffer is larger than the longest content, so surplus bytes would show up as a
            // difference.
            const ssize_t n = ::read(fd, buf, sizeof buf);
            ASSERT_GE(n, 0);
            EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.content);
            ::close(fd);
        }
    }
}

TEST_F(InputFileTest, StdioFileOpensUnderThePolicy)
{
    HangGuard guard;
    WriteBytes(Path("lines"), "one\r\ntwo\r\n");
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);

    // Text mode in CStdioFile, binary mode in CFile and with typeBinary.
    {
        CStdioFile f;
        std::uint64_t size = 0;
        ASSERT_TRUE(f.OpenInput(Path("lines").c_str(), CFile::modeRead, 100, nullptr, &size));
        // The size counts the bytes in the file, 3 + 2 + 3 + 2 = 10, and not the 8 characters that
        // text mode delivers.
        EXPECT_EQ(size, 10u);
        CString line;
        EXPECT_TRUE(f.ReadString(line));
        EXPECT_STREQ(line, "one");
        char rest[16] = {};
        // ReadString took "one" and its line end, so "two\r\n" is left: five bytes in the file,
        // four after the pair becomes one LF.
        EXPECT_EQ(f.Read(rest, sizeof rest), 4u);
        EXPECT_EQ(std::string(rest, 4), "two\n");
        EXPECT_THROW(f.Write("x", 1), QdHostError) << "opened for reading only";
    }
    {
        CStdioFile f;
        ASSERT_TRUE(f.OpenInput(Path("lines").c_str(), CFile::modeRead | CFile::typeBinary, 100, nullptr));
        char all[16] = {};
        EXPECT_EQ(f.Read(all, sizeof all), 10u);
        CFile g;
        ASSERT_TRUE(g.OpenInput(Path("lines").c_str(), CFile::modeRead, 100, nullptr));
        char raw[16] = {};
        EXPECT_EQ(g.Read(raw, sizeof raw), 10u);
        EXPECT_EQ(std::string(raw, 10), "one\r\ntwo\r\n");
    }
    // Reading and writing in place.
    {
        CStdioFile f;
        ASSERT_TRUE(f.OpenInput(Path("lines").c_str(), CFile::modeReadWrite | CFile::typeBinary, 100, nullptr));
        // Appends in place, so the file grows from 10 to 11 bytes. The later checks in this test
        // rely on that trailing "3".
        f.Seek(0, CFile::end);
        f.Write("3", 1);
        f.Close();
        // Compared after Close, when the buffered byte has reached the file.
        EXPECT_EQ(ReadBytes(Path("lines")), "one\r\ntwo\r\n3");
    }

    // Refusals: what the policy refuses, writing-only and creating modes (nothing is created),
    // and the fault point. A file open before is closed.
    struct Case {
        const char* what;
        std::string path;
        UINT flags;
        std::uint64_t maxBytes;
        std::string why;
        QdInputRefusal refusal;
    };
    // The creating case names a file that does not exist but expects the text about the mode, so
    // the flags are judged before the file is looked for. Without modeCreate the same name gives
    // the system's error.
    const Case cases[] = {
        {"pipe", Path("fifo"), CFile::modeRead, 100, Path("fifo") + ": it is a pipe, not a regular file",
         QdInputRefusal::kNotRegular},
        {"too large", Path("lines"), CFile::modeRead, 5,
         Path("lines") + ": it is larger than 5 bytes, the most a file of this kind may have", QdInputRefusal::kTooLarge},
        {"write only", Path("lines"), CFile::modeWrite, 100, Path("lines") + ": not a mode for reading a file",
         QdInputRefusal::kCannotOpen},
        {"creating", Path("new"), CFile::modeReadWrite | CFile::modeCreate, 100,
         Path("new") + ": not a mode for reading a file", QdInputRefusal::kCannotOpen},
        {"missing", Path("new"), CFile::modeReadWrite, 100, Path("new") + ": No such file or directory",
         QdInputRefusal::kCannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStdioFile f;
        // Opens a good file first, so that IsOpen being false afterwards proves the refused call
        // closed it.
        ASSERT_TRUE(f.Open(Path("lines").c_str(), CFile::modeRead));
        std::string why;
        QdInputRefusal refusal = QdInputRefusal::kNone;
        EXPECT_FALSE(f.OpenInput(c.path.c_str(), c.flags, c.maxBytes, &why, nullptr, &refusal));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(refusal, c.refusal);
    }
    EXPECT_FALSE(Exists(Path("new")));
    EXPECT_EQ(ReadBytes(Path("lines")), "one\r\ntwo\r\n3");

    // OpenInput passes the same fault point as Open. Armed for the first call, it fires once and
    // lets the next one through without a reset.
    QdFaultArm("CStdioFile::Open", 1);
    CStdioFile f;
    std::string why;
    EXPECT_FALSE(f.OpenInput(Path("lines").c_str(), CFile::modeRead, 100, &why));
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_EQ(why, Path("lines") + ": injected fault");
    EXPECT_TRUE(f.OpenInput(Path("lines").c_str(), CFile::modeRead, 100, &why));  // the second call succeeds
}

}  // namespace
