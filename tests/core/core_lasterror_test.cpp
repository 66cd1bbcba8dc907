// The last error: every kind of failure returns its failure value and leaves a reason that
// GetLastErrorText gives as UTF-8, with tracing off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "radevad/radevad.h"

namespace {

// A table of failing library calls drives the main test: each row makes one call, reports whether
// it returned its failure value, and lists text that GetLastErrorText must then contain. The
// fixture gives the rows a database, two entities with known IDs, a named point, a block
// definition and a temporary folder. Before each row a known failure is planted, so a reason left
// from earlier cannot pass for the row's own. The other tests cover the refused line's number, a
// reason outliving later successes, broken GBK names and tracing. The IDs and the last error
// belong to the whole process, so each test needs a fresh process.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Binary mode keeps the newline bytes as stored, which the line counting below relies on. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the cases of the table work with.
struct Ctx {
    std::string dir;  // a temporary folder, ending in "/"
    // The table's functions capture nothing, so the IDs and the folder reach them only through
    // this record.
    std::int32_t line;
    std::int32_t circle;
};

// A database attached, tracing off and nothing traced, a temporary folder, one line (ID kLine),
// one circle, a named point "P" and a block definition "B".
class LastError : public ::testing::Test {
protected:
    // Static, so that it fits the plain function pointer of the trace sink. The fixture's counter
    // comes back through the context pointer.
    static void CountTrace(void* self, const char*) { ++*static_cast<int*>(self); }

