// The DXF writer: a host database as a DXF 2000 (AC1015) file, every group written by us
// (export/dxf_stream.h) and streamed to the file as it is made.
//
// This file maps the host's entities and names; export/dxf_frame.cpp writes the frame around
// them (header, classes, tables, block frames, objects), so that every owner handle of the file
// names its owner and ezdxf's audit finds nothing to fix.
//
// The mapping, for a reader of the file:
// - Header: $DWGCODEPAGE ANSI_936 (texts are GBK), $INSUNITS 4 and $MEASUREMENT 1 (a drawing
//   unit is a millimetre), $PDMODE 2 and $PDSIZE -0.4 (a point is a "+" of 0.4 % of the view's
//   size, as the picture writers draw it), the extents, the real handle seed.
// - Texts are GBK bytes. Bytes that are not GBK (a lead byte without its trail byte, a pair
//   that names no character) become '?'; control characters become the DXF caret form (^J for
//   a line feed). Names of layers, blocks and styles keep their GBK characters; characters DXF
//   refuses in names (<>/\":;?*|=,` and control characters) become '_', and names that DXF
//   would take as the same (ASCII case folded) get a suffix "_2", "_3", ... An empty name
//   becomes QD_LAYER_<id>, QD_BLOCK_<id> or QD_STYLE_<id>.
// - Layers: name, colour, lineweight default, linetype CONTINUOUS. A host layer that is off is
//   off (its colour negated) and also frozen (group 70 bit 1): many readers ignore the negated
//   colour, and all of them hide a frozen layer. The host's frozen flag (the layer is shown and
//   closed to drawing) is DXF's locked flag (bit 4). So that nothing of the host's state is
//   lost, every host layer carries extended data of application RADEVAD: 1070 its frozen flag
//   (1 frozen, 0 not); a reader thus tells the host's state from the DXF flags and this flag
//   (off: DXF frozen and off; host frozen: 1070 = 1). Layer "0", which DXF requires, is added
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
// - Points: POINT, with extended data of application RADEVAD: 1071 type, 1071 value, 1040 real,
//   1071 flag word, so that nothing of the point is lost.
// - Leaders: LEADER through first, second, further and end points (straight, no arrowhead,
//   created without annotation: the host draws the path alone) in the entity's colour, and each
//   non-empty text line as a TEXT of its own at its place at the end point (QdSymbl's layout:
//   line i at end - (0, 1.5 i h), width factor 2 x 0.7 = 1.4) in the second colour. A symbol
//   that is not a leader is an LWPOLYLINE with the same texts.
// - Images: IMAGE with insertion at the picture's bottom-left corner and u/v vectors of one
//   pixel (from CQdImage::GetPictureMap, so rotation and mirroring are kept), size in pixels, and
//   an IMAGEDEF (one per file name and pixel size) in ACAD_IMAGE_DICT that names the file as the
//   host stores it, with an IMAGEDEF_REACTOR per IMAGE. A picture that is not loaded is written
//   as 1 x 1 pixel covering its frame.
// - Block definitions: BLOCK with base point and all its entities; references: INSERT with
//   insertion point, x and y scale and rotation (degrees). A reference to a missing definition
//   inserts an empty block QD_MISSING_<id> (it shows nothing, as in the host). A reference inside
//   a definition that would close a cycle of definitions is left out (DXF forbids such cycles;
//   the host shows nothing of them beyond its nesting limit).
// - Polylines, ellipses and splines: LWPOLYLINE, ELLIPSE and SPLINE (export/dxf_curves.cpp).
// - Hidden entities (visibility 0) carry group 60 = 1.
// - Entities with a coordinate or size that is not a finite number cannot be written and are
//   left out.
#include "export/dxf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "host/qdkind.h"

namespace qddxf {

// ---- Text and names --------------------------------------------------------------------------

bool GbkChecker::IsCharacter(unsigned char lead, unsigned char trail)
{
    signed char& known = m_known[(lead << 8) | trail];
    if (known < 0) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string utf8;
        known = QdGbkCharToUtf8(pair, 2, utf8) ? 1 : 0;
    }
    return known == 1;
}

namespace {

bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

}  // namespace

std::string CleanGbk(const std::string& text, GbkChecker& gbk)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (_ismbblead(c) && i + 1 < text.size() && IsTrail(static_cast<unsigned char>(text[i + 1])) &&
                   gbk.IsCharacter(c, static_cast<unsigned char>(text[i + 1]))) {
            out += text[i];
            out += text[i + 1];
            ++i;
        } else {
            out += '?';
        }
    }
    return out;
}

