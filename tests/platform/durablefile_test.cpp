// Tests of durable file replacement, including every injected failure.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "file_helpers.h"
#include "platform/afx.h"
#include "platform/fault.h"

namespace {

// Each test starts in an empty folder of its own, so the tests can compare the complete list of
// entries and notice any file left behind.
class DurableFileTest : public TempDirTest {};

TEST_F(DurableFileTest, TempPathIsANewFileBesideTheTarget)
{
    std::string target = Path("drawing.3xqdg");
    CString a = QdTempPathBeside(target.c_str());
    // The first call has already created its file, so the second has to find another name for the
    // same target.
    CString b = QdTempPathBeside(target.c_str());
    ASSERT_FALSE(a.IsEmpty());
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Left(static_cast<int>(target.size()) + 4).str(), target + ".tmp");
    // The name is the target's path, ".tmp" and six more characters: 4 + 6 = 10.
    EXPECT_EQ(a.GetLength(), static_cast<int>(target.size()) + 10);
    EXPECT_TRUE(Exists(a.str()));
    EXPECT_EQ(ReadBytes(a.str()), "");
    EXPECT_FALSE(Exists(target));

    EXPECT_TRUE(QdTempPathBeside(Path("no/such/folder/x").c_str()).IsEmpty());
    EXPECT_TRUE(QdTempPathBeside("").IsEmpty());
    EXPECT_TRUE(QdTempPathBeside(nullptr).IsEmpty());
    QdFaultArm("QdFile::Temp", 1);
    EXPECT_TRUE(QdTempPathBeside(target.c_str()).IsEmpty());
}

TEST_F(DurableFileTest, TempFileTakesTheTargetsPermissions)
{
    std::string target = Path("drawing.3xqdg");
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    CString temp = QdTempPathBeside(target.c_str());
    struct stat st;
    ASSERT_EQ(::stat(temp, &st), 0);
    // The mask removes the file type from st_mode and leaves the permission bits. The temporary
    // file takes the target's place later, so its mode is the one the drawing ends up with.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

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
        out.Close();
        EXPECT_TRUE(QdDurableReplace(temp, target.c_str()));
        // The "\n" written in text mode is stored as "\r\n", and the replacement keeps those bytes
        // unchanged.
        EXPECT_EQ(ReadBytes(target), "new content\r\n");
        EXPECT_EQ(Entries(), std::vector<std::string>{"drawing.3xqdg"}) << "targetExists " << targetExists;
        // Clears the target, so the second round really starts without one.
        QdRemoveFile(target.c_str());
    }
}

TEST_F(DurableFileTest, ReplacingThroughALinkKeepsTheLinkAndUpdatesTheFileItNames)
{
    std::string real = Path("real.3xqdg");
    std::string link = Path("link.3xqdg");
    WriteBytes(real, "old");
    // A relative link is resolved from the folder the link is in, not from the program's working
    // folder.
    ASSERT_EQ(::symlink("real.3xqdg", link.c_str()), 0);  // relative, as users make them

    CString temp = QdTempPathBeside(link.c_str());
    ASSERT_FALSE(temp.IsEmpty());
    // The temporary file is named after the file the link leads to. Replacing the link's own name
    // would leave the real file with its old content.
    EXPECT_EQ(temp.Left(static_cast<int>(real.size()) + 4).str(), real + ".tmp");
    WriteBytes(temp.str(), "new");
    ASSERT_TRUE(QdDurableReplace(temp, link.c_str()));

    struct stat st;
    // lstat looks at the link itself; stat would follow it and report a regular file in its place.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(real), "new");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.3xqdg", "real.3xqdg"}));
}

TEST_F(DurableFileTest, EveryFailureLeavesTheTargetAsItWas)
{
    const char* points[] = {"QdFile::Sync", "QdFile::Rename", "QdFile::SyncDir"};
    // Line ends, 0x1A and a zero byte are what text handling would alter or stop at, so restoring
    // them needs an exact copy. The first part is 13 bytes long and the zero makes 14.
    const std::string oldBytes = std::string("old\r\ncontent\x1A", 13) + std::string(1, '\0');
    // Three points, two kinds of fault, with and without a target, make 12 cases.
    for (const char* point : points) {
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            for (bool targetExists : {true, false}) {
                std::string target = Path("drawing.3xqdg");
                // An earlier round may have left a target behind. The result is ignored because
                // there may be nothing to remove.
                QdRemoveFile(target.c_str());
                if (targetExists)
                    WriteBytes(target, oldBytes);
                CString temp = QdTempPathBeside(target.c_str());
                ASSERT_FALSE(temp.IsEmpty());
                WriteBytes(temp.str(), "new content");

                QdFaultArm(point, 1, kind);
                // In the throwing cases the exception must not leave this call; the caller gets
                // FALSE as for a plain failure.
                BOOL ok = QdDurableReplace(temp, target.c_str());
                int fired = QdFaultFired();
                QdFaultReset();

                std::string what = std::string(point) + (kind == QdFaultKind::Throw ? " throw" : " fail") +
                                   (targetExists ? ", target exists" : ", no target");
                EXPECT_FALSE(ok) << what;
                // Shows that the replacement really reached the armed point. Without this a
                // failure for another reason would pass too.
                EXPECT_EQ(fired, 1) << what;
                EXPECT_FALSE(Exists(temp.str())) << what;
                if (targetExists) {
                    EXPECT_EQ(ReadBytes(target), oldBytes) << what;
                    EXPECT_EQ(Entries(), std::vector<std::string>{"drawing.3xqdg"}) << what;
                } else {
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
    // Counting starts once the temporary file exists, so only the calls made by the replacement
    // are counted.
    QdFaultStartCounting();
    EXPECT_TRUE(QdDurableReplace(temp, target.c_str()));
    EXPECT_EQ(QdFaultCalls("QdFile::Sync"), 1);
    EXPECT_EQ(QdFaultCalls("QdFile::Rename"), 1);
    EXPECT_EQ(QdFaultCalls("QdFile::SyncDir"), 1);
}

TEST_F(DurableFileTest, BadArguments)
{
    EXPECT_FALSE(QdSyncFile(Path("missing").c_str()));
    EXPECT_FALSE(QdSyncFile(nullptr));
    std::string target = Path("t");
    WriteBytes(target, "x");
    EXPECT_TRUE(QdSyncFile(target.c_str()));
    // A missing source must fail without touching the target, which still holds "x" afterwards.
    EXPECT_FALSE(QdDurableReplace(Path("missing").c_str(), target.c_str()));
    EXPECT_EQ(ReadBytes(target), "x");
    CString temp = QdTempPathBeside(target.c_str());
    EXPECT_FALSE(QdDurableReplace(temp, nullptr));
    EXPECT_FALSE(Exists(temp.str())) << "a failed replace removes its temporary file";
    EXPECT_FALSE(QdDurableReplace(nullptr, target.c_str()));
    EXPECT_FALSE(QdRemoveFile(Path("missing").c_str()));
    EXPECT_TRUE(QdRemoveFile(target.c_str()));
    EXPECT_FALSE(Exists(target));
}

}  // namespace
