// The DXF writer's frame: header, classes, tables, the block frames and the objects section,
// with every owner handle naming its owner (the tables their table, the layouts their
// dictionary, the dictionaries theirs), as DXF 2000 and later require.
//
// The versions differ in what the frame says, not in what it holds (every version from R2000 on
// takes the same tables, blocks and objects): $ACADVER; $DWGCODEPAGE ANSI_936 in R2000, whose
// texts are GBK, and ANSI_1252 in the UTF-8 files of R2007 and later, as CAD programs and ezdxf
// write them (their texts are UTF-8 whatever it says, but ezdxf's recovering reader, for one,
// takes a file without a code page for code page 1252 throughout); the instance count (group
// 91) of each class, which the CLASSES section has from R2004 on.
#include "dxf/write.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qddxf {

const char* const kStandardFont = "simsun.ttf";
const char* const kStandardBigFont = "gbcbig.shx";

namespace {

struct VersionInfo {
    QdDxfVersion version;
    const char* name;     // as QdDxfVersionName gives it
    const char* acadver;  // $ACADVER
};
const VersionInfo kVersions[] = {
    {QdDxfVersion::R2000, "R2000", "AC1015"}, {QdDxfVersion::R2007, "R2007", "AC1021"},
    {QdDxfVersion::R2010, "R2010", "AC1024"}, {QdDxfVersion::R2013, "R2013", "AC1027"},
    {QdDxfVersion::R2018, "R2018", "AC1032"},
};

const VersionInfo* FindVersion(QdDxfVersion version)
{
    for (const VersionInfo& v : kVersions)
        if (v.version == version)
            return &v;
    return nullptr;
}

// True unless the font is a TrueType or OpenType one: SHX fonts (named with .shx or with no
// extension) take their double-byte characters from a big font.
bool TakesBigFont(const std::string& font)
{
    const std::size_t dot = font.find_last_of('.');
    if (dot == std::string::npos)
        return true;
    std::string ext = font.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext != "ttf" && ext != "ttc" && ext != "otf";
}

// The groups that open a BLOCK and an ENDBLK alike: the type, the handle, the owning block
// record, paper space when paper, and layer 0.
void BlockEntityHead(DxfStream& o, const char* type, unsigned long handle, unsigned long record, bool paper)
{
    o.Str(0, type);
    o.Hex(5, handle);
    o.Hex(330, record);
    o.Str(100, "AcDbEntity");
    if (paper)
        o.Int(67, 1);
    o.Str(8, "0");
}

}  // namespace

void DxfWriter::WriteHeader()
{
    DxfStream& o = m_out;
    o.Str(999, kWriterComment);
    o.Str(0, "SECTION");
    o.Str(2, "HEADER");
    o.Str(9, "$ACADVER");
    o.Str(1, FindVersion(m_opt.eDxfVersion)->acadver);
    o.Str(9, "$DWGCODEPAGE");
    o.Str(3, m_utf8 ? "ANSI_1252" : "ANSI_936");
    o.Str(9, "$HANDSEED");
    o.HexPlaceholder(5);
    o.Str(9, "$INSBASE");
    o.Point(10, 0.0, 0.0);
    const QdRect ext = m_hasExtents ? m_extents : QdRect(0, 0, 0, 0);
    o.Str(9, "$EXTMIN");
    o.Point(10, ext.x1, ext.y1);
    o.Str(9, "$EXTMAX");
    o.Point(10, ext.x2, ext.y2);
    o.Str(9, "$LTSCALE");
    o.Real(40, 1.0);
    o.Str(9, "$TEXTSTYLE");
    o.Str(7, m_standard);
    o.Str(9, "$CLAYER");
    const QdLayer* current = m_db.FindLayer(static_cast<unsigned int>(m_db.GetCurrentLayer()));
    o.Str(8, current && !LayerWritten(*current) ? m_zero : LayerName(static_cast<unsigned int>(m_db.GetCurrentLayer())));
    // Millimetres, metric.
    o.Str(9, "$INSUNITS");
    o.Int(70, 4);
    o.Str(9, "$MEASUREMENT");
    o.Int(70, 1);
    // Points as a "+" whose arms span 0.4 % of the view, as the picture writers draw them (a
    // negative size is a part of the view in percent).
    o.Str(9, "$PDMODE");
    o.Int(70, 2);
    o.Str(9, "$PDSIZE");
    o.Real(40, -0.4);
    o.Str(0, "ENDSEC");
}

