// The example program: it runs, writes every file it promises, and each side's picture shows
// what that side shows and nothing of what it hides, in our writers and in LibreCAD's printing
// of each side's DXF.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture_check.h"

namespace {

// Positions in the example drawing (examples/panel_layout.cpp; its pictures are the A3 sheet at
// 1:1, the sheet frame's trimmed edge (0, 0) to (420, 297) at the paper's edge).
const QdRect kView(0, 0, 420, 297);
const QdPoint kFrameLeftEdge(10, 150);   // drawing frame, frozen layer: both sides
const QdPoint kDinRail(265, 110);        // blue DIN rail: front only
const QdPoint kBusbarL3(245, 204);       // red busbar: back only
const QdPoint kHiddenLine(35, 170);      // construction line drawn hidden
const QdPoint kLogo(262.5, 41);          // the logo picture's blue disc: both sides
// Back only: the four busbars where the red one is sampled, and the wire duct's top edge.
const QdRect kBusbars(240, 195, 250, 219);
const QdRect kDuctEdge(180, 133, 220, 137);

class ExampleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new ScratchFolder;
        const std::string program = RADEVAD_BINARY_DIR "/examples/panel_layout";
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built";
        s_exitCode = RunProgramInto(program, *s_folder);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override
    {
        // A failed run stops the test here and prints the program's log, instead of a string of
        // confusing picture mismatches.
        ASSERT_EQ(s_exitCode, 0) << ReadWholeFile(s_folder->File("run.log"));
    }

    void Load(const char* name, RgbaPicture& pic, PixelMap& map)
    {
        std::string error;
        ASSERT_TRUE(ReadPngFile(s_folder->File(name), pic, error)) << error;
        map = MapOf(pic, kView);
    }

    static ScratchFolder* s_folder;
    static int s_exitCode;
};

ScratchFolder* ExampleTest::s_folder = nullptr;
int ExampleTest::s_exitCode = -1;

TEST_F(ExampleTest, WritesTheDrawingAndBothSidesInEveryFormat)
{
    for (const char* name : {"panel.3xqdg", "logo.png", "panel_front.dxf", "panel_front.svg", "panel_front.pdf",
                             "panel_front.png", "panel_back.dxf", "panel_back.svg", "panel_back.pdf",
                             "panel_back.png"}) {
        const std::string content = ReadWholeFile(s_folder->File(name));
        // The floor of 100 bytes catches an output that was created but left empty or nearly so.
        EXPECT_GT(content.size(), 100u) << name;
    }
    const std::string log = ReadWholeFile(s_folder->File("run.log"));
    EXPECT_NE(log.find(s_folder->File("panel_front.png")), std::string::npos) << log;
    EXPECT_NE(log.find(s_folder->File("panel_back.svg")), std::string::npos) << log;
    EXPECT_EQ(ReadWholeFile(s_folder->File("panel_front.pdf")).compare(0, 5, "%PDF-"), 0);
}

// The drawing is an A3 sheet, and its pictures are that sheet at 1:1: the PDF page is A3
// landscape (as poppler reads it), the SVG document 420 x 297 mm spanning 420 x 297 units, the
// PNG in the sheet's proportions.
TEST_F(ExampleTest, PicturesAreTheA3SheetAtOneToOne)
{
    for (const char* side : {"panel_front", "panel_back"}) {
        SCOPED_TRACE(side);
        double w = 0, h = 0;
        std::string error;
        ASSERT_TRUE(PdfPageSizeMm(s_folder->File(std::string(side) + ".pdf"), w, h, error)) << error;
        EXPECT_NEAR(w, 420, 1e-3);
        EXPECT_NEAR(h, 297, 1e-3);
        const std::string doc = ReadWholeFile(s_folder->File(std::string(side) + ".svg"));
        QdRect box;
        ASSERT_TRUE(SvgDocumentSize(doc, w, h, box)) << doc.substr(0, 400);
        EXPECT_NEAR(w, 420, 1e-9);
        EXPECT_NEAR(h, 297, 1e-9);
        EXPECT_NEAR(box.Width(), 420, 1e-9);
        EXPECT_NEAR(box.Height(), 297, 1e-9);
        RgbaPicture pic;
        ASSERT_TRUE(ReadPngFile(s_folder->File(std::string(side) + ".png"), pic, error)) << error;
        EXPECT_EQ(pic.width, kPngDefaultSize);
        EXPECT_NEAR(pic.height, kPngDefaultSize * 297.0 / 420.0, 1.0);
    }
}

