// The scene of the SVG, PDF and PNG writers: shown entities flattened into primitives.
#include "export/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "host/qdhost.h"
#include "host/qdkind.h"
#include "platform/textcodec.h"
#include "export/textlayout.h"

// TrueType fonts first: cairo subsets them to the glyphs used, where for some sets of glyphs it
// copies most of a CFF font such as Noto Sans CJK into a PDF. Droid Sans Fallback has the
// ideographs and no letters; WenQuanYi Zen Hei the letters, digits and the GBK symbols Droid
// lacks (it draws two kana as nothing, which Droid has); Noto whatever neither has. (WenQuanYi
// Micro Hei is left out: it has empty glyphs for ℃, Roman numerals and pinyin.)
const char* const kQdSceneFontFamilies =
    "Droid Sans Fallback, WenQuanYi Zen Hei, Noto Sans CJK SC, DejaVu Sans, SimSun, sans-serif";

namespace {

// Half the arm of the cross a point entity is drawn as, as a part of the view's longer side
// (8 pixels across at the default PNG size).
constexpr double kPointArm = 0.002;
// Margin when the options give none: this part of the larger side of the extents.
constexpr double kDefaultMarginPart = 0.02;

// Extents of a drawing that shows nothing, and the side of the square put around a drawing
// whose extents are a single point.
constexpr double kEmptySide = 100.0;
constexpr double kPointSide = 10.0;

// The width of the widest stroke of the scene, as drawn (no thinner than its thinnest pen): the
// lines, arcs, dots and stroked paths; fills and texts have none.
double WidestStroke(const QdScene& scene)
{
    double widest = 0.0;
    for (const QdSceneItem& item : scene.items) {
        const bool stroked = item.kind == QdSceneKind::Polyline || item.kind == QdSceneKind::Arc ||
                             item.kind == QdSceneKind::Dot || (item.kind == QdSceneKind::Path && !item.fill);
        if (stroked && QdFinite(item.pen.width))
            widest = std::max(widest, std::max(item.pen.width, scene.minPen));
    }
    return widest;
}

// The pen's dashes of a host line style at line scale 1: its pattern (common to every writer)
// with each dot drawn as a very short dash that the pen's round caps make round (a dash of
// length 0 cairo leaves out), taken from the gap after it so that the pattern repeats at the
// same length as in DXF.
constexpr double kDot = 0.1;
std::vector<double> DashPattern(int style)
{
    std::vector<double> dashes;
    const QdLinePattern* pattern = QdFindLinePattern(style);
    if (!pattern)
        return dashes;
    bool afterDot = false;
    for (int i = 0; i < pattern->count; ++i) {
        const double e = pattern->elements[i];
        if (e > 0.0) {
            dashes.push_back(e);
            afterDot = false;
        } else if (e == 0.0) {
            dashes.push_back(kDot);
            afterDot = true;
        } else {
            dashes.push_back(afterDot ? -e - kDot : -e);
            afterDot = false;
        }
    }
    return dashes;
}

// A map a writer can place a text or a picture with: finite and not collapsing the plane.
bool Placeable(const QdAffine& m)
{
    const double det = m.Determinant();
    return QdFinite(m) && QdFinite(det) && det != 0.0;
}

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string QdGbkToUtf8(const std::string& gbk)
{
    std::string out;
    out.reserve(gbk.size() * 3 / 2 + 4);
    const size_t n = gbk.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(gbk[i]);
        if (const size_t escape = c == '\\' ? QdUnicodeEscapeToUtf8(gbk.data() + i, n - i, out) : 0) {
            i += escape - 1;  // a character GBK lacks, held as its escape
            continue;
        }
        if (c < 0x80) {
            out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
            continue;
        }
        // A lead byte takes its trail byte with it, as the host counts characters.
        const size_t len = (_ismbblead(c) && i + 1 < n) ? 2 : 1;
        if (!QdGbkCharToUtf8(gbk.data() + i, len, out))
            out += kReplacement;
        i += len - 1;
    }
    return out;
}

namespace {

// The code point a CAD special code at text[i] (its "%%" there) stands for, and its length in
// bytes; false when text[i] starts no code this scene draws.
bool SpecialCode(const std::string& text, size_t i, unsigned int& cp, size_t& len)
{
    if (i + 2 >= text.size() || text[i] != '%' || text[i + 1] != '%')
        return false;
    const auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (digit(i + 2) && digit(i + 3) && digit(i + 4)) {
        cp = (text[i + 2] - '0') * 100u + (text[i + 3] - '0') * 10u + (text[i + 4] - '0');
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            cp = ' ';  // a control character, drawn as QdGbkToUtf8 draws one
        len = 5;
        return true;
    }
    switch (text[i + 2]) {
    case 'c': case 'C': cp = 0x00D8; break;  // Ø
    case 'd': case 'D': cp = 0x00B0; break;  // °
    case 'p': case 'P': cp = 0x00B1; break;  // ±
    case '%': cp = '%'; break;
    default: return false;
    }
    len = 3;
    return true;
}

}  // namespace

