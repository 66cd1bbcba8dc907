// The DXF writer: a host database as a DXF 2000 (AC1015) file, written through libdxflib.
//
// libdxflib (DL_Dxf) writes the file's frame (tables, the standard block records, layouts and
// dictionaries) and the plain entities (LINE, CIRCLE, ARC, TEXT, POINT, LEADER, INSERT). The
// writer it is given is our own DL_WriterA: it collects the file in memory, writes reals so that
// they read back bit for bit, keeps every string on one line, and marks hidden entities (group
// 60). What libdxflib cannot write correctly we write through the same writer's group calls: the
// header (with $DWGCODEPAGE and the real handle seed), the CLASSES section, the text styles with
// their fonts, the dimension style (whose text style libdxflib takes from the style table it
// writes itself), IMAGE entities with their IMAGEDEF, IMAGEDEF_REACTOR and ACAD_IMAGE_DICT
// objects, and the extended data of layers and point entities.
//
// The mapping, for a reader of the file:
// - Texts are GBK bytes; the header's $DWGCODEPAGE ANSI_936 says so. Bytes that are not GBK (a
//   lead byte without its trail byte, a pair that names no character) become '?'; control
//   characters become the DXF caret form (^J for a line feed). Names of layers, blocks and
//   styles keep their GBK characters; characters DXF refuses in names (<>/\":;?*|=,` and control
//   characters) become '_', and names that DXF would take as the same (ASCII case folded) get a
//   suffix "_2", "_3", ... An empty name becomes QD_LAYER_<id>, QD_BLOCK_<id> or QD_STYLE_<id>.
// - Layers: name, colour (off: the colour negated), lineweight default, linetype CONTINUOUS.
//   The host's frozen flag is written as DXF's locked flag (group 70 bit 4): a host layer that
//   is frozen is still shown and only closed to drawing, which is what DXF calls locked (DXF's
//   frozen flag, bit 1, would hide it). So that nothing of the host's state is lost, every host
//   layer also carries extended data of application RADEVAD: 1070 its frozen flag (1 frozen,
//   0 not); a reader thus tells a host's frozen layer from one a CAD user locked. Layer "0",
//   which DXF requires, is added when the drawing has none. An entity whose layer does not
//   exist is put on a layer QD_LAYER_<id> that is off, so that it stays hidden as it is in the
//   host and is not lost. These two layers are no host layers and carry no extended data.
// - Colours: QdColorToDxfIndex (group 62); a true colour also as group 420; an entity the
//   display given in the options highlights, in its highlight colour.
// - Line widths: 0 (or less) is the default lineweight (group 370 = -3); a width w >= 1 is the
//   standard DXF lineweight nearest to QdLineWidthMm(w) (w tenths of a millimetre).
// - Line styles of curves: 1 CONTINUOUS, 2 DASHED (dash 6, gap 3), 3 DASHDOT (dash 8, gap 2.5,
//   dot, gap 2.5), 4 DOT (dot, gap 2), other values CONTINUOUS; the patterns are in drawing
//   units, a dot a dash of length 0, and are the ones the SVG, PDF and PNG writers draw
//   (kQdLinePatterns), so that a drawing looks alike in a CAD program and in a browser. The line
//   scale is the entity's linetype scale (group 48; $LTSCALE is 1). Other entities use BYLAYER.
// - Circles: CIRCLE when the circle is drawn whole, else ARC from the start angle to start +
//   sweep (degrees, both in [0, 360)); an arc of sweep 0 or a radius of 0 or less shows a single
//   point and is written as POINT.
// - Texts: TEXT at the base point (left, on the base line), height (group 40), rotation (group
//   50, degrees), style (group 7: the text's word style, STANDARD when it has none or its style
//   is missing) and width factor (group 41) = 2 x character width / height: a host text gives a
//   double-byte character twice the character width, and a CJK glyph is as wide as its height at
//   factor 1, so the text fills the host's box (a height of 0 gives factor 1). The word styles
//   are the STYLE table: fixed height (0: texts give theirs), width factor, font (txt when the
//   style names none).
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
// - Hidden entities (visibility 0) carry group 60 = 1.
// - Entities with a coordinate or size that is not a finite number cannot be written and are
//   left out.
#include "export/common.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef RADEVAD_HAVE_DXFLIB
#include <dl_dxf.h>
#include <dl_writer_ascii.h>
#endif

#ifdef RADEVAD_HAVE_DXFLIB

namespace {

// ---- The writer given to libdxflib --------------------------------------------------------

// Collects the DXF groups in memory. Reals are written with the fewest digits that read back
// as the same double; every string is kept on one line; a hidden entity gets group 60 after
// its layer.
class DxfOut : public DL_WriterA {
public:
    DxfOut() : DL_WriterA("/dev/null", DL_Codes::AC1015) {}

