// The picture writers: what is drawn where (through PNG, and through SVG rendered by
// rsvg-convert), PNG sizes and background, the PDF page, and failures that leave files whole.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>

#include "export/qdexport.h"
#include "support/gbk.h"
#include "host/qdhost.h"
#include "picture_check.h"
#include "platform/fault.h"

namespace {

constexpr unsigned int kWhite = 0xFFFFFF;
constexpr unsigned int kRed = 0xFF0000;
constexpr unsigned int kGreen = 0x00FF00;
constexpr unsigned int kBlue = 0x0000FF;
constexpr unsigned int kCyan = 0x00FFFF;
constexpr unsigned int kYellow = 0xFFFF00;
constexpr unsigned int kBlack = 0x000000;
constexpr int kThick = 20;  // 2 mm: 33 pixels at the default size of these drawings

// A drawing whose extents are exactly (0, 0) to (100, 100): two point entities at the corners
// hold them; everything a test adds lies inside.
class PictureTest : public ::testing::TestWithParam<PictureWriter> {
protected:
    void SetUp() override
    {
        for (double c : {0.0, 100.0}) {
            CQdPointE p;
            p.m_x = p.m_y = c;
            Store(db, p);
        }
        opt.dMargin = 10;
    }

    // Draws db through the writer under test; the picture and its map land in pic and map.
    void Draw()
    {
        std::string error;
        ASSERT_TRUE(DrawToPixels(GetParam(), db, opt, QdRect(0, 0, 100, 100), folder.Path(), pic, map, error))
            << error;
    }

    bool Drawn(double x, double y, unsigned int rgb, int radius = 2) const
    {
        return ColorNear(pic, map, x, y, rgb, radius, 60);
    }
    bool Blank(double x, double y, int radius = 3) const
    {
        const int px = static_cast<int>(map.X(x)), py = static_cast<int>(map.Y(y));
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (pic.Inside(px + dx, py + dy) && !NearColor(pic.Rgb(px + dx, py + dy), kWhite, 30))
                    return false;
        return true;
    }

