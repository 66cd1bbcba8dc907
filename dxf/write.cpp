// The DXF writer: a host database as a DXF file of R2000 (AC1015, GBK) or R2007 (AC1021, the
// default), R2010, R2013 or R2018 (UTF-8), every group written by us (dxf/write_stream.h) and
// streamed to the file as it is made.
//
// This file maps the host's entities and names; dxf/write_frame.cpp writes the frame around
// them (header, classes, tables, block frames, objects), so that every owner handle of the file
// names its owner and ezdxf's audit finds nothing to fix; dxf/write_text.cpp writes the strings,
// dxf/write_pictures.cpp the pictures beside the file.
//
// The mapping, for a reader of the file:
// - Header: $DWGCODEPAGE ANSI_936 in R2000 (texts are GBK; the UTF-8 versions say ANSI_1252,
//   as CAD programs write them), $INSUNITS 4 and $MEASUREMENT 1 (a drawing unit is a
//   millimetre), $PDMODE 2 and $PDSIZE -0.4 (a point is a "+" of 0.4 % of the view's size, as
//   the picture writers draw it), the extents, the real handle seed.
// - Texts and names are GBK bytes in R2000 and UTF-8 in the later versions. Bytes that are not
//   GBK (a lead byte without its trail byte, a pair that names no character) become '?'; a
//   \U+XXXX escape in a host string (a character GBK lacks) is that character in UTF-8 and stays
//   the escape in GBK. In texts, control characters take DXF's caret form (^J for a line feed)
//   and a caret is written "^ ", so that it reads back as a caret and not as the start of one.
//   Names of layers, blocks and styles keep their characters; characters DXF refuses in names
//   (<>/\":;?*|=,` and control characters) become '_', and names that DXF would take as the same
//   (ASCII case folded) get a suffix "_2", "_3", ... An empty name becomes QD_LAYER_<id>,
//   QD_BLOCK_<id> or QD_STYLE_<id>.
// - What is written: everything, or, with bDxfOmitHidden, only what is shown (QdIsEntityShown,
//   the test the picture writers draw by): hidden entities, entities on layers that are off or
//   missing, and the layers that are off (but "0") are then left out, in block definitions too.
// - Layers: name, colour (group 62, negated when the layer is off, and 420 for a true colour),
//   linetype (group 6, the pattern of the layer's line style), plot flag (290) and lineweight
//   (370, -3 for the default), each exactly as the host layer has it. Group 70: bit 1 when the
//   layer is frozen as CAD means it, and also when it is off: many readers (LibreCAD) ignore
//   the negated colour, and all of them hide a frozen layer. The host's frozen flag (the layer
//   is shown and closed to drawing) is DXF's locked flag (bit 4). So that nothing of the host's
//   state is lost, every host layer carries extended data of application RADEVAD: 1070 its
//   frozen flag, then 1070 whether it is frozen as CAD means it (1 yes, 0 no); a reader thus
//   tells an off layer from a frozen one, and the host's layers from those the writer adds.
//   Layer "0", which DXF requires, is added
//   when the drawing has none. An entity whose layer does not exist is put on a layer
//   QD_LAYER_<id> that is off (and frozen), so that it stays hidden as it is in the host and is
//   not lost. These two layers are no host layers and carry no extended data.
// - Colours: QdColorToDxfIndex (group 62); a true colour also as group 420; an entity the
//   display given in the options highlights, in its highlight colour.
// - Line widths: 0 (or less) is the default lineweight (group 370 = -3); a width w >= 1 is the
//   standard DXF lineweight nearest to QdLineWidthMm(w) (w tenths of a millimetre).
// - Line styles of curves: 1 CONTINUOUS, 2 DASHED (dash 6, gap 3), 3 DASHDOT (dash 8, gap 2.5,
//   dot, gap 2.5), 4 DOT (dot, gap 2), other values CONTINUOUS; the patterns are in drawing
//   units, a dot a dash of length 0, and are the ones the SVG, PDF and PNG writers draw
//   (kQdLinePatterns). The line scale is the entity's linetype scale (group 48; $LTSCALE is 1).
//   Other entities use BYLAYER.
// - Circles: CIRCLE when the circle is drawn whole, else ARC from the start angle to start +
//   sweep (degrees, both in [0, 360)); an arc of sweep 0 or a radius of 0 or less shows a single
//   point and is written as POINT.
// - Texts: TEXT at the base point (left, on the base line), height (group 40), rotation (group
//   50, degrees), style (group 7: the text's word style, Standard when it has none or its style
//   is missing) and width factor (group 41) = 2 x character width / height: a host text gives a
//   double-byte character twice the character width, and a CJK glyph is as wide as its height at
//   factor 1, so the text fills the host's box (a height of 0 gives factor 1). The word styles
//   are the STYLE table: fixed height (0: texts give theirs), width factor, font. Standard and
//   a style that names no font take kStandardFont (SimSun, TrueType) with the big font
//   kStandardBigFont (gbcbig.shx); a style of an SHX font takes that big font too, from which
//   SHX readers take the Chinese characters. A TrueType font takes no big font.
//   A text of more than kDxfStringChars (250) characters as written, more than CAD takes in a
//   TEXT (255 at most) and in one line of most readers, is an MTEXT instead: attached at its
//   bottom left (the base line's start), unwrapped, turned by its direction vector, its width
//   factor as MTEXT's inline code \W<factor>; and its text in chunks of at most 250 characters
//   (groups 3, then the rest in group 1), cut between characters and escapes, with MTEXT's own
//   codes escaped (\\, \{, \}). So no line of the file is longer than 250 characters (1,000
//   bytes of UTF-8 at most), and readers that join the chunks, ezdxf and ours among them, read the text whole.
// - Points: POINT, with extended data of application RADEVAD: 1071 type, 1071 value, 1040 real,
//   1071 flag word, so that nothing of the point is lost.
// - Leaders: LEADER through first, second, further and end points (straight, no arrowhead,
//   created without annotation: the host draws the path alone) in the entity's colour, and each
//   non-empty text line as a TEXT of its own at its place at the end point (QdSymbl's layout:
//   line i at end - (0, 1.5 i h), width factor 2 x 0.7 = 1.4) in the second colour, with
//   extended data of application RADEVAD: 1070 the line's index, by which a reader gives the
//   line back to the leader (dxf/shared.h). A symbol that is not a leader is an LWPOLYLINE with
//   the same texts, unmarked.
// - Images: IMAGE with insertion at the picture's bottom-left corner and u/v vectors of one
//   pixel (from CQdImage::GetPictureMap, so rotation and mirroring are kept), size in pixels, and
//   an IMAGEDEF (one per picture: file name, pixel size and pixels) in ACAD_IMAGE_DICT, with an
//   IMAGEDEF_REACTOR per IMAGE. The IMAGEDEF names the PNG file written beside the DXF
//   (dxf/write_pictures.cpp) by its file name alone; a picture that is not loaded is written as
//   1 x 1 pixel covering its frame, its IMAGEDEF naming the file as the host has it.
// - Block definitions: BLOCK with base point and all its entities; references: INSERT with
//   insertion point, x and y scale and rotation (degrees). A reference to a missing definition
//   inserts an empty block QD_MISSING_<id> (it shows nothing, as in the host). A reference inside
//   a definition that would close a cycle of definitions is left out (DXF forbids such cycles;
//   the host shows nothing of them beyond its nesting limit).
// - Polylines, ellipses and splines: LWPOLYLINE, ELLIPSE and SPLINE (dxf/write_curves.cpp).
// - Hidden entities (visibility 0) carry group 60 = 1.
// - Entities with a coordinate or size that is not a finite number cannot be written and are
//   left out.
#include "dxf/write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "host/qdkind.h"
#include "platform/textcodec.h"