    void dxfReal(int gc, double value) const override
    {
        Code(gc);
        char s[64];
        const std::size_t n = PutReal(s, value);
        s[n] = '\n';
        m_buf.append(s, n + 1);
    }
    void dxfInt(int gc, int value) const override
    {
        Code(gc);
        char s[16];
        char* end = std::to_chars(s, s + sizeof s - 1, value).ptr;
        *end++ = '\n';
        m_buf.append(s, static_cast<std::size_t>(end - s));
    }
    void dxfHex(int gc, int value) const override
    {
        Code(gc);
        char s[16];
        char* end = std::to_chars(s, s + sizeof s - 1, static_cast<unsigned int>(value), 16).ptr;
        for (char* c = s; c < end; ++c)
            if (*c >= 'a' && *c <= 'f')
                *c = static_cast<char>(*c - 'a' + 'A');
        *end++ = '\n';
        m_buf.append(s, static_cast<std::size_t>(end - s));
        if (gc == 5)
            m_lastHandle = static_cast<unsigned int>(value);
    }
    void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value ? value : "")); }
    void dxfString(int gc, const std::string& value) const override
    {
        Code(gc);
        std::size_t plain = 0;
        while (plain < value.size() && static_cast<unsigned char>(value[plain]) >= 0x20)
            ++plain;
        m_buf.append(value, 0, plain);
        for (std::size_t i = plain; i < value.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(value[i]);
            if (c < 0x20) {  // a control character would end the line: DXF's caret form
                m_buf += '^';
                m_buf += static_cast<char>(c + 0x40);
            } else {
                m_buf += static_cast<char>(c);
            }
        }
        m_buf += '\n';
        if (gc == 8 && m_invisible) {
            m_invisible = false;
            Code(60);
            m_buf += "1\n";
        }
    }

    // The next entity written is hidden (group 60 follows its layer).
    void MarkNextInvisible(bool hidden) const { m_invisible = hidden; }
    // A handle taken from the writer's sequence without writing it (for objects that are
    // written later but referred to now).
    unsigned long ReserveHandle() const { return m_handle++; }
    unsigned long NextHandle() const { return m_handle; }
    unsigned int LastHandle() const { return m_lastHandle; }
    void Hex(int gc, unsigned long value) const { dxfHex(gc, static_cast<int>(value)); }
    // Everything written so far, as one string (for the small header and classes sections).
    std::string Text() const
    {
        std::string all;
        for (const std::string& chunk : m_done)
            all += chunk;
        return all + m_buf;
    }
    // Writes everything written so far to file; false when a write fails.
    bool WriteTo(QdOutputFile& file) const
    {
        for (const std::string& chunk : m_done)
            if (!file.Write(chunk))
                return false;
        return file.Write(m_buf);
    }

    // Writes value into s (at least 64 bytes) and returns its length: the "%.15g", "%.16g" or
    // "%.17g" form (the first that reads back as the same double), with ".0" added when it has
    // neither a point nor an exponent; a value that is not finite as 0.0. std::to_chars and
    // std::from_chars give exactly the printf and strtod results of the C locale, at a fraction
    // of their cost (a drawing has millions of reals).
    static std::size_t PutReal(char* s, double value)
    {
        if (!std::isfinite(value) || value == 0.0) {
            std::memcpy(s, "0.0", 3);
            return 3;
        }
        char* end = s;
        for (int precision = 15; precision <= 17; ++precision) {
            end = std::to_chars(s, s + 60, value, std::chars_format::general, precision).ptr;
            double back = 0.0;
            std::from_chars(s, end, back);
            if (back == value)
                break;
        }
        bool plain = true;
        for (const char* c = s; c < end; ++c)
            if (*c == '.' || *c == 'e' || *c == 'E' || *c == 'n')
                plain = false;
        if (plain) {
            *end++ = '.';
            *end++ = '0';
        }
        return static_cast<std::size_t>(end - s);
    }

private:
    // The group code right-aligned in three columns ("%3d"), then the line end. Every group
    // starts here, so this is where a full chunk of the text is put aside: the text is kept in
    // chunks of about a megabyte, never copied to grow, and a large drawing needs no second
    // buffer of its size.
    void Code(int gc) const
    {
        if (m_buf.size() >= kChunk) {
            m_done.push_back(std::move(m_buf));
            m_buf = std::string();
            m_buf.reserve(kChunk + 4096);
        }
        char s[16];
        char* end = std::to_chars(s + 3, s + sizeof s - 1, gc).ptr;
        const std::size_t digits = static_cast<std::size_t>(end - (s + 3));
        char* begin = s + 3;
        while (digits + static_cast<std::size_t>(s + 3 - begin) < 3)
            *--begin = ' ';
        *end++ = '\n';
        m_buf.append(begin, static_cast<std::size_t>(end - begin));
    }

    static constexpr std::size_t kChunk = std::size_t(1) << 20;

    mutable std::vector<std::string> m_done;  // full chunks, in order
    mutable std::string m_buf;                // the chunk being written
    mutable bool m_invisible = false;
    mutable unsigned int m_lastHandle = 0;
};

// ---- Kinds ----------------------------------------------------------------------------------

