// The DXF writer: the colour rule, a drawing with every kind read back by ezdxf in every version
// (audit, layers, styles, counts, placements, GBK and UTF-8 texts, images) and printed by LibreCAD, the names and
// entities DXF cannot take as they are, highlighting, durable writing and the choice of writer
// by extension.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "dxf_test_support.h"
#include "dxf/write_stream.h"
#include "export/common.h"
#include "export/qdexport.h"
#include "dxf/read.h"
#include "support/gbk.h"
#include "support/kinds.h"
#include "platform/fault.h"

using namespace dxftest;

namespace {

// ---- The colour rule --------------------------------------------------------------------------

struct ColorCase {
    // A host colour takes three forms here: 0 to 256 as an index, QD_COLOR_RGB plus a 24-bit RGB,
    // or a number that is neither, which the table expects to be drawn black and written as 7.
    int color;
    unsigned int rgb;  // drawn on white
    // -1 means that this table does not check the index; the distance test below covers that
    // colour instead.
    int index;         // written to DXF
};

TEST(DxfColorRule, HostColoursGiveTheirRgbAndDxfIndex)
{
    // Duplicates in the palette matter here: 1 and 10 are both FF0000. Index 10 is still written
    // as 10, while the true colour FF0000 becomes 1. So an index is passed through and only a true
    // colour is searched for.
    const ColorCase cases[] = {
        {1, 0xFF0000, 1},        {2, 0xFFFF00, 2},      {3, 0x00FF00, 3},
        {4, 0x00FFFF, 4},        {5, 0x0000FF, 5},      {6, 0xFF00FF, 6},
        {7, 0x000000, 7},  // white on dark is black on white
        {8, 0x808080, 8},        {9, 0xC0C0C0, 9},      {10, 0xFF0000, 10},
        {11, 0xFF7F7F, 11},      {12, 0xA50000, 12},    {20, 0xFF3F00, 20},
        {30, 0xFF7F00, 30},      {140, 0x00BFFF, 140},  {249, 0x261317, 249},
        {250, 0x333333, 250},    {254, 0xBEBEBE, 254},  {255, 0xFFFFFF, 255},
        {0, 0x000000, 0},      // by block stays by block in DXF
        {256, 0x000000, 256},  // by layer stays by layer
        {-1, 0x000000, 7},       {257, 0x000000, 7},    {1000, 0x000000, 7},
        {QD_COLOR_RGB | 0x123456, 0x123456, -1},  // index: nearest, checked below
        {QD_COLOR_RGB | 0xFF0000, 0xFF0000, 1},
        {QD_COLOR_RGB | 0xFE0202, 0xFE0202, 1},
        {QD_COLOR_RGB | 0x000000, 0x000000, 7},  // black is drawn by 7 on white
        {QD_COLOR_RGB | 0xFFFFFF, 0xFFFFFF, 255},
        {QD_COLOR_RGB | 0x7F7F7F, 0x7F7F7F, 8},
        {static_cast<int>(0xFF123456u), 0x000000, 7},  // more than bit 24: not a true colour
        {0x03000000 | 0x00FF00, 0x000000, 7},
    };
    // The two conversions are checked apart because they differ on purpose: 7 and by-layer 256 are
    // both drawn black, yet one is written as 7 and the other as 256.
    for (const ColorCase& c : cases) {
        SCOPED_TRACE("colour " + std::to_string(c.color));
        EXPECT_EQ(QdColorToRgb(c.color), c.rgb);
        if (c.index != -1) {
            EXPECT_EQ(QdColorToDxfIndex(c.color), c.index);
        }
    }
}

TEST(DxfColorRule, TrueColourGoesToTheNearestPaletteEntry)
{
    // Every palette colour, given as a true colour, comes back as an index of exactly that colour;
    // a colour off the palette goes to the index at the smallest distance.
    for (int i = 1; i <= 255; ++i) {
        // Index 0 and 256 are left out of the loop, since they mean by block and by layer and have
        // no colour of their own.
        unsigned int rgb = QdPaletteRgb(i);
        int index = QdColorToDxfIndex(QD_COLOR_RGB | static_cast<int>(rgb));
        // Colours are compared, not indexes, because several indexes can share one colour: 10 goes
        // in as FF0000 and comes back as 1, which is as exact as 10 would be.
        EXPECT_EQ(QdPaletteRgb(index), rgb) << "index " << i;
    }
    // Squared distance over the three 8-bit channels, so 7F7F7F against 808080 gives 1 + 1 + 1 =
    // 3. The root is not needed to compare two distances, and the largest sum, 3 * 255 * 255 =
    // 195075, fits a long easily.
    auto dist = [](unsigned int a, unsigned int b) {
        long d = 0;
        for (int s = 0; s < 24; s += 8) {
            // Both channels become signed before the subtraction; as unsigned values, 0x12 - 0x34
            // would wrap to a huge number and spoil the square.
            long x = static_cast<long>((a >> s) & 0xFF) - static_cast<long>((b >> s) & 0xFF);
            d += x * x;
        }
        return d;
    };
    // 808081 lies one step from the grey 808080, and the others are arbitrary mixes, so the search
    // is tried both close to an entry and between entries.
    const unsigned int samples[] = {0x123456, 0x654321, 0x0A0B0C, 0xF0E0D0, 0x808081};
    for (unsigned int rgb : samples) {
        int index = QdColorToDxfIndex(QD_COLOR_RGB | static_cast<int>(rgb));
        // Asserted rather than expected, because the loop below looks the index up in the palette;
        // 0 or 256 would also change the meaning to by block or by layer.
        ASSERT_GE(index, 1);
        ASSERT_LE(index, 255);
        // Checks against the whole palette by brute force. The comparison allows equality, so
        // where two entries are equally near, either one passes.
        for (int i = 1; i <= 255; ++i)
            EXPECT_LE(dist(QdPaletteRgb(index), rgb), dist(QdPaletteRgb(i), rgb)) << std::hex << rgb << " vs " << i;
    }
    // Outside 1 to 255 the palette answers 0, which is also black, so a caller cannot tell a bad
    // index from black by the result alone.
    EXPECT_EQ(QdPaletteRgb(0), 0u);
    EXPECT_EQ(QdPaletteRgb(256), 0u);
}

TEST(DxfColorRule, ByLayerAndByBlockResolveForDrawing)
{
    CQdDataManager db;
    QdLayer red;
    red.SetName("red");
    red.SetColor(1);
    unsigned int redId = db.AddLayer(&red);
    QdLine line;
    // The line is never added to the database: resolving a colour only needs its layer ID to be
    // looked up in db.
    line.SetLayerID(redId);
    line.SetColor(256);
    EXPECT_EQ(QdResolveColor(db, line), 1);
    line.SetColor(0);
    EXPECT_EQ(QdResolveColor(db, line), 1) << "by block at the top level is by layer";
    // The last argument is the colour of the enclosing reference. It wins over the layer's colour
    // 1 for a by-block entity, where the call above without it fell back to that layer.
    EXPECT_EQ(QdResolveColor(db, line, 5), 5) << "by block inside a reference of colour 5";
    // No layer has the ID 999, so by layer has nothing to resolve to and must end at 7 rather than
    // fail.
    line.SetLayerID(999);
    line.SetColor(256);
    EXPECT_EQ(QdResolveColor(db, line), 7) << "no layer";
    line.SetColor(QD_COLOR_RGB | 0x010203);
    // A true colour passes through whatever the layer is, even the missing one still set here.
    // Default options attach no display, so no highlight colour can take its place.
    EXPECT_EQ(QdEntityRgb(db, line, QdExportOptions()), 0x010203u);
}

TEST(DxfColorRule, ShownMeansVisibleOnAnExistingLayerThatIsOn)
{
    CQdDataManager db;
    QdLayer off;
    off.SetName("off");
    off.Off(1);
    unsigned int offId = db.AddLayer(&off);
    QdLayer frozen;
    frozen.SetName("frozen");
    frozen.Frozen(1);
    unsigned int frozenId = db.AddLayer(&frozen);
    QdLine line;
    // The line starts on its default layer, so this also shows that a new database already holds
    // that layer; without it the entity would count as not shown.
    EXPECT_TRUE(QdIsEntityShown(db, line));
    line.SetVisual(0);
    EXPECT_FALSE(QdIsEntityShown(db, line));
    // Made visible again first, so that the results below depend on the layer alone.
    line.SetVisual(1);
    line.SetLayerID(offId);
    EXPECT_FALSE(QdIsEntityShown(db, line));
    line.SetLayerID(frozenId);
    EXPECT_TRUE(QdIsEntityShown(db, line)) << "a frozen layer is shown";
    line.SetLayerID(12345);
    EXPECT_FALSE(QdIsEntityShown(db, line));
}

// ---- The group writer -----------------------------------------------------------------------

// The lines of a file.
std::vector<std::string> Lines(const std::string& text)
{
    // Splits at the line feeds and drops them. A carriage return would stay in the line and fail
    // the comparisons, so the exact line ends of the file are tested too.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Text after the last line feed is not returned as a line; it is reported here instead, so a
    // file cut off in its last value cannot pass unnoticed.
    EXPECT_EQ(start, text.size()) << "the file does not end with a line end";
    return lines;
}

TEST(DxfGroups, RealsAreShortestFixedNotationAndReadBackBitForBit)
{
    // 9007199254740993 is 2^53 + 1, which no double holds, so the literal itself is already
    // 9007199254740992. The read-back is compared with that double, not with the digits in the
    // source.
    const double cases[] = {0.1, 1.0 / 3.0, -2.5, 100.0, 1e22, 1e-7, 123456789.125, 0.30000000000000004,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                            9007199254740993.0, -1e-300, 5e-324,
                            // whole numbers below 2^53 take the integer path: its edge, and a
                            // fraction just past it
                            9007199254740991.0, -4503599627370497.0, 4503599627370495.5, -7.0};
    TempDir dir;
    std::string path = dir / "reals.dxf";
    std::string error;
    {
        // The stream lives in its own block and is closed before the file is read, since values
        // may still sit in its buffer until Close.
        DxfStream out;
        ASSERT_TRUE(out.Open(path.c_str(), error)) << error;
        // Many times over, so that the values cross the buffer's end at every offset.
        for (int round = 0; round < 3000; ++round)
            for (double v : cases)
                out.Real(10, v);
        ASSERT_TRUE(out.Close(error)) << error;
    }
    const std::vector<std::string> lines = Lines(ReadAll(path));
    // Each value takes two lines, its group code and its number. The exact count is asserted
    // because the loop reads lines[i + 1] without a further check.
    ASSERT_EQ(lines.size(), 2 * 3000 * (sizeof cases / sizeof cases[0]));
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        // Line pair i / 2 belongs to the value at that position of the repeated list, so the
        // remainder by the number of cases finds the original double again.
        const double want = cases[(i / 2) % (sizeof cases / sizeof cases[0])];
        const std::string& v = lines[i + 1];
        // A group code is padded with blanks to three places, hence the blank before 10.
        ASSERT_EQ(lines[i], " 10");
        // This rules out an exponent as well as "inf" and "nan", since none of their letters is in
        // the allowed set.
        ASSERT_EQ(v.find_first_not_of("-0123456789."), std::string::npos) << v << ": not plain fixed notation";
        ASSERT_NE(v.find('.'), std::string::npos) << v;
        double back = 0;
        auto r = std::from_chars(v.data(), v.data() + v.size(), back);
        // from_chars stops at the first character it cannot use, so reaching the end proves that
        // the whole line was one number.
        ASSERT_EQ(r.ptr, v.data() + v.size()) << v;
        // Compares the bits, which is stricter than ==: it would tell -0.0 from 0.0 too.
        ASSERT_EQ(std::memcmp(&back, &want, sizeof back), 0) << v << " reads back as another double";
        // Shortest: one digit fewer (the last one dropped) reads back as another value, unless
        // what is dropped is the ".0" of a whole number.
        if (v.size() > 2 && v.compare(v.size() - 2, 2, ".0") != 0) {
            // For "-2.5" the shortened text is "-2.", which reads as -2, so the last digit was
            // needed. Had the writer put out 0.10 for 0.1, the shortened 0.1 would read back equal
            // and fail here.
            double shorter = 0;
            std::from_chars(v.data(), v.data() + v.size() - 1, shorter);
            ASSERT_NE(shorter, want) << v << " has a digit too many";
        }
    }
    EXPECT_EQ(lines[1], "0.1");
    EXPECT_EQ(lines[7], "100.0");
    EXPECT_EQ(lines[9], "10000000000000000000000.0");
    EXPECT_EQ(lines[31], "9007199254740991.0");
    EXPECT_EQ(lines[33], "-4503599627370497.0");
    EXPECT_EQ(lines[35], "4503599627370495.5");
    EXPECT_EQ(lines[37], "-7.0");
}