    CQdDataManager db;
    QdExportOptions opt;
    ScratchFolder folder;
    RgbaPicture pic;
    PixelMap map;
};

// The shown rule: visible entities on layers that exist and are not off; frozen layers are
// shown; the contents of a reference follow the same rule, and a hidden reference hides them.
TEST_P(PictureTest, DrawsWhatIsShownAndNothingElse)
{
    const unsigned int frozen = AddTestLayer(db, Gbk(u8"图框").c_str(), false, true);
    const unsigned int off = AddTestLayer(db, Gbk(u8"背面").c_str(), true);
    unsigned int gone = AddTestLayer(db, "gone");
    ASSERT_TRUE(db.DeleteLayer(gone));

    Store(db, MakeLine(10, 20, 90, 20, 1, kThick));           // shown
    Store(db, MakeLine(10, 40, 90, 40, 3, kThick, frozen));   // frozen layer: shown
    QdLine hidden = MakeLine(10, 60, 90, 60, 6, kThick);
    hidden.SetVisual(0);
    Store(db, hidden);
    Store(db, MakeLine(10, 80, 90, 80, 6, kThick, off));
    Store(db, MakeLine(95, 10, 95, 90, 6, kThick, gone));
    QdCircle hiddenCircle = MakeArc(50, 50, 4, 0, 360, 6, kThick);
    hiddenCircle.SetVisual(0);
    Store(db, hiddenCircle);

    // A definition with a visible line (x 0..10 at y 0), a hidden one and one on the off layer.
    QdLine inDef = MakeLine(0, 0, 10, 0, 5, kThick);
    QdLine hiddenInDef = MakeLine(0, 5, 10, 5, 6, kThick);
    hiddenInDef.SetVisual(0);
    QdLine offInDef = MakeLine(0, 10, 10, 10, 6, kThick, off);
    const std::uint32_t def = AddTestBlock(db, "B", QdPoint(0, 0), {&inDef, &hiddenInDef, &offInDef});
    Store(db, MakeRef(def, 20, 65));
    QdBlockRef hiddenRef = MakeRef(def, 60, 65);
    hiddenRef.SetVisual(0);
    Store(db, hiddenRef);
    Draw();

    EXPECT_TRUE(Drawn(50, 20, kRed));
    EXPECT_TRUE(Drawn(50, 40, kGreen));
    EXPECT_TRUE(Blank(50, 60)) << "hidden line";
    EXPECT_TRUE(Blank(50, 80)) << "line on an off layer";
    EXPECT_TRUE(Blank(95, 70)) << "line on a deleted layer";
    EXPECT_TRUE(Blank(54, 50)) << "hidden circle";
    EXPECT_TRUE(Drawn(25, 65, kBlue)) << "visible content of a shown reference";
    EXPECT_TRUE(Blank(25, 70)) << "hidden content of a shown reference";
    EXPECT_TRUE(Blank(25, 75)) << "content on an off layer";
    EXPECT_TRUE(Blank(65, 65)) << "content of a hidden reference";
}

// A display's highlighting: the highlighted entity (and everything a highlighted reference
// shows) in the highlight colour, the rest in its own; without the display, own colours.
TEST_P(PictureTest, DrawsTheHighlightColourOfTheDisplay)
{
    QdLine* marked = Store(db, MakeLine(10, 20, 90, 20, 1, kThick));
    Store(db, MakeLine(10, 40, 90, 40, 1, kThick));
    QdLine inDef = MakeLine(0, 0, 80, 0, 3, kThick);
    const std::uint32_t def = AddTestBlock(db, "B", QdPoint(0, 0), {&inDef});
    QdBlockRef* ref = Store(db, MakeRef(def, 10, 60));
    ASSERT_TRUE(marked && ref);

    CShow show;
    show.Attach(&db);
    HighlightParam param{};
    param.nColor = 4;  // cyan
    show.HighLight(marked->GetHunit(), 10, &param);
    show.HighLight(ref->GetHunit(), 10, &param);

    opt.pShow = &show;
    Draw();
    EXPECT_TRUE(Drawn(50, 20, kCyan));
    EXPECT_FALSE(Drawn(50, 20, kRed, 0));
    EXPECT_TRUE(Drawn(50, 40, kRed));
    EXPECT_TRUE(Drawn(50, 60, kCyan)) << "content of a highlighted reference";

    opt.pShow = nullptr;
    Draw();
    EXPECT_TRUE(Drawn(50, 20, kRed));
    EXPECT_TRUE(Drawn(50, 60, kGreen));

    // The highlight goes away with the display's highlighting.
    show.HighLight(marked->GetHunit(), 10, nullptr);
    opt.pShow = &show;
    Draw();
    EXPECT_TRUE(Drawn(50, 20, kRed));
}

// Colours: by layer takes the layer's, by block the reference's, at the top level by block
// draws as by layer; a true colour draws as itself; a colour that is none draws black.
TEST_P(PictureTest, ResolvesLayerBlockAndTrueColours)
{
    const unsigned int greenLayer = AddTestLayer(db, "green", false, false, 3);
    Store(db, MakeLine(10, 15, 90, 15, 256, kThick, greenLayer));
    Store(db, MakeLine(10, 30, 90, 30, 0, kThick, greenLayer));
    Store(db, MakeLine(10, 45, 90, 45, QD_COLOR_RGB | 0x3366CC, kThick));
    Store(db, MakeLine(10, 60, 90, 60, 12345, kThick));
    QdLine byBlock = MakeLine(0, 0, 80, 0, 0, kThick);
    const std::uint32_t def = AddTestBlock(db, "B", QdPoint(0, 0), {&byBlock});
    QdBlockRef ref = MakeRef(def, 10, 75);
    ref.SetColor(5);
    Store(db, ref);
    Draw();

    EXPECT_TRUE(Drawn(50, 15, kGreen));
    EXPECT_TRUE(Drawn(50, 30, kGreen));
    EXPECT_TRUE(Drawn(50, 45, 0x3366CC));
    EXPECT_TRUE(Drawn(50, 60, kBlack));
    EXPECT_TRUE(Drawn(50, 75, kBlue));
}

// Arcs run counter-clockwise from the start angle, y up; a reference's rotation and mirroring
// carry them along.
TEST_P(PictureTest, ArcsRunCounterClockwiseThroughEveryPlacement)
{
    struct Case {
        const char* name;
        double sy;
        double rotation;
        double drawnAt;   // the direction (degrees) of the middle of the arc as drawn
    };
    const Case cases[] = {
        {"plain", 1, 0, 45},
        {"turned", 1, 90, 135},
        {"mirrored", -1, 0, -45},
        {"mirrored and turned", -1, 90, 45},
    };
    ASSERT_EQ(std::size(cases), 4u);
    QdCircle arc = MakeArc(0, 0, 30, 0, 90, 1, kThick);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQdDataManager fresh;
        for (double v : {0.0, 100.0}) {
            CQdPointE p;
            p.m_x = p.m_y = v;
            Store(fresh, p);
        }
        const std::uint32_t d = AddTestBlock(fresh, "ARC", QdPoint(0, 0), {&arc});
        Store(fresh, MakeRef(d, 50, 50, 1, c.sy, c.rotation));
        std::string error;
        ASSERT_TRUE(DrawToPixels(GetParam(), fresh, opt, QdRect(0, 0, 100, 100), folder.Path(), pic, map, error))
            << error;
        for (double a : {45.0, 135.0, 225.0, 315.0}) {
            const double rad = a * 3.14159265358979323846 / 180;
            const double x = 50 + 30 * std::cos(rad), y = 50 + 30 * std::sin(rad);
            const bool expected = std::fabs(std::remainder(a - c.drawnAt, 360.0)) < 1;
            EXPECT_EQ(Drawn(x, y, kRed), expected) << "direction " << a;
        }
    }
}

