// Tests of CStdioFile: text and binary mode, the repair's read-seek-write sequence, errors.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "file_helpers.h"
#include "support/gbk.h"
#include "platform/afx.h"
#include "platform/fault.h"

namespace {

// ReadAll and Lines read the same bytes by the two different ways, Read and ReadString, and open
// the file anew for it, so a test must have closed its own handle first for its writes to be seen.
class StdioFileTest : public TempDirTest {
protected:
    // Reads the whole file through Read in the given mode, asking for its length in bytes.
    std::string ReadAll(const std::string& path, UINT type, UINT* delivered = nullptr)
    {
        CStdioFile f;
        EXPECT_TRUE(f.Open(path.c_str(), CFile::modeRead | type));
        // The length counts bytes in the file, and text mode delivers that many or fewer, so the
        // buffer is large enough. The extra byte keeps it from being empty for an empty file, as
        // the one-byte probe below needs room.
        std::vector<char> buf(static_cast<std::size_t>(f.GetLength()) + 1);
        UINT n = f.Read(buf.data(), static_cast<UINT>(f.GetLength()));
        if (delivered)
            *delivered = n;
        // Read must go on filling past the places where CR LF shrank to LF. If it stopped short
        // there, bytes would be left for this probe.
        EXPECT_EQ(f.Read(buf.data(), 1), 0u) << "bytes left after reading the length";
        return std::string(buf.data(), n);
    }

    // Collects lines without their line ends until ReadString returns false. A last line with no
    // line end still counts as a line, and the final failed call must leave the string empty.
    std::vector<std::string> Lines(const std::string& path, UINT type = CFile::typeText)
    {
        CStdioFile f;
        EXPECT_TRUE(f.Open(path.c_str(), CFile::modeRead | type));
        std::vector<std::string> lines;
        CString line;
        while (f.ReadString(line))
            lines.push_back(line.str());
        EXPECT_TRUE(line.IsEmpty());
        return lines;
    }
};

TEST_F(StdioFileTest, TextModeWritesCrLf)
{
    std::string path = Path("t.txt");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    f.WriteString("a\nb\n");
    f.WriteString("\n");
    // Write translates just as WriteString does. The 3 counts the bytes handed in, while four
    // reach the file: c, CR, LF and d.
    f.Write("c\nd", 3);
    f.WriteString("e\rf\r\n");  // a CR written stays a CR; the LF still becomes CR LF
    // Closing hands over the buffered bytes before ReadBytes looks at the file.
    f.Close();
    EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n\r\nc\r\nde\rf\r\r\n");
}

TEST_F(StdioFileTest, TextModeReadsCrLfAsLf)
{
    std::string path = Path("t.txt");
    // Holds three CR LF pairs, one bare LF after the X, and two CRs with no LF right after them. A
    // bare LF ends a line too, while such a CR stays part of the text.
    const std::string bytes = "l1\r\nl2\rX\n\r\nl3\r\r\nend";
    WriteBytes(path, bytes);
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"l1", "l2\rX", "", "l3\r", "end"}));
    UINT n = 0;
    EXPECT_EQ(ReadAll(path, CFile::typeText, &n), "l1\nl2\rX\n\nl3\r\nend");
    EXPECT_EQ(n, bytes.size() - 3);  // three CR LF pairs came in as LF
}

TEST_F(StdioFileTest, NoByteIsDropped)
{
    std::string path = Path("t.txt");
    // Text mode on Windows takes 1A as the end of the file; here it is plain data, as is the NUL.
    // The literal is split after \x1A because the b would otherwise be read as another hex digit,
    // and the length 5 is given explicitly.
    const std::string bytes = std::string("a\x1A" "b\r\n", 5) + std::string(1, '\0') + "z\x1A\r";
    WriteBytes(path, bytes);
    EXPECT_EQ(ReadAll(path, CFile::typeText), std::string("a\x1A" "b\n", 4) + std::string(1, '\0') + "z\x1A\r");
    EXPECT_EQ(ReadAll(path, CFile::typeBinary), bytes);
    std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a\x1A" "b");
    EXPECT_EQ(lines[1], std::string(1, '\0') + "z\x1A\r");  // the last CR has no LF after it
}

