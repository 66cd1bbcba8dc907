// DXF import: the importer's sections (header, tables, blocks, entities, objects, end), QdImportDxf.
//
// The file is read through a fixed buffer, one record (a group 0 and the groups up to the next
// group 0) at a time; what a record holds grows only as its groups actually come, and no count
// the file announces is ever used to size anything: a count group is only compared with what
// follows it. Entities are built into a fresh database that replaces the caller's content only
// when the whole file was read.
#include "dxf/read.h"

#include "dxf/read_importer.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/qddatabase.h"
#include "host/qderror.h"
#include "host/qdkind.h"
#include "host/qdpictures.h"
#include "host/qdtrace.h"
#include "platform/inputfile.h"
#include "platform/textcodec.h"

namespace qddxfin {

namespace {

// This is the number of definitions on one path: a chain of 64 blocks, each referencing the next,
// passes Finish and a chain of 65 is refused. The refusal texts there spell the number out.
constexpr int kMaxNesting = 64;                // block references nested deeper are refused

// Whether the file's first comment names dxflib 2.0.2.0 or older, which wrote MTEXT's rotation
// in radians (later versions, LibreCAD's own writer and ezdxf write degrees).
bool OldDxflib(const std::string& comment)
{
    // The prefix is seven characters long, blank included, so the version number starts at offset
    // 7.
    if (comment.rfind("dxflib ", 0) != 0)
        return false;
    const std::string_view v = Tokenizer::Trim(std::string_view(comment).substr(7));
    const char* p = v.data();
    const char* end = v.data() + v.size();
    long long version = 0;
    for (int part = 0; part < 4; ++part) {
        long long n = 0;
        const auto r = std::from_chars(p, end, n);
        if (r.ec != std::errc() || n < 0 || n > 255)
            return false;
        version = version * 256 + n;
        p = r.ptr;
        if (part < 3) {
            if (p == end || *p != '.')
                return false;
            ++p;
        }
    }
    return version <= 0x02000200;
}

}  // namespace

// Replaces m_rec with the next record. It returns true or throws, so callers need no test of their
// own for the end of the file.
bool Importer::NextRecord(const char* where)
{
    if (!m_in.Next(m_rec))
        throw Refused{m_in.EndLine(), std::string("the file ends inside ") + where + " (no ENDSEC, no EOF)"};
    return true;
}

// Loop condition of the section readers: true with a fresh record in m_rec, false at ENDSEC. An
// EOF or a new SECTION in between means the section was cut short, and the file is refused.
bool Importer::NextInSection(const char* section)
{
    NextRecord(section);
    if (m_rec.kind == "ENDSEC")
        return false;
    if (m_rec.kind == "EOF" || m_rec.kind == "SECTION")
        throw Refused{m_rec.line, std::string(section) + " is not closed by ENDSEC"};
    return true;
}

// Walks the sections in the order the file has them and calls Finish once EOF is met. The section
// readers just collect; references between them are resolved in Finish, so a block may be named
// before it is defined and an image before its IMAGEDEF.
void Importer::Run()
{
    bool first = true;
    for (;;) {
        if (!m_in.Next(m_rec))
            throw Refused{m_in.EndLine(), "the file ends without EOF"};
        // The leading comment is asked for once the first record has been read. m_ours later
        // decides how Tables and Finish treat the styles and layers that our own writer adds.
        if (first) {
            m_ours = m_in.FirstComment().find(qddxf::kAppName) != std::string::npos;
            m_mtextRadians = OldDxflib(m_in.FirstComment());
            first = false;
        }
        if (m_rec.kind == "EOF")
            break;
        if (m_rec.kind != "SECTION")
            throw Refused{m_rec.line, "SECTION is expected, not \"" + Tokenizer::Shown(m_rec.kind) + "\""};
        std::string name;
        for (const Group& g : m_rec.groups)
            if (g.code == 2) {
                name = Tokenizer::Trim(m_rec.Str(g));
                break;
            }
        // Names are converted as soon as the tables and entities are read, so the encoding must be
        // fixed before them. HEADER is the exception, because it supplies the version and the code
        // page that Encoding works from.
        if (name != "HEADER")
            Encoding();  // a file without a header: decided at its first section
        if (name == "HEADER") {
            // Header variables have no group 0 of their own, so they are all groups of the SECTION
            // record that is already in m_rec.
            Header(m_rec);
            NextRecord("HEADER");
            // dxflib writes an ENDSEC right after $HANDSEED and the header's other variables
            // after it: an ENDSEC that header variables follow does not end the header.
            while (m_rec.kind == "ENDSEC" && !m_rec.groups.empty() && m_rec.groups.front().code == 9) {
                Header(m_rec);
                NextRecord("HEADER");
            }
            if (m_rec.kind != "ENDSEC")
                throw Refused{m_rec.line, "ENDSEC is expected at the end of HEADER"};
            Encoding();
        } else if (name == "TABLES") {
            Tables();
        } else if (name == "BLOCKS") {
            Blocks();
        } else if (name == "ENTITIES") {
            Entities();
        } else if (name == "OBJECTS") {
            Objects();
        } else {
            SkipSection();
        }
    }
    // Still undecided here just for a file without a single section; otherwise this call returns
    // at once.
    Encoding();
    Finish();
}

// Drops the records of a section the importer has no reader for, but still insists on its ENDSEC.
void Importer::SkipSection()
{
    while (NextInSection("a section")) {
    }
}

// A group 9 names a variable and the groups after it are its values, so var carries the name from
// one group to the next. Run may call this several times for one file; a later value replaces an
// earlier one.
void Importer::Header(const Record& r)
{
    m_lastBlockIndex = -1;  // names read after this may convert otherwise
    m_layerByRaw.clear();
    std::string var;
    for (const Group& g : r.groups) {
        if (g.code == 9) {
            var = Tokenizer::Trim(r.Str(g));
            continue;
        }
        if (var == "$ACADVER" && g.code == 1)
            m_rep.version = Tokenizer::Trim(r.Str(g));
        else if (var == "$DWGCODEPAGE" && g.code == 3) {
            // The line is kept along with the page because the page is judged later, in Encoding,
            // whose refusal should still point at the header.
            m_page = Tokenizer::Trim(r.Str(g));
            m_pageLine = g.line;
        } else if (var == "$INSUNITS" && g.code == 70) {
            // The clamp serves the number in the report; UnitScale gets the value as read. A unit
            // without a known scale refuses the file, since no length could be converted reliably.
            m_rep.insUnits = static_cast<int>(std::clamp<long long>(r.Int(g), -1, 1000));
            bool known = false;
            m_scale = UnitScale(r.Int(g), known);
            if (!known)
                throw Refused{g.line, "$INSUNITS " + std::string(r.Str(g)) + " names no unit"};
            m_rep.unitScale = m_scale;
        } else if (var == "$INSBASE" && (g.code == 10 || g.code == 20)) {
            // Kept in drawing units and multiplied by m_scale in Finish, so it does not matter
            // whether $INSUNITS comes before or after $INSBASE.
            const double v = r.Real(g);
            if (!std::isfinite(v))
                throw Refused{g.line, "$INSBASE is not finite"};
            (g.code == 10 ? m_insBase.x : m_insBase.y) = v;
        } else if (var == "$CLAYER" && g.code == 8) {
            // Kept as raw bytes: the encoding is not settled while the header is being read.
            // Finish converts the name.
            m_clayer = r.Str(g);
        }
    }
}

// The first call decides and later ones change nothing, so names converted early and late in the
// file go through the same codec.
void Importer::Encoding()
{
    if (m_encodingSet)
        return;
    m_encodingSet = true;
    // R2007 (AC1021) and later are UTF-8 whatever the code page says.
    const std::string& v = m_rep.version;
    // The fixed length of six makes the text comparison agree with the numeric one: AC1015 sorts
    // before AC1021, AC1032 after it.
    if (v.size() == 6 && v.rfind("AC", 0) == 0 && v.compare("AC1021") >= 0) {
        m_codec.Set("UTF-8");
        m_rep.encoding = "UTF-8";
        return;
    }
    if (m_page.empty()) {
        // No code page: the file is read by what its bytes are.
        m_rep.encodingDetected = true;
        // The report keeps the detected name, while the codec gets the matching converter; what is
        // neither UTF-8 nor ANSI_936 is converted as CP1252.
        m_rep.encoding = EncodingOfBytes(m_fd);
        m_codec.Set(m_rep.encoding == "UTF-8" ? "UTF-8" : m_rep.encoding == "ANSI_936" ? "" : "CP1252");
        return;
    }
    bool known = false;
    const std::string from = CodePage(m_page, known);
    // An unknown page and a page the converter does not support are both refused, rather than
    // reading the names wrongly.
    if (!known || !m_codec.Set(from))
        throw Refused{m_pageLine, "code page \"" + Tokenizer::Shown(m_page) + "\" cannot be read"};
    m_rep.encoding = FoldKey(m_page);
}

// Collects layers, text styles and linetypes. An entry is recognised by its own record kind. The
// place a layer or style takes in its vector is its identity from here on: Finish stores it under
// that place plus one.
void Importer::Tables()
{
    std::string table;
    while (NextInSection("TABLES")) {
        const Record& r = m_rec;
        if (r.kind == "TABLE") {
            table.clear();
            for (const Group& g : r.groups)
                if (g.code == 2)
                    table = Tokenizer::Trim(r.Str(g));
            continue;
        }
        if (r.kind == "ENDTAB") {
            table.clear();
            continue;
        }
        // LinetypeStyle compares the generation stored with its kept answers to this number, so
        // one increment outdates them all without visiting the layers.
        ++m_tableGeneration;  // the layers' and the linetypes' tables may change
        if (r.kind == "LAYER") {
            LayerInfo info;
            info.fromTable = true;
            int flags = 0;
            bool xdata = false;
            bool haveName = false;
            for (const Group& g : r.groups) {
                // Codes from 1000 up are extended data. A group naming an application opens its
                // part, and what follows belongs to it until the next name. In our part the order
                // counts: the first kLayerFrozen value is the host's flag, the second the CAD one.
                if (g.code >= 1000) {
                    if (g.code == qddxf::kXdataApp)
                        xdata = qddxf::IsOurApp(Tokenizer::Trim(r.Str(g)));
                    else if (xdata && g.code == qddxf::kLayerFrozen && info.hostFrozen < 0)
                        info.hostFrozen = r.Int(g) != 0 ? 1 : 0;
                    else if (xdata && g.code == qddxf::kLayerFrozen)
                        info.cadFrozen = r.Int(g) != 0 ? 1 : 0;
                    continue;
                }
                switch (g.code) {
                case 2: info.name = m_codec.Name(r.Str(g)); haveName = true; break;
                case 62: {
                    const long long c = r.Int(g);
                    // A negative colour means the layer is off, with its size as the colour: -7 is
                    // colour 7, off. Values outside 1 to 255 give the default colour. A true
                    // colour (420) wins whichever of the two groups comes first, as the test
                    // against QD_COLOR_RGB keeps one that is already set.
                    info.off = c < 0;
                    const long long a = c < 0 ? -c : c;
                    if (info.color < QD_COLOR_RGB)
                        info.color = a >= 1 && a <= 255 ? static_cast<int>(a) : QD_COLOR_DEFAULT;
                    break;
                }
                case 420: info.color = QD_COLOR_RGB | static_cast<int>(r.Int(g) & 0xFFFFFF); break;
                case 70: flags = static_cast<int>(r.Int(g)); break;
                case 6: info.linetype = r.Str(g); break;
                case 290: info.plotted = r.Int(g) != 0; break;
                case 370: {
                    const long long w = r.Int(g);
                    // Negative weights stand for defaults in DXF, so they and anything above 211
                    // become the layer default.
                    info.lineweight = w >= 0 && w <= 211 ? static_cast<int>(w) : QD_LAYER_DEFAULT_WEIGHT;
                    break;
                }
                default: break;
                }
            }
            if (!haveName || info.name.empty())
                throw Refused{r.line, "a LAYER without a name"};
            // Frozen: our extended data says; else bit 1, which our writer sets on an off
            // layer too, and which in our files without the second value meant off alone.
            if (info.cadFrozen >= 0)
                info.frozen = info.cadFrozen != 0;
            else
                info.frozen = (flags & 1) != 0 && !(info.hostFrozen >= 0 && info.off);
            // CAD's lock bit. Finish turns it into the host's frozen flag when our extended data
            // gives no value for that.
            info.locked = (flags & 4) != 0;
            const std::string key = FoldKey(info.name);
            auto it = m_layerIndex.find(key);
            // Names are compared by their folded key, so two spellings that fold alike count as
            // one layer.
            if (it != m_layerIndex.end())
                throw Refused{r.line, "layer \"" + info.name + "\" is defined twice"};
            // The place in m_layers is final: LayerId hands out place plus one, and Finish stores
            // the layer under that ID. Removing or reordering entries would move entities to other
            // layers.
            m_layerIndex.emplace(key, static_cast<unsigned int>(m_layers.size()));
            m_layers.push_back(std::move(info));
            ++m_rep.kinds["LAYER"].read;
        } else if (r.kind == "DIMSTYLE") {
            DimStyleRecord();
        } else if (r.kind == "STYLE") {
            StyleInfo s;
            int flags = 0;
            std::string bigFont;
            for (const Group& g : r.groups) {
                switch (g.code) {
                case 2: s.name = m_codec.Name(r.Str(g)); break;
                case 3: s.font = m_codec.Name(r.Str(g)); break;
                case 4: bigFont = r.Str(g); break;
                case 40: s.height = L(r.Real(g)); break;
                case 41: s.factor = r.Real(g); break;
                case 70: flags = static_cast<int>(r.Int(g)); break;
                default: break;
                }
            }
            if (s.name.empty() || (flags & 1))
                continue;  // a shape file entry: no text style
            const std::string key = FoldKey(s.name);
            // The first style of a name wins; unlike a repeated layer, a repeated style does not
            // refuse the file.
            if (m_styleIndex.count(key))
                continue;
            // Our writer gives a style that names no font (and its own Standard) SimSun with the
            // big font gbcbig.shx, so that CAD programs show Chinese: that is no font of the host's.
            if (m_ours && s.font == "simsun.ttf" && bigFont == "gbcbig.shx")
                s.font.clear();
            // Must come after the font was cleared above, because an empty font is part of the
            // test. Finish does not store a style marked here.
            s.writerStandard = m_ours && key == "STANDARD" && s.height == 0.0 && s.factor == 1.0 && s.font.empty();
            m_styleIndex.emplace(key, static_cast<int>(m_styles.size()));
            m_styles.push_back(std::move(s));
            ++m_rep.kinds["STYLE"].read;
        } else if (r.kind == "LTYPE") {
            // The name stays unconverted and is just folded. LinetypeStyle and Finish fold the raw
            // names of entities and layers in the same way, so the keys meet.
            std::string name;
            int dashes = 0, dots = 0;
            for (const Group& g : r.groups) {
                if (g.code == 2)
                    name = r.Str(g);
                else if (g.code == 49) {
                    // Pattern elements: above zero a dash, zero a dot, below zero a gap.
                    const double e = r.Real(g);
                    if (e > 0.0)
                        ++dashes;
                    else if (e == 0.0)
                        ++dots;
                }
            }
            // The nearest host line style by pattern.
            int style = 1;
            // Examples: 12, -6, 0, -6 has dashes and dots and gives 3; 0, -6 has dots alone and
            // gives 4; 12, -6 gives 2. No elements, or a dash without a gap, stays at 1, the
            // continuous line.
            if (dashes > 0 && dots > 0)
                style = 3;
            else if (dots > 0)
                style = 4;
            else if (dashes > 0) {
                // a pattern of dashes alone, with gaps: dashed
                bool gaps = false;
                for (const Group& g : r.groups)
                    if (g.code == 49 && r.Real(g) < 0.0)
                        gaps = true;
                style = gaps ? 2 : 1;
            }
            // A later entry of the same name replaces the earlier one.
            m_ltypes[FoldKey(name)] = style;
            ++m_rep.kinds["LTYPE"].read;
        } else if (r.kind == "BLOCK_RECORD") {
            ++m_rep.kinds["BLOCK_RECORD"].read;
        }
    }
}

namespace {

// Expects a folded key, hence the upper-case constants. The prefix test also matches numbered
// paper spaces such as *PAPER_SPACE0.
bool IsSpaceBlock(const std::string& key)
{
    return key == "*MODEL_SPACE" || key.rfind("*PAPER_SPACE", 0) == 0 || key == "$MODEL_SPACE" ||
           key.rfind("$PAPER_SPACE", 0) == 0;
}

}  // namespace

// Index of the block in m_blocks, behind a memory of one name. The memory compares raw bytes, so
// it holds just as long as the conversion stays the same; that is why Header resets it.
int Importer::BlockIndex(const std::string& raw, std::size_t line)
{
    if (m_lastBlockIndex >= 0 && raw == m_lastBlockRaw)
        return m_lastBlockIndex;  // references come in runs of one block
    const int index = FindOrAddBlock(raw, line);
    m_lastBlockRaw = raw;
    m_lastBlockIndex = index;
    return index;
}

int Importer::FindOrAddBlock(const std::string& raw, std::size_t line)
{
    const std::string name = m_codec.Name(raw);
    const std::string key = FoldKey(name);
    auto it = m_blockIndex.find(key);
    if (it != m_blockIndex.end())
        return it->second;
    // A name met for the first time gets an entry whether it comes from a reference or from a
    // definition. Blocks marks it defined later; a reference to one that stays undefined is
    // refused in Finish. Entries are held by pointer so that their addresses survive the growth of
    // m_blocks: Blocks keeps one in cur while entities add others.
    auto info = std::make_unique<BlockInfo>();
    info->name = name;
    info->line = line;
    // Blocks reads no entities into a model or paper space block.
    info->skip = IsSpaceBlock(key);
    m_blocks.push_back(std::move(info));
    const int index = static_cast<int>(m_blocks.size() - 1);
    m_blockIndex.emplace(key, index);
    return index;
}

// cur is the open definition, null between ENDBLK and the next BLOCK. It checks that definitions
// do not nest, that each is closed, and that no entity stands outside one.
void Importer::Blocks()
{
    BlockInfo* cur = nullptr;
    while (NextInSection("BLOCKS")) {
        const Record& r = m_rec;
        if (r.kind == "BLOCK") {
            if (cur)
                throw Refused{r.line, "a BLOCK inside BLOCK \"" + cur->name + "\""};
            std::string name;
            double x = 0, y = 0;
            bool named = false;
            for (const Group& g : r.groups) {
                // The first group 2 is the name; later ones are ignored.
                if (g.code == 2 && !named) {
                    name = r.Str(g);
                    named = true;
                } else if (g.code == 10)
                    x = r.Real(g);
                else if (g.code == 20)
                    y = r.Real(g);
            }
            if (name.empty())
                throw Refused{r.line, "a BLOCK without a name"};
            BlockInfo& b = *m_blocks[static_cast<std::size_t>(BlockIndex(name, r.line))];
            if (b.defined)
                throw Refused{r.line, "block \"" + b.name + "\" is defined twice"};
            b.defined = true;
            // Until now the line may have been that of the first reference; from here refusals
            // about the block point at its definition.
            b.line = r.line;
            b.base = P(x, y);
            Finite(b.base, r.line);
            cur = &b;
            // The leader remembered from earlier entities is forgotten at each block, as Entities
            // does at its start, so nothing is matched across two entity lists.
            m_lastLeader = LastLeader();
            continue;
        }
        if (r.kind == "ENDBLK") {
            if (!cur)
                throw Refused{r.line, "ENDBLK without BLOCK"};
            if (m_inPoly)
                throw Refused{r.line, "a POLYLINE without SEQEND"};
            if (!cur->skip)
                ++m_rep.kinds["BLOCK"].read;
            cur = nullptr;
            continue;
        }
        if (!cur)
            throw Refused{r.line, "\"" + Tokenizer::Shown(r.kind) + "\" outside a BLOCK"};
        // Contents of space blocks are passed over. Those of a paper space go to Skip by kind;
        // VERTEX and SEQEND do not, being parts of a POLYLINE that was already handed over.
        if (cur->skip) {
            bool paper = cur->name.size() > 1 && FoldKey(cur->name).find("PAPER") != std::string::npos;
            if (r.kind != "VERTEX" && r.kind != "SEQEND" && paper)
                Skip(r.kind);
            continue;
        }
        Entity(cur->objs, cur);
    }
    if (cur)
        throw Refused{m_rec.line, "BLOCK \"" + cur->name + "\" is not closed by ENDBLK"};
}

// Builds the drawing's own entities into m_model; the null owner tells them from entities of a
// block.
void Importer::Entities()
{
    m_lastLeader = LastLeader();
    while (NextInSection("ENTITIES"))
        Entity(m_model, nullptr);
    // A POLYLINE spans several records, so an unfinished one shows up when the section ends.
    if (m_inPoly)
        throw Refused{m_rec.line, "a POLYLINE without SEQEND"};
}

// Remembers the file name of each image definition under its handle. Images are joined with these
// names in Finish, since this section normally follows the entities. A definition without a handle
// cannot be named by an image and is dropped.
void Importer::Objects()
{
    while (NextInSection("OBJECTS")) {
        const Record& r = m_rec;
        if (r.kind != "IMAGEDEF")
            continue;
        std::uint64_t handle = kNoHandle;
        std::string file;
        for (const Group& g : r.groups) {
            if (g.code == 5)
                handle = HandleOf(r.Str(g));
            else if (g.code == 1)
                file = m_codec.Name(r.Str(g));
        }
        if (handle != kNoHandle)
            m_imageDefs.Put(handle, file);
    }
}

// Picks out the groups that different kinds of entities share. A group that does not come leaves
// its field as the caller set it, and of repeated groups the last one counts. Names stay raw and
// are converted where they are looked up.
void Importer::ReadCommon(Common& c)
{
    const Record& r = m_rec;
    for (const Group& g : r.groups) {
        switch (g.code) {
        case 8: c.layer = r.Str(g); c.hasLayer = true; break;
        // Clamped before the narrowing, so a huge number cannot wrap round into a valid colour.
        case 62: c.color = static_cast<int>(std::clamp<long long>(r.Int(g), -1000, 1000)); break;
        case 420: c.trueColor = static_cast<int>(r.Int(g) & 0xFFFFFF); break;
        case 370: c.lineweight = static_cast<int>(std::clamp<long long>(r.Int(g), -1000, 1000)); break;
        case 6: c.linetype = r.Str(g); break;
        case 48: c.ltscale = r.Real(g); break;
        case 60: c.invisible = r.Int(g) != 0; break;
        case 67: c.paper = r.Int(g) != 0; break;
        case 5: c.handle = HandleOf(r.Str(g)); break;
        case 210: c.nx = r.Real(g); break;
        case 220: c.ny = r.Real(g); break;
        case 230: c.nz = r.Real(g); break;
        default: break;
        }
    }
}

// Turns a raw layer name into its ID, the place in m_layers plus one; that leaves 0 free to mean
// that nothing is remembered yet. It tries the last name, then the names met before, and converts
// and folds just when both fail.
unsigned int Importer::LayerId(const std::string& raw)
{
    if (!m_layers.empty() && raw == m_lastLayerRaw && m_lastLayerId)
        return m_lastLayerId;
    // A name met before is not converted and folded again.
    auto known = m_layerByRaw.find(raw);
    if (known != m_layerByRaw.end()) {
        m_lastLayerRaw = raw;
        m_lastLayerId = known->second;
        return known->second;
    }
    // An entity without a layer name stands on layer 0.
    std::string name = m_codec.Name(raw.empty() ? std::string("0") : raw);
    const std::string key = FoldKey(name);
    auto it = m_layerIndex.find(key);
    unsigned int index;
    if (it == m_layerIndex.end()) {
        LayerInfo info;  // a layer the entities name and the table lacks: made as CAD does
        info.name = name;
        index = static_cast<unsigned int>(m_layers.size());
        m_layerIndex.emplace(key, index);
        m_layers.push_back(std::move(info));
    } else {
        index = it->second;
    }
    // Marking the layer on this slow path is enough: the shortcuts above answer for names that
    // have already come through here. Finish uses the mark to leave out layers our writer added
    // and nothing stands on.
    m_layers[index].used = true;
    m_layerByRaw.emplace(raw, index + 1);
    m_lastLayerRaw = raw;
    m_lastLayerId = index + 1;
    return index + 1;
}

// Place of the text style in m_styles, or -1 when there is none. An empty name means STANDARD.
int Importer::StyleOf(const std::string& raw) const
{
    std::string key = FoldKey(raw.empty() ? std::string("STANDARD") : raw);
    auto it = m_styleIndex.find(key);
    if (it == m_styleIndex.end())
        return -1;
    return it->second;
}

// Expects a folded key. An unknown linetype is drawn continuous (1). So is ByLayer here:
// LinetypeStyle resolves it for entities beforehand, and a layer has no further layer to ask.
int Importer::StyleOfLinetype(const std::string& key) const
{
    if (key.empty() || key == qddxf::kByBlock || key == qddxf::kByLayer || key == qddxf::kContinuous)
        return 1;
    auto it = m_ltypes.find(key);
    return it == m_ltypes.end() ? 1 : it->second;
}

int Importer::LinetypeStyle(const Common& c)
{
    // The answers are kept: a layer's (for curves by layer) until the tables change, and the
    // last linetype named (curves come in runs of one).
    const unsigned int id = LayerId(c.layer);
    // An entity that names no linetype takes its layer's. The layer was looked up in either case,
    // which also creates it when the table lacks it and marks it as used.
    bool byLayer = c.linetype.empty();
    int style = 1;
    if (!byLayer) {
        LinetypeAnswer& last = m_lastLinetype;
        if (!(last.generation == m_tableGeneration && last.raw == c.linetype)) {
            const std::string key = FoldKey(c.linetype);
            last.byLayer = key == qddxf::kByLayer;
            last.style = StyleOfLinetype(key);
            last.raw = c.linetype;
            last.generation = m_tableGeneration;
        }
        byLayer = last.byLayer;
        style = last.style;
    }
    if (byLayer) {
        // IDs start at 1 and places at 0.
        LayerInfo& layer = m_layers[id - 1];
        if (layer.styleGeneration != m_tableGeneration) {
            layer.style = StyleOfLinetype(FoldKey(layer.linetype));
            layer.styleGeneration = m_tableGeneration;
        }
        style = layer.style;
    }
    return style;
}

// Resolves what the sections left open, then fills the database. The checks come first because
// they need the lists whole; storing moves the objects out. Definitions are stored before the
// model, since a stored reference is measured through them.
void Importer::Finish()
{
    m_rep.insBase = QdPoint(m_insBase.x * m_scale, m_insBase.y * m_scale);
    // Every referenced block must be defined.
    auto undefined = [&](int bi, std::size_t line) {
        const BlockInfo& b = *m_blocks[static_cast<std::size_t>(bi)];
        if (!b.defined)
            throw Refused{line, "block \"" + b.name + "\" is referenced and not defined"};
    };
    for (const auto& ref : m_modelRefs)
        undefined(ref.first, ref.second);
    // Blocks of dimensions are not in refs yet; the loop below adds those that exist, so a missing
    // one costs the dimension and not the whole file.
    for (const auto& b : m_blocks)
        for (const auto& ref : b->refs)
            undefined(ref.first, ref.second);

    // A dimension whose block is missing shows nothing: left out. The others reference their
    // block like an INSERT.
    for (const DimRef& d : m_dims) {
        if (!m_blocks[static_cast<std::size_t>(d.block)]->defined) {
            (*d.list)[d.index].reset();
            // The slot was emptied, not erased, because the notes for leaders and dimensions
            // address entities by index. The count moves from read to skipped.
            --m_rep.kinds["DIMENSION"].read;
            ++m_rep.kinds["DIMENSION"].skipped;
        } else if (d.owner) {
            // Added before the walk below, so the checks for cycles and depth cover dimensions
            // inside blocks too.
            d.owner->refs.push_back({d.block, d.line});
        }
    }

    // No cycle, no nesting deeper than the host's limit: depth-first, heights remembered. On the
    // way back each definition's expansion is counted: the entities one reference to it draws,
    // as the host counts them (each entity one, a nested reference also its definition's).
    std::vector<int> height(m_blocks.size(), -1), state(m_blocks.size(), 0);  // 0 new, 1 on path, 2 done
    std::vector<long long> drawn(m_blocks.size(), 0);
    // Example: block A has 10 entities, so it draws 10; block B has 3 lines and 2 references to A,
    // so it draws 5 + 2 * 10 = 25. With own false, for the model, just what the references draw is
    // summed: 4 references to B give 100.
    auto expansion = [&](const ObjList& objs, bool own, std::size_t line) {
        long long n = 0;
        for (std::size_t i = 0; i < objs.size(); ++i) {
            const QdObject* o = objs[i].get();
            if (!o)
                continue;
            n += own ? 1 : 0;
            // Definition IDs are place plus one. The referenced block must have its count already,
            // which the children-first order of the walk ensures.
            if (o->GetKind() == QdKind::BlockRef)
                n += drawn[static_cast<const QdBlockRef*>(o)->m_nBlockDefID - 1];
            // Tested after each object, so the sum stops soon after the limit; each definition's
            // count has passed the same test, and the addition cannot overflow.
            if (n > QdBlockRef::kMaxVisits)
                throw Refused{RefLine(&objs, i, line), "block references that expand to more than " +
                                                           std::to_string(QdBlockRef::kMaxVisits) +
                                                           " entities (the most the host draws)"};
        }
        return n;
    };
    for (std::size_t root = 0; root < m_blocks.size(); ++root) {
        if (state[root] != 0)
            continue;
        // One block on the current path and the index of its next reference to follow. An explicit
        // stack keeps the depth of the file's nesting off the program's call stack.
        struct Frame {
            std::size_t block, next;
        };
        std::vector<Frame> stack{{root, 0}};
        state[root] = 1;
        while (!stack.empty()) {
            Frame& f = stack.back();
            BlockInfo& b = *m_blocks[f.block];
            if (f.next < b.refs.size()) {
                const auto& ref = b.refs[f.next++];
                const std::size_t child = static_cast<std::size_t>(ref.first);
                // A child still on the path leads back to itself.
                if (state[child] == 1)
                    throw Refused{ref.second, "block \"" + m_blocks[child]->name + "\" references itself (a cycle)"};
                if (state[child] == 0) {
                    if (stack.size() >= static_cast<std::size_t>(kMaxNesting))
                        throw Refused{ref.second, "blocks nested deeper than 64"};
                    state[child] = 1;
                    // This may move the frames and leave f dangling, so f is not touched again
                    // before the next round fetches it anew.
                    stack.push_back({child, 0});
                } else if (height[child] + static_cast<int>(stack.size()) > kMaxNesting) {
                    // A finished child is not walked again; its height tells how deep it reaches.
                    // With 10 blocks on the path and a child of height 55, the chain would be 65
                    // long and is refused.
                    throw Refused{ref.second, "blocks nested deeper than 64"};
                }
                continue;
            }
            // A block without references has height 1. All children are done by now, so their
            // heights and counts are final.
            int hgt = 1;
            for (const auto& ref : b.refs)
                hgt = std::max(hgt, height[static_cast<std::size_t>(ref.first)] + 1);
            height[f.block] = hgt;
            if (hgt > kMaxNesting)
                throw Refused{b.line, "blocks nested deeper than 64"};
            drawn[f.block] = expansion(b.objs, true, b.line);
            state[f.block] = 2;
            stack.pop_back();
        }
    }

    // Everything the drawing's references draw together stays within the same budget, so that
    // the host and the writers draw each of them whole.
    expansion(m_model, false, 0);

    // Dimensions show their block where it was drawn.
    for (const DimRef& d : m_dims)
        if (QdObject* o = (*d.list)[d.index].get())
            static_cast<QdBlockRef*>(o)->m_ptInsert = m_blocks[static_cast<std::size_t>(d.block)]->base;

    // Leaders take the texts they name.
    for (const LeaderNote& note : m_leaderNotes) {
        Made* found = m_byHandle.Find(note.handle);
        if (!found)
            continue;
        // The slot may have been emptied since the note was taken.
        QdLeader* ld = static_cast<QdLeader*>((*note.list)[note.index].get());
        if (!ld)
            continue;
        Made& made = *found;
        std::vector<std::string> lines;
        double h = 0.0;
        int color = QD_COLOR_DEFAULT;
        // One handle may have yielded several objects, lying next to each other in the list.
        // Objects other than texts are left standing.
        for (std::size_t i = made.begin; i < made.begin + made.count && i < made.list->size(); ++i) {
            QdObject* o = (*made.list)[i].get();
            if (!o || (o->GetKind() != QdKind::Text && o->GetKind() != QdKind::MText))
                continue;
            // Height and colour come from the first text; later ones add just their lines.
            if (lines.empty()) {
                h = o->GetKind() == QdKind::Text ? static_cast<const QdSText*>(o)->GetHeight()
                                                 : static_cast<const QdMText*>(o)->m_dHeight;
                color = o->GetColor();
            }
            // A multi-line text gives the leader its paragraphs, one label line each.
            if (o->GetKind() == QdKind::Text)
                lines.push_back(static_cast<const QdSText*>(o)->GetText().str());
            else
                for (const CString& p : static_cast<const QdMText*>(o)->PlainParagraphs())
                    lines.push_back(p.str());
            (*made.list)[i].reset();
        }
        // Nothing usable was found: the leader keeps the label it has.
        if (lines.empty())
            continue;
        ld->m_arrText.RemoveAll();
        for (const std::string& s : lines)
            ld->m_arrText.Add(CString(s));
        ld->m_strText = CString(lines[0]);
        if (h > 0.0)
            ld->m_dTextHeight = h;
        ld->m_nColor2 = color;
        // The texts now belong to this leader. A second leader naming the same handle finds
        // nothing and keeps its own label.
        made.count = 0;
    }

    // Images: their files, relative to the DXF's folder.
    for (const ImageNote& in : m_images) {
        // An image whose definition is absent keeps the name it already has.
        if (const std::string* file = m_imageDefs.Find(in.def))
            in.img->m_strFileName = CString(*file);
    }

    // The tables. Layers that our own writer adds (layer 0, layers for missing IDs) carry no
    // extended data: they are made only when an entity stands on them.
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        const LayerInfo& info = m_layers[i];
        if (m_ours && info.fromTable && info.hostFrozen < 0 && !info.used)
            continue;
        QdLayer layer;
        layer.SetName(CString(info.name));
        layer.SetColor(info.color);
        layer.Off(info.off ? 1 : 0);
        // The host's value wins when our extended data carries it; for other files a locked layer
        // becomes a frozen one in the host, while CAD's own frozen state is kept separately.
        layer.Frozen(info.hostFrozen >= 0 ? info.hostFrozen : info.locked ? 1 : 0);
        layer.SetCadFrozen(info.frozen ? 1 : 0);
        layer.SetPlotted(info.plotted ? 1 : 0);
        layer.SetLineweight(info.lineweight);
        // Resolved this late because the linetype table may follow the layer table.
        layer.SetLineStyle(StyleOfLinetype(FoldKey(info.linetype)));
        // The ID must be the one LayerId gave to entities. Layers left out above leave gaps in the
        // numbering, which must not be closed.
        if (!m_db.RestoreLayer(layer, static_cast<unsigned int>(i + 1)))
            throw Refused{0, "layer \"" + info.name + "\" cannot be stored"};
        ++m_rep.layers;
    }
    StoreDimStyles();
    for (std::size_t i = 0; i < m_styles.size(); ++i) {
        const StyleInfo& s = m_styles[i];
        if (s.writerStandard)
            continue;
        CWordStyle ws;
        ws.SetName(CString(s.name));
        ws.SetHeight(s.height);
        ws.SetWFactor(s.factor);
        ws.SetFont(CString(s.font));
        if (!m_db.RestoreWordStyle(ws, static_cast<unsigned int>(i + 1)))
            throw Refused{0, "text style \"" + s.name + "\" cannot be stored"};
    }
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        BlockInfo& b = *m_blocks[i];
        // Not stored: space blocks, names that never got a definition, and blocks of dimensions
        // that are not marked as shown. The remaining ones keep their place plus one as ID, since
        // references already carry it.
        if (b.skip || !b.defined || (!b.shown && m_dimBlocks.count(FoldKey(b.name))))
            continue;
        std::unique_ptr<QdBlockDef> def(new QdBlockDef);
        def->SetName(CString(b.name));
        def->SetBasePt(b.base);
        def->m_attDefs = std::move(b.attDefs);
        for (auto& o : b.objs) {
            if (!o)
                continue;
            if (!def->AddObject(o.get(), 0))
                throw Refused{b.line, "an entity of block \"" + b.name + "\" cannot be stored"};
            // Released after the definition has accepted the object; if the call fails, the
            // pointer still owns it and the throw frees it. The definition itself and the model's
            // entities are handed over in the same order.
            o.release();
        }
        b.objs.clear();
        if (!m_db.RestoreBlockDef(def.get(), static_cast<std::uint32_t>(i + 1)))
            throw Refused{b.line, "block \"" + b.name + "\" cannot be stored"};
        def.release();
        ++m_rep.blocks;
    }
    // Entities are numbered without gaps: emptied slots, such as texts taken by leaders, use up no
    // ID.
    QDOBJECTID id = 1;
    for (std::size_t i = 0; i < m_model.size(); ++i) {
        std::unique_ptr<QdObject>& o = m_model[i];
        if (!o)
            continue;
        if (o->GetKind() == QdKind::Image)
            m_allImages.push_back(static_cast<CQdImage*>(o.get()));
        if (!m_db.RestoreObject(o.get(), id))
            throw Refused{0, "an entity cannot be stored"};
        // A reference is measured only now, through its definitions as the host draws them.
        const QdObject* stored = o.release();
        if (stored->GetKind() == QdKind::BlockRef) {
            // Finite coordinates can still overflow once nested scales are applied, so the result
            // is checked as well.
            const QdRect e = stored->GetRect();
            if (!std::isfinite(e.x1) || !std::isfinite(e.y1) || !std::isfinite(e.x2) || !std::isfinite(e.y2))
                throw Refused{RefLine(&m_model, i, 0), "a reference whose extents are too large for millimetres"};
        }
        ++id;
        ++m_rep.entities;
    }
    m_model.clear();
    // Images inside blocks are gathered from the stored definitions, because the lists they were
    // built in have been emptied.
    for (int i = 0; i < m_db.GetBlockDefCount(); ++i) {
        QdBlockDef* def = m_db.GetBlockDefAt(i);
        for (int k = 0; k < def->GetObjectCount(); ++k)
            if (QdObject* o = def->GetObjectAt(k); o && o->GetKind() == QdKind::Image)
                m_allImages.push_back(static_cast<CQdImage*>(o));
    }

    // The current layer: $CLAYER, else the first layer.
    int current = 0;
    // The layer may be in the index and yet missing from the database, when it was left out above;
    // hence the second lookup.
    if (!m_clayer.empty()) {
        auto it = m_layerIndex.find(FoldKey(m_codec.Name(m_clayer)));
        if (it != m_layerIndex.end() && m_db.FindLayer(it->second + 1))
            current = static_cast<int>(it->second + 1);
    }
    // 0 still means that no layer was chosen. With no layers at all, the current layer is left
    // alone.
    if (!current && m_db.GetLayerCount() > 0)
        current = static_cast<int>(m_db.GetLayerAt(0)->GetID());
    if (current)
        m_db.SetCurrentLayer(current);

    // Pictures: a relative name is looked for beside the DXF file first, then from the working
    // folder; a picture that is missing keeps its name and frame.
    qdhost_detail::LoadPicturesOf(m_allImages, m_folder);
    // Copied after the last name conversion, that of $CLAYER, so the counts are complete.
    m_rep.replacedChars = m_codec.replaced;
    m_rep.escapedChars = m_codec.escaped;
}

}  // namespace qddxfin