TEST(DxfGroups, ValuesOfEveryKindAndTheirEdges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TempDir dir;
    std::string path = dir / "groups.dxf";
    std::string error;
    // More than three buffers long, so the string cannot be held in the buffer at once and must be
    // carried across its end several times.
    const std::string longText(3 * DxfStream::kBufferSize + 17, 'x');
    {
        DxfStream out;
        ASSERT_TRUE(out.Open(path.c_str(), error)) << error;
        // The placeholder is filled in only after everything else has been written. It holds eight
        // digits from the start, so that 1F can be put in as 0000001F without moving the bytes
        // that follow; an ordinary hex value such as ABCDEF gets no padding.
        out.HexPlaceholder(5);
        out.Real(40, 0.0);
        // Negative zero, NaN and infinity all come out as 0.0. For NaN and infinity this keeps a
        // word that is no DXF number out of the file; it also means that these values, unlike
        // those of the test above, do not read back as they were.
        out.Real(40, -0.0);
        out.Real(40, nan);
        out.Real(40, std::numeric_limits<double>::infinity());
        out.Int(70, -3);
        // The largest 32-bit value, under a four-digit code that already exceeds the three places
        // and so gets no blank.
        out.Int(1071, 2147483647);
        out.Hex(330, 0xABCDEF);
        out.Str(1, "a\nb\tc");  // control characters in caret form
        out.Str(1, longText);
        // The same long string with one control character at its very end: the escape must still
        // be found after several buffers of plain text.
        out.Str(1, longText + "\r");
        // An empty string still writes its value line. Leaving it out would shift each later pair,
        // so that codes would be read as values.
        out.Str(999, "");
        // A point given by x and y writes three groups, 10, 20 and 30, the last with 0.0 for z.
        out.Point(10, 1.5, -2);
        out.SetPlaceholder(0x1F);
        ASSERT_TRUE(out.Close(error)) << error;
    }
    const std::vector<std::string> want = {
        "  5", "0000001F", " 40", "0.0", " 40", "0.0", " 40", "0.0", " 40", "0.0", " 70", "-3",
        "1071", "2147483647", "330", "ABCDEF", "  1", "a^Jb^Ic", "  1", longText, "  1", longText + "^M",
        "999", "", " 10", "1.5", " 20", "-2.0", " 30", "0.0"};
    EXPECT_EQ(Lines(ReadAll(path)), want);
}