// The host's run-time class record of T.
template <class T>
struct RtClass;
#define QD_DXF_RTCLASS(T) \
    template <>           \
    struct RtClass<T> {   \
        static const QdRuntimeClass* Get() { return &T::class##T; } \
    };
QD_DXF_RTCLASS(QdCurve)
QD_DXF_RTCLASS(QdLine)
QD_DXF_RTCLASS(QdCircle)
QD_DXF_RTCLASS(QdSText)
QD_DXF_RTCLASS(CQdPointE)
QD_DXF_RTCLASS(QdSymbl)
QD_DXF_RTCLASS(QdLeader)
QD_DXF_RTCLASS(CQdImage)
QD_DXF_RTCLASS(QdBlockRef)
#undef QD_DXF_RTCLASS

// obj as a T when it is one (or derives from it), else null: the host's run-time classes
// answer this with a short walk of class records, far cheaper than dynamic_cast, which the
// writer would otherwise pay several times for every entity.
template <class T>
const T* As(const QdObject* obj)
{
    return obj && obj->IsKindOf(RtClass<T>::Get()) ? static_cast<const T*>(obj) : nullptr;
}

// ---- Text and names --------------------------------------------------------------------------

// GBK checking: a double-byte pair is kept when it names a character (answers kept, as a
// drawing repeats its characters).
class GbkChecker {
public:
    bool IsCharacter(unsigned char lead, unsigned char trail)
    {
        signed char& known = m_known[(lead << 8) | trail];
        if (known < 0) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8;
            known = QdGbkCharToUtf8(pair, 2, utf8) ? 1 : 0;
        }
        return known == 1;
    }

private:
    std::vector<signed char> m_known = std::vector<signed char>(1 << 16, -1);  // -1: not asked yet
};

bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// GBK text with every byte that is not part of a GBK character replaced by '?'.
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

// A symbol-table name: GBK kept, characters DXF refuses in names replaced by '_'.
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

// The name DXF compares: ASCII letters folded, GBK bytes as they are.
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

// Hands out names unique in one table.
class NameTable {
public:
    std::string Take(const std::string& wanted)
    {
        std::string name = wanted;
        for (int n = 2; m_used.count(FoldKey(name)); ++n)
            name = wanted + "_" + std::to_string(n);
        m_used.insert(FoldKey(name));
        return name;
    }
    bool Has(const std::string& name) const { return m_used.count(FoldKey(name)) != 0; }

private:
    std::set<std::string> m_used;
};

// ---- Values ---------------------------------------------------------------------------------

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

// The linetype of a host line style: its pattern's name, CONTINUOUS when it has none.
const char* LinetypeName(int style)
{
    const QdLinePattern* pattern = QdFindLinePattern(style);
    return pattern ? pattern->name : "CONTINUOUS";
}

double WidthFactor(double charWidth, double height)
{
    if (!(height > 0.0) || !QdFinite(charWidth) || !(charWidth > 0.0))
        return 1.0;
    return 2.0 * charWidth / height;
}

// ---- The writer of one database ---------------------------------------------------------

struct ImageDef {
    std::string name;      // entry of ACAD_IMAGE_DICT
    std::string file;      // file name as the host stores it (cleaned)
    unsigned long width;   // pixels
    unsigned long height;
    unsigned long handle;
    std::vector<unsigned long> reactors;
};

class DxfWriter {
public:
    DxfWriter(const CQdDataManager& db, const QdExportOptions& opt) : m_db(db), m_opt(opt) {}

    bool Write(const char* path, std::string& error);

private:
    void Prepare();
    void WriteTables();
    void WriteBlocks();
    void WriteEntities();
    void WriteObjects();
    std::string Header() const;
    std::string Classes() const;

    void WriteEntity(const QdObject& obj, bool topLevel);
    DL_Attributes Attributes(const QdObject& obj, bool topLevel, int colorOverride = -1) const;
    void WriteTextLine(const QdObject& owner, bool topLevel, const QdPoint& at, double height,
                       double widthFactor, double angle, const std::string& text, int color,
                       const std::string& style);
    void WriteSymbol(const QdSymbl& sym, bool topLevel);
    void WriteImage(const CQdImage& img, bool topLevel);
    void WritePointXData(const CQdPointE& pt);
    void WriteLayerXData(const QdLayer& layer);
    // The DIMSTYLE table; standardStyle is the handle of the Standard text style.
    void WriteDimStyles(unsigned long standardStyle);

    // The DXF name of a table entry: its name cleaned, or unnamed followed by its ID when that
    // leaves nothing (not yet made unique in its table).
    std::string EntryName(const CTabEnt& entry, const char* unnamed);
    std::string LayerName(unsigned int id) const;
    std::string StyleName(int wsid) const;
    bool Writable(const QdObject& obj) const;
    void FindCycles();

    const CQdDataManager& m_db;
    const QdExportOptions& m_opt;
    DL_Dxf m_dxf;
    DxfOut m_out;
    GbkChecker m_gbk;

    std::map<unsigned int, std::string> m_layerNames;     // host layer ID -> DXF name
    std::vector<unsigned int> m_missingLayers;             // IDs used by entities, naming no layer
    bool m_addLayerZero = true;
    std::map<unsigned int, std::string> m_styleNames;     // host word-style ID -> DXF name
    std::string m_standard = "Standard";
    bool m_hostStandard = false;                           // a host style is DXF's Standard
    bool m_standardTaken = false;
    std::map<std::uint32_t, std::string> m_blockNames;    // host definition ID -> DXF name
    std::vector<std::uint32_t> m_missingBlocks;           // IDs referenced, naming no definition
    std::set<std::pair<std::uint32_t, const QdObject*>> m_cycleRefs;  // references left out
    std::vector<ImageDef> m_imageDefs;
    std::map<unsigned long, unsigned long> m_reactorOwner;  // reactor handle -> IMAGE handle
    std::map<std::string, std::size_t> m_imageDefIndex;   // file + size -> index
    NameTable m_imageNames;
    bool m_hasExtents = false;
    QdRect m_extents;
};

