// The picture the SVG, PDF and PNG writers draw: what a database shows, flattened into
// primitives in drawing coordinates.
//
// The scene holds the shown entities (the display's answer when the options give a display,
// otherwise the same rule computed from the database: visible entities on layers that exist and
// are not off), in the order they were added to the database, each turned into primitives:
// strokes (polylines and elliptic arcs) with colour, pen width and dash pattern, dots, texts in
// UTF-8 with the map that places them, and pictures with their pixels and placement. Block
// references are expanded through their definitions (nested references compose their
// placements, at most QdBlockRef::kMaxDepth deep and QdBlockRef::kMaxVisits entities per
// scene, as the host counts them for extents). Every primitive carries the layer of the
// top-level entity it comes from, so that a writer can group by layer.
//
// Units: one drawing unit is taken as one millimetre (the unit of the host's line widths), so a
// pen of QdLineWidthMm(w) millimetres is that many drawing units wide; dash patterns are in
// millimetres too, times the curve's line scale. Writers draw no pen thinner than minPen.
#ifndef RADEVAD_EXPORT_SCENE_H
#define RADEVAD_EXPORT_SCENE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "export/common.h"

// How a stroke is drawn.
struct QdScenePen {
    unsigned int rgb = 0;         // 0xRRGGBB
    double width = 0.0;           // drawing units
    std::vector<double> dashes;   // on, off, on, off, ... in drawing units; empty: continuous
};

enum class QdSceneKind {
    Polyline,  // points, closed or open, stroked with pen (and, when filled, filled in its colour)
    Arc,       // the curve center + u cos t + v sin t, t from t0 over sweep degrees, stroked
    Dot,       // a filled disc at center, pen.width across, in pen.rgb
    Text,      // text (UTF-8) in pen.rgb, font size height, placed by map
    Image,     // pixels placed by map
    Area,      // the rings filled by the even-odd rule in pen.rgb (a solid hatch)
    Path       // paths of lines and elliptic arcs, stroked with pen, or filled in pen.rgb (fill)
};

// One piece of a path, from the point where the path stands: a straight line to `to`, or (arc)
// the curve center + u cos t + v sin t from t0 over sweep degrees (negative: clockwise), which
// starts where the path stands and ends at `to`.
struct QdSceneSegment {
    bool arc = false;
    QdPoint to;
    QdPoint center;
    QdPoint u;
    QdPoint v;
    double t0 = 0.0;
    double sweep = 0.0;
};

// A path: a start point and its pieces, closed back to the start or open.
struct QdScenePath {
    QdPoint start;
    std::vector<QdSceneSegment> segments;
    bool closed = false;
};

struct QdSceneItem {
    QdSceneKind kind = QdSceneKind::Polyline;
    unsigned int layerID = 0;  // layer of the top-level entity this primitive belongs to
    QdScenePen pen;

    // Polyline.
    std::vector<QdPoint> points;
    bool closed = false;
    bool filled = false;  // a closed polyline filled in pen.rgb (a dimension's arrow)

    // Area: closed rings (the last point not repeated).
    std::vector<std::vector<QdPoint>> rings;

    // Arc (and Dot: center).
    QdPoint center;
    QdPoint u;
    QdPoint v;
    double t0 = 0.0;      // degrees
    double sweep = 0.0;   // degrees, (0, 360]; a full turn when full is set
    bool full = false;

    // Text: one run of a host text (its single-byte or its double-byte characters that stand
    // together), in UTF-8, drawn at font size height (the em size; the scene chooses it so that
    // a capital, or an ideograph, is as tall as the host text's height). map takes font space
    // (x along the base line, y up, the run's base point at the origin) to drawing
    // coordinates: it holds the run's place in the text's box, the text's angle, the horizontal
    // factor that makes the run fill its part of the host's box, and any block placement; its
    // determinant is not 0. textLength is the run's natural length in font space (laid out by
    // pango in the scene's fonts at font size height; 0 when unknown): drawn through map it
    // spans its part of the box.
    std::string text;
    double height = 0.0;
    double textLength = 0.0;
    // Path: the paths of one item, stroked or filled together; a fill covers what the fill rule
    // takes (non-zero winding, or even-odd).
    std::vector<QdScenePath> paths;
    bool fill = false;
    bool evenOdd = false;
    // Image: the map from picture space (u from the left edge to the right edge, v from the
    // bottom edge to the top edge, each 0 to 1) to drawing coordinates; determinant not 0.
    QdAffine map;
    int pixWidth = 0;
    int pixHeight = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA, row 0 at the top
};

// A layer that is shown, for grouping.
struct QdSceneLayer {
    unsigned int id = 0;
    std::string nameUtf8;
};

struct QdScene {
    // The area drawn: the union of the shown entities' extents plus the margin, or, on a sheet,
    // the sheet's area in drawing coordinates (centred on the extents); normalised, with finite,
    // positive width and height.
    QdRect view;
    // Drawing units per millimetre of the output (N of the scale 1:N): a PDF page or an SVG
    // document is view's size over this, in millimetres. 1 unless the options give a scale or a
    // sheet.
    double unitsPerMm = 1.0;
    // The sheet, when the options give one: its width and height in millimetres as drawn
    // (orientation applied); 0 otherwise.
    double sheetWidthMm = 0.0;
    double sheetHeightMm = 0.0;
    // The thinnest pen worth drawing: the longer side of the view over kPngDefaultSize.
    double minPen = 0.0;
    // The database's layers that exist and are not off, in the table's order.
    std::vector<QdSceneLayer> layers;
    // The primitives, in drawing order.
    std::vector<QdSceneItem> items;
    bool whiteBackground = true;
};