TEST(DxfGroups, AFailedWriteIsReportedAtClose)
{
    // /dev/full takes no byte: the failure is kept and told, with its reason, at Close.
    DxfStream out;
    std::string error;
    // Opening the device succeeds; only writing to it fails, with ENOSPC. That separates this case
    // from the one at the end, where Open itself must fail.
    ASSERT_TRUE(out.Open("/dev/full", error)) << error;
    // This comes to over a megabyte of text. None of the calls reports anything, so a writer need
    // not check each group but must check Close.
    for (int i = 0; i < 100000; ++i)
        out.Real(10, i * 0.5);
    // The error has to survive from the write that hit it to this call, and Close must not answer
    // true merely because closing the file worked.
    EXPECT_FALSE(out.Close(error));
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;

    DxfStream missing;
    // Here nothing could be opened, so the reason, ENOENT, is told at once and there is no stream
    // to close. The same string is used again and must hold the new reason.
    EXPECT_FALSE(missing.Open("/no/such/folder/x.dxf", error));
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
}

// ---- The whole drawing ------------------------------------------------------------------------

class DxfDrawingTest : public ::testing::Test {
protected:
    // Has ezdxf read the file with every entity, layer, style and text of the drawing; version:
    // the expectations of its version and encoding.
    void ExpectEveryEntityLayerStyleAndText(const std::string& version);

    // Declared first because the two members below build their paths from it; members are
    // initialised in this order and destroyed in reverse, so the folder outlives what was made in
    // it.
    TempDir dir;
    // The path given here is where the drawing's picture lies. Its name returns in the exported
    // copy: pic.png beside drawing.dxf becomes drawing-pic.png.
    Drawing drawing{dir / "pic.png"};
    std::string dxf = dir / "drawing.dxf";
};

// What ezdxf must read of the drawing's curves (in layout, the first `polylines` polylines
// alone when given): every vertex with its widths and bulge, every parameter, knot, weight,
// control and fit point, as the drawing holds them.
std::string CurveChecks(const std::string& layout, std::size_t polylines = ~std::size_t(0))
{
    // These helpers build JSON text. Numbers go through Num, and the separator is put before each
    // element but the first, so an empty list becomes "[]", as for a spline without fit points.
    auto point = [](const QdPoint& p) { return "[" + Num(p.x) + ", " + Num(p.y) + "]"; };
    auto points = [&](const std::vector<QdPoint>& pts) {
        std::string out;
        for (const QdPoint& p : pts)
            out += (out.empty() ? "" : ", ") + point(p);
        return "[" + out + "]";
    };
    auto reals = [](const std::vector<double>& v) {
        std::string out;
        for (double x : v)
            out += (out.empty() ? "" : ", ") + Num(x);
        return "[" + out + "]";
    };
    std::vector<std::string> checks;
    // The expected values come from the same lists the drawing is built from, not from the
    // exported file, so an error of the writer cannot slip into both sides.
    const std::vector<QdPolyline> pl = Drawing::Polylines();
    for (std::size_t i = 0; i < pl.size() && i < polylines; ++i) {
        std::string pts;
        for (std::size_t k = 0; k < pl[i].m_vertices.size(); ++k) {
            const QdPolyVertex& v = pl[i].m_vertices[k];
            // A polyline may keep no widths per vertex at all, and then a default width stands in
            // for each. If it keeps any, it must keep one for each vertex, since the index is not
            // checked.
            const QdPolyWidth w = pl[i].m_widths.empty() ? QdPolyWidth{} : pl[i].m_widths[k];
            pts += (pts.empty() ? "[" : ", [") + Num(v.x) + ", " + Num(v.y) + ", " + Num(w.start) + ", " +
                   Num(w.end) + ", " + Num(v.bulge) + "]";
        }
        // The index counts the entities of one type within a layout, so the checks hold only while
        // the drawing adds its polylines in the order of this list and before any other polyline.
        checks.push_back(R"({"layout": )" + Js(layout) + R"(, "type": "LWPOLYLINE", "index": )" + std::to_string(i) +
                         R"(, "attrs": {".points": [)" + pts + R"(], ".closed": )" +
                         (pl[i].IsClosed() ? "true" : "false") + R"(, "const_width": )" + Num(pl[i].m_dConstWidth) +
                         "}}");
    }
    // The default, the largest size_t, stands for no limit. A caller that names a limit wants
    // polylines alone: the door's block, asked for with 1, has one polyline and no ellipse or
    // spline to find.
    if (polylines == ~std::size_t(0)) {
        const std::vector<QdEllipse> el = Drawing::Ellipses();
        for (std::size_t i = 0; i < el.size(); ++i)
            checks.push_back(R"({"layout": )" + Js(layout) + R"(, "type": "ELLIPSE", "index": )" + std::to_string(i) +
                             R"(, "attrs": {"center": )" + point(el[i].m_ptCenter) +
                             R"(, "major_axis": )" + point(el[i].m_ptMajor) + R"(, "ratio": )" +
                             Num(el[i].m_dRatio) + R"(, "start_param": )" + Num(el[i].m_dStartParam) +
                             R"(, "end_param": )" + Num(el[i].m_dEndParam) + "}}");
        const std::vector<QdSpline> sp = Drawing::Splines();
        for (std::size_t i = 0; i < sp.size(); ++i)
            checks.push_back(R"({"layout": )" + Js(layout) + R"(, "type": "SPLINE", "index": )" + std::to_string(i) +
                             R"(, "attrs": {"degree": )" + std::to_string(sp[i].m_nDegree) + R"(, ".knots": )" +
                             reals(sp[i].m_knots) + R"(, ".weights": )" + reals(sp[i].m_weights) +
                             R"(, ".control_points": )" + points(sp[i].m_ctrl) + R"(, ".fit_points": )" +
                             points(sp[i].m_fit) + "}}");
    }
    // The checks are joined without brackets, because the caller puts them in the middle of its
    // own list. It writes commas around the result, so an empty result would leave invalid JSON.
    std::string out;
    for (const std::string& c : checks)
        out += (out.empty() ? "" : ",\n        ") + c;
    return out;
}