TEST_F(StdioFileTest, BinaryModeIsUntouched)
{
    std::string path = Path("b.bin");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    f.WriteString("a\nb\r\n");
    f.Close();
    EXPECT_EQ(ReadBytes(path), "a\nb\r\n");
    EXPECT_EQ(ReadAll(path, CFile::typeBinary), "a\nb\r\n");
    // LF ends a line in binary mode as well, but the CR before it is not removed.
    EXPECT_EQ(Lines(path, CFile::typeBinary), (std::vector<std::string>{"a", "b\r"}));

    CFile plain;  // CFile itself is always binary
    ASSERT_TRUE(plain.Open(path.c_str(), CFile::modeRead));
    char buf[8];
    EXPECT_EQ(plain.Read(buf, 8), 5u);
    EXPECT_EQ(std::string(buf, 5), "a\nb\r\n");
}

// A CR LF pair split across the read-ahead buffer's edge still comes in as one LF.
TEST_F(StdioFileTest, CrLfAtTheBufferEdge)
{
    // Must match the size of the read-ahead buffer, or the offsets below no longer lie at its
    // edge.
    const std::size_t kEdge = 64 * 1024;
    // The offset is the place of the CR. At 65535 it is the last byte of the first 64 KB and its
    // LF the first byte of the next; the neighbouring offsets put the pair wholly on one side, and
    // the last one tests the second edge.
    for (std::size_t at : {kEdge - 2, kEdge - 1, kEdge, kEdge + 1, 2 * kEdge - 1}) {
        std::string path = Path("edge.txt");
        std::string head(at, 'x');
        // The file ends in a lone CR, which must be delivered although no byte follows to show
        // whether it belongs to a pair.
        WriteBytes(path, head + "\r\ny\r");
        EXPECT_EQ(ReadAll(path, CFile::typeText), head + "\ny\r") << at;
        std::vector<std::string> lines = Lines(path);
        ASSERT_EQ(lines.size(), 2u) << at;
        EXPECT_EQ(lines[0], head) << at;
        EXPECT_EQ(lines[1], "y\r") << at;
    }
}

TEST_F(StdioFileTest, ReadStringIntoABuffer)
{
    std::string path = Path("t.txt");
    WriteBytes(path, "abcdef\r\ngh");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
    // Room for four characters and the terminating NUL, so the first line of six characters comes
    // in two pieces, "abcd" and "ef" with its line end.
    char buf[5];
    ASSERT_EQ(f.ReadString(buf, 5), buf);
    EXPECT_STREQ(buf, "abcd");
    ASSERT_EQ(f.ReadString(buf, 5), buf);
    EXPECT_STREQ(buf, "ef\n");  // the line end is kept, as one LF
    ASSERT_EQ(f.ReadString(buf, 5), buf);
    EXPECT_STREQ(buf, "gh");
    EXPECT_EQ(f.ReadString(buf, 5), nullptr);
    // A size of 0 leaves no room even for the NUL.
    EXPECT_EQ(f.ReadString(buf, 0), nullptr);
}

TEST_F(StdioFileTest, EmptyFileGivesNoLine)
{
    std::string path = Path("empty.txt");
    WriteBytes(path, "");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite));
    // Starts with old text to show that a failed ReadString clears the string.
    CString line("stale");
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_EQ(f.GetLength(), 0u);
}

