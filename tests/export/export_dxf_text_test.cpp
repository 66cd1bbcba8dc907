// Justified texts as DXF: ezdxf reads the justification, the alignment point and the start of
// the box our writer gives (groups 72, 73, 11/21 and 10/20), and our reader gives the text back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxf/read.h"
#include "dxf_test_support.h"
#include "export/qdexport.h"

using namespace dxftest;

namespace {

struct Pair {
    // Both go unchanged into SetAlignment: h is the group 72 value, v the group 73 value.
    int h, v;
};

// Every pair CAD writes but left on the base line, which writes no 72, 73 or 11.
const Pair kPairs[] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2},
                       {0, 3}, {1, 3}, {2, 3}, {3, 0}, {4, 0}, {5, 0}};

// Seventeen significant digits bring a double back exactly, where std::to_string would stop at six
// decimals.
std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

TEST(DxfWriterText, EzdxfReadsEveryJustificationAsDrawn)
{
    TempDir dir;
    CQdDataManager db;
    std::vector<QdSText> drawn;
    for (std::size_t i = 0; i < sizeof kPairs / sizeof kPairs[0]; ++i) {
        const Pair p = kPairs[i];
        // Each pair gets its own row, so {3, 0} at index 11 lies at y = 110.
        const double y = 10.0 * static_cast<double>(i);
        QdSText t;
        t.SetText(CString("Lamp"));
        t.SetHeight(2.5);
        t.SetWidth(1.25);
        // Justifications 3 (aligned) and 5 (fit) run from the base point to the alignment point,
        // so the angle follows from the two points: level here, from x = 5 to x = 25.
        const bool byPoints = p.h == 3 || p.h == 5;
        t.SetAngle(byPoints ? 0.0 : 30.0);
        t.SetBasePoint(QdPoint(5, y));
        t.SetAlignment(p.h, p.v, QdPoint(byPoints ? 25.0 : 40.0, y));
        drawn.push_back(t);
        ASSERT_NE(db.AddToDatabase(&t, 1), 0u);
    }
    const std::string dxf = dir / "aligned.dxf";
    ASSERT_EQ(QdExportDxf(db, dxf.c_str()), 1) << QdExportLastError();
    std::string entities;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const QdSText& t = drawn[i];
        // The expected insert is the start of the computed box, not the base point set above.
        const QdTextBox box = t.GetBox();
        // The index ties each expectation to the i-th text in the file, so the export must keep
        // the order of adding.
        entities += std::string(i ? ",\n" : "") + R"({"layout": "*Model_Space", "type": "TEXT", "index": )" +
                    std::to_string(i) + R"(, "attrs": {"halign": )" + std::to_string(t.GetHAlign()) +
                    R"(, "valign": )" + std::to_string(t.GetVAlign()) + R"(, "align_point": [)" +
                    Num(t.GetAlignPoint().x) + ", " + Num(t.GetAlignPoint().y) + R"(], "insert": [)" +
                    Num(box.origin.x) + ", " + Num(box.origin.y) + R"(], "height": 2.5, "rotation": )" +
                    Num(box.angle) + "}}";
    }
    // The count 14 is the length of kPairs and must change with it.
    ExpectDxf(dir, dxf, R"({"layouts": {"*Model_Space": {"TEXT": 14}}, "entities": [)" + entities + "]}");

    // Read back: the same justification, alignment point and box.
    CQdDataManager back;
    ASSERT_TRUE(QdImportDxf(back, dxf.c_str(), nullptr)) << QdGetLastError();
    std::vector<const QdSText*> read;
    // The cast is unchecked and relies on the file holding texts only; the pointers are used while
    // back is alive.
    back.ForEachEntity([&read](QdObject* o) { read.push_back(static_cast<const QdSText*>(o)); });
    // A mismatch must stop the test here, since the loop indexes read by drawn's size.
    ASSERT_EQ(read.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // A failure names the index into kPairs, for example 9 for {1, 3}.
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->GetHAlign(), drawn[i].GetHAlign());
        EXPECT_EQ(read[i]->GetVAlign(), drawn[i].GetVAlign());
        const QdRect a = read[i]->GetRect(), b = drawn[i].GetRect();
        EXPECT_NEAR(a.x1, b.x1, 1e-9);
        EXPECT_NEAR(a.y1, b.y1, 1e-9);
        EXPECT_NEAR(a.x2, b.x2, 1e-9);
        EXPECT_NEAR(a.y2, b.y2, 1e-9);
    }
}

}  // namespace
