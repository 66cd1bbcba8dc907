// Example: one drawing with every entity kind, to compare how our picture writers and CAD
// readers of our DXF draw it (docs/interop.md shows the pictures; scripts/interop-pictures.sh
// makes them again).
//
// On an A4 landscape sheet (297 x 210, one drawing unit a millimetre): a frame on the frozen
// layer "图框"; lines in every line style and width; dashed and dash-dot circles and arcs;
// texts (Latin, Chinese, "℃", turned); point entities; a leader with two words; a picture; a
// block of a red line, a circle and a text inserted plainly, scaled and mirrored (the mirrored
// red line crosses the frame's inner line); a hidden line and a line on the back layer "背面",
// which is off: neither shows in a picture.
// Usage: interop_stress [output folder]   writes interop.3xqdg, .dxf, .svg, .pdf and .png there.
#include <radevad/radevad.h>

#include "export/qdexport.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

bool check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "interop_stress: %s failed\n", what);
        ++g_failures;
    }
    return ok;
}

const char* const kFrontLayer = "\xCD\xBC\xB2\xE3";  /* 图层 */
const char* const kBackLayer = "\xB1\xB3\xC3\xE6";   /* 背面 */
const char* const kFrameLayer = "\xCD\xBC\xBF\xF2";  /* 图框 */

enum { kRed = 1, kYellow = 2, kGreen = 3, kCyan = 4, kBlue = 5, kMagenta = 6, kBlack = 7, kByBlock = 0 };
enum { kContinuous = 1, kDashed = 2, kDashDot = 3, kDotted = 4 };

