// The PDF and PNG writers: the scene of a database drawn through cairo, texts through pango.
//
// Both draw the same scene as the SVG writer, in drawing order, onto a page that shows the
// scene's view with the y axis up. PDF: one page, the view at the scene's scale (unitsPerMm
// drawing units a millimetre: the sheet when the options give one), scaled down to fit when the
// page would be larger than a PDF page can be (14400 points a side); texts are real text with
// the CJK font embedded. PNG: the width in pixels from the options, or pixels per drawing unit
// from them, or the scale that makes the longer side kPngDefaultSize pixels; never more than
// kPngMaxSide pixels a side (a larger request is scaled down to that); at least one pixel a side. No pen is drawn
// thinner than one pixel (PNG) or the scene's minPen (PDF). Texts are laid out once at the layout
// size (export/textlayout.h) and placed by the transformation: in the PNG as filled outlines
// taken at the layout size, so that the one font of each face serves every text; in the PDF as
// real text (outlines for a text far larger than the page).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "export/render.h"
#include "export/scene.h"
#include "export/textlayout.h"

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPdfMaxSide = 14400.0;  // points
// Texts whose font size on the output is below this (pixels or points) are not drawn.
constexpr double kSmallestText = 0.2;
// A PDF text is real text while its font size on the page is at most this (points); a larger
// one (a text far larger than a sheet it is cut by) is drawn as outlines: FreeType refuses the
// font size ("error occurred in libfreetype" from cairo) from about 30000 points.
constexpr double kLargestTextFont = 16384.0;

bool Usable(const cairo_matrix_t& m)
{
    const double det = m.xx * m.yy - m.xy * m.yx;
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
           std::isfinite(m.x0) && std::isfinite(m.y0) && std::isfinite(det) && det != 0.0;
}

cairo_matrix_t ToCairo(const QdAffine& m)
{
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
    return c;
}

void SetRgb(cairo_t* cr, unsigned int rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// The largest side of a picture held as a cairo surface; a larger picture is held at a step of
// its pixels (cairo's image surfaces end at 32767 pixels a side).
constexpr int kPictureMaxSide = 16384;

// A cairo image surface with the picture's pixels (premultiplied ARGB), as large as the
// picture or reduced to kPictureMaxSide a side.
cairo_surface_t* PictureSurface(const QdSceneItem& item)
{
    const int step = std::max(1, (std::max(item.pixWidth, item.pixHeight) + kPictureMaxSide - 1) / kPictureMaxSide);
    const int w = std::max(1, item.pixWidth / step), h = std::max(1, item.pixHeight / step);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
        return s;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const std::uint8_t* src = item.pixels->data();
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = src + (static_cast<size_t>(y) * step * item.pixWidth + static_cast<size_t>(x) * step) * 4;
            const unsigned a = p[3];
            const unsigned r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

class CairoPainter {
public:
    // view: the cairo matrix from drawing coordinates to the surface's; minPen in drawing units;
    // textAsPaths: texts are filled outlines (for pixels) rather than text (for PDF).
    CairoPainter(cairo_t* cr, const QdScene& scene, const cairo_matrix_t& view, double minPen, bool textAsPaths)
        : m_cr(cr), m_scene(scene), m_view(view), m_minPen(minPen), m_textAsPaths(textAsPaths)
    {
    }

    ~CairoPainter()
    {
        for (auto& kv : m_pictures)
            cairo_surface_destroy(kv.second);
        if (m_outlines)
            cairo_destroy(m_outlines);
    }

    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    bool Paint(std::string& error)
    {
        cairo_t* cr = m_cr;
        cairo_identity_matrix(cr);
        cairo_clip_extents(cr, &m_surface[0], &m_surface[1], &m_surface[2], &m_surface[3]);
        if (m_scene.whiteBackground) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
        }
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const QdSceneItem& item : m_scene.items) {
            switch (item.kind) {
            case QdSceneKind::Polyline: PaintPolyline(item); break;
            case QdSceneKind::Arc: PaintArc(item); break;
            case QdSceneKind::Path: PaintPath(item); break;
            case QdSceneKind::Dot: PaintDot(item); break;
            case QdSceneKind::Area: PaintArea(item); break;
            case QdSceneKind::Text:
                if (!PaintText(item, error))
                    return false;
                break;
            case QdSceneKind::Image:
                if (!PaintPicture(item, error))
                    return false;
                break;
            }
            if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
                error = std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr));
                return false;
            }
        }
        return true;
    }

