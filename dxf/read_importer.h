// DXF import, internal: the Importer; its sections are in read.cpp, its entity mapping in read_entities.cpp.
#ifndef RADEVAD_DXF_READ_IMPORTER_H
#define RADEVAD_DXF_READ_IMPORTER_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dxf/read.h"
#include "dxf/read_tokens.h"
#include "host/qddatabase.h"

namespace qddxfin {

constexpr double kPi = 3.14159265358979323846;

// ---- The importer ------------------------------------------------------------------------

struct LayerInfo {
    std::string name;
    int color = QD_COLOR_DEFAULT;
    bool off = false;
    bool locked = false;
    bool frozen = false;   // group 70 bit 1
    bool plotted = true;   // group 290
    int lineweight = QD_LAYER_DEFAULT_WEIGHT;  // group 370, hundredths of a millimetre
    int hostFrozen = -1;  // RADEVAD extended data: 1 frozen, 0 not, -1 none
    int cadFrozen = -1;   // its second value: frozen as CAD means it (1, 0), -1 none
    std::string linetype;
    bool used = false;
    bool fromTable = false;
    int style = 1;                   // the host line style of its linetype, as LinetypeStyle found it
    std::uint64_t styleGeneration = 0;  // for the tables of that generation
};

struct StyleInfo {
    std::string name;
    double height = 0.0;
    double factor = 1.0;
    std::string font;
    bool writerStandard = false;  // the Standard style our own writer adds: no host style
};

// A deque: it grows without moving or copying what it holds, so a large drawing never needs a
// second table of its size while it is read.
typedef std::deque<std::unique_ptr<QdObject>> ObjList;

struct BlockInfo {
    std::string name;
    bool defined = false;
    bool skip = false;  // model or paper space: not a host definition
    bool shown = false;  // named by an INSERT, or by a DIMENSION that shows it
    QdPoint base;
    std::size_t line = 0;      // of its BLOCK, or of its first reference while undefined
    ObjList objs;
    std::vector<std::pair<int, std::size_t>> refs;  // definitions it references, with the line
    std::vector<QdAttribute> attDefs;                // its ATTDEFs, each tag once
    std::unordered_set<std::string> attTags;         // their tags
};

// What every entity has.
struct Common {
    std::string layer;  // raw name
    bool hasLayer = false;
    int color = 256;
    int trueColor = -1;
    int lineweight = -1;
    std::string linetype;
    double ltscale = 1.0;
    bool invisible = false;
    bool paper = false;
    std::uint64_t handle = kNoHandle;
    double nx = 0, ny = 0, nz = 1;
    // The extrusion, found by the dispatch: along z (planar), and then whether towards -z.
    bool planar = true;
    bool mirror = false;
};

class Importer {
public:
    Importer(int fd, const std::string& folder, CQdDataManager& db, QdDxfReport& rep)
        : m_fd(fd), m_in(fd), m_folder(folder), m_db(db), m_rep(rep)
    {
    }

    void Run();

private:
    // Sections.
    void Header(const Record& r);
    // The text encoding, once the header is read (or the file turns out to have none).
    void Encoding();
    void Tables();
    void Blocks();
    void Entities();
    void Objects();
    void SkipSection();
    bool NextRecord(const char* where);
    // The next record of the section named section: false at its ENDSEC; a refusal when the
    // section ends otherwise (EOF, another SECTION).
    bool NextInSection(const char* section);

