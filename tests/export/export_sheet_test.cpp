// Sheets of the picture writers: the page each writer gives, the scale chosen or asked for, and a
// drawing larger than its sheet refused with the size it needs, fitted or clipped; the same
// through qdconvert.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "export/qdexport.h"
#include "host/qdhost.h"
#include "picture_check.h"
#include "support/gbk.h"

namespace {

constexpr unsigned int kWhite = 0xFFFFFF;
constexpr unsigned int kRed = 0xFF0000;
constexpr unsigned int kBlue = 0x0000FF;

// A drawing whose extents are the rectangle (0, 0) to (w, h): its diagonal, in red.
void Diagonal(CQdDataManager& db, double w, double h)
{
    Store(db, MakeLine(0, 0, w, h, 1, 5));
}

// What a test asks of a sheet, and the drawing it asks it of: a diagonal spanning the
// rectangle (0, 0) to (drawingW, drawingH).
struct SheetAsk {
    QdPaperSize paper;
    QdPaperOrientation orientation;
    double scale;
    QdSheetOverflow overflow;
    double margin;
    double drawingW, drawingH;

    QdExportOptions Options() const
    {
        QdExportOptions opt;
        opt.ePaper = paper;
        opt.eOrientation = orientation;
        opt.dScale = scale;
        opt.eOverflow = overflow;
        opt.dMargin = margin;
        return opt;
    }
};

// The page a PDF writer gives and the document and viewBox (the drawing units it spans) an SVG
// writer gives, for opt.
struct Sheet {
    double pdfW = 0, pdfH = 0;
    double svgW = 0, svgH = 0;
    QdRect viewBox;
};

// Writes db as PDF and SVG with opt and reads back the page and the document; a test failure
// when either writer fails or its output does not say its size.
void WriteSheet(const CQdDataManager& db, const QdExportOptions& opt, const ScratchFolder& folder, Sheet& sheet)
{
    const std::string pdf = folder.File("s.pdf"), svg = folder.File("s.svg");
    ASSERT_EQ(QdExportPdf(db, pdf.c_str(), opt), 1) << QdExportLastError();
    std::string error;
    ASSERT_TRUE(PdfPageSizeMm(pdf, sheet.pdfW, sheet.pdfH, error)) << error;
    ASSERT_EQ(QdExportSvg(db, svg.c_str(), opt), 1) << QdExportLastError();
    const std::string doc = ReadWholeFile(svg);
    ASSERT_TRUE(SvgDocumentSize(doc, sheet.svgW, sheet.svgH, sheet.viewBox)) << doc.substr(0, 400);
}

// A paper size gives the PDF page and the SVG document the sheet's size in millimetres, the
// drawing centred on it at its scale: the scale asked for when the drawing fits at it, else the
// first of 1, 2, 5, 10, ... at which the extents fit on the sheet (inside the margin when one is
// given), from 1 when none is asked for and from the scale asked for when the options ask to fit.
// A drawing the size of its sheet is drawn at 1:1. Clipping keeps the scale asked for. Without a
// paper size the page stays the extents plus the margin, at the scale given.
TEST(SheetExport, PageAndScaleOfEverySheet)
{
    struct Case {
        const char* name;
        SheetAsk ask;
        double pageW, pageH;  // mm
        double unitsPerMm;    // the scale drawn
    };
    const QdPaperOrientation kAuto = QdPaperOrientation::Auto, kPortrait = QdPaperOrientation::Portrait,
                             kLandscape = QdPaperOrientation::Landscape;
    const QdSheetOverflow kRefuse = QdSheetOverflow::Refuse, kFit = QdSheetOverflow::Fit,
                          kClip = QdSheetOverflow::Clip;
    const Case cases[] = {
        {"A3 at 1:1, wide drawing: landscape", {QdPaperSize::A3, kAuto, 1, kRefuse, 0, 390, 270}, 420, 297, 1},
        {"A3 portrait asked for", {QdPaperSize::A3, kPortrait, 1, kRefuse, 0, 270, 390}, 297, 420, 1},
        {"A4, tall drawing: portrait", {QdPaperSize::A4, kAuto, 1, kRefuse, 0, 100, 200}, 210, 297, 1},
        {"A4 landscape asked for", {QdPaperSize::A4, kLandscape, 2, kRefuse, 0, 100, 200}, 297, 210, 2},
        {"A2 at 1:50", {QdPaperSize::A2, kAuto, 50, kRefuse, 0, 20000, 10000}, 594, 420, 50},
        {"A1, scale chosen", {QdPaperSize::A1, kAuto, 0, kRefuse, 0, 3000, 1000}, 841, 594, 5},
        {"A0, scale chosen: 1:1 fits", {QdPaperSize::A0, kAuto, 0, kRefuse, 0, 1000, 500}, 1189, 841, 1},
        {"an A3 drawing on A3, scale chosen: 1:1", {QdPaperSize::A3, kAuto, 0, kRefuse, 0, 420, 297}, 420, 297, 1},
        {"an A3 drawing on A3 at 1:1", {QdPaperSize::A3, kAuto, 1, kRefuse, 0, 420, 297}, 420, 297, 1},
        {"an A4 drawing on A4 portrait, scale chosen", {QdPaperSize::A4, kAuto, 0, kRefuse, 0, 210, 297}, 210, 297, 1},
        {"an A3 drawing on A3 portrait: 1:2", {QdPaperSize::A3, kPortrait, 0, kRefuse, 0, 420, 297}, 297, 420, 2},
        {"just over A3: 1:2", {QdPaperSize::A3, kAuto, 0, kRefuse, 0, 420.5, 297}, 420, 297, 2},
        {"an A3 drawing with a 10 mm margin: 1:2", {QdPaperSize::A3, kAuto, 0, kRefuse, 10, 420, 297}, 420, 297, 2},
        {"a margin that fits at 1:1", {QdPaperSize::A3, kAuto, 1, kRefuse, 10, 400, 277}, 420, 297, 1},
        {"twice A3, fitted from 1:1: 1:2", {QdPaperSize::A3, kAuto, 1, kFit, 0, 840, 594}, 420, 297, 2},
        {"fitted from 1:3: 1:5", {QdPaperSize::A3, kAuto, 3, kFit, 0, 1500, 750}, 420, 297, 5},
        {"fitted at the scale asked for when it fits", {QdPaperSize::A3, kAuto, 3, kFit, 0, 840, 594}, 420, 297, 3},
        {"fitted from 2:1 (0.5): 1:1", {QdPaperSize::A4, kAuto, 0.5, kFit, 0, 250, 150}, 297, 210, 1},
        {"twice A3, clipped at 1:1", {QdPaperSize::A3, kAuto, 1, kClip, 0, 840, 594}, 420, 297, 1},
        {"no sheet, at 1:10", {QdPaperSize::None, kAuto, 10, kRefuse, 20, 1000, 500}, 104, 54, 10},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 20u);
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQdDataManager db;
        Diagonal(db, c.ask.drawingW, c.ask.drawingH);
        Sheet sheet;
        WriteSheet(db, c.ask.Options(), folder, sheet);
        if (HasFatalFailure())
            return;
        EXPECT_NEAR(sheet.pdfW, c.pageW, 1e-3);
        EXPECT_NEAR(sheet.pdfH, c.pageH, 1e-3);
        EXPECT_NEAR(sheet.svgW, c.pageW, 1e-6);
        EXPECT_NEAR(sheet.svgH, c.pageH, 1e-6);
        EXPECT_NEAR(sheet.viewBox.Width(), c.pageW * c.unitsPerMm, 1e-6) << "the drawing at its scale";
        EXPECT_NEAR(sheet.viewBox.Height(), c.pageH * c.unitsPerMm, 1e-6);
    }
}