void DxfWriter::WriteClasses()
{
    DxfStream& o = m_out;
    o.Str(0, "SECTION");
    o.Str(2, "CLASSES");
    struct Cls {
        const char* dxf;
        const char* cpp;
        int flags;
        int entity;
        std::size_t count;  // instances in the file
    };
    const Cls kClasses[] = {
        {"IMAGE", "AcDbRasterImage", 127, 1, m_imageCount},
        {"IMAGEDEF", "AcDbRasterImageDef", 0, 0, m_imageDefs.size()},
        {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0, m_imageCount},
    };
    for (const Cls& k : kClasses) {
        o.Str(0, "CLASS");
        o.Str(1, k.dxf);
        o.Str(2, k.cpp);
        o.Str(3, "ISM");
        o.Int(90, k.flags);
        if (m_opt.eDxfVersion != QdDxfVersion::R2000)
            o.Int(91, static_cast<long>(k.count));
        o.Int(280, 0);
        o.Int(281, k.entity);
    }
    o.Str(0, "ENDSEC");
}

void DxfWriter::TableHead(const char* name, unsigned long handle, int count)
{
    m_out.Str(0, "TABLE");
    m_out.Str(2, name);
    m_out.Hex(5, handle);
    m_out.Hex(330, 0);
    m_out.Str(100, "AcDbSymbolTable");
    m_out.Int(70, count);
}

void DxfWriter::RecordHead(const char* type, unsigned long owner, const char* subclass, unsigned long handle,
                           int handleCode)
{
    m_out.Str(0, type);
    m_out.Hex(handleCode, handle ? handle : m_out.NewHandle());
    m_out.Hex(330, owner);
    m_out.Str(100, "AcDbSymbolTableRecord");
    m_out.Str(100, subclass);
}

void DxfWriter::WriteLinetype(const char* name, const char* description, const double* elements, int count,
                              double length)
{
    RecordHead("LTYPE", kLtypeTable, "AcDbLinetypeTableRecord");
    m_out.Str(2, name);
    m_out.Int(70, 0);
    m_out.Str(3, description);
    m_out.Int(72, 65);
    m_out.Int(73, count);
    m_out.Real(40, length);
    for (int i = 0; i < count; ++i) {
        m_out.Real(49, elements[i]);
        m_out.Int(74, 0);
    }
}

void DxfWriter::WriteLayer(const std::string& name, int flags, int color, int rgb, const QdLayer* host)
{
    RecordHead("LAYER", kLayerTable, "AcDbLayerTableRecord");
    m_out.Str(2, name);
    m_out.Int(70, flags);
    m_out.Int(62, color);
    if (rgb >= 0)
        m_out.Int(420, rgb);
    const QdLinePattern* pattern = host ? QdFindLinePattern(host->GetLineStyle()) : nullptr;
    m_out.Str(6, pattern ? pattern->name : kContinuous);
    m_out.Int(290, !host || host->IsPlotted() ? 1 : 0);
    const int weight = host ? host->GetLineweight() : QD_LAYER_DEFAULT_WEIGHT;
    m_out.Int(370, weight >= 0 ? weight : -3);
    if (host) {
        m_out.Str(kXdataApp, kAppName);
        m_out.Int(kLayerFrozen, host->IsFrozen() ? 1 : 0);
        m_out.Int(kLayerFrozen, host->IsCadFrozen() ? 1 : 0);
    }
}

void DxfWriter::WriteStyle(const std::string& name, double height, double factor, const std::string& font,
                           const char* bigFont)
{
    RecordHead("STYLE", kStyleTable, "AcDbTextStyleTableRecord");
    m_out.Str(2, name);
    m_out.Int(70, 0);
    m_out.Real(40, QdFinite(height) && height > 0.0 ? height : 0.0);
    m_out.Real(41, QdFinite(factor) && factor > 0.0 ? factor : 1.0);
    m_out.Real(50, 0.0);
    m_out.Int(71, 0);
    m_out.Real(42, QdFinite(height) && height > 0.0 ? height : 2.5);
    m_out.Str(3, font);
    m_out.Str(4, bigFont);
}

void DxfWriter::WriteBlockRecord(const std::string& name, unsigned long handle, unsigned long layout)
{
    RecordHead("BLOCK_RECORD", kBlockRecordTable, "AcDbBlockTableRecord", handle);
    m_out.Str(2, name);
    m_out.Hex(340, layout);
    m_out.Int(70, 0);
    m_out.Int(280, 1);
    m_out.Int(281, 0);
}

