// Multi-line texts: the inline codes read into runs, the paragraphs wrapped and placed by the
// host's box rule, extents and transforms (qdmtext.h).
#include "host/qdmtext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/qdentities.h"
#include "host/qdsimilarity.h"

using qdhost_geometry::Similarity;
using qdhost_geometry::SimilarityOf;

namespace {

struct Style {
    double height;
    int color;
    std::string font;
};

// One character of a paragraph: its bytes (one, two, or a \U+XXXX escape), its cells and style.
struct Glyph {
    std::string bytes;
    int cells;
    bool space;  // a space a line may break after
    bool wide;   // a double-byte character: a line may break before it
    int style;
};

struct Paragraph {
    std::vector<Glyph> glyphs;
    double emptyHeight;  // the height of the paragraph when it has no character
};

bool Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The value of a code from i up to its ';' (or the text's end); i moves past the ';'.
std::string CodeValue(const std::string& s, std::size_t& i)
{
    const std::size_t end = s.find(';', i);
    const std::string v = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? s.size() : end + 1;
    return v;
}

// The paragraphs of text with their styles (styles[0] the text's own).
std::vector<Paragraph> Parse(const std::string& s, double height, std::vector<Style>& styles)
{
    std::vector<Paragraph> out(1);
    std::vector<Style> stack;
    Style cur{height, -1, std::string()};
    styles.assign(1, cur);
    out.back().emptyHeight = height;
    int curIndex = 0;
    auto styleIndex = [&]() {
        const Style& b = styles[static_cast<std::size_t>(curIndex)];
        if (b.height != cur.height || b.color != cur.color || b.font != cur.font) {
            styles.push_back(cur);
            curIndex = static_cast<int>(styles.size()) - 1;
        }
        return curIndex;
    };
    auto add = [&](const std::string& bytes, int cells, bool space, bool wide) {
        out.back().glyphs.push_back(Glyph{bytes, cells, space, wide, styleIndex()});
    };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (Lead(c) && i + 1 < s.size()) {
            add(s.substr(i, 2), 2, false, true);
            i += 2;
            continue;
        }
        if (c == '{') {
            stack.push_back(cur);
            ++i;
            continue;
        }
        if (c == '}') {
            if (!stack.empty()) {
                cur = stack.back();
                stack.pop_back();
            }
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= s.size()) {
            add(std::string(1, static_cast<char>(c)), 1, c == ' ', false);
            ++i;
            continue;
        }
        const char code = s[i + 1];
        i += 2;
        switch (code) {
        case 'P':
            out.emplace_back();
            out.back().emptyHeight = cur.height;
            break;
        case '~': add(" ", 1, false, false); break;
        case '\\':
        case '{':
        case '}': add(std::string(1, code), 1, false, false); break;
        case 'H': {
            std::string v = CodeValue(s, i);
            const bool part = !v.empty() && (v.back() == 'x' || v.back() == 'X');
            if (part)
                v.pop_back();
            const double h = std::strtod(v.c_str(), nullptr);
            if (h > 0.0 && std::isfinite(h))
                cur.height = part ? cur.height * h : h;
            break;
        }
        case 'C': cur.color = std::atoi(CodeValue(s, i).c_str()); break;
        case 'f':
        case 'F': {
            const std::string v = CodeValue(s, i);
            cur.font = v.substr(0, v.find('|'));
            break;
        }
        case 'S': {
            // A stacked fraction, drawn on the line as "top/bottom".
            std::string v = CodeValue(s, i);
            for (char& ch : v)
                if (ch == '^' || ch == '#')
                    ch = '/';
            for (char ch : v)
                add(std::string(1, ch), 1, false, false);
            break;
        }
        case 'U':
            if (i + 5 <= s.size() && s[i] == '+') {
                add(s.substr(i - 2, 7), 2, false, true);
                i += 5;
            } else {
                add("U", 1, false, false);
            }
            break;
        case 'W':
        case 'Q':
        case 'T':
        case 'A':
        case 'c':
        case 'p': CodeValue(s, i); break;
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k': break;
        default: add(std::string(1, code), 1, false, false); break;  // an unknown code: its letter
        }
    }
    return out;
}

double Width(const Glyph& g, const std::vector<Style>& styles)
{
    return g.cells * kQdMTextCharWidth * styles[static_cast<std::size_t>(g.style)].height;
}

// Where lines of a paragraph end: the index one past each line's last glyph.
std::vector<std::size_t> Breaks(const std::vector<Glyph>& gs, const std::vector<Style>& styles, double width)
{
    std::vector<std::size_t> ends;
    std::size_t start = 0;
    while (start < gs.size()) {
        double along = 0.0;
        std::size_t i = start, lastBreak = start;  // a line may end before lastBreak
        for (; i < gs.size(); ++i) {
            const double w = Width(gs[i], styles);
            if (width > 0.0 && i > start && !gs[i].space && along + w > width)
                break;
            along += w;
            // A line may end after a space or a double-byte character, or before the latter.
            if (gs[i].space || gs[i].wide || (i + 1 < gs.size() && gs[i + 1].wide))
                lastBreak = i + 1;
        }
        std::size_t end = i;
        if (i < gs.size() && lastBreak > start)
            end = lastBreak;
        ends.push_back(end);
        start = end;
    }
    return ends;
}

}  // namespace

