// DXF import, internal: the Importer; its sections are in dxfin.cpp, its entity mapping in dxfin_entities.cpp.
#ifndef RADEVAD_HOST_DXFIN_IMPORTER_H
#define RADEVAD_HOST_DXFIN_IMPORTER_H

#include <cmath>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dxfin.h"
#include "host/dxfin_read.h"
#include "host/qddatabase.h"

namespace qddxfin {

// ---- The importer ------------------------------------------------------------------------

struct LayerInfo {
    std::string name;
    int color = QD_COLOR_DEFAULT;
    bool off = false;
    bool locked = false;
    int hostFrozen = -1;  // RADEVAD extended data: 1 frozen, 0 not, -1 none
    std::string linetype;
    bool used = false;
    bool fromTable = false;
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
    QdPoint base;
    std::size_t line = 0;      // of its BLOCK, or of its first reference while undefined
    ObjList objs;
    std::vector<std::pair<int, std::size_t>> refs;  // definitions it references, with the line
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
    std::string handle;
    double nx = 0, ny = 0, nz = 1;
};

class Importer {
public:
    Importer(int fd, const std::string& folder, CQdDataManager& db, QdDxfReport& rep)
        : m_in(fd), m_folder(folder), m_db(db), m_rep(rep)
    {
    }

    void Run();

private:
    // Sections.
    void Header(const Record& r);
    void Tables();
    void Blocks();
    void Entities();
    void Objects();
    void SkipSection();
    bool NextRecord(const char* where);
    // The next record of the section named section: false at its ENDSEC; a refusal when the
    // section ends otherwise (EOF, another SECTION).
    bool NextInSection(const char* section);

    // Entities: the record in m_rec, into list (model space when block is null).
    void Entity(ObjList& list, BlockInfo* block);
    void ReadCommon(Common& c);
    void Apply(QdObject& obj, const Common& c);
    void Add(ObjList& list, QdObject* obj, const Common& c, bool ocs);
    // The report's counters of a kind, found through a hash of the kinds seen (the report's
    // ordered maps keep their entries in place).
    struct KindSlot {
        QdDxfKindCount* counts = nullptr;
        long* model = nullptr;
    };
    KindSlot& Slot(const std::string& kind)
    {
        auto it = m_slots.find(kind);
        if (it != m_slots.end())
            return it->second;
        KindSlot slot;
        slot.counts = &m_rep.kinds[kind];
        return m_slots.emplace(kind, slot).first->second;
    }
    void Count(const std::string& kind, bool approximated)
    {
        QdDxfKindCount& c = *Slot(kind).counts;
        ++c.read;
        if (approximated)
            ++c.approximated;
    }
    void Skip(const std::string& kind) { ++Slot(kind).counts->skipped; }
    void CountModel(const std::string& kind)
    {
        KindSlot& slot = Slot(kind);
        if (!slot.model)
            slot.model = &m_rep.modelKinds[kind];
        ++*slot.model;
    }
    bool MirrorOcs(const Common& c, bool& mirror);

    void Text(ObjList& list, const Common& c, bool attrib);
    void MText(ObjList& list, const Common& c);
    void Insert(ObjList& list, BlockInfo* block, const Common& c);
    // The curves (dxfin_curves.cpp): each record as the host kind it is.
    void LwPolyline(ObjList& list, const Common& c, bool mirror);
    void Polyline2d(ObjList& list, const Common& c, bool planar, bool mirror);
    void AddPolyline(ObjList& list, const Common& c, bool mirror, QdPolyline* p, const std::string& kind);
    void Ellipse(ObjList& list, const Common& c);
    void Spline(ObjList& list, const Common& c);
    void Leader(ObjList& list, const Common& c);
    void Image(ObjList& list, const Common& c);
    void Dimension(ObjList& list, BlockInfo* block, const Common& c);
    void Lines(ObjList& list, const Common& c, const std::vector<QdPoint>& pts);
    bool AbsorbLeaderText(ObjList& list, const Common& c, const QdPoint& at, double h, double factor, double angle,
                          int hAlign, int vAlign, const std::string& text);

    void Finish();

    // Values.
    QdPoint P(double x, double y) const { return QdPoint(x * m_scale, y * m_scale); }
    double L(double v) const { return v * m_scale; }
    unsigned int LayerId(const std::string& raw);
    int BlockIndex(const std::string& name, std::size_t line);
    int StyleOf(const std::string& raw) const;
    int LinetypeStyle(const Common& c);
    void Finite(const QdPoint& p, std::size_t line) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            throw Refused{line, "a coordinate too large for millimetres"};
    }

    RecordReader m_in;
    Record m_rec;
    std::string m_folder;
    CQdDataManager& m_db;
    QdDxfReport& m_rep;
    Codec m_codec;
    bool m_ours = false;  // written by our own writer
    double m_scale = 1.0;
    std::string m_clayer;

    std::vector<LayerInfo> m_layers;
    std::unordered_map<std::string, unsigned int> m_layerIndex;  // folded name -> index
    std::string m_lastLayerRaw;
    unsigned int m_lastLayerId = 0;
    std::vector<StyleInfo> m_styles;
    std::unordered_map<std::string, int> m_styleIndex;
    std::unordered_map<std::string, int> m_ltypes;  // folded name -> host style
    std::vector<std::unique_ptr<BlockInfo>> m_blocks;
    std::unordered_map<std::string, int> m_blockIndex;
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
    // Texts by handle (for LEADER 340) and leaders that name one.
    struct Made {
        ObjList* list;
        std::size_t begin, count;
    };
    std::unordered_map<std::string, Made> m_byHandle;
    struct LeaderNote {
        ObjList* list;
        std::size_t index;
        std::string handle;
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
        std::string def;
    };
    std::vector<ImageNote> m_images;
    std::unordered_map<std::string, std::string> m_imageDefs;  // handle -> file
    std::vector<CQdImage*> m_allImages;
    // A POLYLINE whose vertices are being read.
    bool m_inPoly = false;
    long long m_arrayCells = 0;
    std::unordered_map<std::string, KindSlot> m_slots;
};
}  // namespace qddxfin

#endif
