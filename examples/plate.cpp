// Example: a 600 x 400 mounting plate drawn with the curves of the RADEVAD API: the outline with
// rounded corners as one closed polyline with bulges, slots as polylines of two half circles,
// wide polylines (a weld seam of constant width, an arrow that tapers, a thick border band with
// a round bend), ellipses (a whole cut-out, arcs of a cam), splines (a cable route through fit
// points, a rational quarter circle, a mirrored pair) and a bolt block inserted at the corners.
// Saved, read back and written as DXF, SVG, PDF and PNG (on an A3 sheet at 1:2).
//
// Usage: plate [output folder]   (default: the working folder)
//
// The positions that tests/export/example_test.cpp samples in the PNG are marked "sampled";
// keep the two in step.
#include <radevad/radevad.h>

#ifdef RADEVAD_HAVE_EXPORT
#include "export/qdexport.h"
#include "sheet_export.h"
#endif

#include <cmath>
#include <cstdio>
#include <string>

namespace {

int g_failures = 0;

// Takes the ID of a call and reports a failed one with the library's reason.
int Check(int id, const char* what)
{
    if (id <= 0) {
        std::fprintf(stderr, "plate: %s failed: %s\n", what, GetLastErrorText());
        ++g_failures;
    }
    return id;
}

enum { kRed = 1, kYellow = 2, kGreen = 3, kCyan = 4, kBlue = 5, kMagenta = 6, kBlack = 7 };
enum { kContinuous = 1, kDashed = 2, kDashDot = 3 };

const double kQuarter = 0.41421356237309503;  // tan(22.5 degrees): the bulge of a quarter circle
const char* const kBolt = "BOLT";

// The plate's outline: 600 x 400, corners of radius 25, one closed polyline (sampled: the top
// edge at (300, 400), the rounded corner's middle at (7.3, 7.3)).
void Outline()
{
    const double r = 25;
    const double xy[] = {r, 0, 600 - r, 0, 600, r, 600, 400 - r, 600 - r, 400, r, 400, 0, 400 - r, 0, r};
    const double bulges[] = {0, kQuarter, 0, kQuarter, 0, kQuarter, 0, kQuarter};
    Check(DrawPolyline(8, xy, bulges, true, 0, nullptr, kBlack, 5, false), "the outline");
}

// A slot from (x, y), length long and width wide, along angle degrees: a polyline of two straight
// sides and two half circles, turned into place with Rotate.
void Slot(double x, double y, double length, double width, double angle)
{
    const double h = width / 2;
    const double xy[] = {x, y - h, x + length, y - h, x + length, y + h, x, y + h};
    const double bulges[] = {0, 1, 0, 1};
    const int id = Check(DrawPolyline(4, xy, bulges, true, 0, nullptr, kBlack, 3, false), "a slot");
    if (angle != 0 && Rotate(angle, x, y, id) != 1)
        Check(0, "Rotate of a slot");
}

// The bolt block: a hexagon head as a closed polyline and the shank's circle.
void DefineBolt()
{
    StartDrawBlock(0);
    double xy[12];
    for (int i = 0; i < 6; ++i) {
        xy[2 * i] = 9 * std::cos(M_PI / 3 * i);
        xy[2 * i + 1] = 9 * std::sin(M_PI / 3 * i);
    }
    DrawPolyline(6, xy, nullptr, true, 0, nullptr, kBlack, 3, false);
    DrawCircle(0, 0, 5, 0, 360, kBlack, 2, false);
    if (EndDrawBlock(0.0, 0.0, kBolt) != 1)
        Check(0, "EndDrawBlock");
}

void Parts()
{
    // Bolts in the four corners, the upper ones larger.
    const double corners[][2] = {{40, 40}, {560, 40}, {40, 360}, {560, 360}};
    for (int i = 0; i < 4; ++i) {
        std::int32_t id = 0;
        if (InsertBlockRef(corners[i][0], corners[i][1], kBolt, id) != 1)
            Check(0, "InsertBlockRef");
        else if (i >= 2 && Scale(1.4, 1.4, corners[i][0], corners[i][1], id) != 1)
            Check(0, "Scale of a bolt");
    }

    // Slots: two upright, one along the bottom, one turned by 30 degrees.
    Slot(110, 120, 80, 16, 90);
    Slot(150, 120, 80, 16, 90);
    Slot(250, 50, 120, 20, 0);
    Slot(420, 60, 70, 14, 30);

    // A whole elliptic cut-out (sampled: its right end at (380, 240)) and a cam of two arcs.
    Check(DrawEllipse(300, 240, 80, 0, 0.5, 0, 360, kBlue, 5, false), "the cut-out");
    Check(DrawEllipse(300, 240, 60, 0, 0.4, 200, 340, kBlue, 3, false), "the cam's lower arc");
    Check(DrawEllipse(300, 240, 0, 30, 0.8, -60, 60, kMagenta, 3, false), "the cam's side arc");

    // A weld seam along the right edge: 4 wide, with a round bend (sampled at (540, 200)).
    const double seam[] = {540, 80, 540, 300, 510, 330};
    const double seamBulges[] = {0, 0.3, 0};
    Check(DrawPolyline(3, seam, seamBulges, false, 4, nullptr, kRed, -1, false), "the weld seam");
    // An arrow that tapers: a shaft 3 wide, a head from 12 wide to a point.
    const double arrow[] = {60, 300, 160, 300, 190, 300};
    const double widths[] = {3, 3, 12, 0, 0, 0};
    Check(DrawPolyline(3, arrow, nullptr, false, 0, widths, kGreen, -1, false), "the arrow");
    // A band along the top that widens round its bend.
    const double band[] = {220, 370, 330, 370, 380, 340};
    const double bandBulges[] = {0, -0.4, 0};
    const double bandWidths[] = {2, 2, 2, 7, 0, 0};
    Check(DrawPolyline(3, band, bandBulges, false, 0, bandWidths, kCyan, -1, false), "the band");

    // The cable route: a spline through fit points, dashed.
    tagAttrSet dashed(1, kDashed, "\xCD\xBC\xB2\xE3" /* 图层 */);
    StartDraw(0.0, 0.0, &dashed);
    const double route[] = {70, 200, 140, 250, 220, 170, 380, 140, 470, 210, 560, 180};
    Check(DrawSpline(3, 0, nullptr, nullptr, nullptr, 0, 6, route, kYellow, 3, false), "the cable route");
    EndDraw();
    // A rational quarter circle of radius 40 about (470, 290) and a curved fin mirrored about
    // x = 300 to make the pair.
    const double quarter[] = {510, 290, 510, 330, 470, 330};
    const double weights[] = {1, 0.70710678118654757, 1};
    const double knots[] = {0, 0, 0, 1, 1, 1};
    Check(DrawSpline(2, 3, quarter, weights, knots, 6, 0, nullptr, kMagenta, 5, false), "the quarter circle");
    const double fin[] = {200, 100, 230, 140, 260, 95, 280, 120};
    Check(DrawSpline(3, 4, fin, nullptr, nullptr, 0, 0, nullptr, kBlack, 3, false), "the fin");
    const int mirrored = Check(DrawSpline(3, 4, fin, nullptr, nullptr, 0, 0, nullptr, kBlack, 3, false), "the fin");
    if (Mirror(90.0, 300.0, 0.0, mirrored) != 1)
        Check(0, "Mirror of the fin");

    // The centre lines, dash-dot.
    tagAttrSet centre(1, kDashDot, "\xCD\xBC\xB2\xE3" /* 图层 */);
    StartDraw(0.0, 0.0, &centre);
    DrawLine(200, 240, 400, 240, kRed, 1, false);
    DrawLine(300, 180, 300, 300, kRed, 1, false);
    EndDraw();
    DrawTextA(20, 412, "PLATE 600 x 400, R25", 10, 0, kBlack);
}

#ifdef RADEVAD_HAVE_EXPORT
bool Export(const CQdDataManager& db, const std::string& base)
{
    return ExportOnSheet(db, base, QdPaperSize::A3, 2, "plate");
}
#endif

// A patterned section with an island, and a solid arrowhead: the hatch's even-odd rule leaves
// the round boss inside the section empty.
void Hatches()
{
    // The section: a rectangle with a rounded right end; the boss: a circle of radius 15 as four
    // quarter circles, inside it: one hatch of two loops.
    const double xy[] = {460, 150, 520, 150, 520, 210, 460, 210, 505, 180, 490, 195, 475, 180, 490, 165};
    const double bulges[] = {0, 1, 0, 0, kQuarter, kQuarter, kQuarter, kQuarter};
    const int loops[] = {4, 4};
    Check(DrawHatch(xy, bulges, loops, 2, "ANSI31", 2, 0, kBlue, false), "the section");
    const double arrow[] = {200, 330, 240, 340, 200, 350};
    const int three = 3;
    Check(DrawHatch(arrow, &three, 1, "SOLID", 1, 0, kRed, false), "the arrowhead");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string outDir = argc > 1 ? argv[1] : ".";
    if (outDir.empty())
        outDir = ".";
    if (outDir.back() != '/')
        outDir += '/';
    {
        CQdDataManager db;
        AttachDrawManager(&db);
        DefineBolt();
        Outline();
        Parts();
        Hatches();
        double minY = 0, maxY = 0, minX = 0, maxX = 0;
        CArray<int, int> curves;
        GetObjIDs(curves, nullptr, RADEVAD_KIND_POLYLINES | RADEVAD_KIND_ELLIPSES | RADEVAD_KIND_SPLINES);
        if (curves.GetSize() > 0 && GetObjRect(minY, maxY, minX, maxX, curves[0]) == 1)
            std::printf("outline: x %g to %g, y %g to %g; %d curves in the drawing\n", minX, maxX, minY, maxY,
                        static_cast<int>(curves.GetSize()));
        if (SaveFile(outDir.c_str(), "plate") != 1)
            Check(0, "SaveFile");
        DetachDrawManager();
    }
    CQdDataManager db;
    AttachDrawManager(&db);
    if (ReadFile(outDir.c_str(), "plate.3xqdg") != 1) {
        Check(0, "ReadFile");
        return 1;
    }
    std::printf("read back %s: %zu entities\n", (outDir + "plate.3xqdg").c_str(), db.GetEntityCount());
#ifdef RADEVAD_HAVE_EXPORT
    if (!Export(db, outDir + "plate"))
        ++g_failures;
#endif
    DetachDrawManager();
    return g_failures == 0 ? 0 : 1;
}
