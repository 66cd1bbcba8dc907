// The DXF writer of one database, shared by its parts: dxf/write.cpp (names, entities),
// dxf/write_frame.cpp (header, tables, block frames, objects), dxf/write_text.cpp (strings in the
// file's encoding) and dxf/write_pictures.cpp (the pictures written beside the file).
#ifndef RADEVAD_DXF_WRITE_H
#define RADEVAD_DXF_WRITE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dxf/shared.h"
#include "dxf/write_stream.h"
#include "export/common.h"
#include "export/qdexport.h"
#include "host/qdhatch.h"

namespace qddxf {

// The GBK double-byte characters: whether a pair names one, and its UTF-8 (answers kept, as a
// drawing repeats its characters).
class GbkChecker {
public:
    bool IsCharacter(unsigned char lead, unsigned char trail) { return Find(lead, trail).size > 0; }
    // Appends the pair's UTF-8 to out; false, appending nothing, when it names no character.
    bool AppendUtf8(unsigned char lead, unsigned char trail, std::string& out)
    {
        const Known& k = Find(lead, trail);
        out.append(k.utf8, k.size);
        return k.size > 0;
    }

private:
    struct Known {
        unsigned char size = 0xFF;  // bytes of utf8; 0: no character; 0xFF: not asked yet
        char utf8[3] = {};
    };
    const Known& Find(unsigned char lead, unsigned char trail);

    std::vector<Known> m_known = std::vector<Known>(1 << 16);
};

// What a host string is written as.
enum class DxfString {
    Plain,  // a value as it is (a picture's file name)
    Name,   // a symbol-table name: the characters DXF refuses in names (<>/\":;?*|=,` and control
            // characters) become '_'
    Text,   // a TEXT's value: control characters in caret form ("^J" for a line feed) and a caret
            // as "^ ", which readers turn back into a caret
    MText   // an MTEXT's text: as Text, and a backslash and braces as MTEXT's "\\", "\{", "\}"
};

// The characters DXF takes in one string value, TEXT's limit and the size of MTEXT's chunks.
constexpr std::size_t kDxfStringChars = 250;

// Host strings (GBK) as the strings of one DXF file: GBK bytes (R2000) or UTF-8 (R2007 and
// later). A byte that is no part of a GBK character becomes '?' ('_' in a name). A \U+XXXX escape
// (DXF's form of a character the code page lacks, which the DXF reader may leave in host strings)
// is that character in a UTF-8 file and stays the escape in a GBK one.
class DxfTextCodec {
public:
    explicit DxfTextCodec(bool utf8) : m_utf8(utf8) {}
    bool Utf8() const { return m_utf8; }

    // Appends host as a value of that kind to out and returns how many characters it appended (a
    // multibyte character counts one). With starts, the offset in out where each character or
    // escape begins is appended there, so that a long value can be cut between them.
    std::size_t Encode(const std::string& host, DxfString kind, std::string& out,
                       std::vector<std::size_t>* starts = nullptr);
    std::string Encoded(const std::string& host, DxfString kind)
    {
        std::string out;
        Encode(host, kind, out);
        return out;
    }

private:
    GbkChecker m_gbk;
    bool m_utf8;
};

// The key DXF compares names by (and file systems that ignore case, file names): ASCII letters
// folded, multibyte characters (GBK, or UTF-8 when utf8) as they are.
std::string FoldKey(const std::string& name, bool utf8);

// Hands out names unique in one table, compared by FoldKey.
class NameTable {
public:
    explicit NameTable(bool utf8) : m_utf8(utf8) {}
    std::string Take(const std::string& wanted);

private:
    bool m_utf8;
    std::set<std::string> m_used;
};

// Handles of the file's fixed frame; the rest are handed out from kFirstFreeHandle on.
enum : unsigned long {
    kVportTable = 0x1, kLtypeTable, kLayerTable, kStyleTable, kViewTable, kUcsTable, kAppidTable,
    kDimstyleTable, kBlockRecordTable, kRootDict, kGroupDict, kLayoutDict, kImageDict,
    kModelRecord, kPaperRecord, kModelLayout, kPaperLayout, kModelBlock, kModelEnd, kPaperBlock,
    kPaperEnd, kDimStandard, kVportActive, kAppidAcad, kAppidRadevad,
    kFirstFreeHandle = 0x20
};

// The text style of texts that name none: its TrueType font (ezdxf and Windows readers), the
// SHX font and big font of readers that take SHX fonts only.
extern const char* const kStandardFont;
extern const char* const kStandardBigFont;

// One picture of the file: an IMAGEDEF, one per picture (file name, size and pixels).
struct ImageDef {
    std::string name;      // entry of ACAD_IMAGE_DICT
    std::string file;      // the file it names: the picture beside the DXF, or the host's name
    unsigned long width;   // pixels
    unsigned long height;
    unsigned long handle;
    const CQdImage* pixels;  // the image whose pixels are written beside the DXF; null for none
    std::string path;        // where they are written
    std::vector<std::pair<unsigned long, unsigned long>> reactors;  // reactor handle, IMAGE handle
};

struct BlockOut {
    std::string name;
    unsigned long record, begin, end;  // handles: BLOCK_RECORD, BLOCK, ENDBLK
};

// What an entity's common groups say.
struct EntityLook {
    const std::string* layer;
    const char* linetype;
    int index;     // group 62
    int rgb;       // group 420, -1 for none
    int weight;    // group 370
    double scale;  // group 48
};

class DxfWriter {
public:
    // target: the path the file is to have (its pictures are written beside it).
    DxfWriter(const CQdDataManager& db, const QdExportOptions& opt, const std::string& target);