// A text stands on its base point, its box running along its angle, on the left of the reading
// direction; GBK texts are drawn.
TEST_P(PictureTest, TextsStandOnTheirBasePointAlongTheirAngle)
{
    Store(db, MakeText(10, 50, "HHHH", 10, 0, 7));                        // box 10..26 x 50..60
    Store(db, MakeText(70, 10, "HHHH", 10, 90, 7));                       // box 60..70 x 10..26
    Store(db, MakeText(10, 80, Gbk(u8"配电").c_str(), 10, 0, 1));         // box 10..26 x 80..90
    Draw();

    EXPECT_GT(InkIn(pic, map, QdRect(10, 50, 26, 60)), 200);
    EXPECT_EQ(InkIn(pic, map, QdRect(10, 40, 30, 48.5)), 0) << "below the base line";
    EXPECT_EQ(InkIn(pic, map, QdRect(10, 61.5, 30, 70)), 0) << "above the box";
    EXPECT_EQ(InkIn(pic, map, QdRect(28.5, 50, 40, 60)), 0) << "beyond the advance";

    EXPECT_GT(InkIn(pic, map, QdRect(60, 10, 70, 26)), 200);
    EXPECT_EQ(InkIn(pic, map, QdRect(71.5, 10, 80, 30)), 0) << "right of a text turned by 90";
    EXPECT_EQ(InkIn(pic, map, QdRect(60, 0, 70, 8.5)), 0) << "before its base point";

    int red = 0;
    for (int y = static_cast<int>(map.Y(90)); y <= static_cast<int>(map.Y(80)); ++y)
        for (int x = static_cast<int>(map.X(10)); x <= static_cast<int>(map.X(26)); ++x)
            red += NearColor(pic.Rgb(x, y), kRed, 80) ? 1 : 0;
    EXPECT_GT(red, 200) << "a GBK text in its colour";
}