    void SetUp() override
    {
        // Tracing goes off before the first drawing call, while the counting sink stays installed,
        // so even one message that slips through shows up in TearDown.
        g_DebugMode = 0;
        QdSetTraceSink(&CountTrace, &m_traced);
        std::string tmpl = ::testing::TempDir() + "radevad-lasterror-XXXXXX";
        // mkdtemp replaces the six X characters in place, hence the writable string. On failure
        // the assertion leaves SetUp and the test body does not run.
        ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr);
        m_dir = tmpl + "/";
        AttachDrawManager(&m_db);
        m_line = DrawLine(0, 0, 10, 0, -1, -1, false);
        m_circle = DrawCircle(5, 5, 2, 0, 360, -1, -1, false);
        AddOrdPt(1, 1, "P");
        // The definition is opened and closed here, so the cases start with none open. Rows that
        // insert "B" can then fail only for the database or the named point they are about, not
        // for a missing block.
        ASSERT_EQ(StartDrawBlock(0), 1);
        DrawLine(0, 0, 1, 1, -1, -1, false);
        ASSERT_EQ(EndDrawBlock(0.0, 0.0, "B"), 1);
        ASSERT_EQ(m_line, 1);  // the first IDs of the process: the reasons below name them
        ASSERT_EQ(m_circle, 2);
    }
    void TearDown() override
    {
        // Detaching comes first, while m_db still exists and the sink still counts, so a message
        // traced by the detaching itself would be noticed too.
        DetachDrawManager();
        // The sink holds the address of m_traced, so it is removed before the fixture is
        // destroyed.
        QdSetTraceSink(nullptr, nullptr);
        EXPECT_EQ(m_traced, 0) << "tracing is off: nothing may be traced";
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    CQdDataManager m_db;
    std::string m_dir;
    std::int32_t m_line = 0;
    std::int32_t m_circle = 0;
    int m_traced = 0;
};

// One row of the table. Rows run in order on the same database, so what one changes stays for the
// next: the circle is gone once the row that rotates a deleted ID has run, and later rows must not
// count on it.
struct FailureCase {
    const char* name;
    bool attached;                       // with the fixture's database attached, else none
    std::function<bool(const Ctx&)> run; // true when the call returned its failure value
    std::vector<std::string> reason;     // each must be part of GetLastErrorText()
};

// Shared by the rows that run detached. The function name is a separate fragment there, so both
// the caller and the cause are checked.
const char kNoDb[] = "no database is attached";

// Builds the rows anew for the caller. The prefix expected in a reason is the name of the function
// that recorded it, which may lie below the one called: CreateFrozenLayer reports as AddLayer,
// SaveFile as WriteFile, and DrawImage of a bad picture as LoadImageByFile.
std::vector<FailureCase> Cases()
{
    using F = const Ctx&;
    // Several rows check more than the return value: a failed InsertBlockRef must set the ID to 0,
    // and a failed GetOrdPt must leave x and y alone. StartDraw gives no result to test, so its
    // row returns true and rests on the reason text alone. The row that ends a block without
    // starting one follows a row whose EndDrawBlock failed, so it also needs that definition to be
    // closed by then.
    std::vector<FailureCase> c = {
        // No database.
        {"DrawLine without a database", false, [](F) { return DrawLine(0, 0, 1, 1, -1, -1, false) == 0; }, {"DrawLine: ", kNoDb}},
        {"DrawTextA without a database", false, [](F) { return DrawTextA(0, 0, "T", 3, 0, -1) == 0; }, {"DrawTextA: ", kNoDb}},
        {"DrawImage without a database", false, [](F) { return DrawImage(0, 0, "x.png") == 0; }, {"DrawImage: ", kNoDb}},
        {"SetWStyleSize without a database", false, [](F) { return !SetWStyleSize(3, 0.7); }, {"SetWStyleSize: ", kNoDb}},
        {"StartDrawBlock without a database", false, [](F) { return StartDrawBlock(0) == 0; }, {"StartDrawBlock: ", kNoDb}},
        {"InsertBlockRef without a database", false, [](F) { std::int32_t id = 7; return InsertBlockRef(0, 0, "B", id) == 0 && id == 0; }, {"InsertBlockRef: ", kNoDb}},
        {"MoveTo without a database", false, [](F f) { return MoveTo(1, 1, f.line) == 0; }, {"MoveTo: ", kNoDb}},
        {"Scale without a database", false, [](F f) { return Scale(2, 2, 0, 0, f.line) == 0; }, {"Scale: ", kNoDb}},
        {"SetColor without a database", false, [](F f) { return SetColor(f.line, 1) == 0; }, {"SetColor: ", kNoDb}},
        {"HighLight without a database", false, [](F f) { return HighLight(f.line, 1, true) == 0; }, {"HighLight: ", kNoDb}},
        {"DeleteObject without a database", false, [](F f) { return DeleteObject(f.line) == 0; }, {"DeleteObject: ", kNoDb}},
        {"HLElecObj without a database", false, [](F) { return HLElecObj(0, 0, 10, 0, 10, 10, 0, 10, 1, 1, 2, 2) == 0; }, {"HLElecObj: ", kNoDb}},
        {"DelObjects without a database", false, [](F) { return DelObjects() == 0; }, {"DelObjects: ", kNoDb}},
        {"GetObjRect without a database", false, [](F f) { double a, b, c, d; return GetObjRect(a, b, c, d, f.line) == 0; }, {"GetObjRect: ", kNoDb}},
        {"InitLayer without a database", false, [](F) { return InitLayer() == 0; }, {"InitLayer: ", kNoDb}},
        {"ChangeToBackLayer without a database", false, [](F) { return ChangeToBackLayer() == 0; }, {"ChangeToBackLayer: ", kNoDb}},
        {"CreateFrozenLayer without a database", false, [](F) { return CreateFrozenLayer("F") == 0u; }, {"CreateFrozenLayer: ", kNoDb}},
        {"SaveFile without a database", false, [](F f) { return SaveFile(f.dir.c_str(), "a") == 0; }, {"SaveFile: ", kNoDb}},
        {"ReadFile without a database", false, [](F f) { return ReadFile(f.dir.c_str(), "a.3xqdg") == 0; }, {"ReadFile: ", kNoDb}},

        // Unknown IDs: one never issued, and one deleted.
        {"MoveTo of an unknown ID", true, [](F) { return MoveTo(1, 1, 4242) == 0; }, {"MoveTo: ", "no entity has ID 4242"}},
        {"Rotate of a deleted ID", true, [](F f) { const int id = f.circle; return DeleteObject(id) == 1 && Rotate(90, 0, 0, id) == 0; }, {"Rotate: ", "no entity has ID 2"}},
        {"ChangeWidth of an unknown ID", true, [](F) { return ChangeWidth(777, 3) == 0; }, {"ChangeWidth: ", "no entity has ID 777"}},
        {"SetVisual of ID 0", true, [](F) { return SetVisual(0, 0) == 0; }, {"SetVisual: ", "no entity has ID 0"}},
        {"HighLight of an unknown ID", true, [](F) { return HighLight(99, 1, true) == 0; }, {"HighLight: ", "no entity has ID 99"}},
        {"DeleteObject of an unknown ID", true, [](F) { return DeleteObject(-5) == 0; }, {"DeleteObject: ", "no entity has ID -5"}},
        {"FetchPointE of an unknown ID", true, [](F) { double x, y; return FetchPointE(31, x, y) == 0; }, {"FetchPointE: ", "no entity has ID 31"}},
        {"FetchPointE of a line", true, [](F f) { double x, y; return FetchPointE(f.line, x, y) == 0; }, {"FetchPointE: ", "entity 1 is not a point entity"}},
        {"Scale of a line", true, [](F f) { return Scale(2, 2, 0, 0, f.line) == 0; }, {"Scale: ", "entity 1 is not a block reference"}},
        {"SeekObject of an unregistered entity", true, [](F) { QdLine line; return SeekObject(&line) == -1; }, {"SeekObject: ", "is not registered"}},

        // Unknown named points; a Chinese name comes back as UTF-8.
        {"MoveTo to an unknown point", true, [](F f) { return MoveTo("NOPE", f.line) == 0; }, {"MoveTo: ", "no named point \"NOPE\""}},
        {"Zoom about a Chinese point name", true, [](F f) { return Zoom(2, "\xB5\xE3" /* 点 */, f.line) == 0; }, {"Zoom: ", "no named point \"\xE7\x82\xB9\"" /* 点 */}},
        {"GetOrdPt of an unknown point", true, [](F) { double x = 3, y = 4; return GetOrdPt(x, y, "Q") == 0 && x == 3 && y == 4; }, {"GetOrdPt: ", "no named point \"Q\""}},
        {"AddOrdPt relative to an unknown point", true, [](F) { return AddOrdPt(1, 1, "N", "R") == 0; }, {"AddOrdPt: ", "no named point \"R\""}},
        {"DelOrdPt of a null name", true, [](F) { return DelOrdPt(nullptr) == 0; }, {"DelOrdPt: ", "the name is null"}},
        {"StartDraw at an unknown point", true, [](F) { StartDraw("S", nullptr); EndDraw(); return true; }, {"StartDraw: ", "no named point \"S\""}},
        {"InsertBlockRef at an unknown point", true, [](F) { std::int32_t id = 0; return InsertBlockRef("NP", "B", id) == 0; }, {"InsertBlockRef: ", "no named point \"NP\""}},
        {"EndDrawBlock at an unknown point", true, [](F) { return StartDrawBlock(0) == 1 && EndDrawBlock("NP2", "C") == 0; }, {"EndDrawBlock: ", "no named point \"NP2\""}},

        // Unknown blocks, layers, and a capture that was never opened.
        {"InsertBlockRef of an unknown block", true, [](F) { std::int32_t id = 0; return InsertBlockRef(0, 0, "NOBLOCK", id) == 0 && id == 0; }, {"InsertBlockRef: ", "no block definition named \"NOBLOCK\""}},
        {"EndDrawBlock without StartDrawBlock", true, [](F) { return EndDrawBlock(0.0, 0.0, "X") == 0; }, {"EndDrawBlock: ", "no block definition is open"}},
        {"DrawFrozenLine on an unknown layer", true, [](F) { return DrawFrozenLine(0, 0, 1, 1, -1, -1, "ICE") == 0; }, {"DrawFrozenLine: ", "no layer named \"ICE\""}},
        {"DeleteFrozenLayer of an unknown layer", true, [](F) { return DeleteFrozenLayer("ICE") == 0; }, {"DeleteFrozenLayer: ", "no layer named \"ICE\""}},
        {"CreateFrozenLayer of a name in use", true, [](F) { return CreateFrozenLayer("\xCD\xBC\xB2\xE3" /* 图层 */) == 0u; }, {"AddLayer: ", "a layer named \"\xE5\x9B\xBE\xE5\xB1\x82\" exists already" /* 图层 */}},
        {"CopyObjects without a source", true, [](F) { CQdDataManager other; return CopyObjects(nullptr, &other, 1) == 0; }, {"CopyObjects: ", "no source database"}},

        // Files: a missing file, a bad folder, a folder where a file is expected, a picture that is
        // no picture, a refused drawing file with its line.
        {"ReadFile of a missing file", true, [](F f) { return ReadFile(f.dir.c_str(), "missing.3xqdg") == 0; },
         {"missing.3xqdg\"", "cannot be opened", "No such file or directory"}},
        {"ReadFile of a folder", true, [](F f) { return ReadFile(f.dir.c_str(), "") == 0; },
         {"LoadFile: ", "refused: not a regular file (it is a folder)"}},
        {"SaveFile into a folder that does not exist", true, [](F f) { return SaveFile((f.dir + "no/such/").c_str(), "a") == 0; },
         {"WriteFile: ", "no/such/a.3xqdg\" not written", "No such file or directory"}},
        {"DrawImage of a missing file", true, [](F f) { return DrawImage(0, 0, (f.dir + "gone.png").c_str()) == 0; },
         {"LoadImageByFile: ", "gone.png: No such file or directory"}},
        {"DrawImage of a file that is no picture", true, [](F f) { WriteText(f.dir + "fake.png", "not a picture"); return DrawImage(0, 0, (f.dir + "fake.png").c_str()) == 0; },
         {"LoadImageByFile: ", "fake.png: not a PNG, JPEG or BMP picture"}},
        {"ReadFile of a drawing refused at a line", true,
         [](F f) {
             // A failed save makes the row return false, so it is reported as such instead of
             // going on to read a drawing that was not written.
             if (SaveFile(f.dir.c_str(), "good") != 1)
                 return false;
             // The saved drawing, then a section that the format does not know after its last line.
             const std::string good = ReadText(f.dir + "good.3xqdg");
             // Everything before the added section is exactly what the library wrote, so the
             // refusal can only concern the added line.
             WriteText(f.dir + "bad.3xqdg", good + "BEGIN:NONSENSE\n");
             return ReadFile(f.dir.c_str(), "bad.3xqdg") == 0;
         },
         {"LoadFile: ", "bad.3xqdg\": line ", " refused: unknown section"}},
    };
    return c;
}

TEST_F(LastError, EveryKindOfFailureReturnsItsFailureAndNamesItsReason)
{
    const std::vector<FailureCase> cases = Cases();
    // The rows come in groups of 19, 10, 8, 6 and 6, which makes 49. The assertion stops the test
    // before any row runs if the number differs.
    ASSERT_EQ(cases.size(), 49u) << "a case was added or lost: update the count";
    for (const FailureCase& c : cases) {
        // Adds the row's name to every failure message inside this pass of the loop, since all
        // rows share the same assertion lines.
        SCOPED_TRACE(c.name);
        // Start each case from a known reason, which the case must replace.
        double x = 0;
        double y = 0;
        // No row uses the name "\x01", so even the row that calls GetOrdPt with "Q" can be told
        // from this planted failure.
        ASSERT_EQ(GetOrdPt(x, y, "\x01"), 0);
        ASSERT_NE(std::string(GetLastErrorText()).find("GetOrdPt"), std::string::npos);
        if (c.attached)
            AttachDrawManager(&m_db);
        else
            DetachDrawManager();
        // A failed expectation does not end the loop, so one broken row does not hide the results
        // of those after it.
        EXPECT_TRUE(c.run(Ctx{m_dir, m_line, m_circle})) << "the call did not return its failure value";
        // Copied at once, so that the checks work on the text as the row left it.
        const std::string text = GetLastErrorText();
        for (const std::string& part : c.reason)
            EXPECT_NE(text.find(part), std::string::npos) << "reason \"" << text << "\" lacks \"" << part << "\"";
        // Undoes the detaching of a row without a database. The IDs must survive this: later rows
        // still expect the line to be entity 1 after many detachings.
        AttachDrawManager(&m_db);
    }
}

// The refused line is the one after the saved drawing's last line.
TEST_F(LastError, ARefusedDrawingFileNamesTheLineThatWasRefused)
{
    ASSERT_EQ(SaveFile(m_dir.c_str(), "good"), 1);
    const std::string good = ReadText(m_dir + "good.3xqdg");
    std::size_t lines = 0;
    for (char ch : good)
        lines += ch == '\n';
    WriteText(m_dir + "bad.3xqdg", good + "BEGIN:NONSENSE\n");
    ASSERT_EQ(ReadFile(m_dir.c_str(), "bad.3xqdg"), 0);
    const std::string text = GetLastErrorText();
    // The quote after the file name closes the quoted path in the message, so the full path, the
    // line number and the refusal are matched as one piece.
    EXPECT_NE(text.find(m_dir + "bad.3xqdg\": line " + std::to_string(lines + 1) + " refused"), std::string::npos) << text;
}

TEST_F(LastError, NoReasonBeforeAnyFailureAndASuccessKeepsTheLastOne)
{
    // SetUp's calls all succeeded.
    EXPECT_STREQ(GetLastErrorText(), "");
    ASSERT_EQ(MoveTo(1, 1, 555), 0);
    // A copy of the text, not the pointer, so the last comparison sets the earlier reason against
    // whatever the library holds after two successful calls.
    const std::string reason = GetLastErrorText();
    EXPECT_NE(reason.find("555"), std::string::npos);
    ASSERT_EQ(MoveTo(1, 1, m_line), 1);
    EXPECT_GT(DrawLine(0, 0, 5, 5, -1, -1, false), 0);
    EXPECT_EQ(GetLastErrorText(), reason);
}

// A name that is not valid GBK still gives readable text: its broken bytes are shown escaped.
TEST_F(LastError, ANameInBrokenGbkIsShownEscaped)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFB" would
    // be read as one escape. The byte FF cannot start a GBK character.
    ASSERT_EQ(DelOrdPt("A\xFF" "B"), 0);
    EXPECT_NE(std::string(GetLastErrorText()).find("\"A\\xFFB\""), std::string::npos) << GetLastErrorText();
}

