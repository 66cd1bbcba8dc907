// Texts laid out once at the layout size, piece by piece, for the scene and the cairo writers.
#include "export/textlayout.h"

namespace {

// The end of the piece of utf8 that starts at from: kQdTextPieceChars characters further, or
// the end of the text. A character is a lead byte and the continuation bytes after it.
std::size_t PieceEnd(const std::string& utf8, std::size_t from)
{
    std::size_t at = from;
    for (std::size_t chars = 0; at < utf8.size() && chars < kQdTextPieceChars; ++chars) {
        ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

}  // namespace

QdTextLayout::~QdTextLayout()
{
    if (m_layout)
        g_object_unref(m_layout);
    if (m_context)
        g_object_unref(m_context);
}

bool QdTextLayout::Start()
{
    if (m_started)
        return m_layout != nullptr;
    m_started = true;
    // A context of the font map's own, under the identity: not tied to a surface, so the scene
    // and every writer lay texts out alike, and one font per face serves every text.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (!map)
        return false;
    m_context = pango_font_map_create_context(map);
    if (!m_context)
        return false;
    m_layout = pango_layout_new(m_context);
    if (!m_layout)
        return false;
    QdSceneSetUpLayout(m_layout);
    return true;
}

bool QdTextLayout::ForEachPiece(const std::string& utf8, const std::function<void(const Piece&)>& each)
{
    if (!Start())
        return false;
    double x = 0.0;
    for (std::size_t from = 0; from < utf8.size();) {
        const std::size_t to = PieceEnd(utf8, from);
        pango_layout_set_text(m_layout, utf8.data() + from, static_cast<int>(to - from));
        PangoRectangle logical;
        pango_layout_get_extents(m_layout, nullptr, &logical);
        Piece piece;
        piece.layout = m_layout;
        piece.x = x;
        piece.baseline = pango_layout_get_baseline(m_layout) / static_cast<double>(PANGO_SCALE);
        piece.width = logical.width / static_cast<double>(PANGO_SCALE);
        piece.height = logical.height / static_cast<double>(PANGO_SCALE);
        each(piece);
        x += piece.width;
        from = to;
    }
    return true;
}

double QdTextLayout::Width(const std::string& utf8)
{
    double width = 0.0;
    if (!ForEachPiece(utf8, [&](const Piece& piece) { width += piece.width; }))
        return 0.0;
    return width / kQdSceneLayoutFontSize;
}

bool QdTextLayout::Ink(const char* utf8, double& top, double& bottom)
{
    if (!Start())
        return false;
    pango_layout_set_text(m_layout, utf8, -1);
    PangoRectangle ink;
    pango_layout_get_extents(m_layout, &ink, nullptr);
    const double baseline = pango_layout_get_baseline(m_layout);
    if (ink.height <= 0)
        return false;
    top = (baseline - ink.y) / PANGO_SCALE / kQdSceneLayoutFontSize;
    bottom = (ink.y + ink.height - baseline) / PANGO_SCALE / kQdSceneLayoutFontSize;
    return QdFinite(top) && QdFinite(bottom) && top > 0.0;
}

const QdTextFontMetrics& QdTextLayout::Metrics()
{
    if (!m_measured) {
        m_measured = true;
        double top = 0.0, bottom = 0.0;
        if (Ink("H", top, bottom))
            m_metrics.capHeight = top;
        if (Ink("\xE4\xB8\xAD" /* 中 */, top, bottom) && top + bottom > 0.0) {
            m_metrics.ideographTop = top;
            m_metrics.ideographBottom = bottom;
        }
    }
    return m_metrics;
}