namespace qddxf {

// ---- Values ---------------------------------------------------------------------------------

namespace {

constexpr int kDxfByLayer = 256;  // colour index BYLAYER, group 62's default

double WidthFactor(double charWidth, double height)
{
    if (!(height > 0.0) || !QdFinite(charWidth) || !(charWidth > 0.0))
        return 1.0;
    return 2.0 * charWidth / height;
}

// The linetype and its scale of a curve; other entities draw BYLAYER at scale 1.
struct LineLook {
    const char* linetype = kByLayer;
    double scale = 1.0;
};

LineLook CurveLook(const QdCurve& curve)
{
    LineLook look;
    const QdLinePattern* pattern = QdFindLinePattern(curve.GetStyle());
    look.linetype = pattern ? pattern->name : kContinuous;
    double s = curve.GetLineScale();
    if (QdFinite(s) && s > 0.0)
        look.scale = s;
    return look;
}

// The definition a block reference names; nothing for the other kinds.
struct RefTarget {
    bool isRef;
    std::uint32_t id;
};
RefTarget RefTargetOf(const QdObject& obj)
{
    if (obj.GetKind() != QdKind::BlockRef)
        return {false, 0};
    return {true, static_cast<std::uint32_t>(static_cast<const QdBlockRef&>(obj).GetBlockDefID())};
}

// The image an entity is; null for the other kinds.
const CQdImage* ImageOf(const QdObject& obj)
{
    return obj.GetKind() == QdKind::Image ? &static_cast<const CQdImage&>(obj) : nullptr;
}

}  // namespace

// ---- The writer of one database ---------------------------------------------------------

DxfWriter::DxfWriter(const CQdDataManager& db, const QdExportOptions& opt, const std::string& target)
    : m_db(db), m_opt(opt), m_target(target), m_utf8(opt.eDxfVersion != QdDxfVersion::R2000), m_codec(m_utf8)
{
}

std::string DxfWriter::EntryName(const CTabEnt& entry, const char* unnamed)
{
    std::string name = m_codec.Encoded(static_cast<const char*>(entry.GetName()), DxfString::Name);
    return name.empty() ? unnamed + std::to_string(entry.GetID()) : name;
}

bool DxfWriter::Selected(const QdObject& obj) const
{
    return !m_opt.bDxfOmitHidden || QdIsEntityShown(m_db, obj);
}

bool DxfWriter::LayerWritten(const QdLayer& layer) const
{
    return !m_opt.bDxfOmitHidden || layer.IsShown() || m_layerNames.at(layer.GetID()) == "0";
}

bool DxfWriter::Prepare(std::string& error)
{
    if (!QdDxfVersionName(m_opt.eDxfVersion)) {
        error = "unknown DXF version";
        return false;
    }
    m_out.StartHandles(kFirstFreeHandle);

    // Layers.
    NameTable layers(m_utf8);
    for (int i = 0; i < m_db.GetLayerCount(); ++i) {
        const QdLayer* layer = m_db.GetLayerAt(i);
        const std::string name = layers.Take(EntryName(*layer, "QD_LAYER_"));
        if (name == "0")
            m_addLayerZero = false;
        m_layerNames[layer->GetID()] = name;
    }
    if (m_addLayerZero)
        layers.Take("0");
    std::set<unsigned int> missing;
    unsigned int lastLayer = 0;  // entities come in runs of one layer: the last one seen is known
    bool lastKnown = false;
    auto noteLayer = [&](const QdObject& obj) {
        if (lastKnown && obj.GetLayerID() == lastLayer)
            return;
        lastLayer = obj.GetLayerID();
        lastKnown = true;
        if (!m_db.FindLayer(obj.GetLayerID()) && missing.insert(obj.GetLayerID()).second) {
            m_missingLayers.push_back(obj.GetLayerID());
            m_layerNames[obj.GetLayerID()] = layers.Take("QD_LAYER_" + std::to_string(obj.GetLayerID()));
        }
    };

    // Word styles. A host style named Standard is DXF's Standard; else we add our own.
    NameTable styles(m_utf8);
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const std::string name = EntryName(*m_db.GetWordStyleAt(i), "QD_STYLE_");
        if (!m_hostStandard && FoldKey(name, m_utf8) == "STANDARD") {
            m_hostStandard = true;
            m_standard = name;
        }
    }
    styles.Take(m_standard);
    bool standardTaken = false;
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const CWordStyle* ws = m_db.GetWordStyleAt(i);
        m_writable = m_writable && QdFinite(ws->GetHeight()) && QdFinite(ws->GetWFactor());
        const std::string name = EntryName(*ws, "QD_STYLE_");
        bool isStandard = m_hostStandard && name == m_standard && !standardTaken;
        if (isStandard)
            standardTaken = true;
        m_styleNames[ws->GetID()] = isStandard ? name : styles.Take(name);
    }

    // Block definitions, each with its three handles.
    NameTable blocks(m_utf8);
    blocks.Take("*Model_Space");
    blocks.Take("*Paper_Space");
    auto addBlock = [&](std::uint32_t id, const std::string& name) {
        BlockOut& b = m_blocks[id];
        b.name = blocks.Take(name);
        b.record = m_out.NewHandle();
        b.begin = m_out.NewHandle();
        b.end = m_out.NewHandle();
    };
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = m_db.GetBlockDefAt(i);
        m_writable = m_writable && QdFinite(def->GetBasePt());
        addBlock(def->GetID(), EntryName(*def, "QD_BLOCK_"));
    }
    std::set<std::uint32_t> missingDefs;
    // What an entity that is written needs: its layer, the definition it references, its picture.
    auto note = [&](const QdObject& obj) {
        if (!Selected(obj))
            return;
        noteLayer(obj);
        const RefTarget ref = RefTargetOf(obj);
        if (ref.isRef && !m_db.FindBlockDef(ref.id) && missingDefs.insert(ref.id).second) {
            m_missingBlocks.push_back(ref.id);
            addBlock(ref.id, "QD_MISSING_" + std::to_string(ref.id));
        }
        if (const CQdImage* img = ImageOf(obj))
            if (QdExportEntityWritable(obj))
                NotePicture(*img);
        NoteDimension(obj, blocks);
    };
    NoteDimStyles();

    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = m_db.GetBlockDefAt(i);
        for (int k = 0; k < def->GetObjectCount(); ++k) {
            if (const QdObject* obj = def->GetObjectAt(k)) {
                m_writable = m_writable && QdExportEntityWritable(*obj);
                note(*obj);
            }
        }
    }
    m_db.ForEachEntity([&](QdObject* obj) {
        m_writable = m_writable && QdExportEntityWritable(*obj);
        note(*obj);
        if (Selected(*obj) && QdIsEntityShown(m_db, *obj)) {
            QdRect r = obj->GetRect();
            if (QdFinite(r)) {
                if (!m_hasExtents) {
                    m_extents = r;
                    m_hasExtents = true;
                } else {
                    m_extents.Include(r);
                }
            }
        }
    });
    FindCycles();
    // A drawing that cannot be written as the host holds it is refused with the entity named,
    // before anything is written (looked at on the walk above, which visits every entity anyway).
    if (!m_writable) {
        if (QdExportDrawingWritable(m_db, error))
            error = "the drawing holds a value that DXF cannot take";  // not found again
        return false;
    }
    return true;
}

