// Test helpers for the picture writers.
#include "picture_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

// Packs the pixel as 0xRRGGBB and drops its alpha, so a fully transparent pixel still reports
// whatever colour is stored under it. Nothing checks the range: x and y must lie inside the
// picture, which ColorNear ensures with Inside and the other callers by clamping.
unsigned int RgbaPicture::Rgb(int x, int y) const
{
    // Four bytes a pixel, rows from the top: with a width of 10, pixel (3, 2) starts at byte (2 *
    // 10 + 3) * 4 = 92. The cast comes before the product so that it is computed in size_t and not
    // in int.
    const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (static_cast<unsigned int>(p[0]) << 16) | (p[1] << 8) | p[2];
}

int RgbaPicture::Alpha(int x, int y) const
{
    return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3];
}

// Reads through libpng's simplified API, which converts any colour type and bit depth to 8-bit
// RGBA. On failure error holds the path and libpng's message, and pic may already have its new
// size, so it must not be used.
bool ReadPngFile(const std::string& path, RgbaPicture& pic, std::string& error)
{
    png_image image{};
    // libpng refuses the structure unless the version is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // Must stand between the begin and finish calls, and before PNG_IMAGE_SIZE, which computes the
    // buffer from this format: a 3 x 2 picture takes 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means rows packed without padding, as the offsets in Rgb and Alpha expect.
    if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// The tolerance holds for each channel by itself, not for their sum: 0xFF0000 and 0xE00A00 differ
// by 31, 10 and 0, so they are near at a tolerance of 40.
bool NearColor(unsigned int a, unsigned int b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

// Looks through the square of 2 * radius + 1 pixels a side around the point and accepts a single
// match, which forgives a shift by antialiasing or rounding. Pixels outside the picture are
// skipped, so a point far outside gives false.
bool ColorNear(const RgbaPicture& pic, const PixelMap& map, double x, double y, unsigned int rgb, int radius,
               int tolerance)
{
    // floor and not a plain cast: a cast would turn -0.5 into 0 and move a point just outside the
    // picture onto its first pixel.
    const int px = static_cast<int>(std::floor(map.X(x))), py = static_cast<int>(std::floor(map.Y(y)));
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (pic.Inside(px + dx, py + dy) && NearColor(pic.Rgb(px + dx, py + dy), rgb, tolerance))
                return true;
    return false;
}

// Unlike ColorNear, this reads exactly one pixel and pulls a point outside the picture to the
// nearest edge, so a point on the right or lower border reads the last column or row. The picture
// must have at least one pixel, since std::clamp needs ordered bounds.
unsigned int ColorAt(const RgbaPicture& pic, const PixelMap& map, double x, double y)
{
    const int px = std::clamp(static_cast<int>(std::floor(map.X(x))), 0, pic.width - 1);
    const int py = std::clamp(static_cast<int>(std::floor(map.Y(y))), 0, pic.height - 1);
    return pic.Rgb(px, py);
}

// Counts the pixels that are neither transparent nor close to white. The corners of r may come in
// any order.
int InkIn(const RgbaPicture& pic, const PixelMap& map, const QdRect& r)
{
    const int x1 = std::max(0, static_cast<int>(std::floor(map.X(std::min(r.x1, r.x2)))));
    // Both ends count and are rounded outwards: 2.3 to 4.6 covers the columns 2 to 5. Ink up to a
    // pixel beside the rectangle is therefore counted too, so a check for emptiness needs a little
    // room around it.
    const int x2 = std::min(pic.width - 1, static_cast<int>(std::ceil(map.X(std::max(r.x1, r.x2)))));
    // Drawing y grows upwards and pixel rows grow downwards, so the larger y gives the first row.
    const int y1 = std::max(0, static_cast<int>(std::floor(map.Y(std::max(r.y1, r.y2)))));
    const int y2 = std::min(pic.height - 1, static_cast<int>(std::ceil(map.Y(std::min(r.y1, r.y2)))));
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pic.Alpha(x, y) > 0 && !NearColor(pic.Rgb(x, y), 0xFFFFFF, 40))
                ++n;
    return n;
}

// Finds the smallest box around the ink in r, in drawing coordinates. Without ink it returns false
// and leaves box as it was. The tolerance is 100 where InkIn uses 40, so pale antialiased edges do
// not widen the box: the grey 0xA0A0A0, 95 from white, is ink there but not here.
bool InkBox(const RgbaPicture& pic, const PixelMap& map, const QdRect& r, QdRect& box)
{
    const int x1 = std::max(0, static_cast<int>(std::floor(map.X(std::min(r.x1, r.x2)))));
    const int x2 = std::min(pic.width - 1, static_cast<int>(std::ceil(map.X(std::max(r.x1, r.x2)))));
    const int y1 = std::max(0, static_cast<int>(std::floor(map.Y(std::max(r.y1, r.y2)))));
    const int y2 = std::min(pic.height - 1, static_cast<int>(std::ceil(map.Y(std::min(r.y1, r.y2)))));
    // The limits start inside out, so the first ink pixel sets all four; right is still -1
    // afterwards only if there was none.
    int left = pic.width, right = -1, top = pic.height, bottom = -1;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pic.Alpha(x, y) > 0 && !NearColor(pic.Rgb(x, y), 0xFFFFFF, 100)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    // Pixel edges back to drawing coordinates.
    auto dx = [&](double px) { return map.view.x1 + px / map.width * map.view.Width(); };
    auto dy = [&](double py) { return map.view.y2 - py / map.height * map.view.Height(); };
    // A pixel covers the span from its index to its index + 1, hence the + 1 at the right and at
    // the bottom. At 10 pixels a unit, ink in column 3 alone reaches from 0.3 to 0.4 units past
    // the view's left edge. The bottom row gives the smaller y, so the box comes out with y1 below
    // y2.
    box = QdRect(dx(left), dy(bottom + 1), dx(right + 1), dy(top));
    return true;
}

// Joins the contents of the text elements in document order with nothing between them, so a text
// drawn in several runs reads as one. Entities such as &lt; stay escaped. An element that is not
// closed ends the search, and what was gathered so far is returned.
std::string SvgTextContent(const std::string& doc)
{
    std::string out;
    for (size_t at = doc.find("<text "); at != std::string::npos; at = doc.find("<text ", at + 1)) {
        const size_t from = doc.find('>', at);
        const size_t to = doc.find("</text>", from);
        if (from == std::string::npos || to == std::string::npos)
            break;
        out += doc.substr(from + 1, to - from - 1);
    }
    return out;
}

// Returns the first executable match along PATH, or an empty string, which callers use to report
// or skip a missing tool before running it.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

namespace {

// Within single quotes the shell takes every character literally except the quote itself, so that
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

bool RenderSvg(const std::string& svg, const std::string& png, int width, std::string& error)
{
    const std::string rsvg = FindProgram("rsvg-convert");
    if (rsvg.empty()) {
        error = "rsvg-convert is not installed (Debian package librsvg2-bin)";
        return false;
    }
    // The log lies beside the picture and is not removed here, so it shows up in a listing of the
    // folder.
    const std::string log = png + ".log";
    const std::string cmd = Quote(rsvg) + " --width " + std::to_string(width) + " --output " + Quote(png) + " " +
                            Quote(svg) + " >" + Quote(log) + " 2>&1";
    const int status = std::system(cmd.c_str());
    // system returns a wait status, not an exit code: WEXITSTATUS means something only after
    // WIFEXITED, and -1 says that no child could be started.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "rsvg-convert refused " + svg + ": " + ReadWholeFile(log);
        return false;
    }
    return true;
}

namespace {

// Runs a command line with its standard output into out; false with what it printed in error.
bool RunForOutput(const std::string& program, const std::string& args, const std::string& outPath, std::string& out,
                  std::string& error)
{
    const std::string path = FindProgram(program.c_str());
    if (path.empty()) {
        error = program + " is not installed (Debian package poppler-utils)";
        return false;
    }
    // args goes into the command line as it stands, so callers must pass each path through Quote.
    // Standard error lands in the same file, after the redirection of standard output that it
    // copies.
    const std::string cmd = Quote(path) + " " + args + " >" + Quote(outPath) + " 2>&1";
    const int status = std::system(cmd.c_str());
    // Read before the status is tested, because the error message quotes what the program printed.
    out = ReadWholeFile(outPath);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = cmd + " failed: " + out;
        return false;
    }
    return true;
}

}  // namespace