TEST_F(ExampleTest, EachSidesPictureShowsThatSideOnly)
{
    RgbaPicture front, back;
    PixelMap fmap, bmap;
    Load("panel_front.png", front, fmap);
    Load("panel_back.png", back, bmap);
    ASSERT_EQ(front.width, kPngDefaultSize);
    ASSERT_EQ(back.width, kPngDefaultSize);
    // The view is 436.8 wide and 313.8 high, so the height should be about 0.718 of the width; one
    // pixel is allowed for rounding.
    ASSERT_NEAR(front.height, kPngDefaultSize * kView.Height() / kView.Width(), 1.0);

    auto dark = [](const RgbaPicture& pic, const PixelMap& map, const QdPoint& p) {
        return ColorNear(pic, map, p.x, p.y, 0x000000, 2, 70);
    };
    // The hidden side is checked at the exact point for near white, whereas the shown side goes
    // through the more lenient ColorNear.
    auto blank = [](const RgbaPicture& pic, const PixelMap& map, const QdPoint& p) {
        return NearColor(ColorAt(pic, map, p.x, p.y), 0xFFFFFF, 20);
    };
    EXPECT_TRUE(dark(front, fmap, kFrameLeftEdge));
    EXPECT_TRUE(dark(back, bmap, kFrameLeftEdge));

    // Points are checked in pairs: found on one side, blank on the other. The first half shows
    // that the position is right, without which a blank result would prove nothing.
    EXPECT_TRUE(ColorNear(front, fmap, kDinRail.x, kDinRail.y, 0x0000FF));
    EXPECT_TRUE(blank(back, bmap, kDinRail));

    EXPECT_TRUE(ColorNear(back, bmap, kBusbarL3.x, kBusbarL3.y, 0xFF0000));
    EXPECT_TRUE(blank(front, fmap, kBusbarL3));

    EXPECT_TRUE(blank(front, fmap, kHiddenLine));
    EXPECT_TRUE(blank(back, bmap, kHiddenLine));

    // The logo came back from the saved drawing with its pixels.
    EXPECT_TRUE(NearColor(ColorAt(front, fmap, kLogo.x, kLogo.y), 0x1F5FBF, 40));
    EXPECT_TRUE(NearColor(ColorAt(back, bmap, kLogo.x, kLogo.y), 0x1F5FBF, 40));
}

TEST_F(ExampleTest, EachSidesSvgHasItsLayersAndRenders)
{
    const std::string front = ReadWholeFile(s_folder->File("panel_front.svg"));
    const std::string back = ReadWholeFile(s_folder->File("panel_back.svg"));
    EXPECT_NE(front.find(u8"inkscape:label=\"图层\""), std::string::npos);
    EXPECT_EQ(front.find(u8"inkscape:label=\"背面\""), std::string::npos);
    EXPECT_NE(back.find(u8"inkscape:label=\"背面\""), std::string::npos);
    EXPECT_EQ(back.find(u8"inkscape:label=\"图层\""), std::string::npos);
    for (const std::string* doc : {&front, &back})
        EXPECT_NE(doc->find(u8"inkscape:label=\"图框\""), std::string::npos);
    // A text is drawn as runs of its single-byte and its double-byte characters.
    EXPECT_NE(front.find(u8">配电箱面板布置图</text>"), std::string::npos);
    EXPECT_NE(SvgTextContent(front).find(u8"第 1 张 共 2 张"), std::string::npos);
    EXPECT_NE(SvgTextContent(back).find(u8"第 2 张 共 2 张"), std::string::npos);
    EXPECT_EQ(SvgTextContent(front).find(u8"第 2 张 共 2 张"), std::string::npos);

    for (const char* side : {"panel_front", "panel_back"}) {
        std::string error;
        const std::string png = s_folder->File(std::string(side) + "-svg.png");
        ASSERT_TRUE(RenderSvg(s_folder->File(std::string(side) + ".svg"), png, 1000, error)) << error;
        RgbaPicture pic;
        ASSERT_TRUE(ReadPngFile(png, pic, error)) << error;
        const PixelMap map = MapOf(pic, kView);
        EXPECT_TRUE(ColorNear(pic, map, kFrameLeftEdge.x, kFrameLeftEdge.y, 0x000000, 2, 90)) << side;
        const bool isFront = std::string(side) == "panel_front";
        EXPECT_EQ(ColorNear(pic, map, kDinRail.x, kDinRail.y, 0x0000FF), isFront) << side;
        EXPECT_EQ(ColorNear(pic, map, kBusbarL3.x, kBusbarL3.y, 0xFF0000), !isFront) << side;
    }
}