const char* QdMTextAttachProblem(int attach)
{
    return attach >= 1 && attach <= 9 ? nullptr : "unknown attachment (1 to 9: top, middle, bottom by left, centre, right)";
}

bool QdMText::CopyFrom(const QdObject& other) { return QdCopyEntity(*this, other); }

QdMTextLayout QdMText::Layout() const
{
    std::vector<Style> styles;
    const std::vector<Paragraph> paragraphs = Parse(m_strText.str(), m_dHeight, styles);
    const int attach = QdMTextAttachProblem(m_nAttach) ? 1 : m_nAttach;
    const int col = (attach - 1) % 3, row = (attach - 1) / 3;
    const double spacing = m_dLineSpacing > 0.0 && std::isfinite(m_dLineSpacing) ? m_dLineSpacing : 1.0;

    // Lines first, in a frame whose top is y = 0 and whose lines all start at x = 0.
    struct Line {
        std::size_t first, run;  // the line's first run in out.runs, and one past its last
        double advance;
    };
    QdMTextLayout out;
    std::vector<Line> lines;
    double baseline = 0.0;
    for (const Paragraph& p : paragraphs) {
        std::size_t start = 0;
        std::vector<std::size_t> ends = Breaks(p.glyphs, styles, m_dWidth);
        if (ends.empty())
            ends.push_back(0);
        for (std::size_t end : ends) {
            double tallest = 0.0, along = 0.0, counted = 0.0;
            Line line{out.runs.size(), out.runs.size(), 0.0};
            for (std::size_t i = start; i < end; ++i) {
                const Glyph& g = p.glyphs[i];
                const Style& st = styles[static_cast<std::size_t>(g.style)];
                tallest = std::max(tallest, st.height);
                if (out.runs.size() == line.first || i == start || p.glyphs[i - 1].style != g.style) {
                    QdMTextRun r;
                    r.x = along;
                    r.height = st.height;
                    r.charWidth = kQdMTextCharWidth * st.height;
                    r.color = st.color;
                    r.font = CString(st.font.c_str());
                    out.runs.push_back(r);
                }
                out.runs.back().text += CString(g.bytes.c_str());
                along += Width(g, styles);
                if (!g.space)
                    counted = along;  // the spaces a line ends with do not count
            }
            if (start == end)
                tallest = p.emptyHeight;
            baseline -= lines.empty() ? tallest : kQdMTextLinePitch * tallest * spacing;
            line.run = out.runs.size();
            line.advance = counted;
            for (std::size_t k = line.first; k < line.run; ++k)
                out.runs[k].y = baseline;
            out.width = std::max(out.width, counted);
            lines.push_back(line);
            start = end;
        }
    }
    out.lines = static_cast<int>(lines.size());
    out.height = -baseline;
    // Then the attachment: each line starts at, is centred on or ends at x = 0; the box's top,
    // middle or bottom at y = 0.
    const double lift = row == 0 ? 0.0 : row == 1 ? out.height / 2.0 : out.height;
    for (const Line& line : lines)
        for (std::size_t k = line.first; k < line.run; ++k) {
            out.runs[k].x -= col / 2.0 * line.advance;
            out.runs[k].y += lift;
        }
    out.left = -col / 2.0 * out.width;
    out.bottom = lift - out.height;
    return out;
}