std::vector<QdTextRun> QdTextRuns(const std::string& gbk)
{
    std::vector<QdTextRun> runs;
    const size_t n = gbk.size();
    // A double-byte character, as QdTextAdvance counts them: a lead byte with a byte after it.
    const auto isWide = [&](size_t k) {
        const unsigned char c = static_cast<unsigned char>(gbk[k]);
        return _ismbblead(c) && k + 1 < n;
    };
    for (size_t i = 0; i < n;) {
        QdTextRun run;
        run.wide = isWide(i);
        size_t j = i;
        while (j < n && isWide(j) == run.wide)
            j += run.wide ? 2 : 1;
        const std::string bytes = gbk.substr(i, j - i);
        if (run.wide) {
            run.utf8 = QdGbkToUtf8(bytes);
            run.cells = static_cast<int>(bytes.size());
        } else {
            // Each single-byte character and each code takes one cell; the bytes between codes
            // are converted as they stand.
            size_t plain = 0;
            for (size_t k = 0; k < bytes.size(); ++run.cells) {
                unsigned int cp = 0;
                size_t len = 0;
                if (SpecialCode(bytes, k, cp, len)) {
                    run.utf8 += QdGbkToUtf8(bytes.substr(plain, k - plain));
                    QdAppendUtf8(cp, run.utf8);
                    k += len;
                    plain = k;
                } else {
                    ++k;
                }
            }
            run.utf8 += QdGbkToUtf8(bytes.substr(plain));
        }
        runs.push_back(std::move(run));
        i = j;
    }
    return runs;
}

namespace {

// Flattens the shown entities of one database into a scene.
class SceneBuilder {
public:
    SceneBuilder(const CQdDataManager& db, QdScene& scene) : m_db(db), m_scene(scene) {}

    void SetPointArm(double arm) { m_pointArm = arm; }
    void SetMinPen(double minPen) { m_minPen = minPen; }

    // Adds the primitives of e drawn through m. blockColor is the resolved colour of the
    // reference e is drawn through (256 at the top level); forced, when not null, is the colour
    // everything is drawn in (a highlighted top-level entity). depth is the nesting of e.
    void Add(const QdObject& e, const QdAffine& m, int blockColor, const unsigned int* forced, int depth)
    {
        QdVisit(e, [&](const auto& obj) { AddKind(obj, m, blockColor, forced, depth); });
    }

    void SetLayer(unsigned int id) { m_layer = id; }

private:
    // One overload per kind, as QdVisit hands the entity over; a kind with none stops the build.
    void AddKind(const QdLine& line, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddLine(line, m, Rgb(line, blockColor, forced));
    }
    void AddKind(const QdCircle& circle, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddCircle(circle, m, Rgb(circle, blockColor, forced));
    }
    void AddKind(const QdSText& text, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddText(text, m, Rgb(text, blockColor, forced));
    }
    void AddKind(const CQdPointE& point, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddPoint(point, m, Rgb(point, blockColor, forced));
    }
    // A leader is drawn as the symbol it is.
    void AddKind(const QdSymbl& symbol, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddSymbol(symbol, m, blockColor, forced);
    }
    void AddKind(const QdLeader& leader, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddSymbol(leader, m, blockColor, forced);
    }
    void AddKind(const CQdImage& image, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddImage(image, m, Rgb(image, blockColor, forced), forced);
    }
    // A reference nested kMaxDepth deep or deeper is left out, as the host leaves it out of
    // the extents.
    void AddKind(const QdBlockRef& ref, const QdAffine& m, int blockColor, const unsigned int* forced, int depth)
    {
        if (depth >= QdBlockRef::kMaxDepth)
            return;
        AddReference(ref, m, blockColor, forced, depth);
    }
    void AddKind(const QdHatch& hatch, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        const QdScenePen pen = Pen(hatch, Rgb(hatch, blockColor, forced), m);
        std::vector<std::vector<QdPoint>> rings;
        std::vector<QdPoint> segments;
        QdHatchPicture(hatch, m, std::max(m_minPen / 4, 1e-9), rings, segments);
        if (!rings.empty())
            NewItem(QdSceneKind::Area, pen).rings = std::move(rings);
        for (std::size_t i = 0; i + 1 < segments.size(); i += 2)
            AddPolyline({segments[i], segments[i + 1]}, false, pen);
    }

