// The opening policy through every reader of outside files: a named pipe with no writer,
// /dev/zero, /dev/stdin (a pipe with no data here), a folder, a symbolic link to a pipe, a link to
// a device and a sparse file over every size limit, each given to ReadFile, the host's LoadFile,
// the header repair alone, LoadImageByFile and DrawImage with each picture format's extension,
// and the qdconvert program. Each answers at once with 0 (qdconvert with its error), gives its
// reason, writes nothing and leaves the database as it was. A watchdog ends the test program
// when a reader does not answer: a reader that blocks fails instead of hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drawing_check.h"
#include "platform/fault.h"
#include "platform/inputfile.h"
#include "reliability_support.h"
#include "support/odd_targets.h"

namespace {

// --- Watchdog ------------------------------------------------------------------------------------

// What is running now, for the watchdog's message (written from the signal handler).
char g_running[512] = "nothing";
volatile pid_t g_child = 0;

void OnAlarm(int)
{
    const char head[] = "\nopening policy watchdog: no answer within the bound from: ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, g_running, std::strlen(g_running));
    (void)!::write(2, "\n", 1);
    if (g_child > 0)
        ::kill(g_child, SIGKILL);
    ::_exit(3);
}

// Ends the test program (a failure) when the test runs longer than its bound. The bound only
// detects a reader that blocks; it is far above what any answer here needs.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds)
    {
        struct sigaction sa {};
        sa.sa_handler = OnAlarm;
        ::sigaction(SIGALRM, &sa, &m_old);
        ::alarm(seconds);
    }
    ~Watchdog()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &m_old, nullptr);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    static void Running(const std::string& what) { std::snprintf(g_running, sizeof g_running, "%s", what.c_str()); }

private:
    struct sigaction m_old {};
};

constexpr unsigned kHangBound = 20;  // seconds

// The folder's state (every entry with what it is): two equal states mean nothing was written.
using odd_targets::FolderState;

// --- qdconvert -----------------------------------------------------------------------------------

struct ProgramOutcome {
    int exitCode = -1;  // -1: it did not exit normally
    std::string err;    // standard error and standard output together
};

