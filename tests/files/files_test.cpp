// Saving and reading drawing files, and the repair of text drawing files that start with their
// images section.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "radevad/radevad.h"
#include "support/gbk.h"
#include "support/repair_header.h"

namespace {

using namespace std::string_literals;

using test_support::kRepairHeader;

class FilesTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        std::string tmpl = ::testing::TempDir() + "radevad-files-XXXXXX";
        ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr);
        m_dir = tmpl + "/";
    }
    void TearDown() override
    {
        for (const std::string& f : Files())
            std::remove((m_dir + f).c_str());
        ::rmdir(m_dir.c_str());
        DrawingTest::TearDown();
    }

    const std::string& Dir() const { return m_dir; }
    std::string PathOf(const std::string& name) const { return m_dir + name; }

    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(PathOf(name), std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good());
    }
    std::string ReadBytes(const std::string& name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in the folder (or in its subfolder sub, "name/").
    std::set<std::string> Files(const std::string& sub = "") const
    {
        std::set<std::string> names;
        if (DIR* d = ::opendir((m_dir + sub).c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    names.insert(n);
            }
            ::closedir(d);
        }
        return names;
    }
    // Sets the file's modification time well into the past, and returns it as read back.
    timespec AgeFile(const std::string& name)
    {
        timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        EXPECT_EQ(::utimes(PathOf(name).c_str(), times), 0);
        return MTime(name);
    }
    timespec MTime(const std::string& name) const
    {
        struct stat st {};
        EXPECT_EQ(::stat(PathOf(name).c_str(), &st), 0);
        return st.st_mtim;
    }

private:
    std::string m_dir;
};

void ExpectSameTime(const timespec& a, const timespec& b)
{
    EXPECT_EQ(a.tv_sec, b.tv_sec);
    EXPECT_EQ(a.tv_nsec, b.tv_nsec);
}

const std::string kImagesOnly = "BEGIN:IMAGES\r\nEND:IMAGES\r\n";

TEST_F(FilesTest, RepairPutsTheHeaderInFrontOfAnImagesSection)
{
    WriteBytes("a.3xqdg", kImagesOnly);
    const int result = ReadFile(Dir().c_str(), "a.3xqdg");
    EXPECT_EQ(ReadBytes("a.3xqdg"), kRepairHeader + kImagesOnly);
    // The header and an images section alone make a valid drawing.
    EXPECT_NE(result, 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"a.3xqdg"}));
    EXPECT_TRUE(TraceLines().empty());

    // Line 17 is the old first line; a second read leaves the file byte for byte and untouched.
    const std::string repaired = ReadBytes("a.3xqdg");
    const timespec aged = AgeFile("a.3xqdg");
    ReadFile(Dir().c_str(), "a.3xqdg");
    EXPECT_EQ(ReadBytes("a.3xqdg"), repaired);
    ExpectSameTime(MTime("a.3xqdg"), aged);
}

TEST_F(FilesTest, RepairKeepsEveryByteAndEndsLinesWithCrLf)
{
    // Lower-case opening line, a lone LF, a lone CR, 0x1A and a NUL with text after them, and a
    // last line without a line end.
    const std::string body = "begin:images\nline two\r\nx\ry\x1A" "after\x1A\0nul\n\x1A\r\nlast"s;
    const std::string expected =
        "begin:images\r\nline two\r\nx\ry\x1A" "after\x1A\0nul\r\n\x1A\r\nlast"s;
    WriteBytes("b.txt", body);
    ReadFile(Dir().c_str(), "b.txt");
    EXPECT_EQ(ReadBytes("b.txt"), kRepairHeader + expected);
    EXPECT_EQ(Files(), (std::set<std::string>{"b.txt"}));
}

TEST_F(FilesTest, OnlyAnExactOpeningLineIsRepaired)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string repairedBody;  // empty: not repaired
    };
    const Case cases[] = {
        {"upper", "BEGIN:IMAGES\nEND:IMAGES\n", "BEGIN:IMAGES\r\nEND:IMAGES\r\n"},
        {"mixed", "Begin:Images\r\n", "Begin:Images\r\n"},
        {"alone", "BEGIN:IMAGES", "BEGIN:IMAGES"},
        {"blank", "BEGIN:IMAGES \r\nEND:IMAGES\r\n", ""},
        {"leading", " BEGIN:IMAGES\r\n", ""},
        {"header", kRepairHeader + kImagesOnly, ""},
        {"empty", "", ""},
        {"other", "6.94\nBEGIN:IMAGES\n", ""},
        {"gbk", Gbk(u8"BEGIN:IMAGES图") + "\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, c.bytes);
        const timespec aged = AgeFile(c.name);
        ReadFile(Dir().c_str(), c.name);
        if (!c.repairedBody.empty()) {
            EXPECT_EQ(ReadBytes(c.name), kRepairHeader + c.repairedBody);
        } else {
            EXPECT_EQ(ReadBytes(c.name), c.bytes);
            ExpectSameTime(MTime(c.name), aged);
        }
    }
    EXPECT_EQ(Files().size(), sizeof cases / sizeof cases[0]);
}