    // Names everything and finds the pictures; false with the reason when the options cannot be
    // written.
    bool Prepare(std::string& error);
    // Writes the pictures beside the target (write_pictures.cpp); false with the reason at the
    // first that cannot be written. created receives the paths of the files it added.
    bool WritePictures(std::vector<std::string>& created, std::string& error);
    // Writes the DXF to path.
    bool Write(const char* path, std::string& error);

private:
    // write.cpp
    void FindCycles();
    std::string EntryName(const CTabEnt& entry, const char* unnamed);
    const std::string& LayerName(unsigned int id) const;
    const std::string& StyleName(int wsid) const;
    // True when obj is written: always, or, when the options leave out what is not shown, when
    // it is shown.
    bool Selected(const QdObject& obj) const;
    // True when the layer is written: not when it is off and the options leave out what is not
    // shown (layer "0" always).
    bool LayerWritten(const QdLayer& layer) const;
    EntityLook Look(const QdObject& obj, bool topLevel, int colorOverride = -1) const;
    void Head(const char* type, const QdObject& obj, const EntityLook& look);
    void WriteEntities();
    void WriteEntity(const QdObject& obj, bool topLevel);
    // A text line, left on the base line at at; when align is given and uses its alignment
    // point, a TEXT of that justification with at the start of its box (group 10, as CAD
    // computes it) and the alignment point (group 11). A text too long for a TEXT is an MTEXT
    // of the box.
    void WriteTextLine(const QdObject& owner, bool topLevel, const QdPoint& at, double height,
                       double widthFactor, double angle, const std::string& text, int color,
                       const std::string& style, const QdSText* align = nullptr);
    // An MTEXT: a single-line text (plain, its codes escaped) attached at its bottom left, not
    // wrapped; or with shape, a multi-line text's own text (its inline codes as they are), width,
    // attachment and line spacing.
    struct MTextShape {
        double width = 0.0;
        int attach = 7;
        double spacing = 1.0;
        bool coded = false;
    };
    void WriteMText(const QdObject& owner, const EntityLook& look, const QdPoint& at, double height,
                    double widthFactor, double angle, const std::string& text, const std::string& style,
                    const MTextShape& shape);
    void WriteSymbol(const QdSymbl& sym, bool topLevel, bool leader);
    void WriteImage(const CQdImage& img, bool topLevel);
    // write_hatch.cpp
    void WriteHatch(const QdHatch& hatch, bool topLevel);
    // write_curves.cpp
    void WritePolyline(const QdPolyline& p, bool topLevel);
    void WriteEllipse(const QdEllipse& e, bool topLevel);
    void WriteSpline(const QdSpline& s, bool topLevel);
    void WritePoint(const QdObject& obj, bool topLevel, double x, double y);

    // write_attribs.cpp
    void WriteAttribText(const QdAttribute& a, const std::string& style, bool attdef);
    // The ATTDEFs of def, inside its BLOCK.
    void WriteAttDefs(const QdBlockDef& def);
    // The ATTRIBs of ref and their SEQEND, after its INSERT (of handle insertHandle).
    void WriteAttribs(const QdBlockRef& ref, unsigned long insertHandle, bool topLevel);
    // write_dimension.cpp
    // A dimension that is written: its block and its style, named when first met.
    void NoteDimension(const QdObject& obj, NameTable& blocks);
    void NoteDimStyle(const QdDimStyle& style);
    // The database's dimension styles, Standard first.
    void NoteDimStyles();
    const std::string& DimStyleName(const QdDimStyle& style) const;
    void WriteDimStyle(const QdDimStyle& style, unsigned long handle, unsigned long textStyle);
    void WriteDimBlockRecords();
    void WriteDimBlocks();
    void WriteDimension(const QdDimension& dim, bool topLevel);