std::vector<CString> QdMText::PlainParagraphs() const
{
    std::vector<Style> styles;
    std::vector<CString> out;
    for (const Paragraph& p : Parse(m_strText.str(), m_dHeight, styles)) {
        std::string s;
        for (const Glyph& g : p.glyphs)
            s += g.bytes;
        out.push_back(CString(s.c_str()));
    }
    return out;
}

QdRect QdMText::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdRect QdMText::GetRectTransformed(const QdAffine& m) const
{
    const QdMTextLayout l = Layout();
    double c, s;
    QdCosSinDeg(m_dAngle, c, s);
    auto at = [&](double x, double y) { return m.Apply(m_ptInsert + QdPoint(x * c - y * s, x * s + y * c)); };
    const QdPoint p[4] = {at(l.left, l.bottom), at(l.left + l.width, l.bottom), at(l.left, l.bottom + l.height),
                          at(l.left + l.width, l.bottom + l.height)};
    QdRect r(p[0], p[0]);
    for (const QdPoint& q : p) {
        r.x1 = std::min(r.x1, q.x);
        r.y1 = std::min(r.y1, q.y);
        r.x2 = std::max(r.x2, q.x);
        r.y2 = std::max(r.y2, q.y);
    }
    return r;
}

void QdMText::Transform(const QdAffine& m)
{
    const Similarity sim = SimilarityOf(m);
    const double scale = sim.scale, turn = sim.angle;
    const bool mirrors = sim.mirrors;
    if (!mirrors) {
        m_ptInsert = m.Apply(m_ptInsert);
        m_dAngle += turn;
    } else {
        // The image of the box is filled by the text read along the reflected base line from the
        // image of the box's top-left corner, or the opposite way from the image of its
        // bottom-right corner: the one reading nearer the old way. The insertion point is the
        // new box's point of the attachment, where the old box's lay.
        const QdMTextLayout l = Layout();
        double c, s;
        QdCosSinDeg(m_dAngle, c, s);
        auto at = [&](double x, double y) { return m_ptInsert + QdPoint(x * c - y * s, x * s + y * c); };
        const double along = turn - m_dAngle;
        double ca, sa;
        QdCosSinDeg(along - m_dAngle, ca, sa);
        QdPoint corner;  // the new box's bottom-left corner
        if (ca >= 0) {
            corner = m.Apply(at(l.left, l.bottom + l.height));
            m_dAngle = QdNorm360(along);
        } else {
            corner = m.Apply(at(l.left + l.width, l.bottom));
            m_dAngle = QdNorm360(along + 180.0);
        }
        QdCosSinDeg(m_dAngle, c, s);
        const double x = -l.left * scale, y = -l.bottom * scale;  // the insertion point from the corner
        m_ptInsert = corner + QdPoint(x * c - y * s, x * s + y * c);
    }
    if (scale != 1.0) {
        m_dHeight *= scale;
        m_dWidth *= scale;
        m_strText = QdMTextScaleHeights(m_strText, scale);
    }
}

CString QdMTextScaleHeights(const CString& text, double factor)
{
    const std::string& s = text.str();
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (Lead(c) && i + 1 < s.size()) {
            out.append(s, i, 2);
            i += 2;
        } else if (c == '\\' && i + 1 < s.size() && s[i + 1] == 'H') {
            std::size_t j = i + 2;
            const std::string v = CodeValue(s, j);
            const bool part = !v.empty() && (v.back() == 'x' || v.back() == 'X');
            const double h = std::strtod(v.c_str(), nullptr);
            if (part || !(h > 0.0)) {
                out.append(s, i, j - i);
            } else {
                char buf[40];
                std::snprintf(buf, sizeof buf, "\\H%.17g;", h * factor);
                out += buf;
            }
            i = j;
        } else if (c == '\\' && i + 1 < s.size()) {
            out.append(s, i, 2);
            i += 2;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return CString(out.c_str());
}
