// The symbols example (examples/symbols.cpp): the lamp symbol read from a DXF file as a block and
// inserted five times, written in all five formats; its DXF audited and counted by ezdxf, its
// PNG showing each lamp in its layer's red at its place, and its drawing file read back.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dxf_test_support.h"
#include "picture_check.h"
#include "radevad/radevad.h"

namespace {

const QdRect kSheet(0, 0, 297, 210);  // A4 landscape at 1:1
const char kLibreCadLamp[] = "/usr/share/librecad/library/elektro/lamp-iso/Lamp.dxf";

struct Lamp {
    double x, y, scale, angle;
};
// The lamps' centres, scales and angles in examples/symbols.cpp; the circle has radius 5, and
// the stem runs from 5 to 10 below the centre.
const Lamp kLamps[] = {{40, 140, 1.0, 0}, {85, 140, 1.5, 30}, {135, 140, 2.0, 90}, {190, 140, 2.5, 180},
                       {250, 140, 3.0, 270}};

TEST(SymbolsExample, TheSymbolIsInsertedFiveTimesInEveryFormat)
{
    ScratchFolder folder;
    const std::string program = RADEVAD_BINARY_DIR "/examples/symbols";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built";
    const std::string cmd = "'" + program + "' '" + folder.Path() + "' >'" + folder.File("run.log") + "' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(folder.File("run.log"));
    for (const char* ext : {".3xqdg", ".dxf", ".svg", ".pdf", ".png"})
        EXPECT_FALSE(ReadWholeFile(folder.File(std::string("symbols") + ext)).empty()) << ext;

    // ezdxf: no audit error, the five references of the lamp (three more of LibreCAD's when its
    // library is installed), the block based at the file's $INSBASE with its own CROSS inside.
    const bool libreCad = access(kLibreCadLamp, R_OK) == 0;
    dxftest::TempDir dir;
    dxftest::ExpectDxf(dir, folder.File("symbols.dxf"),
                       std::string("{\"layouts\": {\"*Model_Space\": {\"INSERT\": ") + (libreCad ? "8" : "5") +
                           ", \"LINE\": 4, \"TEXT\": 6}, \"lamp\": {\"CIRCLE\": 1, \"LINE\": 1, \"TEXT\": 1, "
                           "\"INSERT\": 1}, \"CROSS\": {\"LINE\": 2}}, "
                           "\"blocks\": {\"lamp\": {\"base_point\": [100, 50]}}, "
                           "\"layers\": {\"LAMP\": {\"color\": 1, \"lineweight\": 35}}}");

    // The PNG: each lamp's circle in red (its layer LAMP) at its scale, and its stem turned by the
    // reference's angle.
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(ReadPngFile(folder.File("symbols.png"), pic, error)) << error;
    PixelMap map;
    map.view = kSheet;
    map.width = pic.width;
    map.height = pic.height;
    for (const Lamp& l : kLamps) {
        SCOPED_TRACE(l.x);
        EXPECT_TRUE(ColorNear(pic, map, l.x + 5 * l.scale, l.y, 0xFF0000u)) << std::hex << ColorAt(pic, map, l.x + 5 * l.scale, l.y);
        EXPECT_TRUE(ColorNear(pic, map, l.x, l.y + 5 * l.scale, 0xFF0000u));
        const double a = l.angle * M_PI / 180.0;
        EXPECT_TRUE(ColorNear(pic, map, l.x + 7.5 * l.scale * std::sin(a), l.y - 7.5 * l.scale * std::cos(a), 0xFF0000u));
        // Half-way along the stem turned by 90 degrees more: nothing (the circle is nearer).
        const double b = a + M_PI / 2;
        EXPECT_EQ(InkIn(pic, map, QdRect(l.x + 7.5 * l.scale * std::sin(b) - 0.3, l.y - 7.5 * l.scale * std::cos(b) - 0.3,
                                         l.x + 7.5 * l.scale * std::sin(b) + 0.3, l.y - 7.5 * l.scale * std::cos(b) + 0.3)),
                  0);
    }

    // The drawing file keeps the definitions and the references.
    CQdDataManager db;
    AttachDrawManager(&db);
    ASSERT_EQ(ReadFile((folder.Path() + "/").c_str(), "symbols.3xqdg"), 1) << GetLastErrorText();
    EXPECT_EQ(db.GetBlockDefCount(), libreCad ? 3 : 2);
    tagLayerInfo info;
    ASSERT_EQ(GetLayerInfo("\xB7\xFB\xBA\xC5" /* 符号 */, info), 1);
    EXPECT_EQ(info.nWidth, 35);
    DetachDrawManager();
}

}  // namespace
