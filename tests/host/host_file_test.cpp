// Tests of the text drawing format: CQdDataManager::WriteFile and CQdDataManager::LoadFile.
// Round trips of every attribute of every kind, the header-plus-images file a repair leaves,
// malformed, truncated and corrupted files, absurd sizes, and the fault points of both.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/qdhost.h"
#include "host_describe.h"
#include "platform/file_helpers.h"
#include "host_file_drawings.h"
#include "support/gbk.h"
#include "support/hatches.h"
#include "support/kinds.h"
#include "platform/fault.h"

// --- Allocation watch ----------------------------------------------------------------------
// The largest single allocation made while the watch is on: a reader that sizes something by a
// count in the file shows up here even when the allocation would have succeeded.
namespace {
// Tests turn this on just before one LoadFile call and off right after it, so the set-up and the
// allocations of the checks themselves are not measured.
std::atomic<bool> g_watch{false};
// Allocate only ever raises this value, so a test has to set it to 0 before it turns the watch on,
// or an earlier and larger request would still stand.
std::atomic<std::size_t> g_largest{0};

// Both forms of new go through here. The size is recorded before malloc is tried, so a huge
// request counts even when it fails. Nothing in here may use new itself, since that would call
// back into this function.
void* Allocate(std::size_t n)
{
    if (g_watch.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        // A failed exchange loads the current maximum into seen, so the loop ends when n is stored
        // or when another thread has stored something at least as large. With seen 100 and n 300,
        // if another thread stores 500 first, the exchange fails, seen becomes 500 and 300 is
        // dropped.
        while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
        }
    }
    // malloc(0) may return null, which would look like running out of memory here; asking for one
    // byte instead keeps new of zero bytes returning a real pointer.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    // Plain operator new must not return null: callers use the pointer without testing it, so
    // failure has to leave as an exception.
    throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators takes effect in the whole test program, so the reader's strings
// and vectors are measured along with its own objects. Direct calls of malloc are not seen.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// Since new takes its memory from malloc, these forms of delete have to give it back with free;
// the sized ones ignore the size. Changing one side alone would mix two allocators.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace filedrawings;

using describe::Bits;
using describe::Bytes;
using describe::Describe;
using describe::Pt;

// --- Describing a drawing, attribute by attribute ---------------------------------------

std::vector<std::string> EntityList(const CQdDataManager& db)
{
    // The strings stand in the order ForEachEntity visits the entities, so comparing two lists
    // checks the order of the entities as well as their attributes.
    std::vector<std::string> out;
    db.ForEachEntity([&](QdObject* o) { out.push_back(Describe(*o)); });
    return out;
}

// Gives one string for each table entry: layers, word styles, dimension styles, then definitions
// with their contents, then two closing lines. The line of next identifiers has to stay the very
// last, because ExpectSameDrawing drops it with pop_back.
std::vector<std::string> TableList(const CQdDataManager& db)
{
    std::vector<std::string> out;
    for (int i = 0; i < db.GetLayerCount(); ++i) {
        const QdLayer* l = db.GetLayerAt(i);
        out.push_back("layer " + std::to_string(l->GetID()) + " " + Bytes(l->GetName()) + " " +
                      Bytes(l->GetDeclare()) + " frozen=" + std::to_string(l->IsFrozen()) +
                      " off=" + std::to_string(l->IsOff()) + " color=" + std::to_string(l->GetColor()));
    }
    for (int i = 0; i < db.GetWordStyleCount(); ++i) {
        const CWordStyle* w = db.GetWordStyleAt(i);
        out.push_back("style " + std::to_string(w->GetID()) + " " + Bytes(w->GetName()) + " " +
                      Bytes(w->GetDeclare()) + " h=" + Bits(w->GetHeight()) + " wf=" + Bits(w->GetWFactor()) +
                      " font=" + Bytes(w->GetFont()));
    }
    const QdDimStyleTable& dims = db.GetDimStyles();
    for (int i = 0; i < dims.Count(); ++i) {
        // A dimension carries its style: Describe of a dimension shows every field of one.
        QdDimension holder;
        holder.m_style = dims.At(i);
        const std::string d = Describe(holder);
        // Keeps only what follows from " style=" on, so the holder's own default points and text
        // stay out. If Describe stopped writing that label, find would give npos and substr would
        // throw std::out_of_range, failing the test instead of comparing nothing.
        out.push_back("dimstyle" + d.substr(d.find(" style=")) +
                      (dims.At(i).m_strName == dims.CurrentName() ? " current" : ""));
    }
    for (int i = 0; i < db.GetBlockDefCount(); ++i) {
        const QdBlockDef* d = db.GetBlockDefAt(i);
        out.push_back("block " + std::to_string(d->GetID()) + " " + Bytes(d->GetName()) + " " +
                      Bytes(d->GetDeclare()) + " base=" + Pt(d->GetBasePt()));
        // Attribute definitions and entities follow their definition's line, indented. Only this
        // position ties them to it, so an entity that moved to another definition shows up as a
        // difference.
        for (const QdAttribute& a : d->m_attDefs)
            out.push_back("  attdef" + describe::DescribeAttribute(a));
        for (int j = 0; j < d->GetObjectCount(); ++j)
            out.push_back("  " + Describe(*d->GetObjectAt(j)));
    }
    // The current layer and style are kept apart from the counters below, so they are compared
    // even when the counters are left out.
    out.push_back("current layer=" + std::to_string(db.GetCurrentLayer()) +
                  " style=" + std::to_string(db.GetCurWSID()));
    // These counters show identifiers that were issued and whose object was deleted later, which
    // no other line can show. Add new lines above this one, not below.
    out.push_back("next object=" + std::to_string(db.GetNextObjectID()) +
                  " layer=" + std::to_string(db.GetNextLayerID()) +
                  " style=" + std::to_string(db.GetNextWordStyleID()) +
                  " block=" + std::to_string(db.GetNextBlockDefID()));
    return out;
}

// Everything of a database, for "left exactly as it was".
std::vector<std::string> Snapshot(const CQdDataManager& db)
{
    // Includes the counters, so a refused load that had used up even one identifier of the target
    // database would count as a change.
    std::vector<std::string> all = TableList(db);
    for (std::string& e : EntityList(db))
        all.push_back(std::move(e));
    return all;
}

// Compares two drawings table entry by table entry and entity by entity.
// Without counters, the next-identifier counters are left out (a load keeps the higher ones).
void ExpectSameDrawing(const CQdDataManager& want, const CQdDataManager& got, bool counters = true)
{
    // The ASSERTs in here return from this function only; the calling test goes on after a
    // mismatch, marked as failed.
    auto wt = TableList(want), gt = TableList(got);
    if (!counters) {
        // Drops the "next object=" line, the last that TableList writes. Needed when one database
        // has issued identifiers before its load and the other has not.
        wt.pop_back();
        gt.pop_back();
    }
    // Has to stop here when the sizes differ: the loop below indexes both lists by the length of
    // the first and would read past the end of a shorter second one.
    ASSERT_EQ(wt.size(), gt.size()) << "table entries";
    for (std::size_t i = 0; i < wt.size(); ++i)
        EXPECT_EQ(wt[i], gt[i]) << "table line " << i;
    const auto we = EntityList(want), ge = EntityList(got);
    ASSERT_EQ(we.size(), ge.size()) << "entities";
    for (std::size_t i = 0; i < we.size(); ++i)
        EXPECT_EQ(we[i], ge[i]) << "entity " << i;
}

// A 24-bit BMP of w x h pixels.
std::string Bmp(int w, int h)
{
    // BMP rows are padded to a multiple of four bytes. A width of 3 gives 9 bytes, (9 + 3) / 4 * 4
    // = 12; a width of 4 gives 12 and stays 12; a width of 2 gives 6 and becomes 8.
    const int row = (w * 3 + 3) / 4 * 4;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Filling with zeros
    // also sets the header fields not written below, among them the compression field, where 0
    // means plain pixels. A 3 x 2 picture takes 54 + 12 * 2 = 78 bytes.
    std::string b(54 + static_cast<std::size_t>(row) * h, '\0');
    // Writes the lowest byte first, as BMP wants, whatever the byte order of the machine. 54 at
    // offset 10 becomes 36 00 00 00 in hex.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    // Offset 10 says where the pixels start, offset 14 how long the info header is. Both have to
    // agree with the 54 bytes reserved above.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    // The plane count and the bits per pixel are two-byte fields. Only their low bytes are set;
    // the high ones are zero from the fill.
    b[26] = 1;
    b[28] = 24;
    // Varies the bytes so the picture is not one flat colour: byte 54 gets 378 & 0xFF = 0x7A, byte
    // 55 gets 0x81. Padding bytes are filled too; BMP readers skip them.
    for (std::size_t i = 54; i < b.size(); ++i)
        b[i] = static_cast<char>(i * 7);
    return b;
}

// The sixteen header lines, each ended by the given line end.
std::string Header(const char* eol = "\r\n")
{
    const std::string lines[16] = {
        "6.94", "0,0,0,0,0,0,0,0,0,0,0", "0,3,n,0.0,0.0,1.0,1", "n,n,n,n,n",
        "0.0,0.0,100000.0,100000.0,100000.0", "v,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1", "I,n,0", ";",
        "D1,2f,10,1", Gbk(u8"Z1,仿宋GB_2312"), "p2,13,70,13", "d4;0,0;0,0;0,0;3,0", "u4,140,190,70,150", "t7",
        "0,64,66,79,74,72,79", "End Of File"};
    std::string h;
    for (const std::string& l : lines)
        h += l + eol;
    return h;
}

// Gives each test a folder of its own and turns tracing on, with the traced lines collected in
// m_trace. The trace mode, the sink, the armed faults and the allocation watch are global to the
// process, so TearDown has to put all of them back for the next test.
class HostFile : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        g_DebugMode = 1;
        QdSetTraceSink(&HostFile::Sink, this);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave the watch on or a fault armed, so both
        // are cleared here whatever happened. The sink goes too, as it holds a pointer to this
        // fixture, which is destroyed after TearDown.
        g_watch = false;
        QdFaultReset();
        QdSetTraceSink(nullptr, nullptr);
        g_DebugMode = 0;
        TempDirTest::TearDown();
    }

    // Loads the text into db from a file of the test folder; returns LoadFile's result.
    int LoadText(CQdDataManager& db, const std::string& text, const std::string& name = "in.3xqdg")
    {
        // Calls with the same name overwrite the same file. It lies in the test folder, so a
        // relative picture name in the text can refer to a file the test wrote beside it.
        WriteBytes(Path(name), text);
        // Starts at a value other than 0, so the check below shows that LoadFile sets flags
        // itself, for refused files as well as for good ones.
        int flags = 7;
        const int r = db.LoadFile(Path(name).c_str(), flags, 0, 0);
        EXPECT_EQ(flags, 0);
        return r;
    }

    // Searches every line collected since m_trace was last cleared, so a test clears it before the
    // load or write it wants to ask about.
    bool Traced(const std::string& part) const
    {
        for (const std::string& l : m_trace)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Holds the lines with the line end they were traced with, in the order they came. Tests read
    // back() as the latest message, and test for empty first.
    std::vector<std::string> m_trace;

private:
    // Static, so that it can be passed as a plain function, with the fixture coming back through
    // self. push_back makes a string of the text, so nothing here keeps the tracer's pointer.
    static void Sink(void* self, const char* text) { static_cast<HostFile*>(self)->m_trace.push_back(text); }
};