// The drawing-file repair: open an existing file read-write without creating it, read its first
// line, read the whole content from the start, then write a header and the content back from the
// start on the same handle.
TEST_F(StdioFileTest, RepairSequenceOnOneHandle)
{
    const std::string header1 = "6.94\n0,0,0,0,0,0,0,0,0,0,0\n0,3,n,0.0,0.0,1.0,1\nn,n,n,n,n\n";
    const std::string header2 = "0.0,0.0,100000.0,100000.0,100000.0\nv,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1\n";
    const std::string header3 = "I,n,0\n;\nD1,2f,10,1\nZ1," + Gbk(u8"仿宋") + "GB_2312\np2,13,70,13\n"
                                "d4;0,0;0,0;0,0;3,0\nu4,140,190,70,150\nt7\n0,64,66,79,74,72,79\n";
    const std::string header4 = "End Of File\n";
    // Gives the form the header takes in the file, with a CR put before each LF. It is used for
    // the header alone; the expected content is written out in the cases.
    auto crlf = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };

    // CR LF content comes back byte for byte, because reading turns each pair into LF and writing
    // turns it back. The file with bare LFs gains a CR on each line. A lone CR and 1A pass
    // unchanged both ways.
    struct Case {
        const char* what;
        std::string before;
        std::string after;  // content after the header
    } cases[] = {
        {"CR LF file", "BEGIN:IMAGES\r\nimg,1\r\nEND:IMAGES\r\n", "BEGIN:IMAGES\r\nimg,1\r\nEND:IMAGES\r\n"},
        {"LF file", "begin:images\nx\n", "begin:images\r\nx\r\n"},
        {"no final line end, lone CR, 0x1A", "BEGIN:IMAGES\r\na\rb\x1A" "c", "BEGIN:IMAGES\r\na\rb\x1A" "c"},
    };
    for (const Case& c : cases) {
        std::string path = Path("drawing.3xqdg");
        WriteBytes(path, c.before);
        CStdioFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite)) << c.what;
        CString first;
        ASSERT_TRUE(f.ReadString(first));
        EXPECT_EQ(first.CompareNoCase("BEGIN:IMAGES"), 0) << c.what;
        // ReadString has moved the position past the first line, which has to be part of the
        // content read next.
        f.Seek(0, CFile::begin);
        uint64_t len = f.GetLength();
        EXPECT_EQ(len, c.before.size());
        std::vector<char> content(static_cast<std::size_t>(len));
        // In text mode this is less than the length when the file has CR LF pairs: in the first
        // case three fewer. The later Write must use this count, or zero bytes from the unused end
        // of the buffer would land in the file.
        UINT got = f.Read(content.data(), static_cast<UINT>(len));
        // Writing starts over the old bytes, and the file is not cut. No old byte survives at the
        // end, because the content written back is at least as long as before and the header comes
        // in front of it.
        f.Seek(0, CFile::begin);
        f.WriteString(header1.c_str());
        f.WriteString(header2.c_str());
        f.WriteString(header3.c_str());
        f.WriteString(header4.c_str());
        f.Write(content.data(), got);
        f.Flush();
        f.Close();
        EXPECT_EQ(ReadBytes(path), crlf(header1 + header2 + header3 + header4) + c.after) << c.what;
    }
}

TEST_F(StdioFileTest, ReadThenWriteInPlace)
{
    std::string path = Path("b.bin");
    WriteBytes(path, "0123456789");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite | CFile::typeBinary));
    char buf[4] = {};
    ASSERT_EQ(f.Read(buf, 3), 3u);
    // The position counts the bytes delivered, although the descriptor may be further on because
    // of read-ahead.
    EXPECT_EQ(f.GetPosition(), 3u);
    f.Write("AB", 2);  // at the logical position, not where the read-ahead left the descriptor
    EXPECT_EQ(f.GetPosition(), 5u);
    // A read directly after a write, with no Seek between, goes on at position 5, behind the AB
    // that replaced 3 and 4.
    ASSERT_EQ(f.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "56");
    // Moves from 7 back to 6, so the Z replaces the 6 just read.
    f.Seek(-1, CFile::current);
    f.Write("Z", 1);
    EXPECT_EQ(f.Seek(0, CFile::end), 10u);
    f.Write("++", 2);
    EXPECT_EQ(f.GetLength(), 12u);  // counts bytes not yet handed to the system
    f.SeekToBegin();
    char all[12];
    ASSERT_EQ(f.Read(all, 12), 12u);
    EXPECT_EQ(std::string(all, 12), "012AB5Z789++");
    f.Close();
    EXPECT_EQ(ReadBytes(path), "012AB5Z789++");
}

