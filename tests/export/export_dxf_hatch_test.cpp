// The DXF writer's hatches as ezdxf reads them: every loop, edge and pattern line equal to what
// we drew, and the audit finding nothing to fix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"
#include "export/qdexport.h"
#include "support/hatches.h"

using namespace dxftest;

namespace {

std::string R(double v) { return Num(v); }

// The point of an arc or elliptic arc edge at angle (parameter) t, degrees.
QdPoint EdgePoint(const QdHatchEdge& e, double t)
{
    // Angles are in degrees. For an elliptic arc this is the ellipse's parameter, not the polar
    // angle of the point: the two agree only on the axes unless the ratio is 1.
    const double a = t * 3.14159265358979323846 / 180.0;
    if (e.type == QdHatchEdge::kArc)
        return QdPoint(e.p0.x + e.radius * std::cos(a), e.p0.y + e.radius * std::sin(a));
    // Here p1 is the major axis as a vector from the centre p0, and radius is the minor to major
    // ratio; the minor axis is p1 turned a quarter counter-clockwise and scaled by it. With p1
    // (10, 0) and radius 0.5, t = 90 gives p0 + (0, 5).
    return QdPoint(e.p0.x + std::cos(a) * e.p1.x - std::sin(a) * e.radius * e.p1.y,
                   e.p0.y + std::cos(a) * e.p1.y + std::sin(a) * e.radius * e.p1.x);
}

// What tests/export/hatch_dump.py prints of a hatch, computed from ours.
std::string Dump(const QdHatch& h)
{
    std::vector<QdHatchLoop> loops;
    h.GetLoops(loops);
    std::ostringstream s;
    // A solid hatch is dumped with fixed values, scale 1 and angle 0, whatever pattern fields it
    // holds.
    s << "HATCH " << (h.m_nSolid ? "SOLID" : h.m_strPattern.str()) << " " << h.m_nSolid << " "
      << R(h.m_nSolid ? 1.0 : h.m_dPatternScale) << " " << R(h.m_nSolid ? 0.0 : h.m_dPatternAngle) << " "
      << loops.size() << "\n";
    for (const QdHatchLoop& l : loops) {
        if (l.IsPolyline()) {
            s << "POLY " << l.flags << " " << l.vertices.size() << "\n";
            // Bulges run parallel to the vertices, so a loop needs at least as many of them.
            for (std::size_t j = 0; j < l.vertices.size(); ++j)
                s << "V " << R(l.vertices[j].x) << " " << R(l.vertices[j].y) << " " << R(l.bulges[j]) << "\n";
            continue;
        }
        s << "EDGES " << l.flags << " " << l.edges.size() << "\n";
        for (const QdHatchEdge& e : l.edges) {
            QdPoint a = e.type == QdHatchEdge::kLine ? e.p0 : EdgePoint(e, e.start);
            QdPoint b = e.type == QdHatchEdge::kLine ? e.p1 : EdgePoint(e, e.end);
            // A spline's ends are its first and last control points, replacing what EdgePoint
            // gave; the list must not be empty.
            if (e.type == QdHatchEdge::kSpline) {
                a = e.controls.front();
                b = e.controls.back();
            }
            s << "E " << e.type << " " << R(a.x) << " " << R(a.y) << " " << R(b.x) << " " << R(b.y) << "\n";
        }
    }
    std::vector<QdHatchPatternLine> lines;
    if (!h.m_nSolid)
        h.GetPatternLines(lines);
    s << "PATTERN " << lines.size() << "\n";
    for (const QdHatchPatternLine& l : lines) {
        s << "L " << R(l.angle) << " " << R(l.origin.x) << " " << R(l.origin.y) << " " << R(l.offset.x) << " "
          << R(l.offset.y);
        // The dash count is not written: a dash too many or too few shifts the words after it, so
        // the comparison still fails.
        for (double d : l.dashes)
            s << " " << R(d);
        s << "\n";
    }
    return s.str();
}

// Compares two dumps word by word: words equal, numbers within 1e-9 (relative to 1 or more).
void ExpectSameDump(const std::string& got, const std::string& want)
{
    std::istringstream g(got), w(want);
    std::string a, b;
    int word = 0;
    while (w >> b) {
        // A failed ASSERT returns from this helper only; the calling test goes on to its clean-up.
        ASSERT_TRUE(static_cast<bool>(g >> a)) << "ezdxf's reading ends at word " << word << ": " << got;
        char* ea = nullptr;
        char* eb = nullptr;
        const double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
        // A word counts as a number only if strtod consumes it whole, on both sides; otherwise the
        // texts must match. The tolerance is 2e-7 for a wanted 200, and 1e-9 for 0.5.
        if (*ea == '\0' && *eb == '\0' && !a.empty() && !b.empty())
            EXPECT_NEAR(x, y, 1e-9 * std::max(1.0, std::fabs(y))) << "word " << word << "\n" << got << "\nwant\n" << want;
        else
            EXPECT_EQ(a, b) << "word " << word;
        ++word;
    }
    // The loop ends with the wanted words, so surplus output has to be caught here.
    EXPECT_FALSE(static_cast<bool>(g >> a)) << "ezdxf reads more: " << a;
}

TEST(DxfHatch, EzdxfReadsEveryLoopEdgeAndPatternLineAsDrawn)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed (scripts/setup.sh installs it)";
    CQdDataManager db;
    std::vector<QdHatch> drawn;
    drawn.push_back(SampleHatch(true));
    drawn.push_back(SampleHatch(false, 200, 0));
    // Mirrored: clockwise arcs, counter-clockwise elliptic arcs, negated bulges, reflected
    // pattern lines.
    QdHatch mirrored = SampleHatch(false, 0, 200);
    QdPoint axis(0, 150);
    mirrored.Mirror(axis, 20);
    drawn.push_back(mirrored);
    std::vector<QdHatchPatternLine> dots;
    ASSERT_TRUE(QdStandardPattern("dots", 3, 0, dots));
    QdHatch dotted = SampleHatch(false, 400, 0);
    dotted.SetPatternLines(dots);
    // Dump prints the name as well as the lines, so both are set.
    dotted.m_strPattern = "DOTS";
    drawn.push_back(dotted);
    std::string want = "AUDIT 0 0\n";
    for (QdHatch& h : drawn) {
        // The comparison is by position, so hatches are added and dumped in the same order.
        db.AddToDatabase(&h, 1);
        want += Dump(h);
    }
    const std::string path = testing::TempDir() + "hatches.dxf";
    ASSERT_EQ(QdExportDxf(db, path.c_str()), 1) << QdExportLastError();
    const CommandResult r =
        RunCommand("/usr/bin/python3 " + Quote(RADEVAD_SOURCE_DIR "/tests/export/hatch_dump.py") + " " + Quote(path));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ExpectSameDump(r.output, want);
    std::remove(path.c_str());
}

}  // namespace