#ifdef RADEVAD_QDCONVERT
// Runs qdconvert input output in a process of its own; it inherits the test's standard input.
ProgramOutcome RunQdconvert(const std::string& input, const std::string& output)
{
    ProgramOutcome o;
    int p[2];
    if (::pipe(p) != 0)
        return o;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(p[1], 1);
        ::dup2(p[1], 2);
        ::close(p[0]);
        ::close(p[1]);
        ::execl(RADEVAD_QDCONVERT, "qdconvert", input.c_str(), output.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(p[1]);
    g_child = pid;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            o.err.append(buf, static_cast<std::size_t>(n));
    ::close(p[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        o.exitCode = WEXITSTATUS(status);
    g_child = 0;
    return o;
}
#endif

// --- Subjects and readers ------------------------------------------------------------------------

// A thing that is no drawing or picture a reader may read: made in dir under name (or a fixed
// path of the system), returning the path to give to the readers.
struct Subject {
    const char* what;
    std::function<std::string(const std::string& dir, const std::string& name)> make;
};

// Larger than the size limit of every kind of file, the largest being that of drawing files.
static_assert(kQdMaxPictureFileBytes <= kQdMaxDrawingFileBytes, "the largest limit");
constexpr off_t kOverEveryLimit = static_cast<off_t>(kQdMaxDrawingFileBytes) + 1;

const Subject kSubjects[] = {
    {"a named pipe with no writer",
     [](const std::string& dir, const std::string& name) {
         const std::string path = dir + "/" + name;
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
     }},
    {"/dev/zero", [](const std::string&, const std::string&) { return std::string("/dev/zero"); }},
    {"/dev/stdin (a pipe with no data)", [](const std::string&, const std::string&) { return std::string("/dev/stdin"); }},
    {"a folder",
     [](const std::string& dir, const std::string& name) {
         const std::string path = dir + "/" + name;
         EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
         return path;
     }},
    {"a symbolic link to a named pipe",
     [](const std::string& dir, const std::string& name) {
         const std::string fifo = dir + "/fifo-of-" + name;
         const std::string path = dir + "/" + name;
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         EXPECT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
         return path;
     }},
    {"a symbolic link to /dev/zero with the reader's extension",
     [](const std::string& dir, const std::string& name) {
         const std::string path = dir + "/" + name;
         EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0);
         return path;
     }},
    {"a sparse file over every size limit that the repair would take",
     [](const std::string& dir, const std::string& name) {
         const std::string path = dir + "/" + name;
         reliability::WriteBytes(path, "BEGIN:IMAGES\n");
         const int fd = ::open(path.c_str(), O_WRONLY);
         EXPECT_GE(fd, 0);
         EXPECT_EQ(::ftruncate(fd, kOverEveryLimit), 0);
         ::close(fd);
         return path;
     }},
};

// What a reader answered: its result (0 for a refusal; qdconvert's exit status) and its reason
// (the last error; qdconvert's message).
struct Answer {
    long long result = -1;
    std::string why;
};

struct ReaderCase {
    const char* name;
    const char* extension;  // of the name the subject is made under
    bool program;           // qdconvert: a refusal is an exit status of 3 or 5 (never 0, nor 4)
    std::function<Answer(CQdDataManager& db, const std::string& path, const std::string& dir)> read;
};

Answer LastError(long long result) { return Answer{result, QdGetLastError()}; }

Answer ReadImage(const std::string& path)
{
    CQdImage image;
    const BOOL r = image.LoadImageByFile(CString(path.c_str()));
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0u);
    return LastError(r);
}

const ReaderCase kReaders[] = {
    {"ReadFile", ".3xqdg", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return LastError(ReadFile("", path.c_str())); }},
    {"LoadFile", ".3xqdg", false,
     [](CQdDataManager& db, const std::string& path, const std::string&) {
         int flags = 1;
         return LastError(db.LoadFile(path.c_str(), flags, 0, 0));
     }},
    // ReadFile with the loader made to fail at its entry: what happens is the repair's alone.
    {"the header repair", ".3xqdg", false,
     [](CQdDataManager&, const std::string& path, const std::string&) {
         QdFaultArm("CQdDataManager::LoadFile", 1);
         const int r = ReadFile("", path.c_str());
         EXPECT_EQ(QdFaultFired(), 1) << "the loader was not reached";
         QdFaultReset();
         return LastError(r);
     }},
    {"LoadImageByFile .png", ".png", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return ReadImage(path); }},
    {"LoadImageByFile .jpg", ".jpg", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return ReadImage(path); }},
    {"LoadImageByFile .bmp", ".bmp", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return ReadImage(path); }},
    {"DrawImage .png", ".png", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return LastError(DrawImage(1, 2, path.c_str())); }},
    {"DrawImage .jpg", ".jpg", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return LastError(DrawImage(1, 2, path.c_str())); }},
    {"DrawImage .bmp", ".bmp", false,
     [](CQdDataManager&, const std::string& path, const std::string&) { return LastError(DrawImage(1, 2, path.c_str())); }},
#ifdef RADEVAD_QDCONVERT
    {"qdconvert", ".3xqdg", true,
     [](CQdDataManager&, const std::string& path, const std::string& dir) {
         const ProgramOutcome o = RunQdconvert(path, dir + "/out.svg");
         return Answer{o.exitCode, o.err};
     }},
#endif
};

class OpeningPolicy : public ::testing::Test {
protected:
    void SetUp() override
    {
        QdFaultReset();
        g_DebugMode = 0;
        // Standard input: a pipe with its writer open and no data, so that reading it would wait
        // for ever.
        ASSERT_EQ(::pipe(m_stdinPipe), 0);
        m_savedStdin = ::dup(0);
        ASSERT_GE(m_savedStdin, 0);
        ASSERT_EQ(::dup2(m_stdinPipe[0], 0), 0);
    }
    void TearDown() override
    {
        QdFaultReset();
        DetachDrawManager();
        ::dup2(m_savedStdin, 0);
        ::close(m_savedStdin);
        ::close(m_stdinPipe[0]);
        ::close(m_stdinPipe[1]);
    }

    int m_stdinPipe[2] = {-1, -1};
    int m_savedStdin = -1;
};

