// qdconvert, run as the built program: help and version, every failure with its exit code and
// message and without a trace in the output, and good conversions to every format.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "dxf_test_support.h"
#include "export/qdexport.h"

using namespace dxftest;

namespace {

const std::string kConvert = RADEVAD_BINARY_DIR "/qdconvert";

struct Outcome {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs qdconvert with the arguments (each quoted), its two outputs kept apart; libraryPath, when
// given, is the folder searched first for its shared libraries.
Outcome Convert(const TempDir& dir, const std::vector<std::string>& args, const std::string& libraryPath = "")
{
    std::string command = (libraryPath.empty() ? "" : "LD_LIBRARY_PATH=" + Quote(libraryPath) + " ") + Quote(kConvert);
    for (const std::string& a : args)
        command += " " + Quote(a);
    std::string out = dir / ".stdout", err = dir / ".stderr";
    CommandResult r = RunCommand("{ " + command + " >" + Quote(out) + " 2>" + Quote(err) + "; }");
    Outcome o;
    o.exitCode = r.exitCode;
    o.out = ReadAll(out);
    o.err = ReadAll(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
}

class QdConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The input: the drawing with every kind, saved by the host in the text format.
        Drawing drawing(dir / "pic.png");
        ASSERT_NE(drawing.db.WriteFile(input.c_str(), 0, 0, 0), 0);
    }

