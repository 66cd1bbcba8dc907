// The example program: it runs, writes every file it promises, and each side's picture shows
// what that side shows and nothing of what it hides.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture_check.h"

namespace {

// Positions in the example drawing (examples/panel_layout.cpp; the A3 sheet frame makes the
// extents (0, 0) to (420, 297), the margin is 2 % of 420).
const QdRect kView(-8.4, -8.4, 428.4, 305.4);
const QdPoint kFrameLeftEdge(10, 150);   // drawing frame, frozen layer: both sides
const QdPoint kDinRail(265, 110);        // blue DIN rail: front only
const QdPoint kBusbarL3(245, 204);       // red busbar: back only
const QdPoint kHiddenLine(35, 170);      // construction line drawn hidden
const QdPoint kLogo(262.5, 41);          // the logo picture's blue disc: both sides

// The program runs once for the whole suite and its files stay in one shared folder that the tests
// read. The two static members carry that folder and the exit code from the suite's set-up to the
// tests.
class ExampleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new ScratchFolder;
        const std::string program = RADEVAD_BINARY_DIR "/examples/panel_layout";
        // An ASSERT returns from this function at once, so a missing program leaves s_exitCode at
        // -1.
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built";
        // The redirection puts both output streams into run.log beside the pictures, where SetUp
        // and the first test read it back.
        const std::string cmd = "'" + program + "' '" + s_folder->Path() + "' >'" + s_folder->File("run.log") + "' 2>&1";
        const int status = std::system(cmd.c_str());
        // std::system gives a wait status, not an exit code. It is unpacked just for a normal
        // exit; a failed start (-1) or death by a signal becomes -1, which can't be mistaken for
        // success.
        s_exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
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

    // ASSERT needs a function returning void, so the results go out by reference. A failure here
    // ends Load but not its caller, which therefore asserts the picture's width straight
    // afterwards.
    void Load(const char* name, RgbaPicture& pic, PixelMap& map)
    {
        std::string error;
        ASSERT_TRUE(ReadPngFile(s_folder->File(name), pic, error)) << error;
        map.view = kView;
        map.width = pic.width;
        map.height = pic.height;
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
    // The checks mirror each other: a label required in one side's file must be absent from the
    // other's. The drawing frame's label must be in both.
    EXPECT_NE(front.find(u8"inkscape:label=\"图层\""), std::string::npos);
    EXPECT_EQ(front.find(u8"inkscape:label=\"背面\""), std::string::npos);
    EXPECT_NE(back.find(u8"inkscape:label=\"背面\""), std::string::npos);
    EXPECT_EQ(back.find(u8"inkscape:label=\"图层\""), std::string::npos);
    for (const std::string* doc : {&front, &back})
        EXPECT_NE(doc->find(u8"inkscape:label=\"图框\""), std::string::npos);
    // A text is drawn as runs of its single-byte and its double-byte characters.
    EXPECT_NE(front.find(u8">配电箱面板布置图</text>"), std::string::npos);
    // The sheet number mixes digits and spaces with Chinese characters, so it is split into
    // several runs and a search of the raw file would miss it. SvgTextContent is searched instead;
    // the title above is a single run.
    EXPECT_NE(SvgTextContent(front).find(u8"第 1 张 共 2 张"), std::string::npos);
    EXPECT_NE(SvgTextContent(back).find(u8"第 2 张 共 2 张"), std::string::npos);
    EXPECT_EQ(SvgTextContent(front).find(u8"第 2 张 共 2 张"), std::string::npos);

    for (const char* side : {"panel_front", "panel_back"}) {
        std::string error;
        const std::string png = s_folder->File(std::string(side) + "-svg.png");
        ASSERT_TRUE(RenderSvg(s_folder->File(std::string(side) + ".svg"), png, 1000, error)) << error;
        RgbaPicture pic;
        ASSERT_TRUE(ReadPngFile(png, pic, error)) << error;
        PixelMap map;
        map.view = kView;
        // The size comes from the rendered picture itself, so the drawing positions map correctly
        // at whatever height the renderer chose.
        map.width = pic.width;
        map.height = pic.height;
        EXPECT_TRUE(ColorNear(pic, map, kFrameLeftEdge.x, kFrameLeftEdge.y, 0x000000, 2, 90)) << side;
        const bool isFront = std::string(side) == "panel_front";
        // Comparing with isFront makes one line demand the colour on its own side and its absence
        // on the other.
        EXPECT_EQ(ColorNear(pic, map, kDinRail.x, kDinRail.y, 0x0000FF), isFront) << side;
        EXPECT_EQ(ColorNear(pic, map, kBusbarL3.x, kBusbarL3.y, 0xFF0000), !isFront) << side;
    }
}

}  // namespace