    // A multi-line text: the runs the host lays it out in (QdMText::Layout, its wrapping and box
    // rule), each drawn as a text line in its cells, in its own colour when it names one.
    void AddKind(const QdMText& text, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        const unsigned int rgb = Rgb(text, blockColor, forced);
        double c, s;
        QdCosSinDeg(text.m_dAngle, c, s);
        for (const QdMTextRun& run : text.Layout().runs) {
            const QdPoint at = text.m_ptInsert + QdPoint(run.x * c - run.y * s, run.x * s + run.y * c);
            const unsigned int own = forced || run.color < 0
                                         ? rgb
                                         : QdColorToRgb(QdResolveColor(m_db, run.color, text.GetLayerID(), blockColor));
            AddTextItem(run.text, run.height, at, text.m_dAngle, run.charWidth, m, own);
        }
    }

    // A dimension is drawn as its picture: lines, filled arrows and its text.
    void AddKind(const QdDimension& dim, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        QdDimPicture pic;
        if (!dim.GetPicture(pic))
            return;
        const unsigned int rgb = Rgb(dim, blockColor, forced);
        const QdScenePen pen = Pen(dim, rgb, m);
        for (std::size_t i = 0; i + 1 < pic.lines.size(); i += 2)
            AddPolyline({m.Apply(pic.lines[i]), m.Apply(pic.lines[i + 1])}, false, pen);
        for (std::size_t i = 0; i + 2 < pic.arrows.size(); i += 3) {
            const std::size_t before = m_scene.items.size();
            AddPolyline({m.Apply(pic.arrows[i]), m.Apply(pic.arrows[i + 1]), m.Apply(pic.arrows[i + 2])}, true, pen);
            if (m_scene.items.size() > before)
                m_scene.items.back().filled = true;
        }
        if (!pic.text.IsEmpty())
            AddTextItem(pic.text, pic.textHeight, pic.textBase, pic.textAngle, pic.textCharWidth, m, rgb);
    }

    // Polylines, ellipses and splines (export/scene_curves.cpp).
    void AddKind(const QdPolyline& p, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddCurve(p, m, blockColor, forced);
    }
    void AddKind(const QdEllipse& e, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddCurve(e, m, blockColor, forced);
    }
    void AddKind(const QdSpline& s, const QdAffine& m, int blockColor, const unsigned int* forced, int)
    {
        AddCurve(s, m, blockColor, forced);
    }
    template <class T>
    void AddKind(const T&, const QdAffine&, int, const unsigned int*, int)
    {
        static_assert(kQdKindLeftOut<T>, "SceneBuilder::AddKind: what the picture writers draw of this kind");
    }

    // A curve flattened within an eighth of the thinnest pen.
    template <class C>
    void AddCurve(const C& curve, const QdAffine& m, int blockColor, const unsigned int* forced)
    {
        QdSceneAddCurve(curve, m, Pen(curve, Rgb(curve, blockColor, forced), m), m_minPen / 8, m_layer,
                        m_scene.items);
    }

    unsigned int Rgb(const QdObject& e, int blockColor, const unsigned int* forced) const
    {
        return forced ? *forced : QdColorToRgb(QdResolveColor(m_db, e, blockColor));
    }

    // The pen of an entity: its width, and for a curve its line style scaled by its line scale
    // and by the scale of the map it is drawn through.
    QdScenePen Pen(const QdObject& e, unsigned int rgb, const QdAffine& m) const
    {
        QdScenePen pen;
        pen.rgb = rgb;
        pen.width = QdLineWidthMm(e.QdObject::GetWidth());
        // Curves carry a line style and a line scale.
        if (const QdCurve* curve = QdAsCurve(e))
            ApplyLineStyle(*curve, m, pen);
        return pen;
    }

    // The dashes of a curve's line style, scaled by its line scale and the map's scale.
    void ApplyLineStyle(const QdCurve& curve, const QdAffine& m, QdScenePen& pen) const
    {
        pen.dashes = DashPattern(curve.GetStyle());
        double scale = curve.GetLineScale();
        if (!(scale > 0.0) || !QdFinite(scale))
            scale = 1.0;
        const double mapScale = std::sqrt(std::fabs(m.Determinant()));
        if (mapScale > 0.0 && QdFinite(mapScale))
            scale *= mapScale;
        for (double& d : pen.dashes)
            d *= scale;
        // A pattern finer than two of the thinnest pens shows no dashes on the output (and
        // would only cost the renderer one dash per speck): the curve is drawn continuous.
        double period = 0.0;
        for (double d : pen.dashes)
            period += d;
        if (!QdFinite(period) || period < 2.0 * m_minPen)
            pen.dashes.clear();
    }