// ezdxf reads each side's DXF and its audit finds no error and nothing to fix.
TEST_F(ExampleTest, EachSidesDxfPassesEzdxfsAudit)
{
    const std::string expect = s_folder->File("expect.json");
    ASSERT_EQ(std::system(("echo '{}' > '" + expect + "'").c_str()), 0);
    for (const char* side : {"panel_front.dxf", "panel_back.dxf"}) {
        const std::string cmd = "/usr/bin/python3 '" RADEVAD_SOURCE_DIR "/tests/export/check_dxf.py' '" +
                                s_folder->File(side) + "' '" + expect + "' >'" + s_folder->File("check.log") +
                                "' 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << side << ": " << ReadWholeFile(s_folder->File("check.log"));
    }
}

// LibreCAD prints each side's DXF (fitted to the page) without the other side: the other
// side's layer is off, which LibreCAD would ignore were it not also frozen. The sheet frame
// (0, 0) to (420, 297) is the outermost ink on both sides, so its box on the page places the
// drawing on the pixels.
TEST_F(ExampleTest, LibreCadPrintsEachSidesDxfWithoutTheOtherSide)
{
    ASSERT_NE(FindProgram("librecad"), "") << "librecad is not installed (scripts/setup.sh)";
    ASSERT_NE(FindProgram("pdftoppm"), "") << "pdftoppm is not installed (scripts/setup.sh)";
    const std::string out = s_folder->File("librecad");
    ASSERT_EQ(std::system(("mkdir -p '" + out + "'").c_str()), 0);
    auto print = [&](const char* side, RgbaPicture& pic, PixelMap& map) {
        const std::string dxf = s_folder->File(std::string(side) + ".dxf");
        const std::string cmd = "cd '" + out + "' && HOME='" + out + "' QT_QPA_PLATFORM=offscreen timeout 120 " +
                                "librecad dxf2pdf -a -t '" + out + "' '" + dxf + "' >/dev/null 2>&1 && " +
                                "pdftoppm -r 100 -png -singlefile '" + out + "/" + side + ".pdf' '" + out + "/" +
                                side + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out + "/" + side + ".png", pic, error)) << error;
        int x1 = pic.width, y1 = pic.height, x2 = -1, y2 = -1;
        for (int y = 0; y < pic.height; ++y) {
            for (int x = 0; x < pic.width; ++x) {
                if (!NearColor(pic.Rgb(x, y), 0xFFFFFF, 40)) {
                    x1 = std::min(x1, x);
                    x2 = std::max(x2, x);
                    y1 = std::min(y1, y);
                    y2 = std::max(y2, y);
                }
            }
        }
        ASSERT_GT(x2 - x1, pic.width / 2) << side << ": LibreCAD drew nothing";
        // The frame's box: x1 is drawing x 0 and x2 + 1 is 420; y1 is 297 and y2 + 1 is 0.
        const double sx = 420.0 / (x2 + 1 - x1), sy = 297.0 / (y2 + 1 - y1);
        map = MapOf(pic, QdRect(-x1 * sx, 297.0 - (pic.height - y1) * sy, 420.0 + (pic.width - x2 - 1) * sx,
                                297.0 + y1 * sy));
    };
    RgbaPicture front, back;
    PixelMap fmap, bmap;
    print("panel_front", front, fmap);
    print("panel_back", back, bmap);
    ASSERT_FALSE(HasFailure());

    for (const QdRect& r : {kBusbars, kDuctEdge}) {
        EXPECT_EQ(InkIn(front, fmap, r), 0) << "back-side ink on the front sheet at " << r.x1 << ", " << r.y1;
        EXPECT_GT(InkIn(back, bmap, r), 0) << "the back sheet lacks its own ink at " << r.x1 << ", " << r.y1;
    }
    EXPECT_TRUE(ColorNear(back, bmap, kBusbarL3.x, kBusbarL3.y, 0xFF0000, 2));
    EXPECT_TRUE(ColorNear(front, fmap, kDinRail.x, kDinRail.y, 0x0000FF, 2));
    EXPECT_EQ(InkIn(back, bmap, QdRect(kDinRail.x - 1, kDinRail.y - 1, kDinRail.x + 1, kDinRail.y + 1)), 0);
}