void DxfWriter::WriteTables()
{
    DxfStream& o = m_out;
    o.Str(0, "SECTION");
    o.Str(2, "TABLES");

    // The active viewport, on the drawing's extents.
    TableHead("VPORT", kVportTable, 1);
    RecordHead("VPORT", kVportTable, "AcDbViewportTableRecord", kVportActive);
    o.Str(2, "*ACTIVE");
    o.Int(70, 0);
    const QdRect ext = m_hasExtents ? m_extents : QdRect(0, 0, 100, 100);
    const double height = std::max(ext.Height(), ext.Width() / 1.5);
    o.Real(10, 0.0);
    o.Real(20, 0.0);
    o.Real(11, 1.0);
    o.Real(21, 1.0);
    o.Real(12, ext.x1 / 2 + ext.x2 / 2);
    o.Real(22, ext.y1 / 2 + ext.y2 / 2);
    const double viewHeight = height * 1.05;  // a little margin; huge extents may overflow
    o.Real(40, std::isfinite(viewHeight) && viewHeight > 0.0 ? viewHeight : 100.0);
    o.Real(41, 1.5);
    o.Str(0, "ENDTAB");

    // Linetypes: the two pseudo types, CONTINUOUS, and the patterns of the host's line styles
    // (the picture writers draw the same ones).
    TableHead("LTYPE", kLtypeTable, 3 + kQdLinePatternCount);
    WriteLinetype(kByBlock, "", nullptr, 0, 0.0);
    WriteLinetype(kByLayer, "", nullptr, 0, 0.0);
    WriteLinetype(kContinuous, "Solid line", nullptr, 0, 0.0);
    for (const QdLinePattern& p : kQdLinePatterns)
        WriteLinetype(p.name, p.description, p.elements, p.count, p.Length());
    o.Str(0, "ENDTAB");

    // Layers. Off: the colour negated and frozen (bit 1), for readers that ignore the negated
    // colour; frozen as CAD means it: frozen; host frozen: locked (bit 4).
    int count = static_cast<int>(m_missingLayers.size()) + (m_addLayerZero ? 1 : 0);
    for (int i = 0; i < m_db.GetLayerCount(); ++i)
        count += LayerWritten(*m_db.GetLayerAt(i)) ? 1 : 0;
    TableHead("LAYER", kLayerTable, count);
    if (m_addLayerZero)
        WriteLayer("0", 0, 7, -1, nullptr);
    for (int i = 0; i < m_db.GetLayerCount(); ++i) {
        const QdLayer* layer = m_db.GetLayerAt(i);
        if (!LayerWritten(*layer))
            continue;
        const int color = layer->GetColor();
        const int rgb = QdIsTrueColor(color) ? static_cast<int>(QdColorToRgb(color)) : -1;
        int index = QdColorToDxfIndex(color);
        if (index < 1 || index > 255)
            index = QD_COLOR_DEFAULT;
        const bool off = layer->IsOff() != 0;
        const int flags = (layer->IsFrozen() ? 4 : 0) | (layer->IsCadFrozen() || off ? 1 : 0);
        WriteLayer(m_layerNames[layer->GetID()], flags, off ? -index : index, rgb, layer);
    }
    for (unsigned int id : m_missingLayers)
        WriteLayer(m_layerNames[id], 1, -7, -1, nullptr);
    o.Str(0, "ENDTAB");

    // Text styles. Standard, and a style that names no font, take the Chinese font (with the
    // Chinese big font, for readers that substitute an SHX font); a style of an SHX font takes
    // the Chinese big font, from which SHX readers take double-byte characters.
    TableHead("STYLE", kStyleTable, m_db.GetWordStyleCount() + (m_hostStandard ? 0 : 1));
    unsigned long standardHandle = 0;
    if (!m_hostStandard) {
        standardHandle = o.NextHandle();
        WriteStyle("Standard", 0.0, 1.0, kStandardFont, kStandardBigFont);
    }
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const CWordStyle* ws = m_db.GetWordStyleAt(i);
        const std::string& name = m_styleNames[ws->GetID()];
        std::string font = m_codec.Encoded(static_cast<const char*>(ws->GetFont()), DxfString::Name);
        const bool standard = !standardHandle && name == m_standard;
        if (standard)
            standardHandle = o.NextHandle();
        const bool named = !font.empty();
        WriteStyle(name, ws->GetHeight(), ws->GetWFactor(), named ? font : kStandardFont,
                   !named || TakesBigFont(font) ? kStandardBigFont : "");
    }
    o.Str(0, "ENDTAB");

    TableHead("VIEW", kViewTable, 0);
    o.Str(0, "ENDTAB");
    TableHead("UCS", kUcsTable, 0);
    o.Str(0, "ENDTAB");

    TableHead("APPID", kAppidTable, 2);
    for (unsigned long h : {kAppidAcad, kAppidRadevad}) {
        RecordHead("APPID", kAppidTable, "AcDbRegAppTableRecord", h);
        o.Str(2, h == kAppidAcad ? std::string_view("ACAD") : kAppName);
        o.Int(70, 0);
    }
    o.Str(0, "ENDTAB");

    WriteDimStyles(standardHandle);

    TableHead("BLOCK_RECORD", kBlockRecordTable, 2 + static_cast<int>(m_blocks.size() + m_dimOrder.size()));
    WriteBlockRecord("*Model_Space", kModelRecord, kModelLayout);
    WriteBlockRecord("*Paper_Space", kPaperRecord, kPaperLayout);
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const BlockOut& b = m_blocks[m_db.GetBlockDefAt(i)->GetID()];
        WriteBlockRecord(b.name, b.record, 0);
    }
    for (std::uint32_t id : m_missingBlocks)
        WriteBlockRecord(m_blocks[id].name, m_blocks[id].record, 0);
    WriteDimBlockRecords();
    o.Str(0, "ENDTAB");
    o.Str(0, "ENDSEC");
}