// Marks the references inside definitions that would close a cycle of definitions.
void DxfWriter::FindCycles()
{
    enum { kNew, kOnPath, kDone };
    std::map<std::uint32_t, int> state;
    struct Frame {
        const QdBlockDef* def;
        int next;
    };
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* root = m_db.GetBlockDefAt(i);
        if (state[root->GetID()] != kNew)
            continue;
        std::vector<Frame> stack{{root, 0}};
        state[root->GetID()] = kOnPath;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= f.def->GetObjectCount()) {
                state[f.def->GetID()] = kDone;
                stack.pop_back();
                continue;
            }
            const QdObject* obj = f.def->GetObjectAt(f.next++);
            const RefTarget ref = obj ? RefTargetOf(*obj) : RefTarget{false, 0};
            if (!ref.isRef)
                continue;
            const std::uint32_t target = ref.id;
            const QdBlockDef* child = m_db.FindBlockDef(target);
            if (!child)
                continue;
            int& s = state[target];
            if (s == kOnPath) {
                m_cycleRefs.insert({f.def->GetID(), obj});
            } else if (s == kNew) {
                s = kOnPath;
                stack.push_back({child, 0});
            }
        }
    }
}

const std::string& DxfWriter::LayerName(unsigned int id) const
{
    if (m_lastLayerName && id == m_lastLayerId)
        return *m_lastLayerName;
    auto it = m_layerNames.find(id);
    const std::string& name = it != m_layerNames.end() ? it->second : m_zero;
    m_lastLayerId = id;
    m_lastLayerName = &name;
    return name;
}