// Each side's PDF is a few tens of kilobytes with every font embedded, and its texts read back
// (the front's was 919 KB while its CJK font was a CFF font, which cairo subsets badly).
TEST_F(ExampleTest, EachSidesPdfIsSmallWithItsFontsEmbedded)
{
    if (FindProgram("pdffonts").empty() || FindProgram("pdftotext").empty())
        GTEST_SKIP() << "poppler-utils is not installed";
    for (const char* side : {"panel_front", "panel_back"}) {
        SCOPED_TRACE(side);
        const std::string pdf = s_folder->File(std::string(side) + ".pdf");
        EXPECT_LE(ReadWholeFile(pdf).size(), 200u * 1024);
        const std::string fonts = s_folder->File(std::string(side) + ".fonts");
        ASSERT_EQ(std::system(("pdffonts '" + pdf + "' > '" + fonts + "'").c_str()), 0);
        const std::string list = ReadWholeFile(fonts);
        EXPECT_NE(list.find("TrueType"), std::string::npos) << list;
        EXPECT_EQ(list.find(" no "), std::string::npos) << "a font not embedded, or not a subset:\n" << list;
        const std::string text = s_folder->File(std::string(side) + ".txt");
        ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + text + "'").c_str()), 0);
        EXPECT_NE(ReadWholeFile(text).find(u8"配电箱面板布置图"), std::string::npos) << ReadWholeFile(text);
    }
}

// The workshop's dimensions on the front's PDF measure true at 1:1 on the A3 sheet: the texts
// of the overall width ("300") and of the holes' pitch ("280") are centred over the plate's
// middle, 180 mm from the sheet's left edge (PANEL at x 30), and the overall height's ("200")
// over its middle, 170 mm above the bottom edge (PANEL at y 70); poppler gives points, 72 an
// inch, y from the top.
TEST_F(ExampleTest, TheFrontsDimensionsMeasureTrueOnThePdf)
{
    const std::string out = s_folder->File("bbox.html");
    const std::string cmd = "pdftotext -bbox '" + s_folder->File("panel_front.pdf") + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string html = ReadWholeFile(out);
    constexpr double kPt = 72 / 25.4;
    auto centres = [&](const std::string& word) {
        std::vector<std::pair<double, double>> found;
        for (std::size_t at = html.find(">" + word + "</word>"); at != std::string::npos;
             at = html.find(">" + word + "</word>", at + 1)) {
            const std::size_t open = html.rfind("<word", at);
            double x1, y1, x2, y2;
            if (std::sscanf(html.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x1, &y1,
                            &x2, &y2) == 4)
                found.push_back({(x1 + x2) / 2 / kPt, 297 - (y1 + y2) / 2 / kPt});
        }
        return found;
    };
    int widths = 0;
    for (const auto& c : centres("300"))
        if (c.second > 66 && c.second < 70) {  // just under the plate, above the note of its size
            EXPECT_NEAR(c.first, 180, 0.2);
            ++widths;
        }
    EXPECT_EQ(widths, 1);
    const auto pitch = centres("280");
    ASSERT_EQ(pitch.size(), 1u);
    EXPECT_NEAR(pitch[0].first, 180, 0.2);
    int heights = 0;
    for (const auto& c : centres("200"))
        if (c.first < 30) {  // left of the plate, not the size in the note
            EXPECT_NEAR(c.second, 170, 0.2);
            ++heights;
        }
    EXPECT_EQ(heights, 1);
}

}  // namespace