// --- Round trips -------------------------------------------------------------------------

TEST_F(HostFile, RoundTripKeepsEveryAttributeOfEveryKind)
{
    const std::string picture = Path("pic.bmp");
    // The picture has to exist before the drawing is built, because BuildRichDrawing loads it and
    // asserts that this works. Its 3 x 2 pixels are checked again after the reload.
    WriteBytes(picture, Bmp(3, 2));
    CQdDataManager src;
    BuildRichDrawing(src, picture);
    // An ASSERT that fails inside BuildRichDrawing only leaves that function. Without this line
    // the test would go on with a half-built drawing.
    ASSERT_FALSE(HasFatalFailure());
    // Guards the test's own coverage: a kind that BuildRichDrawing leaves out would otherwise pass
    // the round trip without ever being written.
    EXPECT_EQ(KindsMissingFrom(src), std::vector<std::string>{});

    ASSERT_EQ(src.WriteFile(Path("a.3xqdg").c_str(), 1, 0, 1), 1);
    CQdDataManager back;
    int flags = 5;
    ASSERT_EQ(back.LoadFile(Path("a.3xqdg").c_str(), flags, 0, 0), 1) << (m_trace.empty() ? "" : m_trace.back());
    EXPECT_EQ(flags, 0);
    // The counters are compared too, which works because back is new and has issued nothing of its
    // own. The last line added to src was deleted again, so the next object identifier cannot be
    // worked out from the entities; the file has to carry it.
    ExpectSameDrawing(src, back);

    // The picture was loaded again from its file; the missing one left its image without pixels.
    bool sawPicture = false, sawMissing = false;
    // Both results start as false and are set only when an image is visited, so a reload that lost
    // one of the images altogether fails as well.
    back.ForEachEntity([&](QdObject* o) {
        if (auto* im = dynamic_cast<CQdImage*>(o)) {
            if (im->m_strFileName == picture.c_str()) {
                sawPicture = im->GetWidth() == 3 && im->GetHeight() == 2 && im->GetPixels();
            } else {
                sawMissing = im->GetWidth() == 0 && !im->GetPixels();
            }
        }
    });
    EXPECT_TRUE(sawPicture);
    EXPECT_TRUE(sawMissing);

    // Writing the reloaded drawing gives the same bytes.
    ASSERT_EQ(back.WriteFile(Path("b.3xqdg").c_str(), 1, 0, 1), 1);
    EXPECT_EQ(ReadBytes(Path("a.3xqdg")), ReadBytes(Path("b.3xqdg")));

    // Identifiers go on where the saved database stopped, never reusing a deleted one.
    QdLine l;
    QdLayer layer;
    layer.SetName("new");
    CWordStyle ws;
    ws.SetName("new");
    QdBlockDef def;
    // The same additions are made to both databases, and each pair has to receive the same
    // identifier. The calls inside one EXPECT_EQ may run in either order, which is harmless since
    // they touch different databases.
    const QDOBJECTID wantObj = src.AddToDatabase(&l, 1);
    EXPECT_EQ(back.AddToDatabase(&l, 1), wantObj);
    EXPECT_EQ(back.AddLayer(&layer), src.AddLayer(&layer));
    EXPECT_EQ(back.AddWordStyle(&ws), src.AddWordStyle(&ws));
    EXPECT_EQ(back.AddBlockDef(&def, 1), src.AddBlockDef(&def, 1));
}

TEST_F(HostFile, LoadReplacesTheWholeContentAndKeepsTheHigherCounters)
{
    CQdDataManager src;
    BuildSmallDrawing(src);
    ASSERT_EQ(src.WriteFile(Path("s.3xqdg").c_str(), 1, 0, 1), 1);

    CQdDataManager db;
    BuildOtherDrawing(db);
    // Adding and deleting raises the counter without leaving content: BuildOtherDrawing issues 2
    // object identifiers and the loop 50 more, against the seven entities of the small drawing.
    for (int i = 0; i < 50; ++i) {
        CQdPointE p;
        db.DeleteObject(db.AddToDatabase(&p, 1));
    }
    const QDOBJECTID dbNext = db.GetNextObjectID();
    // The test means something only if the target's counter is ahead of the file's; otherwise the
    // last check would pass for a load that simply took over the file's value.
    ASSERT_GT(dbNext, src.GetNextObjectID());
    int flags = 1;
    ASSERT_EQ(db.LoadFile(Path("s.3xqdg").c_str(), flags, 0, 0), 1);
    EXPECT_EQ(EntityList(db), EntityList(src));
    EXPECT_EQ(db.GetLayer("other"), nullptr);
    ASSERT_NE(db.GetLayer("L2"), nullptr);
    EXPECT_TRUE(db.GetLayer("L2")->IsFrozen());
    // The identifiers the old content used are not issued again either.
    EXPECT_EQ(db.GetNextObjectID(), dbNext);
}