// Every version: R2000 in GBK, the later ones in UTF-8, each read whole by ezdxf with nothing
// for its audit to find; the pictures beside the file.
TEST_F(DxfDrawingTest, EzdxfReadsEveryEntityLayerStyleAndTextOfEveryVersion)
{
    // The plain symbol's DXF is checked by DxfKinds.EachKindIsWrittenAsTheEntitiesItsRowNames.
    EXPECT_EQ(KindsMissingFrom(drawing.db, {QdKind::Symbol}), std::vector<std::string>{});
    struct Version {
        QdDxfVersion version;
        const char* acadver;
    };
    const Version versions[] = {{QdDxfVersion::R2000, "AC1015"}, {QdDxfVersion::R2007, "AC1021"},
                                {QdDxfVersion::R2010, "AC1024"}, {QdDxfVersion::R2013, "AC1027"},
                                {QdDxfVersion::R2018, "AC1032"}};
    for (const Version& v : versions) {
        SCOPED_TRACE(v.acadver);
        QdExportOptions opt;
        opt.eDxfVersion = v.version;
        // Each round writes to the same path, so every version after the first also replaces an
        // existing file and an existing picture beside it.
        ASSERT_EQ(QdExportDxf(drawing.db, dxf.c_str(), opt), 1) << QdExportLastError();
        // The message is empty after a success, so no warning was left there either.
        EXPECT_STREQ(QdExportLastError(), "");
        const bool gbk = v.version == QdDxfVersion::R2000;

        // The file itself: R2000 with the GBK code page and texts as GBK bytes; the later
        // versions with texts in UTF-8 and the code page CAD programs write there (ANSI_1252).
        std::string bytes = ReadAll(dxf);
        EXPECT_NE(bytes.find("$ACADVER\n  1\n" + std::string(v.acadver) + "\n"), std::string::npos);
        // Compared with gbk instead of merely searched for: the test fails when the code page is
        // missing from R2000 and also when it turns up in a later version.
        EXPECT_EQ(bytes.find("$DWGCODEPAGE\n  3\nANSI_936\n") != std::string::npos, gbk);
        EXPECT_EQ(bytes.find("$DWGCODEPAGE\n  3\nANSI_1252\n") != std::string::npos, !gbk);
        // Searches the raw bytes between two line ends, so the text must be a whole value in the
        // right encoding. ezdxf alone would hand back decoded text and not show which bytes were
        // written.
        EXPECT_NE(bytes.find("\n" + (gbk ? drawing.textCn : Utf8FromGbk(drawing.textCn)) + "\n"), std::string::npos);
        ExpectEveryEntityLayerStyleAndText(gbk ? R"("version": "AC1015", "encoding": "gbk", "file_encoding": "gbk")"
                                               : R"("version": ")" + std::string(v.acadver) +
                                                     R"(", "file_encoding": "utf-8")");
    }
    // Three images, two in model space and one in the door's block, share a single copy of the
    // picture, and five exports left no other file behind. The JSON file comes from the ezdxf
    // checks.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"drawing-pic.png", "drawing.dxf", "expect.json", "pic.png"}));
}