const std::string& DxfWriter::StyleName(int wsid) const
{
    auto it = m_styleNames.find(static_cast<unsigned int>(wsid));
    return wsid != 0 && it != m_styleNames.end() ? it->second : m_standard;
}

EntityLook DxfWriter::Look(const QdObject& obj, bool topLevel, int colorOverride) const
{
    int color = colorOverride != -1 ? colorOverride : obj.GetColor();
    std::uint32_t hl = 0;
    if (topLevel && m_opt.pShow && m_opt.pShow->IsHighlighted(&obj, &hl))
        color = static_cast<int>(hl);
    const QdCurve* curve = QdAsCurve(obj);  // curves have their own line look
    const LineLook line = curve ? CurveLook(*curve) : LineLook();
    return EntityLook{&LayerName(obj.GetLayerID()),
                      line.linetype,
                      QdColorToDxfIndex(color),
                      QdIsTrueColor(color) ? static_cast<int>(QdColorToRgb(color)) : -1,
                      LineweightOfWidth(obj.GetWidth()),
                      line.scale};
}

// The groups every entity starts with: type, handle, owner, layer, visibility, linetype,
// colour, lineweight, linetype scale.
void DxfWriter::Head(const char* type, const QdObject& obj, const EntityLook& look)
{
    DxfStream& o = m_out;
    o.Str(0, type);
    o.Hex(5, o.NewHandle());
    o.Hex(330, m_owner);
    o.Str(100, "AcDbEntity");
    o.Str(8, *look.layer);
    if (obj.GetVisual() == 0)
        o.Int(60, 1);
    // Groups at DXF's default (BYLAYER linetype and colour, linetype scale 1) are left out.
    if (look.linetype[0] != 'B' || std::strcmp(look.linetype, kByLayer) != 0)
        o.Str(6, look.linetype);
    if (look.index != kDxfByLayer)
        o.Int(62, look.index);
    if (look.rgb >= 0)
        o.Int(420, look.rgb);
    o.Int(370, look.weight);
    if (look.scale != 1.0)
        o.Real(48, look.scale);
}