TEST_F(StdioFileTest, OpenModes)
{
    std::string path = Path("m.txt");
    WriteBytes(path, "old content");
    {
        CStdioFile keep;
        // With modeNoTruncate an existing file keeps its 11 bytes even though modeCreate is given.
        ASSERT_TRUE(keep.Open(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
        EXPECT_EQ(keep.GetLength(), 11u);
        EXPECT_EQ(keep.GetPosition(), 0u);
        EXPECT_TRUE(keep.IsOpen());
        EXPECT_STREQ(keep.GetFilePath(), path.c_str());
    }
    EXPECT_EQ(ReadBytes(path), "old content");
    {
        CStdioFile trunc;
        // modeCreate alone empties an existing file. The sharing flag can be combined with it
        // without changing that.
        ASSERT_TRUE(trunc.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone));
        EXPECT_EQ(trunc.GetLength(), 0u);
        trunc.WriteString("new");
    }  // the destructor flushes and closes
    EXPECT_EQ(ReadBytes(path), "new");
    {
        CStdioFile rw;
        ASSERT_TRUE(rw.Open(path.c_str(), CFile::modeReadWrite));  // no create, no truncate
        EXPECT_EQ(rw.GetLength(), 3u);
    }
    std::string fresh = Path("fresh.txt");
    {
        CStdioFile create;
        // modeNoTruncate does not stop modeCreate from making a file that is missing.
        ASSERT_TRUE(create.Open(fresh.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    }
    EXPECT_TRUE(Exists(fresh));
}

TEST_F(StdioFileTest, OpenFailures)
{
    std::string missing = Path("missing.txt");
    struct {
        const char* what;
        std::string path;
        UINT flags;
    } cases[] = {
        {"missing file, read", missing, CFile::modeRead},
        {"missing file, read-write without create", missing, CFile::modeReadWrite},
        {"missing file, write without create", missing, CFile::modeWrite},
        {"a folder", m_dir, CFile::modeRead},
        {"missing folder", Path("no/such/file"), CFile::modeCreate | CFile::modeWrite},
        {"empty path", "", CFile::modeRead},
    };
    for (const auto& c : cases) {
        CStdioFile f;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags)) << c.what;
        EXPECT_FALSE(f.IsOpen()) << c.what;
    }
    // The failed attempts at reading and writing without modeCreate must not have made the file.
    EXPECT_FALSE(Exists(missing));
    CStdioFile f;
    EXPECT_FALSE(f.Open(nullptr, CFile::modeRead));

    WriteBytes(Path("ro.txt"), "x");
    ::chmod(Path("ro.txt").c_str(), 0444);
    // Permission bits do not hold root back, so the check would fail in a test run as root.
    if (::geteuid() != 0) {
        EXPECT_FALSE(f.Open(Path("ro.txt").c_str(), CFile::modeReadWrite));
    }

    // The file can be read by its owner, so the first failure comes from the fault alone.
    QdFaultArm("CStdioFile::Open", 1);
    EXPECT_FALSE(f.Open(Path("ro.txt").c_str(), CFile::modeRead));
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_TRUE(f.Open(Path("ro.txt").c_str(), CFile::modeRead));  // the second call succeeds
}

// With no file open, each operation on the content throws instead of returning an empty result.
// Closing and asking for the path stay allowed.
TEST_F(StdioFileTest, UseOfAClosedFileThrows)
{
    CStdioFile f;
    char buf[1];
    CString line;
    EXPECT_THROW(f.Read(buf, 1), QdHostError);
    EXPECT_THROW(f.Write("x", 1), QdHostError);
    EXPECT_THROW(f.WriteString("x"), QdHostError);
    EXPECT_THROW(f.ReadString(line), QdHostError);
    EXPECT_THROW(f.Seek(0, CFile::begin), QdHostError);
    EXPECT_THROW(f.GetLength(), QdHostError);
    EXPECT_THROW(f.Flush(), QdHostError);
    f.Close();  // closing nothing is harmless
    EXPECT_STREQ(f.GetFilePath(), "");
}

TEST_F(StdioFileTest, InjectedWriteFailureThrows)
{
    // Both kinds of fault must reach the caller as the same exception.
    for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
        std::string path = Path("w.txt");
        CStdioFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        // Armed for the second call. WriteString passes this point too, so "one" is call 1, "two"
        // fails as call 2 and the empty Write is call 3.
        QdFaultArm("CStdioFile::Write", 2, kind);
        f.WriteString("one\n");
        EXPECT_THROW(f.WriteString("two\n"), QdHostError);
        EXPECT_NO_THROW(f.Write("", 0)) << "not sticky: the third call passes";
        QdFaultReset();
        f.WriteString("three\n");
        f.Close();
        // Nothing of the failed "two" was kept, and the file stays usable for the third line.
        EXPECT_EQ(ReadBytes(path), "one\r\nthree\r\n");
    }
}