// A 32 x 16 picture: a colour ramp with a dark diagonal, so that a turned or mirrored picture
// shows it.
bool WritePicture(const std::string& path)
{
    const int w = 32, h = 16;
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const bool diagonal = x / 2 == y;
            p[0] = diagonal ? 20 : static_cast<std::uint8_t>(255 * x / (w - 1));
            p[1] = diagonal ? 20 : static_cast<std::uint8_t>(160);
            p[2] = diagonal ? 20 : static_cast<std::uint8_t>(255 - 255 * x / (w - 1));
            p[3] = 255;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

void Line(double x1, double y1, double x2, double y2, int colour, int width)
{
    check(DrawLine(x1, y1, x2, y2, colour, width, false) > 0, "DrawLine");
}

void Frozen(double x1, double y1, double x2, double y2, int width)
{
    check(DrawFrozenLine(x1, y1, x2, y2, kBlack, width, kFrameLayer) > 0, "DrawFrozenLine");
}

void Text(double x, double y, const char* text, double height, int colour = kBlack, double angle = 0)
{
    check(DrawTextA(x, y, text, height, angle, colour) > 0, "DrawTextA");
}

void Draw(const std::string& picturePath)
{
    check(InitLayer() == 1, "InitLayer");  // adds the back layer, off

    // The frame: sheet edge and drawing frame on the frozen layer.
    check(CreateFrozenLayer(kFrameLayer) != 0, "CreateFrozenLayer");
    tagAttrSet frame(1, kContinuous, kFrameLayer);
    StartDraw(0.0, 0.0, &frame);
    const double sheet[4] = {0, 0, 297, 210}, inner[4] = {10, 10, 287, 200};
    for (const double* r : {sheet, inner}) {
        const int w = r == sheet ? 1 : 7;
        Frozen(r[0], r[1], r[2], r[1], w);
        Frozen(r[2], r[1], r[2], r[3], w);
        Frozen(r[2], r[3], r[0], r[3], w);
        Frozen(r[0], r[3], r[0], r[1], w);
    }
    EndDraw();

    // Line styles and widths, each labelled.
    const struct {
        int style;
        const char* name;
    } styles[] = {{kContinuous, "CONTINUOUS"}, {kDashed, "DASHED"}, {kDashDot, "DASHDOT"}, {kDotted, "DOT"}};
    for (int i = 0; i < 4; ++i) {
        tagAttrSet attr(1, styles[i].style, kFrontLayer);
        StartDraw(20.0, 185.0 - 8 * i, &attr);
        Line(0, 0, 80, 0, kBlack, 1 + 3 * i);
        Text(85, -1.5, styles[i].name, 3);
        EndDraw();
    }

    // Dashed circles and arcs.
    {
        tagAttrSet dashed(1, kDashed, kFrontLayer);
        StartDraw(170.0, 165.0, &dashed);
        check(DrawCircle(0, 0, 22, 0, 360, kBlue, 3, false) > 0, "DrawCircle");
        check(DrawCircle(0, 0, 14, 30, 300, kRed, 3, false) > 0, "DrawCircle arc");
        EndDraw();
        tagAttrSet dashDot(1, kDashDot, kFrontLayer);
        StartDraw(230.0, 165.0, &dashDot);
        check(DrawCircle(0, 0, 20, 0, 360, kGreen, 3, false) > 0, "DrawCircle");
        check(DrawCircle(0, 0, 10, 200, 80, kMagenta, 3, false) > 0, "DrawCircle arc across 0");
        EndDraw();
    }

    tagAttrSet front(1, kContinuous, kFrontLayer);
    StartDraw(0.0, 0.0, &front);
    // Texts: a large Latin one, Chinese with ℃, a turned one.
    Text(20, 130, "Big10", 10);
    Text(70, 130, "H\xD6\xD0" "H" /* H中H */, 10, kBlue);
    Text(20, 112, "\xC5\xE4\xB5\xE7\xCF\xE4\xCE\xC2\xB6\xC8 25\xA1\xE6" /* 配电箱温度 25℃ */, 6, kRed);
    Text(20, 100, "\xA2\xD9\xA2\xDA\xA2\xDB \xA6\xC1\xA6\xC2\xA6\xC3 \xA7\xA1\xA7\xA2 \xA9\xB0\xA9\xA4\xA9\xB4"
                  /* ①②③ αβγ АБ ┌─┐ */, 5);
    Text(125, 95, "ROTATED 30", 5, kGreen, 30);
    // Point entities and a leader.
    for (int i = 0; i < 3; ++i)
        check(DrawPointE(20 + 10 * i, 85, i, 0.5 * i, kBlack, 3, false) > 0, "DrawPointE");
    check(DrawLeader(60, 85, 80, 75, 0, kCyan, 0, 0, 0, kBlack, 0, "", 0, 0, "\xD2\xFD\xCF\xDF A1" /* 引线 A1 */,
                     false) > 0,
          "DrawLeader");
    // A picture, 32 x 16 units.
    check(DrawImage(20, 30, picturePath.c_str()) > 0, "DrawImage");
    // Hidden: a line drawn hidden, and a line on the back layer (off).
    check(DrawLine(20, 25, 120, 25, kMagenta, 5, true) > 0, "DrawLine hidden");
    EndDraw();
    tagAttrSet back(1, kContinuous, kBackLayer);
    StartDraw(0.0, 0.0, &back);
    Line(20, 20, 120, 20, kMagenta, 5);
    EndDraw();

    // A block: a red line, a by-block circle and a text, base point at its left end.
    check(StartDrawBlock(0) == 1, "StartDrawBlock");
    StartDraw(0.0, 0.0, &front);
    // Inside a block definition of mode 0 the drawing functions give no ID (the entities go
    // into the definition only).
    DrawLine(0, 0, 40, 0, kRed, 5, false);
    DrawCircle(40, 0, 5, 0, 360, kByBlock, 3, false);
    DrawTextA(2, 2, "BLK \xBF\xE9" /* BLK 块 */, 4, 0, kByBlock);
    EndDraw();
    check(EndDrawBlock(0.0, 0.0, "STRESS") == 1, "EndDrawBlock");
    std::int32_t plain = 0, scaled = 0, mirrored = 0;
    check(InsertBlockRef(150.0, 60.0, "STRESS", plain) == 1, "InsertBlockRef");
    check(InsertBlockRef(150.0, 35.0, "STRESS", scaled) == 1, "InsertBlockRef");
    check(Scale(1.5, 0.8, 150.0, 35.0, scaled) == 1, "Scale");
    check(SetColor(scaled, kBlue) == 1, "SetColor");
    // Mirrored in the vertical line x = 260: the red line runs to x = 260 - 40 ... 260 + 0, and
    // crosses the frame's inner line at x = 287 when placed at 250.
    check(InsertBlockRef(250.0, 60.0, "STRESS", mirrored) == 1, "InsertBlockRef");
    check(Mirror(90.0, 268.0, 60.0, mirrored) == 1, "Mirror");
    check(SetColor(mirrored, kGreen) == 1, "SetColor");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out = argc > 1 ? argv[1] : ".";
    if (out.empty())
        out = ".";
    if (out.back() != '/')
        out += '/';
    const std::string picture = out + "interop_picture.png";
    if (!check(WritePicture(picture), "writing the picture"))
        return 1;
    CQdDataManager db;
    AttachDrawManager(&db);
    Draw(picture);
    check(SaveFile(out.c_str(), "interop") != 0, "SaveFile");
    QdExportOptions sheet;
    sheet.ePaper = QdPaperSize::A4;
    sheet.eOrientation = QdPaperOrientation::Landscape;
    sheet.dScale = 1;
    sheet.nPngWidth = 1485;  // 5 pixels a millimetre
    for (const char* ext : {".dxf", ".svg", ".pdf", ".png"}) {
        const std::string path = out + "interop" + ext;
        if (!check(QdExportByExtension(db, path.c_str(), sheet) == 1, ext))
            std::fprintf(stderr, "interop_stress: %s: %s\n", path.c_str(), QdExportLastError());
        else
            std::printf("%s\n", path.c_str());
    }
    DetachDrawManager();
    return g_failures == 0 ? 0 : 1;
}