// Reads the file into a database of its own and moves the content into db as the last step, so a
// failed import leaves db as it was. Failures thrown as exceptions derived from std::exception or
// as Refused end in false, with the reason in the report and as the last error. The report is
// optional.
bool QdImportDxf(CQdDataManager& db, const char* path, QdDxfReport* report)
{
    QdDxfReport local;
    QdDxfReport& rep = report ? *report : local;
    // Clears what an earlier import left in the caller's report. After a refusal it may hold the
    // counts gathered up to that point.
    rep = QdDxfReport();
    const char* shown = path ? path : "";
    int fd = -1;
    try {
        if (!path || !*path)
            throw qddxfin::Refused{0, "no file name"};
        std::string why;
        fd = QdOpenInputFile(path, kQdDxfMaxBytes, &why);
        if (fd < 0)
            throw qddxfin::Refused{0, why};
        const char* slash = std::strrchr(path, '/');
        // The folder keeps its final slash: "a/b/c.dxf" gives "a/b/". A bare file name gives an
        // empty folder.
        const std::string folder = slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
        std::unique_ptr<CQdDataManager> fresh(new CQdDataManager);
        fresh->Clear();
        {
            // The importer works on fd and on the fresh database, so it is destroyed before the
            // file is closed and the content is taken.
            std::unique_ptr<qddxfin::Importer> importer(new qddxfin::Importer(fd, folder, *fresh, rep));
            importer->Run();
        }
        ::close(fd);
        // Keeps the clean-up at the end from closing the descriptor a second time if taking the
        // content throws.
        fd = -1;
        db.TakeContentOf(*fresh);
        return true;
    } catch (const qddxfin::Refused& r) {
        rep.refusedLine = r.line;
        rep.reason = r.why;
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base class, which would otherwise take it and report
        // the library's own wording.
        rep.reason = "out of memory";
    } catch (const std::exception& e) {
        rep.reason = e.what();
    }
    if (fd >= 0)
        ::close(fd);
    if (rep.refusedLine)
        QdSetLastError("DXF: %s: line %zu: %s", shown, rep.refusedLine, rep.reason.c_str());
    else
        QdSetLastError("DXF: %s: %s", shown, rep.reason.c_str());
    if (g_DebugMode >= 1)
        QdTrace("QdImportDxf: %s\n", QdGetLastError());
    return false;
}
