// Interrupted writes: every writer of a drawing file (SaveFile, over an old file and as a new
// one; ReadFile's repair; the export writers that qdconvert uses, for each format; the qdconvert
// program itself) is made to fail at every step of its writing, and must leave the old file byte
// for byte as it was (absent when it was absent) and no temporary file beside it. A writer that
// reports success has written exactly what it writes without a failure.
//
// Two ways of failing: the host's fault points (creating the temporary file, opening it, each
// write, the flush, the sync, the rename, the folder sync; each failing or throwing), and the
// system itself refusing to let a file grow past a size (RLIMIT_FSIZE, at many sizes), which
// reaches the writers that write through the C library or cairo, and the converter in a process
// of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "drawing_check.h"
#include "reliability_support.h"
#ifdef RADEVAD_HAVE_QDEXPORT
#include "export/qdexport.h"
#include "platform/fault.h"
#endif

namespace {

using reliability::FaultsPaused;
using test_support::kRepairHeader;

// While one exists, no file of this process may grow past limit bytes: a write beyond fails
// with EFBIG (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    sighandler_t m_oldHandler;
};

// One writer of one file: how to put the old file in place and how to run the write.
struct Writer {
    std::string name;
    std::string target;       // file name in the folder
    bool hasOld = true;       // an old file is there before the write
    std::string old;          // its bytes
    // Runs the write; true when the writer reports success (writers that report nothing, the
    // repair, always give true).
    std::function<bool()> run;
    bool reportsNothing = false;
    std::string reference;    // what a write without failures leaves
    bool exact = true;        // the writer's output is the same bytes each time
};

class InterruptedWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_DebugMode = 0;
        m_dir = reliability::FreshFolder();
        reliability::DrawEveryKind(m_db, m_dir);
        m_drawing = reliability::Snapshot(m_db, m_dir + "/make.3xqdg");
        const std::size_t begin = m_drawing.find("BEGIN:IMAGES");
        const std::size_t end = m_drawing.find("END:IMAGES");
        m_images = m_drawing.substr(begin, m_drawing.find('\n', end) + 1 - begin);
        // A file to repair that is long enough to be written in several pieces.
        m_toRepair = m_images;
        while (m_toRepair.size() < (std::size_t(3) << 20))
            m_toRepair += "; padding line that the repair keeps as it is\r\n";
        AttachDrawManager(&m_db);
    }
    void TearDown() override
    {
        QdFaultReset();
        DetachDrawManager();
    }

    // Adds enough entities that the host's writer hands its buffer to the file several times.
    void MakeLarge()
    {
        FaultsPaused paused;
        for (int i = 0; i < 30000; ++i) {
            QdLine line;
            line.m_ptStart = QdPoint(i, -i * 0.5);
            line.m_ptEnd = QdPoint(i * 0.25, i);
            m_db.AddToDatabase(&line, 1);
        }
        m_drawing = reliability::Snapshot(m_db, m_dir + "/make.3xqdg");
        ASSERT_GT(m_drawing.size(), std::size_t(1) << 21);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // SaveFile of the large drawing (MakeLarge) as drawing.3xqdg in the folder; the caller says
    // what stands there before.
    Writer LargeSaveFile(const char* name)
    {
        MakeLarge();
        Writer w;
        w.name = name;
        w.target = "drawing.3xqdg";
        w.run = [this] { return SaveFile((m_dir + "/").c_str(), "drawing") == 1; };
        return w;
    }

    // The fixture files the folder must hold besides the writer's target.
    std::set<std::string> Fixtures() const { return {"pic.png"}; }

    void PutOld(const Writer& w)
    {
        FaultsPaused paused;
        for (const std::string& name : reliability::ListFolder(m_dir))
            if (!Fixtures().count(name))
                std::remove(Path(name).c_str());
        if (w.hasOld)
            reliability::WriteBytes(Path(w.target), w.old);
    }

    // Checks the folder and the target after one write; describes what is wrong.
    std::string Verify(const Writer& w, bool reported, const std::string& how)
    {
        FaultsPaused paused;
        std::string problems;
        std::string now;
        const bool exists = reliability::ReadBytes(Path(w.target), now);
        for (const std::string& name : reliability::ListFolder(m_dir))
            if (name != w.target && !Fixtures().count(name))
                problems += "a stray file " + name + "; ";
        const bool isOld = w.hasOld ? exists && now == w.old : !exists;
        const bool isNew = exists && (w.exact ? now == w.reference : now.size() > 0 && now != w.old);
        if (w.reportsNothing) {
            if (!isOld && !isNew)
                problems += "the file is neither the old one nor the new one; ";
        } else if (reported) {
            if (!isNew)
                problems += "success was reported but the file is not what the writer writes; ";
        } else if (!isOld) {
            problems += w.hasOld ? "a failed write changed the old file; " : "a failed write left a file; ";
        }
        return problems.empty() ? std::string() : w.name + ", " + how + ": " + problems;
    }

    // Runs the writer once without failures to learn its output (and whether it is always the
    // same), then at every call position of every fault point it reaches, and under file size
    // limits from 0 up to its output's size. Returns the number of interrupted runs.
    int Interrupt(Writer& w)
    {
        PutOld(w);
        EXPECT_TRUE(w.run()) << w.name << " fails without a fault";
        EXPECT_TRUE(reliability::ReadBytes(Path(w.target), w.reference)) << w.name;
        PutOld(w);
        w.run();
        std::string second;
        reliability::ReadBytes(Path(w.target), second);
        w.exact = second == w.reference;
        EXPECT_NE(w.reference, w.old) << w.name << ": the test needs a new content that differs from the old";

        // Counting pass.
        PutOld(w);
        const std::vector<std::string> ops = reliability::FaultPoints();
        QdFaultStartCounting();
        w.run();
        std::vector<std::pair<std::string, int>> reached;
        for (const std::string& op : ops)
            if (int n = QdFaultCalls(op.c_str()))
                reached.emplace_back(op, n);
        QdFaultReset();

        int runs = 0;
        for (const auto& [op, calls] : reached) {
            for (int nth = 1; nth <= calls; ++nth) {
                for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
                    PutOld(w);
                    QdFaultArm(op.c_str(), nth, kind, false);
                    bool reported = false;
                    try {
                        reported = w.run();
                    } catch (const QdHostError&) {
                        reported = false;  // the host's error passed on: a failure reported
                    }
                    const bool fired = QdFaultFired() > 0;
                    QdFaultReset();
                    ++runs;
                    const std::string how = op + " call " + std::to_string(nth) +
                                            (kind == QdFaultKind::Fail ? " failing" : " throwing");
                    EXPECT_TRUE(fired) << w.name << ", " << how << ": the fault never fired";
                    const std::string problems = Verify(w, reported, how);
                    EXPECT_EQ(problems, "");
                    if (!problems.empty())
                        return runs;
                }
            }
        }

        // The system refusing to let the file grow: at sizes spread over the output and its ends.
        std::vector<rlim_t> limits = {0, 1, 2, 511, 512, 4095, 4096, 4097, 65536};
        const std::size_t size = w.reference.size();
        for (int k = 1; k < 24; ++k)
            limits.push_back(static_cast<rlim_t>(size * k / 24));
        limits.push_back(size > 0 ? size - 1 : 0);
        for (rlim_t limit : limits) {
            if (limit >= size)
                continue;
            PutOld(w);
            bool reported = false;
            {
                FileSizeLimit cap(limit);
                reported = w.run();
            }
            ++runs;
            const std::string problems = Verify(w, reported, "file size limited to " + std::to_string(limit));
            EXPECT_EQ(problems, "");
            if (!w.reportsNothing) {
                EXPECT_FALSE(reported) << w.name << ": success reported although the file could not grow to "
                                       << size << " bytes (limit " << limit << ")";
            }
            if (!problems.empty())
                return runs;
        }
        std::printf("interrupted writes: %s: %zu fault points reached, %d interrupted runs\n", w.name.c_str(),
                    reached.size(), runs);
        return runs;
    }

    std::string m_dir;
    CQdDataManager m_db;
    std::string m_drawing;
    std::string m_images;
    std::string m_toRepair;
};

const char kOldDrawing[] = "6.94\r\nan old drawing that must survive every failed write\r\n";

TEST_F(InterruptedWrites, SaveFileOverAnOldDrawing)
{
    Writer w = LargeSaveFile("SaveFile over an old file");
    w.old = kOldDrawing;
    Interrupt(w);
    EXPECT_EQ(w.reference, m_drawing);
}

TEST_F(InterruptedWrites, SaveFileOfANewDrawing)
{
    Writer w = LargeSaveFile("SaveFile of a new file");
    w.hasOld = false;
    Interrupt(w);
}