void DxfWriter::WriteEntities()
{
    m_out.Str(0, "SECTION");
    m_out.Str(2, "ENTITIES");
    m_owner = kModelRecord;
    m_db.ForEachEntity([this](QdObject* obj) { WriteEntity(*obj, true); });
    m_out.Str(0, "ENDSEC");
}

void DxfWriter::WriteTextLine(const QdObject& owner, bool topLevel, const QdPoint& at, double height,
                              double widthFactor, double angle, const std::string& text, int color,
                              const std::string& style, const QdSText* align)
{
    EntityLook look = Look(owner, topLevel, color);
    look.linetype = kByLayer;
    look.scale = 1.0;
    std::string value;
    if (m_codec.Encode(text, DxfString::Text, value) > kDxfStringChars) {
        // Longer than a TEXT takes: an MTEXT, whose text comes in chunks.
        WriteMText(owner, look, at, height, widthFactor, angle, text, style, MTextShape());
        m_out.Str(kXdataApp, kAppName);
        m_out.Int(kSingleLine, 1);
        return;
    }
    Head("TEXT", owner, look);
    m_out.Str(100, "AcDbText");
    m_out.Point(10, at.x, at.y);
    m_out.Real(40, height);
    m_out.Str(1, value);
    // Left on the base line unless a justification is given (groups 72 and 73 at their default,
    // 0, are left out).
    if (angle != 0.0)
        m_out.Real(50, angle);
    if (widthFactor != 1.0)
        m_out.Real(41, widthFactor);
    m_out.Str(7, style);
    const bool justified = align && QdTextAlignUsesPoint(align->GetHAlign(), align->GetVAlign());
    if (justified) {
        if (align->GetHAlign() != 0)
            m_out.Int(72, align->GetHAlign());
        m_out.Point(11, align->GetAlignPoint().x, align->GetAlignPoint().y);
    }
    m_out.Str(100, "AcDbText");
    if (justified && align->GetVAlign() != 0)
        m_out.Int(73, align->GetVAlign());
}