// Takes the page size from the file's own MediaBox and accepts it only if pdfinfo reads the same.
// The MediaBox is searched in the raw bytes, so it must be stored uncompressed and occur exactly
// once. width and height are set only on success.
bool PdfPageSizeMm(const std::string& pdf, double& width, double& height, std::string& error)
{
    const std::string doc = ReadWholeFile(pdf);
    const size_t at = doc.find("/MediaBox [");
    if (at == std::string::npos || doc.find("/MediaBox [", at + 1) != std::string::npos) {
        error = pdf + ": not exactly one MediaBox";
        return false;
    }
    double x0 = -1, y0 = -1, w = 0, h = 0;
    if (std::sscanf(doc.c_str() + at, "/MediaBox [ %lf %lf %lf %lf", &x0, &y0, &w, &h) != 4 || x0 != 0 || y0 != 0) {
        error = pdf + ": a MediaBox that is not from (0, 0): " + doc.substr(at, 60);
        return false;
    }
    std::string info;
    if (!RunForOutput("pdfinfo", Quote(pdf), pdf + ".info", info, error))
        return false;
    const size_t page = info.find("Page size:");
    double pw = 0, ph = 0;
    if (page == std::string::npos || std::sscanf(info.c_str() + page, "Page size: %lf x %lf pts", &pw, &ph) != 2) {
        error = "pdfinfo gives no page size: " + info;
        return false;
    }
    // The margin of 0.01 pt allows for the rounding of the figures pdfinfo prints.
    if (std::fabs(pw - w) > 0.01 || std::fabs(ph - h) > 0.01) {
        error = "pdfinfo reads the page as " + std::to_string(pw) + " x " + std::to_string(ph) +
                " pt, the MediaBox says " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    // Points to millimetres, 72 points to 25.4 mm: 595.276 pt make 210 mm.
    width = w * 25.4 / 72;
    height = h * 25.4 / 72;
    return true;
}

// pdftotext writes the text to one file and its messages to another, both beside the PDF, so
// messages never mix into the text. UTF-8 is asked for so that tests can compare with u8 literals.
bool PdfText(const std::string& pdf, std::string& text, std::string& error)
{
    std::string log;
    if (!RunForOutput("pdftotext", "-enc UTF-8 " + Quote(pdf) + " " + Quote(pdf + ".txt"), pdf + ".log", log, error))
        return false;
    text = ReadWholeFile(pdf + ".txt");
    return true;
}

// Expects the first width attribute of the document to be the root's, in millimetres and followed
// directly by height and viewBox; another order or unit gives false. width and height may already
// be overwritten then, since sscanf stores as it goes.
bool SvgDocumentSize(const std::string& doc, double& width, double& height, QdRect& viewBox)
{
    const size_t at = doc.find(" width=\"");
    double x = 0, y = 0, w = 0, h = 0;
    if (at == std::string::npos ||
        std::sscanf(doc.c_str() + at, " width=\"%lfmm\" height=\"%lfmm\" viewBox=\"%lf %lf %lf %lf\"", &width, &height,
                    &x, &y, &w, &h) != 6)
        return false;
    // SVG gives an origin and a size, QdRect takes two corners: "10 20 100 50" becomes (10, 20) to
    // (110, 70).
    viewBox = QdRect(x, y, x + w, y + h);
    return true;
}

// A file that cannot be opened gives an empty string, just like an empty file, so tests that need
// the difference must check for existence. Binary mode keeps the bytes unchanged.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

QdLine MakeLine(double x1, double y1, double x2, double y2, int color, int width, unsigned int layer)
{
    QdLine line;
    line.m_ptStart = QdPoint(x1, y1);
    line.m_ptEnd = QdPoint(x2, y2);
    line.SetColor(color);
    line.SetWidth(width);
    line.SetLayerID(layer);
    return line;
}

// Angles are in degrees, and 0 to 360 makes the full circle. The radius is passed on unchecked, so
// tests can build negative, zero and infinite ones.
QdCircle MakeArc(double cx, double cy, double r, double start, double end, int color, int width, unsigned int layer)
{
    QdCircle c;
    c.SetCenter(cx, cy);
    c.SetRadius(r);
    c.SetBAngle(start);
    c.SetEAngle(end);
    c.SetColor(color);
    // The qualified call reaches QdObject's own SetWidth, whatever QdCircle declares under that
    // name.
    c.QdObject::SetWidth(width);
    c.SetLayerID(layer);
    return c;
}

// The text is taken as GBK bytes; callers holding UTF-8 convert it with Gbk first.
QdSText MakeText(double x, double y, const char* gbk, double height, double angle, int color)
{
    QdSText t;
    t.SetBasePoint(QdPoint(x, y));
    t.SetText(CString(gbk));
    t.SetHeight(height);
    // Tests compute with this ratio: a text 10 high has characters 4 wide, so three characters
    // fill 12.
    t.SetWidth(height * 0.4);
    t.SetAngle(angle);
    t.SetColor(color);
    return t;
}

// Puts a point entity on two opposite corners, so the drawing reaches at least over r whatever
// else it holds. Points leave ink of their own, so ink checks must keep away from those corners.
void HoldExtents(CQdDataManager& db, const QdRect& r)
{
    for (const QdPoint& corner : {QdPoint(r.x1, r.y1), QdPoint(r.x2, r.y2)}) {
        CQdPointE p;
        p.m_x = corner.x;
        p.m_y = corner.y;
        Store(db, p);
    }
}

// Places the picture at one drawing unit a pixel: 3 x 2 pixels at (220, 0) reach to (223, 2). rgba
// must hold w * h * 4 bytes, which is not checked. The file name is only a label; no file is read
// here.
CQdImage MakePicture(double x, double y, int w, int h, const std::vector<std::uint8_t>& rgba, double angle,
                     bool mirrored)
{
    CQdImage img;
    img.m_strFileName = CString("picture.png");
    img.m_rcPlace = QdRect(x, y, x + w, y + h);
    img.m_dAngle = angle;
    img.m_bMirrored = mirrored ? 1 : 0;
    img.m_nPixWidth = static_cast<unsigned long>(w);
    img.m_nPixHeight = static_cast<unsigned long>(h);
    img.m_pixels = std::make_shared<const std::vector<std::uint8_t>>(rgba);
    return img;
}

// Returns the ID the database gives the layer, which entities then take through SetLayerID.
unsigned int AddTestLayer(CQdDataManager& db, const char* gbkName, bool off, bool frozen, int color)
{
    QdLayer layer;
    layer.SetName(CString(gbkName));
    layer.Off(off ? 1 : 0);
    layer.Frozen(frozen ? 1 : 0);
    layer.SetColor(color);
    return db.AddLayer(&layer);
}

// The definition gets clones, so the caller may pass locals, and one entity can serve several
// definitions, as outerLine does in BuildEveryKind.
std::uint32_t AddTestBlock(CQdDataManager& db, const char* name, const QdPoint& base,
                           const std::vector<const QdObject*>& entities)
{
    QdBlockDef def;
    def.SetName(CString(name));
    def.SetBasePt(base);
    for (const QdObject* e : entities)
        def.AddObject(e->Clone(), 0);
    return db.AddBlockDef(&def, 1);
}

// def is not looked up, so a reference to a definition that does not exist can be built on
// purpose. A negative scale mirrors, and the rotation is in degrees.
QdBlockRef MakeRef(std::uint32_t def, double x, double y, double sx, double sy, double rotation)
{
    QdBlockRef ref;
    ref.SetBlockDefID(def);
    ref.SetInsertPoint(QdPoint(x, y));
    ref.SetScale_x(sx);
    ref.SetScale_y(sy);
    ref.SetRotation(rotation);
    return ref;
}

// Fills db with the entity kinds and the awkward cases a writer must get through, and returns the
// stored reference to OUTER, the one coloured 5, for callers that need an entity to work on.
QdObject* BuildEveryKind(CQdDataManager& db)
{
    const unsigned int back = AddTestLayer(db, "\xB1\xB3\xC3\xE6" /* 背面 */, true);
    const unsigned int frame = AddTestLayer(db, "\xCD\xBC\xBF\xF2" /* 图框 */, false, true, 3);
    // The name holds the characters XML reserves, so it breaks an SVG document if it is written
    // there without escaping.
    const unsigned int odd = AddTestLayer(db, "A&B <\"x\"> '1'", false, false, 256);

    // Lines: every line style, widths from the default to beyond the widest, scales.
    for (int style = 0; style <= 5; ++style) {
        const int widths[] = {0, 1, 5, 20, 100};
        for (int i = 0; i < 5; ++i) {
            QdLine line = MakeLine(0, style * 10 + i * 2, 80, style * 10 + i * 2, style + 1, widths[i]);
            line.SetStyle(style);
            line.SetLineScale(i == 3 ? 2.5 : (i == 4 ? 0.0 : 1.0));
            Store(db, line);
        }
    }
    Store(db, MakeLine(0, 70, 80, 72, 256, 3, frame));                    // by layer
    Store(db, MakeLine(0, 74, 80, 74, 0, 3));                             // by block at the top
    Store(db, MakeLine(0, 76, 80, 76, QD_COLOR_RGB | 0x3366CC, 3));       // true colour
    Store(db, MakeLine(0, 78, 80, 78, -5, 3, odd));                       // no valid colour
    Store(db, MakeLine(5, 80, 5, 80, 1, 10));                             // a dot
    QdLine hidden = MakeLine(0, 82, 80, 82, 6, 10);
    hidden.SetVisual(0);
    Store(db, hidden);
    Store(db, MakeLine(0, 84, 80, 84, 6, 10, back));                      // off layer
    Store(db, MakeLine(0, 86, 80, 86, 6, 10, 999));                       // no such layer

    // Circles and arcs.
    Store(db, MakeArc(120, 20, 15, 0, 360, 1, 5));
    Store(db, MakeArc(120, 20, 10, 30, 150, 2, 5));
    // The end lies below the start because the arc passes through 0 degrees: its sweep is 20,
    // where a plain subtraction would give -340.
    Store(db, MakeArc(120, 20, 5, 350, 10, 3, 5));
    Store(db, MakeArc(120, 50, 5, 45, 45, 4, 10));      // sweep 0: a point
    Store(db, MakeArc(140, 50, 0, 0, 90, 5, 10));       // radius 0: a point
    // Equal angles mean a sweep of 0 for the arc above; here the full-circle flag has to win over
    // them.
    QdCircle flagged = MakeArc(160, 50, 8, 10, 10, 6, 3);
    flagged.SetFullCircle(1);
    Store(db, flagged);
    QdCircle dashed = MakeArc(160, 20, 12, 200, 100, 1, 3);
    dashed.SetStyle(2);
    Store(db, dashed);

    // Texts.
    Store(db, MakeText(100, 80, "\xC5\xE4\xB5\xE7\xCF\xE4" /* 配电箱 */, 5, 0, 7));
    Store(db, MakeText(100, 90, "\xB6\xCB\xD7\xD3 <&> \"'" /* 端子 <&> "' */, 4, 30, 1));
    // Bytes that are not valid GBK: a lead byte with a trail byte out of range, two bytes that
    // cannot lead, control characters, and a lead byte cut off by the end of the text.
    Store(db, MakeText(100, 100, "bad \x81\x20 \x80\xFF\x01\t end\x81", 3, 270, 5));
    Store(db, MakeText(100, 110, "", 3, 0, 5));
    QdSText wide = MakeText(100, 130, "WIDE", 3, 0, 2);
    // Overrides the width MakeText derived from the height, leaving a text without any character
    // width to lay it out by.
    wide.SetWidth(0.0);
    Store(db, wide);

    // Point entities.
    for (int i = 0; i < 4; ++i) {
        CQdPointE p;
        p.m_x = 180 + i * 5;
        p.m_y = 80;
        p.SetColor(i + 1);
        Store(db, p);
    }

    // A leader with two text lines and a symbol with further points.
    QdLeader leader;
    leader.m_ptFirst = leader.m_ptSecond = QdPoint(180, 100);
    leader.m_ptEnd = QdPoint(200, 110);
    leader.m_arrText.SetAt(0, CString("\xCE\xC2\xB6\xC8" /* 温度 */));
    leader.m_arrText.Add("line 2 & <b>");
    leader.m_strText = leader.m_arrText.GetAt(0);
    leader.SetColor(4);
    leader.m_nColor2 = 256;
    Store(db, leader);
    QdSymbl symbol;
    symbol.m_ptFirst = QdPoint(180, 120);
    symbol.m_ptSecond = QdPoint(185, 125);
    symbol.m_ptExtra[0] = QdPoint(190, 120);
    symbol.m_ptExtra[1] = QdPoint(195, 125);
    symbol.m_nExtraPts = 5;  // clamped to 2
    symbol.m_ptEnd = QdPoint(200, 120);
    symbol.m_arrText.SetAt(0, CString("S1"));
    // An empty entry between two filled ones: S3 must stay the third line and not move up.
    symbol.m_arrText.Add("");
    symbol.m_arrText.Add("S3");
    Store(db, symbol);

    // Pictures: plain, turned and mirrored, and one whose picture is not loaded.
    const std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                          255, 255, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255};
    // px holds two rows of three pixels: red, green and blue, then a half-transparent yellow, a
    // fully transparent pixel and white.
    Store(db, MakePicture(220, 0, 3, 2, px));
    Store(db, MakePicture(230, 20, 3, 2, px, 30, true));
    CQdImage missing = MakePicture(240, 40, 3, 2, px);
    // Drops only this image's hold on its pixels; the size and place stay, so a writer knows where
    // the picture would be.
    missing.m_pixels.reset();
    Store(db, missing);

    // Blocks: an inner definition of every simple kind (by block colours), an outer one that
    // nests it, a definition that refers to itself, and references to a missing definition.
    CQdPointE pt;
    pt.m_x = 3;
    pt.m_y = 3;
    QdLeader innerLeader = leader;
    innerLeader.m_ptFirst = innerLeader.m_ptSecond = QdPoint(0, 0);
    innerLeader.m_ptEnd = QdPoint(6, 6);
    // The copy keeps the two text lines, but its second colour changes from by layer (256) to by
    // block (0).
    innerLeader.m_nColor2 = 0;
    CQdImage innerPicture = MakePicture(8, 0, 3, 2, px, 90);
    QdLine byBlock = MakeLine(0, 0, 10, 0, 0, 5);
    QdCircle innerCircle = MakeArc(5, 5, 4, 0, 270, 0, 3);
    QdSText innerText = MakeText(0, 10, "\xB1\xED" /* 表 */, 3, 0, 0);
    QdLine hiddenInside = MakeLine(0, 0, 10, 10, 6, 5);
    hiddenInside.SetVisual(0);
    QdLine offInside = MakeLine(0, 10, 10, 0, 6, 5, back);
    const std::uint32_t inner = AddTestBlock(
        db, "INNER", QdPoint(0, 0),
        {&byBlock, &innerCircle, &innerText, &pt, &innerLeader, &innerPicture, &hiddenInside, &offInside});
    // With its own colour the nested reference gives INNER's by-block entities colour 3, while
    // outerLine, by block too, takes the colour of the reference to OUTER.
    QdBlockRef nested = MakeRef(inner, 20, 0, 2, 2, 45);
    nested.SetColor(3);
    QdLine outerLine = MakeLine(0, 0, 40, 0, 0, 3);
    const std::uint32_t outer = AddTestBlock(db, "OUTER", QdPoint(0, 0), {&outerLine, &nested});
    // The definition has to be added first, since a reference to it needs the ID returned here;
    // the reference to itself is put in afterwards through GetBlockDef.
    const std::uint32_t loop = AddTestBlock(db, "LOOP", QdPoint(0, 0), {&outerLine});
    // Each round shrinks the content by a tenth only, so after ten rounds it is still about 35 %
    // of its size: the shrinking alone does not end the recursion soon.
    QdBlockRef self = MakeRef(loop, 1, 1, 0.9, 0.9, 5);
    db.GetBlockDef(loop)->AddObject(&self, 1);

    QdBlockRef top = MakeRef(outer, 220, 70, 1, 1, 30);
    top.SetColor(5);
    QdObject* highlightable = Store(db, top);
    Store(db, MakeRef(outer, 220, 120, 1, -1, 0));     // mirrored
    // Unequal scales turn circles into ellipses, and with the nested rotation of 45 degrees they
    // also skew the content.
    Store(db, MakeRef(outer, 270, 70, 2, 0.5, 60));    // not uniform
    Store(db, MakeRef(loop, 270, 120));
    Store(db, MakeRef(12345, 290, 140));
    return highlightable;
}