// A drawing that does not fit its sheet at the scale asked for is refused by every picture
// writer with the size it needs and the sheet's, and nothing is written.
TEST(SheetExport, RefusesADrawingLargerThanItsSheet)
{
    struct Case {
        const char* name;
        SheetAsk ask;
        const char* reason;
    };
    const QdSheetOverflow kRefuse = QdSheetOverflow::Refuse;
    const Case cases[] = {
        {"twice A3 at 1:1", {QdPaperSize::A3, QdPaperOrientation::Auto, 1, kRefuse, 0, 840, 594},
         "the drawing needs 840 x 594 mm at 1:1; A3 landscape is 420 x 297 mm"},
        {"600 x 400 at 1:1", {QdPaperSize::A3, QdPaperOrientation::Auto, 1, kRefuse, 0, 600, 400},
         "the drawing needs 600 x 400 mm at 1:1; A3 landscape is 420 x 297 mm"},
        {"a wide drawing on a portrait sheet", {QdPaperSize::A3, QdPaperOrientation::Portrait, 1, kRefuse, 0, 420, 297},
         "the drawing needs 420 x 297 mm at 1:1; A3 portrait is 297 x 420 mm"},
        {"at 1:2.5, a part over", {QdPaperSize::A4, QdPaperOrientation::Auto, 2.5, kRefuse, 0, 1000.1, 100},
         "the drawing needs 400.04 x 40 mm at 1:2.5; A4 landscape is 297 x 210 mm"},
        {"an A3 drawing and a margin", {QdPaperSize::A3, QdPaperOrientation::Auto, 1, kRefuse, 10, 420, 297},
         "the drawing needs 440 x 317 mm at 1:1 with a margin of 10 mm; A3 landscape is 420 x 297 mm"},
        {"a map of the world at 1:1", {QdPaperSize::A0, QdPaperOrientation::Auto, 1, kRefuse, 0, 4e10, 2e10},
         "the drawing needs 4e+10 x 2e+10 mm at 1:1; A0 landscape is 1189 x 841 mm"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQdDataManager db;
        Diagonal(db, c.ask.drawingW, c.ask.drawingH);
        const QdExportOptions opt = c.ask.Options();
        for (const char* ext : {".svg", ".pdf", ".png"}) {
            const std::string path = folder.File(std::string("big") + ext);
            EXPECT_EQ(QdExportByExtension(db, path.c_str(), opt), 0) << ext;
            EXPECT_NE(std::string(QdExportLastError()).find(c.reason), std::string::npos) << QdExportLastError();
            EXPECT_NE(std::string(QdExportLastError()).find(path), std::string::npos) << QdExportLastError();
        }
        EXPECT_TRUE(folder.Names().empty()) << "a refused sheet left a file";
    }
}

// On a sheet the drawing lands where the scale puts it: a square of 100 at 1:1 on A4 portrait
// is 100 mm across the middle of the sheet; the PNG's width in pixels is the one asked for.
TEST(SheetExport, PngOfASheetAtScale)
{
    CQdDataManager db;
    for (double x : {0.0, 100.0})
        Store(db, MakeLine(x, 0, x, 100, 1, 5));
    QdExportOptions opt;
    opt.ePaper = QdPaperSize::A4;
    opt.dScale = 1;
    opt.nPngWidth = 2100;  // 10 pixels a millimetre
    ScratchFolder folder;
    const std::string path = folder.File("s.png");
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(WritePngAndRead(db, path, opt, pic, error)) << error;
    EXPECT_EQ(pic.width, 2100);
    EXPECT_EQ(pic.height, 2970);
    const PixelMap map = MapOf(pic, QdRect(50 - 105, 50 - 148.5, 50 + 105, 50 + 148.5));
    for (double x : {0.0, 100.0}) {
        EXPECT_TRUE(ColorNear(pic, map, x, 50, kRed, 2)) << x;
        EXPECT_TRUE(NearColor(ColorAt(pic, map, x + 2, 50), kWhite, 30)) << x;
        EXPECT_TRUE(NearColor(ColorAt(pic, map, x - 2, 50), kWhite, 30)) << x;
    }
    // Widths out of range are refused.
    for (int bad : {-1, kPngMaxSide + 1}) {
        opt.nPngWidth = bad;
        EXPECT_EQ(QdExportPng(db, path.c_str(), opt), 0) << bad;
    }
}

// Clipping draws the drawing at the scale asked for, centred on its extents, and cuts what falls
// outside the sheet: of twice A3 at 1:1 on A3, the middle (210, 148.5) to (630, 445.5) shows.
TEST(SheetExport, ClipCutsTheDrawingAtTheSheetsEdges)
{
    CQdDataManager db;
    Store(db, MakeLine(0, 0, 840, 594, 5, 5));        // blue corner to corner: its middle shows
    Store(db, MakeLine(400, 200, 400, 400, 1, 20));   // red, inside the part shown
    Store(db, MakeLine(100, 50, 100, 100, 1, 20));    // red, outside it
    Store(db, MakeLine(700, 500, 800, 500, 1, 20));   // red, outside it
    QdExportOptions opt;
    opt.ePaper = QdPaperSize::A3;
    opt.dScale = 1;
    opt.eOverflow = QdSheetOverflow::Clip;
    opt.nPngWidth = 840;  // 2 pixels a millimetre
    ScratchFolder folder;
    const std::string path = folder.File("clip.png");
    RgbaPicture pic;
    std::string error;
    ASSERT_TRUE(WritePngAndRead(db, path, opt, pic, error)) << error;
    EXPECT_EQ(pic.width, 840);
    EXPECT_EQ(pic.height, 594);
    const PixelMap map = MapOf(pic, QdRect(210, 148.5, 630, 445.5));
    EXPECT_TRUE(ColorNear(pic, map, 400, 300, kRed, 2));
    EXPECT_TRUE(ColorNear(pic, map, 420, 297, kBlue, 2));
    int red = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            red += NearColor(pic.Rgb(x, y), kRed, 60) ? 1 : 0;
    // Only the line inside: 200 mm long and 2 mm wide, 4 pixels a square millimetre.
    EXPECT_NEAR(red, 200 * 2 * 4, 200) << "red ink from outside the sheet";
}

// qdconvert: --page and --scale draw on a sheet; --page alone picks 1:1 for a drawing the size
// of its sheet; a drawing larger than the sheet at the scale asked for is refused (exit 6) with
// the size it needs unless --fit or --clip is given; --width and --side as for every picture.
TEST(SheetExport, QdconvertPageScaleFitClipWidthAndSide)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.3xqdg"), a3 = folder.File("a3.3xqdg"), big = folder.File("big.3xqdg");
    {
        CQdDataManager db;
        const unsigned int back = AddTestLayer(db, Gbk(u8"背面").c_str());
        Store(db, MakeLine(0, 0, 100, 0, 1, 5));          // front (the first layer, 图层)
        Store(db, MakeLine(0, 50, 100, 50, 5, 5, back));  // back
        ASSERT_NE(db.WriteFile(input.c_str(), 0, 0, 0), 0);
        CQdDataManager sheet;
        Diagonal(sheet, 420, 297);
        ASSERT_NE(sheet.WriteFile(a3.c_str(), 0, 0, 0), 0);
        CQdDataManager twice;
        Diagonal(twice, 840, 594);
        ASSERT_NE(twice.WriteFile(big.c_str(), 0, 0, 0), 0);
    }
    const std::string convert = RADEVAD_BINARY_DIR "/qdconvert";
    const std::string log = folder.File("out.txt");
    auto run = [&](const std::string& args) {
        const int rc = std::system((convert + " " + args + " > '" + log + "' 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    std::string error;
    double w = 0, h = 0;
    ASSERT_EQ(run("--page A3 --scale 1 '" + input + "' '" + folder.File("a3.pdf") + "'"), 0) << ReadWholeFile(log);
    ASSERT_TRUE(PdfPageSizeMm(folder.File("a3.pdf"), w, h, error)) << error;
    EXPECT_NEAR(w, 420, 1e-3);
    EXPECT_NEAR(h, 297, 1e-3);
    ASSERT_EQ(run("--page a4-portrait '" + input + "' '" + folder.File("a4.pdf") + "'"), 0) << ReadWholeFile(log);
    ASSERT_TRUE(PdfPageSizeMm(folder.File("a4.pdf"), w, h, error)) << error;
    EXPECT_NEAR(w, 210, 1e-3);

    // The scale each sheet is drawn at: the SVG's viewBox over its width in millimetres.
    struct ScaleCase {
        const char* args;
        const std::string* input;
        double unitsPerMm;
    };
    const ScaleCase scales[] = {
        {"--page A3", &a3, 1},
        {"--page A3 --fit", &a3, 1},
        {"--page A3 --scale 1 --fit", &big, 2},
        {"--page A3 --fit --scale 1", &big, 2},
        {"--page A3 --scale 1 --clip", &big, 1},
        {"--page A3", &big, 2},
    };
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(c.args);
        const std::string svg = folder.File("scale.svg");
        ASSERT_EQ(run(std::string(c.args) + " '" + *c.input + "' '" + svg + "'"), 0) << ReadWholeFile(log);
        double sw = 0, sh = 0;
        QdRect box;
        const std::string doc = ReadWholeFile(svg);
        ASSERT_TRUE(SvgDocumentSize(doc, sw, sh, box)) << doc.substr(0, 400);
        EXPECT_NEAR(sw, 420, 1e-6);
        EXPECT_NEAR(box.Width() / sw, c.unitsPerMm, 1e-9);
    }
    const std::string refused = folder.File("refused.pdf");
    EXPECT_EQ(run("--page A3 --scale 1 '" + big + "' '" + refused + "'"), 6);
    EXPECT_NE(ReadWholeFile(log).find("the drawing needs 840 x 594 mm at 1:1; A3 landscape is 420 x 297 mm"),
              std::string::npos)
        << ReadWholeFile(log);
    EXPECT_TRUE(ReadWholeFile(refused).empty()) << "a refused sheet was written";

    struct Side {
        const char* side;
        bool front, back;
    };
    for (const Side& s : {Side{"front", true, false}, Side{"back", false, true}, Side{"both", true, true}}) {
        SCOPED_TRACE(s.side);
        const std::string png = folder.File(std::string(s.side) + ".png");
        ASSERT_EQ(run("--width 500 --side " + std::string(s.side) + " '" + input + "' '" + png + "'"), 0)
            << ReadWholeFile(log);
        RgbaPicture pic;
        ASSERT_TRUE(ReadPngFile(png, pic, error)) << error;
        EXPECT_EQ(pic.width, 500);
        bool red = false, blue = false;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                red = red || NearColor(pic.Rgb(x, y), kRed, 40);
                blue = blue || NearColor(pic.Rgb(x, y), kBlue, 40);
            }
        EXPECT_EQ(red, s.front);
        EXPECT_EQ(blue, s.back);
    }
    for (const char* bad : {"--page B5", "--scale 0", "--scale x", "--width 0", "--width 2.5", "--side top", "--page",
                            "--fit --clip", "--clip --fit"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(std::string(bad) + " '" + input + "' '" + folder.File("bad.png") + "'"), 2) << ReadWholeFile(log);
    }
}

// Sizes and scales the options refuse, and a rule for the sheet that is none of the three.
TEST(SheetExport, RefusesOptionsThatMakeNoSheet)
{
    CQdDataManager db;
    Diagonal(db, 100, 100);
    ScratchFolder folder;
    struct Case {
        const char* name;
        void (*set)(QdExportOptions&);
        const char* reason;
    };
    const Case cases[] = {
        {"a negative scale", [](QdExportOptions& o) { o.dScale = -2; }, "the scale must be"},
        {"an unknown paper size", [](QdExportOptions& o) { o.ePaper = static_cast<QdPaperSize>(99); },
         "unknown paper size"},
        {"an unknown rule", [](QdExportOptions& o) { o.eOverflow = static_cast<QdSheetOverflow>(7); },
         "unknown rule for a drawing larger than its sheet"},
        {"a margin wider than the sheet", [](QdExportOptions& o) { o.dMargin = 150; },
         "the margin leaves nothing of the sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QdExportOptions opt;
        opt.ePaper = QdPaperSize::A4;
        opt.dScale = 1;
        c.set(opt);
        for (const char* ext : {".svg", ".pdf", ".png"}) {
            EXPECT_EQ(QdExportByExtension(db, folder.File(std::string("bad") + ext).c_str(), opt), 0) << ext;
            EXPECT_NE(std::string(QdExportLastError()).find(c.reason), std::string::npos) << QdExportLastError();
        }
    }
}

}  // namespace