bool DxfWriter::Writable(const QdObject& obj) const
{
    if (const QdLine* l = As<QdLine>(&obj))
        return QdFinite(l->m_ptStart) && QdFinite(l->m_ptEnd);
    if (const QdCircle* c = As<QdCircle>(&obj))
        return QdFinite(c->GetCenter()) && QdFinite(c->GetRadius()) && QdFinite(c->GetBAngle()) && QdFinite(c->GetEAngle());
    if (const QdSText* t = As<QdSText>(&obj))
        return QdFinite(t->m_ptBase) && QdFinite(t->GetHeight()) && QdFinite(t->GetCharWidth()) && QdFinite(t->GetAngle());
    if (const CQdPointE* p = As<CQdPointE>(&obj))
        return QdFinite(p->m_x) && QdFinite(p->m_y);
    if (const QdSymbl* s = As<QdSymbl>(&obj)) {
        int extra = std::max(0, std::min(2, s->m_nExtraPts));
        for (int i = 0; i < extra; ++i)
            if (!QdFinite(s->m_ptExtra[i]))
                return false;
        return QdFinite(s->m_ptFirst) && QdFinite(s->m_ptSecond) && QdFinite(s->m_ptEnd) && QdFinite(s->m_dTextHeight);
    }
    if (const CQdImage* img = As<CQdImage>(&obj)) {
        const QdRect& r = img->m_rcPlace;
        return QdFinite(r) && QdFinite(img->m_dAngle);
    }
    if (const QdBlockRef* r = As<QdBlockRef>(&obj))
        return QdFinite(r->m_ptInsert) && QdFinite(r->m_dScaleX) && QdFinite(r->m_dScaleY) && QdFinite(r->m_dRotation);
    return false;  // a kind this writer does not know
}

std::string DxfWriter::EntryName(const CTabEnt& entry, const char* unnamed)
{
    std::string name = CleanName(static_cast<const char*>(entry.GetName()), m_gbk);
    return name.empty() ? unnamed + std::to_string(entry.GetID()) : name;
}