TEST_F(OpeningPolicy, EveryReaderRefusesWhatIsNoRegularFileOrTooLargeAtOnce)
{
    ASSERT_EQ(std::size(kSubjects), 7u);
#ifdef RADEVAD_QDCONVERT
    ASSERT_EQ(std::size(kReaders), 10u);
#else
    ASSERT_EQ(std::size(kReaders), 9u);
#endif
    Watchdog watchdog(kHangBound);

    const std::string drawingDir = reliability::FreshFolder();
    const std::string snapshotDir = reliability::FreshFolder();
    CQdDataManager db;
    reliability::DrawEveryKind(db, drawingDir);
    const std::string before = reliability::Snapshot(db, snapshotDir + "/s.3xqdg");
    ASSERT_FALSE(before.empty());
    const std::size_t entities = db.GetEntityCount();
    const std::size_t live = QdLiveObjectCount();

    int answered = 0;
    for (std::size_t s = 0; s < std::size(kSubjects); ++s) {
        for (std::size_t r = 0; r < std::size(kReaders); ++r) {
            const Subject& subject = kSubjects[s];
            const ReaderCase& reader = kReaders[r];
            SCOPED_TRACE(std::string(reader.name) + " given " + subject.what);
            const std::string dir = reliability::FreshFolder();
            const std::string path = subject.make(dir, "subject" + std::string(reader.extension));
            const auto folderBefore = FolderState(dir);
            const std::int32_t lastId = reliability::LastIssued();
            AttachDrawManager(&db);
            QdClearLastError();

            Watchdog::Running(std::string(reader.name) + " given " + subject.what + " (" + path + ")");
            const Answer a = reader.read(db, path, dir);
            Watchdog::Running("the checks after it");
            ++answered;

            if (reader.program) {
                EXPECT_TRUE(a.result == 3 || a.result == 5) << "exit status " << a.result << ": " << a.why;
                EXPECT_EQ(a.why.rfind("qdconvert: ", 0), 0u) << a.why;
            } else {
                EXPECT_EQ(a.result, 0);
            }
            EXPECT_NE(a.why.find(path), std::string::npos) << "the reason does not name the file: " << a.why;
            EXPECT_EQ(FolderState(dir), folderBefore) << "something was written";
            EXPECT_EQ(db.GetEntityCount(), entities);
            EXPECT_EQ(QdLiveObjectCount(), live) << "an entity was left alive";
            EXPECT_EQ(reliability::LastIssued(), lastId + 1) << "an ID was issued";
            EXPECT_EQ(reliability::Snapshot(db, snapshotDir + "/s.3xqdg"), before) << "the database changed";
            if (HasFailure())
                return;
        }
    }
    EXPECT_EQ(answered, static_cast<int>(std::size(kSubjects) * std::size(kReaders)));
}

void CollectTrace(void* lines, const char* text) { static_cast<std::vector<std::string>*>(lines)->push_back(text); }

// The reasons name the operation and say what the file is, for each kind of refusal; the drawing
// loader's trace says it in the words it always had.
TEST_F(OpeningPolicy, EachRefusalSaysWhy)
{
    Watchdog watchdog(kHangBound);
    const std::string dir = reliability::FreshFolder();
    CQdDataManager db;
    struct Case {
        const char* why;  // after the path and ": "; the size limit's number follows "larger than "
        const char* traced;  // the drawing loader's reason
    };
    const Case cases[] = {
        {"it is a pipe, not a regular file", "not a regular file"},
        {"it is a device, not a regular file", "not a regular file"},
        {"it is a pipe, not a regular file", "not a regular file"},
        {"it is a folder, not a file", "not a regular file"},
        {"it is a pipe, not a regular file", "not a regular file"},
        {"it is a device, not a regular file", "not a regular file"},
        {"it is larger than ", "the file is larger than 2 GiB"},
    };
    ASSERT_EQ(std::size(cases), std::size(kSubjects));
    std::vector<std::string> trace;
    QdSetTraceSink(&CollectTrace, &trace);
    g_DebugMode = 1;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(kSubjects[i].what);
        const Case& c = cases[i];
        const bool tooLarge = std::strcmp(c.why, "it is larger than ") == 0;
        const std::string path = kSubjects[i].make(dir, "why" + std::to_string(i) + ".png");
        Watchdog::Running(std::string("LoadFile and LoadImageByFile given ") + kSubjects[i].what);

        QdClearLastError();
        trace.clear();
        int flags = 0;
        EXPECT_EQ(db.LoadFile(path.c_str(), flags, 0, 0), 0);
        EXPECT_EQ(std::string(QdGetLastError()),
                  "CQdDataManager::LoadFile: " + path + ": " + c.why +
                      (tooLarge ? std::to_string(kQdMaxDrawingFileBytes) + " bytes, the most a file of this kind may have"
                                : std::string()));
        EXPECT_EQ(trace, std::vector<std::string>{"CQdDataManager::LoadFile: \"" + path + "\" refused: " + c.traced + "\n"});

        QdClearLastError();
        trace.clear();
        CQdImage image;
        EXPECT_EQ(image.LoadImageByFile(CString(path.c_str())), 0);
        EXPECT_EQ(std::string(QdGetLastError()),
                  "CQdImage::LoadImageByFile: " + path + ": " + c.why +
                      (tooLarge ? std::to_string(kQdMaxPictureFileBytes) + " bytes, the most a file of this kind may have"
                                : std::string()));
        EXPECT_TRUE(trace.empty());
    }
    g_DebugMode = 0;
    QdSetTraceSink(nullptr, nullptr);
}

