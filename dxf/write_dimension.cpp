// DXF writer: dimensions. A dimension is a DIMENSION entity naming its dimension style and an
// anonymous block "*D<n>" that holds its picture (lines, SOLID arrows, a TEXT), the one
// QdDimension::GetPicture gives; the DIMSTYLE table holds the database's dimension styles and
// those the dimensions carry.
#include <cmath>

#include "dxf/write.h"
#include "host/qdkind.h"

namespace qddxf {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The DIMENSION type (group 70, without its flags) of a host dimension type.
int DxfDimType(int type)
{
    switch (type) {
    case kQdDimLinear: return 0;
    case kQdDimAligned: return 1;
    case kQdDimAngular: return 2;
    case kQdDimDiameter: return 3;
    case kQdDimRadius: return 4;
    default: return 5;  // kQdDimAngular3
    }
}

}  // namespace

void DxfWriter::NoteDimension(const QdObject& obj, NameTable& blocks)
{
    const auto* dim = dynamic_cast<const QdDimension*>(&obj);
    if (!dim || m_dimBlocks.count(dim))
        return;
    BlockOut& b = m_dimBlocks[dim];
    b.name = blocks.Take("*D" + std::to_string(m_dimOrder.size() + 1));
    b.record = m_out.NewHandle();
    b.begin = m_out.NewHandle();
    b.end = m_out.NewHandle();
    m_dimOrder.push_back(dim);
    NoteDimStyle(dim->m_style);
}

void DxfWriter::NoteDimStyle(const QdDimStyle& style)
{
    const std::string host = static_cast<const char*>(style.m_strName);
    if (m_dimStyleNames.count(host))
        return;
    const std::string name = m_codec.Encoded(host, DxfString::Name);
    m_dimStyleNames[host] = m_dimStyleTable.Take(name.empty() ? std::string("QD_DIMSTYLE") : name);
    m_dimStyles.push_back(style);
}

const std::string& DxfWriter::DimStyleName(const QdDimStyle& style) const
{
    return m_dimStyleNames.at(static_cast<const char*>(style.m_strName));
}

void DxfWriter::WriteDimStyle(const QdDimStyle& s, unsigned long handle, unsigned long textStyle)
{
    DxfStream& o = m_out;
    RecordHead("DIMSTYLE", kDimstyleTable, "AcDbDimStyleTableRecord", handle, 105);
    o.Str(2, DimStyleName(s));
    o.Int(70, 0);
    // DIMPOST: the suffix after the value ("<>" stands for it).
    if (!s.m_strSuffix.IsEmpty())
        o.Str(3, "<>" + m_codec.Encoded(static_cast<const char*>(s.m_strSuffix), DxfString::Text));
    o.Real(41, s.m_dArrowSize);   // DIMASZ
    o.Real(42, s.m_dExtOffset);   // DIMEXO
    o.Real(43, 3.75);             // DIMDLI, baseline spacing
    o.Real(44, s.m_dExtExtension);  // DIMEXE
    o.Real(140, s.m_dTextHeight);   // DIMTXT
    o.Real(141, 0.0);               // DIMCEN: no centre mark (our pictures draw none)
    o.Real(142, s.m_nArrowKind == kQdDimArrowTick ? s.m_dArrowSize : 0.0);  // DIMTSZ: ticks
    o.Real(143, 0.03937007874016);  // alternate units: inches per millimetre
    o.Real(144, s.m_dMeasureScale);  // DIMLFAC
    o.Real(147, s.m_dTextGap);       // DIMGAP
    o.Int(73, 0);                    // DIMTIH, DIMTOH: text aligned with the dimension line
    o.Int(74, 0);
    o.Int(77, 1);                    // DIMTAD: text above the dimension line
    o.Int(78, 8);
    o.Int(171, 3);
    o.Int(172, 1);
    o.Int(271, s.m_nDecimals);       // DIMDEC
    o.Int(272, s.m_nDecimals);
    o.Int(274, 3);
    o.Int(278, 46);                  // DIMDSEP: a full stop
    o.Int(283, 0);
    o.Int(284, 8);
    o.Hex(340, textStyle);
}