TEST_F(HostFile, WrittenFileHasTheHeaderAndCrLfLineEnds)
{
    CQdDataManager db;
    QdLine line;
    line.m_ptStart = QdPoint(1.5, -0.0);
    line.m_ptEnd = QdPoint(0.1, -DBL_MAX);
    db.AddToDatabase(&line, 1);
    ASSERT_EQ(db.WriteFile(Path("h.3xqdg").c_str(), 1, 0, 1), 1);
    const std::string text = ReadBytes(Path("h.3xqdg"));
    // ASSERT rather than EXPECT, as the later searches say little if the header is wrong. compare
    // copes with a file shorter than the header: it reports a difference and does not throw.
    ASSERT_EQ(text.compare(0, Header().size(), Header()), 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        ASSERT_TRUE(text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) << "bare LF at byte " << i;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The reals of the line, as printf's %a writes them.
    char want[256];
    // The record is identifier 1, layer 1, view 1, colour 7, width 0, visual 1, flag 0, then the
    // curve's style 1, its scale and two zeros, then both points. The line end in front of BEGIN
    // and the one after END make the search match whole lines only, and show that the section
    // holds just this record.
    std::snprintf(want, sizeof want, "\r\nBEGIN:LINES\r\n1,1,1,7,0,1,0,1,%a,0,0,%a,%a,%a,%a\r\nEND:LINES\r\n", 1.0,
                  1.5, -0.0, 0.1, -DBL_MAX);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    // A new database: its layer, no style, no definitions.
    EXPECT_NE(text.find("\r\nBEGIN:LAYERS\r\n1,\"" + Gbk(u8"图层") + "\",\"\",0,0,7,1,-1,0,1\r\nEND:LAYERS\r\n"),
              std::string::npos);
}

TEST_F(HostFile, RealsAreWrittenAsHexFloatsAndReadBackBitForBit)
{
    const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, M_PI, DBL_MAX, -DBL_MAX, DBL_MIN,
                             kMinDenorm, -kMinDenorm, kDenorm, 1e-310, 123456789.125};
    CQdDataManager db;
    // Only m_x varies. The points get identifiers 1, 2, 3 and so on in the order of the array,
    // which the records expected below rely on.
    for (double v : values) {
        CQdPointE p;
        p.m_x = v;
        db.AddToDatabase(&p, 1);
    }
    ASSERT_EQ(db.WriteFile(Path("r.3xqdg").c_str(), 1, 0, 1), 1);
    const std::string text = ReadBytes(Path("r.3xqdg"));
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        const double v = values[i];
        char want[64];
        std::snprintf(want, sizeof want, "%a", v);
        // The line end in front matters: without it the text for identifier 1 could be found
        // inside the record of identifier 11, since "11,1,1,7" contains "1,1,1,7". Zero reals are
        // written 0x0p+0, zero integers plain 0.
        const std::string record = "\r\n" + std::to_string(i + 1) + ",1,1,7,0,1,0," + want + ",0x0p+0,0,0,0x0p+0\r\n";
        EXPECT_NE(text.find(record), std::string::npos) << "value " << i << ": " << want;
    }
    CQdDataManager back;
    ASSERT_EQ(LoadText(back, text), 1);
    std::vector<std::string> got;
    // The cast needs no check, as the drawing holds nothing but points. The values are compared
    // through Bits because == takes -0.0 and 0.0 for equal.
    back.ForEachEntity([&](QdObject* o) { got.push_back(Bits(static_cast<CQdPointE*>(o)->m_x)); });
    ASSERT_EQ(got.size(), sizeof values / sizeof values[0]);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], Bits(values[i])) << "value " << i;
}

// --- Hand-written and repaired files -----------------------------------------------------

TEST_F(HostFile, HeaderFollowedByAnImagesSectionAloneIsAValidDrawing)
{
    // Four pixels wide and five high, so swapped sides would show. The file lies in the same
    // folder as the drawing that LoadText writes, which is how the bare name "pic.bmp" gets found.
    WriteBytes(Path("pic.bmp"), Bmp(4, 5));
    // CR LF throughout, as the repair leaves such a file; the images section in small letters
    // (the repair takes it so too); short records (name and rectangle, perhaps angle and
    // mirror), decimal reals, an unquoted name, a record with every attribute and an identifier.
    const std::string text = Header() +
                             "begin:images\r\n"
                             "\"pic.bmp\",0,0,4,5\r\n"
                             "  pic.bmp , 1e1, -2.5, 0.1 ,+3 ,90\r\n"
                             "\r\n"
                             "\"" + Gbk(u8"无,图") + ".png\",0x1p-1,0,1,1,45.5,1\r\n"
                             "7,2,3,4,5,0,6,\"pic.bmp\",0,0,1,1,99,0,0\r\n"
                             "end:images\r\n"
                             "\r\n";
    CQdDataManager db;
    ASSERT_EQ(LoadText(db, text, "repaired.3xqdg"), 1) << (m_trace.empty() ? "" : m_trace.back());

    // A new database's tables.
    ASSERT_EQ(db.GetLayerCount(), 1);
    EXPECT_EQ(db.GetLayerAt(0)->GetID(), 1u);
    EXPECT_EQ(db.GetLayerAt(0)->GetName().str(), Gbk(u8"图层"));
    EXPECT_EQ(db.GetCurrentLayer(), 1);
    EXPECT_EQ(db.GetCurWSID(), 0u);
    EXPECT_EQ(db.GetBlockDefCount(), 0);

    // Anything that is not an image goes in as a null pointer, and the loop below stops the test
    // before such a pointer is used.
    std::vector<CQdImage*> images;
    db.ForEachEntity([&](QdObject* o) { images.push_back(dynamic_cast<CQdImage*>(o)); });
    ASSERT_EQ(images.size(), 4u);
    for (CQdImage* im : images)
        ASSERT_NE(im, nullptr);
    // Records without an identifier get the ones after every identifier the file names.
    EXPECT_EQ(images[0]->GetObjectID(), 8u);
    // The only identifier in the text is 7, and it comes in the last record; still the first three
    // records get 8, 9 and 10, in their order. So the numbers cannot be given out while the
    // records are being read one by one, or the first would have become 1.
    EXPECT_EQ(images[1]->GetObjectID(), 9u);
    EXPECT_EQ(images[2]->GetObjectID(), 10u);
    EXPECT_EQ(images[3]->GetObjectID(), 7u);
    // The highest identifier in use is 10, given to the third record, so the next one is 11.
    EXPECT_EQ(db.GetNextObjectID(), 11u);

    EXPECT_EQ(images[0]->m_strFileName, "pic.bmp");
    EXPECT_EQ(images[0]->m_rcPlace, QdRect(0, 0, 4, 5));
    EXPECT_EQ(images[0]->GetLayerID(), 1u);
    EXPECT_EQ(images[0]->GetVisual(), 1);
    // A relative name is found beside the drawing file, and one picture file is loaded once.
    EXPECT_EQ(images[0]->GetWidth(), 4u);
    EXPECT_EQ(images[0]->GetHeight(), 5u);
    // Comparing the pointers, not the pixels, shows that the two images share one loaded picture.
    EXPECT_EQ(images[1]->GetPixels(), images[0]->GetPixels());

    EXPECT_EQ(images[1]->m_strFileName, "pic.bmp");
    // Read from " 1e1, -2.5, 0.1 ,+3 ": blanks around a number, a plus sign, decimals and
    // exponents are all accepted, giving 10, -2.5, 0.1 and 3.
    EXPECT_EQ(images[1]->m_rcPlace, QdRect(10, -2.5, 0.1, 3));
    EXPECT_EQ(images[1]->m_dAngle, 90.0);
    EXPECT_EQ(images[1]->m_bMirrored, 0);

    EXPECT_EQ(images[2]->m_strFileName.str(), Gbk(u8"无,图") + ".png");
    // The hex float 0x1p-1 is 0.5, so decimal and hex reals may stand in the same record.
    EXPECT_EQ(images[2]->m_rcPlace, QdRect(0.5, 0, 1, 1));
    EXPECT_EQ(images[2]->m_dAngle, 45.5);
    EXPECT_EQ(images[2]->m_bMirrored, 1);
    EXPECT_EQ(images[2]->GetPixels(), nullptr);  // no such picture: the image stays, without pixels

    // A full record starts with identifier, layer, view, colour, width, visual and flag, here
    // 7,2,3,4,5,0,6. After the rectangle come m_nReserved, the angle and the mirror flag, while a
    // short record goes from the rectangle straight to the angle.
    EXPECT_EQ(images[3]->GetLayerID(), 2u);
    EXPECT_EQ(images[3]->GetView(), 3u);
    EXPECT_EQ(images[3]->GetColor(), 4);
    EXPECT_EQ(images[3]->GetWidth(), 4u);  // pixels: the same picture
    EXPECT_EQ(images[3]->GetVisual(), 0);
    EXPECT_EQ(images[3]->GetFlag(), 6u);
    EXPECT_EQ(images[3]->m_nReserved, 99u);
}