    QdSceneItem& NewItem(QdSceneKind kind, const QdScenePen& pen)
    {
        m_scene.items.emplace_back();
        QdSceneItem& item = m_scene.items.back();
        item.kind = kind;
        item.layerID = m_layer;
        item.pen = pen;
        return item;
    }

    void AddPolyline(std::vector<QdPoint> pts, bool closed, const QdScenePen& pen)
    {
        for (const QdPoint& p : pts)
            if (!QdFinite(p))
                return;
        if (pts.empty())
            return;
        QdSceneItem& item = NewItem(QdSceneKind::Polyline, pen);
        item.points = std::move(pts);
        item.closed = closed;
    }

    void AddDot(const QdPoint& p, const QdScenePen& pen)
    {
        if (!QdFinite(p))
            return;
        QdSceneItem& item = NewItem(QdSceneKind::Dot, pen);
        item.center = p;
    }

    void AddLine(const QdLine& line, const QdAffine& m, unsigned int rgb)
    {
        AddPolyline({m.Apply(line.m_ptStart), m.Apply(line.m_ptEnd)}, false, Pen(line, rgb, m));
    }

    void AddCircle(const QdCircle& circle, const QdAffine& m, unsigned int rgb)
    {
        const QdScenePen pen = Pen(circle, rgb, m);
        const QdPoint c = circle.GetCenter();
        const double r = circle.GetRadius();
        if (!QdFinite(r) || !QdFinite(c))
            return;
        // A radius of 0 is the centre alone; a negative one is the circle of its magnitude, drawn
        // as the host has it, c + r (cos t, sin t), by the vectors below.
        if (r == 0.0) {
            AddDot(m.Apply(c), pen);
            return;
        }
        const double start = circle.GetBAngle();
        const bool full = circle.DrawsFullCircle();
        const double sweep = circle.GetSweep();
        if (!full) {
            if (!QdFinite(start) || !QdFinite(sweep))
                return;
            if (sweep == 0.0) {
                double cs, sn;
                QdCosSinDeg(start, cs, sn);
                AddDot(m.Apply(QdPoint(c.x + r * cs, c.y + r * sn)), pen);
                return;
            }
        }
        const QdPoint center = m.Apply(c);
        const QdPoint u = m.ApplyVector(QdPoint(r, 0));
        const QdPoint v = m.ApplyVector(QdPoint(0, r));
        const double t0 = full ? 0.0 : start;
        const double cross = u.x * v.y - u.y * v.x;
        if (!QdFinite(center) || !QdFinite(u) || !QdFinite(v) || !QdFinite(cross))
            return;
        if (std::fabs(cross) <= 1e-12 * std::hypot(u.x, u.y) * std::hypot(v.x, v.y)) {
            // A map that flattens the circle: what is left is a stretch of line.
            std::vector<QdPoint> pts;
            const int n = 64;
            for (int i = 0; i <= n; ++i) {
                double cs, sn;
                QdCosSinDeg(t0 + sweep * i / n, cs, sn);
                pts.push_back(QdPoint(center.x + u.x * cs + v.x * sn, center.y + u.y * cs + v.y * sn));
            }
            AddPolyline(std::move(pts), false, pen);
            return;
        }
        QdSceneItem& item = NewItem(QdSceneKind::Arc, pen);
        item.center = center;
        item.u = u;
        item.v = v;
        item.t0 = t0;
        item.sweep = sweep;
        item.full = full;
    }

