// Dimensions in the writers: the SVG draws the picture (lines, filled arrows, the text), a
// dimension inside a block definition is drawn through its reference, and the DXF of both is
// read by ezdxf with its blocks and styles, its audit finding nothing.
#include <string>

#include <gtest/gtest.h>

#include "dxf_test_support.h"
#include "export/qdexport.h"

using namespace dxftest;

namespace {

QdDimension Horizontal()
{
    QdDimension d;
    d.m_pt1 = QdPoint(0, 0);
    d.m_pt2 = QdPoint(100, 0);
    d.m_ptLine = QdPoint(0, -10);
    return d;
}

std::size_t Count(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

TEST(ExportDimension, TheSvgDrawsThePictureItsArrowsFilled)
{
    TempDir dir;
    CQdDataManager db;
    QdDimension d = Horizontal();
    d.SetColor(1);
    db.AddToDatabase(&d, 1);
    const std::string svg = dir / "dim.svg";
    ASSERT_EQ(QdExportSvg(db, svg.c_str()), 1) << QdExportLastError();
    const std::string s = ReadAll(svg);
    EXPECT_EQ(Count(s, "<polygon"), 2u) << s;             // the two arrows
    EXPECT_EQ(Count(s, "fill=\"#ff0000\"/>"), 2u) << s;   // filled in the dimension's colour
    EXPECT_EQ(Count(s, "<line "), 3u) << s;               // extension lines, dimension line
    EXPECT_NE(s.find(">100.00<"), std::string::npos) << s;
}

TEST(ExportDimension, ADimensionInABlockIsDrawnThroughItsReferenceAndWrittenAsDxf)
{
    TempDir dir;
    CQdDataManager db;
    QdBlockDef def;
    def.SetName("PLATE");
    QdDimension d = Horizontal();
    d.m_nDimType = kQdDimAligned;
    def.AddObject(&d, 1);
    const std::uint32_t defId = db.AddBlockDef(&def, 1);
    ASSERT_NE(defId, 0u);
    QdBlockRef ref;
    ref.SetDatabase(&db);
    ref.m_nBlockDefID = defId;
    ref.m_ptInsert = QdPoint(50, 50);
    ref.m_dRotation = 90;
    db.AddToDatabase(&ref, 1);
    // The reference's extents are its dimension's picture turned: 100 tall, from x 50 + 0.625 to
    // 50 + 11.25.
    const QdRect r = ref.GetRect();
    EXPECT_NEAR(r.x1, 50 + 0.625, 1e-9);
    EXPECT_NEAR(r.x2, 50 + 11.25, 1e-9);
    EXPECT_NEAR(r.y1, 50, 1e-9);
    EXPECT_NEAR(r.y2, 150, 1e-9);

    const std::string svg = dir / "ref.svg";
    ASSERT_EQ(QdExportSvg(db, svg.c_str()), 1) << QdExportLastError();
    EXPECT_EQ(Count(ReadAll(svg), "<polygon"), 2u);

    const std::string dxf = dir / "ref.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    ExpectDxf(dir, dxf, R"({"layouts": {"*Model_Space": {"INSERT": 1}, "PLATE": {"DIMENSION": 1},
                           "*D1": {"LINE": 3, "SOLID": 2, "TEXT": 1}},
                           "texts": {"*D1": ["100.00"]},
                           "entities": [{"layout": "PLATE", "type": "DIMENSION", "index": 0,
                                         "attrs": {"geometry": "*D1", "dimstyle": "Standard", "dimtype": 33,
                                                   "text": "100.00"}}]})");
}

}  // namespace