void DxfWriter::Prepare()
{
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
    auto noteLayer = [&](const QdObject& obj) {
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
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const CWordStyle* ws = m_db.GetWordStyleAt(i);
        const std::string name = EntryName(*ws, "QD_STYLE_");
        bool isStandard = m_hostStandard && name == m_standard && !m_standardTaken;
        if (isStandard)
            m_standardTaken = true;
        m_styleNames[ws->GetID()] = isStandard ? name : styles.Take(name);
    }

    // Block definitions.
    NameTable blocks;
    blocks.Take("*Model_Space");
    blocks.Take("*Paper_Space");
    blocks.Take("*Paper_Space0");
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = m_db.GetBlockDefAt(i);
        m_blockNames[def->GetID()] = blocks.Take(EntryName(*def, "QD_BLOCK_"));
    }
    std::set<std::uint32_t> missingDefs;
    auto noteRef = [&](const QdObject& obj) {
        const QdBlockRef* ref = As<QdBlockRef>(&obj);
        if (!ref)
            return;
        std::uint32_t id = static_cast<std::uint32_t>(ref->GetBlockDefID());
        if (!m_db.FindBlockDef(id) && missingDefs.insert(id).second) {
            m_missingBlocks.push_back(id);
            m_blockNames[id] = blocks.Take("QD_MISSING_" + std::to_string(id));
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
            const QdBlockRef* ref = As<QdBlockRef>(obj);
            if (!ref)
                continue;
            std::uint32_t target = static_cast<std::uint32_t>(ref->GetBlockDefID());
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

std::string DxfWriter::LayerName(unsigned int id) const
{
    auto it = m_layerNames.find(id);
    return it != m_layerNames.end() ? it->second : std::string("0");
}

std::string DxfWriter::StyleName(int wsid) const
{
    auto it = m_styleNames.find(static_cast<unsigned int>(wsid));
    return wsid != 0 && it != m_styleNames.end() ? it->second : m_standard;
}

DL_Attributes DxfWriter::Attributes(const QdObject& obj, bool topLevel, int colorOverride) const
{
    int color = colorOverride != -1 ? colorOverride : obj.GetColor();
    std::uint32_t hl = 0;
    if (topLevel && m_opt.pShow && m_opt.pShow->IsHighlighted(&obj, &hl))
        color = static_cast<int>(hl);
    int index = QdColorToDxfIndex(color);
    int rgb = QdIsTrueColor(color) ? static_cast<int>(QdColorToRgb(color)) : -1;
    std::string linetype = "BYLAYER";
    double scale = 1.0;
    if (const QdCurve* curve = As<QdCurve>(&obj)) {
        linetype = LinetypeName(curve->GetStyle());
        double s = curve->GetLineScale();
        if (QdFinite(s) && s > 0.0)
            scale = s;
    }
    DL_Attributes attr(LayerName(obj.GetLayerID()), index, rgb, Lineweight(obj.GetWidth()), linetype);
    attr.setLinetypeScale(scale);
    return attr;
}

std::string DxfWriter::Header() const
{
    DxfOut h;
    h.dxfString(999, "RADEVAD qdexport (libdxflib)");
    h.dxfString(0, "SECTION");
    h.dxfString(2, "HEADER");
    h.dxfString(9, "$ACADVER");
    h.dxfString(1, "AC1015");
    h.dxfString(9, "$DWGCODEPAGE");
    h.dxfString(3, "ANSI_936");
    h.dxfString(9, "$HANDSEED");
    h.Hex(5, m_out.NextHandle());
    h.dxfString(9, "$INSBASE");
    h.dxfReal(10, 0.0);
    h.dxfReal(20, 0.0);
    h.dxfReal(30, 0.0);
    QdRect ext = m_hasExtents ? m_extents : QdRect(0, 0, 0, 0);
    h.dxfString(9, "$EXTMIN");
    h.dxfReal(10, ext.x1);
    h.dxfReal(20, ext.y1);
    h.dxfReal(30, 0.0);
    h.dxfString(9, "$EXTMAX");
    h.dxfReal(10, ext.x2);
    h.dxfReal(20, ext.y2);
    h.dxfReal(30, 0.0);
    h.dxfString(9, "$LTSCALE");
    h.dxfReal(40, 1.0);
    h.dxfString(9, "$TEXTSTYLE");
    h.dxfString(7, m_standard);
    h.dxfString(9, "$CLAYER");
    h.dxfString(8, LayerName(static_cast<unsigned int>(m_db.GetCurrentLayer())));
    h.dxfString(0, "ENDSEC");
    return h.Text();
}

std::string DxfWriter::Classes() const
{
    DxfOut c;
    c.dxfString(0, "SECTION");
    c.dxfString(2, "CLASSES");
    struct Cls {
        const char* dxf;
        const char* cpp;
        int flags;
        int entity;
    };
    const Cls kClasses[] = {
        {"IMAGE", "AcDbRasterImage", 127, 1},
        {"IMAGEDEF", "AcDbRasterImageDef", 0, 0},
        {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0},
    };
    for (const Cls& k : kClasses) {
        c.dxfString(0, "CLASS");
        c.dxfString(1, k.dxf);
        c.dxfString(2, k.cpp);
        c.dxfString(3, "ISM");
        c.dxfInt(90, k.flags);
        c.dxfInt(280, 0);
        c.dxfInt(281, k.entity);
    }
    c.dxfString(0, "ENDSEC");
    return c.Text();
}

void DxfWriter::WriteTables()
{
    DxfOut& dw = m_out;
    dw.sectionTables();
    m_dxf.writeVPort(dw);

    // Linetypes: the two pseudo types, CONTINUOUS, and the patterns of the host's line styles
    // (the picture writers draw the same ones).
    dw.tableLinetypes(3 + kQdLinePatternCount);
    m_dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    m_dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    m_dxf.writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
    for (const QdLinePattern& p : kQdLinePatterns) {
        double elements[4];
        std::copy(p.elements, p.elements + p.count, elements);
        m_dxf.writeLinetype(dw, DL_LinetypeData(p.name, p.description, 0, p.count, p.Length(), elements));
    }
    dw.tableEnd();

    // Layers.
    int count = m_db.GetLayerCount() + static_cast<int>(m_missingLayers.size()) + (m_addLayerZero ? 1 : 0);
    dw.tableLayers(count);
    auto layerColor = [](int color, int& rgb) {
        rgb = QdIsTrueColor(color) ? static_cast<int>(QdColorToRgb(color)) : -1;
        int index = QdColorToDxfIndex(color);
        return index >= 1 && index <= 255 ? index : QD_COLOR_DEFAULT;
    };
    if (m_addLayerZero)
        m_dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 7, -3, "CONTINUOUS", 1.0));
    for (int i = 0; i < m_db.GetLayerCount(); ++i) {
        const QdLayer* layer = m_db.GetLayerAt(i);
        int rgb = -1;
        int index = layerColor(layer->GetColor(), rgb);
        int flags = layer->IsFrozen() ? 4 : 0;  // host frozen: shown, closed to drawing (locked)
        DL_Attributes attr("", index, rgb, -3, "CONTINUOUS");
        m_dxf.writeLayer(dw, DL_LayerData(m_layerNames[layer->GetID()], flags, layer->IsOff() != 0), attr);
        WriteLayerXData(*layer);
    }
    for (unsigned int id : m_missingLayers)
        m_dxf.writeLayer(dw, DL_LayerData(m_layerNames[id], 0, true), DL_Attributes("", 7, -3, "CONTINUOUS", 1.0));
    dw.tableEnd();

    // Text styles, written here in full (libdxflib leaves the font out of group 3).
    int nStyles = m_db.GetWordStyleCount() + (m_hostStandard ? 0 : 1);
    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "STYLE");
    unsigned long styleTable = dw.handle();
    dw.dxfString(100, "AcDbSymbolTable");
    dw.dxfInt(70, nStyles);
    unsigned long standardHandle = 0;
    auto style = [&](const std::string& name, double height, double factor, const std::string& font) {
        dw.dxfString(0, "STYLE");
        const unsigned long handle = dw.handle();
        if (name == m_standard && !standardHandle)
            standardHandle = handle;  // the dimension style's text style
        dw.Hex(330, styleTable);
        dw.dxfString(100, "AcDbSymbolTableRecord");
        dw.dxfString(100, "AcDbTextStyleTableRecord");
        dw.dxfString(2, name);
        dw.dxfInt(70, 0);
        dw.dxfReal(40, QdFinite(height) && height > 0.0 ? height : 0.0);
        dw.dxfReal(41, QdFinite(factor) && factor > 0.0 ? factor : 1.0);
        dw.dxfReal(50, 0.0);
        dw.dxfInt(71, 0);
        dw.dxfReal(42, QdFinite(height) && height > 0.0 ? height : 2.5);
        dw.dxfString(3, font.empty() ? std::string("txt") : font);
        dw.dxfString(4, "");
    };
    if (!m_hostStandard)
        style("Standard", 0.0, 1.0, "txt");
    for (int i = 0; i < m_db.GetWordStyleCount(); ++i) {
        const CWordStyle* ws = m_db.GetWordStyleAt(i);
        style(m_styleNames[ws->GetID()], ws->GetHeight(), ws->GetWFactor(),
              CleanName(static_cast<const char*>(ws->GetFont()), m_gbk));
    }
    dw.tableEnd();

    m_dxf.writeView(dw);
    m_dxf.writeUcs(dw);
    dw.tableAppid(2);
    m_dxf.writeAppid(dw, "ACAD");
    m_dxf.writeAppid(dw, "RADEVAD");
    dw.tableEnd();
    WriteDimStyles(standardHandle);
    m_dxf.writeBlockRecord(dw);
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i)
        m_dxf.writeBlockRecord(dw, m_blockNames[m_db.GetBlockDefAt(i)->GetID()]);
    for (std::uint32_t id : m_missingBlocks)
        m_dxf.writeBlockRecord(dw, m_blockNames[id]);
    dw.tableEnd();
    dw.sectionEnd();
}