TEST_F(InterruptedWrites, ReadFileRepairingAFile)
{
    Writer w;
    w.name = "ReadFile's repair";
    w.target = "images";
    w.old = m_toRepair;
    w.reportsNothing = true;
    w.run = [this] {
        ReadFile((m_dir + "/").c_str(), "images");
        return true;
    };
    Interrupt(w);
    // What the repair writes without failures: the header and the whole old content.
    EXPECT_EQ(w.reference, kRepairHeader + m_toRepair);
}

#ifdef RADEVAD_HAVE_QDEXPORT
// The write path of qdconvert: the drawing read, then written by the writer of the output's
// extension.
class InterruptedExports : public InterruptedWrites, public ::testing::WithParamInterface<const char*> {};

TEST_P(InterruptedExports, EachFormat)
{
    Writer w;
    w.name = std::string("export as ") + GetParam();
    w.target = std::string("out") + GetParam();
    w.old = "old output that must survive every failed write\n";
    w.run = [this, &w] { return QdExportByExtension(m_db, Path(w.target).c_str()) == 1; };
    Interrupt(w);
}

INSTANTIATE_TEST_SUITE_P(Formats, InterruptedExports, ::testing::Values(".dxf", ".svg", ".pdf", ".png", ".3xqdg"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });
#endif

#ifdef RADEVAD_QDCONVERT
// Runs qdconvert input output in a process of its own, no file of which may grow past limit
// bytes (0: no limit). Returns its exit status, -1 when it did not exit normally.
int RunQdconvert(const std::string& input, const std::string& output, rlim_t limit)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (limit) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r;
            getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &r);
        }
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 2);
        execl(RADEVAD_QDCONVERT, "qdconvert", input.c_str(), output.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The converter as a program: a bad input and a write cut short by the system both leave the old
// output as it was, with no temporary file beside it; a whole conversion replaces it.
TEST_F(InterruptedWrites, QdconvertProgram)
{
    reliability::WriteBytes(Path("input.3xqdg"), m_drawing);
    reliability::WriteBytes(Path("bad.3xqdg"), m_drawing.substr(0, m_drawing.size() / 3));
    const std::string old = "old output\n";
    int runs = 0;
    for (const char* ext : {".dxf", ".svg", ".pdf", ".png", ".3xqdg"}) {
        const std::string out = Path(std::string("out") + ext);
        const bool dxf = std::string(ext) == ".dxf";  // its picture is written beside it
        auto folderIsClean = [&] {
            std::vector<std::string> names = reliability::ListFolder(m_dir);
            std::vector<std::string> want = {"bad.3xqdg", "input.3xqdg", std::string("out") + ext, "pic.png"};
            if (dxf)
                want.push_back("out-pic.png");
            std::sort(want.begin(), want.end());
            return names == want;
        };
        // The whole conversion, for the size of its output.
        reliability::WriteBytes(out, old);
        ASSERT_EQ(RunQdconvert(Path("input.3xqdg"), out, 0), 0) << ext;
        std::string converted;
        ASSERT_TRUE(reliability::ReadBytes(out, converted));
        ASSERT_NE(converted, old);
        EXPECT_TRUE(folderIsClean()) << ext;

        reliability::WriteBytes(out, old);
        EXPECT_EQ(RunQdconvert(Path("bad.3xqdg"), out, 0), 4) << ext << ": a bad input";
        std::string now;
        EXPECT_TRUE(reliability::ReadBytes(out, now) && now == old) << ext << ": a bad input changed the output";
        EXPECT_TRUE(folderIsClean()) << ext;

        for (int k = 0; k < 12; ++k) {
            const rlim_t limit = static_cast<rlim_t>(1 + converted.size() * k / 12);
            if (limit >= converted.size())
                continue;
            reliability::WriteBytes(out, old);
            const int status = RunQdconvert(Path("input.3xqdg"), out, limit);
            ++runs;
            EXPECT_NE(status, 0) << ext << ": success although the output could not grow past " << limit;
            EXPECT_TRUE(reliability::ReadBytes(out, now) && now == old)
                << ext << ", limit " << limit << ": the old output changed (status " << status << ")";
            EXPECT_TRUE(folderIsClean()) << ext << ", limit " << limit << ": a stray file";
        }
        std::remove(out.c_str());
        if (dxf)
            std::remove(Path("out-pic.png").c_str());
    }
    std::printf("interrupted writes: qdconvert: %d interrupted runs\n", runs);
}
#endif

}  // namespace