    // A text line of the host: base point, angle and character width (of a single-byte
    // character) in entity coordinates, drawn through m, as CAD programs draw the text: capitals
    // as tall as the height, ideographs (every double-byte character) standing on the base line
    // as tall as the height, each single-byte character taking one character width of the box
    // and each double-byte character two. The text is cut into runs of single-byte and of
    // double-byte characters, CAD's special codes drawn as the characters they stand for, one
    // character width each (QdTextRuns); each run is stretched or narrowed along the base line
    // to fill its part of the box. A character width that is not positive leaves every run its
    // natural length.
    void AddTextItem(const CString& gbk, double height, const QdPoint& base, double angle, double charWidth,
                     const QdAffine& m, unsigned int rgb)
    {
        if (gbk.IsEmpty() || !(height > 0.0) || !QdFinite(height) || !QdFinite(base) || !QdFinite(angle))
            return;
        const bool boxed = charWidth > 0.0 && QdFinite(charWidth);
        const QdTextFontMetrics& fm = m_measure.Metrics();
        const std::string bytes(static_cast<const char*>(gbk), static_cast<size_t>(gbk.GetLength()));
        double along = 0.0;  // where the run starts, along the base line from the base point
        for (QdTextRun& run : QdTextRuns(bytes)) {
            const bool wide = run.wide;
            std::string utf8 = std::move(run.utf8);
            // Font size and lift of the run: capitals or ideographs as tall as the height.
            const double size = wide ? height / (fm.ideographTop + fm.ideographBottom) : height / fm.capHeight;
            const double lift = wide ? fm.ideographBottom * size : 0.0;
            const double natural = m_measure.Width(utf8) * size;
            const double box = boxed ? run.cells * charWidth : natural;
            const double start = along;
            along += QdFinite(box) ? box : 0.0;
            const double factor = (natural > 0.0 && box > 0.0 && QdFinite(box) && QdFinite(natural)) ? box / natural : 1.0;
            const QdAffine placement = QdAffine::Scale(factor, 1.0)
                                           .Then(QdAffine::Translate(start, lift))
                                           .Then(QdAffine::Rotate(angle))
                                           .Then(QdAffine::Translate(base.x, base.y))
                                           .Then(m);
            if (!Placeable(placement) || !QdFinite(size))
                continue;
            QdScenePen pen;
            pen.rgb = rgb;
            QdSceneItem& item = NewItem(QdSceneKind::Text, pen);
            item.text = std::move(utf8);
            item.height = size;
            item.textLength = QdFinite(natural) ? natural : 0.0;
            item.map = placement;
        }
    }

    void AddText(const QdSText& text, const QdAffine& m, unsigned int rgb)
    {
        const QdTextBox box = text.GetBox();
        AddTextItem(text.GetText(), box.height, box.origin, box.angle, box.charWidth, m, rgb);
    }

    void AddPoint(const CQdPointE& point, const QdAffine& m, unsigned int rgb)
    {
        // A cross of a fixed size on the output, whatever the map.
        const QdPoint p = m.Apply(QdPoint(point.m_x, point.m_y));
        const QdScenePen pen = Pen(point, rgb, m);
        const double a = m_pointArm;
        AddPolyline({QdPoint(p.x - a, p.y), QdPoint(p.x + a, p.y)}, false, pen);
        AddPolyline({QdPoint(p.x, p.y - a), QdPoint(p.x, p.y + a)}, false, pen);
    }

    // The colour of a symbol's texts: its second colour, resolved as the entity colour is.
    unsigned int SecondRgb(const QdSymbl& sym, int blockColor, const unsigned int* forced) const
    {
        return forced ? *forced : QdColorToRgb(QdResolveColor(m_db, sym.m_nColor2, sym.GetLayerID(), blockColor));
    }

    void AddSymbol(const QdSymbl& sym, const QdAffine& m, int blockColor, const unsigned int* forced)
    {
        // The path alone, as the host draws it, in the entity colour.
        QdPoint points[QdSymbl::kMaxPathPoints];
        const int n = sym.GetPath(points);
        std::vector<QdPoint> path;
        for (int i = 0; i < n; ++i)
            path.push_back(m.Apply(points[i]));
        AddPolyline(std::move(path), false, Pen(sym, Rgb(sym, blockColor, forced), m));

        // The text lines, horizontal at the end point, one below the other, in the second colour.
        const double h = sym.m_dTextHeight;
        if (!(h > 0.0) || !QdFinite(h) || !QdFinite(sym.m_ptEnd))
            return;
        const unsigned int rgb2 = SecondRgb(sym, blockColor, forced);
        const int lines = static_cast<int>(sym.m_arrText.GetSize());
        for (int i = 0; i < lines; ++i) {
            const CString& line = sym.m_arrText.GetAt(i);
            if (line.IsEmpty())
                continue;
            AddTextItem(line, h, sym.GetLineOrigin(i), 0.0, sym.GetLineCharWidth(), m, rgb2);
        }
    }