void DxfDrawingTest::ExpectEveryEntityLayerStyleAndText(const std::string& version)
{
    // The writer puts the nearest index beside the true colour 0x123456, for readers that know
    // only indexes; the colour itself is expected below as 1193046, its decimal form.
    const int trueIndex = QdColorToDxfIndex(QD_COLOR_RGB | 0x123456);
    // The first image is turned by 30 degrees with pixels of 10 units: its u vector is 10 * (cos
    // 30, sin 30), about (8.66, 5), and v is that vector turned by a right angle, about (-5,
    // 8.66). M_PI / 6 is 30 degrees.
    const double c30 = std::cos(M_PI / 6), s30 = 0.5;
    const std::string png = Js("drawing-pic.png");
    // U returns the name already quoted for JSON, so these go into the text below as they are,
    // both as keys and as values.
    const std::string door = U(Gbk(u8"门")), handle = U(Gbk(u8"把手"));
    // Counts follow from how entities are split up. The six TEXTs in model space are four texts
    // and the two lines of the leader, which is why the leader's lines end the list of texts. The
    // second image is mirrored: its u vector is (-10, 0), so from x = 340 its four pixels run back
    // to 300. Layer "0" has no RADEVAD data, unlike the drawing's own layers.
    std::string json = "{" + version + R"(,
      "header": {"$INSUNITS": 4, "$MEASUREMENT": 1, "$PDMODE": 2, "$PDSIZE": -0.4},
      "layer_names": ["0", )" + U(Gbk(u8"图层")) + R"(, "Lines", )" + U(Gbk(u8"冻结层")) + ", " +
                       U(Gbk(u8"关闭层")) + R"(],
      "layers": {
        "0": {"off": false, "frozen": false, "locked": false, "xdata": {"RADEVAD": null}},
        )" + U(Gbk(u8"图层")) + R"(: {"off": false, "frozen": false, "locked": false, "color": 7,
                                    "xdata": {"RADEVAD": [[1070, 0], [1070, 0]]}},
        "Lines": {"off": false, "frozen": false, "locked": false, "color": 3, "xdata": {"RADEVAD": [[1070, 0], [1070, 0]]}},
        )" + U(Gbk(u8"冻结层")) + R"(: {"off": false, "frozen": false, "locked": true,
                                    "xdata": {"RADEVAD": [[1070, 1], [1070, 0]]}},
        )" + U(Gbk(u8"关闭层")) + R"(: {"off": true, "frozen": true, "locked": false, "color": 5,
                                    "xdata": {"RADEVAD": [[1070, 0], [1070, 0]]}}
      },
      "linetypes": {
        "CONTINUOUS": {"length": 0, "elements": []},
        "DASHED": {"length": 9, "elements": [6, -3]},
        "DASHDOT": {"length": 13, "elements": [8, -2.5, 0, -2.5]},
        "DOT": {"length": 2, "elements": [0, -2]}
      },
      "styles": {
        "Standard": {"font": "simsun.ttf", "bigfont": "gbcbig.shx", "width": 1.0},
        "WS_HAC": {"font": "simsun.ttf", "bigfont": "", "width": 0.8, "height": 0.0},
        )" + U(Gbk(u8"仿宋")) + R"(: {"font": "fs.shx", "bigfont": "gbcbig.shx", "width": 1.0, "height": 3.5}
      },
      "layouts": {
        "*Model_Space": {"LINE": 5, "CIRCLE": 2, "ARC": 1, "TEXT": 6, "POINT": 1, "LEADER": 1,
                         "IMAGE": 2, "INSERT": 1, "HATCH": 2, "LWPOLYLINE": 4, "ELLIPSE": 3, "SPLINE": 3, "MTEXT": 1, "DIMENSION": 1},
        "*D1": {"LINE": 3, "SOLID": 2, "TEXT": 1},
        )" + door + R"(: {"LINE": 2, "ARC": 1, "TEXT": 3, "POINT": 1, "LEADER": 1, "IMAGE": 1,
                         "INSERT": 1, "HATCH": 1, "LWPOLYLINE": 1},
        )" + handle + R"(: {"CIRCLE": 1, "POINT": 1}
      },
      "blocks": {)" + door + R"(: {"base_point": [1, 1]}, )" + handle + R"(: {"base_point": [0, 0]}},
      "texts": {
        "*Model_Space": [)" + U(drawing.textCn) + R"(, "Plain text", )" + U(drawing.textBackslash) + ", " +
                       U(drawing.textFs) + ", " + U(drawing.leaderLine0) + R"(, "second line"],
        )" + door + ": [" + U(drawing.textDoor) + ", " + U(drawing.leaderLine0) + R"(, "second line"]
      },
      "invisible": {"*Model_Space": ["LINE"], )" + door + R"(: ["LINE"], )" + handle + R"(: []},
      "entities": [
        {"layout": "*Model_Space", "type": "MTEXT", "index": 0,
         "attrs": {".text": )" + U(drawing.mtext) + R"(, "insert": [0, 100], "char_height": 2.5, "width": 30,
                   "attachment_point": 4, "line_spacing_factor": 1.25,
                   "text_direction": [)" + Num(std::cos(10 * std::acos(-1.0) / 180)) + ", " +
                       Num(std::sin(10 * std::acos(-1.0) / 180)) + R"(, 0]}},
        {"layout": "*Model_Space", "type": "LINE", "index": 0,
         "attrs": {"start": [0, 0], "end": [100, 0], "color": 7, "linetype": "CONTINUOUS",
                   "lineweight": -3, "ltscale": 1.0, "layer": )" + U(Gbk(u8"图层")) + R"(}},
        {"layout": "*Model_Space", "type": "LINE", "index": 1,
         "attrs": {"color": 1, "linetype": "DASHED", "ltscale": 2.5, "lineweight": 30, "layer": "Lines"}},
        {"layout": "*Model_Space", "type": "LINE", "index": 2,
         "attrs": {"color": )" + std::to_string(trueIndex) + R"(, "true_color": 1193046, "linetype": "DASHDOT",
                   "lineweight": 50}},
        {"layout": "*Model_Space", "type": "LINE", "index": 3,
         "attrs": {"color": 2, "linetype": "DOT", "ltscale": 0.5, "invisible": 1,
                   "layer": )" + U(Gbk(u8"冻结层")) + R"(}},
        {"layout": "*Model_Space", "type": "LINE", "index": 4,
         "attrs": {"color": 256, "layer": )" + U(Gbk(u8"关闭层")) + R"(}},
        {"layout": "*Model_Space", "type": "CIRCLE", "index": 0, "attrs": {"center": [50, 50], "radius": 10}},
        {"layout": "*Model_Space", "type": "CIRCLE", "index": 1, "attrs": {"center": [110, 50], "radius": 4}},
        {"layout": "*Model_Space", "type": "ARC", "index": 0,
         "attrs": {"center": [80, 50], "radius": 5, "start_angle": 350, "end_angle": 10}},
        {"layout": "*Model_Space", "type": "TEXT", "index": 0,
         "attrs": {"insert": [0, 60], "height": 5, "width": 0.8, "rotation": 30, "style": "WS_HAC",
                   "halign": 0, "valign": 0}},
        {"layout": "*Model_Space", "type": "TEXT", "index": 1,
         "attrs": {"insert": [0, 70], "height": 2.5, "width": 0.8, "rotation": 0, "style": "Standard"}},
        {"layout": "*Model_Space", "type": "TEXT", "index": 3,
         "attrs": {"height": 3.5, "width": 0.8, "rotation": 90, "style": )" + U(Gbk(u8"仿宋")) + R"(}},
        {"layout": "*Model_Space", "type": "TEXT", "index": 4,
         "attrs": {"insert": [20, 110], "height": 2, "width": 1.4, "color": 3}},
        {"layout": "*Model_Space", "type": "TEXT", "index": 5,
         "attrs": {"insert": [20, 104], "height": 2, "color": 3}},
        {"layout": "*Model_Space", "type": "POINT", "index": 0, "attrs": {"location": [3, 4]},
         "xdata": {"RADEVAD": [[1071, 2], [1071, 7], [1040, 1.25], [1071, 4096]]}},
        {"layout": "*Model_Space", "type": "LEADER", "index": 0,
         "attrs": {"color": 2, "has_arrowhead": 0, ".vertices": [[0, 100], [10, 110], [15, 110], [20, 110]]}},
        {"layout": "*Model_Space", "type": "IMAGE", "index": 0,
         "attrs": {"insert": [200, 0], "u_pixel": [)" + Num(10 * c30) + ", " + Num(10 * s30) +
                       R"(], "v_pixel": [)" + Num(-10 * s30) + ", " + Num(10 * c30) + R"(]}},
        {"layout": "*Model_Space", "type": "IMAGE", "index": 1,
         "attrs": {"insert": [340, 0], "u_pixel": [-10, 0], "v_pixel": [0, 10]}},
        {"layout": "*Model_Space", "type": "DIMENSION", "index": 0,
         "attrs": {"geometry": "*D1", "dimstyle": "MM", "dimtype": 32, "text": "100.00 mm", "defpoint": [100, -10],
                   "defpoint2": [0, 0], "defpoint3": [100, 0], "angle": 0, "actual_measurement": 100}},
        {"layout": "*Model_Space", "type": "INSERT", "index": 0,
         "attrs": {"name": )" + door + R"(, "insert": [200, 100], "xscale": 2, "yscale": 3, "rotation": 30,
                   "color": 4}},
        {"layout": )" + door + R"(, "type": "INSERT", "index": 0,
         "attrs": {"name": )" + handle + R"(, "insert": [8, 10], "xscale": 0.5, "yscale": 0.5, "rotation": 45}},
        {"layout": )" + door + R"(, "type": "ARC", "index": 0, "attrs": {"start_angle": 0, "end_angle": 90}},
        {"layout": )" + door + R"(, "type": "TEXT", "index": 0, "attrs": {"insert": [2, 15], "width": 0.8}},
        {"layout": )" + handle + R"(, "type": "CIRCLE", "index": 0, "attrs": {"color": 0}},
        )" + CurveChecks("*Model_Space") + ", " + CurveChecks(u8"门", 1) + R"(
      ],
      "images": [
        {"layout": "*Model_Space", "index": 0, "file": )" + png + R"(, "size": [4, 3], "beside": true},
        {"layout": "*Model_Space", "index": 1, "file": )" + png + R"(, "size": [4, 3], "beside": true},
        {"layout": )" + door + R"(, "index": 0, "file": )" + png + R"(, "size": [4, 3], "beside": true}
      ]
    })";
    ExpectDxf(dir, dxf, json);
}

TEST_F(DxfDrawingTest, LibreCadPrintsItToPdf)
{
    // LibreCAD prints the drawing and an empty one; the drawing's page carries far more.
    CQdDataManager emptyDb;
    // The empty drawing is the measure for the other one: it shows how large a PDF is when its
    // page carries nothing.
    std::string empty = dir / "empty.dxf";
    ASSERT_EQ(QdExportDxf(drawing.db, dxf.c_str()), 1) << QdExportLastError();
    ASSERT_EQ(QdExportDxf(emptyDb, empty.c_str()), 1) << QdExportLastError();
    // Even an empty database gives two layers, the host's own first layer and the "0" that DXF
    // requires.
    ExpectDxf(dir, empty, R"({"layer_names": ["0", )" + U(Gbk(u8"图层")) + R"(], "layouts": {"*Model_Space": {}}})");
    auto print = [&](const std::string& in, const std::string& out) {
        // HOME is the temporary folder, so LibreCAD neither reads nor changes the user's settings.
        // It runs without a display, and the timeout ends it after 120 seconds, which then shows
        // as a non-zero exit code.
        CommandResult r = RunCommand("cd " + Quote(dir.path().string()) + " && HOME=" + Quote(dir.path().string()) +
                                     " QT_QPA_PLATFORM=offscreen timeout 120 librecad dxf2pdf -a -o " + Quote(out) +
                                     " " + Quote(in));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string pdf = ReadAll(out);
        // The exit code alone is not enough; the file must also begin as a PDF does.
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << r.output;
        return pdf.size();
    };
    std::size_t drawn = print(dxf, dir / "drawing.pdf");
    std::size_t blank = print(empty, dir / "empty.pdf");
    EXPECT_GT(blank, 0u);
    // A blank page is a valid PDF too, so only the size tells whether anything was drawn. The
    // margin of 1000 bytes keeps small differences, such as those of a name, from passing as a
    // drawing.
    EXPECT_GT(drawn, blank + 1000) << "LibreCAD drew nothing of the drawing";
}

// ---- What DXF cannot take as it is ------------------------------------------------------------

TEST(DxfWriter, NamesEntitiesAndTextsDxfCannotTakeAsTheyAreStayValid)
{
    TempDir dir;
    CQdDataManager db;
    // Returns the layer's ID, which the entities below use; the name in the file may differ, so
    // the ID is what ties them together.
    auto layer = [&](const char* name) {
        QdLayer l;
        l.SetName(name);
        return db.AddLayer(&l);
    };
    // Added after the database's own first layer, so "0" comes second in the file here, and no
    // second "0" may be added for it.
    layer("0");
    // The slash and the colon are not allowed in a DXF name, and each becomes an underscore:
    // a_b_c. The line on this layer must follow the new name, which the entity checks confirm.
    unsigned int slash = layer("a/b:c");
    layer("Dup");
    // DXF compares names without regard to case, so DUP would be the same layer as Dup; it becomes
    // DUP_2.
    layer("DUP");
    // Differs from the required style Standard only by case, so it must take that style's place
    // instead of standing beside it. The text in the checks below refers to it by this spelling.
    CWordStyle std_;
    std_.SetName("standard");
    std_.SetFont("romans.shx");
    db.AddWordStyle(&std_);
    CWordStyle noFont;  // names no font: takes the Chinese font of Standard
    noFont.SetName("plain");
    db.AddWordStyle(&noFont);

    QdLine line;
    line.m_ptEnd = QdPoint(1, 1);
    line.SetLayerID(slash);
    db.AddToDatabase(&line, 1);
    // An entity whose layer does not exist gets a made-up layer, QD_LAYER_99. That layer is off,
    // as the host does not show such an entity, and has no RADEVAD data, as there is no host layer
    // whose flags it could keep.
    line.SetLayerID(99);  // names no layer
    db.AddToDatabase(&line, 1);

    // The centre is (10, 10) and the radius 2, so the point at 90 degrees is (10, 12). An ARC with
    // equal angles would be read as a full circle by many programs, hence the POINT.
    QdCircle dot = MakeCircle(10, 10, 2, 90, 90);  // sweep 0: the single point at 90 degrees
    db.AddToDatabase(&dot, 1);

    QdSText text;
    text.SetText("a\nb");
    db.AddToDatabase(&text, 1);
    // The lone byte becomes "?". Taken over as it is, it would be invalid in the UTF-8 that this
    // default version is written in.
    text.SetText("ab\xB0");  // a lead byte without its trail byte
    db.AddToDatabase(&text, 1);

    // Blocks: two of one name, one without a name, one named like an anonymous block, and a
    // cycle C1 -> C2 -> C1.
    QdLine plain;
    // Gives each definition one line, so the counts below show that a renamed block keeps its
    // content, and returns the ID from which the name of the unnamed one is made.
    auto block = [&](const char* name) {
        QdBlockDef def;
        def.SetName(name);
        def.AddObject(&plain, 1);
        return db.AddBlockDef(&def, 1);
    };
    block("B");
    // The second B becomes B_2; under one name, a reader would keep only one of the two or reject
    // the file.
    block("B");
    // Without a name the block is called QD_BLOCK_ and its ID, which is why the ID is kept for the
    // expected text.
    std::uint32_t unnamed = block("");
    // A leading asterisk marks the blocks that DXF itself names, such as *Model_Space, so it is
    // replaced and the block becomes _X.
    block("*X");
    // Each of the two blocks needs the other's ID, so C1 goes in empty first, C2 is added with its
    // reference to C1, and the reference to C2 is then put into the stored C1.
    QdBlockDef c1;
    c1.SetName("C1");
    std::uint32_t c1Id = db.AddBlockDef(&c1, 1);
    QdBlockDef c2;
    c2.SetName("C2");
    QdBlockRef back;
    back.SetBlockDefID(c1Id);
    c2.AddObject(&back, 1);
    // This line follows the reference back to C1. The checks expect it as the only entity of C2,
    // so dropping the reference that closes the cycle must not lose what comes after it.
    QdLine l2;
    c2.AddObject(&l2, 1);
    std::uint32_t c2Id = db.AddBlockDef(&c2, 1);
    QdBlockRef toC2;
    toC2.SetBlockDefID(c2Id);
    // Works on the definition inside the database; adding to the local c1 would no longer reach it
    // and there would be no cycle to test.
    db.FindBlockDef(c1Id)->AddObject(&toC2, 1);

    // A symbol that is not a leader (only a definition can hold one): a polyline and its text.
    QdBlockDef withSymbol;
    withSymbol.SetName("S");
    QdSymbl symbol;
    // With its start these make three points, the count expected of the polyline below.
    symbol.m_ptSecond = QdPoint(5, 0);
    symbol.m_ptEnd = QdPoint(5, 5);
    symbol.m_arrText.SetAt(0, "sym");
    withSymbol.AddObject(&symbol, 1);
    db.AddBlockDef(&withSymbol, 1);

    QdBlockRef ref;
    ref.SetBlockDefID(c1Id);
    db.AddToDatabase(&ref, 1);
    // The reference is kept and points to an empty block made for it, QD_MISSING_999, because an
    // INSERT that names no block would make the file invalid.
    ref.SetBlockDefID(999);  // no such definition
    db.AddToDatabase(&ref, 1);

    std::string dxf = dir / "edge.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    // Beyond the names, this pins down which side of the cycle is cut: C1 keeps its INSERT of C2,
    // and C2 holds only its line. The reference to C1 in model space stays.
    std::string json = R"({
      "layer_names": [)" + U(Gbk(u8"图层")) + R"(, "0", "a_b_c", "Dup", "DUP_2", "QD_LAYER_99"],
      "layers": {"QD_LAYER_99": {"off": true, "xdata": {"RADEVAD": null}}},
      "styles": {"standard": {"font": "romans.shx", "bigfont": "gbcbig.shx"},
                 "plain": {"font": "simsun.ttf", "bigfont": "gbcbig.shx"}},
      "layouts": {
        "*Model_Space": {"LINE": 2, "POINT": 1, "TEXT": 2, "INSERT": 2},
        "B": {"LINE": 1}, "B_2": {"LINE": 1}, "QD_BLOCK_)" + std::to_string(unnamed) + R"(": {"LINE": 1},
        "_X": {"LINE": 1}, "C1": {"INSERT": 1}, "C2": {"LINE": 1}, "QD_MISSING_999": {},
        "S": {"LWPOLYLINE": 1, "TEXT": 1}
      },
      "texts": {"*Model_Space": ["a^Jb", "ab?"], "S": ["sym"]},
      "entities": [
        {"layout": "*Model_Space", "type": "LINE", "index": 0, "attrs": {"layer": "a_b_c"}},
        {"layout": "*Model_Space", "type": "LINE", "index": 1, "attrs": {"layer": "QD_LAYER_99"}},
        {"layout": "*Model_Space", "type": "POINT", "index": 0, "attrs": {"location": [10, 12]}},
        {"layout": "*Model_Space", "type": "TEXT", "index": 0, "attrs": {"style": "standard"}},
        {"layout": "*Model_Space", "type": "INSERT", "index": 0, "attrs": {"name": "C1"}},
        {"layout": "*Model_Space", "type": "INSERT", "index": 1, "attrs": {"name": "QD_MISSING_999"}},
        {"layout": "C1", "type": "INSERT", "index": 0, "attrs": {"name": "C2"}},
        {"layout": "S", "type": "LWPOLYLINE", "index": 0, "attrs": {"count": 3}}
      ]
    })";
    ExpectDxf(dir, dxf, json);
}