void DxfWriter::WriteDimStyles(unsigned long standardStyle)
{
    // libdxflib's writeDimStyle takes the text style (group 340) from a member that only its own
    // STYLE table writer sets; this writer writes that table itself, so it writes this table
    // too: the same record, with the handle of the Standard text style. The two handles are the
    // ones libdxflib's frame keeps for it (its handle sequence starts at 0x30).
    DxfOut& dw = m_out;
    dw.dxfString(0, "TABLE");
    dw.dxfString(2, "DIMSTYLE");
    dw.dxfHex(5, 0xA);
    dw.dxfString(100, "AcDbSymbolTable");
    dw.dxfInt(70, 1);
    dw.dxfString(100, "AcDbDimStyleTable");
    dw.dxfInt(71, 0);
    dw.dxfString(0, "DIMSTYLE");
    dw.dxfHex(105, 0x27);
    dw.dxfString(100, "AcDbSymbolTableRecord");
    dw.dxfString(100, "AcDbDimStyleTableRecord");
    dw.dxfString(2, "Standard");
    dw.dxfReal(41, 2.5);     // arrow size
    dw.dxfReal(42, 0.625);   // extension line offset
    dw.dxfReal(43, 3.75);    // dimension line increment
    dw.dxfReal(44, 0.625);   // extension line extension
    dw.dxfInt(70, 0);
    dw.dxfInt(73, 0);
    dw.dxfInt(74, 0);
    dw.dxfInt(77, 1);
    dw.dxfInt(78, 8);
    dw.dxfReal(140, 2.5);    // text height
    dw.dxfReal(141, 2.5);    // centre mark
    dw.dxfReal(143, 0.03937007874016);  // alternate units: inches per millimetre
    dw.dxfReal(147, 0.625);  // gap around the text
    dw.dxfInt(171, 3);
    dw.dxfInt(172, 1);
    dw.dxfInt(271, 2);
    dw.dxfInt(272, 2);
    dw.dxfInt(274, 3);
    dw.dxfInt(278, 44);
    dw.dxfInt(283, 0);
    dw.dxfInt(284, 8);
    dw.Hex(340, standardStyle);
    dw.tableEnd();
}

void DxfWriter::WriteLayerXData(const QdLayer& layer)
{
    m_out.dxfString(1001, "RADEVAD");
    m_out.dxfInt(1070, layer.IsFrozen() ? 1 : 0);
}