TEST_F(StdioFileTest, InjectedFlushAndReadFailuresThrow)
{
    std::string path = Path("f.txt");
    WriteBytes(path, "line\r\n");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite));
    QdFaultArm("CStdioFile::Flush", 1);
    EXPECT_THROW(f.Flush(), QdHostError);
    // ReadString passes the fault point named after Read.
    QdFaultArm("CStdioFile::Read", 1);
    CString line;
    EXPECT_THROW(f.ReadString(line), QdHostError);
    QdFaultArm("CStdioFile::Read", 1, QdFaultKind::Throw);
    char buf[4];
    EXPECT_THROW(f.Read(buf, 4), QdHostError);
    QdFaultReset();
    ASSERT_TRUE(f.ReadString(line));  // nothing was consumed by the failed calls
    EXPECT_EQ(line, "line");
}

TEST_F(StdioFileTest, RealWriteErrorsThrow)
{
    CStdioFile full;
    // Opening this Linux device succeeds, but writes to it fail as on a full disk, which gives a
    // real error instead of an injected one.
    if (!full.Open("/dev/full", CFile::modeWrite))
        GTEST_SKIP() << "no /dev/full";
    full.WriteString("data that cannot be stored\n");  // buffered
    // The error shows up here, since the call before merely filled the buffer. A caller who needs
    // to know that data was stored must flush or close and heed the exception.
    EXPECT_THROW(full.Flush(), QdHostError);
    full.WriteString("more");
    // Close has to write out the buffer first and so throws, but it must still let go of the file.
    EXPECT_THROW(full.Close(), QdHostError);
    EXPECT_FALSE(full.IsOpen());

    std::string path = Path("ro.txt");
    WriteBytes(path, "x");
    CStdioFile readOnly;
    ASSERT_TRUE(readOnly.Open(path.c_str(), CFile::modeRead));
    // The wrong direction is reported by the call itself and not later by Close, which must not
    // throw here.
    EXPECT_THROW(readOnly.Write("y", 1), QdHostError);
    readOnly.Close();
    EXPECT_EQ(ReadBytes(path), "x");
    CStdioFile writeOnly;
    ASSERT_TRUE(writeOnly.Open(path.c_str(), CFile::modeWrite));
    char c;
    EXPECT_THROW(writeOnly.Read(&c, 1), QdHostError);
}

TEST_F(StdioFileTest, SeekBeforeTheStartThrows)
{
    std::string path = Path("s.txt");
    WriteBytes(path, "abc");
    CStdioFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
    // The target counts, whatever the origin: from the start this is -1, and -4 from the end of
    // three bytes is -1 too.
    EXPECT_THROW(f.Seek(-1, CFile::begin), QdHostError);
    EXPECT_THROW(f.Seek(-4, CFile::end), QdHostError);
    // 3 - 1 = 2, the place of the c; the two refused moves have left the file usable.
    EXPECT_EQ(f.Seek(-1, CFile::end), 2u);
    char c;
    ASSERT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'c');
}

}  // namespace