void DxfWriter::WriteBlockBegin(const std::string& name, unsigned long handle, unsigned long record,
                                const QdPoint& base, bool paper, int flags)
{
    DxfStream& o = m_out;
    BlockEntityHead(o, "BLOCK", handle, record, paper);
    o.Str(100, "AcDbBlockBegin");
    o.Str(2, name);
    o.Int(70, flags);
    o.Point(10, base.x, base.y);
    o.Str(3, name);
    o.Str(1, "");
}

void DxfWriter::WriteBlockEnd(unsigned long handle, unsigned long record, bool paper)
{
    BlockEntityHead(m_out, "ENDBLK", handle, record, paper);
    m_out.Str(100, "AcDbBlockEnd");
}

void DxfWriter::WriteBlocks()
{
    m_out.Str(0, "SECTION");
    m_out.Str(2, "BLOCKS");
    WriteBlockBegin("*Model_Space", kModelBlock, kModelRecord, QdPoint(), false);
    WriteBlockEnd(kModelEnd, kModelRecord, false);
    WriteBlockBegin("*Paper_Space", kPaperBlock, kPaperRecord, QdPoint(), true);
    WriteBlockEnd(kPaperEnd, kPaperRecord, true);
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = m_db.GetBlockDefAt(i);
        const BlockOut& b = m_blocks[def->GetID()];
        QdPoint base = def->GetBasePt();
        if (!QdFinite(base))
            base = QdPoint();
        WriteBlockBegin(b.name, b.begin, b.record, base, false);
        m_owner = b.record;
        WriteAttDefs(*def);
        for (int k = 0; k < def->GetObjectCount(); ++k) {
            const QdObject* obj = def->GetObjectAt(k);
            if (obj && !m_cycleRefs.count({def->GetID(), obj}))
                WriteEntity(*obj, false);
        }
        WriteBlockEnd(b.end, b.record, false);
    }
    for (std::uint32_t id : m_missingBlocks) {
        const BlockOut& b = m_blocks[id];
        WriteBlockBegin(b.name, b.begin, b.record, QdPoint(), false);
        WriteBlockEnd(b.end, b.record, false);
    }
    WriteDimBlocks();
    m_out.Str(0, "ENDSEC");
}

