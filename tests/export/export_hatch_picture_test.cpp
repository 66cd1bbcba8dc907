// Hatches in the pictures: a solid hatch fills its area by the even-odd rule (its island stays
// open, the loop inside the island is filled again), a patterned one draws its lines inside
// the area only; SVG keeps the rule as fill-rule="evenodd".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "export/qdexport.h"
#include "picture_check.h"
#include "support/hatches.h"

namespace {

class HatchPicture : public ::testing::Test {
protected:
    RgbaPicture Png(bool solid, PixelMap& map)
    {
        QdHatch h = SampleHatch(solid);
        h.SetColor(1);  // red
        db.AddToDatabase(&h, 1);
        QdExportOptions opt;
        opt.dMargin = 10;
        const std::string path = folder.File("h.png");
        EXPECT_EQ(QdExportPng(db, path.c_str(), opt), 1) << QdExportLastError();
        RgbaPicture pic;
        std::string error;
        EXPECT_TRUE(ReadPngFile(path, pic, error)) << error;
        const QdRect r = h.GetRect();
        map.view = QdRect(r.x1 - 10, r.y1 - 10, r.x2 + 10, r.y2 + 10);
        map.width = pic.width;
        map.height = pic.height;
        return pic;
    }

    CQdDataManager db;
    ScratchFolder folder;
};

TEST_F(HatchPicture, SolidFillLeavesTheIslandOpenAndFillsItsHole)
{
    PixelMap map;
    const RgbaPicture pic = Png(true, map);
    const unsigned int red = 0xFF0000;
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 10, 10), red, 40));   // the outer loop
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 50, 95), red, 40));   // under the bulged top edge
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 25, 40), red, 40));   // left of the island's ellipse
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 42, 25), 0xFFFFFF, 10));  // the island
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 70, 40), 0xFFFFFF, 10));  // inside its half circle
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 50, 40), red, 40));   // the loop inside the island
    EXPECT_TRUE(NearColor(ColorAt(pic, map, 50, 110), 0xFFFFFF, 10));  // outside
}

TEST_F(HatchPicture, PatternLinesStayInsideTheArea)
{
    PixelMap map;
    const RgbaPicture pic = Png(false, map);
    EXPECT_GT(InkIn(pic, map, QdRect(2, 2, 18, 18)), 20);   // lines cross the outer loop
    EXPECT_EQ(InkIn(pic, map, QdRect(64, 30, 74, 50)), 0);  // none in the island's open part
    EXPECT_GT(InkIn(pic, map, QdRect(47, 32, 53, 48)), 5);  // the loop inside it has lines again
    EXPECT_EQ(InkIn(pic, map, QdRect(-8, -8, -2, 100)), 0);  // none outside
}

TEST_F(HatchPicture, SvgFillsByTheEvenOddRule)
{
    QdHatch solid = SampleHatch(true);
    db.AddToDatabase(&solid, 1);
    QdHatch lines = SampleHatch(false, 200, 0);
    db.AddToDatabase(&lines, 1);
    const std::string path = folder.File("h.svg");
    ASSERT_EQ(QdExportSvg(db, path.c_str()), 1) << QdExportLastError();
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    const std::string svg = s.str();
    // One filled path (the solid hatch, its four loops as four subpaths); the pattern is lines.
    const std::size_t at = svg.find("fill-rule=\"evenodd\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(svg.find("fill-rule=\"evenodd\"", at + 1), std::string::npos);
    const std::size_t start = svg.rfind("<path", at);
    const std::string path_d = svg.substr(start, at - start);
    EXPECT_EQ(std::count(path_d.begin(), path_d.end(), 'M'), 4);
    EXPECT_GT(std::count(svg.begin(), svg.end(), '\n'), 20);  // the pattern's lines
}

}  // namespace
