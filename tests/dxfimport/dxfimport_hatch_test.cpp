// DXF import of areas from other writers: SOLID and TRACE with their corner order 1, 2, 4, 3, a
// HATCH with a clockwise arc edge as CAD keeps it (its angles as complements), and a spline edge
// with the fit-point count that DXF 2010 writes before the path's count of source objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dxfimport_support.h"
#include "dxf/read.h"
#include "host/qderror.h"
#include "host/qdkind.h"

namespace {

std::vector<QdHatch*> Hatches(CQdDataManager& db)
{
    std::vector<QdHatch*> out;
    db.ForEachEntity([&](QdObject* o) {
        if (o->GetKind() == QdKind::Hatch)
            out.push_back(static_cast<QdHatch*>(o));
    });
    return out;
}

TEST(DxfImportAreas, SolidTraceAndHatchesOfOtherWriters)
{
    const std::string path = TempPath("areas.dxf");
    const std::string s =
        "0\nSECTION\n2\nENTITIES\n"
        // A SOLID: corners 1 (0, 0), 2 (10, 0), 3 (0, 10), 4 (10, 10): the square 1, 2, 4, 3.
        "0\nSOLID\n8\n0\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n12\n0.0\n22\n10.0\n13\n10.0\n23\n10.0\n"
        // A TRACE whose fourth corner is its third: a triangle.
        "0\nTRACE\n8\n0\n10\n20.0\n20\n0.0\n11\n30.0\n21\n0.0\n12\n20.0\n22\n10.0\n13\n20.0\n23\n10.0\n"
        // A HATCH: one edge path, a line from (5, 0) to (0, 0)... closed by a clockwise quarter
        // arc about (0, 0) of radius 5 from 90 degrees down to 0, which CAD keeps as 270 and 360;
        // then a spline edge (degree 1, through (5, 0) and (0, 5)) with "97 0" fit points.
        "0\nHATCH\n8\n0\n100\nAcDbHatch\n10\n0.0\n20\n0.0\n30\n0.0\n210\n0.0\n220\n0.0\n230\n1.0\n"
        "2\nSOLID\n70\n1\n71\n0\n91\n1\n92\n0\n93\n2\n"
        "72\n2\n10\n0.0\n20\n0.0\n40\n5.0\n50\n270.0\n51\n360.0\n73\n0\n"
        "72\n4\n94\n1\n73\n0\n74\n0\n95\n4\n96\n2\n40\n0.0\n40\n0.0\n40\n1.0\n40\n1.0\n"
        "10\n5.0\n20\n0.0\n10\n0.0\n20\n5.0\n97\n0\n"
        "97\n0\n75\n0\n76\n1\n98\n1\n10\n1.0\n20\n1.0\n"
        "0\nENDSEC\n0\nEOF\n";
    WriteAll(path, s);
    CQdDataManager db;
    QdDxfReport rep;
    ASSERT_TRUE(QdImportDxf(db, path.c_str(), &rep)) << QdGetLastError();
    EXPECT_EQ(rep.kinds["SOLID"].read, 1);
    EXPECT_EQ(rep.kinds["TRACE"].read, 1);
    EXPECT_EQ(rep.kinds["HATCH"].read, 1);
    const std::vector<QdHatch*> h = Hatches(db);
    ASSERT_EQ(h.size(), 3u);
    std::vector<QdHatchLoop> loops;
    ASSERT_TRUE(h[0]->GetLoops(loops));
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].vertices, (std::vector<QdPoint>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(h[0]->m_nSolid, 1);
    ASSERT_TRUE(h[1]->GetLoops(loops));
    EXPECT_EQ(loops[0].vertices, (std::vector<QdPoint>{{20, 0}, {30, 0}, {20, 10}}));

    ASSERT_TRUE(h[2]->GetLoops(loops));
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(loops[0].edges.size(), 2u);
    const QdHatchEdge& arc = loops[0].edges[0];
    EXPECT_FALSE(arc.ccw);
    // The true angles: from 90 (-270) clockwise to 0 (-360).
    EXPECT_EQ(QdNorm360(arc.start), 90);
    EXPECT_EQ(QdNorm360(arc.end), 0);
    const QdHatchEdge& spline = loops[0].edges[1];
    EXPECT_EQ(spline.type, QdHatchEdge::kSpline);
    EXPECT_EQ(spline.controls, (std::vector<QdPoint>{{5, 0}, {0, 5}}));
    // The area: a quarter disc of radius 5 less the triangle the spline cuts off.
    const double area = QdHatchArea(QdHatchPolygons(loops, 1e-9));
    EXPECT_NEAR(area, 3.14159265358979 * 25 / 4 - 12.5, 1e-6);
    std::remove(path.c_str());
}

// LibreCAD writes the boundary of a triangle hatched with ANSI31 as its three lines in the order
// they were picked: A to B, A to C, B to C. The hatch comes in end to end (A, B, C and back),
// filling the triangle, with the file's pattern line.
TEST(DxfImportAreas, EdgesOutOfOrderAreChained)
{
    const std::string path = TempPath("triangle.dxf");
    const std::string s =
        "0\nSECTION\n2\nENTITIES\n"
        "0\nHATCH\n8\nhatch\n100\nAcDbEntity\n100\nAcDbHatch\n10\n0.0\n20\n0.0\n30\n0.0\n"
        "210\n0.0\n220\n0.0\n230\n1.0\n2\nansi31\n70\n0\n71\n0\n91\n1\n92\n1\n93\n3\n"
        "72\n1\n10\n5.0\n20\n0.0\n11\n0.0\n21\n8.0\n"
        "72\n1\n10\n5.0\n20\n0.0\n11\n10.0\n21\n8.0\n"
        "72\n1\n10\n0.0\n20\n8.0\n11\n10.0\n21\n8.0\n"
        "97\n0\n75\n0\n76\n1\n52\n0.0\n41\n0.5\n77\n0\n78\n1\n"
        "53\n45.0\n43\n0.0\n44\n0.0\n45\n-1.0\n46\n1.0\n79\n0\n98\n0\n"
        "0\nENDSEC\n0\nEOF\n";
    WriteAll(path, s);
    CQdDataManager db;
    ASSERT_TRUE(QdImportDxf(db, path.c_str(), nullptr)) << QdGetLastError();
    const std::vector<QdHatch*> h = Hatches(db);
    ASSERT_EQ(h.size(), 1u);
    std::vector<QdHatchLoop> loops;
    ASSERT_TRUE(h[0]->GetLoops(loops));
    ASSERT_EQ(loops.size(), 1u);
    const std::vector<QdHatchEdge>& e = loops[0].edges;
    ASSERT_EQ(e.size(), 3u);
    const QdPoint chain[] = {{5, 0}, {0, 8}, {10, 8}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].p0, chain[i]) << i;
        EXPECT_EQ(e[i].p1, chain[(i + 1) % 3]) << i;
    }
    EXPECT_NEAR(QdHatchArea(QdHatchPolygons(loops, 0.0)), 40.0, 1e-9);
    std::vector<QdHatchPatternLine> lines;
    ASSERT_TRUE(h[0]->GetPatternLines(lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].angle, 45.0);
    std::remove(path.c_str());
}

}  // namespace