    // write_pictures.cpp
    // The picture of an image that is written: its IMAGEDEF, made when first met.
    void NotePicture(const CQdImage& img);

    // write_frame.cpp
    void WriteHeader();
    void WriteClasses();
    void WriteTables();
    void TableHead(const char* name, unsigned long handle, int count);
    // The head of a table record: its type, handle (a new one when 0; DIMSTYLE's handle group is
    // 105), owner and subclass markers.
    void RecordHead(const char* type, unsigned long owner, const char* subclass, unsigned long handle = 0,
                    int handleCode = 5);
    void WriteLinetype(const char* name, const char* description, const double* elements, int count,
                       double length);
    void WriteLayer(const std::string& name, int flags, int color, int rgb, const QdLayer* host);
    void WriteStyle(const std::string& name, double height, double factor, const std::string& font,
                    const char* bigFont);
    void WriteDimStyles(unsigned long standardStyle);
    void WriteBlockRecord(const std::string& name, unsigned long handle, unsigned long layout);
    void WriteBlockBegin(const std::string& name, unsigned long handle, unsigned long record,
                         const QdPoint& base, bool paper, int flags = 0);
    void WriteBlockEnd(unsigned long handle, unsigned long record, bool paper);
    void WriteBlocks();
    void WriteObjects();
    void WriteLayout(const char* name, unsigned long handle, unsigned long record, int order);

    const CQdDataManager& m_db;
    const QdExportOptions& m_opt;
    const std::string m_target;
    const bool m_utf8;  // R2007 and later
    DxfStream m_out;
    DxfTextCodec m_codec;
    unsigned long m_owner = kModelRecord;  // the block record of the entities being written

    std::map<unsigned int, std::string> m_layerNames;     // host layer ID -> DXF name
    std::vector<unsigned int> m_missingLayers;             // IDs used by entities, naming no layer
    bool m_addLayerZero = true;
    std::string m_zero = "0";
    std::map<unsigned int, std::string> m_styleNames;     // host word-style ID -> DXF name
    std::string m_standard = "Standard";
    bool m_hostStandard = false;                           // a host style is DXF's Standard
    std::map<std::uint32_t, BlockOut> m_blocks;           // host definition ID -> its block
    std::vector<std::uint32_t> m_missingBlocks;           // IDs referenced, naming no definition
    std::set<std::pair<std::uint32_t, const QdObject*>> m_cycleRefs;  // references left out
    std::map<const QdDimension*, BlockOut> m_dimBlocks;  // each dimension's anonymous block
    std::vector<const QdDimension*> m_dimOrder;          // in the order they were met
    std::vector<QdDimStyle> m_dimStyles;                 // DIMSTYLE records, Standard first
    std::map<std::string, std::string> m_dimStyleNames;  // host style name -> DXF name
    NameTable m_dimStyleTable{m_utf8};
    std::vector<ImageDef> m_imageDefs;
    std::map<std::string, std::vector<std::size_t>> m_imageDefIndex;  // file + size -> indices
    std::map<const QdObject*, std::size_t> m_imageOf;                // image -> its definition
    NameTable m_imageNames{m_utf8};
    NameTable m_pictureFiles{true};                                   // files beside, in UTF-8
    std::size_t m_imageCount = 0;                                     // IMAGE entities written
    bool m_hasExtents = false;
    QdRect m_extents;
    bool m_writable = true;  // every entity as the host holds it (QdExportEntityWritable)
    // The last layer looked up (entities come in runs of one layer).
    mutable unsigned int m_lastLayerId = 0;
    mutable const std::string* m_lastLayerName = nullptr;
    // Storage that hatch after hatch reuses (WriteHatch).
    std::vector<QdHatchLoop> m_hatchLoops;
    std::vector<QdHatchPatternLine> m_hatchLines;
    std::vector<std::vector<QdPoint>> m_hatchPolygons;
    std::vector<double> m_hatchCrossings;
};

}  // namespace qddxf

#endif
