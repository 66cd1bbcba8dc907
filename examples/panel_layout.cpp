// Example: the layout drawing of an electrical panel, drawn through the RADEVAD API from start
// to finish, saved, read back and written as DXF, SVG, PDF and PNG of its front and its back
// (the pictures on an A3 sheet at 1:1).
//
// The drawing is an A3 sheet (420 x 297 mm, one drawing unit a millimetre):
// - the sheet frame and the title block on the frozen layer "图框" (shown on both sides, closed
//   to editing), drawn with DrawFrozenLine, with the title, drawn by, checked by, date, scale,
//   drawing number and a logo picture; the designer, date, drawing number and scale are the
//   attributes of the block "图签", inserted once with its values filled by tag;
// - the front of the panel on "图层": outline, mounting holes (point entities), meters with
//   their scale arcs, indicator lamps, four circuit breakers, a DIN rail with a terminal block
//   inserted many times (defined once as the block "端子"; PE terminals widened with Scale and
//   coloured green, a second rail of terminals turned with Rotate) and leaders labelling parts;
// - the back of the panel on "背面" (drawn by naming that layer in the drawing context): the
//   devices seen from behind, a red busbar, the wiring in phase colours and the wire duct.
// Usage: panel_layout [output folder]   (default: the working folder)
//
// The positions that tests/export/example_test.cpp samples in the pictures are marked "sampled";
// keep the two in step.
#include <radevad/radevad.h>

#ifdef RADEVAD_HAVE_EXPORT
#include "export/qdexport.h"
#include "sheet_export.h"
#endif

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

bool check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "panel_layout: %s failed\n", what);
        ++g_failures;
    }
    return ok;
}

// Layer and block names (GBK).
const char* const kFrontLayer = "\xCD\xBC\xB2\xE3";  /* 图层 */
const char* const kBackLayer = "\xB1\xB3\xC3\xE6";   /* 背面 */
const char* const kFrameLayer = "\xCD\xBC\xBF\xF2";  /* 图框 */
const char* const kTerminal = "\xB6\xCB\xD7\xD3";    /* 端子 */
const char* const kTitleFields = "\xCD\xBC\xC7\xA9"; /* 图签 */

// Colours of the usual CAD palette and line widths (tenths of a millimetre).
enum { kRed = 1, kYellow = 2, kGreen = 3, kCyan = 4, kBlue = 5, kMagenta = 6, kBlack = 7, kGrey = 8,
       kByBlock = 0 };
enum { kThin = 2, kNormal = 3, kBold = 5, kHeavy = 7, kRail = 20 };

// Line styles (the drawing context's line-style number).
enum { kContinuous = 1, kDashed = 2, kDashDot = 3 };

void Rect(double x1, double y1, double x2, double y2, int colour, int width)
{
    DrawLine(x1, y1, x2, y1, colour, width, false);
    DrawLine(x2, y1, x2, y2, colour, width, false);
    DrawLine(x2, y2, x1, y2, colour, width, false);
    DrawLine(x1, y2, x1, y1, colour, width, false);
}

void FrozenLine(double x1, double y1, double x2, double y2, int width)
{
    check(DrawFrozenLine(x1, y1, x2, y2, kBlack, width, kFrameLayer) > 0, "DrawFrozenLine");
}

void FrozenRect(double x1, double y1, double x2, double y2, int width)
{
    FrozenLine(x1, y1, x2, y1, width);
    FrozenLine(x2, y1, x2, y2, width);
    FrozenLine(x2, y2, x1, y2, width);
    FrozenLine(x1, y2, x1, y1, width);
}

void Text(double x, double y, const char* text, double height, int colour = kBlack, double angle = 0.0)
{
    check(DrawTextA(x, y, text, height, angle, colour) > 0, "DrawTextA");
}

void Leader(double x1, double y1, double x2, double y2, const char* text)
{
    check(DrawLeader(x1, y1, x2, y2, 0, kGrey, 0, 0, 0, kBlack, 0, "", 0, 0, text, false) > 0, "DrawLeader");
}

