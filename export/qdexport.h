// Writers of a host database as DXF, SVG, PDF and PNG.
//
// Every writer draws what a CAD user sees: the visible entities on layers that exist and are not
// off, each in its colour (the highlight colour when a display is given and highlights it),
// block references with their definitions' entities placed by insertion, scale and rotation.
// DXF is the exception: by default it keeps the whole drawing (hidden entities and off or frozen
// layers included, with their flags) so that a CAD program shows the same and loses nothing;
// bDxfOmitHidden makes it hold only what the others draw, for a sheet sent to someone. A host
// layer that is off is a DXF layer that is off and frozen (readers that ignore DXF's off flag
// hide a frozen layer); a host layer that is frozen (shown, closed to
// drawing) is a DXF layer that is locked (group 70 bit 4), not frozen (DXF hides a frozen
// layer), and every host layer carries its frozen flag as extended data of application RADEVAD
// (group 1070: 1 frozen, 0 not). Line styles are drawn with the same dash patterns in every
// format (dashed, dash-dot, dotted: export/common.h), DXF's linetypes included.
//
// The SVG, PDF and PNG writers draw alike: in the order the entities were added (what comes
// later lies on top), dashes starting where each curve starts, texts as CAD programs draw them
// (a capital, and an ideograph, as tall as the text's height; each single-byte character one
// character width of the host's box and each double-byte character two) in a font stack that
// draws every GBK character: Droid Sans Fallback first (its ideographs), WenQuanYi Zen Hei for
// the letters, digits and symbols Droid lacks, Noto Sans CJK SC behind them (TrueType fonts
// first: cairo subsets them to the glyphs used, where it may copy most of a CFF font such as
// Noto's into a PDF). With a paper size in the options they
// draw a sheet at a scale (below).
//
// Every writer writes a temporary file beside the target and renames it into place: a failure
// never leaves a half-written file, and an existing target stays whole. A target that is not a
// regular file (a folder, a pipe, a device, a link to one of them, a link to nothing) is refused
// before anything is written; through a link to a regular file, that file is replaced and the
// link stays (QdReplaceFile in platform/afxfile.h). Each returns 1 on success and 0 on failure
// (the reason is in QdExportLastError).
//
// No writer leaves an entity out and reports success: a drawing holding a number that is not
// finite, or a text (or a leader's label) of a height not above 0, is refused with the entity
// named. A circle of radius 0 or below stays a circle: DXF gets its magnitude (an arc of a
// negative radius turned by 180 degrees, as the host draws it).
//
// The SVG, PDF and PNG writers draw through cairo and pango, which live in a module of their own,
// libqdexport-render.so, loaded from the folder of libqdexport.so on the first call of one of
// them; without it they fail with a message that names the file they looked for.
#ifndef RADEVAD_EXPORT_QDEXPORT_H
#define RADEVAD_EXPORT_QDEXPORT_H

#include "../host/qdhost.h"

// The versions the DXF writer writes. R2007 and later are UTF-8 files (every text and name in
// UTF-8, which every reader of today decodes, with no $DWGCODEPAGE a reader could apply to
// them); R2000 is GBK ($DWGCODEPAGE ANSI_936), for CAD programs that read nothing later.
enum class QdDxfVersion { R2000, R2007, R2010, R2013, R2018 };

// Paper sizes of the ISO A series, for a sheet of the SVG, PDF and PNG writers.
enum class QdPaperSize { None, A4, A3, A2, A1, A0 };
// The orientation of a sheet: Auto is landscape when the drawing is wider than tall.
enum class QdPaperOrientation { Auto, Portrait, Landscape };
// What a sheet does with a drawing that does not fit it at the scale asked for (dScale).
enum class QdSheetOverflow {
    Refuse,  // the writer fails and says what size the drawing needs against the sheet's
    Fit,     // the first scale of the series 1, 2, 5, 10, ... from dScale on at which it fits
    Clip     // drawn at dScale all the same: what falls outside the sheet is cut off
};

struct QdExportOptions {
    // Display whose highlighting is drawn (highlighted entities in their highlight colour), or
    // null. Its database must be the one written.
    const CShow* pShow = nullptr;
    // Raster size of PNG output: pixels per drawing unit; 0 picks a scale that makes the longer
    // side of the drawing kPngDefaultSize pixels.
    double dPixelsPerUnit = 0.0;
    // Margin around the drawing's extents, in drawing units (0: 2 % of the larger side, kept
    // beyond half the widest line, so that no line at the edge is cut); on a sheet, the border
    // of paper the drawing keeps free, in millimetres (0: none).
    double dMargin = 0.0;
    // Background of SVG, PDF and PNG: white when true, transparent when false (PNG only).
    bool bWhiteBackground = true;

