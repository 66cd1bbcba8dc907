// The DXF import of the curves from files other programs write: 2-D POLYLINE with its vertex
// widths, ELLIPSE with a ratio over 1 and under a mirroring extrusion, SPLINE with fit points
// only, and the records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dxf/read.h"
#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"

namespace {

// Imports a DXF made of the entity records given (an ENTITIES section around them); the
// database's entities, or none when the file is refused (refused then tells why).
std::vector<const QdObject*> Import(CQdDataManager& db, const std::string& entities, std::string* refused = nullptr)
{
    const std::string path = std::string(::testing::TempDir()) + "dxfcurves_" + std::to_string(::getpid()) + ".dxf";
    std::ofstream(path, std::ios::binary) << "0\nSECTION\n2\nENTITIES\n" << entities << "0\nENDSEC\n0\nEOF\n";
    std::vector<const QdObject*> all;
    const bool ok = QdImportDxf(db, path.c_str(), nullptr);
    std::remove(path.c_str());
    if (refused)
        *refused = ok ? "" : QdGetLastError();
    if (ok)
        db.ForEachEntity([&](QdObject* o) { all.push_back(o); });
    return all;
}

TEST(DxfImportCurves, TwoDimensionalPolylineKeepsItsBulgesAndWidths)
{
    CQdDataManager db;
    // Default widths 1 to 2; the second vertex its own; a frame point of a spline-fit polyline
    // left out.
    const auto all = Import(db,
                            "0\nPOLYLINE\n66\n1\n70\n1\n40\n1.0\n41\n2.0\n"
                            "0\nVERTEX\n10\n0.0\n20\n0.0\n42\n0.5\n"
                            "0\nVERTEX\n10\n10.0\n20\n0.0\n40\n3.0\n41\n0.0\n"
                            "0\nVERTEX\n10\n99.0\n20\n99.0\n70\n16\n"
                            "0\nVERTEX\n10\n10.0\n20\n10.0\n"
                            "0\nSEQEND\n");
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0]->GetKind(), QdKind::Polyline);
    const QdPolyline& p = static_cast<const QdPolyline&>(*all[0]);
    EXPECT_TRUE(p.IsClosed());
    ASSERT_EQ(p.m_vertices.size(), 3u);
    EXPECT_EQ(p.m_vertices[0].bulge, 0.5);
    EXPECT_EQ(p.m_vertices[2].x, 10.0);
    ASSERT_EQ(p.m_widths.size(), 3u);
    EXPECT_EQ(p.m_widths[0].start, 1.0);
    EXPECT_EQ(p.m_widths[0].end, 2.0);
    EXPECT_EQ(p.m_widths[1].start, 3.0);
    EXPECT_EQ(p.m_widths[1].end, 0.0);
}