void DxfWriter::WriteLayout(const char* name, unsigned long handle, unsigned long record, int order)
{
    DxfStream& o = m_out;
    o.Str(0, "LAYOUT");
    o.Hex(5, handle);
    o.Str(102, "{ACAD_REACTORS");
    o.Hex(330, kLayoutDict);
    o.Str(102, "}");
    o.Hex(330, kLayoutDict);
    o.Str(100, "AcDbPlotSettings");
    o.Str(1, "");
    o.Str(2, "none_device");
    o.Str(4, "");
    o.Str(6, "");
    for (int code = 40; code <= 47; ++code)
        o.Real(code, 0.0);
    o.Real(48, 0.0);
    o.Real(49, 0.0);
    o.Real(140, 0.0);
    o.Real(141, 0.0);
    o.Real(142, 1.0);
    o.Real(143, 1.0);
    o.Int(70, 688);
    o.Int(72, 1);  // millimetres
    o.Int(73, 0);
    o.Int(74, 5);
    o.Str(7, "");
    o.Int(75, 16);
    o.Int(76, 0);
    o.Int(77, 2);
    o.Int(78, 300);
    o.Real(147, 1.0);
    o.Real(148, 0.0);
    o.Real(149, 0.0);
    o.Str(100, "AcDbLayout");
    o.Str(1, name);
    o.Int(70, 1);
    o.Int(71, order);
    o.Real(10, 0.0);
    o.Real(20, 0.0);
    o.Real(11, 420.0);
    o.Real(21, 297.0);
    o.Point(12, 0.0, 0.0);
    o.Point(14, 0.0, 0.0);
    o.Point(15, 0.0, 0.0);
    o.Real(146, 0.0);
    o.Point(13, 0.0, 0.0);
    o.Real(16, 1.0);
    o.Real(26, 0.0);
    o.Real(36, 0.0);
    o.Real(17, 0.0);
    o.Real(27, 1.0);
    o.Real(37, 0.0);
    o.Int(76, 0);
    o.Hex(330, record);
}

void DxfWriter::WriteObjects()
{
    DxfStream& o = m_out;
    const bool images = !m_imageDefs.empty();
    o.Str(0, "SECTION");
    o.Str(2, "OBJECTS");
    auto dictionary = [&](unsigned long handle, unsigned long owner) {
        o.Str(0, "DICTIONARY");
        o.Hex(5, handle);
        if (owner) {
            o.Str(102, "{ACAD_REACTORS");
            o.Hex(330, owner);
            o.Str(102, "}");
        }
        o.Hex(330, owner);
        o.Str(100, "AcDbDictionary");
        o.Int(281, 1);
    };
    // One entry of the dictionary just begun: its name and the handle of what it names.
    auto entry = [&](const std::string& name, unsigned long handle) {
        o.Str(3, name);
        o.Hex(350, handle);
    };
    dictionary(kRootDict, 0);
    entry("ACAD_GROUP", kGroupDict);
    if (images)
        entry("ACAD_IMAGE_DICT", kImageDict);
    entry("ACAD_LAYOUT", kLayoutDict);
    dictionary(kGroupDict, kRootDict);
    dictionary(kLayoutDict, kRootDict);
    entry("Layout1", kPaperLayout);
    entry("Model", kModelLayout);
    WriteLayout("Model", kModelLayout, kModelRecord, 0);
    WriteLayout("Layout1", kPaperLayout, kPaperRecord, 1);
    if (images) {
        dictionary(kImageDict, kRootDict);
        for (const ImageDef& def : m_imageDefs)
            entry(def.name, def.handle);
        for (const ImageDef& def : m_imageDefs) {
            o.Str(0, "IMAGEDEF");
            o.Hex(5, def.handle);
            o.Str(102, "{ACAD_REACTORS");
            o.Hex(330, kImageDict);
            for (const auto& r : def.reactors)
                o.Hex(330, r.first);
            o.Str(102, "}");
            o.Hex(330, kImageDict);
            o.Str(100, "AcDbRasterImageDef");
            o.Int(90, 0);
            o.Str(1, def.file);
            o.Real(10, static_cast<double>(def.width));
            o.Real(20, static_cast<double>(def.height));
            o.Real(11, 1.0);
            o.Real(21, 1.0);
            o.Int(280, 1);
            o.Int(281, 0);
            for (const auto& r : def.reactors) {
                o.Str(0, "IMAGEDEF_REACTOR");
                o.Hex(5, r.first);
                o.Hex(330, r.second);
                o.Str(100, "AcDbRasterImageDefReactor");
                o.Int(90, 2);
                o.Hex(330, r.second);
            }
        }
    }
    o.Str(0, "ENDSEC");
}

}  // namespace qddxf

const char* QdDxfVersionName(QdDxfVersion version)
{
    const qddxf::VersionInfo* v = qddxf::FindVersion(version);
    return v ? v->name : nullptr;
}

int QdDxfVersionFromName(const char* name, QdDxfVersion& version)
{
    if (!name)
        return 0;
    for (const qddxf::VersionInfo& v : qddxf::kVersions)
        if (::strcasecmp(name, v.name) == 0 || std::strcmp(name, v.name + 1) == 0) {
            version = v.version;
            return 1;
        }
    return 0;
}