std::string CleanName(const std::string& name, GbkChecker& gbk)
{
    std::string s = CleanGbk(name, gbk);
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {  // a whole GBK character (CleanGbk left only pairs)
            out += s[i];
            out += s[i + 1];
            ++i;
        } else if (c < 0x20 || std::strchr("<>/\\\":;?*|=,`", c)) {
            out += '_';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string FoldKey(const std::string& name)
{
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (_ismbblead(c) && i + 1 < name.size()) {
            key += name[i];
            key += name[i + 1];
            ++i;
        } else {
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    return key;
}

std::string NameTable::Take(const std::string& wanted)
{
    std::string name = wanted;
    for (int n = 2; m_used.count(FoldKey(name)); ++n)
        name = wanted + "_" + std::to_string(n);
    m_used.insert(FoldKey(name));
    return name;
}

// ---- Values ---------------------------------------------------------------------------------

namespace {

constexpr int kDxfByLayer = 256;  // colour index BYLAYER, group 62's default

// Group 370 for a host width.
int Lineweight(int width)
{
    static const int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    if (width <= 0)
        return -3;  // the default lineweight
    double hundredths = QdLineWidthMm(width) * 100.0;
    int best = kWeights[0];
    for (int w : kWeights)
        if (std::fabs(w - hundredths) < std::fabs(best - hundredths))
            best = w;
    return best;
}

double WidthFactor(double charWidth, double height)
{
    if (!(height > 0.0) || !QdFinite(charWidth) || !(charWidth > 0.0))
        return 1.0;
    return 2.0 * charWidth / height;
}

// The linetype and its scale of a curve; other entities draw BYLAYER at scale 1.
struct LineLook {
    const char* linetype = "BYLAYER";
    double scale = 1.0;
};

LineLook CurveLook(const QdCurve& curve)
{
    LineLook look;
    const QdLinePattern* pattern = QdFindLinePattern(curve.GetStyle());
    look.linetype = pattern ? pattern->name : "CONTINUOUS";
    double s = curve.GetLineScale();
    if (QdFinite(s) && s > 0.0)
        look.scale = s;
    return look;
}

bool SymbolWritable(const QdSymbl& s)
{
    int extra = std::max(0, std::min(2, s.m_nExtraPts));
    for (int i = 0; i < extra; ++i)
        if (!QdFinite(s.m_ptExtra[i]))
            return false;
    return QdFinite(s.m_ptFirst) && QdFinite(s.m_ptSecond) && QdFinite(s.m_ptEnd) && QdFinite(s.m_dTextHeight);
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

}  // namespace

// ---- The writer of one database ---------------------------------------------------------

bool DxfWriter::Writable(const QdObject& obj) const
{
    struct Check {
        bool operator()(const QdLine& l) const { return QdFinite(l.m_ptStart) && QdFinite(l.m_ptEnd); }
        bool operator()(const QdCircle& c) const
        {
            return QdFinite(c.GetCenter()) && QdFinite(c.GetRadius()) && QdFinite(c.GetBAngle()) &&
                   QdFinite(c.GetEAngle());
        }
        bool operator()(const QdSText& t) const
        {
            return QdFinite(t.m_ptBase) && QdFinite(t.GetHeight()) && QdFinite(t.GetCharWidth()) &&
                   QdFinite(t.GetAngle());
        }
        bool operator()(const CQdPointE& p) const { return QdFinite(p.m_x) && QdFinite(p.m_y); }
        bool operator()(const QdSymbl& s) const { return SymbolWritable(s); }
        bool operator()(const CQdImage& img) const { return QdFinite(img.m_rcPlace) && QdFinite(img.m_dAngle); }
        bool operator()(const QdBlockRef& r) const
        {
            return QdFinite(r.m_ptInsert) && QdFinite(r.m_dScaleX) && QdFinite(r.m_dScaleY) &&
                   QdFinite(r.m_dRotation);
        }
        bool operator()(const QdPolyline& p) const { return CurveWritable(p); }
        bool operator()(const QdEllipse& e) const { return CurveWritable(e); }
        bool operator()(const QdSpline& s) const { return CurveWritable(s); }
    };
    return QdVisit(obj, Check());
}

std::string DxfWriter::EntryName(const CTabEnt& entry, const char* unnamed)
{
    std::string name = CleanName(static_cast<const char*>(entry.GetName()), m_gbk);
    return name.empty() ? unnamed + std::to_string(entry.GetID()) : name;
}

void DxfWriter::Prepare()
{
    m_out.StartHandles(kFirstFreeHandle);

    // Layers.
    NameTable layers;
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
    NameTable styles;
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const std::string name = EntryName(*m_db.GetWordStyleAt(i), "QD_STYLE_");
        if (!m_hostStandard && FoldKey(name) == "STANDARD") {
            m_hostStandard = true;
            m_standard = name;
        }
    }
    styles.Take(m_standard);
    bool standardTaken = false;
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const CWordStyle* ws = m_db.GetWordStyleAt(i);
        const std::string name = EntryName(*ws, "QD_STYLE_");
        bool isStandard = m_hostStandard && name == m_standard && !standardTaken;
        if (isStandard)
            standardTaken = true;
        m_styleNames[ws->GetID()] = isStandard ? name : styles.Take(name);
    }

    // Block definitions, each with its three handles.
    NameTable blocks;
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
        addBlock(def->GetID(), EntryName(*def, "QD_BLOCK_"));
    }
    std::set<std::uint32_t> missingDefs;
    auto noteRef = [&](const QdObject& obj) {
        const RefTarget ref = RefTargetOf(obj);
        if (!ref.isRef)
            return;
        const std::uint32_t id = ref.id;
        if (!m_db.FindBlockDef(id) && missingDefs.insert(id).second) {
            m_missingBlocks.push_back(id);
            addBlock(id, "QD_MISSING_" + std::to_string(id));
        }
    };

    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = m_db.GetBlockDefAt(i);
        for (int k = 0; k < def->GetObjectCount(); ++k) {
            if (const QdObject* obj = def->GetObjectAt(k)) {
                noteLayer(*obj);
                noteRef(*obj);
            }
        }
    }
    m_db.ForEachEntity([&](QdObject* obj) {
        noteLayer(*obj);
        noteRef(*obj);
        if (Writable(*obj) && QdIsEntityShown(m_db, *obj)) {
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
                      Lineweight(obj.GetWidth()),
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
    if (look.linetype[0] != 'B' || std::strcmp(look.linetype, "BYLAYER") != 0)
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
                              const std::string& style)
{
    EntityLook look = Look(owner, topLevel, color);
    look.linetype = "BYLAYER";
    look.scale = 1.0;
    Head("TEXT", owner, look);
    m_out.Str(100, "AcDbText");
    m_out.Point(10, at.x, at.y);
    m_out.Real(40, height);
    m_out.Str(1, CleanGbk(text, m_gbk));
    // Left on the base line (groups 72 and 73 at their default, 0).
    if (angle != 0.0)
        m_out.Real(50, angle);
    if (widthFactor != 1.0)
        m_out.Real(41, widthFactor);
    m_out.Str(7, style);
    m_out.Str(100, "AcDbText");
}

void DxfWriter::WritePoint(const QdObject& obj, bool topLevel, double x, double y)
{
    Head("POINT", obj, Look(obj, topLevel));
    m_out.Str(100, "AcDbPoint");
    m_out.Point(10, x, y);
}

void DxfWriter::WriteSymbol(const QdSymbl& sym, bool topLevel, bool leader)
{
    QdPoint path[5] = {sym.m_ptFirst, sym.m_ptSecond};
    int n = 2;
    int extra = std::max(0, std::min(2, sym.m_nExtraPts));
    for (int i = 0; i < extra; ++i)
        path[n++] = sym.m_ptExtra[i];
    path[n++] = sym.m_ptEnd;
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
    // The label: each non-empty line where the host shows it, in the second colour.
    for (int i = 0; i < sym.m_arrText.GetSize(); ++i) {
        std::string line = static_cast<const char*>(sym.m_arrText.GetAt(i));
        if (line.empty())
            continue;
        QdPoint at(sym.m_ptEnd.x, sym.m_ptEnd.y - i * QdSymbl::kLineSpacing * h);
        int color2 = sym.m_nColor2 == -1 ? QD_COLOR_DEFAULT : sym.m_nColor2;
        WriteTextLine(sym, topLevel, at, h, 2.0 * QdSymbl::kCharWidthFactor, 0.0, line, color2, m_standard);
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

    // Its definition: one per file name and pixel size.
    std::string file = CleanGbk(static_cast<const char*>(img.m_strFileName), m_gbk);
    std::string key = file + '\n' + std::to_string(w) + 'x' + std::to_string(h);
    auto found = m_imageDefIndex.find(key);
    std::size_t index;
    if (found == m_imageDefIndex.end()) {
        // The entry's name: the file's name without folder and extension ('\\' may be a GBK
        // trail byte, so the folder separators are found character by character).
        std::size_t start = 0;
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (_ismbblead(static_cast<unsigned char>(file[i])) && i + 1 < file.size())
                ++i;
            else if (file[i] == '/' || file[i] == '\\')
                start = i + 1;
        }
        std::string base = file.substr(start);
        std::size_t dot = base.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            base = base.substr(0, dot);
        base = CleanName(base, m_gbk);
        if (base.empty())
            base = "IMAGE";
        m_imageDefs.push_back({m_imageNames.Take(base), file, w, h, o.NewHandle(), {}});
        index = m_imageDefs.size() - 1;
        m_imageDefIndex[key] = index;
    } else {
        index = found->second;
    }
    ImageDef& def = m_imageDefs[index];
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
    if (!Writable(obj))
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
        void operator()(const QdCircle& c) const
        {
            const QdPoint centre = c.GetCenter();
            const double r = c.GetRadius();
            const double start = QdNorm360(c.GetBAngle());
            const double sweep = c.GetSweep();
            const bool whole = r > 0.0 && c.DrawsFullCircle();
            if (whole || (r > 0.0 && sweep > 0.0)) {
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
                // What the host shows: the single point at the start angle (the centre for r <= 0).
                double cs, sn;
                QdCosSinDeg(start, cs, sn);
                const double rr = r > 0.0 ? r : 0.0;
                w.WritePoint(c, top, centre.x + rr * cs, centre.y + rr * sn);
            }
        }
        void operator()(const QdSText& t) const
        {
            w.WriteTextLine(t, top, t.m_ptBase, t.GetHeight(), WidthFactor(t.GetCharWidth(), t.GetHeight()),
                            t.GetAngle(), static_cast<const char*>(t.GetText()), -1, w.StyleName(t.GetWSID()));
        }
        void operator()(const CQdPointE& p) const
        {
            w.WritePoint(p, top, p.m_x, p.m_y);
            DxfStream& o = w.m_out;
            o.Str(1001, "RADEVAD");
            o.Int(1071, p.m_nType);
            o.Int(1071, p.m_nValue);
            o.Real(1040, QdFinite(p.m_dValue) ? p.m_dValue : 0.0);
            o.Int(1071, static_cast<int>(p.GetFlag()));
        }
        void operator()(const QdSymbl& s) const { w.WriteSymbol(s, top, false); }
        void operator()(const QdLeader& s) const { w.WriteSymbol(s, top, true); }
        void operator()(const CQdImage& img) const { w.WriteImage(img, top); }
        void operator()(const QdBlockRef& ref) const
        {
            auto b = w.m_blocks.find(static_cast<std::uint32_t>(ref.GetBlockDefID()));
            if (b == w.m_blocks.end())
                return;
            w.Head("INSERT", ref, w.Look(ref, top));
            DxfStream& o = w.m_out;
            o.Str(100, "AcDbBlockReference");
            o.Str(2, b->second.name);
            o.Point(10, ref.m_ptInsert.x, ref.m_ptInsert.y);
            o.Real(41, ref.m_dScaleX);
            o.Real(42, ref.m_dScaleY);
            o.Real(43, 1.0);
            o.Real(50, ref.m_dRotation);
        }
        void operator()(const QdPolyline& p) const { w.WritePolyline(p, top); }
        void operator()(const QdEllipse& e) const { w.WriteEllipse(e, top); }
        void operator()(const QdSpline& s) const { w.WriteSpline(s, top); }
    };
    QdVisit(obj, Writer{*this, topLevel});
}

bool DxfWriter::Write(const char* path, std::string& error)
{
    Prepare();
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
    return QdExportWriteDurably(path, "DXF", [&](const char* temp, std::string& error) {
        // The writer holds a buffer of its own: on the heap, not the stack.
        auto writer = std::make_unique<qddxf::DxfWriter>(db, opt);
        return writer->Write(temp, error);
    });
}