    void AddImage(const CQdImage& image, const QdAffine& m, unsigned int rgb, const unsigned int* forced)
    {
        const QdAffine map = image.GetPictureMap().Then(m);
        auto frame = [&](unsigned int color) {
            QdScenePen pen = Pen(image, color, m);
            AddPolyline({map.Apply(QdPoint(0, 0)), map.Apply(QdPoint(1, 0)), map.Apply(QdPoint(1, 1)),
                         map.Apply(QdPoint(0, 1))},
                        true, pen);
        };
        const unsigned long w = image.GetWidth();
        const unsigned long h = image.GetHeight();
        const bool loaded = image.m_pixels && w > 0 && h > 0 && w <= CQdImage::kMaxPixels &&
                            h <= CQdImage::kMaxPixels / w && image.m_pixels->size() >= w * h * 4;
        if (!loaded) {
            frame(rgb);  // a picture that is not there shows its frame
            return;
        }
        if (Placeable(map)) {
            QdSceneItem& item = NewItem(QdSceneKind::Image, QdScenePen());
            item.map = map;
            item.pixWidth = static_cast<int>(w);
            item.pixHeight = static_cast<int>(h);
            item.pixels = image.m_pixels;
        }
        if (forced)
            frame(*forced);  // a highlighted picture shows its frame in the highlight colour
    }

    void AddReference(const QdBlockRef& ref, const QdAffine& m, int blockColor, const unsigned int* forced,
                      int depth)
    {
        AddAttributes(ref, m, blockColor, forced);
        const QdBlockDef* def = m_db.FindBlockDef(static_cast<std::uint32_t>(ref.GetBlockDefID()));
        if (!def)
            return;
        const QdAffine placement = ref.GetPlacement(def->GetBasePt()).Then(m);
        if (!QdFinite(placement))
            return;
        const int color = QdResolveColor(m_db, ref, blockColor);
        const int n = def->GetObjectCount();
        for (int i = 0; i < n; ++i) {
            const QdObject* e = def->GetObjectAt(i);
            if (!e)
                continue;
            if (++m_visits > QdBlockRef::kMaxVisits)
                return;
            if (!QdIsEntityShown(m_db, *e))
                continue;
            Add(*e, placement, color, forced, depth + 1);
        }
    }

    // The texts of a reference's visible attribute values, placed in the coordinates of the
    // reference itself, in its colour.
    void AddAttributes(const QdBlockRef& ref, const QdAffine& m, int blockColor, const unsigned int* forced)
    {
        QdSText text;
        for (const QdAttribute& a : ref.m_attribs) {
            if (a.IsInvisible() || a.m_strValue.IsEmpty())
                continue;
            a.PlaceText(text);
            AddText(text, m, Rgb(ref, blockColor, forced));
        }
    }

