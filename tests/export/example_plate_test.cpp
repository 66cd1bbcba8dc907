// The plate example (examples/plate.cpp): it runs, writes the drawing in the five formats, its
// DXF holds every curve as itself and passes ezdxf's audit, and its picture shows the curves
// where the example draws them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture_check.h"

namespace {

class PlateExample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new ScratchFolder;
        const std::string program = RADEVAD_BINARY_DIR "/examples/plate";
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built";
        s_exitCode = RunProgramInto(program, *s_folder);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_exitCode, 0) << ReadWholeFile(s_folder->File("run.log")); }

    static ScratchFolder* s_folder;
    static int s_exitCode;
};

ScratchFolder* PlateExample::s_folder = nullptr;
int PlateExample::s_exitCode = -1;

TEST_F(PlateExample, WritesTheDrawingInEveryFormat)
{
    for (const char* name : {"plate.3xqdg", "plate.dxf", "plate.svg", "plate.pdf", "plate.png"})
        EXPECT_GT(ReadWholeFile(s_folder->File(name)).size(), 1000u) << name;
    const std::string log = ReadWholeFile(s_folder->File("run.log"));
    EXPECT_NE(log.find("outline: x 0 to 600, y 0 to 400"), std::string::npos) << log;
}

TEST_F(PlateExample, DxfHoldsEachCurveAsItselfAndPassesEzdxfsAudit)
{
    // The outline, four slots, the seam, the arrow and the band; three ellipses; four splines; a
    // patterned section with an island and a solid arrowhead; the bolt block's hexagon.
    const std::string expect = s_folder->File("expect.json");
    const std::string json = R"({"layouts": {"*Model_Space": {"LINE": 2, "TEXT": 1, "INSERT": 4, "LWPOLYLINE": 8,
                                                "ELLIPSE": 3, "SPLINE": 4, "HATCH": 2},
                                "BOLT": {"LWPOLYLINE": 1, "CIRCLE": 1}},
        "entities": [{"layout": "*Model_Space", "type": "LWPOLYLINE", "index": 0,
                      "attrs": {".closed": true, ".points": [[25, 0, 0, 0, 0], [575, 0, 0, 0, 0.41421356237309503],
                                [600, 25, 0, 0, 0], [600, 375, 0, 0, 0.41421356237309503], [575, 400, 0, 0, 0],
                                [25, 400, 0, 0, 0.41421356237309503], [0, 375, 0, 0, 0],
                                [0, 25, 0, 0, 0.41421356237309503]]}},
                     {"layout": "*Model_Space", "type": "LWPOLYLINE", "index": 6,
                      "attrs": {".points": [[60, 300, 3, 3, 0], [160, 300, 12, 0, 0], [190, 300, 0, 0, 0]]}},
                     {"layout": "*Model_Space", "type": "ELLIPSE", "index": 0,
                      "attrs": {"center": [300, 240], "major_axis": [80, 0], "ratio": 0.5}},
                     {"layout": "*Model_Space", "type": "SPLINE", "index": 1,
                      "attrs": {"degree": 2, ".weights": [1, 0.70710678118654757, 1]}}]})";
    std::FILE* f = std::fopen(expect.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(json.c_str(), f);
    std::fclose(f);
    const std::string cmd = "/usr/bin/python3 '" RADEVAD_SOURCE_DIR "/tests/export/check_dxf.py' '" +
                            s_folder->File("plate.dxf") + "' '" + expect + "' >'" + s_folder->File("check.log") +
                            "' 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ReadWholeFile(s_folder->File("check.log"));
}

TEST_F(PlateExample, PictureShowsTheCurvesWhereTheyAreDrawn)
{
    // The A3 sheet at 1:2 (840 x 594 drawing units), centred on the drawing's extents.
    CQdDataManager db;
    int flags = 0;
    ASSERT_NE(db.LoadFile(s_folder->File("plate.3xqdg").c_str(), flags, 0, 0), 0);
    QdRect ext;
    bool first = true;
    db.ForEachEntity([&](QdObject* o) {
        if (first)
            ext = o->GetRect();
        else
            ext.Include(o->GetRect());
        first = false;
    });
    const double cx = (ext.x1 + ext.x2) / 2, cy = (ext.y1 + ext.y2) / 2;
    const QdRect view(cx - 420, cy - 297, cx + 420, cy + 297);
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(ReadPngFile(s_folder->File("plate.png"), pic, error)) << error;
    PixelMap map;
    map.view = view;
    map.width = pic.width;
    map.height = pic.height;
    auto white = [&](double x, double y) { return NearColor(ColorAt(pic, map, x, y), 0xFFFFFF, 20); };
    // The outline's top edge, and its rounded corner: ink on the arc, none in the square corner.
    EXPECT_TRUE(ColorNear(pic, map, 300, 400, 0x000000, 2, 80));
    EXPECT_TRUE(ColorNear(pic, map, 25 - 25 * std::sqrt(0.5), 25 - 25 * std::sqrt(0.5), 0x000000, 2, 80));
    EXPECT_TRUE(white(1, 1));
    // The ellipse's right end, blue; the weld seam, red and 4 wide (filled across).
    EXPECT_TRUE(ColorNear(pic, map, 380, 240, 0x0000FF));
    EXPECT_TRUE(ColorNear(pic, map, 540, 200, 0xFF0000, 0));
    EXPECT_TRUE(ColorNear(pic, map, 541.5, 200, 0xFF0000, 0));
    EXPECT_TRUE(white(545, 200));
    // The arrow's head is 12 wide at its base, its shaft 3.
    EXPECT_TRUE(ColorNear(pic, map, 162, 304.5, 0x00FF00, 0));
    EXPECT_TRUE(white(120, 304.5));
}

}  // namespace