// A repair that cannot be written leaves the original as it was, and ReadFile says why: the
// repair's failure, not the loader's refusal of the unrepaired first line.
TEST_F(FilesTest, AFailedRepairLeavesTheOriginalAsItWas)
{
    struct Case {
        const char* op;
        int nth;
        const char* why;  // in the reason, after "... needs the version header in front, but "
    };
    const Case cases[] = {
        {"QdFile::Temp", 1, "no temporary file can be made beside it"},
        {"CStdioFile::Write", 1, "write failed"},
        {"CStdioFile::Write", 3, "write failed"},
        {"CStdioFile::Write", 5, "write failed"},
        {"CStdioFile::Flush", 1, "flush failed"},
        {"QdFile::Sync", 1, "the new file cannot be put in place"},
        {"QdFile::Rename", 1, "the new file cannot be put in place"},
        {"CStdioFile::Read", 2, "read failed"},
        {"CStdioFile::Open", 1, "it cannot be opened for writing (injected fault)"},
    };
    const std::string original = "BEGIN:IMAGES\nEND:IMAGES\n\x1Atail"s;
    const std::string head = "ReadFile: \"" + PathOf("c.3xqdg") +
                             "\" cannot be repaired: it begins with its images section and needs the version header in "
                             "front, but ";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " #" << c.nth);
        WriteBytes("c.3xqdg", original);
        QdFaultArm(c.op, c.nth);
        EXPECT_EQ(ReadFile(Dir().c_str(), "c.3xqdg"), 0);
        EXPECT_EQ(QdFaultFired(), 1);
        QdFaultReset();
        const std::string why = GetLastErrorText();
        EXPECT_EQ(why.rfind(head, 0), 0u) << why;
        EXPECT_NE(why.find(c.why, head.size()), std::string::npos) << why;
        EXPECT_EQ(ReadBytes("c.3xqdg"), original);
        EXPECT_EQ(Files(), (std::set<std::string>{"c.3xqdg"}));
    }
    // A first line that cannot be read tells the repair nothing: the loader's reason stands.
    QdFaultArm("CStdioFile::Read", 1);
    EXPECT_EQ(ReadFile(Dir().c_str(), "c.3xqdg"), 0);
    QdFaultReset();
    EXPECT_NE(std::string(GetLastErrorText()).find("line 1 refused"), std::string::npos) << GetLastErrorText();
    EXPECT_EQ(ReadBytes("c.3xqdg"), original);
    // Without a fault the same file is repaired: the cases above did reach the repair.
    ReadFile(Dir().c_str(), "c.3xqdg");
    EXPECT_EQ(ReadBytes("c.3xqdg").substr(0, 6), "6.94\r\n");
}