TEST_F(HostFile, HeaderAloneIsAnEmptyDrawingAndLfLineEndsAreAccepted)
{
    CQdDataManager db;
    // The database starts with content of its own, so the comparison with a fresh one shows that
    // the load emptied it.
    BuildOtherDrawing(db);
    ASSERT_EQ(LoadText(db, Header("\n")), 1);
    CQdDataManager fresh;
    // The counters are left out because db had already issued identifiers for the other drawing,
    // and a load does not take those back.
    ExpectSameDrawing(fresh, db, false);

    // Blank lines (spaces and tabs too) between sections and records, LF line ends, a last line
    // without a line end.
    const std::string text = Header("\n") +
                             "\n \t\nBEGIN:POINTS\n\n3,1,1,7,0,1,0,1.5,2,3,4,5\n  \nEND:POINTS\n\t\nBEGIN:DATABASE\n"
                             "CURRENTLAYER,0\nEND:DATABASE";
    // Loads into the same database once more. CURRENTLAYER,0 is accepted though no layer has that
    // number: 0 means no current layer.
    ASSERT_EQ(LoadText(db, text), 1);
    ASSERT_EQ(db.GetEntityCount(), 1u);
    auto* p = dynamic_cast<CQdPointE*>(db.GetObject(3));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_x, 1.5);
    EXPECT_EQ(p->m_dValue, 5.0);
    EXPECT_EQ(db.GetCurrentLayer(), 0);
}

// --- Refused files -----------------------------------------------------------------------