// The host keeps a radius of 0 or below as given, and its curve is the centre plus the radius
// times (cos t, sin t). DXF takes no negative radius: a circle of radius -5 is written as the
// circle of radius 5, an arc of radius -5 as the arc of radius 5 turned by 180 degrees; a radius
// of 0 stays a CIRCLE or an ARC of radius 0, never a POINT. ezdxf's audit takes them with no
// error and no fix, and our import reads back circles with the host's very extents.
TEST(DxfWriter, CirclesOfNoOrNegativeRadiusStayCircles)
{
    TempDir dir;
    CQdDataManager db;
    // The arguments are centre, radius, start and end angle, and whether it is a full circle. The
    // last one passes through 0 degrees, which tests that the turned angles are brought back into
    // range.
    const QdCircle circles[] = {
        MakeCircle(0, 0, 0, 0, 360, true),  MakeCircle(20, 0, -5, 0, 360, true), MakeCircle(40, 0, 0, 10, 80),
        MakeCircle(60, 0, -5, 10, 80),      MakeCircle(80, 0, -5, 300, 30),
    };
    for (const QdCircle& c : circles) {
        // A copy, because the list is const and AddToDatabase takes a pointer to an object it may
        // change; the list stays as the reference for the extents below.
        QdCircle copy = c;
        ASSERT_NE(db.AddToDatabase(&copy, 1), 0u);
    }
    const std::string dxf = dir / "radii.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    // Turning by 180 degrees takes 10 and 80 to 190 and 260. For the arc from 300 to 30 it gives
    // 480, less 360, so 120, and 210.
    ExpectDxf(dir, dxf, R"({
      "layouts": {"*Model_Space": {"CIRCLE": 2, "ARC": 3}},
      "entities": [
        {"layout": "*Model_Space", "type": "CIRCLE", "index": 0, "attrs": {"center": [0, 0], "radius": 0}},
        {"layout": "*Model_Space", "type": "CIRCLE", "index": 1, "attrs": {"center": [20, 0], "radius": 5}},
        {"layout": "*Model_Space", "type": "ARC", "index": 0,
         "attrs": {"center": [40, 0], "radius": 0, "start_angle": 10, "end_angle": 80}},
        {"layout": "*Model_Space", "type": "ARC", "index": 1,
         "attrs": {"center": [60, 0], "radius": 5, "start_angle": 190, "end_angle": 260}},
        {"layout": "*Model_Space", "type": "ARC", "index": 2,
         "attrs": {"center": [80, 0], "radius": 5, "start_angle": 120, "end_angle": 210}}
      ]
    })");

    CQdDataManager back;
    QdDxfReport report;
    ASSERT_TRUE(QdImportDxf(back, dxf.c_str(), &report)) << report.reason;
    // These pointers belong to the database, so they are good only as long as it lives and is not
    // changed.
    std::vector<const QdObject*> read;
    back.ForEachEntity([&](QdObject* e) { read.push_back(e); });
    // Asserted because the loop uses the same index for circles, which has five entries; it also
    // relies on the import keeping the order of the export.
    ASSERT_EQ(read.size(), 5u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(read[i]->IsKindOf(&QdCircle::classQdCircle));
        // Extents are compared rather than radius and angles: a circle of radius -5 returns with
        // radius 5 and turned angles, so its fields differ from the host's while the curve is the
        // same.
        const QdRect want = circles[i].GetRect(), got = read[i]->GetRect();
        EXPECT_NEAR(got.x1, want.x1, 1e-9);
        EXPECT_NEAR(got.y1, want.y1, 1e-9);
        EXPECT_NEAR(got.x2, want.x2, 1e-9);
        EXPECT_NEAR(got.y2, want.y2, 1e-9);
        EXPECT_EQ(static_cast<const QdCircle*>(read[i])->DrawsFullCircle(), circles[i].DrawsFullCircle());
    }
}