    // Entities: the record in m_rec, into list (model space when block is null), by the
    // reader kEntityKinds gives its kind.
    void Entity(ObjList& list, BlockInfo* block);
    typedef void (*EntityReader)(Importer& im, ObjList& list, BlockInfo* block, const Common& c);
    struct EntityKind {
        std::string_view name;
        unsigned flags;      // kPlanar, kMayBeLabel, kNamed, kPolylinePart
        EntityReader read;   // null: the host has no kind for it, skipped
    };
    enum : unsigned {
        kPlanar = 1,        // skipped, before its groups are read, unless its extrusion is along z
        kMayBeLabel = 2,    // may be a label line of the leader just read, which stays the last one
        kNamed = 4,         // what it makes is found by its handle (a LEADER's 340 names it)
        kPolylinePart = 8,  // VERTEX, SEQEND: read by their POLYLINE
    };
    static constexpr std::size_t kEntityKindCount = 21;
    static const EntityKind kEntityKinds[kEntityKindCount];
    // The kind of that name, or null.
    static const EntityKind* FindEntityKind(std::string_view name);
    void ReadCommon(Common& c);
    void Apply(QdObject& obj, const Common& c);
    void Add(ObjList& list, QdObject* obj, const Common& c, bool ocs);
    // The report's counters of a kind, found through a hash of the kinds seen (the report's
    // ordered maps keep their entries in place).
    struct KindSlot {
        QdDxfKindCount* counts = nullptr;
        long* model = nullptr;
    };
    // The entity kinds of kEntityKinds keep theirs in m_entitySlots, found by the kind of the
    // record being read without a hash.
    KindSlot& Slot(std::string_view kind)
    {
        KindSlot* slot = nullptr;
        if (m_entity && kind == m_entity->name) {
            slot = &m_entitySlots[static_cast<std::size_t>(m_entity - kEntityKinds)];
        } else {
            const std::string key(kind);
            auto it = m_slots.find(key);
            if (it != m_slots.end())
                return it->second;
            slot = &m_slots.emplace(key, KindSlot()).first->second;
        }
        if (!slot->counts)
            slot->counts = &m_rep.kinds[std::string(kind)];
        return *slot;
    }
    void Count(std::string_view kind, bool approximated)
    {
        QdDxfKindCount& c = *Slot(kind).counts;
        ++c.read;
        if (approximated)
            ++c.approximated;
    }
    void Skip(std::string_view kind) { ++Slot(kind).counts->skipped; }
    void CountModel(std::string_view kind)
    {
        KindSlot& slot = Slot(kind);
        if (!slot.model)
            slot.model = &m_rep.modelKinds[std::string(kind)];
        ++*slot.model;
    }
    bool MirrorOcs(const Common& c, bool& mirror);

    enum BasicKind { kLine, kPoint, kCircle, kArc };
    void Basic(ObjList& list, const Common& c, BasicKind which);
    void Text(ObjList& list, const Common& c, bool attrib);
    void MText(ObjList& list, const Common& c);
    void Insert(ObjList& list, BlockInfo* block, const Common& c);
    // read_curves.cpp: each record as the host kind it is (POLYLINE with its VERTEX records
    // up to its SEQEND); a polyline of fewer than two vertices is skipped.
    void LwPolyline(ObjList& list, const Common& c);
    void PolylineWithVertices(ObjList& list, const Common& c);
    void AddPolyline(ObjList& list, const Common& c, QdPolyline* p, std::string_view kind, std::size_t line);
    void Ellipse(ObjList& list, const Common& c);
    void Spline(ObjList& list, const Common& c);
    void Leader(ObjList& list, const Common& c);
    void Image(ObjList& list, const Common& c);
    void Dimension(ObjList& list, BlockInfo* block, const Common& c);
    // read_attribs.cpp: an ATTDEF inside a block, one of the block's definitions; an ATTRIB
    // after an INSERT, a value of its (first) reference. Either elsewhere, or with a tag the
    // host cannot keep, is read as a text, as before.
    void AttDef(ObjList& list, BlockInfo* block, const Common& c);
    void Attrib(ObjList& list, const Common& c);
    bool ReadAttribute(QdAttribute& a);
    // read_hatch.cpp: HATCH as itself; SOLID and TRACE as a solid hatch of their corners
    void Hatch(ObjList& list, const Common& c);
    void SolidArea(ObjList& list, const Common& c);
    // read_dimension.cpp: a DIMSTYLE table record; a DIMENSION as a host dimension (false when
    // the host has no such dimension: its block shows it); the styles into the database.
    void DimStyleRecord();
    bool DimensionAsKind(ObjList& list, const Common& c, const std::string& blockName);
    void StoreDimStyles();
    void Lines(ObjList& list, const Common& c, const std::vector<QdPoint>& pts);
    bool AbsorbLeaderText(ObjList& list, const Common& c, const std::string& text);

    void Finish();

    // Values.
    QdPoint P(double x, double y) const { return QdPoint(x * m_scale, y * m_scale); }
    double L(double v) const { return v * m_scale; }
    unsigned int LayerId(const std::string& raw);
    int BlockIndex(const std::string& name, std::size_t line);
    int FindOrAddBlock(const std::string& name, std::size_t line);
    int StyleOf(const std::string& raw) const;
    int LinetypeStyle(const Common& c);
    int StyleOfLinetype(const std::string& key) const;
    void Finite(const QdPoint& p, std::size_t line) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw Refused{line, "a coordinate too large for millimetres"};
    }