    // The sheet of the SVG, PDF and PNG writers. With a paper size the page (PDF), the document
    // (SVG, width and height in mm) and the picture (PNG, in proportion) are that sheet in the
    // orientation given, the drawing's extents centred on it at the scale 1:dScale (one drawing
    // unit being a millimetre). The extents must fit on the sheet at that scale, inside a border
    // of dMargin millimetres of paper when one is given (on a sheet dMargin 0 is no border: a
    // drawing made for the sheet, its frame at the paper's edge, fills it). A drawing that does
    // not fit is refused, naming the size it needs, unless eOverflow asks to fit or to clip.
    // dScale 0 on a sheet picks the first scale of 1, 2, 5, 10, 20, 50, ... at which the extents
    // fit, so an A3 drawing on A3 is drawn at 1:1. Without a paper size the page is the extents
    // plus the margin (dMargin in drawing units there, 0: 2 % of the larger side beyond the
    // widest line's edge), at 1:dScale
    // when dScale is given (0: 1:1), and eOverflow takes no part.
    QdPaperSize ePaper = QdPaperSize::None;
    QdPaperOrientation eOrientation = QdPaperOrientation::Auto;
    double dScale = 0.0;
    QdSheetOverflow eOverflow = QdSheetOverflow::Refuse;
    // Width of PNG output in pixels (at most kPngMaxSide); 0: dPixelsPerUnit's rule. When given
    // it takes the place of dPixelsPerUnit.
    int nPngWidth = 0;

    // DXF: the version written.
    QdDxfVersion eDxfVersion = QdDxfVersion::R2007;
    // DXF: leave out what the drawing does not show, as the SVG, PDF and PNG writers do: hidden
    // entities, entities on layers that are off or missing (in block definitions too), and the
    // layers that are off (but layer "0", which DXF requires). false keeps everything.
    bool bDxfOmitHidden = false;
};

constexpr int kPngDefaultSize = 2000;
constexpr int kPngMaxSide = 16384;

// DXF of db (dxf/write.cpp says what becomes what). The pictures travel with it: the pixels the
// host holds of each picture it loaded are written beside path as a PNG file named in ASCII after
// path and the picture ("plan.dxf" and ".../logo.jpg": "plan-logo.png"; "plan-logo_2.png" for
// another picture of that name; dxf/write_pictures.cpp has the rule), which the DXF names by its
// file name alone, so that a reader finds it in the DXF's folder wherever the two are copied; a
// picture the host did not load keeps the name the host has. The pictures are written before the DXF is put in place; after a failure
// those this call added are removed again and path is as it was.
int QdExportDxf(const CQdDataManager& db, const char* path, const QdExportOptions& opt = QdExportOptions());
int QdExportSvg(const CQdDataManager& db, const char* path, const QdExportOptions& opt = QdExportOptions());
int QdExportPdf(const CQdDataManager& db, const char* path, const QdExportOptions& opt = QdExportOptions());
int QdExportPng(const CQdDataManager& db, const char* path, const QdExportOptions& opt = QdExportOptions());

// The name of a DXF version: "R2000", "R2007", "R2010", "R2013" or "R2018" (null for a value
// that is none of them).
const char* QdDxfVersionName(QdDxfVersion version);
// The version a name gives, as QdDxfVersionName writes it (the R in either case, or left out:
// "r2013", "2013"); 0 when the name is none of them, and version is left as it was.
int QdDxfVersionFromName(const char* name, QdDxfVersion& version);

// Writes by the extension of path (.dxf, .svg, .pdf, .png, .3xqdg, case-insensitive); 0 and a
// message for an unknown extension.
int QdExportByExtension(const CQdDataManager& db, const char* path, const QdExportOptions& opt = QdExportOptions());
// Non-zero when the extension of path names a format QdExportByExtension writes.
int QdExportKnownFormat(const char* path);

// The message of the last failure of a writer in this thread (empty when the last call worked).
const char* QdExportLastError();

// The RGB colour (0xRRGGBB) that a host colour is drawn in on a white background, and the DXF
// colour index (1 to 255) it is written as. The rule: an index 1 to 255 is itself (index 7 draws
// black on white); a true colour QD_COLOR_RGB | 0xRRGGBB is written as the nearest palette index
// and also as a DXF true colour (group 420); 0 (by block) and 256 (by layer) stay as they are in
// DXF and draw as their layer's colour (QdColorToRgb, which knows no layer, gives them as index
// 7: resolve them first); anything else is index 7. A true colour is exactly QD_COLOR_RGB in the
// top byte; a value with other high bits set is not one.
unsigned int QdColorToRgb(int color);
int QdColorToDxfIndex(int color);

#endif