// Coordinates at the ends of the doubles' range are written in full (fixed notation) and read
// back by ezdxf as they were; the file stays valid (the view on such extents too).
TEST(DxfWriter, HugeAndTinyCoordinatesReadBack)
{
    TempDir dir;
    CQdDataManager db;
    QdLine line;
    // The width of this line, 3.4e308, is more than a double holds and becomes infinity, so
    // whatever is worked out from the extents, such as the view, has to cope with that. 5e-324 is
    // the smallest double above zero.
    line.m_ptStart = QdPoint(-1.7e308, 5e-324);
    line.m_ptEnd = QdPoint(1.7e308, 0.1);
    db.AddToDatabase(&line, 1);
    std::string dxf = dir / "huge.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    const std::string text = ReadAll(dxf);
    const std::size_t from = text.find("AcDbLine\n");
    ASSERT_NE(from, std::string::npos);
    // Skips the nine characters of the marker with its line end and stops at the next group 0,
    // where the next entity begins. The rest of the file is left out, so letters in other places
    // cannot disturb the search for an exponent.
    const std::string groups = text.substr(from + 9, text.find("\n  0\n", from) - from - 9);
    EXPECT_EQ(groups.find_first_of("eE"), std::string::npos) << "an exponent in the LINE's groups: " << groups;
    // 1.7e308 has 309 digits before the point, so the two of them alone exceed 600 characters; a
    // shortened form would fall far below.
    EXPECT_GT(groups.size(), 600u) << "the huge coordinates are not written in full: " << groups;
    ExpectDxf(dir, dxf, R"({"entities": [{"layout": "*Model_Space", "type": "LINE", "index": 0,
      "attrs": {"start": [-1.7e308, 5e-324], "end": [1.7e308, 0.1]}}]})");
}

// The host's layer state is kept whole: off as DXF's off (the colour negated) and frozen (so
// that readers that ignore the colour's sign hide it too), the host's frozen (shown, closed to
// drawing) as DXF's locked, never as DXF's frozen (which would hide the layer), and the host's
// frozen flag itself as extended data of application RADEVAD (1070: 1 frozen, 0 not).
TEST(DxfWriter, LayersKeepTheHostsOffAndFrozenFlags)
{
    struct Case {
        const char* name;
        bool off;
        bool frozen;
    };
    // All four combinations, so that a writer which mixes up the two flags, or derives one from
    // the other, fails in at least one of them.
    const Case cases[] = {
        {"plain", false, false},
        {"off", true, false},
        {"frozen", false, true},
        {"off_and_frozen", true, true},
    };
    TempDir dir;
    CQdDataManager db;
    std::string layers;
    for (const Case& c : cases) {
        QdLayer layer;
        layer.SetName(c.name);
        layer.Off(c.off);
        layer.Frozen(c.frozen);
        // Layers that are off must still report 2: the minus sign in the file tells the state and
        // is no part of the colour.
        layer.SetColor(2);
        ASSERT_NE(db.AddLayer(&layer), 0u);
        auto json = [](bool v) { return std::string(v ? "true" : "false"); };
        // DXF's frozen is expected from the host's off, and DXF's locked from the host's frozen.
        // So "frozen" gives off false, frozen false, locked true and a first 1070 of 1, while
        // "off" gives true, true, false and 0.
        layers += std::string(layers.empty() ? "" : ", ") + "\"" + c.name + "\": {\"off\": " + json(c.off) +
                  ", \"frozen\": " + json(c.off) + ", \"locked\": " + json(c.frozen) + ", \"color\": 2, \"xdata\": {\"RADEVAD\": [[1070, " +
                  (c.frozen ? "1" : "0") + "], [1070, 0]]}}";
    }
    std::string dxf = dir / "layers.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    ExpectDxf(dir, dxf, "{\"layers\": {" + layers + "}}");
}