void DxfWriter::WriteMText(const QdObject& owner, const EntityLook& look, const QdPoint& at, double height,
                           double widthFactor, double angle, const std::string& text, const std::string& style,
                           const MTextShape& shape)
{
    // The text, its width factor first as MTEXT's own code (MTEXT has no group for it).
    std::string value;
    std::vector<std::size_t> starts;  // where each character or escape begins
    std::size_t left = 0;             // characters
    if (widthFactor != 1.0) {
        char factor[32];
        const auto r = std::to_chars(factor, factor + sizeof factor, widthFactor);
        value = "\\W" + std::string(factor, r.ptr) + ";";
        starts.push_back(0);
        left = value.size();
    }
    left += m_codec.Encode(text, shape.coded ? DxfString::Text : DxfString::MText, value, &starts);
    starts.push_back(value.size());
    auto charsOf = [&](std::size_t k) {
        return static_cast<unsigned char>(value[starts[k]]) >= 0x80 ? std::size_t(1) : starts[k + 1] - starts[k];
    };

    Head("MTEXT", owner, look);
    DxfStream& o = m_out;
    o.Str(100, "AcDbMText");
    o.Point(10, at.x, at.y);
    o.Real(40, height);
    o.Real(41, shape.width);  // 0: no reference width, the text is not wrapped
    o.Int(71, shape.attach);  // 7: at its bottom left, the base line's start, as TEXT's
    o.Int(72, 1);             // left to right
    // Chunks of at most kDxfStringChars characters in groups 3 while the rest does not fit, the
    // rest (fewer) in group 1; a chunk ends between two characters or escapes, never inside one.
    std::size_t k = 0;
    const std::size_t units = starts.size() - 1;
    while (left >= kDxfStringChars) {
        std::size_t j = k, taken = 0;
        while (j < units && taken + charsOf(j) <= kDxfStringChars)
            taken += charsOf(j++);
        if (j == k)
            taken += charsOf(j++);  // (no unit is that long; a chunk is never empty)
        o.Str(3, value.data() + starts[k], starts[j] - starts[k]);
        left -= taken;
        k = j;
    }
    o.Str(1, value.data() + starts[k], value.size() - starts[k]);
    o.Str(7, style);
    if (angle != 0.0) {
        double cs, sn;
        QdCosSinDeg(angle, cs, sn);
        o.Point(11, cs, sn);  // the direction of the base line
    }
    if (shape.spacing != 1.0) {
        o.Int(73, 2);  // exactly: the factor as given
        o.Real(44, shape.spacing);
    }
}

void DxfWriter::WritePoint(const QdObject& obj, bool topLevel, double x, double y)
{
    Head("POINT", obj, Look(obj, topLevel));
    m_out.Str(100, "AcDbPoint");
    m_out.Point(10, x, y);
}

void DxfWriter::WriteSymbol(const QdSymbl& sym, bool topLevel, bool leader)
{
    QdPoint path[QdSymbl::kMaxPathPoints];
    const int n = sym.GetPath(path);
    double h = sym.m_dTextHeight;
    DxfStream& o = m_out;
    if (leader) {
        Head("LEADER", sym, Look(sym, topLevel));
        o.Str(100, "AcDbLeader");
        o.Str(3, "Standard");
        o.Int(71, 0);  // no arrowhead
        o.Int(72, 0);  // straight
        o.Int(73, 3);  // created without annotation
        o.Int(74, 0);
        o.Int(75, 0);
        o.Real(40, h > 0.0 ? h : 1.0);
        o.Real(41, 0.0);
        o.Int(76, n);
        for (int i = 0; i < n; ++i)
            o.Point(10, path[i].x, path[i].y);
    } else {
        Head("LWPOLYLINE", sym, Look(sym, topLevel));
        o.Str(100, "AcDbPolyline");
        o.Int(90, n);
        o.Int(70, 0);
        for (int i = 0; i < n; ++i) {
            o.Real(10, path[i].x);
            o.Real(20, path[i].y);
        }
    }
    // The label: each non-empty line where the host shows it, in the second colour; a leader's
    // lines carry their index, by which a reader gives them back to the leader.
    for (int i = 0; i < sym.m_arrText.GetSize(); ++i) {
        std::string line = static_cast<const char*>(sym.m_arrText.GetAt(i));
        if (line.empty())
            continue;
        int color2 = sym.m_nColor2 == -1 ? QD_COLOR_DEFAULT : sym.m_nColor2;
        WriteTextLine(sym, topLevel, sym.GetLineOrigin(i), h, 2.0 * QdSymbl::kCharWidthFactor, 0.0, line, color2,
                      m_standard);
        if (leader) {
            o.Str(kXdataApp, kAppName);
            o.Int(kLabelLine, i);
        }
    }
}