// Reading through a symbolic link repairs the file the link names; the link stays a link.
TEST_F(FilesTest, RepairThroughALinkRepairsTheFileItNames)
{
    WriteBytes("real.txt", kImagesOnly);
    ASSERT_EQ(::symlink("real.txt", PathOf("link.txt").c_str()), 0);
    ReadFile(Dir().c_str(), "link.txt");
    struct stat st {};
    ASSERT_EQ(::lstat(PathOf("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes("real.txt"), kRepairHeader + kImagesOnly);
    EXPECT_EQ(Files(), (std::set<std::string>{"link.txt", "real.txt"}));
}

// A file the caller may read but not write is not rewritten, even in a folder it may write to;
// nor is a file it may write in a folder where it may make no file. ReadFile says which. Run as
// root, the files are root's own and the calls are made with the effective user "nobody".
TEST_F(FilesTest, AFileThatMayNotBeWrittenIsNotRepaired)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::mkdir(PathOf("locked").c_str(), 0755), 0);
    WriteBytes("ro.3xqdg", kImagesOnly);
    WriteBytes("locked/rw.3xqdg", kImagesOnly);
    ASSERT_EQ(::chmod(PathOf("ro.3xqdg").c_str(), root ? 0644 : 0444), 0);
    ASSERT_EQ(::chmod(PathOf("locked/rw.3xqdg").c_str(), 0666), 0);
    const timespec aged = AgeFile("ro.3xqdg");
    if (root) {
        ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
    } else {
        ASSERT_EQ(::chmod(PathOf("locked").c_str(), 0555), 0);
    }
    struct AsUser {
        bool active;
        explicit AsUser(bool a) : active(a && ::seteuid(65534) == 0) {}
        ~AsUser()
        {
            if (active)
                (void)::seteuid(0);
        }
    } user(root);
    ASSERT_EQ(user.active, root);
    struct Case {
        const char* name;
        const char* why;
    };
    const Case cases[] = {
        {"ro.3xqdg", "it cannot be opened for writing (Permission denied)"},
        {"locked/rw.3xqdg", "no temporary file can be made beside it (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFile(Dir().c_str(), c.name), 0);
        EXPECT_EQ(std::string(GetLastErrorText()),
                  "ReadFile: \"" + PathOf(c.name) +
                      "\" cannot be repaired: it begins with its images section and needs the version header in "
                      "front, but " + c.why);
        EXPECT_EQ(ReadBytes(c.name), kImagesOnly);
    }
    ExpectSameTime(MTime("ro.3xqdg"), aged);
    EXPECT_EQ(Files(), (std::set<std::string>{"locked", "ro.3xqdg"}));
    EXPECT_EQ(Files("locked/"), (std::set<std::string>{"rw.3xqdg"}));
    if (!root)
        (void)::chmod(PathOf("locked").c_str(), 0755);
    std::remove(PathOf("locked/rw.3xqdg").c_str());
    ::rmdir(PathOf("locked").c_str());
}

TEST_F(FilesTest, WithoutDatabaseNoFileIsTouched)
{
    WriteBytes("d.3xqdg", kImagesOnly);
    const timespec aged = AgeFile("d.3xqdg");
    DetachDrawManager();
    const std::string msg = Gbk(u8"REDIDAZIDEVEDA: 数据库指针为空!\n");
    EXPECT_EQ(ReadFile(Dir().c_str(), "d.3xqdg"), 0);
    EXPECT_EQ(SaveFile(Dir().c_str(), "e"), 0);
    ASSERT_EQ(TraceLines().size(), 2u);
    EXPECT_EQ(TraceLines()[0], msg);
    EXPECT_EQ(TraceLines()[1], msg);
    EXPECT_EQ(ReadBytes("d.3xqdg"), kImagesOnly);
    ExpectSameTime(MTime("d.3xqdg"), aged);
    EXPECT_EQ(Files(), (std::set<std::string>{"d.3xqdg"}));
    g_DebugMode = 0;
    ClearTrace();
    EXPECT_EQ(ReadFile(Dir().c_str(), "d.3xqdg"), 0);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FilesTest, PathsAreFolderAndNameJoined)
{
    ASSERT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    // Save adds the extension; a folder without its separator runs into the name.
    EXPECT_NE(SaveFile(Dir().c_str(), "a"), 0);
    const std::string folderNoSep = Dir().substr(0, Dir().size() - 1);
    EXPECT_NE(SaveFile(folderNoSep.c_str(), "b"), 0);
    const std::string parent = folderNoSep.substr(0, folderNoSep.rfind('/') + 1);
    const std::string runTogether =
        parent + folderNoSep.substr(folderNoSep.rfind('/') + 1) + "b.3xqdg";
    EXPECT_EQ(::access(runTogether.c_str(), F_OK), 0);
    std::remove(runTogether.c_str());
    EXPECT_EQ(Files(), (std::set<std::string>{"a.3xqdg"}));

    // Read adds nothing: the name without the extension names no file.
    EXPECT_EQ(ReadFile(Dir().c_str(), "a"), 0);
    EXPECT_NE(ReadFile(Dir().c_str(), "a.3xqdg"), 0);
    // The whole path in either argument, the other null.
    const std::string full = PathOf("a.3xqdg");
    EXPECT_NE(ReadFile(nullptr, full.c_str()), 0);
    EXPECT_NE(ReadFile(full.c_str(), nullptr), 0);
    EXPECT_NE(SaveFile(PathOf("c").c_str(), nullptr), 0);
    EXPECT_NE(SaveFile(nullptr, PathOf("d").c_str()), 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"a.3xqdg", "c.3xqdg", "d.3xqdg"}));
}