private:
    void Stroke(const QdScenePen& pen)
    {
        cairo_t* cr = m_cr;
        cairo_set_matrix(cr, &m_view);
        SetRgb(cr, pen.rgb);
        cairo_set_line_width(cr, std::max(pen.width, m_minPen));
        if (pen.dashes.empty())
            cairo_set_dash(cr, nullptr, 0, 0);
        else
            cairo_set_dash(cr, pen.dashes.data(), static_cast<int>(pen.dashes.size()), 0);
        cairo_stroke(cr);
    }

    void PaintPolyline(const QdSceneItem& item)
    {
        cairo_t* cr = m_cr;
        cairo_set_matrix(cr, &m_view);
        cairo_new_path(cr);
        cairo_move_to(cr, item.points[0].x, item.points[0].y);
        if (item.points.size() == 1)
            cairo_line_to(cr, item.points[0].x, item.points[0].y);
        for (size_t i = 1; i < item.points.size(); ++i)
            cairo_line_to(cr, item.points[i].x, item.points[i].y);
        if (item.closed)
            cairo_close_path(cr);
        if (item.filled) {
            SetRgb(cr, item.pen.rgb);
            cairo_fill_preserve(cr);
        }
        Stroke(item.pen);
    }

    void PaintArc(const QdSceneItem& item)
    {
        // The unit circle's arc through the map (u, v, center), then stroked with the view's
        // pen, so that a non-uniform map does not distort the pen.
        cairo_t* cr = m_cr;
        cairo_matrix_t m;
        cairo_matrix_init(&m, item.u.x, item.u.y, item.v.x, item.v.y, item.center.x, item.center.y);
        cairo_matrix_t full;
        cairo_matrix_multiply(&full, &m, &m_view);
        if (!Usable(full))
            return;
        cairo_set_matrix(cr, &full);
        cairo_new_path(cr);
        const double t0 = item.t0 * kQdPi / 180.0;
        const double sweep = (item.full ? 360.0 : item.sweep) * kQdPi / 180.0;
        cairo_arc(cr, 0, 0, 1, t0, t0 + sweep);
        if (item.full)
            cairo_close_path(cr);
        Stroke(item.pen);
    }

    // The rings filled by the even-odd rule: an island stays open.
    void PaintArea(const QdSceneItem& item)
    {
        cairo_t* cr = m_cr;
        cairo_set_matrix(cr, &m_view);
        cairo_new_path(cr);
        for (const std::vector<QdPoint>& ring : item.rings) {
            for (size_t i = 0; i < ring.size(); ++i)
                (i ? cairo_line_to : cairo_move_to)(cr, ring[i].x, ring[i].y);
            cairo_close_path(cr);
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        SetRgb(cr, item.pen.rgb);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }

    // A path item: lines, and arcs drawn through their own map (the unit circle's arc through
    // (u, v, center), as PaintArc draws them); then stroked with the view's pen, or filled.
    void PaintPath(const QdSceneItem& item)
    {
        cairo_t* cr = m_cr;
        cairo_new_path(cr);
        for (const QdScenePath& path : item.paths) {
            cairo_set_matrix(cr, &m_view);
            cairo_move_to(cr, path.start.x, path.start.y);
            for (const QdSceneSegment& s : path.segments) {
                if (!s.arc) {
                    cairo_line_to(cr, s.to.x, s.to.y);
                    continue;
                }
                cairo_matrix_t m, full;
                cairo_matrix_init(&m, s.u.x, s.u.y, s.v.x, s.v.y, s.center.x, s.center.y);
                cairo_matrix_multiply(&full, &m, &m_view);
                if (!Usable(full)) {
                    cairo_line_to(cr, s.to.x, s.to.y);
                    continue;
                }
                cairo_set_matrix(cr, &full);
                const double t0 = s.t0 * kQdPi / 180.0, t1 = (s.t0 + s.sweep) * kQdPi / 180.0;
                if (s.sweep >= 0)
                    cairo_arc(cr, 0, 0, 1, t0, t1);
                else
                    cairo_arc_negative(cr, 0, 0, 1, t0, t1);
                cairo_set_matrix(cr, &m_view);
            }
            if (path.closed)
                cairo_close_path(cr);
        }
        if (item.fill) {
            cairo_set_matrix(cr, &m_view);
            SetRgb(cr, item.pen.rgb);
            cairo_set_fill_rule(cr, item.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        } else {
            Stroke(item.pen);
        }
    }

    void PaintDot(const QdSceneItem& item)
    {
        cairo_t* cr = m_cr;
        cairo_set_matrix(cr, &m_view);
        cairo_new_path(cr);
        cairo_arc(cr, item.center.x, item.center.y, std::max(item.pen.width, m_minPen) / 2, 0, 2 * kQdPi);
        SetRgb(cr, item.pen.rgb);
        cairo_fill(cr);
    }

    // How large the em square of a text drawn through m is on the surface: along the direction
    // where m stretches it most (larger) and least (smaller), in surface units per layout unit.
    static void Stretches(const cairo_matrix_t& m, double& smaller, double& larger)
    {
        const double q = m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy;
        const double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
        const double root = std::sqrt(std::max(0.0, q * q - 4.0 * det * det));
        larger = std::sqrt((q + root) / 2.0);
        smaller = larger > 0.0 ? det / larger : 0.0;
    }

    // False when the piece, drawn through m, lies wholly outside the surface (a margin of one
    // em around its logical box holds any ink that leaves the box).
    bool OnSurface(const QdTextLayout::Piece& piece, const cairo_matrix_t& m) const
    {
        const double em = kQdSceneLayoutFontSize;
        const double xs[2] = {piece.x - em, piece.x + piece.width + em};
        const double ys[2] = {-piece.baseline - em, piece.height - piece.baseline + em};
        double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
        for (double x : xs)
            for (double y : ys) {
                double dx = x, dy = y;
                cairo_matrix_transform_point(&m, &dx, &dy);
                x1 = std::min(x1, dx);
                x2 = std::max(x2, dx);
                y1 = std::min(y1, dy);
                y2 = std::max(y2, dy);
            }
        return x2 >= m_surface[0] && x1 <= m_surface[2] && y2 >= m_surface[1] && y1 <= m_surface[3];
    }

    // A context on a recording surface without bounds, under the identity, where the outlines
    // of texts are taken (made on first use; its status shows in the path it gives).
    cairo_t* Outlines()
    {
        if (!m_outlines) {
            cairo_surface_t* unbounded = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
            m_outlines = cairo_create(unbounded);
            cairo_surface_destroy(unbounded);  // the context holds it
        }
        return m_outlines;
    }

    bool PaintText(const QdSceneItem& item, std::string& error)
    {
        cairo_t* cr = m_cr;
        // The layout's space (y down, font size kQdSceneLayoutFontSize, the base line at the
        // piece's baseline) -> font space (y up, font size item.height) -> drawing -> surface.
        cairo_matrix_t text = ToCairo(item.map);
        cairo_matrix_t layout;
        cairo_matrix_init_scale(&layout, item.height / kQdSceneLayoutFontSize, -item.height / kQdSceneLayoutFontSize);
        cairo_matrix_t m1, m2;
        cairo_matrix_multiply(&m1, &layout, &text);
        cairo_matrix_multiply(&m2, &m1, &m_view);
        if (!Usable(m2))
            return true;
        double smaller = 0.0, larger = 0.0;
        Stretches(m2, smaller, larger);
        if (!(std::sqrt(smaller * larger) * kQdSceneLayoutFontSize >= kSmallestText))
            return true;  // too small to show
        // Real text (PDF) while the font the surface needs stays within what the font engine
        // takes; outlines otherwise, as in the PNG.
        const bool asText = !m_textAsPaths && larger * kQdSceneLayoutFontSize <= kLargestTextFont;
        SetRgb(cr, item.pen.rgb);
        const bool laidOut = m_text.ForEachPiece(item.text, [&](const QdTextLayout::Piece& piece) {
            cairo_matrix_t at, pm;
            cairo_matrix_init_translate(&at, piece.x, -piece.baseline);
            cairo_matrix_multiply(&pm, &at, &m2);
            if (!OnSurface(piece, m2))
                return;
            cairo_new_path(cr);
            if (asText) {
                cairo_set_matrix(cr, &pm);
                cairo_move_to(cr, 0, 0);
                pango_cairo_show_layout(cr, piece.layout);
                return;
            }
            // The outlines at the layout size, where the one font of each face has them, then
            // placed through the piece's matrix. They are taken on a surface without bounds:
            // cairo leaves out the glyphs that fall outside the surface it draws on.
            cairo_t* outlines = Outlines();
            cairo_new_path(outlines);
            cairo_move_to(outlines, 0, 0);
            pango_cairo_layout_path(outlines, piece.layout);
            cairo_path_t* outline = cairo_copy_path(outlines);
            cairo_new_path(outlines);
            cairo_set_matrix(cr, &pm);
            cairo_append_path(cr, outline);
            cairo_path_destroy(outline);
            cairo_fill(cr);
        });
        cairo_new_path(cr);
        if (!laidOut) {
            error = "cannot lay out texts";
            return false;
        }
        return true;
    }

    bool PaintPicture(const QdSceneItem& item, std::string& error)
    {
        cairo_t* cr = m_cr;
        auto key = std::make_pair(static_cast<const void*>(item.pixels.get()), std::make_pair(item.pixWidth, item.pixHeight));
        cairo_surface_t*& surface = m_pictures[key];
        if (!surface)
            surface = PictureSurface(item);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            error = std::string("cannot hold a picture: ") + cairo_status_to_string(cairo_surface_status(surface));
            return false;
        }
        // Surface pixels (y down) -> unit square (u, 1 - v) -> drawing -> surface.
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const QdAffine& p = item.map;
        cairo_matrix_t px;
        cairo_matrix_init(&px, p.a / w, p.b / w, -p.c / h, -p.d / h, p.e + p.c, p.f + p.d);
        cairo_matrix_t m;
        cairo_matrix_multiply(&m, &px, &m_view);
        if (!Usable(m))
            return true;
        cairo_save(cr);
        cairo_set_matrix(cr, &m);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        return true;
    }

    cairo_t* m_cr;
    const QdScene& m_scene;
    cairo_matrix_t m_view;
    double m_minPen;
    bool m_textAsPaths;
    double m_surface[4] = {0, 0, 0, 0};  // the surface's extents: x1, y1, x2, y2
    QdTextLayout m_text;
    cairo_t* m_outlines = nullptr;
    std::map<std::pair<const void*, std::pair<int, int>>, cairo_surface_t*> m_pictures;
};

