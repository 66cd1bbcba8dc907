// Tests of durable file replacement: what may be replaced, temporary names, links, and every
// injected failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_helpers.h"
#include "platform/afx.h"
#include "platform/fault.h"
#include "support/odd_targets.h"

namespace {

// Checks the replacement of a file by way of a temporary one, on real files in the folder that
// each test gets from its fixture. The path under test is the same throughout: a temporary file is
// made beside the target, filled, and then put in the target's place or removed. Some tests take
// these steps by hand with QdTempPathBeside and QdDurableReplace; others hand QdReplaceFile a body
// that does the writing. Armed faults are state shared by the calls, so a test arms one just
// before the call it is meant for. Listing the folder afterwards shows whether a temporary file
// was left behind.
class DurableFileTest : public TempDirTest {};

// The call creates the file as well as naming it, so a second call for the same target must give
// another name while the first file is still there.
TEST_F(DurableFileTest, TempPathIsANewFileBesideTheTarget)
{
    std::string target = Path("drawing.3xqdg");
    CString a = QdTempPathBeside(target.c_str());
    CString b = QdTempPathBeside(target.c_str());
    ASSERT_FALSE(a.IsEmpty());
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_NE(a, b);
    // ".radevad-", eight letters or digits, ".tmp": the same length whatever the target's name.
    const std::string prefix = Path(".radevad-");
    EXPECT_EQ(a.Left(static_cast<int>(prefix.size())).str(), prefix);
    EXPECT_EQ(a.GetLength(), static_cast<int>(prefix.size()) + 12);
    EXPECT_EQ(a.Right(4).str(), ".tmp");
    EXPECT_TRUE(Exists(a.str()));
    EXPECT_EQ(ReadBytes(a.str()), "");
    EXPECT_FALSE(Exists(target));

    // A missing folder, an empty name and a null name all give an empty path, which is how callers
    // recognise failure.
    EXPECT_TRUE(QdTempPathBeside(Path("no/such/folder/x").c_str()).IsEmpty());
    EXPECT_TRUE(QdTempPathBeside("").IsEmpty());
    EXPECT_TRUE(QdTempPathBeside(nullptr).IsEmpty());
    // The same target worked above, so only the armed fault can explain the empty result here.
    QdFaultArm("QdFile::Temp", 1);
    EXPECT_TRUE(QdTempPathBeside(target.c_str()).IsEmpty());
}

// A name as long as a folder entry may be (255 bytes) is written and replaced like any other:
// the temporary name does not grow with it.
TEST_F(DurableFileTest, TheLongestNameIsWrittenAndReplaced)
{
    for (std::size_t length : {std::size_t(245), std::size_t(246), std::size_t(254), std::size_t(255)}) {
        SCOPED_TRACE(length);
        // The suffix takes 6 bytes, so a length of 255 means 249 letters plus ".3xqdg".
        const std::string name = std::string(length - 6, 'n') + ".3xqdg";
        const std::string target = Path(name);
        // The first pass creates the target and the second replaces it, so both cases run at each
        // length.
        for (const char* content : {"first", "second"}) {
            std::string why;
            ASSERT_TRUE(QdReplaceFile(target.c_str(), [&](const char* temp, std::string&) {
                WriteBytes(temp, content);
                return true;
            }, &why)) << why;
            EXPECT_EQ(ReadBytes(target), content);
            EXPECT_EQ(Entries(), std::vector<std::string>{name});
        }
        QdRemoveFile(target.c_str());
    }
    // One byte more is the system's refusal, not the writer's.
    std::string why;
    // The body succeeds without writing anything, so the refusal can only come from the 256-byte
    // name.
    EXPECT_FALSE(QdReplaceFile(Path(std::string(256, 'n')).c_str(), [](const char*, std::string&) { return true; }, &why));
    EXPECT_EQ(why, "File name too long");
    EXPECT_TRUE(Entries().empty());
}

// The temporary file is what ends up under the target's name, so it must already carry the
// target's mode or a replacement would change who can read the drawing.
TEST_F(DurableFileTest, TempFileTakesTheTargetsPermissions)
{
    std::string target = Path("drawing.3xqdg");
    WriteBytes(target, "old");
    // chmod is not subject to the umask, so the expected mode is exactly 0640 wherever the test
    // runs.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    CString temp = QdTempPathBeside(target.c_str());
    struct stat st;
    ASSERT_EQ(::stat(temp, &st), 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Walks the steps by hand, first over an existing file and then with no target at all.
TEST_F(DurableFileTest, ReplaceInstallsTheNewContent)
{
    for (bool targetExists : {true, false}) {
        std::string target = Path("drawing.3xqdg");
        if (targetExists)
            WriteBytes(target, "old content\r\n");
        CString temp = QdTempPathBeside(target.c_str());
        CStdioFile out;
        ASSERT_TRUE(out.Open(temp, CFile::modeCreate | CFile::modeWrite));
        out.WriteString("new content\n");
        // Closing first gets buffered text into the file before it is moved into place.
        out.Close();
        EXPECT_TRUE(QdDurableReplace(temp, target.c_str()));
        // The text-mode file stores the "\n" written above as "\r\n"; ReadBytes opens in binary
        // and so sees both bytes.
        EXPECT_EQ(ReadBytes(target), "new content\r\n");
        EXPECT_EQ(Entries(), std::vector<std::string>{"drawing.3xqdg"}) << "targetExists " << targetExists;
        QdRemoveFile(target.c_str());
    }
}

// A rename onto the link's own name would turn the link into a plain file and leave the real
// drawing old, so the link has to be followed first.
TEST_F(DurableFileTest, ReplacingThroughALinkKeepsTheLinkAndUpdatesTheFileItNames)
{
    ASSERT_EQ(::mkdir(Path("real").c_str(), 0700), 0);
    std::string real = Path("real/real.3xqdg");
    std::string link = Path("link.3xqdg");
    std::string chain = Path("chain.3xqdg");
    WriteBytes(real, "old");
    // A relative link is resolved from the folder that holds the link, not from the working folder
    // of the process.
    ASSERT_EQ(::symlink("real/real.3xqdg", link.c_str()), 0);  // relative, as users make them
    ASSERT_EQ(::symlink("link.3xqdg", chain.c_str()), 0);      // a link to a link

    // The temporary file is made beside the file the link names, in its folder.
    CString temp = QdTempPathBeside(link.c_str());
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp.Left(static_cast<int>(Path("real/.radevad-").size())).str(), Path("real/.radevad-"));
    WriteBytes(temp.str(), "new");
    ASSERT_TRUE(QdDurableReplace(temp, link.c_str()));
    EXPECT_EQ(ReadBytes(real), "new");

    std::string why;
    ASSERT_TRUE(QdReplaceFile(chain.c_str(), [&](const char* t, std::string&) {
        WriteBytes(t, "newer");
        return true;
    }, &why)) << why;
    EXPECT_EQ(ReadBytes(real), "newer");
    for (const std::string& l : {link, chain}) {
        struct stat st;
        // lstat describes the link itself; stat would follow it and report the regular file behind
        // it.
        ASSERT_EQ(::lstat(l.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << l;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"chain.3xqdg", "link.3xqdg", "real"}));
    std::string resolved;
    EXPECT_EQ(QdReplaceRefusal(chain.c_str(), &resolved), "");
    // The temporary folder's own path may run through links, so the expected value is made
    // canonical too. With a null buffer realpath allocates the result, which is freed below.
    char* canonical = ::realpath(real.c_str(), nullptr);
    ASSERT_NE(canonical, nullptr);
    EXPECT_EQ(resolved, canonical);
    std::free(canonical);
}

// What is not a regular file, or a link to one, is refused with its reason before anything is
// written, and left as it was: the body is never called, no temporary file is made.
TEST_F(DurableFileTest, WhatIsNoRegularFileIsRefusedAndLeftAsItWas)
{
    const std::vector<odd_targets::OddTarget>& targets = odd_targets::OddTargets();
    ASSERT_EQ(targets.size(), 9u);
    int made = 0;
    for (const odd_targets::OddTarget& t : targets) {
        SCOPED_TRACE(t.what);
        const std::string name = "t" + std::to_string(made++);
        if (!odd_targets::MakeOddTarget(t, m_dir, name)) {
            EXPECT_TRUE(t.device) << "only a device node may be beyond this process's rights";
            continue;
        }
        // Taken once the odd target exists, so that any difference later comes from the calls
        // under test.
        const auto before = odd_targets::FolderState(m_dir);
        const std::string target = Path(name);
        EXPECT_EQ(QdReplaceRefusal(target.c_str()), t.reason);
        bool called = false;
        std::string why;
        // The assignment also yields true: were the body called, it would record that and report
        // success.
        EXPECT_FALSE(QdReplaceFile(target.c_str(), [&](const char*, std::string&) { return called = true; }, &why));
        EXPECT_FALSE(called);
        EXPECT_EQ(why, t.reason);
        EXPECT_TRUE(QdTempPathBeside(target.c_str()).IsEmpty());
        EXPECT_EQ(odd_targets::FolderState(m_dir), before);
    }
    // The skip comes after the loop, so the targets that could be made have been checked by then.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the device node cases need root";
}

// The target is checked again just before the rename: what was put there in between is not
// replaced either.
TEST_F(DurableFileTest, ATargetThatChangesMeanwhileIsNotReplaced)
{
    const std::string target = Path("t.dxf");
    std::string why;
    // Nothing has the target's name at first, so the body gets to run; the pipe it makes there
    // must then be noticed before the new file is installed.
    EXPECT_FALSE(QdReplaceFile(target.c_str(), [&](const char* temp, std::string&) {
        WriteBytes(temp, "new");
        EXPECT_EQ(::mkfifo(target.c_str(), 0600), 0);  // another program's doing
        return true;
    }, &why));
    EXPECT_EQ(why, "it is a pipe, not a regular file");
    struct stat st;
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The pipe is the sole entry left, so the refused temporary file was removed.
    EXPECT_EQ(Entries(), std::vector<std::string>{"t.dxf"});
}

// Each failure of a replacing write says which step failed; the body's own reason passes
// through, and a throw counts as a failure with its message.
TEST_F(DurableFileTest, ReplaceFileReportsEachFailureAndLeavesNoTemporaryFile)
{
    const std::string target = Path("d.svg");
    WriteBytes(target, "old");
    struct Case {
        const char* what;
        const char* fault;  // armed once, or null
        std::function<bool(const char*, std::string&)> body;
        std::string why;
    };
    const auto writes = [this](const char* temp, std::string&) {
        WriteBytes(temp, "new");
        return true;
    };
    // Rows with a fault use a body that succeeds, and rows without one fail in the body, so each
    // row has a single cause of failure.
    const Case cases[] = {
        {"no temporary file", "QdFile::Temp", writes, "no temporary file can be made beside it"},
        {"the body fails", nullptr, [](const char*, std::string& e) { e = "the disk is full"; return false; },
         "the disk is full"},
        {"the body fails silently", nullptr, [](const char*, std::string&) { return false; }, "writing failed"},
        {"the body throws", nullptr, [](const char*, std::string&) -> bool { throw std::runtime_error("thrown"); },
         "thrown"},
        {"the sync fails", "QdFile::Sync", writes, "the new file cannot be put in place"},
        {"the rename fails", "QdFile::Rename", writes, "the new file cannot be put in place"},
        {"the folder sync fails", "QdFile::SyncDir", writes,
         "the new file cannot be put in place: its folder cannot be synced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault)
            QdFaultArm(c.fault, 1);
        std::string why;
        EXPECT_FALSE(QdReplaceFile(target.c_str(), c.body, &why));
        // Disarms before the files are examined, so a fault that did not fire cannot reach the
        // next row.
        QdFaultReset();
        EXPECT_EQ(why, c.why);
        // This holds for the folder sync row as well: the new content must not stay when that step
        // fails.
        EXPECT_EQ(ReadBytes(target), "old");
        EXPECT_EQ(Entries(), std::vector<std::string>{"d.svg"});
    }
    std::string why;
    EXPECT_FALSE(QdReplaceFile("", writes, &why));
    EXPECT_EQ(why, "no file name");
    EXPECT_FALSE(QdReplaceFile(nullptr, writes, &why));
    EXPECT_FALSE(QdReplaceFile(Path("no/such/folder/x").c_str(), writes, &why));
    // A real system error adds its text in brackets; the injected failure in the table gives the
    // same reason without it.
    EXPECT_EQ(why, "no temporary file can be made beside it (No such file or directory)");
}

// Runs three steps, two kinds of fault and a target present or absent, twelve combinations in all.
// A thrown fault must also come back as a false result, since an exception that escaped would fail
// the test.
TEST_F(DurableFileTest, EveryFailureLeavesTheTargetAsItWas)
{
    const char* points[] = {"QdFile::Sync", "QdFile::Rename", "QdFile::SyncDir"};
    // Thirteen bytes and a final null, 14 in all: line ends, 0x1A and a null are what text or C
    // string handling could alter or cut short.
    const std::string oldBytes = std::string("old\r\ncontent\x1A", 13) + std::string(1, '\0');
    for (const char* point : points) {
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            for (bool targetExists : {true, false}) {
                std::string target = Path("drawing.3xqdg");
                // Clears what the previous pass left; the result is ignored because the first pass
                // has nothing to remove.
                QdRemoveFile(target.c_str());
                if (targetExists)
                    WriteBytes(target, oldBytes);
                CString temp = QdTempPathBeside(target.c_str());
                ASSERT_FALSE(temp.IsEmpty());
                WriteBytes(temp.str(), "new content");

                QdFaultArm(point, 1, kind);
                BOOL ok = QdDurableReplace(temp, target.c_str());
                int fired = QdFaultFired();
                QdFaultReset();

                std::string what = std::string(point) + (kind == QdFaultKind::Throw ? " throw" : " fail") +
                                   (targetExists ? ", target exists" : ", no target");
                EXPECT_FALSE(ok) << what;
                // One firing proves that the replacement reached this step, so the false result is
                // not due to some other failure.
                EXPECT_EQ(fired, 1) << what;
                EXPECT_FALSE(Exists(temp.str())) << what;
                if (targetExists) {
                    EXPECT_EQ(ReadBytes(target), oldBytes) << what;
                    EXPECT_EQ(Entries(), std::vector<std::string>{"drawing.3xqdg"}) << what;
                } else {
                    // With no earlier file to return to, the name must be free again, even if the
                    // new file had already been given it.
                    EXPECT_FALSE(Exists(target)) << what;
                    EXPECT_TRUE(Entries().empty()) << what;
                }
            }
        }
    }
}

TEST_F(DurableFileTest, ReplaceSyncsTheFileAndTheFolder)
{
    std::string target = Path("drawing.3xqdg");
    CString temp = QdTempPathBeside(target.c_str());
    // Counting starts after the temporary file is made, so the counts below belong to the
    // replacement alone.
    QdFaultStartCounting();
    EXPECT_TRUE(QdDurableReplace(temp, target.c_str()));
    EXPECT_EQ(QdFaultCalls("QdFile::Sync"), 1);
    EXPECT_EQ(QdFaultCalls("QdFile::Rename"), 1);
    EXPECT_EQ(QdFaultCalls("QdFile::SyncDir"), 1);
}

// Missing files and null names must give false and leave an existing target untouched.
TEST_F(DurableFileTest, BadArguments)
{
    EXPECT_FALSE(QdSyncFile(Path("missing").c_str()));
    EXPECT_FALSE(QdSyncFile(nullptr));
    std::string target = Path("t");
    WriteBytes(target, "x");
    EXPECT_TRUE(QdSyncFile(target.c_str()));
    EXPECT_FALSE(QdDurableReplace(Path("missing").c_str(), target.c_str()));
    EXPECT_EQ(ReadBytes(target), "x");
    CString temp = QdTempPathBeside(target.c_str());
    // With no target to replace, the call still disposes of the temporary file it was given.
    EXPECT_FALSE(QdDurableReplace(temp, nullptr));
    EXPECT_FALSE(Exists(temp.str())) << "a failed replace removes its temporary file";
    EXPECT_FALSE(QdDurableReplace(nullptr, target.c_str()));
    EXPECT_FALSE(QdRemoveFile(Path("missing").c_str()));
    EXPECT_TRUE(QdRemoveFile(target.c_str()));
    EXPECT_FALSE(Exists(target));
}

}  // namespace