void DxfWriter::WriteDimStyles(unsigned long standardStyle)
{
    // Standard first (the one LEADER entities name, under its fixed handle), then the rest.
    DxfStream& o = m_out;
    TableHead("DIMSTYLE", kDimstyleTable, static_cast<int>(m_dimStyles.size()));
    o.Str(100, "AcDbDimStyleTable");
    o.Int(71, 0);
    for (std::size_t i = 0; i < m_dimStyles.size(); ++i)
        WriteDimStyle(m_dimStyles[i], i == 0 ? static_cast<unsigned long>(kDimStandard) : 0ul, standardStyle);
    o.Str(0, "ENDTAB");
}

void DxfWriter::NoteDimStyles()
{
    // Standard is the first style of every table; the database's own come first.
    m_dimStyleTable.Take("Standard");
    const QdDimStyleTable& table = m_db.GetDimStyles();
    const QdDimStyle* standard = table.Find("Standard");
    const std::string name = "Standard";
    m_dimStyleNames[name] = name;
    m_dimStyles.push_back(standard ? *standard : QdDimStyle());
    for (int i = 0; i < table.Count(); ++i)
        NoteDimStyle(table.At(i));
}

void DxfWriter::WriteDimBlockRecords()
{
    for (const QdDimension* d : m_dimOrder) {
        const BlockOut& b = m_dimBlocks.at(d);
        WriteBlockRecord(b.name, b.record, 0);
    }
}

void DxfWriter::WriteDimBlocks()
{
    for (const QdDimension* d : m_dimOrder) {
        const BlockOut& b = m_dimBlocks.at(d);
        WriteBlockBegin(b.name, b.begin, b.record, QdPoint(), false, 1);
        m_owner = b.record;
        QdDimPicture pic;
        d->GetPicture(pic);
        const EntityLook look = Look(*d, false);
        DxfStream& o = m_out;
        for (std::size_t i = 0; i + 1 < pic.lines.size(); i += 2) {
            Head("LINE", *d, look);
            o.Str(100, "AcDbLine");
            o.Point(10, pic.lines[i].x, pic.lines[i].y);
            o.Point(11, pic.lines[i + 1].x, pic.lines[i + 1].y);
        }
        for (std::size_t i = 0; i + 2 < pic.arrows.size(); i += 3) {
            // A SOLID's third and fourth corners are the same point for a triangle.
            Head("SOLID", *d, look);
            o.Str(100, "AcDbTrace");
            o.Point(10, pic.arrows[i].x, pic.arrows[i].y);
            o.Point(11, pic.arrows[i + 1].x, pic.arrows[i + 1].y);
            o.Point(12, pic.arrows[i + 2].x, pic.arrows[i + 2].y);
            o.Point(13, pic.arrows[i + 2].x, pic.arrows[i + 2].y);
        }
        if (!pic.text.IsEmpty())
            WriteTextLine(*d, false, pic.textBase, pic.textHeight, 2.0 * pic.textCharWidth / pic.textHeight,
                          pic.textAngle, static_cast<const char*>(pic.text), -1, m_standard);
        WriteBlockEnd(b.end, b.record, false);
    }
}