// Neither folder nor name, or a folder alone, names no file: SaveFile wrote the hidden
// ".3xqdg" of the working folder (or of the folder) and said 1.
TEST_F(FilesTest, SaveFileWithoutAFileNameIsRefused)
{
    ASSERT_GT(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(Dir().c_str()), 0);
    const struct {
        const char* folder;
        const char* name;
        std::string reason;
    } cases[] = {
        {nullptr, nullptr, "SaveFile: no file name given (folder \"\", name \"\")"},
        {"", "", "SaveFile: no file name given (folder \"\", name \"\")"},
        {nullptr, "", "SaveFile: no file name given (folder \"\", name \"\")"},
        {Dir().c_str(), nullptr, "SaveFile: no file name given (folder \"" + Dir() + "\", name \"\")"},
        {"", "sub/", "SaveFile: no file name given (folder \"\", name \"sub/\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(SaveFile(c.folder, c.name), 0);
        EXPECT_EQ(std::string(GetLastErrorText()), c.reason);
        EXPECT_TRUE(Files().empty());
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

// A drawing file that holds a NaN or an infinity is refused whole: the database and the IDs of
// its entities stay as they were, and the reason names the line and the field.
TEST_F(FilesTest, ReadFileRefusesAFileHoldingANaNOrAnInfinity)
{
    const std::int32_t line = DrawLine(0, 0, 10, 5, -1, -1, false);
    ASSERT_GT(line, 0);
    ASSERT_NE(SaveFile(Dir().c_str(), "good"), 0);
    const std::string good = ReadBytes("good.3xqdg");
    const std::size_t at = good.find("BEGIN:LINES\r\n");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = good.find("\r\n", at + 13);
    const std::size_t lastField = good.rfind(',', end) + 1;  // the end point's y: 5
    ASSERT_EQ(good.substr(lastField, end - lastField), "0x1.4p+2");
    const std::size_t lineNumber = static_cast<std::size_t>(std::count(good.begin(), good.begin() + end, '\n')) + 1;
    for (const char* bad : {"nan", "inf", "-inf", "-nan", "infinity"}) {
        SCOPED_TRACE(bad);
        WriteBytes("bad.3xqdg", good.substr(0, lastField) + bad + good.substr(end));
        EXPECT_EQ(ReadFile(Dir().c_str(), "bad.3xqdg"), 0);
        EXPECT_NE(std::string(GetLastErrorText()).find("line " + std::to_string(lineNumber) +
                                                       " refused: field 15: not a finite number"),
                  std::string::npos)
            << GetLastErrorText();
        double y0 = 0, y1 = 0, x0 = 0, x1 = 0;
        ASSERT_EQ(GetObjRect(y0, y1, x0, x1, line), 1);  // the line and its ID are still there
        EXPECT_EQ(y1, 5.0);
        EXPECT_EQ(db()->GetEntityCount(), 1u);
    }
}

TEST_F(FilesTest, ADrawingSurvivesSavingAndReading)
{
    ASSERT_EQ(InitLayer(), 1);
    ASSERT_GT(DrawLine(0.1, 0.2, 10.3, 4.7, 3, 2, false), 0);
    ASSERT_GT(DrawCircle(5, 5, 2.5, 30, 120, -1, -1, false), 0);
    ASSERT_GT(DrawPointE(1.0 / 3.0, 7, 4, 0.125, -1, -1, false), 0);
    ASSERT_GT(DrawTextA(1, 1, Gbk(u8"文字").c_str(), 3, 15, 5), 0);
    ASSERT_NE(SaveFile(Dir().c_str(), "round"), 0);

    CQdDataManager fresh;
    AttachDrawManager(&fresh);
    ASSERT_NE(ReadFile(Dir().c_str(), "round.3xqdg"), 0);
    EXPECT_EQ(fresh.GetEntityCount(), db()->GetEntityCount());
    EXPECT_EQ(fresh.GetLayerCount(), db()->GetLayerCount());
    QdIteratorPtr it(fresh.CreateIterator(&QdLine::classQdLine));
    it->First();
    ASSERT_FALSE(it->IsDone());
    const QdLine* line = static_cast<const QdLine*>(it->CurrentItem());
    EXPECT_EQ(line->m_ptStart, QdPoint(0.1, 0.2));
    EXPECT_EQ(line->m_ptEnd, QdPoint(10.3, 4.7));
    EXPECT_EQ(line->GetColor(), 3);
    EXPECT_EQ(line->GetWidth(), 2);
    QdIteratorPtr pts(fresh.CreateIterator(&CQdPointE::classCQdPointE));
    pts->First();
    ASSERT_FALSE(pts->IsDone());
    EXPECT_EQ(static_cast<const CQdPointE*>(pts->CurrentItem())->m_x, 1.0 / 3.0);
    // Entities read from a file get no IDs.
    EXPECT_EQ(SeekObject(it->CurrentItem()), -1);
    // A saved file is not touched by reading it.
    const std::string saved = ReadBytes("round.3xqdg");
    ReadFile(Dir().c_str(), "round.3xqdg");
    EXPECT_EQ(ReadBytes("round.3xqdg"), saved);
    EXPECT_EQ(Files(), (std::set<std::string>{"round.3xqdg"}));
    DetachDrawManager();
}

}  // namespace