void DxfWriter::WriteBlocks()
{
    DxfOut& dw = m_out;
    dw.sectionBlocks();
    m_dxf.writeBlock(dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    m_dxf.writeEndBlock(dw, "*Model_Space");
    m_dxf.writeBlock(dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    m_dxf.writeEndBlock(dw, "*Paper_Space");
    m_dxf.writeBlock(dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    m_dxf.writeEndBlock(dw, "*Paper_Space0");
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        const QdBlockDef* def = m_db.GetBlockDefAt(i);
        const std::string& name = m_blockNames[def->GetID()];
        QdPoint base = def->GetBasePt();
        if (!QdFinite(base))
            base = QdPoint();
        m_dxf.writeBlock(dw, DL_BlockData(name, 0, base.x, base.y, 0.0));
        for (int k = 0; k < def->GetObjectCount(); ++k) {
            const QdObject* obj = def->GetObjectAt(k);
            if (obj && !m_cycleRefs.count({def->GetID(), obj}))
                WriteEntity(*obj, false);
        }
        m_dxf.writeEndBlock(dw, name);
    }
    for (std::uint32_t id : m_missingBlocks) {
        m_dxf.writeBlock(dw, DL_BlockData(m_blockNames[id], 0, 0.0, 0.0, 0.0));
        m_dxf.writeEndBlock(dw, m_blockNames[id]);
    }
    dw.sectionEnd();
}

void DxfWriter::WriteEntities()
{
    m_out.sectionEntities();
    m_db.ForEachEntity([this](QdObject* obj) { WriteEntity(*obj, true); });
    m_out.sectionEnd();
}

void DxfWriter::WriteTextLine(const QdObject& owner, bool topLevel, const QdPoint& at, double height,
                              double widthFactor, double angle, const std::string& text, int color,
                              const std::string& style)
{
    DL_Attributes attr = Attributes(owner, topLevel, color);
    attr.setLinetype("BYLAYER");
    attr.setLinetypeScale(1.0);
    m_out.MarkNextInvisible(owner.GetVisual() == 0);
    m_dxf.writeText(m_out,
                    DL_TextData(at.x, at.y, 0.0, at.x, at.y, 0.0, height, widthFactor, 0, 0, 0,
                                CleanGbk(text, m_gbk), style, angle * kQdPi / 180.0),
                    attr);
}

void DxfWriter::WriteSymbol(const QdSymbl& sym, bool topLevel)
{
    std::vector<QdPoint> path{sym.m_ptFirst, sym.m_ptSecond};
    int extra = std::max(0, std::min(2, sym.m_nExtraPts));
    for (int i = 0; i < extra; ++i)
        path.push_back(sym.m_ptExtra[i]);
    path.push_back(sym.m_ptEnd);
    DL_Attributes attr = Attributes(sym, topLevel);
    double h = sym.m_dTextHeight;
    m_out.MarkNextInvisible(sym.GetVisual() == 0);
    if (As<QdLeader>(&sym)) {
        DL_LeaderData data(0, 0, 3, 0, 0, h > 0.0 ? h : 1.0, 0.0, static_cast<int>(path.size()));
        m_dxf.writeLeader(m_out, data, attr);
        for (const QdPoint& p : path)
            m_dxf.writeLeaderVertex(m_out, DL_LeaderVertexData(p.x, p.y, 0.0));
        m_dxf.writeLeaderEnd(m_out, data);
    } else {
        m_dxf.writePolyline(m_out, DL_PolylineData(static_cast<int>(path.size()), 0, 0, 0), attr);
        for (const QdPoint& p : path)
            m_dxf.writeVertex(m_out, DL_VertexData(p.x, p.y, 0.0, 0.0));
        m_dxf.writePolylineEnd(m_out);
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
    DxfOut& dw = m_out;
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
        m_imageDefs.push_back({m_imageNames.Take(base), file, w, h, dw.ReserveHandle(), {}});
        index = m_imageDefs.size() - 1;
        m_imageDefIndex[key] = index;
    } else {
        index = found->second;
    }
    ImageDef& def = m_imageDefs[index];
    unsigned long reactor = dw.ReserveHandle();
    def.reactors.push_back(reactor);

    DL_Attributes attr = Attributes(img, topLevel);
    dw.MarkNextInvisible(img.GetVisual() == 0);
    dw.entity("IMAGE");
    // the reactor's owner is this entity: its handle is the one just written
    m_reactorOwner[reactor] = dw.LastHandle();
    dw.dxfString(100, "AcDbEntity");
    dw.entityAttributes(attr);
    dw.dxfString(100, "AcDbRasterImage");
    dw.dxfInt(90, 0);
    dw.dxfReal(10, origin.x);
    dw.dxfReal(20, origin.y);
    dw.dxfReal(30, 0.0);
    dw.dxfReal(11, u.x);
    dw.dxfReal(21, u.y);
    dw.dxfReal(31, 0.0);
    dw.dxfReal(12, v.x);
    dw.dxfReal(22, v.y);
    dw.dxfReal(32, 0.0);
    dw.dxfReal(13, static_cast<double>(w));
    dw.dxfReal(23, static_cast<double>(h));
    dw.Hex(340, def.handle);
    dw.dxfInt(70, 1 | 2 | 8);  // shown, shown when not aligned, transparency on
    dw.dxfInt(280, 0);         // not clipped
    dw.dxfInt(281, 50);
    dw.dxfInt(282, 50);
    dw.dxfInt(283, 0);
    dw.Hex(360, reactor);
    dw.dxfInt(71, 1);  // rectangular clipping boundary: the whole picture
    dw.dxfInt(91, 2);
    dw.dxfReal(14, -0.5);
    dw.dxfReal(24, -0.5);
    dw.dxfReal(14, static_cast<double>(w) - 0.5);
    dw.dxfReal(24, static_cast<double>(h) - 0.5);
}

void DxfWriter::WritePointXData(const CQdPointE& pt)
{
    m_out.dxfString(1001, "RADEVAD");
    m_out.dxfInt(1071, pt.m_nType);
    m_out.dxfInt(1071, pt.m_nValue);
    m_out.dxfReal(1040, QdFinite(pt.m_dValue) ? pt.m_dValue : 0.0);
    m_out.dxfInt(1071, static_cast<int>(pt.GetFlag()));
}

void DxfWriter::WriteEntity(const QdObject& obj, bool topLevel)
{
    if (!Writable(obj))
        return;
    DxfOut& dw = m_out;
    const bool hidden = obj.GetVisual() == 0;
    if (const QdLine* l = As<QdLine>(&obj)) {
        dw.MarkNextInvisible(hidden);
        m_dxf.writeLine(dw, DL_LineData(l->m_ptStart.x, l->m_ptStart.y, 0.0, l->m_ptEnd.x, l->m_ptEnd.y, 0.0),
                        Attributes(obj, topLevel));
    } else if (const QdCircle* c = As<QdCircle>(&obj)) {
        QdPoint centre = c->GetCenter();
        double r = c->GetRadius();
        const double start = QdNorm360(c->GetBAngle());
        const double sweep = c->GetSweep();
        dw.MarkNextInvisible(hidden);
        if (r > 0.0 && c->DrawsFullCircle()) {
            m_dxf.writeCircle(dw, DL_CircleData(centre.x, centre.y, 0.0, r), Attributes(obj, topLevel));
        } else if (r > 0.0 && sweep > 0.0) {
            const double end = QdNorm360(start + sweep);
            m_dxf.writeArc(dw, DL_ArcData(centre.x, centre.y, 0.0, r, start, end), Attributes(obj, topLevel));
        } else {
            // What the host shows: the single point at the start angle (the centre for r <= 0).
            double cs, sn;
            QdCosSinDeg(start, cs, sn);
            const double rr = r > 0.0 ? r : 0.0;
            m_dxf.writePoint(dw, DL_PointData(centre.x + rr * cs, centre.y + rr * sn, 0.0), Attributes(obj, topLevel));
        }
    } else if (const QdSText* t = As<QdSText>(&obj)) {
        WriteTextLine(*t, topLevel, t->m_ptBase, t->GetHeight(), WidthFactor(t->GetCharWidth(), t->GetHeight()),
                      t->GetAngle(), static_cast<const char*>(t->GetText()), -1, StyleName(t->GetWSID()));
    } else if (const CQdPointE* p = As<CQdPointE>(&obj)) {
        dw.MarkNextInvisible(hidden);
        m_dxf.writePoint(dw, DL_PointData(p->m_x, p->m_y, 0.0), Attributes(obj, topLevel));
        WritePointXData(*p);
    } else if (const QdSymbl* s = As<QdSymbl>(&obj)) {
        WriteSymbol(*s, topLevel);
    } else if (const CQdImage* img = As<CQdImage>(&obj)) {
        WriteImage(*img, topLevel);
    } else if (const QdBlockRef* ref = As<QdBlockRef>(&obj)) {
        auto name = m_blockNames.find(static_cast<std::uint32_t>(ref->GetBlockDefID()));
        if (name == m_blockNames.end())
            return;
        dw.MarkNextInvisible(hidden);
        m_dxf.writeInsert(dw,
                          DL_InsertData(name->second, ref->m_ptInsert.x, ref->m_ptInsert.y, 0.0, ref->m_dScaleX,
                                        ref->m_dScaleY, 1.0, ref->m_dRotation, 1, 1, 0.0, 0.0),
                          Attributes(obj, topLevel));
    }
    dw.MarkNextInvisible(false);
}

void DxfWriter::WriteObjects()
{
    DxfOut& dw = m_out;
    bool images = !m_imageDefs.empty();
    m_dxf.writeObjects(dw, images ? "ACAD_IMAGE_DICT" : "");
    if (images) {
        m_dxf.writeAppDictionary(dw);
        unsigned long dict = dw.LastHandle();
        for (const ImageDef& def : m_imageDefs) {
            dw.dxfString(3, def.name);
            dw.Hex(350, def.handle);
        }
        for (const ImageDef& def : m_imageDefs) {
            dw.dxfString(0, "IMAGEDEF");
            dw.Hex(5, def.handle);
            dw.dxfString(102, "{ACAD_REACTORS");
            dw.Hex(330, dict);
            for (unsigned long r : def.reactors)
                dw.Hex(330, r);
            dw.dxfString(102, "}");
            dw.Hex(330, dict);
            dw.dxfString(100, "AcDbRasterImageDef");
            dw.dxfInt(90, 0);
            dw.dxfString(1, def.file);
            dw.dxfReal(10, static_cast<double>(def.width));
            dw.dxfReal(20, static_cast<double>(def.height));
            dw.dxfReal(11, 1.0);
            dw.dxfReal(21, 1.0);
            dw.dxfInt(280, 1);
            dw.dxfInt(281, 0);
            for (unsigned long r : def.reactors) {
                unsigned long owner = m_reactorOwner[r];
                dw.dxfString(0, "IMAGEDEF_REACTOR");
                dw.Hex(5, r);
                dw.Hex(330, owner);
                dw.dxfString(100, "AcDbRasterImageDefReactor");
                dw.dxfInt(90, 2);
                dw.Hex(330, owner);
            }
        }
    }
    m_dxf.writeObjectsEnd(dw);
}

bool DxfWriter::Write(const char* path, std::string& error)
{
    Prepare();
    WriteTables();
    WriteBlocks();
    WriteEntities();
    WriteObjects();
    m_out.dxfEOF();

    QdOutputFile file;
    if (!file.Open(path, error))
        return false;
    file.Write(Header() + Classes());
    m_out.WriteTo(file);
    return file.Close(error);  // tells a failed write too
}

}  // namespace

int QdExportDxf(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdExportClearError();
    if (opt.pShow && opt.pShow->GetDatabase() != &db) {
        QdExportSetError("DXF: the display given in the options shows another database");
        return 0;
    }
    return QdExportWriteDurably(path, "DXF", [&](const char* temp, std::string& error) {
        DxfWriter writer(db, opt);
        return writer.Write(temp, error);
    });
}

#else  // no libdxflib

int QdExportDxf(const CQdDataManager& db, const char* path, const QdExportOptions& opt)
{
    QdExportClearError();
    QdExportSetError("DXF: this build has no DXF writer (libdxflib was not found)");
    return 0;
}

#endif