// The map from drawing coordinates onto a surface that shows the view at scale (surface units
// per drawing unit), y turned down.
cairo_matrix_t ViewMatrix(const QdRect& view, double scale)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, scale, 0, 0, -scale, -view.x1 * scale, view.y2 * scale);
    return m;
}

bool PaintOnto(cairo_surface_t* surface, const QdScene& scene, double scale, double minPen, bool textAsPaths,
               std::string& error)
{
    cairo_t* cr = cairo_create(surface);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (!ok)
        error = std::string("cannot draw: ") + cairo_status_to_string(cairo_status(cr));
    if (ok) {
        CairoPainter painter(cr, scene, ViewMatrix(scene.view, scale), minPen, textAsPaths);
        ok = painter.Paint(error);
    }
    cairo_destroy(cr);
    return ok;
}

// cairo's stream function writing to a QdOutputFile (cairo's own file output does not report a
// failed close, so a full disk could give a cut file and success).
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length)
{
    return static_cast<QdOutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                    : CAIRO_STATUS_WRITE_ERROR;
}

// True when cairo made surface; else destroys it and puts "what: cairo's reason" in error.
bool SurfaceMade(cairo_surface_t* surface, const char* what, std::string& error)
{
    const cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        return true;
    error = std::string(what) + ": " + cairo_status_to_string(status);
    cairo_surface_destroy(surface);
    return false;
}

}  // namespace