// Pictures fill their frame with their pixels the right way round: turned about the first
// corner, mirrored, and through a turned, mirrored reference.
TEST_P(PictureTest, PicturesKeepTheirOrientation)
{
    // 2 x 2 pixels, row 0 at the top: red, green / blue, yellow.
    const std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    const unsigned int colours[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
    struct Case {
        const char* name;
        double angle;
        bool mirrored;
        bool throughRef;
    };
    const Case cases[] = {
        {"plain", 0, false, false},
        {"turned 90", 90, false, false},
        {"mirrored", 0, true, false},
        {"mirrored, turned 30", 30, true, false},
        {"through a turned, mirrored reference", 0, false, true},
    };
    ASSERT_EQ(std::size(cases), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQdDataManager fresh;
        for (double v : {0.0, 100.0}) {
            CQdPointE p;
            p.m_x = p.m_y = v;
            Store(fresh, p);
        }
        CQdImage img = MakePicture(c.throughRef ? 0 : 50, c.throughRef ? 0 : 30, 2, 2, px, c.angle, c.mirrored);
        img.m_rcPlace.x2 = img.m_rcPlace.x1 + 30;
        img.m_rcPlace.y2 = img.m_rcPlace.y1 + 30;
        QdAffine place = QdAffine::Identity();
        if (c.throughRef) {
            const std::uint32_t d = AddTestBlock(fresh, "PIC", QdPoint(0, 0), {&img});
            QdBlockRef* ref = Store(fresh, MakeRef(d, 50, 50, 1, -1, 90));
            ASSERT_TRUE(ref);
            place = ref->GetPlacement(QdPoint(0, 0));
        } else {
            Store(fresh, img);
        }
        std::string error;
        ASSERT_TRUE(DrawToPixels(GetParam(), fresh, opt, QdRect(0, 0, 100, 100), folder.Path(), pic, map, error))
            << error;
        const QdAffine m = img.GetPictureMap().Then(place);
        for (int r = 0; r < 2; ++r) {
            for (int col = 0; col < 2; ++col) {
                const QdPoint p = m.Apply(QdPoint((col + 0.5) / 2, 1 - (r + 0.5) / 2));
                EXPECT_TRUE(NearColor(ColorAt(pic, map, p.x, p.y), colours[r][col], 40))
                    << "pixel row " << r << " column " << col << " at (" << p.x << ", " << p.y << ")";
            }
        }
    }
}

// Dashed curves have gaps; continuous ones have none.
TEST_P(PictureTest, LineStylesDrawDashes)
{
    QdLine solid = MakeLine(10, 30, 90, 30, 1, 5);
    QdLine dashed = MakeLine(10, 60, 90, 60, 1, 5);
    dashed.SetStyle(2);
    Store(db, solid);
    Store(db, dashed);
    Draw();
    auto gaps = [&](double y) {
        int n = 0;
        bool inGap = false;
        const int py = static_cast<int>(map.Y(y));
        for (int x = static_cast<int>(map.X(12)); x < static_cast<int>(map.X(88)); ++x) {
            const bool blank = NearColor(pic.Rgb(x, py), kWhite, 60);
            if (blank && !inGap)
                ++n;
            inGap = blank;
        }
        return n;
    };
    EXPECT_EQ(gaps(30), 0);
    EXPECT_GE(gaps(60), 6);  // a 6 + 3 mm pattern over 76 mm
}

INSTANTIATE_TEST_SUITE_P(Writers, PictureTest, ::testing::Values(PictureWriter::Png, PictureWriter::Svg),
                         WriterTestName);

// ---- PNG --------------------------------------------------------------------------------

class PngTest : public ::testing::Test {
protected:
    void SetUp() override { Store(db, MakeLine(0, 0, 300, 100, 1, 5)); }

    RgbaPicture Write(const QdExportOptions& opt)
    {
        RgbaPicture pic;
        std::string error;
        EXPECT_TRUE(WritePngAndRead(db, folder.File("p.png"), opt, pic, error)) << error;
        return pic;
    }

    CQdDataManager db;
    ScratchFolder folder;
};

TEST_F(PngTest, SizeFollowsTheOptionsWithinTheLimit)
{
    QdExportOptions opt;
    opt.dMargin = 10;  // view 320 x 120
    RgbaPicture pic = Write(opt);
    EXPECT_EQ(pic.width, kPngDefaultSize);
    EXPECT_EQ(pic.height, 750);

    opt.dPixelsPerUnit = 3;
    pic = Write(opt);
    EXPECT_EQ(pic.width, 960);
    EXPECT_EQ(pic.height, 360);

    // 320000 pixels wide: scaled down to the limit (a flat drawing, to keep the picture small).
    CQdDataManager flat;
    Store(flat, MakeLine(0, 0, 300, 0, 1, 5));  // view 320 x 20
    opt.dPixelsPerUnit = 1000;
    const std::string path = folder.File("flat.png");
    ASSERT_EQ(QdExportPng(flat, path.c_str(), opt), 1) << QdExportLastError();
    std::string error;
    ASSERT_TRUE(ReadPngFile(path, pic, error)) << error;
    EXPECT_EQ(pic.width, kPngMaxSide);
    EXPECT_EQ(pic.height, kPngMaxSide * 20 / 320);
}

TEST_F(PngTest, BackgroundIsWhiteOrTransparent)
{
    QdExportOptions opt;
    RgbaPicture pic = Write(opt);
    EXPECT_EQ(pic.Alpha(pic.width - 2, 1), 255);
    EXPECT_EQ(pic.Rgb(pic.width - 2, 1), kWhite);
    opt.bWhiteBackground = false;
    pic = Write(opt);
    EXPECT_EQ(pic.Alpha(pic.width - 2, 1), 0);
}

TEST_F(PngTest, EmptyAndSinglePointDrawingsGiveAPicture)
{
    CQdDataManager empty;
    const std::string path = folder.File("e.png");
    ASSERT_EQ(QdExportPng(empty, path.c_str()), 1) << QdExportLastError();
    CQdPointE p;
    p.m_x = 5;
    p.m_y = 5;
    Store(empty, p);
    ASSERT_EQ(QdExportPng(empty, path.c_str()), 1) << QdExportLastError();
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(ReadPngFile(path, pic, error)) << error;
    EXPECT_EQ(pic.width, kPngDefaultSize);
    EXPECT_EQ(pic.height, kPngDefaultSize);
    EXPECT_FALSE(NearColor(pic.Rgb(pic.width / 2, pic.height / 2), kWhite, 30)) << "the point's cross";
}

// A 10 x 10 square drawn 2 mm wide: its strokes reach 1 beyond the extents, where the default
// margin (2 % of the larger side) leaves 0.2. The margin is kept beyond the strokes: the
// picture's edges stay white and every side's stroke is there whole. A margin the caller gives
// is kept as given.
TEST_F(PngTest, WideLinesAtTheDrawingsEdgeAreNotCut)
{
    CQdDataManager square;
    const double c[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    for (const auto& l : c)
        Store(square, MakeLine(l[0], l[1], l[2], l[3], 1, kThick));
    const std::string path = folder.File("square.png");
    QdExportOptions opt;
    ASSERT_EQ(QdExportPng(square, path.c_str(), opt), 1) << QdExportLastError();
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(ReadPngFile(path, pic, error)) << error;
    ASSERT_EQ(pic.width, pic.height);
    const int n = pic.width, mid = n / 2;
    // The view is 12.4 across: a stroke 2 wide at each side, 0.2 of margin beyond.
    const int edge = static_cast<int>(n * 0.2 / 12.4) / 2;  // inside the margin
    const int stroke = static_cast<int>(n * 1.2 / 12.4);      // inside the outer stroke
    for (const auto& at : {std::pair<int, int>{edge, mid}, {n - 1 - edge, mid}, {mid, edge}, {mid, n - 1 - edge}})
        EXPECT_EQ(pic.Rgb(at.first, at.second), kWhite) << at.first << ", " << at.second << ": a stroke cut";
    for (const auto& at : {std::pair<int, int>{stroke, mid}, {n - 1 - stroke, mid}, {mid, stroke}, {mid, n - 1 - stroke}})
        EXPECT_TRUE(NearColor(pic.Rgb(at.first, at.second), kRed, 60)) << at.first << ", " << at.second;

    opt.dMargin = 0.5;  // the caller's own: the strokes' outer half millimetre is cut
    ASSERT_EQ(QdExportPng(square, path.c_str(), opt), 1) << QdExportLastError();
    ASSERT_TRUE(ReadPngFile(path, pic, error)) << error;
    EXPECT_TRUE(NearColor(pic.Rgb(0, pic.height / 2), kRed, 60));
}

// ---- Texts as CAD programs draw them, in every picture writer ------------------------------

class TextSizeTest : public ::testing::TestWithParam<PictureWriter> {};

QdSText BoxedText(double x, double y, const char* gbk, double height, double charWidth)
{
    QdSText t = MakeText(x, y, gbk, height, 0, 7);
    t.SetWidth(charWidth);
    return t;
}

// A capital and an ideograph are as tall as the text's height, standing on the base line, and
// their ink fills the host's box (one character width for "H", two for "中"), within 5 % of the
// height; a longer text is as long as its box.
TEST_P(TextSizeTest, CapitalsAndIdeographsAreAsTallAsTheHeightAndFillTheBox)
{
    struct Case {
        const char* name;
        const char* gbk;
        double x, y, height, charWidth;
        int cells;
        double minFill;  // the part of the box's length the ink covers at least
        bool vertical;   // the ink's top and bottom are checked (not for descenders, ascenders)
    };
    const Case cases[] = {
        {"H", "H", 10, 10, 20, 14, 1, 0.6, true},
        {u8"中", "\xD6\xD0" /* 中 */, 40, 10, 20, 10, 2, 0.75, true},
        {"Big10", "Big10", 10, 60, 10, 5, 5, 0.85, false},
        {u8"中H中", "\xD6\xD0" "H" "\xD6\xD0" /* 中H中 */, 45, 60, 8, 5, 5, 0.85, true},
    };
    CQdDataManager db;
    for (double c : {0.0, 100.0}) {
        CQdPointE p;
        p.m_x = p.m_y = c;
        Store(db, p);
    }
    for (const Case& c : cases)
        Store(db, BoxedText(c.x, c.y, c.gbk, c.height, c.charWidth));
    QdExportOptions opt;
    opt.dMargin = 10;
    ScratchFolder folder;
    RgbaPicture pic;
    PixelMap map;
    std::string error;
    ASSERT_TRUE(DrawToPixels(GetParam(), db, opt, QdRect(0, 0, 100, 100), folder.Path(), pic, map, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double box = c.cells * c.charWidth, tol = 0.05 * c.height;
        QdRect ink;
        // Look well around the box, so that ink outside it is seen.
        ASSERT_TRUE(InkBox(pic, map, QdRect(c.x - 5, c.y - 5, c.x + box + 5, c.y + c.height + 5), ink));
        if (c.vertical) {
            EXPECT_NEAR(ink.y1, c.y, tol) << "the ink stands on the base line";
            EXPECT_NEAR(ink.y2, c.y + c.height, tol) << "as tall as the height";
        }
        EXPECT_GE(ink.x1, c.x - tol) << "inside the box";
        EXPECT_LE(ink.x2, c.x + box + tol) << "inside the box";
        EXPECT_GE(ink.x2 - ink.x1, c.minFill * box) << "filling the box";
    }
}

// Code points of the symbol rows A1 to A9 of GBK (code page 936; trail bytes 40 to FE, so that
// the symbols GBK adds below A1 in rows A8 and A9 are in), with the GBK bytes of each: what
// iconv maps to a character that is not blank and not private use (rows A1 to A7 below A1 are
// user-defined).
std::vector<std::pair<std::string, unsigned int>> GbkSymbolRows()
{
    std::vector<std::pair<std::string, unsigned int>> out;
    iconv_t cd = iconv_open("UTF-32LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    for (int lead = 0xA1; lead <= 0xA9; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;  // no trail byte
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char cp[8] = {};
            char* ip = in;
            char* op = reinterpret_cast<char*>(cp);
            size_t il = 2, ol = sizeof cp;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4)
                continue;  // unassigned in GBK
            const unsigned int u = cp[0] | (cp[1] << 8) | (cp[2] << 16) | (cp[3] << 24);
            if (u == 0x3000 || (u >= 0xE000 && u <= 0xF8FF))
                continue;  // the ideographic space shows nothing; private use is no character
            out.push_back({std::string(in, 2), u});
        }
    iconv_close(cd);
    return out;
}

// The fonts cover GBK: every character of its symbol rows (A1 to A9: punctuation, ℃ and the
// other units, numbers in circles, Greek, Cyrillic, kana, pinyin, box drawing) leaves ink.
TEST_P(TextSizeTest, EveryCharacterOfGbksSymbolRowsShows)
{
    const std::vector<std::pair<std::string, unsigned int>> chars = GbkSymbolRows();
    ASSERT_GT(chars.size(), 700u) << "iconv knows code page 936";
    CQdDataManager db;
    const int perRow = 60;
    const double cell = 10;
    const int rows = static_cast<int>((chars.size() + perRow - 1) / perRow);
    for (size_t i = 0; i < chars.size(); ++i)
        Store(db, BoxedText(cell * (i % perRow) + 2, cell * (rows - 1 - static_cast<int>(i / perRow)) + 2,
                            chars[i].first.c_str(), 6, 3));
    const QdRect extents(0, 0, perRow * cell, rows * cell);
    HoldExtents(db, extents);
    QdExportOptions opt;
    opt.dMargin = 1;
    opt.dPixelsPerUnit = 4;
    ScratchFolder folder;
    RgbaPicture pic;
    PixelMap map;
    std::string error;
    ASSERT_TRUE(DrawToPixels(GetParam(), db, opt, extents, folder.Path(), pic, map, error)) << error;
    std::string blank;
    for (size_t i = 0; i < chars.size(); ++i) {
        const double x = cell * (i % perRow), y = cell * (rows - 1 - static_cast<int>(i / perRow));
        if (InkIn(pic, map, QdRect(x + 1.5, y + 1, x + cell - 1.5, y + cell - 1)) < 2) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " U+%04X(%02X%02X)", chars[i].second,
                          static_cast<unsigned char>(chars[i].first[0]), static_cast<unsigned char>(chars[i].first[1]));
            blank += buf;
        }
    }
    EXPECT_EQ(blank, "") << "characters that show no ink";
}