const char* WriterName(PictureWriter w)
{
    return w == PictureWriter::Png ? "PNG" : w == PictureWriter::Svg ? "SVG" : "PDF";
}

bool WritePngAndRead(const CQdDataManager& db, const std::string& path, const QdExportOptions& opt, RgbaPicture& pic,
                     std::string& error)
{
    if (!QdExportPng(db, path.c_str(), opt)) {
        error = std::string("QdExportPng: ") + QdExportLastError();
        return false;
    }
    return ReadPngFile(path, pic, error);
}

// Draws db with the chosen writer and brings the result to pixels at one common scale, so pictures
// of different writers can be compared by the same drawing coordinates. extents must be the
// extents the writer itself finds, because the view is worked out here and not read from the file.
// The files it makes have names starting with "picture", which LongTextTest relies on to tell them
// from leftovers.
bool DrawToPixels(PictureWriter w, const CQdDataManager& db, const QdExportOptions& opt, const QdRect& extents,
                  const std::string& folder, RgbaPicture& pic, PixelMap& map, std::string& error)
{
    const double side = std::max(extents.Width(), extents.Height());
    // Must match the margin the writers use. Without one given, extents of 100 x 50 get 2 units a
    // side, a view of 104 x 54, and a default scale of kPngDefaultSize / 104.
    const double margin = opt.dMargin > 0 ? opt.dMargin : 0.02 * side;
    map.view = QdRect(extents.x1 - margin, extents.y1 - margin, extents.x2 + margin, extents.y2 + margin);
    const double longer = std::max(map.view.Width(), map.view.Height());
    const double scale = opt.dPixelsPerUnit > 0 ? opt.dPixelsPerUnit : kPngDefaultSize / longer;
    std::string path;
    if (w == PictureWriter::Png) {
        path = folder + "/picture.png";
        if (!QdExportPng(db, path.c_str(), opt)) {
            error = std::string("QdExportPng: ") + QdExportLastError();
            return false;
        }
    } else if (w == PictureWriter::Pdf) {
        const std::string pdf = folder + "/picture.pdf";
        if (!QdExportPdf(db, pdf.c_str(), opt)) {
            error = std::string("QdExportPdf: ") + QdExportLastError();
            return false;
        }
        // Asked for first, so that a missing tool is reported as such and not as a failed
        // conversion.
        if (FindProgram("pdftoppm").empty()) {
            error = "pdftoppm (poppler-utils) is not installed";
            return false;
        }
        const std::string base = folder + "/picture-pdf";
        // Both sides are given, so the picture has exactly the rounded size. With -singlefile the
        // output is named base plus ".png", without a page number, which is the path read below.
        const std::string cmd = "pdftoppm -png -singlefile -scale-to-x " +
                                std::to_string(std::lround(map.view.Width() * scale)) + " -scale-to-y " +
                                std::to_string(std::lround(map.view.Height() * scale)) + " '" + pdf + "' '" + base +
                                "' 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            error = "pdftoppm failed: " + cmd;
            return false;
        }
        path = base + ".png";
    } else {
        const std::string svg = folder + "/picture.svg";
        if (!QdExportSvg(db, svg.c_str(), opt)) {
            error = std::string("QdExportSvg: ") + QdExportLastError();
            return false;
        }
        path = folder + "/picture-svg.png";
        if (!RenderSvg(svg, path, static_cast<int>(std::lround(map.view.Width() * scale)), error))
            return false;
    }
    if (!ReadPngFile(path, pic, error))
        return false;
    // Built from the size actually read and not from scale, so a picture a pixel larger or smaller
    // through rounding still maps correctly.
    map = MapOf(pic, map.view);
    return true;
}

// mkdtemp replaces the six X in place, hence the writable copy with its own terminator. If it
// fails, m_path stays empty.
ScratchFolder::ScratchFolder()
{
    std::string templ = (std::filesystem::temp_directory_path() / "radevad-export-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        m_path = buf.data();
}

ScratchFolder::~ScratchFolder()
{
    // Without this check a folder that was never made would hand an empty path to remove_all. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

std::vector<std::string> ScratchFolder::Names() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, and tests compare the whole list, so it is sorted. A folder
    // that cannot be read gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs program with the folder as its only argument and returns its exit code, or -1 if no shell
// could be started or it did not exit normally. A program the shell cannot find gives 127. The
// output stays in run.log inside the folder, so Names lists that file too.
int RunProgramInto(const std::string& program, const ScratchFolder& folder)
{
    const std::string cmd = "'" + program + "' '" + folder.Path() + "' >'" + folder.File("run.log") + "' 2>&1";
    const int status = std::system(cmd.c_str());
    return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}