int QdRenderPdf(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdScene scene;
    if (!QdBuildSceneFor(db, "PDF", path, opt, scene))
        return 0;
    double scale = kPointsPerMm / scene.unitsPerMm;
    const double longer = std::max(scene.view.Width(), scene.view.Height());
    if (longer * scale > kPdfMaxSide)
        scale = kPdfMaxSide / longer;
    const double width = std::max(1.0, scene.view.Width() * scale);
    const double height = std::max(1.0, scene.view.Height() * scale);
    return QdExportWriteDurably(path, "PDF", [&](const char* temp, std::string& error) {
        QdOutputFile file;
        if (!file.Open(temp, error))
            return false;
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToFile, &file, width, height);
        if (!SurfaceMade(surface, "cannot start the PDF", error))
            return false;
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "RADEVAD");
        bool ok = PaintOnto(surface, scene, scale, scene.minPen, false, error);
        cairo_surface_finish(surface);
        if (ok && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            error = std::string("cannot write the PDF: ") + cairo_status_to_string(cairo_surface_status(surface));
            ok = false;
        }
        cairo_surface_destroy(surface);
        std::string closeError;
        if (!file.Close(closeError) && ok) {
            error = "cannot write the PDF: " + closeError;
            ok = false;
        }
        return ok;
    });
}

