// The SVG writer: the scene of a database as an SVG 1.1 document, drawn in the scene's order.
//
// The document's user unit is the drawing unit, with the y axis turned down as SVG has it and
// the view's top-left corner at (0, 0); width and height are the view's in millimetres at the
// scene's scale (the sheet's size when the options give one). Everything is drawn in the
// scene's order, the order the PDF and PNG writers draw in, so that overlaps stack alike;
// consecutive primitives of one layer share a group (an Inkscape layer: inkscape:label the
// layer's name, id from the name where that is a valid XML name, else layer-<ID>, with a
// number added to a layer's later groups). Strokes carry their colour, width and
// stroke-dasharray; circles and arcs are paths that start where cairo starts them and run the
// same way, so that dashes fall at the same places. Texts are <text> elements in the scene's
// font families, one per run, at the run's font size, turned and stretched by the run's map
// (textLength with lengthAdjust tells renderers that honour it to keep that length with another
// font). Pictures are PNG images embedded as data: URIs, each set of pixels (compared by
// content) defined once and used where placed.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <functional>
#include <string>
#include <vector>

#include <png.h>

#include "export/render.h"
#include "export/scene.h"

namespace {

// A number as SVG writes it: locale-independent, shortest form of 10 significant digits.
std::string Num(double v)
{
    if (v == 0.0 || !std::isfinite(v))
        return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return std::string(buf, res.ptr);
}

std::string Color(unsigned int rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return buf;
}

// Escapes text for XML character data and attribute values.
std::string Xml(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Base64(const std::vector<unsigned char>& data)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        unsigned int n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += kDigits[(n >> 6) & 63];
        out += kDigits[n & 63];
    }
    if (i + 1 == data.size()) {
        unsigned int n = data[i] << 16;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        unsigned int n = (data[i] << 16) | (data[i + 1] << 8);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += kDigits[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

// RGBA pixels as a PNG file in memory: the size asked for first, then the file written.
bool EncodePng(const std::uint8_t* rgba, int width, int height, std::vector<unsigned char>& out)
{
    auto describe = [&](png_image& image) {
        image = png_image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = PNG_FORMAT_RGBA;
    };
    png_image image;
    describe(image);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) || size == 0) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    describe(image);
    const bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr) != 0;
    png_image_free(&image);
    out.resize(ok ? size : 0);
    return ok;
}