INSTANTIATE_TEST_SUITE_P(Writers, TextSizeTest,
                         ::testing::ValuesIn(kAllPictureWriters), WriterTestName);

// ---- PDF --------------------------------------------------------------------------------

TEST(PdfExport, OnePageOfTheViewWithTheFontEmbedded)
{
    CQdDataManager db;
    Store(db, MakeLine(0, 0, 200, 100, 1, 5));
    Store(db, MakeText(10, 10, Gbk(u8"配电箱面板").c_str(), 10, 0, 7));
    ScratchFolder folder;
    const std::string path = folder.File("p.pdf");
    QdExportOptions opt;
    opt.dMargin = 10;
    ASSERT_EQ(QdExportPdf(db, path.c_str(), opt), 1) << QdExportLastError();
    const std::string pdf = ReadWholeFile(path);
    ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
    // One page of 220 x 120 mm, in points.
    const size_t at = pdf.find("/MediaBox [");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(pdf.find("/MediaBox [", at + 1), std::string::npos) << "more than one page";
    double x0 = -1, y0 = -1, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(pdf.c_str() + at, "/MediaBox [ %lf %lf %lf %lf", &x0, &y0, &w, &h), 4);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_NEAR(w, 220 * 72 / 25.4, 1e-3);
    EXPECT_NEAR(h, 120 * 72 / 25.4, 1e-3);
    // The first font of the stack, embedded (TrueType outlines: FontFile2), and no other kind.
    EXPECT_NE(pdf.find("DroidSansFallback"), std::string::npos);
    EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);
    EXPECT_EQ(pdf.find("/FontFile3"), std::string::npos) << "a CFF font, which cairo subsets badly";

    // Every kind of the drawings the writers meet is written as well.
    CQdDataManager every;
    BuildEveryKind(every);
    ASSERT_EQ(QdExportPdf(every, path.c_str()), 1) << QdExportLastError();
}