TEST_F(HostFile, MalformedFilesAreRefusedAtTheirLineAndChangeNothing)
{
    const std::string H = Header();
    // kLine is a complete record with its line end. kText stops before its text field and kLeader
    // before its count of lines, so each case supplies the damaged end itself.
    const std::string kLine = "5,1,1,7,0,1,0,1,0x1p+0,0,0,0,0,1,1\r\n";
    const std::string kText = "5,1,1,7,0,1,0,2.5,2.5,0,0,0,0,";
    const std::string kLeader = "5,1,1,7,0,1,0,7,0,0,1,1,0,0,0,0,0,2,2,2.5,\"t\",";
    struct Case {
        const char* what;
        std::string text;
        std::size_t line;
    };
    // Each text departs from a good file in one place, so the line number tells which check
    // refused it. In "object ID twice across kinds" the lines section takes 17 to 19, BEGIN:POINTS
    // is 20 and the repeated identifier is at 21. An image record may have 5 to 7 fields or all
    // 15, which is why one of 8 is refused.
    const Case cases[] = {
        {"empty file", "", 1},
        {"images section without a header", "BEGIN:IMAGES\r\n\"a.png\",0,0,1,1\r\nEND:IMAGES\r\n", 1},
        {"unknown version", "6.93" + H.substr(4), 1},
        {"header shorter than sixteen lines", H.substr(0, H.find("p2,")), 11},
        {"sixteenth line wrong", H.substr(0, H.find("End Of File")) + "End of file\r\n", 16},
        {"unknown section", H + "BEGIN:ARCS\r\nEND:ARCS\r\n", 17},
        {"text between sections", H + "BEGIN:LINES\r\nEND:LINES\r\nx\r\n", 19},
        {"text after the last section", H + "BEGIN:LINES\r\n" + kLine + "END:LINES\r\n\r\n;\r\n", 21},
        {"section twice", H + "BEGIN:LINES\r\nEND:LINES\r\nBEGIN:LINES\r\nEND:LINES\r\n", 19},
        {"symbols outside a definition", H + "BEGIN:SYMBOLS\r\nEND:SYMBOLS\r\n", 17},
        {"END missing at the end", H + "BEGIN:LINES\r\n" + kLine, 19},
        {"END of another section", H + "BEGIN:LINES\r\nEND:CIRCLES\r\n", 18},
        {"section inside a section", H + "BEGIN:LINES\r\nBEGIN:CIRCLES\r\nEND:CIRCLES\r\nEND:LINES\r\n", 18},
        {"too few fields", H + "BEGIN:LINES\r\n5,1,1,7,0,1,0,1,0x1p+0,0,0,0,0,1\r\nEND:LINES\r\n", 18},
        {"too many fields", H + "BEGIN:LINES\r\n5,1,1,7,0,1,0,1,0x1p+0,0,0,0,0,1,1,1\r\nEND:LINES\r\n", 18},
        {"bad real", H + "BEGIN:LINES\r\n5,1,1,7,0,1,0,1,1.0,0,0,0,0,1,1x\r\nEND:LINES\r\n", 18},
        {"real out of range", H + "BEGIN:LINES\r\n5,1,1,7,0,1,0,1,1e999,0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"NaN pattern that is no NaN", H + "BEGIN:LINES\r\n5,1,1,7,0,1,0,1,nan(0x7ff0000000000000),0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"empty number", H + "BEGIN:LINES\r\n5,1,1,,0,1,0,1,1,0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"quoted number", H + "BEGIN:LINES\r\n\"5\",1,1,7,0,1,0,1,1,0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"int out of range", H + "BEGIN:LINES\r\n5,1,1,2147483648,0,1,0,1,1,0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"negative unsigned", H + "BEGIN:LINES\r\n5,-1,1,7,0,1,0,1,1,0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"object ID 0", H + "BEGIN:LINES\r\n0,1,1,7,0,1,0,1,1,0,0,0,0,1,1\r\nEND:LINES\r\n", 18},
        {"object ID twice across kinds",
         H + "BEGIN:LINES\r\n" + kLine + "END:LINES\r\nBEGIN:POINTS\r\n5,1,1,7,0,1,0,0,0,0,0,0\r\nEND:POINTS\r\n", 21},
        {"image ID twice", H + "BEGIN:IMAGES\r\n4,1,1,7,0,1,0,\"a\",0,0,1,1,0,0,0\r\n4,1,1,7,0,1,0,\"b\",0,0,1,1,0,0,0\r\nEND:IMAGES\r\n", 19},
        {"image record of 8 fields", H + "BEGIN:IMAGES\r\n\"a\",0,0,1,1,0,0,0\r\nEND:IMAGES\r\n", 18},
        {"unknown escape", H + "BEGIN:TEXTS\r\n" + kText + "\"a\\q\"\r\nEND:TEXTS\r\n", 18},
        {"short \\x escape", H + "BEGIN:TEXTS\r\n" + kText + "\"a\\x4\"\r\nEND:TEXTS\r\n", 18},
        {"unterminated text", H + "BEGIN:TEXTS\r\n" + kText + "\"abc\r\nEND:TEXTS\r\n", 18},
        {"raw control byte in a text", H + "BEGIN:TEXTS\r\n" + kText + "\"a\x01\"\r\nEND:TEXTS\r\n", 18},
        {"junk after a text", H + "BEGIN:TEXTS\r\n" + kText + "\"a\"b\r\nEND:TEXTS\r\n", 18},
        {"leader with fewer lines than it says", H + "BEGIN:LEADERS\r\n" + kLeader + "2,\"a\"\r\nEND:LEADERS\r\n", 18},
        {"leader with more lines than it says", H + "BEGIN:LEADERS\r\n" + kLeader + "0,\"a\"\r\nEND:LEADERS\r\n", 18},
        {"layer ID twice", H + "BEGIN:LAYERS\r\n1,\"a\",\"\",0,0,7\r\n1,\"b\",\"\",0,0,7\r\nEND:LAYERS\r\n", 19},
        {"layer name twice", H + "BEGIN:LAYERS\r\n1,\"a\",\"\",0,0,7\r\n2,\"a\",\"\",0,0,7\r\nEND:LAYERS\r\n", 19},
        {"empty layer name", H + "BEGIN:LAYERS\r\n1,\"\",\"\",0,0,7,1,-1,0,1\r\nEND:LAYERS\r\n", 18},
        {"frozen flag 2", H + "BEGIN:LAYERS\r\n1,\"a\",\"\",2,0,7\r\nEND:LAYERS\r\n", 18},
        {"word style name twice", H + "BEGIN:WORDSTYLES\r\n1,\"a\",\"\",0,1,\"\"\r\n2,\"a\",\"\",0,1,\"\"\r\nEND:WORDSTYLES\r\n", 19},
        // Names are found as zero-terminated strings: one holding a zero byte could never be.
        {"layer name with a zero byte", H + "BEGIN:LAYERS\r\n1,\"a\\x00b\",\"\",0,0,7\r\nEND:LAYERS\r\n", 18},
        {"word style name with a zero byte", H + "BEGIN:WORDSTYLES\r\n1,\"a\\x00\",\"\",0,1,\"\"\r\nEND:WORDSTYLES\r\n", 18},
        {"block name with a zero byte", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"\\x00\",\"\",0,0\r\nENDBLOCK\r\nEND:BLOCKS\r\n", 18},
        {"entity outside a definition", H + "BEGIN:BLOCKS\r\nLINE," + kLine + "END:BLOCKS\r\n", 18},
        {"ENDBLOCK missing", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nEND:BLOCKS\r\n", 19},
        {"BLOCK inside BLOCK", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nBLOCK,2,\"a\",\"\",0,0\r\nENDBLOCK\r\nEND:BLOCKS\r\n", 19},
        {"block ID twice", H + "BEGIN:BLOCKS\r\nBLOCK,3,\"a\",\"\",0,0\r\nENDBLOCK\r\nBLOCK,3,\"b\",\"\",0,0\r\nENDBLOCK\r\nEND:BLOCKS\r\n", 20},
        {"unknown keyword in a definition", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nARC,1\r\nENDBLOCK\r\nEND:BLOCKS\r\n", 19},
        {"ATTDEF outside a definition", H + "BEGIN:BLOCKS\r\nATTDEF,\"T\",\"\",\"\",0,0,1,0,0,0,0\r\nEND:BLOCKS\r\n", 18},
        {"ATTDEF tag twice", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nATTDEF,\"T\",\"\",\"\",0,0,1,0,0,0,0\r\n"
                                 "ATTDEF,\"T\",\"\",\"\",0,0,1,0,0,0,0\r\nENDBLOCK\r\nEND:BLOCKS\r\n", 20},
        {"ATTDEF tag with a space", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nATTDEF,\"T U\",\"\",\"\",0,0,1,0,0,0,0\r\n"
                                        "ENDBLOCK\r\nEND:BLOCKS\r\n", 19},
        {"ATTDEF of height 0", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nATTDEF,\"T\",\"\",\"\",0,0,0,0,0,0,0\r\n"
                                   "ENDBLOCK\r\nEND:BLOCKS\r\n", 19},
        {"ATTDEF short of a field", H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nATTDEF,\"T\",\"\",\"\",0,0,1,0,0,0\r\n"
                                        "ENDBLOCK\r\nEND:BLOCKS\r\n", 19},
        {"reference with fewer attributes than it says",
         H + "BEGIN:BLOCKREFS\r\n9,1,1,7,0,1,0,0,0,1,1,1,0,2,\"T\",\"\",\"v\",0,0,1,0,0,0,0\r\nEND:BLOCKREFS\r\n", 18},
        {"reference attribute tag twice",
         H + "BEGIN:BLOCKREFS\r\n9,1,1,7,0,1,0,0,0,1,1,1,0,2,\"T\",\"\",\"v\",0,0,1,0,0,0,0,"
             "\"T\",\"\",\"w\",0,0,1,0,0,0,0\r\nEND:BLOCKREFS\r\n", 18},
        {"reference attribute flags 16",
         H + "BEGIN:BLOCKREFS\r\n9,1,1,7,0,1,0,0,0,1,1,1,0,1,\"T\",\"\",\"v\",0,0,1,0,0,0,16\r\nEND:BLOCKREFS\r\n", 18},
        {"current layer names no layer", H + "BEGIN:DATABASE\r\nCURRENTLAYER,9\r\nEND:DATABASE\r\n", 18},
        {"current word style names none", H + "BEGIN:DATABASE\r\nCURRENTWORDSTYLE,2\r\nEND:DATABASE\r\n", 18},
        {"unknown database entry", H + "BEGIN:DATABASE\r\nNEXTTHING,2\r\nEND:DATABASE\r\n", 18},
        {"database entry twice", H + "BEGIN:DATABASE\r\nNEXTLAYERID,2\r\nNEXTLAYERID,3\r\nEND:DATABASE\r\n", 19},
        {"counter beyond 2^32", H + "BEGIN:DATABASE\r\nNEXTOBJECTID,4294967297\r\nEND:DATABASE\r\n", 18},
    };
    // Anyone who adds or removes a case has to change this number too, so a case cannot drop out
    // of the table unnoticed.
    ASSERT_EQ(sizeof cases / sizeof cases[0], 59u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQdDataManager db;
        BuildOtherDrawing(db);
        const auto before = Snapshot(db);
        // Without clearing, the line traced for the case before could satisfy the checks below.
        m_trace.clear();
        EXPECT_EQ(LoadText(db, c.text), 0);
        EXPECT_EQ(Snapshot(db), before);
        EXPECT_TRUE(Traced("line " + std::to_string(c.line) + " refused")) << (m_trace.empty() ? "no trace" : m_trace.back());
        // The last error keeps the line traced: which line was refused, and why.
        ASSERT_FALSE(m_trace.empty());
        // The traced text is the last error plus a line end, so the two must not be worded
        // separately.
        EXPECT_EQ(std::string(QdGetLastError()) + "\n", m_trace.back());
    }
    // With tracing off the reason is kept all the same.
    g_DebugMode = 0;
    // Empties the last error first, so the text found below can only come from this load and not
    // from the loop above.
    QdClearLastError();
    CQdDataManager db;
    EXPECT_EQ(LoadText(db, cases[0].text), 0);
    EXPECT_NE(std::string(QdGetLastError()).find("line " + std::to_string(cases[0].line) + " refused: "),
              std::string::npos)
        << QdGetLastError();
    g_DebugMode = 1;
}

TEST_F(HostFile, FilesThatLookOddButAreGoodLoad)
{
    const std::string H = Header();
    struct Case {
        const char* what;
        std::string text;
        std::size_t entities;
    };
    // The first case also shows rules that differ inside definitions: entities there may have
    // identifier 0, two definitions may share a name, and the keyword may be in small letters. Its
    // count is 2 because entities in definitions are not counted.
    const Case cases[] = {
        {"references to missing and cyclic definitions",
         H + "BEGIN:BLOCKS\r\nBLOCK,1,\"a\",\"\",0,0\r\nBLOCKREF,0,1,1,7,0,1,0,0,0,2,1,1,0\r\nENDBLOCK\r\n"
             "BLOCK,2,\"a\",\"\",0,0\r\nblockref,0,1,1,7,0,1,0,0,0,1,1,1,0\r\nENDBLOCK\r\nEND:BLOCKS\r\n"
             "BEGIN:BLOCKREFS\r\n9,1,1,7,0,1,0,0,0,1,1,1,0\r\n10,1,1,7,0,1,0,0,0,12345,1,1,0\r\nEND:BLOCKREFS\r\n",
         2},
        {"sections in another order, names in any case",
         H + "Begin:Points\r\n2,1,1,7,0,1,0,0,0,0,0,0\r\nEnd:Points\r\nBEGIN:LINES\r\n1,1,1,7,0,1,0,1,1,0,0,0,0,1,1\r\nEND:LINES\r\n",
         2},
        {"entities on layers that do not exist, empty tables",
         H + "BEGIN:LAYERS\r\nEND:LAYERS\r\nBEGIN:WORDSTYLES\r\nEND:WORDSTYLES\r\n"
             "BEGIN:TEXTS\r\n4,55,1,7,0,1,0,1,1,0,0,0,77,\"x\"\r\nEND:TEXTS\r\n",
         1},
        {"sparse identifiers", H + "BEGIN:POINTS\r\n4294967295,1,1,7,0,1,0,0,0,0,0,0\r\n1,1,1,7,0,1,0,0,0,0,0,0\r\nEND:POINTS\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQdDataManager db;
        ASSERT_EQ(LoadText(db, c.text), 1) << (m_trace.empty() ? "" : m_trace.back());
        EXPECT_EQ(db.GetEntityCount(), c.entities);
        // The entities are gathered into a vector first, and GetRect is called only after
        // ForEachEntity has ended. The rectangle is not looked at; what counts is that the call
        // returns when definitions refer to each other in a circle.
        for (QdObject* o : [&] {
                 std::vector<QdObject*> v;
                 db.ForEachEntity([&](QdObject* e) { v.push_back(e); });
                 return v;
             }())
            o->GetRect();  // references to missing or cyclic definitions are harmless
        // What loads can be written and loaded again, unchanged.
        ASSERT_EQ(db.WriteFile(Path("again.3xqdg").c_str(), 1, 0, 1), 1);
        CQdDataManager again;
        int flags = 0;
        ASSERT_EQ(again.LoadFile(Path("again.3xqdg").c_str(), flags, 0, 0), 1);
        // The counters take part. For the sparse case, identifier 4294967295 puts the next one at
        // 4294967296, which no longer fits in 32 bits and still has to survive the file.
        ExpectSameDrawing(db, again);
    }
    // An empty layer table leaves no current layer.
    CQdDataManager db;
    ASSERT_EQ(LoadText(db, H + "BEGIN:LAYERS\r\nEND:LAYERS\r\n"), 1);
    EXPECT_EQ(db.GetLayerCount(), 0);
    EXPECT_EQ(db.GetCurrentLayer(), 0);
}

// Whatever a damaged file loads as must be a drawing that can be written and read back the same.
void ExpectConsistent(CQdDataManager& db, const std::string& path)
{
    ASSERT_EQ(db.WriteFile(path.c_str(), 1, 0, 1), 1);
    CQdDataManager again;
    int flags = 0;
    ASSERT_EQ(again.LoadFile(path.c_str(), flags, 0, 0), 1);
    ExpectSameDrawing(db, again);
    // Counts by walking, and compares with the count the database reports, so a total that went
    // wrong during the load is noticed.
    std::size_t n = 0;
    db.ForEachEntity([&](QdObject*) { ++n; });
    EXPECT_EQ(n, db.GetEntityCount());
}

TEST_F(HostFile, EveryTruncationFailsCleanlyOrLoadsWholeSections)
{
    CQdDataManager src;
    BuildSmallDrawing(src);
    ASSERT_EQ(src.WriteFile(Path("full.3xqdg").c_str(), 1, 0, 1), 1);
    const std::string full = ReadBytes(Path("full.3xqdg"));
    const std::vector<std::string> srcEntities = EntityList(src);
    // Nearly every cut is refused; with tracing on, m_trace would gain a line for each of them.
    g_DebugMode = 0;

    std::size_t loaded = 0;
    // Stops one byte short of the full length; the whole file is loaded separately at the end.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string part = full.substr(0, cut);
        CQdDataManager db;
        BuildOtherDrawing(db);
        const auto before = Snapshot(db);
        if (LoadText(db, part) == 0) {
            ASSERT_EQ(Snapshot(db), before);
            continue;
        }
        ++loaded;
        // Only a file cut after the header or after a section's END line (or in its line end)
        // loads, and then it holds entities of the whole file only.
        std::string trimmed = part;
        // Takes off a whole or half line end, so cuts after "END:LINES", after its CR and after
        // its LF all leave the same last line to look at.
        while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == '\n'))
            trimmed.pop_back();
        // If there is no LF at all, rfind gives npos, and npos + 1 wraps round to 0, so the whole
        // text counts as the last line.
        const std::string last = trimmed.substr(trimmed.rfind('\n') + 1);
        // rfind with start 0 can match at the beginning only, which makes it a test for a prefix.
        ASSERT_TRUE(last.rfind("END:", 0) == 0 || last == "End Of File") << last;
        for (const std::string& e : EntityList(db))
            ASSERT_NE(std::find(srcEntities.begin(), srcEntities.end(), e), srcEntities.end()) << e;
        ExpectConsistent(db, Path("re.3xqdg"));
    }
    // The whole file, the file without its last line end, and the file cut after each of the
    // eleven sections and after the header (thirteen section ends in all) are the loads.
    EXPECT_GE(loaded, 13u);
    CQdDataManager db;
    ASSERT_EQ(LoadText(db, full), 1);
    EXPECT_EQ(EntityList(db), srcEntities);
}

TEST_F(HostFile, RandomCorruptionsNeverCrashAndFailCleanly)
{
    CQdDataManager src;
    BuildSmallDrawing(src);
    ASSERT_EQ(src.WriteFile(Path("full.3xqdg").c_str(), 1, 0, 1), 1);
    const std::string full = ReadBytes(Path("full.3xqdg"));
    g_DebugMode = 0;

    // The seed is fixed and the numbers are reduced with %, not with the library's distributions,
    // whose results differ between implementations. A failing round therefore comes back under the
    // same number as long as the written file stays the same.
    std::mt19937 rng(20261222);
    // Characters the format gives a meaning to, a zero byte, and 0x95, which is a GBK lead byte.
    // The array is no string and has no terminator, so sizeof is exactly the number of choices.
    const char interesting[] = {',', '"', '\\', '\n', '\r', '0', '9', '-', 'x', 'p', '.', ' ', '\0', '\x95', 'E', ':'};
    int failed = 0, loaded = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text = full;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The size is read anew for each edit, since an edit may shorten or lengthen the text.
            // Four edits remove at most 12 bytes, so the text never becomes empty and the
            // remainder stays defined.
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0: text[at] = static_cast<char>(rng() & 0xFF); break;
            case 1: text[at] = interesting[rng() % sizeof interesting]; break;
            // Removes one to three bytes; near the end of the text erase simply stops at the last
            // one.
            case 2: text.erase(at, 1 + rng() % 3); break;
            case 3: text.insert(at, 1, interesting[rng() % sizeof interesting]); break;
            }
        }
        CQdDataManager db;
        BuildOtherDrawing(db);
        const auto before = Snapshot(db);
        if (LoadText(db, text) == 0) {
            ++failed;
            ASSERT_EQ(Snapshot(db), before);
        } else {
            ++loaded;
            ExpectConsistent(db, Path("re.3xqdg"));
        }
    }
    // Both outcomes have to occur, or one of the two branches above would never have been tested.
    EXPECT_GT(failed, 0);
    EXPECT_GT(loaded, 0);  // a changed digit of a coordinate, say, is still a good file
}