void DxfWriter::WriteImage(const CQdImage& img, bool topLevel)
{
    DxfStream& o = m_out;
    unsigned long w = img.GetWidth(), h = img.GetHeight();
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        w = h = 1;
    QdAffine map = img.GetPictureMap();
    QdPoint origin = map.Apply(QdPoint(0, 0));
    QdPoint u = map.ApplyVector(QdPoint(1, 0)) * (1.0 / static_cast<double>(w));
    QdPoint v = map.ApplyVector(QdPoint(0, 1)) * (1.0 / static_cast<double>(h));

    // Its definition, made when the image was first met (NotePicture).
    ImageDef& def = m_imageDefs[m_imageOf.at(&img)];
    const unsigned long reactor = o.NewHandle();
    def.reactors.push_back({reactor, o.NextHandle()});  // the IMAGE takes the next handle

    Head("IMAGE", img, Look(img, topLevel));
    o.Str(100, "AcDbRasterImage");
    o.Int(90, 0);
    o.Point(10, origin.x, origin.y);
    o.Point(11, u.x, u.y);
    o.Point(12, v.x, v.y);
    o.Real(13, static_cast<double>(w));
    o.Real(23, static_cast<double>(h));
    o.Hex(340, def.handle);
    o.Int(70, 1 | 2 | 8);  // shown, shown when not aligned, transparency on
    o.Int(280, 0);         // not clipped
    o.Int(281, 50);
    o.Int(282, 50);
    o.Int(283, 0);
    o.Hex(360, reactor);
    o.Int(71, 1);  // rectangular clipping boundary: the whole picture
    o.Int(91, 2);
    o.Real(14, -0.5);
    o.Real(24, -0.5);
    o.Real(14, static_cast<double>(w) - 0.5);
    o.Real(24, static_cast<double>(h) - 0.5);
}