// The proportions of the fonts texts are drawn in, as parts of the font size: the height of a
// capital ("H") over the base line, and the ink of an ideograph ("中") above and below it. The
// values given are those of the first fonts of the stack (WenQuanYi Zen Hei's "H", Droid Sans
// Fallback's "中"), used when the fonts cannot be measured.
struct QdTextFontMetrics {
    double capHeight = 0.690;
    double ideographTop = 0.820;
    double ideographBottom = 0.100;
};

// The width and height in millimetres of a paper size in portrait orientation (both 0 for
// QdPaperSize::None).
void QdPaperSizeMm(QdPaperSize paper, double& width, double& height);

// What the picture writers draw of a hatch drawn through m (export/scene_hatch.cpp): a solid
// hatch fills rings (its loops flattened within tolerance drawing units of the picture, mapped
// by m); a patterned one draws segments (pairs of points, mapped: its pattern lines clipped to
// the loops by the even-odd rule; a pair of equal points is a dot). A pattern too dense to
// draw (more than kMaxHatchSegments segments) fills the rings instead, as it would look.
constexpr std::size_t kMaxHatchSegments = std::size_t(1) << 20;
void QdHatchPicture(const QdHatch& hatch, const QdAffine& m, double tolerance,
                    std::vector<std::vector<QdPoint>>& rings, std::vector<QdPoint>& segments);

// Builds the scene of db as opt asks. False with the reason in error when the options are not
// usable (a display of another database, a negative or non-finite margin or scale, an unknown
// paper size or orientation) or the extents are not finite.
bool QdBuildScene(const CQdDataManager& db, const QdExportOptions& opt, QdScene& scene,
                  std::string& error);

// What the SVG, PDF and PNG writers do first: clears the failure message, refuses a missing
// path and builds the scene. False, with the message set ("what: path: reason"), when there is
// no path or the scene cannot be built.
bool QdBuildSceneFor(const CQdDataManager& db, const char* what, const char* path, const QdExportOptions& opt,
                     QdScene& scene);

// GBK bytes as UTF-8: a byte pair that is no GBK character, or a lead byte without its trail
// byte, becomes U+FFFD; control characters become spaces, so that the result is always valid
// UTF-8 and valid XML character data.
std::string QdGbkToUtf8(const std::string& gbk);

// One run of a host text as the writers draw it: its single-byte or its double-byte characters
// that stand together.
struct QdTextRun {
    std::string utf8;   // what is drawn
    int cells = 0;      // its part of the host's text box: one per single-byte character drawn, two
                        // per double-byte character
    bool wide = false;  // double-byte characters
};

// Cuts a host text (GBK) into the runs the writers draw, each in UTF-8 as QdGbkToUtf8 gives it,
// and draws CAD's special codes as CAD programs do: %%c as the diameter sign "Ø", %%d as the
// degree sign "°", %%p as the plus-minus sign "±" (c, d and p in either case), %%% as a single
// "%", and %%nnn (three decimal digits) as the character U+nnn (a control character as a
// space). Each code drawn takes one cell, as the character it stands for. Any other "%%" is drawn
// as it is written (the toggles %%o, %%u and %%k of overline, underline and strike-through among
// them). The text is not changed: the drawing file and DXF keep the codes.
std::vector<QdTextRun> QdTextRuns(const std::string& gbk);

// The primitives of a polyline, an ellipse and a spline drawn through m with pen (its colour
// and line style; a wide polyline's bands are filled in its colour), curves flattened within
// tol drawing units of the output, appended to items with layer (export/scene_curves.cpp).
void QdSceneAddCurve(const QdPolyline& p, const QdAffine& m, const QdScenePen& pen, double tol, unsigned int layer,
                     std::vector<QdSceneItem>& items);
void QdSceneAddCurve(const QdEllipse& e, const QdAffine& m, const QdScenePen& pen, double tol, unsigned int layer,
                     std::vector<QdSceneItem>& items);
void QdSceneAddCurve(const QdSpline& s, const QdAffine& m, const QdScenePen& pen, double tol, unsigned int layer,
                     std::vector<QdSceneItem>& items);

// The font families texts are drawn in, first choice first.
extern const char* const kQdSceneFontFamilies;

// Texts are laid out at this font size and scaled to theirs, so that the layout does not
// depend on the output's resolution.
constexpr double kQdSceneLayoutFontSize = 100.0;

// Sets layout up the way texts are measured for the scene and drawn by the writers: unhinted
// outlines and metrics (a text keeps its shape and width at every scale), grey antialiasing,
// the families kQdSceneFontFamilies at kQdSceneLayoutFontSize, a single paragraph.
void QdSceneSetUpLayout(PangoLayout* layout);

#endif
