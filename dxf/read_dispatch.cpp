// DXF import: the entity kinds, a table from each DXF kind's name to its reader, and the
// dispatch of every entity record through it (what all entities share around their readers).
#include "dxf/read_importer.h"

#include <cstdint>
#include <string_view>

#include "platform/openhash.h"

namespace qddxfin {

// ---- The entity kinds -----------------------------------------------------------------------

// Each DXF kind the mapping treats, with its reader; what the dispatch (Entity) does around the
// reader is said by the flags. A kind not listed is counted as skipped.
const Importer::EntityKind Importer::kEntityKinds[kEntityKindCount] = {
    {"ARC", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Basic(list, c, kArc); }},
    {"ATTDEF", kPlanar, [](Importer& im, ObjList& list, BlockInfo* block, const Common& c) { im.AttDef(list, block, c); }},
    {"ATTRIB", kPlanar | kMayBeLabel, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Attrib(list, c); }},
    {"CIRCLE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Basic(list, c, kCircle); }},
    {"DIMENSION", 0, [](Importer& im, ObjList& list, BlockInfo* block, const Common& c) { im.Dimension(list, block, c); }},
    {"ELLIPSE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Ellipse(list, c); }},
    {"HATCH", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Hatch(list, c); }},
    {"IMAGE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Image(list, c); }},
    {"INSERT", kPlanar, [](Importer& im, ObjList& list, BlockInfo* block, const Common& c) { im.Insert(list, block, c); }},
    {"LEADER", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Leader(list, c); }},
    {"LINE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Basic(list, c, kLine); }},
    {"LWPOLYLINE", kPlanar, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.LwPolyline(list, c); }},
    {"MTEXT", kNamed, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.MText(list, c); }},
    {"POINT", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Basic(list, c, kPoint); }},
    {"POLYLINE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.PolylineWithVertices(list, c); }},
    {"SEQEND", kPolylinePart, nullptr},
    {"SOLID", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.SolidArea(list, c); }},
    {"SPLINE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Spline(list, c); }},
    {"TEXT", kPlanar | kMayBeLabel | kNamed, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.Text(list, c, false); }},
    {"TRACE", 0, [](Importer& im, ObjList& list, BlockInfo*, const Common& c) { im.SolidArea(list, c); }},
    {"VERTEX", kPolylinePart, nullptr},
};

namespace {

// Keys that are kind names (never empty).
struct KindNameKey {
    static std::string_view Empty() { return std::string_view(); }
    static std::size_t Hash(std::string_view k)
    {
        std::uint64_t h = k.size();
        for (char c : k)
            h = h * 131 + static_cast<unsigned char>(c);
        return static_cast<std::size_t>(QdMix64(h));
    }
    static bool Equal(std::string_view a, std::string_view b) { return a == b; }
};

}  // namespace

const Importer::EntityKind* Importer::FindEntityKind(std::string_view name)
{
    struct ByName {
        QdOpenHash<std::string_view, const EntityKind*, KindNameKey> table;
        ByName()
        {
            for (const EntityKind& k : kEntityKinds)
                table.Insert(k.name, &k);
        }
    };
    static const ByName byName;
    const EntityKind* const* found = byName.table.Find(name);
    return found ? *found : nullptr;
}

void Importer::Entity(ObjList& list, BlockInfo* block)
{
    const EntityKind* k = FindEntityKind(m_rec.kind);
    m_entity = k;
    const unsigned flags = k ? k->flags : 0;
    const std::size_t line = m_rec.line;
    if (m_inPoly && !(flags & kPolylinePart))
        throw Refused{line, "a POLYLINE without SEQEND before " + Tokenizer::Shown(m_rec.kind)};
    if (flags & kPolylinePart) {
        if (!m_inPoly && k->name == "VERTEX")
            throw Refused{line, "a VERTEX outside a POLYLINE"};
        return;  // a POLYLINE reads its own; a SEQEND after ATTRIBs ends nothing
    }
    Common c;
    ReadCommon(c);
    if (!block) {
        if (c.paper) {
            Skip(m_rec.kind);
            if (k && k->name == "POLYLINE") {  // its vertices go with it
                m_inPoly = true;
                while (m_inPoly) {
                    NextRecord("a POLYLINE");
                    if (m_rec.kind == "SEQEND")
                        m_inPoly = false;
                    else if (m_rec.kind != "VERTEX")
                        throw Refused{m_rec.line, "a POLYLINE without SEQEND"};
                }
            }
            return;
        }
        if (m_rec.kind != "ATTRIB")
            CountModel(m_rec.kind);  // an INSERT's attributes are part of it, as ezdxf counts them
    }
    const std::size_t before = list.size();
    c.planar = MirrorOcs(c, c.mirror);
    if (!(flags & kMayBeLabel))
        m_lastLeader = LastLeader();
    if (!k || !k->read || ((flags & kPlanar) && !c.planar)) {
        // 3DFACE, REGION, 3DSOLID, BODY, VIEWPORT, proxies, ...: the host has
        // no kind for them; and what lies outside the drawing's plane.
        Skip(m_rec.kind);
        return;
    }
    if (k->name != "ATTRIB")
        m_attribList = nullptr;  // ATTRIBs belong to the INSERT right before them
    k->read(*this, list, block, c);
    if ((flags & kNamed) && c.handle != kNoHandle && list.size() > before)
        m_byHandle.Put(c.handle, Made{&list, before, list.size() - before});
}

}  // namespace qddxfin