// ---- Failures, for every writer ---------------------------------------------------------

typedef int (*WriterFn)(const CQdDataManager&, const char*, const QdExportOptions&);
struct NamedWriter {
    const char* name;
    WriterFn fn;
    const char* ext;
};
void PrintTo(const NamedWriter& w, std::ostream* os) { *os << w.name; }
const NamedWriter kWriters[] = {
    {"SVG", &QdExportSvg, ".svg"},
    {"PDF", &QdExportPdf, ".pdf"},
    {"PNG", &QdExportPng, ".png"},
};

// Files of this process may not grow past limit bytes while it lives (the signal the system
// sends for it is ignored, so that a write fails instead).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

class WriterFailureTest : public ::testing::TestWithParam<NamedWriter> {
protected:
    void SetUp() override
    {
        QdFaultReset();
        Store(db, MakeLine(0, 0, 10, 10, 1, 5));
        target = folder.File(std::string("t") + GetParam().ext);
        FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("old content", f);
        std::fclose(f);
    }
    void TearDown() override { QdFaultReset(); }

    // The target still holds its old content and nothing else is left in the folder.
    void ExpectUntouched()
    {
        EXPECT_EQ(ReadWholeFile(target), "old content");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{target.substr(target.rfind('/') + 1)});
    }

    CQdDataManager db;
    ScratchFolder folder;
    std::string target;
};