TEST(DxfWriter, HighlightedEntitiesTakeTheirHighlightColour)
{
    TempDir dir;
    CQdDataManager db;
    CShow show;
    show.Attach(&db);
    QdLine line;
    line.SetColor(5);
    // Two lines of colour 5 are added and only the first is highlighted, so the second shows that
    // the highlight does not spread to others.
    QDOBJECTID a = db.AddToDatabase(&line, 1);
    db.AddToDatabase(&line, 1);
    QdLine* stored = nullptr;
    QdObject* obj = nullptr;
    // The display finds an entity by the unit of the stored object, not by the local line, so the
    // object has to be fetched from the database first.
    ASSERT_TRUE(db.GetObjectA(a, obj));
    stored = dynamic_cast<QdLine*>(obj);
    ASSERT_NE(stored, nullptr);
    HighlightParam param{};
    param.nColor = 1;
    show.HighLight(stored->GetHunit(), 10, &param);

    QdExportOptions opt;
    // The options hold only a pointer to the display, which must therefore live until the export
    // is done.
    opt.pShow = &show;
    std::string dxf = dir / "hl.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str(), opt), 1) << QdExportLastError();
    // The first line is written with 1, the colour of the highlight, in place of its own 5.
    ExpectDxf(dir, dxf, R"({"entities": [
        {"layout": "*Model_Space", "type": "LINE", "index": 0, "attrs": {"color": 1}},
        {"layout": "*Model_Space", "type": "LINE", "index": 1, "attrs": {"color": 5}}]})");

    // A display of another database is refused, and nothing is written.
    CQdDataManager other;
    std::string refused = dir / "other.dxf";
    // The display is attached to db, so its highlights say nothing about the entities of another
    // database. The export must notice this before it creates the file, as the check for the file
    // shows.
    EXPECT_EQ(QdExportDxf(other, refused.c_str(), opt), 0);
    EXPECT_NE(std::string(QdExportLastError()).find("another database"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(refused));
    show.Attach(nullptr);
}

// ---- Writing durably ----------------------------------------------------------------------------

TEST(DxfWriter, AFailedWriteLeavesNoFileAndAnExistingTargetWhole)
{
    TempDir dir;
    CQdDataManager db;
    QdLine line;
    db.AddToDatabase(&line, 1);

    // A folder that does not exist.
    std::string missing = dir / "no/such/folder/x.dxf";
    // The message must name the path, so that a user with several exports can tell which one
    // failed.
    EXPECT_EQ(QdExportDxf(db, missing.c_str()), 0);
    EXPECT_NE(std::string(QdExportLastError()).find(missing), std::string::npos) << QdExportLastError();

    // Each step of the durable write fails in turn, reporting failure or throwing: the old
    // content stays, no temporary file is left, and the failure is told.
    std::string target = dir / "keep.dxf";
    // Content that is no DXF at all, so a partly written or newly written file cannot be taken for
    // the old one.
    WriteAll(target, "old content");
    const char* steps[] = {"QdFile::Temp", "QdFile::Sync", "QdFile::Rename", "QdFile::SyncDir"};
    for (const char* step : steps) {
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            SCOPED_TRACE(std::string(step) + (kind == QdFaultKind::Throw ? " throwing" : " failing"));
            QdFaultArm(step, 1, kind);
            // In the throwing rounds this also shows that the exception does not leave the export,
            // which still returns 0 and sets its message.
            EXPECT_EQ(QdExportDxf(db, target.c_str()), 0);
            // Proves that the failure came from the armed step and not from something else on the
            // way.
            EXPECT_EQ(QdFaultFired(), 1);
            // Disarmed before the checks, so that they and the next round run without a fault left
            // over.
            QdFaultReset();
            EXPECT_NE(std::string(QdExportLastError()).find(target), std::string::npos) << QdExportLastError();
            EXPECT_EQ(ReadAll(target), "old content");
            // The whole folder is listed, so a temporary file is found whatever its name. The list
            // is exact because ExpectDxf, which adds a file of its own, has not run here yet.
            EXPECT_EQ(dir.Files(), std::vector<std::string>{"keep.dxf"});
        }
    }

    // The target is a folder.
    std::string folder = dir / "folder.dxf";
    std::filesystem::create_directory(folder);
    // A file cannot be renamed over a folder, so the export fails, and the folder must survive
    // along with the earlier target.
    EXPECT_EQ(QdExportDxf(db, folder.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"folder.dxf", "keep.dxf"}));

    // And a write that works replaces the old content and clears the message.
    ASSERT_EQ(QdExportDxf(db, target.c_str()), 1) << QdExportLastError();
    EXPECT_STREQ(QdExportLastError(), "");
    EXPECT_NE(ReadAll(target).find("AC1021"), std::string::npos);
    // Has to come before ExpectDxf, which puts its JSON file into the same folder.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"folder.dxf", "keep.dxf"}));
    ExpectDxf(dir, target, R"({"layouts": {"*Model_Space": {"LINE": 1}}})");
}

TEST(DxfWriter, ExtensionChoosesTheWriter)
{
    TempDir dir;
    CQdDataManager db;
    QdLine line;
    line.m_ptEnd = QdPoint(3, 4);
    db.AddToDatabase(&line, 1);

    // The extension counts without regard to case, and only what follows the last dot of the
    // file's own name: dots in a folder neither hide an extension nor supply one, and a bare "dxf"
    // has none.
    EXPECT_TRUE(QdExportKnownFormat("a.DXF"));
    EXPECT_TRUE(QdExportKnownFormat("dir.x/a.3XQDG"));
    EXPECT_FALSE(QdExportKnownFormat("a.dwg"));
    EXPECT_FALSE(QdExportKnownFormat("dxf"));
    EXPECT_FALSE(QdExportKnownFormat("dir.dxf/name"));

    std::string upper = dir / "UP.DXF";
    ASSERT_EQ(QdExportByExtension(db, upper.c_str()), 1) << QdExportLastError();
    // Looks inside the file, since the return value alone would not show which writer ran; AC1021
    // is the R2007 version written by default.
    EXPECT_NE(ReadAll(upper).find("AC1021"), std::string::npos);

    std::string native = dir / "copy.3xqdg";
    ASSERT_EQ(QdExportByExtension(db, native.c_str()), 1) << QdExportLastError();
    CQdDataManager back;
    int flags = 0;
    // The native file is proved by loading it again; a DXF written under this name would not yield
    // the one entity.
    ASSERT_NE(back.LoadFile(native.c_str(), flags, 0, 0), 0);
    EXPECT_EQ(back.GetEntityCount(), 1u);

    std::string unknown = dir / "a.dwg";
    // Refused by name alone, with no fallback to some default format, and no empty file is left
    // under the unknown name.
    EXPECT_EQ(QdExportByExtension(db, unknown.c_str()), 0);
    EXPECT_NE(std::string(QdExportLastError()).find("unknown output format"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(unknown));
}

}  // namespace