TEST_F(HostFile, AbsurdCountsAndSizesFailWithoutHugeAllocations)
{
    const std::string H = Header();
    const std::string leader = "5,1,1,7,0,1,0,7,0,0,1,1,0,0,0,0,0,2,2,2.5,\"t\",";
    struct Case {
        const char* what;
        std::string text;
        // Not every odd number is an error: a count that the record does not bear out gives 0,
        // while identifiers and counters up to the top of their range load and give 1.
        int result;
    };
    const Case cases[] = {
        {"leader claiming 4294967295 lines", H + "BEGIN:LEADERS\r\n" + leader + "4294967295,\"a\"\r\nEND:LEADERS\r\n", 0},
        {"leader claiming a million lines", H + "BEGIN:LEADERS\r\n" + leader + "1000000,\"a\"\r\nEND:LEADERS\r\n", 0},
        {"identifiers far apart",
         H + "BEGIN:POINTS\r\n4294967295,1,1,7,0,1,0,0,0,0,0,0\r\n1,1,1,7,0,1,0,0,0,0,0,0\r\n4000000000,1,1,7,0,1,0,0,0,0,0,0\r\nEND:POINTS\r\n"
             "BEGIN:LAYERS\r\n4294967295,\"a\",\"\",0,0,7\r\nEND:LAYERS\r\n"
             "BEGIN:BLOCKS\r\nBLOCK,4294967295,\"a\",\"\",0,0\r\nENDBLOCK\r\nEND:BLOCKS\r\n",
         1},
        {"counters at the end", H + "BEGIN:DATABASE\r\nNEXTOBJECTID,4294967296\r\nNEXTLAYERID,4294967296\r\nEND:DATABASE\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written and the database built before the watch goes on, so only what
        // LoadFile allocates is measured.
        WriteBytes(Path("in.3xqdg"), c.text);
        CQdDataManager db;
        g_largest = 0;
        g_watch = true;
        int flags = 0;
        const int r = db.LoadFile(Path("in.3xqdg").c_str(), flags, 0, 0);
        // Turned off before the checks, because gtest allocates as well when it builds its
        // messages.
        g_watch = false;
        EXPECT_EQ(r, c.result);
        // The limit is 1 MiB. Room for a million lines at 8 bytes each would already be 8,000,000
        // bytes, so a reader that reserves by the claimed count is caught even by the smaller
        // case.
        EXPECT_LT(g_largest.load(), std::size_t(1) << 20) << "largest allocation";
    }

    // A file over 2 GiB (sparse: it takes no room) is refused before it is read.
    const std::string big = Path("big.3xqdg");
    WriteBytes(big, Header());
    // One byte over the limit: 2147483648 + 1. The cast comes before the shift because 2 << 30
    // does not fit in a 32-bit int.
    ASSERT_EQ(::truncate(big.c_str(), (off_t(2) << 30) + 1), 0);
    CQdDataManager db;
    BuildOtherDrawing(db);
    const auto before = Snapshot(db);
    m_trace.clear();
    g_largest = 0;
    g_watch = true;
    int flags = 0;
    EXPECT_EQ(db.LoadFile(big.c_str(), flags, 0, 0), 0);
    g_watch = false;
    // Also shows that the size is looked at before any buffer is sized by it.
    EXPECT_LT(g_largest.load(), std::size_t(1) << 20);
    EXPECT_EQ(Snapshot(db), before);
    EXPECT_TRUE(Traced("larger than 2 GiB"));
}

// --- Fault points ------------------------------------------------------------------------

TEST_F(HostFile, LoadFailuresOfTheHostAndPlatformChangeNothing)
{
    CQdDataManager src;
    BuildSmallDrawing(src);
    ASSERT_EQ(src.WriteFile(Path("s.3xqdg").c_str(), 1, 0, 1), 1);
    struct Case {
        const char* op;
        QdFaultKind kind;
    };
    // The points range from opening the file to building its content. That a fault in the
    // CQdDataManager constructor fires during LoadFile shows that the load makes a second
    // database, and so can fail halfway without touching the target.
    const Case cases[] = {
        {"CQdDataManager::LoadFile", QdFaultKind::Fail},
        {"CStdioFile::Open", QdFaultKind::Fail},
        {"CStdioFile::Read", QdFaultKind::Fail},
        {"CStdioFile::Read", QdFaultKind::Throw},
        {"CQdDataManager::CQdDataManager", QdFaultKind::Fail},
        {"QdObject::SetColor", QdFaultKind::Fail},
        {"QdBlockDef::AddObject", QdFaultKind::Fail},
        {"CQdDataManager::SetCurrentLayer", QdFaultKind::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        CQdDataManager db;
        BuildOtherDrawing(db);
        const auto before = Snapshot(db);
        // Armed only after the database has been built and described, because building it could
        // otherwise use up the fault, for instance the one in the constructor.
        QdFaultArm(c.op, 1, c.kind);
        int flags = 3;
        EXPECT_EQ(db.LoadFile(Path("s.3xqdg").c_str(), flags, 0, 0), 0);
        EXPECT_EQ(flags, 0);
        // Shows that the load really reached this point; a return of 0 alone might have some other
        // cause.
        EXPECT_EQ(QdFaultFired(), 1);
        QdFaultReset();
        EXPECT_EQ(Snapshot(db), before);
    }
    // A missing file and no file name fail the same way.
    CQdDataManager db;
    int flags = 0;
    EXPECT_EQ(db.LoadFile(Path("nothing.3xqdg").c_str(), flags, 0, 0), 0);
    EXPECT_EQ(db.LoadFile("", flags, 0, 0), 0);
    EXPECT_EQ(db.LoadFile(nullptr, flags, 0, 0), 0);
    // Neither a pipe (which would block the reader) nor a folder nor a device is a drawing.
    ASSERT_EQ(::mkfifo(Path("pipe.3xqdg").c_str(), 0600), 0);
    EXPECT_EQ(db.LoadFile(Path("pipe.3xqdg").c_str(), flags, 0, 0), 0);
    // An empty name gives the path of the test folder itself.
    EXPECT_EQ(db.LoadFile(Path("").c_str(), flags, 0, 0), 0);
    EXPECT_EQ(db.LoadFile("/dev/zero", flags, 0, 0), 0);
}

TEST_F(HostFile, APictureThatDoesNotLoadDoesNotFailTheDrawing)
{
    WriteBytes(Path("pic.bmp"), Bmp(2, 2));
    CQdDataManager db;
    QdFaultArm("CQdImage::LoadImageByFile", 1, QdFaultKind::Fail, true);
    // The picture file is good and lies where it is looked for, so the lack of pixels below comes
    // from the fault alone.
    ASSERT_EQ(LoadText(db, Header() + "BEGIN:IMAGES\r\n\"pic.bmp\",0,0,2,2\r\nEND:IMAGES\r\n"), 1);
    QdFaultReset();
    ASSERT_EQ(db.GetEntityCount(), 1u);
    auto* im = dynamic_cast<CQdImage*>(db.GetObject(1));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->m_strFileName, "pic.bmp");
    EXPECT_EQ(im->GetPixels(), nullptr);
}

TEST_F(HostFile, FailedWritesLeaveTheOldFileWholeAndNoTemporaryFile)
{
    CQdDataManager oldDb;
    BuildSmallDrawing(oldDb);
    CQdDataManager newDb;
    BuildOtherDrawing(newDb);
    const std::string target = Path("d.3xqdg");
    ASSERT_EQ(oldDb.WriteFile(target.c_str(), 1, 0, 1), 1);
    const std::string oldBytes = ReadBytes(target);
    // The folder may hold this one entry only, so a temporary file left behind by a failed write
    // shows up in every comparison below.
    const std::vector<std::string> listing = {"d.3xqdg"};
    ASSERT_EQ(Entries(), listing);

    struct Case {
        const char* op;
        QdFaultKind kind;
    };
    const Case cases[] = {
        {"CQdDataManager::WriteFile", QdFaultKind::Fail}, {"QdFile::Temp", QdFaultKind::Fail},
        {"CStdioFile::Open", QdFaultKind::Fail},          {"CStdioFile::Write", QdFaultKind::Fail},
        {"CStdioFile::Write", QdFaultKind::Throw},        {"CStdioFile::Flush", QdFaultKind::Fail},
        {"QdFile::Sync", QdFaultKind::Fail},              {"QdFile::Rename", QdFaultKind::Fail},
        {"QdFile::SyncDir", QdFaultKind::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        QdFaultArm(c.op, 1, c.kind);
        // Each case reports "not written", so without this the message of the case before could
        // pass for the present one.
        QdClearLastError();
        EXPECT_EQ(newDb.WriteFile(target.c_str(), 1, 0, 1), 0);
        EXPECT_EQ(QdFaultFired(), 1);
        QdFaultReset();
        EXPECT_NE(std::string(QdGetLastError()).find("not written"), std::string::npos) << QdGetLastError();
        // Compared byte for byte, so a target that was cut short or partly overwritten fails, as
        // does one that already holds the new drawing.
        EXPECT_EQ(ReadBytes(target), oldBytes);
        EXPECT_EQ(Entries(), listing);
    }

    // A drawing of several megabytes goes out in several writes; a failure at any of them
    // leaves the old file.
    CQdDataManager bigDb;
    for (int i = 0; i < 40000; ++i) {
        QdLine l;
        l.m_ptEnd = QdPoint(i * 0.1, -i / 3.0);
        bigDb.AddToDatabase(&l, 1);
    }
    // A first write without a fault counts the calls, and the loop below then fails each of them
    // in turn. The number is measured, not fixed, because it depends on how the writer splits its
    // output.
    QdFaultStartCounting();
    ASSERT_EQ(bigDb.WriteFile(Path("probe.3xqdg").c_str(), 1, 0, 1), 1);
    const int writes = QdFaultCalls("CStdioFile::Write");
    QdFaultReset();
    // With at least three writes there is a first, a middle and a last one to fail.
    ASSERT_GE(writes, 3);
    // The probe has to go, or the folder would no longer match the listing.
    ASSERT_TRUE(QdRemoveFile(Path("probe.3xqdg").c_str()));
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        QdFaultArm("CStdioFile::Write", n);
        EXPECT_EQ(bigDb.WriteFile(target.c_str(), 1, 0, 1), 0);
        QdFaultReset();
        EXPECT_EQ(ReadBytes(target), oldBytes);
        EXPECT_EQ(Entries(), listing);
    }

    // With no old file, a failed write leaves no file at all.
    const std::string fresh = Path("new.3xqdg");
    // Here nothing exists under the target's name, so the unchanged listing shows that neither the
    // new name nor a temporary one was left.
    QdFaultArm("QdFile::Rename", 1);
    EXPECT_EQ(newDb.WriteFile(fresh.c_str(), 1, 0, 1), 0);
    QdFaultReset();
    EXPECT_EQ(Entries(), listing);

    // Unarmed, the write goes through.
    ASSERT_EQ(newDb.WriteFile(target.c_str(), 1, 0, 1), 1);
    EXPECT_NE(ReadBytes(target), oldBytes);
    EXPECT_EQ(Entries(), listing);
}

// An entity of a class the file format does not know.
class ForeignEntity : public QdObject {
public:
    // The copy has to be a ForeignEntity again, or the definition would not hold an entity of an
    // unknown class. The caller owns the new object.
    QdObject* Clone() const override { return new ForeignEntity(*this); }
    QdRect GetRect() const override { return QdRect(); }
    QdPoint GetBasePoint() const override { return QdPoint(); }
    void Transform(const QdAffine&) override {}
};

TEST_F(HostFile, DrawingsTheReaderWouldRefuseAreNotWritten)
{
    const std::string target = Path("d.3xqdg");
    {
        CQdDataManager db;
        BuildSmallDrawing(db);
        ASSERT_EQ(db.WriteFile(target.c_str(), 1, 0, 1), 1);
    }
    // Taken after the first write has succeeded. Each refused write below must leave exactly these
    // bytes.
    const std::string oldBytes = ReadBytes(target);
    // The most text lines a symbol can have in a file, and one more.
    const int kMaxLines = 1048553;
    // Clears the list first, so the leader has exactly the given number of lines whatever a new
    // one starts with. The lines are empty, which keeps a leader with over a million of them
    // small.
    auto leaderWith = [](int lines) {
        QdLeader ld;
        ld.m_arrText.RemoveAll();
        for (int i = 0; i < lines; ++i)
            ld.m_arrText.Add(CString());
        return ld;
    };
    struct Case {
        const char* what;
        // A std::function, because the last case captures leaderWith and a plain function pointer
        // cannot hold a lambda with captures.
        std::function<void(CQdDataManager&)> spoil;
    };
    // Most of these change objects in place, past the checks made when something is added, so
    // WriteFile itself has to notice. Layer 0 is the one a new database has and layer 1 is "L2"
    // from BuildSmallDrawing. Names with a zero byte are built with an explicit length, as they
    // would otherwise end at that byte.
    const Case cases[] = {
        {"an entity of a foreign class in a definition",
         [](CQdDataManager& db) {
             ForeignEntity foreign;
             db.GetBlockDefAt(0)->AddObject(&foreign, 1);
         }},
        {"a layer renamed behind the database's back to another's name",
         [](CQdDataManager& db) { db.GetLayerAt(1)->SetName(db.GetLayerAt(0)->GetName()); }},
        {"a layer name holding a zero byte",
         [](CQdDataManager& db) { db.GetLayerAt(1)->SetName(CString("a\0b", 3)); }},
        {"a block name holding a zero byte",
         [](CQdDataManager& db) { db.GetBlockDefAt(0)->SetName(CString("\0", 1)); }},
        {"a layer given another's ID behind the database's back",
         [](CQdDataManager& db) { db.GetLayerAt(1)->SetID(db.GetLayerAt(0)->GetID()); }},
        {"a word style without a name", [](CQdDataManager& db) { db.GetWordStyleAt(0)->SetName(""); }},
        {"a definition without an ID", [](CQdDataManager& db) { db.GetBlockDefAt(0)->SetID(0); }},
        {"a leader with too many text lines",
         [&](CQdDataManager& db) {
             // One line over the limit, 1048554 in all, added in the ordinary way: the database
             // accepts such a leader, and only the writer refuses it.
             QdLeader ld = leaderWith(kMaxLines + 1);
             db.AddToDatabase(&ld, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQdDataManager db;
        // Each case spoils a new database, so a refusal cannot come from the damage done by an
        // earlier one.
        BuildSmallDrawing(db);
        c.spoil(db);
        m_trace.clear();
        EXPECT_EQ(db.WriteFile(target.c_str(), 1, 0, 1), 0);
        EXPECT_TRUE(Traced("not written"));
        EXPECT_EQ(ReadBytes(target), oldBytes);
        EXPECT_EQ(Entries(), std::vector<std::string>{"d.3xqdg"});
    }

    // At the limit, a leader goes through, in the drawing and in a definition.
    CQdDataManager db;
    QdLeader ld = leaderWith(kMaxLines);
    db.AddToDatabase(&ld, 1);
    QdBlockDef def;
    // In a definition the record starts with a keyword as well and is one field longer than in its
    // own section, so the limit has to hold in both places.
    def.AddObject(&ld, 1);
    db.AddBlockDef(&def, 1);
    ASSERT_EQ(db.WriteFile(target.c_str(), 1, 0, 1), 1);
    CQdDataManager back;
    int flags = 0;
    ASSERT_EQ(back.LoadFile(target.c_str(), flags, 0, 0), 1);
    // Reading the file back shows that the writer's limit is not higher than what the reader
    // takes.
    ExpectSameDrawing(db, back);
}

}  // namespace
