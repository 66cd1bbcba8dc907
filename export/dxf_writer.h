// The DXF writer of one database, shared by its two halves: export/dxf.cpp (names, entities)
// and export/dxf_frame.cpp (header, tables, block frames, objects).
#ifndef RADEVAD_EXPORT_DXF_WRITER_H
#define RADEVAD_EXPORT_DXF_WRITER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/common.h"
#include "export/dxf_stream.h"
#include "export/qdexport.h"

namespace qddxf {

// GBK checking: a double-byte pair is kept when it names a character (answers kept, as a
// drawing repeats its characters).
class GbkChecker {
public:
    bool IsCharacter(unsigned char lead, unsigned char trail);

private:
    std::vector<signed char> m_known = std::vector<signed char>(1 << 16, -1);  // -1: not asked yet
};

// GBK text with every byte that is not part of a GBK character replaced by '?'.
std::string CleanGbk(const std::string& text, GbkChecker& gbk);
// A symbol-table name: GBK kept, characters DXF refuses in names replaced by '_'.
std::string CleanName(const std::string& name, GbkChecker& gbk);
// The name DXF compares: ASCII letters folded, GBK bytes as they are.
std::string FoldKey(const std::string& name);

// Hands out names unique in one table.
class NameTable {
public:
    std::string Take(const std::string& wanted);

private:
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

struct ImageDef {
    std::string name;      // entry of ACAD_IMAGE_DICT
    std::string file;      // file name as the host stores it (cleaned)
    unsigned long width;   // pixels
    unsigned long height;
    unsigned long handle;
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

// Whether a curve can be written (export/dxf_curves.cpp says what each needs).
bool CurveWritable(const QdPolyline& p);
bool CurveWritable(const QdEllipse& e);
bool CurveWritable(const QdSpline& s);

class DxfWriter {
public:
    DxfWriter(const CQdDataManager& db, const QdExportOptions& opt) : m_db(db), m_opt(opt) {}

    bool Write(const char* path, std::string& error);

private:
    // dxf.cpp
    void Prepare();
    void FindCycles();
    std::string EntryName(const CTabEnt& entry, const char* unnamed);
    const std::string& LayerName(unsigned int id) const;
    const std::string& StyleName(int wsid) const;
    bool Writable(const QdObject& obj) const;
    EntityLook Look(const QdObject& obj, bool topLevel, int colorOverride = -1) const;
    void Head(const char* type, const QdObject& obj, const EntityLook& look);
    void WriteEntities();
    void WriteEntity(const QdObject& obj, bool topLevel);
    void WriteTextLine(const QdObject& owner, bool topLevel, const QdPoint& at, double height,
                       double widthFactor, double angle, const std::string& text, int color,
                       const std::string& style);
    void WriteSymbol(const QdSymbl& sym, bool topLevel, bool leader);
    void WriteImage(const CQdImage& img, bool topLevel);
    void WritePoint(const QdObject& obj, bool topLevel, double x, double y);

    // dxf_curves.cpp
    void WritePolyline(const QdPolyline& p, bool topLevel);
    void WriteEllipse(const QdEllipse& e, bool topLevel);
    void WriteSpline(const QdSpline& s, bool topLevel);

    // dxf_frame.cpp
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
                         const QdPoint& base, bool paper);
    void WriteBlockEnd(unsigned long handle, unsigned long record, bool paper);
    void WriteBlocks();
    void WriteObjects();
    void WriteLayout(const char* name, unsigned long handle, unsigned long record, int order);

    const CQdDataManager& m_db;
    const QdExportOptions& m_opt;
    DxfStream m_out;
    GbkChecker m_gbk;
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
    std::vector<ImageDef> m_imageDefs;
    std::map<std::string, std::size_t> m_imageDefIndex;   // file + size -> index
    NameTable m_imageNames;
    bool m_hasExtents = false;
    QdRect m_extents;
    // The last layer looked up (entities come in runs of one layer).
    mutable unsigned int m_lastLayerId = 0;
    mutable const std::string* m_lastLayerName = nullptr;
};

}  // namespace qddxf

#endif