void DxfWriter::WriteEntity(const QdObject& obj, bool topLevel)
{
    if (!Selected(obj))
        return;
    struct Writer {
        DxfWriter& w;
        bool top;
        void operator()(const QdLine& l) const
        {
            w.Head("LINE", l, w.Look(l, top));
            w.m_out.Str(100, "AcDbLine");
            w.m_out.Point(10, l.m_ptStart.x, l.m_ptStart.y);
            w.m_out.Point(11, l.m_ptEnd.x, l.m_ptEnd.y);
        }
        // The host keeps a radius of 0 or below as given: its curve is the centre plus radius
        // times (cos t, sin t), so a negative radius is the circle of its magnitude with every
        // angle turned by 180 degrees. DXF takes no negative radius: it gets the magnitude and
        // the turned angles. A radius of 0 stays a CIRCLE or ARC of radius 0, which readers
        // take as it is.
        void operator()(const QdCircle& c) const
        {
            const QdPoint centre = c.GetCenter();
            const double r = std::fabs(c.GetRadius());
            const double turn = c.GetRadius() < 0.0 ? 180.0 : 0.0;
            const double start = QdNorm360(c.GetBAngle() + turn);
            const double sweep = c.GetSweep();
            const bool whole = c.DrawsFullCircle();
            if (whole || sweep > 0.0) {
                w.Head(whole ? "CIRCLE" : "ARC", c, w.Look(c, top));
                w.m_out.Str(100, "AcDbCircle");
                w.m_out.Point(10, centre.x, centre.y);
                w.m_out.Real(40, r);
                if (!whole) {
                    w.m_out.Str(100, "AcDbArc");
                    w.m_out.Real(50, start);
                    w.m_out.Real(51, QdNorm360(start + sweep));
                }
            } else {
                // An arc of no sweep: what the host shows, the single point at the start angle.
                double cs, sn;
                QdCosSinDeg(start, cs, sn);
                w.WritePoint(c, top, centre.x + r * cs, centre.y + r * sn);
            }
        }
        void operator()(const QdSText& t) const
        {
            // Group 10 is where the box starts, as CAD computes it for a justified text; aligned
            // and fit keep their own height, angle and width, from which CAD derives the rest.
            const QdTextBox box = t.GetBox();
            const bool byPoints = t.GetHAlign() == static_cast<int>(QdTextHAlign::Aligned) ||
                                  t.GetHAlign() == static_cast<int>(QdTextHAlign::Fit);
            const double angle = byPoints ? box.angle : t.GetAngle();
            w.WriteTextLine(t, top, box.origin, t.GetHeight(), WidthFactor(t.GetCharWidth(), t.GetHeight()),
                            angle, static_cast<const char*>(t.GetText()), -1, w.StyleName(t.GetWSID()), &t);
        }
        void operator()(const QdMText& t) const
        {
            EntityLook look = w.Look(t, top);
            look.linetype = kByLayer;
            look.scale = 1.0;
            MTextShape shape;
            shape.width = t.m_dWidth;
            shape.attach = QdMTextAttachProblem(t.m_nAttach) ? 1 : t.m_nAttach;
            shape.spacing = t.m_dLineSpacing;
            shape.coded = true;
            w.WriteMText(t, look, t.m_ptInsert, t.m_dHeight, 1.0, t.m_dAngle, static_cast<const char*>(t.m_strText),
                         w.StyleName(t.m_nWSID), shape);
        }
        void operator()(const CQdPointE& p) const
        {
            w.WritePoint(p, top, p.m_x, p.m_y);
            DxfStream& o = w.m_out;
            o.Str(kXdataApp, kAppName);
            o.Int(kPointInt, p.m_nType);
            o.Int(kPointInt, p.m_nValue);
            o.Real(kPointReal, QdFinite(p.m_dValue) ? p.m_dValue : 0.0);
            o.Int(kPointInt, static_cast<int>(p.GetFlag()));
        }
        void operator()(const QdSymbl& s) const { w.WriteSymbol(s, top, false); }
        void operator()(const QdLeader& s) const { w.WriteSymbol(s, top, true); }
        void operator()(const CQdImage& img) const { w.WriteImage(img, top); }
        void operator()(const QdHatch& h) const { w.WriteHatch(h, top); }
        void operator()(const QdDimension& d) const { w.WriteDimension(d, top); }
        void operator()(const QdBlockRef& ref) const
        {
            auto b = w.m_blocks.find(static_cast<std::uint32_t>(ref.GetBlockDefID()));
            if (b == w.m_blocks.end())
                return;
            DxfStream& o = w.m_out;
            const unsigned long handle = o.NextHandle();
            const bool attribs = !ref.m_attribs.empty();
            w.Head("INSERT", ref, w.Look(ref, top));
            o.Str(100, "AcDbBlockReference");
            if (attribs)
                o.Int(66, 1);
            o.Str(2, b->second.name);
            o.Point(10, ref.m_ptInsert.x, ref.m_ptInsert.y);
            o.Real(41, ref.m_dScaleX);
            o.Real(42, ref.m_dScaleY);
            o.Real(43, 1.0);
            o.Real(50, ref.m_dRotation);
            if (attribs)
                w.WriteAttribs(ref, handle, top);
        }
        void operator()(const QdPolyline& p) const { w.WritePolyline(p, top); }
        void operator()(const QdEllipse& e) const { w.WriteEllipse(e, top); }
        void operator()(const QdSpline& s) const { w.WriteSpline(s, top); }
    };
    QdVisit(obj, Writer{*this, topLevel});
}

bool DxfWriter::Write(const char* path, std::string& error)
{
    if (!m_out.Open(path, error))
        return false;
    WriteHeader();
    WriteClasses();
    WriteTables();
    WriteBlocks();
    WriteEntities();
    WriteObjects();
    m_out.Str(0, "EOF");
    m_out.SetPlaceholder(m_out.NextHandle());
    return m_out.Close(error);
}

}  // namespace qddxf

int QdExportDxf(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdExportClearError();
    if (opt.pShow && opt.pShow->GetDatabase() != &db) {
        QdExportSetError("DXF: the display given in the options shows another database");
        return 0;
    }
    // The writer holds a buffer of its own: on the heap, not the stack.
    auto writer = std::make_unique<qddxf::DxfWriter>(db, opt, path ? path : "");
    std::string error;
    if (!writer->Prepare(error)) {
        QdExportSetError("DXF: " + std::string(path ? path : "") + ": " + error);
        return 0;
    }
    // The DXF is written first, then its pictures beside it, then the DXF is put in place: a
    // target that cannot be written fails before any picture is.
    std::vector<std::string> created;
    const int ok = QdExportWriteDurably(path, "DXF", [&](const char* temp, std::string& why) {
        return writer->Write(temp, why) && writer->WritePictures(created, why);
    });
    if (!ok) {
        const std::string message = QdExportLastError();
        for (const std::string& picture : created)
            QdRemoveFile(picture.c_str());
        QdExportSetError(message);
    }
    return ok;
}