void DxfWriter::WriteDimension(const QdDimension& d, bool topLevel)
{
    auto b = m_dimBlocks.find(&d);
    QdDimPicture pic;
    if (b == m_dimBlocks.end() || !d.GetPicture(pic))
        return;  // (every writable dimension has its picture)
    double value = 0;
    d.Measure(value);
    const bool angular = d.m_nDimType == kQdDimAngular || d.m_nDimType == kQdDimAngular3;
    // The text's middle: half its advance along the base line and half its height up.
    double c, s;
    QdCosSinDeg(pic.textAngle, c, s);
    const double adv = QdTextAdvance(pic.text, pic.textCharWidth);
    const QdPoint mid(pic.textBase.x + c * adv / 2 - s * pic.textHeight / 2,
                      pic.textBase.y + s * adv / 2 + c * pic.textHeight / 2);
    // Group 10: on the dimension line at the second extension line (linear, aligned), the
    // centre (radius), the far end of the diameter, the second line's end (angular) or the arc's
    // point (three-point angular).
    QdPoint def = d.m_pt2;
    switch (d.m_nDimType) {
    case kQdDimLinear:
    case kQdDimAligned: {
        double ux = 0, uy = 0;
        if (d.m_nDimType == kQdDimLinear) {
            QdCosSinDeg(d.m_dAngle, ux, uy);
        } else {
            const double l = std::hypot(d.m_pt2.x - d.m_pt1.x, d.m_pt2.y - d.m_pt1.y);
            ux = (d.m_pt2.x - d.m_pt1.x) / l;
            uy = (d.m_pt2.y - d.m_pt1.y) / l;
        }
        // The foot of the second point on the dimension line (normal n = (-uy, ux)).
        const double k = (d.m_ptLine.x - d.m_pt2.x) * -uy + (d.m_ptLine.y - d.m_pt2.y) * ux;
        def = QdPoint(d.m_pt2.x - uy * k, d.m_pt2.y + ux * k);
        break;
    }
    case kQdDimRadius: def = d.m_pt1; break;
    case kQdDimDiameter: def = QdPoint(2 * d.m_pt1.x - d.m_pt2.x, 2 * d.m_pt1.y - d.m_pt2.y); break;
    case kQdDimAngular: def = d.m_pt4; break;
    default: def = d.m_ptLine; break;
    }
    DxfStream& o = m_out;
    Head("DIMENSION", d, Look(d, topLevel));
    o.Str(100, "AcDbDimension");
    o.Str(2, b->second.name);
    o.Point(10, def.x, def.y);
    o.Point(11, mid.x, mid.y);
    o.Int(70, DxfDimType(d.m_nDimType) | 32);  // the block belongs to this dimension alone
    o.Int(71, 5);                              // the text attached at its middle
    o.Str(1, m_codec.Encoded(static_cast<const char*>(pic.text), DxfString::Text));
    o.Real(42, angular ? value * kPi / 180 : value);
    o.Real(53, QdNorm360(pic.textAngle));
    o.Str(3, DimStyleName(d.m_style));
    switch (d.m_nDimType) {
    case kQdDimLinear:
    case kQdDimAligned:
        o.Str(100, "AcDbAlignedDimension");
        o.Point(13, d.m_pt1.x, d.m_pt1.y);
        o.Point(14, d.m_pt2.x, d.m_pt2.y);
        if (d.m_nDimType == kQdDimLinear) {
            o.Real(50, d.m_dAngle);
            o.Str(100, "AcDbRotatedDimension");
        }
        break;
    case kQdDimRadius:
    case kQdDimDiameter:
        o.Str(100, d.m_nDimType == kQdDimRadius ? "AcDbRadialDimension" : "AcDbDiametricDimension");
        o.Point(15, d.m_pt2.x, d.m_pt2.y);
        o.Real(40, 0.0);
        break;
    case kQdDimAngular:
        o.Str(100, "AcDb2LineAngularDimension");
        o.Point(13, d.m_pt1.x, d.m_pt1.y);
        o.Point(14, d.m_pt2.x, d.m_pt2.y);
        o.Point(15, d.m_pt3.x, d.m_pt3.y);
        o.Point(16, d.m_ptLine.x, d.m_ptLine.y);
        break;
    default:
        o.Str(100, "AcDb3PointAngularDimension");
        o.Point(13, d.m_pt2.x, d.m_pt2.y);
        o.Point(14, d.m_pt3.x, d.m_pt3.y);
        o.Point(15, d.m_pt1.x, d.m_pt1.y);
        break;
    }
    // What the groups above do not keep exactly: the text as given ("<>" and all).
    if (!d.m_strText.IsEmpty()) {
        o.Str(kXdataApp, kAppName);
        o.Str(kDimTextOverride, m_codec.Encoded(static_cast<const char*>(d.m_strText), DxfString::Text));
    }
}

}  // namespace qddxf