TEST_P(WriterFailureTest, RefusesBadRequestsAndLeavesTheTargetWhole)
{
    const WriterFn write = GetParam().fn;
    EXPECT_EQ(write(db, nullptr, QdExportOptions()), 0);
    EXPECT_NE(std::string(QdExportLastError()), "");
    EXPECT_EQ(write(db, "", QdExportOptions()), 0);

    const std::string nowhere = folder.File("no/such/folder/x") + GetParam().ext;
    EXPECT_EQ(write(db, nowhere.c_str(), QdExportOptions()), 0);
    EXPECT_NE(std::string(QdExportLastError()).find(nowhere), std::string::npos) << QdExportLastError();

    QdExportOptions bad;
    bad.dMargin = -1;
    EXPECT_EQ(write(db, target.c_str(), bad), 0);
    ExpectUntouched();
    bad.dMargin = std::nan("");
    EXPECT_EQ(write(db, target.c_str(), bad), 0);
    ExpectUntouched();

    CQdDataManager other;
    CShow show;
    show.Attach(&other);
    QdExportOptions wrongDisplay;
    wrongDisplay.pShow = &show;
    EXPECT_EQ(write(db, target.c_str(), wrongDisplay), 0);
    EXPECT_NE(std::string(QdExportLastError()).find("display"), std::string::npos) << QdExportLastError();
    ExpectUntouched();

    // A failed rename into place keeps the old file and leaves no temporary file behind.
    QdFaultArm("QdFile::Rename", 1, QdFaultKind::Fail, true);
    EXPECT_EQ(write(db, target.c_str(), QdExportOptions()), 0);
    QdFaultReset();
    ExpectUntouched();

    // Then a good call replaces it and clears the message.
    EXPECT_EQ(write(db, target.c_str(), QdExportOptions()), 1) << QdExportLastError();
    EXPECT_STREQ(QdExportLastError(), "");
    EXPECT_NE(ReadWholeFile(target), "old content");
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFailureTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<NamedWriter>& info) {
                             return std::string(info.param.name);
                         });