// The repair decides on the first line's 14 bytes: a file of almost 2 GiB (sparse) whose first
// line never ends is judged, and left alone, without reading it. Reading the whole line first
// would take 2 GiB of memory; the process's peak memory tells.
TEST_F(OpeningPolicy, TheRepairDecidesOnTheFirstBytes)
{
    Watchdog watchdog(kHangBound);
    const std::string dir = reliability::FreshFolder();
    struct Case {
        const char* what;
        const char* head;
    };
    const Case cases[] = {
        {"more on the opening line", "BEGIN:IMAGESX"},
        {"another first line", "6.94"},
        {"a short first line", "BEGIN:IMAGE"},
    };
    CQdDataManager db;
    AttachDrawManager(&db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/long.3xqdg";
        reliability::WriteBytes(path, c.head);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kQdMaxDrawingFileBytes) - 1), 0);
        const auto before = FolderState(dir);
        rusage usage {};
        ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
        const long peakBefore = usage.ru_maxrss;  // KiB
        Watchdog::Running(std::string("the repair given a long first line: ") + c.what);
        QdFaultArm("CQdDataManager::LoadFile", 1);  // the repair alone
        EXPECT_EQ(ReadFile("", path.c_str()), 0);
        EXPECT_EQ(QdFaultFired(), 1);
        QdFaultReset();
        ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
        EXPECT_LT(usage.ru_maxrss - peakBefore, 64L * 1024) << "KiB more at the peak";
        EXPECT_EQ(FolderState(dir), before) << "the file was rewritten";
        ::unlink(path.c_str());
    }
}

#ifdef RADEVAD_QDCONVERT
// qdconvert names the kinds of input it reads when given another, and says so when the output is
// a folder; neither run writes anything.
TEST_F(OpeningPolicy, QdconvertNamesTheKindsItReadsAndRefusesAFolderAsOutput)
{
    Watchdog watchdog(kHangBound);
    const std::string dir = reliability::FreshFolder();
    CQdDataManager db;
    ASSERT_EQ(db.WriteFile((dir + "/in.3xqdg").c_str(), 1, 0, 1), 1);
    reliability::WriteBytes(dir + "/in.dwg", "AC1032");
    reliability::WriteBytes(dir + "/in.txt", "");
    reliability::WriteBytes(dir + "/in", "");
    ASSERT_EQ(::mkdir((dir + "/folder.svg").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir + "/folder.svg").c_str(), (dir + "/link.dxf").c_str()), 0);
    struct Case {
        std::string input, output;
        int exitCode;
        std::string message;  // all that is written to standard error
    };
    const std::string kinds = "not a kind of file qdconvert reads (it reads .3xqdg, .dxf)";
    const Case cases[] = {
        {"in.dwg", "out.svg", 5, "in.dwg: " + kinds},
        {"in.txt", "out.svg", 5, "in.txt: " + kinds},
        {"in", "out.svg", 5, "in: " + kinds},
        {"in.3xqdg", "folder.svg", 6, "folder.svg: cannot write: it is a folder, not a file"},
        {"in.3xqdg", "link.dxf", 6, "link.dxf: cannot write: it is a symbolic link to a folder, not a file"},
    };
    const auto before = FolderState(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " to " + c.output);
        Watchdog::Running("qdconvert " + c.input + " " + c.output);
        const ProgramOutcome o = RunQdconvert(dir + "/" + c.input, dir + "/" + c.output);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.err, "qdconvert: " + dir + "/" + c.message + "\n");
        EXPECT_EQ(FolderState(dir), before);
        EXPECT_TRUE(reliability::ListFolder(dir + "/folder.svg").empty());
    }
    // The same input converts (the refusals above were the output's and the kinds').
    EXPECT_EQ(RunQdconvert(dir + "/in.3xqdg", dir + "/out.svg").exitCode, 0);
}
#endif

}  // namespace