    TempDir dir;
    std::string input = dir / "in.3xqdg";
};

TEST_F(QdConvertTest, HelpAndVersionGoToStandardOutput)
{
    Outcome help = Convert(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: qdconvert", 0), 0u) << help.out;
    for (const char* line : {"  0  ", "  2  wrong usage", "  3  INPUT is missing", "  4  INPUT is not a valid",
                             "  5  OUTPUT's extension", "  6  OUTPUT cannot be written", ".dxf", ".svg", ".pdf",
                             ".png", ".3xqdg"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;

    Outcome version = Convert(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out.rfind("qdconvert (RADEVAD) ", 0), 0u) << version.out;
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the folder of the test
    int exitCode;
    const char* message;  // part of what is written to standard error
};

std::vector<std::string> Place(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    for (const std::string& a : args)
        out.push_back(a.rfind("@/", 0) == 0 ? dir / a.substr(2) : a);
    return out;
}

TEST_F(QdConvertTest, EachFailureHasItsExitCodeAndMessageAndWritesNothing)
{
    WriteAll(dir / "garbage.3xqdg", "this is not a drawing\n");
    std::string whole = ReadAll(input);
    // Cut inside a section (the block definitions, left open), not where a section ends: a
    // file cut between sections is a valid drawing of the sections before the cut.
    const std::size_t cut = whole.find("END:BLOCKS");
    ASSERT_NE(cut, std::string::npos);
    WriteAll(dir / "truncated.3xqdg", whole.substr(0, cut));
    std::filesystem::create_directory(dir / "folder.3xqdg");
    std::filesystem::create_directory(dir / "taken.dxf");
    WriteAll(dir / "keep.dxf", "keep me");
    // A file that exists but cannot be opened for reading, by any user: a socket.
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = dir / "socket.3xqdg";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const ErrorCase cases[] = {
        {"no arguments", {}, 2, "an input and an output file are needed"},
        {"one file", {"@/in.3xqdg"}, 2, "an input and an output file are needed"},
        {"three files", {"@/in.3xqdg", "@/a.dxf", "@/b.dxf"}, 2, "too many file names"},
        {"unknown option", {"--frobnicate", "@/in.3xqdg", "@/keep.dxf"}, 2, "unknown option '--frobnicate'"},
        {"unknown DXF version", {"--dxf-version", "R14", "@/in.3xqdg", "@/keep.dxf"}, 2,
         "the DXF version must be R2000, R2007, R2010, R2013 or R2018, not 'R14'"},
        {"DXF version without a value", {"@/in.3xqdg", "@/keep.dxf", "--dxf-version"}, 2, "needs a value"},
        {"unknown hidden", {"--hidden", "hide", "@/in.3xqdg", "@/keep.dxf"}, 2, "('keep' or 'omit'), not 'hide'"},
        {"missing input", {"@/absent.3xqdg", "@/keep.dxf"}, 3, "absent.3xqdg: cannot read: No such file"},
        {"input is a folder", {"@/folder.3xqdg", "@/keep.dxf"}, 3, "it is a folder"},
        {"unreadable input", {"@/socket.3xqdg", "@/keep.dxf"}, 3, "socket.3xqdg: cannot read: "},
        {"malformed input", {"@/garbage.3xqdg", "@/keep.dxf"}, 4, "garbage.3xqdg: not a valid drawing file"},
        {"truncated input", {"@/truncated.3xqdg", "@/keep.dxf"}, 4, "not a valid drawing file"},
        {"unknown format", {"@/in.3xqdg", "@/out.dwg"}, 5, "out.dwg: unknown output format"},
        {"no extension", {"@/in.3xqdg", "@/out"}, 5, "unknown output format"},
        {"existing target, unknown format", {"@/in.3xqdg", "@/keep.dxf.bak"}, 5, "unknown output format"},
        {"missing folder", {"@/in.3xqdg", "@/no/such/dir/out.dxf"}, 6, "out.dxf"},
        {"target is a folder", {"@/in.3xqdg", "@/taken.dxf"}, 6, "taken.dxf"},
        {"target in a file", {"@/in.3xqdg", "@/keep.dxf/out.dxf"}, 6, "out.dxf"},
        {"native target in a missing folder", {"@/in.3xqdg", "@/no/out.3xqdg"}, 6, "out.3xqdg"},
    };
    const std::vector<std::string> before = dir.Files();
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Convert(dir, Place(dir, c.args));
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.err.rfind("qdconvert: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        // Nothing new in the folder (no output, no temporary file), the old output as it was.
        EXPECT_EQ(dir.Files(), before);
        EXPECT_EQ(ReadAll(dir / "keep.dxf"), "keep me");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.dxf"));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "taken.dxf"));
    }
    ::close(sock);
}

TEST_F(QdConvertTest, ConvertsToDxfThatEzdxfReads)
{
    std::string out = dir / "out.DXF";
    WriteAll(out, "old");
    Outcome o = Convert(dir, {input, out});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");

    ExpectDxf(dir, out, R"({"version": "AC1021", "file_encoding": "utf-8",
      "layouts": {"*Model_Space": {"LINE": 5, "CIRCLE": 2, "ARC": 1, "TEXT": 6, "POINT": 1, "LEADER": 1,
                                    "IMAGE": 2, "INSERT": 1, "HATCH": 2, "LWPOLYLINE": 4, "ELLIPSE": 3,
                                    "SPLINE": 3, "MTEXT": 1, "DIMENSION": 1}},
      "texts": {"*Model_Space": [)" + Js(u8"中文字样") + R"(, "Plain text", )" +
                           Js(Utf8FromGbk("\xD5\xFD\x81\x5C")) + ", " + Js(u8"仿宋体文字") + ", " + Js(u8"标注一") +
                           R"(, "second line"]},
      "layers": {)" + Js(u8"冻结层") + R"(: {"locked": true}, )" + Js(u8"关闭层") + R"(: {"off": true}},
      "invisible": {"*Model_Space": ["LINE"]}})");
}

// --dxf-version, and --side with --hidden omit: only the side shown, nothing hidden, no
// picture of what is left out beside the file.
TEST_F(QdConvertTest, ConvertsToDxfOfTheVersionAndTheSideAsked)
{
    std::string out = dir / "side.dxf";
    Outcome o = Convert(dir, {"--dxf-version", "R2000", "--side", "back", "--hidden", "omit", input, out});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // The fixture has no back layer: with the front off, what is left is on "Lines".
    ExpectDxf(dir, out, R"({"version": "AC1015", "encoding": "gbk", "layer_names": ["0", "Lines", )" +
                            Js(u8"冻结层") + R"(], "layouts": {"*Model_Space": {"LINE": 1, "HATCH": 1}}})");
    EXPECT_FALSE(std::filesystem::exists(dir / "side-pic.png"));

    o = Convert(dir, {"--side", "front", "--hidden", "omit", "--dxf-version", "2018", input, out});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    ExpectDxf(dir, out, R"({"version": "AC1032", "file_encoding": "utf-8",
      "layer_names": ["0", )" + Js(u8"图层") + R"(, "Lines", )" + Js(u8"冻结层") + R"(],
      "layouts": {"*Model_Space": {"LINE": 3, "CIRCLE": 2, "ARC": 1, "TEXT": 6, "POINT": 1, "LEADER": 1,
                                   "IMAGE": 2, "INSERT": 1, "HATCH": 2, "LWPOLYLINE": 4, "ELLIPSE": 3,
                                   "SPLINE": 3, "MTEXT": 1, "DIMENSION": 1}},
      "invisible": {"*Model_Space": []},
      "images": [{"layout": "*Model_Space", "index": 0, "file": "side-pic.png", "size": [4, 3], "beside": true}]})");

    o = Convert(dir, {"--hidden", "keep", input, out});  // the default: everything
    ASSERT_EQ(o.exitCode, 0) << o.err;
    ExpectDxf(dir, out, R"({"version": "AC1021", "invisible": {"*Model_Space": ["LINE"]},
      "layouts": {"*Model_Space": {"LINE": 5, "CIRCLE": 2, "ARC": 1, "TEXT": 6, "POINT": 1, "LEADER": 1,
                                   "IMAGE": 2, "INSERT": 1, "HATCH": 2, "LWPOLYLINE": 4, "ELLIPSE": 3,
                                   "SPLINE": 3, "MTEXT": 1, "DIMENSION": 1}}})");
}

TEST_F(QdConvertTest, ConvertsToTheTextFormatExactly)
{
    // Reading and writing again gives the same file, byte for byte.
    std::string out = dir / "out.3xqdg";
    Outcome o = Convert(dir, {input, out});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadAll(out), ReadAll(input));

    // A file name that begins with '-' after "--".
    std::filesystem::copy_file(input, dir / "-dash.3xqdg");
    o = Convert(dir, {"--", dir / "-dash.3xqdg", dir / "dash.3xqdg"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    CQdDataManager back;
    int flags = 0;
    ASSERT_NE(back.LoadFile((dir / "dash.3xqdg").c_str(), flags, 0, 0), 0);
    EXPECT_EQ(back.GetEntityCount(), 31u);
    EXPECT_EQ(back.GetBlockDefCount(), 2);
    EXPECT_EQ(back.GetLayerCount(), 4);
    EXPECT_EQ(back.GetWordStyleCount(), 2);
}

TEST_F(QdConvertTest, ConvertsToSvgPdfAndPng)
{
    struct Format {
        const char* file;
        std::string magic;
    };
    const Format formats[] = {
        {"out.svg", "<"},
        {"out.pdf", "%PDF-"},
        {"out.png", "\x89PNG\r\n\x1a\n"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.file);
        Outcome o = Convert(dir, {input, dir / f.file});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.err, "");
        std::string content = ReadAll(dir / f.file);
        ASSERT_GT(content.size(), f.magic.size());
        EXPECT_EQ(content.substr(0, f.magic.size()), f.magic);
    }
}

// The SVG, PDF and PNG writers are a module loaded from the folder of the libqdexport in use:
// with a libqdexport that has no module beside it, DXF is written and SVG fails with its reason,
// writing nothing; with the module copied beside it, SVG is written.
TEST_F(QdConvertTest, LoadsTheDrawingWritersFromBesideItsLibrary)
{
    const std::string lib = dir / "lib";
    std::filesystem::create_directory(lib);
    std::filesystem::copy_file(RADEVAD_BINARY_DIR "/libqdexport.so.0", lib + "/libqdexport.so.0");

    Outcome dxf = Convert(dir, {input, dir / "out.dxf"}, lib);
    EXPECT_EQ(dxf.exitCode, 0) << dxf.err;
    EXPECT_NE(ReadAll(dir / "out.dxf").find("\nENTITIES\n"), std::string::npos);

    const std::vector<std::string> before = dir.Files();
    Outcome svg = Convert(dir, {input, dir / "out.svg"}, lib);
    EXPECT_EQ(svg.exitCode, 6);
    EXPECT_NE(svg.err.find("SVG: the SVG, PDF and PNG writers are unavailable: cannot load " + lib +
                           "/libqdexport-render.so"),
              std::string::npos)
        << svg.err;
    EXPECT_EQ(dir.Files(), before);

    std::filesystem::copy_file(RADEVAD_BINARY_DIR "/libqdexport-render.so", lib + "/libqdexport-render.so");
    svg = Convert(dir, {input, dir / "out.svg"}, lib);
    EXPECT_EQ(svg.exitCode, 0) << svg.err;
    EXPECT_EQ(ReadAll(dir / "out.svg").rfind("<?xml", 0), 0u);
}

}  // namespace