// The logo of the title block: a blue disc with a white lightning bolt, 64 x 64 pixels, written
// with libpng (anti-aliased by 4 x 4 samples per pixel).
bool WriteLogo(const std::string& path)
{
    const int n = 64;
    std::vector<std::uint8_t> rgba(static_cast<size_t>(n) * n * 4);
    // The bolt in unit coordinates (y down).
    const double bolt[][2] = {{0.58, 0.08}, {0.26, 0.56}, {0.47, 0.56}, {0.38, 0.92},
                              {0.74, 0.40}, {0.53, 0.40}, {0.66, 0.08}};
    const int nb = sizeof bolt / sizeof bolt[0];
    auto inBolt = [&](double x, double y) {
        bool in = false;
        for (int i = 0, j = nb - 1; i < nb; j = i++) {
            if ((bolt[i][1] > y) != (bolt[j][1] > y) &&
                x < (bolt[j][0] - bolt[i][0]) * (y - bolt[i][1]) / (bolt[j][1] - bolt[i][1]) + bolt[i][0])
                in = !in;
        }
        return in;
    };
    for (int py = 0; py < n; ++py) {
        for (int px = 0; px < n; ++px) {
            double disc = 0, white = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double x = (px + (sx + 0.5) / 4) / n, y = (py + (sy + 0.5) / 4) / n;
                    if (std::hypot(x - 0.5, y - 0.5) <= 0.48) {
                        disc += 1;
                        if (inBolt(x, y))
                            white += 1;
                    }
                }
            }
            disc /= 16;
            white /= 16;
            std::uint8_t* p = &rgba[(static_cast<size_t>(py) * n + px) * 4];
            // Blue (0x1F, 0x5F, 0xBF) mixed with white by the bolt's share; alpha by the disc's.
            const double w = disc > 0 ? white / disc : 0;
            p[0] = static_cast<std::uint8_t>(std::lround(0x1F + (255 - 0x1F) * w));
            p[1] = static_cast<std::uint8_t>(std::lround(0x5F + (255 - 0x5F) * w));
            p[2] = static_cast<std::uint8_t>(std::lround(0xBF + (255 - 0xBF) * w));
            p[3] = static_cast<std::uint8_t>(std::lround(255 * disc));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = n;
    image.height = n;
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

// The terminal block, defined once with its base point at its centre: a housing 8 x 24 with two
// screw clamps and a marker strip, all "by block", so that every reference gives the colour.
void DefineTerminal()
{
    tagAttrSet front(1, kContinuous, kFrontLayer);
    check(StartDrawBlock(0) == 1, "StartDrawBlock");
    StartDraw(0.0, 0.0, &front);
    Rect(-4, -12, 4, 12, kByBlock, kNormal);
    DrawCircle(0, 7, 2.5, 0, 360, kByBlock, kThin, false);
    DrawCircle(0, -7, 2.5, 0, 360, kByBlock, kThin, false);
    DrawLine(-1.8, 8.8, 1.8, 5.2, kByBlock, kThin, false);   // screw slots
    DrawLine(-1.8, -5.2, 1.8, -8.8, kByBlock, kThin, false);
    Rect(-3, -2, 3, 2, kByBlock, kThin);                      // marker strip
    EndDraw();
    check(EndDrawBlock(0.0, 0.0, kTerminal) == 1, "EndDrawBlock");
}

// The fields of the title block: a block of attribute definitions, each placed where its label
// leaves room (the scale right after "比例 " at height 3).
void DefineTitleFields()
{
    check(StartDrawBlock(0) == 1, "StartDrawBlock");
    check(DefineAttribute(74, 20.5, "DESIGNER", "\xC9\xE8\xBC\xC6" /* 设计 */, "", 3.5, 0, 0, 0) == 1, "DefineAttribute");
    check(DefineAttribute(128, 20.5, "DATE", "\xC8\xD5\xC6\xDA" /* 日期 */, "", 3.5, 0, 0, 0) == 1, "DefineAttribute");
    check(DefineAttribute(128, 5.5, "DWGNO", "\xCD\xBC\xBA\xC5" /* 图号 */, "", 3.5, 0, 0, 0) == 1, "DefineAttribute");
    check(DefineAttribute(11, 3.5, "SCALE", "\xB1\xC8\xC0\xFD" /* 比例 */, "1:1", 3, 0, 0, 0) == 1, "DefineAttribute");
    check(EndDrawBlock(0.0, 0.0, kTitleFields) == 1, "EndDrawBlock");
}

// The title block's fields filled by tag, at the current origin, in black.
void InsertTitleFields()
{
    const char* const tags[] = {"DWGNO", "DATE", "DESIGNER", "SCALE"};
    const char* const values[] = {"PL-001", "2024-05-20", "\xD5\xC5\xB9\xA4" /* 张工 */, "1:1"};
    std::int32_t id = 0;
    if (check(InsertBlockRef(0.0, 0.0, kTitleFields, tags, values, 4, id) == 1 && id > 0, "InsertBlockRef"))
        check(SetColor(id, kBlack) == 1, "SetColor");
}

// The sheet frame and the title block (frozen layer "图框", shown on both sides).
void DrawFrameAndTitle(const std::string& logoPath)
{
    DefineTitleFields();
    check(CreateFrozenLayer(kFrameLayer) != 0, "CreateFrozenLayer");
    FrozenRect(0, 0, 420, 297, kThin);      // trimmed sheet edge
    FrozenRect(10, 10, 410, 287, kHeavy);   // drawing frame; its left edge x = 10 is sampled

    // Title block: 160 x 46 in the lower right corner, named point TITLE at its lower left.
    AddOrdPt(250.0, 10.0, "TITLE");
    tagAttrSet frame(1, kContinuous, kFrameLayer);
    StartDraw("TITLE", &frame);
    FrozenRect(0, 0, 160, 46, kHeavy);
    FrozenLine(40, 0, 40, 46, kBold);       // logo cell
    FrozenLine(40, 30, 160, 30, kBold);     // under the title
    FrozenLine(40, 15, 160, 15, kNormal);
    FrozenLine(70, 0, 70, 30, kNormal);
    FrozenLine(100, 0, 100, 30, kNormal);
    FrozenLine(125, 0, 125, 30, kNormal);

    Text(46, 35.5, "\xC5\xE4\xB5\xE7\xCF\xE4\xC3\xE6\xB0\xE5\xB2\xBC\xD6\xC3\xCD\xBC" /* 配电箱面板布置图 */, 7);
    Text(44, 20.5, "\xC9\xE8\xBC\xC6" /* 设计 */, 3.5);
    Text(104, 20.5, "\xC8\xD5\xC6\xDA" /* 日期 */, 3.5);
    Text(44, 5.5, "\xC9\xF3\xBA\xCB" /* 审核 */, 3.5);
    Text(74, 5.5, "\xC0\xEE\xB9\xA4" /* 李工 */, 3.5);
    Text(104, 5.5, "\xCD\xBC\xBA\xC5" /* 图号 */, 3.5);
    Text(5, 3.5, "\xB1\xC8\xC0\xFD" /* 比例 */, 3);
    InsertTitleFields();

    // The logo: a 64 x 64 pixel picture (a pixel spans a drawing unit), zoomed to 30 x 30 about
    // its first corner.
    int logo = DrawImage(5, 10, logoPath.c_str());
    if (check(logo > 0, "DrawImage"))
        check(Zoom(30.0 / 64.0, 5, 10, logo) == 1, "Zoom");
    EndDraw();

    // Notes for both sides, left of the title block.
    StartDraw(20.0, 20.0, &frame);
    Text(0, 24, "\xCB\xB5\xC3\xF7\xA3\xBA" /* 说明： */, 4);
    Text(4, 16, "1. \xC3\xE6\xB0\xE5\xBF\xAA\xBF\xD7\xB0\xB4\xD4\xAA\xBC\xFE\xD1\xF9\xB1\xBE\xB3\xDF\xB4\xE7"
                "\xA3\xAC\xC5\xE7\xCB\xDC RAL 7035\xA1\xA3" /* 1. 面板开孔按元件样本尺寸，喷塑 RAL 7035。 */, 3.5);
    Text(4, 9, "2. \xB5\xBC\xB9\xEC TS35\xA3\xAC\xB6\xCB\xD7\xD3\xC5\xC5 XT1 \xD7\xD4\xD7\xF3\xCF\xF2\xD3\xD2"
               "\xB1\xE0\xBA\xC5\xA1\xA3" /* 2. 导轨 TS35，端子排 XT1 自左向右编号。 */, 3.5);
    EndDraw();
}

// The front of the panel (layer "图层"), at the named point PANEL: outline 300 x 200.
void DrawFront()
{
    tagAttrSet front(1, kContinuous, kFrontLayer);
    StartDraw("PANEL", &front);
    Rect(0, 0, 300, 200, kBlack, kBold);
    Text(0, 205, "\xD5\xFD\xC3\xE6\xB2\xBC\xD6\xC3\xCD\xBC" /* 正面布置图 */, 6);
    Text(0, -9, "\xC3\xE6\xB0\xE5\xB3\xDF\xB4\xE7 300 x 200 (mm)" /* 面板尺寸 300 x 200 (mm) */, 3.5);
    Text(150, -9, "\xB2\xC4\xC1\xCF \xC0\xE4\xD4\xFE\xB8\xD6\xB0\xE5 2.0" /* 材料 冷轧钢板 2.0 */, 3.5);

    // Mounting holes: point entities as base points, each in a hole of diameter 6.
    const double holes[4][2] = {{10, 10}, {290, 10}, {290, 190}, {10, 190}};
    for (const auto& h : holes) {
        int id = DrawPointE(h[0], h[1], 1, 6.0, kBlack, kThin, false);
        check(id > 0, "DrawPointE");
        DrawCircle(h[0], h[1], 3, 0, 360, kBlack, kThin, false);
    }
    // A construction line kept hidden: it is in the drawing but shows nowhere.
    check(DrawLine(0, 100, 300, 100, kMagenta, kThin, true) > 0, "DrawLine hidden");

    // Meters: voltmeter PV and ammeter PA, each with its scale arc and needle.
    const double meters[2] = {50, 100};
    const char* meterNames[2] = {"PV", "PA"};
    for (int i = 0; i < 2; ++i) {
        const double cx = meters[i], cy = 165;
        DrawCircle(cx, cy, 16, 0, 360, kBlack, kBold, false);
        DrawCircle(cx, cy, 11, 30, 150, kBlack, kThin, false);
        DrawLine(cx, cy, cx + 7, cy + 7, kRed, kNormal, false);
        Text(cx - 3.5, cy - 24, meterNames[i], 4);
    }
    // Indicator lamps HL1 to HL3: red, green, yellow.
    const int lampColours[3] = {kRed, kGreen, kYellow};
    for (int i = 0; i < 3; ++i) {
        const double cx = 150 + 25 * i;
        DrawCircle(cx, 165, 6, 0, 360, lampColours[i], kHeavy, false);
        char name[8];
        std::snprintf(name, sizeof name, "HL%d", i + 1);
        Text(cx - 4, 150, name, 3.5);
    }
    // Circuit breakers QF1 to QF4: housing, toggle, label.
    for (int i = 0; i < 4; ++i) {
        const double x = 30 + 34 * i;
        Rect(x, 75, x + 24, 120, kBlack, kBold);
        Rect(x + 8, 92, x + 16, 104, kBlack, kNormal);
        char name[8];
        std::snprintf(name, sizeof name, "QF%d", i + 1);
        Text(x + 4, 123, name, 3.5);
    }

    // DIN rail (blue, 2 mm pen) from x 15 to 250 at y 40; its free end near x 235 is sampled.
    DrawLine(15, 40, 250, 40, kBlue, kRail, false);
    EndDraw();

    // Terminal strip XT1 on the rail: named point RAIL, twelve terminals 9 apart, the first one
    // inserted at the named point itself, then two PE terminals widened by 1.5 and green.
    check(AddOrdPt(30.0, 40.0, "RAIL", "PANEL") == 1, "AddOrdPt relative");
    std::int32_t id = 0;
    check(InsertBlockRef("RAIL", kTerminal, id) == 1 && id > 0, "InsertBlockRef at a named point");
    StartDraw("RAIL", &front);
    for (int i = 1; i < 12; ++i)
        check(InsertBlockRef(9.0 * i, 0.0, kTerminal, id) == 1 && id > 0, "InsertBlockRef");
    for (int i = 0; i < 2; ++i) {
        const double x = 115 + 13 * i;
        check(InsertBlockRef(x, 0.0, kTerminal, id) == 1 && id > 0, "InsertBlockRef PE");
        check(Scale(1.5, 1.0, x, 0.0, id) == 1, "Scale");
        check(SetColor(id, kGreen) == 1, "SetColor");
    }
    for (int i = 0; i < 12; ++i) {
        char num[4];
        std::snprintf(num, sizeof num, "%d", i + 1);
        Text(9.0 * i - (i < 9 ? 1.0 : 2.0), 14, num, 3);
    }
    Text(111, 14, "PE", 3);
    Text(124, 14, "PE", 3);
    EndDraw();

    // Terminal strip XT2 on a vertical rail at the right edge: five terminals turned by 90
    // degrees about their insertion points.
    StartDraw("PANEL", &front);
    DrawLine(270, 50, 270, 115, kBlue, kRail, false);
    for (int i = 0; i < 5; ++i) {
        const double y = 62 + 9 * i;
        check(InsertBlockRef(270.0, y, kTerminal, id) == 1 && id > 0, "InsertBlockRef XT2");
        check(Rotate(90.0, 270.0, y, id) == 1, "Rotate");
    }

    // Leaders from the parts to their labels right of the panel.
    Leader(50, 181, 310, 197, "\xB5\xE7\xD1\xB9\xB1\xED PV" /* 电压表 PV */);
    Leader(100, 181, 310, 187, "\xB5\xE7\xC1\xF7\xB1\xED PA" /* 电流表 PA */);
    Leader(206, 165, 310, 172, "\xD6\xB8\xCA\xBE\xB5\xC6 HL1-HL3" /* 指示灯 HL1-HL3 */);
    Leader(156, 100, 310, 110, "\xB6\xCF\xC2\xB7\xC6\xF7 QF1-QF4" /* 断路器 QF1-QF4 */);
    Leader(282, 80, 310, 85, "\xB6\xCB\xD7\xD3\xC5\xC5 XT2" /* 端子排 XT2 */);
    Leader(80, 28, 310, 20, "\xB6\xCB\xD7\xD3\xC5\xC5 XT1" /* 端子排 XT1 */);
    EndDraw();

    // The sheet number in the title block, on this side's layer.
    StartDraw("TITLE", &front);
    Text(125, 36, "\xB5\xDA 1 \xD5\xC5 \xB9\xB2 2 \xD5\xC5" /* 第 1 张 共 2 张 */, 3.5);
    EndDraw();
}

// The back of the panel (layer "背面"): the same outline seen from behind, so left and right
// change places.
void DrawBack()
{
    tagAttrSet back(1, kContinuous, kBackLayer);
    tagAttrSet backHidden(1, kDashed, kBackLayer);
    tagAttrSet backDuct(1, kDashDot, kBackLayer);
    StartDraw("PANEL", &back);
    Rect(0, 0, 300, 200, kBlack, kBold);
    Text(0, 205, "\xB1\xB3\xC3\xE6\xBD\xD3\xCF\xDF\xCD\xBC" /* 背面接线图 */, 6);
    const double holes[4][2] = {{10, 10}, {290, 10}, {290, 190}, {10, 190}};
    for (const auto& h : holes)
        DrawCircle(h[0], h[1], 3, 0, 360, kBlack, kThin, false);

    // Busbars (2 mm pens) from x 20 to 275: N blue at y 128, L3 red at 134, L2 green at 140,
    // L1 yellow at 146. The red one is sampled at x 215.
    const int phase[4] = {kYellow, kGreen, kRed, kBlue};  // L1, L2, L3, N
    const double barY[4] = {146, 140, 134, 128};
    for (int i = 0; i < 4; ++i)
        DrawLine(20, barY[i], 275, barY[i], phase[i], kRail, false);
    EndDraw();

    // Devices seen from behind, dashed: meters, lamps, breakers (QF1 now on the right).
    StartDraw("PANEL", &backHidden);
    DrawCircle(250, 165, 16, 0, 360, kBlack, kNormal, false);
    DrawCircle(200, 165, 16, 0, 360, kBlack, kNormal, false);
    for (int i = 0; i < 3; ++i)
        DrawCircle(150 - 25 * i, 165, 6, 0, 360, kBlack, kNormal, false);
    for (int i = 0; i < 4; ++i) {
        const double x = 246 - 34 * i;
        Rect(x, 75, x + 24, 120, kBlack, kNormal);
    }
    EndDraw();

    // Wire duct, dash-dot, from x 50 to 290 between y 55 and 65.
    StartDraw("PANEL", &backDuct);
    Rect(50, 55, 290, 65, kGrey, kBold);
    EndDraw();

    StartDraw("PANEL", &back);
    // Each breaker takes its phase from its busbar (a dot where it connects) and leaves into
    // the duct: QF1 L1, QF2 L2, QF3 L3, QF4 N.
    for (int i = 0; i < 4; ++i) {
        const double x = 258 - 34 * i;
        DrawLine(x, 120, x, barY[i], phase[i], kBold, false);
        DrawCircle(x, barY[i], 1.8, 0, 360, kBlack, kBold, false);
        DrawLine(x, 75, x, 65, phase[i], kBold, false);
    }
    // Terminal strip XT1 seen from behind: twelve terminals and two PE terminals, each wired
    // from the duct.
    for (int i = 0; i < 12; ++i) {
        const double x = 270 - 9 * i;
        Rect(x - 4, 28, x + 4, 52, kBlack, kThin);
        DrawLine(x, 52, x, 55, phase[i % 4], kNormal, false);
    }
    for (int i = 0; i < 2; ++i) {
        const double x = 155 - 13 * i;
        Rect(x - 6, 28, x + 6, 52, kGreen, kThin);
        DrawLine(x, 52, x, 55, kGreen, kNormal, false);
    }
    // Terminal strip XT2 seen from behind.
    for (int i = 0; i < 5; ++i)
        Rect(18, 58 + 9 * i, 42, 66 + 9 * i, kBlack, kThin);
    Leader(275, 146, 310, 158, "\xC4\xB8\xCF\xDF L1 L2 L3 N" /* 母线 L1 L2 L3 N */);
    Leader(290, 62, 310, 75, "\xCF\xDF\xB2\xDB" /* 线槽 */);
    Leader(200, 28, 310, 20, "\xB6\xCB\xD7\xD3\xC5\xC5 XT1" /* 端子排 XT1 */);
    Leader(42, 80, 60, 95, "XT2");
    EndDraw();

    StartDraw("TITLE", &back);
    Text(125, 36, "\xB5\xDA 2 \xD5\xC5 \xB9\xB2 2 \xD5\xC5" /* 第 2 张 共 2 张 */, 3.5);
    EndDraw();
}

#ifdef RADEVAD_HAVE_EXPORT
// Each side as DXF, and as SVG, PDF and PNG on the A3 sheet it is drawn for, at 1:1 (the
// pictures are refused should the drawing ever outgrow the sheet).
bool Export(const CQdDataManager& db, const std::string& base)
{
    return ExportOnSheet(db, base, QdPaperSize::A3, 1, "panel_layout");
}
#endif

// The dimensions the workshop cuts the front plate by (layer "图层", at PANEL), in whole
// millimetres: the overall size, the mounting holes' pitch and diameter, the meters' and the
// breakers' cut-outs. Their pictures come from the style "WORKSHOP".
void DrawWorkshopDimensions()
{
    tagDimStyle workshop;
    workshop.dTextHeight = 3.5;
    workshop.dArrowSize = 3;
    workshop.nDecimals = 0;
    check(SetDimStyle("WORKSHOP", workshop) == 1, "SetDimStyle");
    tagAttrSet front(1, kContinuous, kFrontLayer);
    StartDraw("PANEL", &front);
    const struct {
        double x1, y1, x2, y2, lineX, lineY, angle;
    } linear[] = {
        {0, 0, 300, 0, 0, -5, 0},        // overall width, just below the plate
        {0, 0, 0, 200, -10, 0, 90},      // overall height, left of it
        {10, 10, 290, 10, 0, 4, 0},      // holes' pitch across
        {290, 10, 290, 190, 296, 0, 90}, // and up
        {0, 200, 50, 165, 0, 186, 0},    // meter PV from the left edge
        {50, 165, 100, 165, 0, 186, 0},  // meter PA from PV
        {0, 75, 30, 75, 0, 70, 0},       // breaker QF1 from the left edge
        {30, 75, 54, 75, 0, 70, 0},      // its width
    };
    for (const auto& d : linear)
        check(DrawDimLinear(d.x1, d.y1, d.x2, d.y2, d.lineX, d.lineY, d.angle, nullptr, kBlack, kThin, false) > 0,
              "DrawDimLinear");
    const double c45 = std::sqrt(0.5);
    check(DrawDimDiameter(100, 165, 100 + 16 * c45, 165 - 16 * c45, nullptr, kBlack, kThin, false) > 0,
          "DrawDimDiameter meter");
    check(DrawDimDiameter(290, 190, 290 - 3 * c45, 190 - 3 * c45, "4x <>", kBlack, kThin, false) > 0,
          "DrawDimDiameter holes");
    check(DrawDimRadius(200, 165, 206, 165, nullptr, kBlack, kThin, false) > 0, "DrawDimRadius");
    EndDraw();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string outDir = argc > 1 ? argv[1] : ".";
    if (outDir.empty())
        outDir = ".";
    if (outDir.back() != '/')
        outDir += '/';

    const std::string logoPath = outDir + "logo.png";
    if (!check(WriteLogo(logoPath), "writing the logo picture"))
        return 1;

    // Build the drawing.
    {
        CQdDataManager db;
        AttachDrawManager(&db);
        check(InitLayer() == 1, "InitLayer");
        AddOrdPt(30.0, 70.0, "PANEL");

        DefineTerminal();
        DrawFrameAndTitle(logoPath);
        DrawFront();
        DrawBack();
        DrawWorkshopDimensions();

        // The mounting holes are the drawing's base points.
        int base[4] = {0, 0, 0, 0};
        GetBasePtsID(base[0], base[1], base[2], base[3]);
        for (int i = 0; i < 4; ++i) {
            double x = 0, y = 0;
            check(FetchPointE(base[i], x, y) == 1, "FetchPointE");
            std::printf("base point %d: (%g, %g)\n", i + 1, x, y);
        }
        std::printf("entities in the drawing: %zu, block definitions: %d\n", db.GetEntityCount(),
                    db.GetBlockDefCount());

        check(SaveFile(outDir.c_str(), "panel") != 0, "SaveFile");
        DetachDrawManager();
    }

    // Read it back into a fresh database and write both sides.
    CQdDataManager db;
    AttachDrawManager(&db);
    if (!check(ReadFile(outDir.c_str(), "panel.3xqdg") != 0, "ReadFile")) {
        DetachDrawManager();
        return 1;
    }
    std::printf("read back %s: %zu entities\n", (outDir + "panel.3xqdg").c_str(), db.GetEntityCount());
#ifdef RADEVAD_HAVE_EXPORT
    check(ChangeToFrontLayer() == 1, "ChangeToFrontLayer");
    std::printf("front side:\n");
    check(Export(db, outDir + "panel_front"), "writing the front side");
    check(ChangeToBackLayer() == 1, "ChangeToBackLayer");
    std::printf("back side:\n");
    check(Export(db, outDir + "panel_back"), "writing the back side");
#else
    std::printf("built without the writers: only %s was written\n", (outDir + "panel.3xqdg").c_str());
#endif
    DetachDrawManager();
    return g_failures == 0 ? 0 : 1;
}