    int m_fd;
    RecordReader m_in;
    Record m_rec;
    std::string m_folder;
    CQdDataManager& m_db;
    QdDxfReport& m_rep;
    Codec m_codec;
    bool m_ours = false;  // written by our own writer
    bool m_mtextRadians = false;  // MTEXT angles in radians (dxflib up to 2.0.2.0 wrote them so)
    double m_scale = 1.0;
    std::string m_clayer;
    QdPoint m_insBase;  // $INSBASE as the file gives it (drawing units)
    std::string m_page;  // $DWGCODEPAGE, and the line of its value
    std::size_t m_pageLine = 0;
    bool m_encodingSet = false;

    std::vector<LayerInfo> m_layers;
    std::unordered_map<std::string, unsigned int> m_layerIndex;  // folded name -> index
    std::string m_lastLayerRaw;
    unsigned int m_lastLayerId = 0;
    std::unordered_map<std::string, unsigned int> m_layerByRaw;  // raw name -> layer ID, as read
    std::vector<StyleInfo> m_styles;
    std::unordered_map<std::string, int> m_styleIndex;
    std::unordered_map<std::string, int> m_ltypes;  // folded name -> host style
    std::vector<std::unique_ptr<BlockInfo>> m_blocks;
    std::unordered_map<std::string, int> m_blockIndex;
    std::string m_lastBlockRaw;  // the name BlockIndex was last asked for, and its answer
    int m_lastBlockIndex = -1;
    // LinetypeStyle's answers hold while m_tableGeneration (counting the table records read)
    // is theirs.
    std::uint64_t m_tableGeneration = 1;
    struct LinetypeAnswer {
        std::uint64_t generation = 0;
        std::string raw;
        bool byLayer = false;
        int style = 1;
    } m_lastLinetype;  // for the linetype last named
    ObjList m_model;

    // Model-space references, checked at the end.
    std::vector<std::pair<int, std::size_t>> m_modelRefs;
    // Dimensions: placed at their block's base once it is known.
    struct DimRef {
        ObjList* list;
        std::size_t index;
        int block;
        BlockInfo* owner;  // the definition it stands in, or null
        std::size_t line;
    };
    std::vector<DimRef> m_dims;
    // The dimension styles of the DIMSTYLE table (FoldKey of the name -> index), and the blocks
    // of the dimensions read as dimensions (a block no other entity shows is not kept).
    std::vector<QdDimStyle> m_dimStyles;
    std::map<std::string, std::size_t> m_dimStyleIndex;
    std::set<std::string> m_dimBlocks;
    // The references each INSERT (its array cells) and DIMENSION made, to name the line of one
    // that is refused after the file is read.
    struct RefRecord {
        const ObjList* list;
        std::size_t first, count, line;
    };
    std::vector<RefRecord> m_refRecords;
    // The reference the ATTRIBs being read belong to: that of the INSERT just read, until a
    // record of another kind.
    const ObjList* m_attribList = nullptr;
    std::size_t m_attribIndex = 0;
    std::unordered_set<std::string> m_attribTags;  // the tags it has
    // The line of the record that made entity index of list; otherwise when none did.
    std::size_t RefLine(const ObjList* list, std::size_t index, std::size_t otherwise) const
    {
        for (const RefRecord& rr : m_refRecords)
            if (rr.list == list && index >= rr.first && index - rr.first < rr.count)
                return rr.line;
        return otherwise;
    }
    // Texts by handle (for LEADER 340) and leaders that name one.
    struct Made {
        ObjList* list;
        std::size_t begin, count;
    };
    QdOpenHash<std::uint64_t, Made, HandleKey> m_byHandle;
    struct LeaderNote {
        ObjList* list;
        std::size_t index;
        std::uint64_t handle;
    };
    std::vector<LeaderNote> m_leaderNotes;
    // The leader just read, whose label lines may follow as TEXT.
    struct LastLeader {
        ObjList* list = nullptr;
        std::size_t index = 0;
        std::size_t size = 0;  // list size right after it (or after its last label line)
        unsigned int layer = 0;
        bool invisible = false;
    } m_lastLeader;
    // Images and their definitions.
    struct ImageNote {
        CQdImage* img;
        std::uint64_t def;
    };
    std::vector<ImageNote> m_images;
    QdOpenHash<std::uint64_t, std::string, HandleKey> m_imageDefs;  // handle -> file
    std::vector<CQdImage*> m_allImages;
    // A POLYLINE whose vertices are being read.
    bool m_inPoly = false;
    long long m_arrayCells = 0;
    std::unordered_map<std::string, KindSlot> m_slots;  // the kinds kEntityKinds does not list
    KindSlot m_entitySlots[kEntityKindCount] = {};
    const EntityKind* m_entity = nullptr;  // the kind of the entity record being read
};
}  // namespace qddxfin

#endif