// With tracing on, the traced messages stay as they were and the reason is kept beside them.
TEST_F(LastError, TracingOnTracesTheMessageAndKeepsTheReason)
{
    std::vector<std::string> lines;
    // Replaces the counting sink, so the message expected here does not add to m_traced, which
    // TearDown requires to be 0.
    QdSetTraceSink([](void* self, const char* t) { static_cast<std::vector<std::string>*>(self)->push_back(t); }, &lines);
    g_DebugMode = 1;
    DetachDrawManager();
    EXPECT_EQ(DrawLine(0, 0, 1, 1, -1, -1, false), 0);
    // Tracing goes off and the counting sink returns before lines is destroyed, as the library
    // would otherwise keep a pointer to a dead vector.
    g_DebugMode = 0;
    QdSetTraceSink(&CountTrace, &m_traced);
    // One message in all, so detaching traces nothing and the failed call traces once. It also
    // guards the access to lines[0].
    ASSERT_EQ(lines.size(), 1u);
    // REDIDAZIDEVEDA: 数据库指针为空，加入直线失败!\n
    EXPECT_EQ(lines[0], "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5\xA3\xAC\xBC\xD3\xC8\xEB\xD6\xB1\xCF\xDF\xCA\xA7\xB0\xDC!\n");
    // The two texts are separate: the trace carries the GBK message with its prefix, while the
    // reason names the function and the cause in English.
    EXPECT_NE(std::string(GetLastErrorText()).find("DrawLine: no database is attached"), std::string::npos);
}

}  // namespace