TEST(DxfImportCurves, EllipseOfRatioOverOneAndMirroredEllipseKeepTheirCurve)
{
    struct Case {
        const char* name;
        std::string record;
        // The curve the record means: centre (5, 5), point at t = c + M cos t + m sin t.
        QdPoint major, minor;
        double t0, t1;
    };
    const Case cases[] = {
        // Ratio 2: the minor axis (N x M times 2) is the longer one.
        {"ratio over 1", "0\nELLIPSE\n10\n5.0\n20\n5.0\n11\n2.0\n21\n0.0\n40\n2.0\n41\n0.5\n42\n2.0\n",
         QdPoint(2, 0), QdPoint(0, 4), 0.5, 2.0},
        // Seen from below: the minor axis is the major one turned clockwise.
        {"mirrored", "0\nELLIPSE\n10\n5.0\n20\n5.0\n11\n6.0\n21\n0.0\n40\n0.5\n41\n0.0\n42\n1.0\n"
                     "210\n0.0\n220\n0.0\n230\n-1.0\n",
         QdPoint(6, 0), QdPoint(0, -3), 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQdDataManager db;
        const auto all = Import(db, c.record);
        ASSERT_EQ(all.size(), 1u);
        ASSERT_EQ(all[0]->GetKind(), QdKind::Ellipse);
        const QdEllipse& e = static_cast<const QdEllipse&>(*all[0]);
        EXPECT_GT(e.m_dRatio, 0.0);
        EXPECT_LE(e.m_dRatio, 1.0);
        EXPECT_NEAR(e.GetSweep(), c.t1 - c.t0, 1e-12);
        // The same points, at either end of the arc.
        for (int i = 0; i <= 8; ++i) {
            const double t = c.t0 + (c.t1 - c.t0) * i / 8;
            const QdPoint want(5 + c.major.x * std::cos(t) + c.minor.x * std::sin(t),
                               5 + c.major.y * std::cos(t) + c.minor.y * std::sin(t));
            double best = 1e9;
            for (int k = 0; k <= 800; ++k) {
                const QdPoint q = e.PointAt(e.m_dStartParam + e.GetSweep() * k / 800);
                best = std::min(best, std::hypot(q.x - want.x, q.y - want.y));
            }
            EXPECT_LT(best, 0.02) << i;
        }
        const QdPoint start = e.PointAt(e.m_dStartParam), end = e.PointAt(e.m_dStartParam + e.GetSweep());
        const QdPoint a(5 + c.major.x * std::cos(c.t0) + c.minor.x * std::sin(c.t0),
                        5 + c.major.y * std::cos(c.t0) + c.minor.y * std::sin(c.t0));
        const QdPoint b(5 + c.major.x * std::cos(c.t1) + c.minor.x * std::sin(c.t1),
                        5 + c.major.y * std::cos(c.t1) + c.minor.y * std::sin(c.t1));
        const bool same = std::hypot(start.x - a.x, start.y - a.y) < 1e-12 && std::hypot(end.x - b.x, end.y - b.y) < 1e-12;
        const bool swapped = std::hypot(start.x - b.x, start.y - b.y) < 1e-12 && std::hypot(end.x - a.x, end.y - a.y) < 1e-12;
        EXPECT_TRUE(same || swapped);
    }
}

TEST(DxfImportCurves, SplineOfFitPointsAloneGetsItsControlPoints)
{
    CQdDataManager db;
    const auto all = Import(db,
                            "0\nSPLINE\n70\n8\n71\n3\n74\n4\n"
                            "11\n0.0\n21\n0.0\n11\n10.0\n21\n10.0\n11\n20.0\n21\n0.0\n11\n30.0\n21\n10.0\n");
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0]->GetKind(), QdKind::Spline);
    const QdSpline& s = static_cast<const QdSpline&>(*all[0]);
    EXPECT_EQ(s.m_fit.size(), 4u);
    EXPECT_EQ(s.m_ctrl.size(), 4u);
    EXPECT_EQ(s.m_nDegree, 3);
    EXPECT_TRUE(s.IsDrawable());
    EXPECT_EQ(QdNurbsPoint(s.Nurbs(), s.m_knots.back()), QdPoint(30, 10));
}

TEST(DxfImportCurves, BadCurveRecordsAreRefusedWithTheirLine)
{
    const struct {
        const char* record;
        const char* reason;
    } cases[] = {
        {"0\nSPLINE\n71\n2\n72\n5\n73\n3\n40\n0.0\n40\n0.0\n40\n0.0\n40\n1.0\n40\n1.0\n"
         "10\n0.0\n20\n0.0\n10\n1.0\n20\n1.0\n10\n2.0\n20\n0.0\n",
         "a knot count other than"},
        {"0\nSPLINE\n71\n1\n72\n4\n73\n2\n40\n0.0\n40\n0.0\n40\n1.0\n40\n1.0\n41\n1.0\n"
         "10\n0.0\n20\n0.0\n10\n1.0\n20\n1.0\n",
         "weight count"},
        {"0\nLWPOLYLINE\n90\n2\n10\n0.0\n20\n0.0\n", "announces 2 vertices and has 1"},
        {"0\nLWPOLYLINE\n40\n1.0\n10\n0.0\n20\n0.0\n", "a start width before its vertex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        CQdDataManager db;
        std::string refused;
        EXPECT_TRUE(Import(db, c.record, &refused).empty());
        EXPECT_NE(refused.find(c.reason), std::string::npos) << refused;
        EXPECT_NE(refused.find("line "), std::string::npos) << refused;
    }
}

}  // namespace