// The system refusing to let the file grow (a full disk, a quota) makes every writer fail,
// wherever the write was cut: at once, halfway, or at the very last byte, which only the close
// of the file reports. The old target stays whole and no temporary file is left.
TEST(ExportFailure, AWriteTheSystemCutsShortFailsInEveryWriter)
{
    const NamedWriter writers[] = {
        {"SVG", &QdExportSvg, ".svg"},
        {"PDF", &QdExportPdf, ".pdf"},
        {"PNG", &QdExportPng, ".png"},
        {"DXF", &QdExportDxf, ".dxf"},
    };
    CQdDataManager db;
    BuildEveryKind(db);
    for (const NamedWriter& w : writers) {
        SCOPED_TRACE(w.name);
        ScratchFolder folder;
        const std::string name = std::string("cut") + w.ext;
        const std::string target = folder.File(name);
        ASSERT_EQ(w.fn(db, target.c_str(), QdExportOptions()), 1) << QdExportLastError();
        const std::size_t size = ReadWholeFile(target).size();
        ASSERT_GT(size, 100u);
        // The target, and the DXF's pictures beside it.
        const std::vector<std::string> written = folder.Names();
        for (std::size_t limit : {std::size_t(0), size / 2, size - 1}) {
            SCOPED_TRACE("file size limited to " + std::to_string(limit) + " of " + std::to_string(size));
            {
                FILE* f = std::fopen(target.c_str(), "wb");
                ASSERT_TRUE(f);
                std::fputs("old content", f);
                std::fclose(f);
            }
            int result = -1;
            {
                FileSizeLimit cap(limit);
                result = w.fn(db, target.c_str(), QdExportOptions());
            }
            EXPECT_EQ(result, 0);
            EXPECT_NE(std::string(QdExportLastError()).find(target), std::string::npos) << QdExportLastError();
            EXPECT_EQ(ReadWholeFile(target), "old content");
            EXPECT_EQ(folder.Names(), written);
        }
    }
}

TEST(PngExportFailure, RefusesAPixelScaleThatIsNoNumber)
{
    CQdDataManager db;
    Store(db, MakeLine(0, 0, 10, 10, 1, 5));
    ScratchFolder folder;
    QdExportOptions opt;
    for (double ppu : {-1.0, std::nan(""), HUGE_VAL}) {
        opt.dPixelsPerUnit = ppu;
        EXPECT_EQ(QdExportPng(db, folder.File("x.png").c_str(), opt), 0) << ppu;
        EXPECT_TRUE(folder.Names().empty());
    }
}

}  // namespace