    const CQdDataManager& m_db;
    QdScene& m_scene;
    unsigned int m_layer = 0;
    double m_pointArm = 1.0;
    double m_minPen = 0.0;
    long m_visits = 0;
    QdTextLayout m_measure;  // measures texts as the writers lay them out
};

// How far extents may pass the room on a sheet and still count as fitting, as a part of the
// room: what the arithmetic of extents leaves over, so that a drawing the size of its sheet
// (its frame at the paper's edge) fits at 1:1.
constexpr double kFitTolerance = 1e-9;

// The name of a paper size, for messages.
const char* PaperName(QdPaperSize paper)
{
    switch (paper) {
    case QdPaperSize::A4: return "A4";
    case QdPaperSize::A3: return "A3";
    case QdPaperSize::A2: return "A2";
    case QdPaperSize::A1: return "A1";
    case QdPaperSize::A0: return "A0";
    case QdPaperSize::None: break;
    }
    return "no sheet";
}

// A length in millimetres for a message: rounded up to a hundredth (a size needed is never
// shown smaller than it is), without trailing zeros; past a kilometre in six digits.
std::string MmText(double mm)
{
    char buf[64];
    if (!(std::fabs(mm) < 1e6)) {
        std::snprintf(buf, sizeof buf, "%.6g", mm);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", std::ceil(mm * 100.0 - 1e-6) / 100.0);
    std::string text = buf;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// The first scale of the series 1, 2, 5 times a power of ten that is from or more and at which
// fits holds; 0 when none does before the numbers run out.
template <class Fits>
double FirstFittingScale(double from, Fits fits)
{
    static const double kSteps[] = {1.0, 2.0, 5.0};
    double decade = std::pow(10.0, std::floor(std::log10(from)));
    for (; QdFinite(decade) && decade < 1e300; decade *= 10.0)
        for (double step : kSteps) {
            const double scale = step * decade;
            if (scale >= from * (1.0 - kFitTolerance) && fits(scale))
                return scale;
        }
    return 0.0;
}

// The view of a sheet: the paper in its orientation, centred on ext, at the scale asked for or
// the first of 1, 2, 5, 10, 20, 50, ... at which ext fits on the sheet inside the margin the
// options give (none by default). A drawing that does not fit at the scale asked for is refused,
// fitted or clipped, as opt.eOverflow says.
bool PlaceOnSheet(const QdExportOptions& opt, const QdRect& ext, QdScene& scene, std::string& error)
{
    double w = 0.0, h = 0.0;
    QdPaperSizeMm(opt.ePaper, w, h);
    const bool landscape = opt.eOrientation == QdPaperOrientation::Landscape ||
                           (opt.eOrientation == QdPaperOrientation::Auto && ext.Width() > ext.Height());
    if (landscape)
        std::swap(w, h);
    const double margin = opt.dMargin;
    const double freeW = w - 2 * margin, freeH = h - 2 * margin;
    if (!(freeW > 0.0) || !(freeH > 0.0)) {
        error = "the margin leaves nothing of the sheet";
        return false;
    }
    auto fits = [&](double scale) {
        return ext.Width() / scale <= freeW * (1.0 + kFitTolerance) &&
               ext.Height() / scale <= freeH * (1.0 + kFitTolerance);
    };
    double scale = opt.dScale;
    if (!(scale > 0.0) || (!fits(scale) && opt.eOverflow == QdSheetOverflow::Fit)) {
        scale = FirstFittingScale(scale > 0.0 ? scale : 1.0, fits);
        if (scale == 0.0) {
            error = "the drawing's extents are too large to draw";
            return false;
        }
    } else if (!fits(scale) && opt.eOverflow != QdSheetOverflow::Clip) {
        char scaleText[48];
        std::snprintf(scaleText, sizeof scaleText, "1:%g", scale);
        error = "the drawing needs " + MmText(ext.Width() / scale + 2 * margin) + " x " +
                MmText(ext.Height() / scale + 2 * margin) + " mm at " + scaleText +
                (margin > 0.0 ? " with a margin of " + MmText(margin) + " mm" : std::string()) + "; " +
                PaperName(opt.ePaper) + (landscape ? " landscape" : " portrait") + " is " + MmText(w) + " x " +
                MmText(h) + " mm";
        return false;
    }
    const double cx = (ext.x1 + ext.x2) / 2, cy = (ext.y1 + ext.y2) / 2;
    scene.view = QdRect(cx - w * scale / 2, cy - h * scale / 2, cx + w * scale / 2, cy + h * scale / 2);
    scene.unitsPerMm = scale;
    scene.sheetWidthMm = w;
    scene.sheetHeightMm = h;
    return true;
}

struct TopEntity {
    const QdObject* obj;
    bool highlighted;
    unsigned int rgb;
};

}  // namespace

void QdPaperSizeMm(QdPaperSize paper, double& width, double& height)
{
    switch (paper) {
    case QdPaperSize::A4: width = 210; height = 297; return;
    case QdPaperSize::A3: width = 297; height = 420; return;
    case QdPaperSize::A2: width = 420; height = 594; return;
    case QdPaperSize::A1: width = 594; height = 841; return;
    case QdPaperSize::A0: width = 841; height = 1189; return;
    case QdPaperSize::None: break;
    }
    width = height = 0.0;
}

bool QdBuildScene(const CQdDataManager& db, const QdExportOptions& opt, QdScene& scene, std::string& error)
{
    scene = QdScene();
    scene.whiteBackground = opt.bWhiteBackground;
    if (!QdFinite(opt.dMargin) || opt.dMargin < 0.0) {
        error = "the margin must be a finite number of drawing units, 0 or more";
        return false;
    }
    if (opt.pShow && opt.pShow->GetDatabase() != &db) {
        error = "the display given shows another database";
        return false;
    }
    if (!QdExportDrawingWritable(db, error))
        return false;
    if (!QdFinite(opt.dScale) || opt.dScale < 0.0) {
        error = "the scale must be a finite number, 0 or more";
        return false;
    }
    double paperW = 0.0, paperH = 0.0;
    QdPaperSizeMm(opt.ePaper, paperW, paperH);
    if (opt.ePaper != QdPaperSize::None && !(paperW > 0.0)) {
        error = "unknown paper size";
        return false;
    }
    if (opt.eOrientation != QdPaperOrientation::Auto && opt.eOrientation != QdPaperOrientation::Portrait &&
        opt.eOrientation != QdPaperOrientation::Landscape) {
        error = "unknown paper orientation";
        return false;
    }
    if (opt.eOverflow != QdSheetOverflow::Refuse && opt.eOverflow != QdSheetOverflow::Fit &&
        opt.eOverflow != QdSheetOverflow::Clip) {
        error = "unknown rule for a drawing larger than its sheet";
        return false;
    }

    // What is shown, in the order of adding (object identifiers grow with every addition).
    std::vector<TopEntity> shown;
    if (opt.pShow) {
        for (const QdShownEntity& e : opt.pShow->GetShown())
            shown.push_back({e.pObj, e.bHighlighted, QdColorToRgb(static_cast<int>(e.nHighlightColor))});
    } else {
        db.ForEachEntity([&](QdObject* o) {
            if (QdIsEntityShown(db, *o))
                shown.push_back({o, false, 0});
        });
    }
    std::stable_sort(shown.begin(), shown.end(), [](const TopEntity& a, const TopEntity& b) {
        return a.obj->GetObjectID() < b.obj->GetObjectID();
    });

    // The view: the extents of what is shown, and the margin.
    QdRect ext;
    bool any = false;
    for (const TopEntity& e : shown) {
        QdRect r = e.obj->GetRect();
        r.NormalizeRect();
        if (!QdFinite(r))
            continue;
        if (!any) {
            ext = r;
            any = true;
        } else {
            ext.Include(r);
        }
    }
    if (!any)
        ext = QdRect(0, 0, kEmptySide, kEmptySide);
    double side = std::max(ext.Width(), ext.Height());
    if (!QdFinite(side)) {
        error = "the drawing's extents are too large to draw";
        return false;
    }
    if (side <= 0.0) {
        const double cx = ext.x1, cy = ext.y1;
        ext = QdRect(cx - kPointSide / 2, cy - kPointSide / 2, cx + kPointSide / 2, cy + kPointSide / 2);
        side = kPointSide;
    }
    if (opt.ePaper == QdPaperSize::None) {
        const double margin = opt.dMargin > 0.0 ? opt.dMargin : kDefaultMarginPart * side;
        scene.view = QdRect(ext.x1 - margin, ext.y1 - margin, ext.x2 + margin, ext.y2 + margin);
        scene.unitsPerMm = opt.dScale > 0.0 ? opt.dScale : 1.0;
    } else if (!PlaceOnSheet(opt, ext, scene, error)) {
        return false;
    }
    const double longer = std::max(scene.view.Width(), scene.view.Height());
    if (!QdFinite(scene.view) || !QdFinite(longer) || !(scene.view.Width() > 0.0) || !(scene.view.Height() > 0.0)) {
        error = "the drawing's extents are too large to draw";
        return false;
    }
    scene.minPen = longer / kPngDefaultSize;

    for (int i = 0; i < db.GetLayerCount(); ++i) {
        const QdLayer* layer = db.GetLayerAt(i);
        if (!layer || !layer->IsShown())
            continue;
        const CString& name = layer->GetName();
        scene.layers.push_back(
            {layer->GetID(), QdGbkToUtf8(std::string(static_cast<const char*>(name), static_cast<size_t>(name.GetLength())))});
    }

    SceneBuilder builder(db, scene);
    builder.SetPointArm(kPointArm * longer);
    builder.SetMinPen(scene.minPen);
    for (const TopEntity& e : shown) {
        builder.SetLayer(e.obj->GetLayerID());
        builder.Add(*e.obj, QdAffine::Identity(), 256, e.highlighted ? &e.rgb : nullptr, 0);
    }
    // The extents are those of the centre lines; a line reaches half its width beyond them.
    // Without a sheet or a margin of the caller's own, the default margin is kept beyond the
    // widest line's edge, so that no stroke at the drawing's edge is cut (a small symbol drawn
    // with wide lines).
    if (opt.ePaper == QdPaperSize::None && !(opt.dMargin > 0.0)) {
        const double grow = WidestStroke(scene) / 2;
        if (grow > 0.0 && QdFinite(grow))
            scene.view = QdRect(scene.view.x1 - grow, scene.view.y1 - grow, scene.view.x2 + grow, scene.view.y2 + grow);
    }
    return true;
}

bool QdBuildSceneFor(const CQdDataManager& db, const char* what, const char* path, const QdExportOptions& opt,
                     QdScene& scene)
{
    QdExportClearError();
    if (!path || !*path) {
        QdExportSetError(std::string(what) + ": no output file name");
        return false;
    }
    std::string error;
    if (!QdBuildScene(db, opt, scene, error)) {
        QdExportSetError(std::string(what) + ": " + path + ": " + error);
        return false;
    }
    return true;
}

void QdSceneSetUpLayout(PangoLayout* layout)
{
    // Unhinted outlines and metrics: a text keeps its shape and width at every scale.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
    cairo_font_options_destroy(fo);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kQdSceneFontFamilies);
    pango_font_description_set_absolute_size(font, kQdSceneLayoutFontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);  // the layout keeps a copy
    pango_font_description_free(font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
}