int QdRenderPng(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdScene scene;
    if (!QdBuildSceneFor(db, "PNG", path, opt, scene))
        return 0;
    if (!std::isfinite(opt.dPixelsPerUnit) || opt.dPixelsPerUnit < 0.0) {
        QdExportSetError(std::string("PNG: ") + path + ": the pixels per drawing unit must be a finite number, 0 or more");
        return 0;
    }
    if (opt.nPngWidth < 0 || opt.nPngWidth > kPngMaxSide) {
        QdExportSetError(std::string("PNG: ") + path + ": the width must be 1 to " + std::to_string(kPngMaxSide) +
                         " pixels, or 0");
        return 0;
    }
    const double longer = std::max(scene.view.Width(), scene.view.Height());
    double scale = opt.nPngWidth > 0         ? opt.nPngWidth / scene.view.Width()
                   : opt.dPixelsPerUnit > 0.0 ? opt.dPixelsPerUnit
                                              : kPngDefaultSize / longer;
    if (!std::isfinite(longer * scale) || longer * scale > kPngMaxSide)
        scale = kPngMaxSide / longer;
    if (!std::isfinite(scale) || !(scale > 0.0)) {
        QdExportSetError(std::string("PNG: ") + path + ": the drawing cannot be scaled to pixels");
        return 0;
    }
    const int width = static_cast<int>(std::clamp(std::lround(scene.view.Width() * scale), 1L, static_cast<long>(kPngMaxSide)));
    const int height = static_cast<int>(std::clamp(std::lround(scene.view.Height() * scale), 1L, static_cast<long>(kPngMaxSide)));
    return QdExportWriteDurably(path, "PNG", [&](const char* temp, std::string& error) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (!SurfaceMade(surface, "cannot hold the picture", error))
            return false;
        bool ok = PaintOnto(surface, scene, scale, 1.0 / scale, true, error);
        if (ok) {
            cairo_surface_flush(surface);
            QdOutputFile file;
            ok = file.Open(temp, error);
            if (ok) {
                const cairo_status_t st = cairo_surface_write_to_png_stream(surface, WriteToFile, &file);
                std::string closeError;
                const bool closed = file.Close(closeError);
                if (st != CAIRO_STATUS_SUCCESS || !closed) {
                    error = "cannot write the PNG: " + (closed ? std::string(cairo_status_to_string(st)) : closeError);
                    ok = false;
                }
            }
        }
        cairo_surface_destroy(surface);
        return ok;
    });
}

// The module's one exported symbol: libqdexport finds its writers through it.
extern "C" __attribute__((visibility("default"))) const QdRenderWriters* QdRenderWritersEntry()
{
    static const QdRenderWriters writers = {kQdRenderVersion, &QdRenderSvg, &QdRenderPdf, &QdRenderPng};
    return &writers;
}