// Decodes one UTF-8 character at s[i] (valid UTF-8, as the scene gives), advancing i.
unsigned int NextCodePoint(const std::string& s, size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    unsigned int cp = c & (0x3F >> more);
    while (more-- > 0 && i < s.size())
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// The layer name itself where it can serve as an XML id: ASCII letters, digits, '_', '-', '.'
// and CJK ideographs, not starting with a digit, '-' or '.'.
bool UsableAsId(const std::string& utf8)
{
    if (utf8.empty())
        return false;
    size_t i = 0;
    bool first = true;
    while (i < utf8.size()) {
        unsigned int cp = NextCodePoint(utf8, i);
        bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_' ||
                      (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF);
        bool other = (cp >= '0' && cp <= '9') || cp == '-' || cp == '.';
        if (!(letter || (!first && other)))
            return false;
        first = false;
    }
    return true;
}

class SvgWriter {
public:
    explicit SvgWriter(const QdScene& scene) : m_scene(scene) {}

    bool Write(std::string& out, std::string& error)
    {
        const QdRect& v = m_scene.view;
        const double w = v.Width(), h = v.Height();
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
        out += " xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1.1\"";
        out += " width=\"" + Num(w / m_scene.unitsPerMm) + "mm\" height=\"" + Num(h / m_scene.unitsPerMm) + "mm\"";
        out += " viewBox=\"0 0 " + Num(w) + " " + Num(h) + "\"";
        out += " font-family=\"" + Xml(kQdSceneFontFamilies) + "\">\n";
        if (m_scene.whiteBackground)
            out += "<rect x=\"0\" y=\"0\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\" fill=\"#ffffff\"/>\n";
        if (!WriteImageDefs(out, error))
            return false;

        // Ids: a layer's name where usable, unique against the pictures' and the other layers'.
        std::set<std::string> ids;
        for (const auto& kv : m_imageIds)
            ids.insert(kv);
        std::map<unsigned int, std::string> layerId, layerName;
        for (const QdSceneLayer& layer : m_scene.layers) {
            std::string id = UsableAsId(layer.nameUtf8) ? layer.nameUtf8 : "layer-" + std::to_string(layer.id);
            while (!ids.insert(id).second)
                id += "-" + std::to_string(layer.id);  // ends: each round makes it longer
            layerId[layer.id] = id;
            layerName[layer.id] = layer.nameUtf8;
        }
        std::map<unsigned int, int> groupsOfLayer;
        bool open = false;
        unsigned int current = 0;
        for (const QdSceneItem& item : m_scene.items) {
            if (!open || item.layerID != current) {
                if (open)
                    out += "</g>\n";
                current = item.layerID;
                open = true;
                auto idIt = layerId.find(current);
                std::string id = idIt != layerId.end() ? idIt->second : "layer-" + std::to_string(current);
                const int k = ++groupsOfLayer[current];
                if (k > 1) {
                    id += "." + std::to_string(k);
                    while (!ids.insert(id).second)
                        id += "-" + std::to_string(k);
                }
                auto nameIt = layerName.find(current);
                out += "<g id=\"" + Xml(id) + "\" inkscape:groupmode=\"layer\" inkscape:label=\"" +
                       Xml(nameIt != layerName.end() ? nameIt->second : std::string()) +
                       "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
            }
            WriteItem(item, out);
        }
        if (open)
            out += "</g>\n";
        out += "</svg>\n";
        return true;
    }

private:
    double X(double x) const { return x - m_scene.view.x1; }
    double Y(double y) const { return m_scene.view.y2 - y; }
    std::string Pt(const QdPoint& p) const { return Num(X(p.x)) + "," + Num(Y(p.y)); }

    std::string Stroke(const QdScenePen& pen) const
    {
        std::string s = " stroke=\"" + Color(pen.rgb) + "\" stroke-width=\"" +
                        Num(std::max(pen.width, m_scene.minPen)) + "\"";
        if (!pen.dashes.empty()) {
            s += " stroke-dasharray=\"";
            for (size_t i = 0; i < pen.dashes.size(); ++i)
                s += (i ? " " : "") + Num(pen.dashes[i]);
            s += "\"";
        }
        return s;
    }

    // The SVG transform of m (a map from some source space to drawing coordinates) followed by
    // the map into the document's coordinates; sourceYDown when the source space's y axis runs
    // down (text, as SVG lays it out), so that its y is turned first.
    std::string Matrix(const QdAffine& m, bool sourceYDown) const
    {
        double a = m.a, b = m.b, c = m.c, d = m.d;
        if (sourceYDown) {
            c = -c;
            d = -d;
        }
        return "matrix(" + Num(a) + " " + Num(-b) + " " + Num(c) + " " + Num(-d) + " " + Num(X(m.e)) + " " +
               Num(Y(m.f)) + ")";
    }

    // The id of the definition of item's pixels, among the pictures defined so far (same size
    // and same bytes), or "" when there is none yet.
    const std::string* FindImage(const QdSceneItem& item) const
    {
        auto it = m_images.find(item.pixels.get());
        return it == m_images.end() ? nullptr : &it->second;
    }

    bool WriteImageDefs(std::string& out, std::string& error)
    {
        // Pixels compared by content: a picture placed by several images, each with a copy of
        // its own, is defined once. Candidates of the same size and hash are compared byte for
        // byte.
        std::map<std::pair<std::pair<int, int>, std::size_t>, std::vector<const QdSceneItem*>> byContent;
        bool any = false;
        for (const QdSceneItem& item : m_scene.items) {
            if (item.kind != QdSceneKind::Image || m_images.count(item.pixels.get()))
                continue;
            const std::vector<std::uint8_t>& px = *item.pixels;
            const std::size_t hash = std::hash<std::string_view>()(
                std::string_view(reinterpret_cast<const char*>(px.data()), px.size()));
            auto& same = byContent[{{item.pixWidth, item.pixHeight}, hash}];
            const QdSceneItem* match = nullptr;
            for (const QdSceneItem* other : same)
                if (*other->pixels == px)
                    match = other;
            if (match) {
                m_images[item.pixels.get()] = m_images[match->pixels.get()];
                continue;
            }
            same.push_back(&item);
            std::vector<unsigned char> png;
            if (!EncodePng(px.data(), item.pixWidth, item.pixHeight, png)) {
                error = "cannot encode a picture as PNG";
                return false;
            }
            std::string id = "picture" + std::to_string(m_imageIds.size() + 1);
            m_images[item.pixels.get()] = id;
            m_imageIds.push_back(id);
            if (!any)
                out += "<defs>\n";
            any = true;
            out += "<image id=\"" + id + "\" x=\"0\" y=\"0\" width=\"" + std::to_string(item.pixWidth) +
                   "\" height=\"" + std::to_string(item.pixHeight) +
                   "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,";
            out += Base64(png);
            out += "\"/>\n";
        }
        if (any)
            out += "</defs>\n";
        return true;
    }

    // The arc commands of center + u cos t + v sin t from t0 over sweep degrees (negative:
    // clockwise), from the point at t0, in pieces of at most 90 degrees.
    std::string ArcCommands(const QdPoint& center, const QdPoint& u0, const QdPoint& v0, double t0, double sweep) const
    {
        // In document coordinates the curve is c + u' cos t + v' sin t with y turned.
        const QdPoint u(u0.x, -u0.y), v(v0.x, -v0.y);
        // Semi-axes and the angle of the major axis from the singular values of [u' v'].
        const double sxx = u.x * u.x + v.x * v.x, syy = u.y * u.y + v.y * v.y, sxy = u.x * u.y + v.x * v.y;
        const double mean = (sxx + syy) / 2, diff = std::hypot((sxx - syy) / 2, sxy);
        const double rx = std::sqrt(std::max(0.0, mean + diff)), ry = std::sqrt(std::max(0.0, mean - diff));
        const double phi = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180.0 / kQdPi;
        const int sweepFlag = ((u.x * v.y - u.y * v.x) > 0) == (sweep > 0) ? 1 : 0;
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90.0)));
        auto at = [&](double t) {
            const double r = t * kQdPi / 180.0;
            return QdPoint(center.x + u0.x * std::cos(r) + v0.x * std::sin(r),
                           center.y + u0.y * std::cos(r) + v0.y * std::sin(r));
        };
        std::string d;
        for (int k = 1; k <= n; ++k)
            d += " A" + Num(rx) + "," + Num(ry) + " " + Num(phi) + " 0," + std::to_string(sweepFlag) + " " +
                 Pt(at(t0 + sweep * k / n));
        return d;
    }

    void WriteArc(const QdSceneItem& item, std::string& out) const
    {
        // Full circles too are paths, from the point at t0 and on the way cairo draws them, so
        // that dashes start at the same point and run the same way (an SVG <circle> starts at
        // its rightmost point and runs the other way round).
        const double sweep = item.full ? 360.0 : item.sweep;
        const double r = item.t0 * kQdPi / 180.0;
        const QdPoint start(item.center.x + item.u.x * std::cos(r) + item.v.x * std::sin(r),
                            item.center.y + item.u.y * std::cos(r) + item.v.y * std::sin(r));
        std::string d = "M" + Pt(start) + ArcCommands(item.center, item.u, item.v, item.t0, sweep);
        if (item.full)
            d += " Z";
        out += "<path d=\"" + d + "\"" + Stroke(item.pen) + "/>\n";
    }

    // A path item: its paths as one <path>, arcs as arc commands; stroked, or filled by its rule.
    void WritePath(const QdSceneItem& item, std::string& out) const
    {
        std::string d;
        for (const QdScenePath& path : item.paths) {
            d += (d.empty() ? "M" : " M") + Pt(path.start);
            for (const QdSceneSegment& s : path.segments)
                d += s.arc ? ArcCommands(s.center, s.u, s.v, s.t0, s.sweep) : " L" + Pt(s.to);
            if (path.closed)
                d += " Z";
        }
        if (d.empty())
            return;
        out += "<path d=\"" + d + "\"";
        if (item.fill)
            out += " fill=\"" + Color(item.pen.rgb) + "\" fill-rule=\"" + (item.evenOdd ? "evenodd" : "nonzero") +
                   "\" stroke=\"none\"/>\n";
        else
            out += Stroke(item.pen) + "/>\n";  // the layer's group fills nothing
    }

    void WriteItem(const QdSceneItem& item, std::string& out)
    {
        switch (item.kind) {
        case QdSceneKind::Polyline: {
            if (item.points.size() == 2 && !item.closed) {
                out += "<line x1=\"" + Num(X(item.points[0].x)) + "\" y1=\"" + Num(Y(item.points[0].y)) +
                       "\" x2=\"" + Num(X(item.points[1].x)) + "\" y2=\"" + Num(Y(item.points[1].y)) + "\"" +
                       Stroke(item.pen) + "/>\n";
                break;
            }
            out += item.closed ? "<polygon points=\"" : "<polyline points=\"";
            for (size_t i = 0; i < item.points.size(); ++i)
                out += (i ? " " : "") + Pt(item.points[i]);
            out += "\"" + Stroke(item.pen) + (item.filled ? " fill=\"" + Color(item.pen.rgb) + "\"" : "") + "/>\n";
            break;
        }
        case QdSceneKind::Arc:
            WriteArc(item, out);
            break;
        case QdSceneKind::Path:
            WritePath(item, out);
            break;
        case QdSceneKind::Dot:
            out += "<circle cx=\"" + Num(X(item.center.x)) + "\" cy=\"" + Num(Y(item.center.y)) + "\" r=\"" +
                   Num(std::max(item.pen.width, m_scene.minPen) / 2) + "\" fill=\"" + Color(item.pen.rgb) +
                   "\" stroke=\"none\"/>\n";
            break;
        case QdSceneKind::Text:
            // Font space has y up and the base point at its origin; SVG text runs with y down.
            out += "<text transform=\"" + Matrix(item.map, true) + "\" font-size=\"" + Num(item.height) +
                   "\" fill=\"" + Color(item.pen.rgb) + "\" stroke=\"none\" xml:space=\"preserve\"" +
                   (item.textLength > 0.0
                        ? " textLength=\"" + Num(item.textLength) + "\" lengthAdjust=\"spacingAndGlyphs\""
                        : std::string()) +
                   ">" +
                   Xml(item.text) + "</text>\n";
            break;
        case QdSceneKind::Area: {
            std::string d;
            for (const std::vector<QdPoint>& ring : item.rings) {
                for (size_t i = 0; i < ring.size(); ++i)
                    d += (i ? " L" : (d.empty() ? "M" : " M")) + Pt(ring[i]);
                d += " Z";
            }
            out += "<path d=\"" + d + "\" fill=\"" + Color(item.pen.rgb) +
                   "\" fill-rule=\"evenodd\" stroke=\"none\"/>\n";
            break;
        }
        case QdSceneKind::Image: {
            // Picture space (pixels, y down) to drawing: unit square (u, 1 - v) under map.
            const std::string* id = FindImage(item);
            if (!id)
                break;
            QdAffine m = item.map;
            QdAffine px;
            px.a = m.a / item.pixWidth;
            px.b = m.b / item.pixWidth;
            px.c = -m.c / item.pixHeight;
            px.d = -m.d / item.pixHeight;
            px.e = m.e + m.c;
            px.f = m.f + m.d;
            out += "<use xlink:href=\"#" + *id + "\" transform=\"" + Matrix(px, false) + "\"/>\n";
            break;
        }
        }
    }

    const QdScene& m_scene;
    std::map<const void*, std::string> m_images;  // pixels to the id of their definition
    std::vector<std::string> m_imageIds;           // the definitions' ids, in order
};

}  // namespace

int QdRenderSvg(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdScene scene;
    if (!QdBuildSceneFor(db, "SVG", path, opt, scene))
        return 0;
    return QdExportWriteDurably(path, "SVG", [&](const char* temp, std::string& err) {
        std::string doc;
        if (!SvgWriter(scene).Write(doc, err))
            return false;
        QdOutputFile file;
        if (!file.Open(temp, err))
            return false;
        file.Write(doc);
        return file.Close(err);  // tells a failed write too
    });
}
