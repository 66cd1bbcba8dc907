// DXF import: dimensions and their styles. A DIMENSION of a type the host draws (linear,
// aligned, radius, diameter, angular by two lines or three points) becomes a dimension with its
// points, text and style, and its block, then shown by nothing else, is not kept; any other (an
// ordinate dimension, or one whose points measure nothing) stays the reference to its block
// that shows its picture where it was drawn.
#include <cmath>

#include "dxf/read_importer.h"
#include "dxf/shared.h"

namespace qddxfin {

void Importer::DimStyleRecord()
{
    const Record& r = m_rec;
    QdDimStyle s;
    std::string name;
    double tick = 0;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 2: name = m_codec.Name(r.Str(g)); break;
        case 3: {
            // DIMPOST: "<>" stands for the value; what follows it is our suffix.
            std::string post = m_codec.Text(r.Str(g));
            const std::size_t at = post.find("<>");
            s.m_strSuffix = CString(at == std::string::npos ? post : post.substr(at + 2));
            break;
        }
        case 41: s.m_dArrowSize = L(r.Real(g)); break;
        case 42: s.m_dExtOffset = L(r.Real(g)); break;
        case 44: s.m_dExtExtension = L(r.Real(g)); break;
        case 140: s.m_dTextHeight = L(r.Real(g)); break;
        case 142: tick = r.Real(g); break;
        case 144: s.m_dMeasureScale = std::fabs(r.Real(g)); break;  // negative: paper space only
        case 147: s.m_dTextGap = L(std::fabs(r.Real(g))); break;     // negative: a box around
        case 271: s.m_nDecimals = static_cast<int>(r.Int(g)); break;
        default: break;
        }
    }
    if (name.empty())
        return;
    if (tick > 0)
        s.m_nArrowKind = kQdDimArrowTick;
    s.m_strName = CString(name);
    if (!s.Check().empty()) {
        // A value the host cannot draw with: the style of that name with Standard's values.
        s = QdDimStyle();
        s.m_strName = CString(name);
    }
    const std::string key = FoldKey(name);
    if (m_dimStyleIndex.count(key))
        return;
    m_dimStyleIndex.emplace(key, m_dimStyles.size());
    m_dimStyles.push_back(s);
    ++m_rep.kinds["DIMSTYLE"].read;
}

bool Importer::DimensionAsKind(ObjList& list, const Common& c, const std::string& blockName)
{
    const Record& r = m_rec;
    QdPoint p[7];  // groups 10 to 16
    int type = 0;
    double angle = 0;
    std::string text, given, style = "Standard";
    bool ours = false, haveGiven = false;
    for (const Group& g : r.groups) {
        if (g.code >= 1000) {
            if (g.code == qddxf::kXdataApp)
                ours = qddxf::IsOurApp(Tokenizer::Trim(r.Str(g)));
            else if (ours && g.code == qddxf::kDimTextOverride) {
                given = m_codec.Text(r.Str(g));
                haveGiven = true;
            }
            continue;
        }
        if (g.code >= 10 && g.code <= 16) {
            p[g.code - 10].x = r.Real(g);
        } else if (g.code >= 20 && g.code <= 26) {
            p[g.code - 20].y = r.Real(g);
        } else if (g.code == 70) {
            type = static_cast<int>(r.Int(g) & 0x0F);
        } else if (g.code == 50) {
            angle = r.Real(g);
        } else if (g.code == 1) {
            text = m_codec.Text(r.Str(g));
        } else if (g.code == 3) {
            style = m_codec.Name(r.Str(g));
        }
    }
    for (QdPoint& q : p)
        q = P(q.x, q.y);
    auto dim = std::make_unique<QdDimension>();
    QdDimension& d = *dim;
    switch (type) {
    case 0:
    case 1:
        d.m_nDimType = type == 0 ? kQdDimLinear : kQdDimAligned;
        d.m_pt1 = p[3];
        d.m_pt2 = p[4];
        d.m_ptLine = p[0];
        d.m_dAngle = type == 0 ? angle : 0;
        break;
    case 2:
        d.m_nDimType = kQdDimAngular;
        d.m_pt1 = p[3];
        d.m_pt2 = p[4];
        d.m_pt3 = p[5];
        d.m_pt4 = p[0];
        d.m_ptLine = p[6];
        break;
    case 3:
        d.m_nDimType = kQdDimDiameter;
        d.m_pt1 = QdPoint((p[0].x + p[5].x) / 2, (p[0].y + p[5].y) / 2);
        d.m_pt2 = p[5];
        d.m_ptLine = p[5];
        break;
    case 4:
        d.m_nDimType = kQdDimRadius;
        d.m_pt1 = p[0];
        d.m_pt2 = p[5];
        d.m_ptLine = p[5];
        break;
    case 5:
        d.m_nDimType = kQdDimAngular3;
        d.m_pt1 = p[5];
        d.m_pt2 = p[3];
        d.m_pt3 = p[4];
        d.m_ptLine = p[0];
        break;
    default:
        return false;  // ordinate: its block shows it
    }
    auto found = m_dimStyleIndex.find(FoldKey(style));
    if (found != m_dimStyleIndex.end())
        d.m_style = m_dimStyles[found->second];
    else if ((found = m_dimStyleIndex.find("STANDARD")) != m_dimStyleIndex.end())
        d.m_style = m_dimStyles[found->second];
    if (!d.Check().empty())
        return false;
    // The text: ours as given; another's unless it is the measurement as we show it.
    if (haveGiven)
        d.m_strText = CString(given);
    else if (!text.empty() && text != "<>" && text != d.GetShownText().str())
        d.m_strText = CString(text);
    Add(list, dim.release(), c, false);
    m_dimBlocks.insert(FoldKey(m_codec.Name(blockName)));
    Count("DIMENSION", false);
    return true;
}

void Importer::StoreDimStyles()
{
    for (const QdDimStyle& s : m_dimStyles)
        m_db.GetDimStyles().Set(s);
}

}  // namespace qddxfin
