// GetObjIDs: the IDs of the attached database's registered entities, filtered by layer, kind and
// rectangle, in the database's order.
#include <exception>

#include "core/state.h"
#include "core/textarg.h"
#include "host/qderror.h"
#include "host/qdkind.h"

namespace {

// True when the normalised rectangles a and b have a point in common (touching edges count).
bool Meets(const QdRect& a, const QdRect& b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

}  // namespace

// ids is emptied, then receives one ID per registered entity that passes every filter, in the
// database's order (the entity dictionary's classes in turn, each in the order of adding). An
// entity registered under more than one ID appears once, with its oldest ID (the one SeekObject
// answers). Filters: layerName (null: every layer; a name that names no layer of the database:
// no entity), kindMask (RADEVAD_KIND_* bits; 0: every kind; bits that name no kind select
// nothing), within (null: no filter; else the entities whose extents, GetRect, meet the
// rectangle, given by any two opposite corners; touching edges count). The count; -1 (ids empty,
// the last error set) without a database, for a layer name refused by the text code page, or
// when the host fails.
int GetObjIDs(CArray<int, int>& ids, const char* layerName, unsigned int kindMask,
              const QdRect* within)
{
    const TextArg layerArg(layerName, "GetObjIDs: the layer name");
    ids.RemoveAll();
    if (!layerArg.Take(layerName))
        return -1;
    CQdDataManager* db = RadDb();
    if (!db) {
        QdSetLastError("GetObjIDs: no database is attached");
        return -1;
    }
    RadEvadData& s = RadState();
    try {
        bool anyLayer = true;
        unsigned int layerId = 0;
        if (layerName) {
            const QdLayer* layer = db->GetLayer(layerName);
            if (!layer)
                return 0;
            anyLayer = false;
            layerId = layer->GetID();
        }
        QdRect rect;
        if (within) {
            rect = *within;
            rect.NormalizeRect();
        }
        const int classes = db->GetEntDicSize();
        for (int i = 0; i < classes; ++i) {
            int index = i;
            const QdRuntimeClass* cls = db->GetEntDicAt(index);
            // An iterator walks exactly its class: a class of a kind not asked for is skipped.
            if (!cls || (kindMask && cls->m_nKind >= 0 &&
                         !(QdKindMaskBit(static_cast<QdKind>(cls->m_nKind)) & kindMask)))
                continue;
            QdIteratorPtr it(db->CreateIterator(cls));
            if (!it) {
                ids.RemoveAll();
                QdSetLastError("GetObjIDs: the database gave no iterator for entity class %d", i);
                return -1;
            }
            for (it->First(); !it->IsDone(); it->Next()) {
                QdObject* item = it->CurrentItem();
                if (!item)
                    continue;
                if (!anyLayer && item->GetLayerID() != layerId)
                    continue;
                if (kindMask && !(QdKindMaskBit(item->GetKind()) & kindMask))
                    continue;
                if (within && !Meets(item->GetRect(), rect))
                    continue;
                const int id = s.GetIDByObj(item);
                if (id > 0)
                    ids.Add(id);
            }
        }
    } catch (const std::exception& e) {
        ids.RemoveAll();
        QdSetLastError("GetObjIDs: the host failed: %s", e.what());
        return -1;
    } catch (...) {
        ids.RemoveAll();
        QdSetLastError("GetObjIDs: the host failed");
        return -1;
    }
    return ids.GetSize();
}
