// Copying the entities of one database into another, with the filters (frozen layers, temporary
// points, leaders on request) and the pairing of point entities: the destination's own point
// entities are moved onto the source's positions, and only the source's surplus is added.
#include <cstddef>
#include <memory>
#include <vector>

#include "core/lasterror.h"
#include "core/state.h"

namespace {

bool IsLeader(const QdObject* obj)
{
    return obj->IsKindOf(&QdLeader::classQdLeader) != 0;
}

bool IsPointEntity(const QdObject* obj)
{
    return obj->IsKindOf(&CQdPointE::classCQdPointE) != 0;
}

bool IsTemporaryPoint(const QdObject* obj)
{
    return IsPointEntity(obj) && (obj->GetFlag() & QD_FLAG_TEMPORARY) != 0;
}

// The entities of one class of db, in iterator order, null items left out. Taken before any of
// them is worked on, so that entities added during the work (a database copied into itself) are
// not walked again.
std::vector<QdObject*> EntitiesOfClass(CQdDataManager* db, const QdRuntimeClass* cls)
{
    std::vector<QdObject*> items;
    QdIteratorPtr it(db->CreateIterator(cls));
    if (!it)
        return items;
    for (it->First(); !it->IsDone(); it->Next()) {
        if (QdObject* item = it->CurrentItem())
            items.push_back(item);
    }
    return items;
}

// Both passes; throws what the host throws.
void CopyPasses(CQdDataManager* source, CQdDataManager* destination, int leaders, int classes)
{
    // First pass: the destination's point entities that are not temporary, on any layer, become
    // the targets, in the order found.
    std::vector<CQdPointE*> targets;
    for (int i = 0; i < classes; ++i) {
        int index = i;
        const QdRuntimeClass* cls = destination->GetEntDicAt(index);
        for (QdObject* item : EntitiesOfClass(destination, cls)) {
            if (leaders == 0 && IsLeader(item))
                continue;
            if (!IsPointEntity(item) || IsTemporaryPoint(item))
                continue;
            targets.push_back(static_cast<CQdPointE*>(item));
        }
    }

    // Second pass: copy the source's entities, moving targets for its point entities while
    // there are targets left.
    std::size_t nextTarget = 0;
    const unsigned int copyLayer =
        static_cast<unsigned int>(RadState().MatchLayerID(destination));
    for (int i = 0; i < classes; ++i) {
        int index = i;
        const QdRuntimeClass* cls = source->GetEntDicAt(index);
        const bool pointClass = cls == &CQdPointE::classCQdPointE;
        for (QdObject* item : EntitiesOfClass(source, cls)) {
            if (leaders == 0 && IsLeader(item))
                continue;
            unsigned int layerId = item->GetLayerID();
            const QdLayer* layer = source->GetLayer(layerId);
            if (!layer || layer->IsFrozen())
                continue;
            if (pointClass && IsTemporaryPoint(item))
                continue;
            if (pointClass && nextTarget < targets.size()) {
                CQdPointE* target = targets[nextTarget++];
                const CQdPointE* from = static_cast<const CQdPointE*>(item);
                target->m_x = from->m_x;
                target->m_y = from->m_y;
                destination->ModifyObject(target->GetObjectID(), target, 0);
                continue;
            }
            // The copy goes onto the matched destination layer; the source entity keeps its own.
            std::unique_ptr<QdObject> copy(item->Clone());
            copy->SetLayerID(copyLayer);
            destination->AddToDatabase(copy.get(), 1);
        }
    }
}

}  // namespace

int CopyObjects(CQdDataManager* source, CQdDataManager* destination, int leaders)
{
    if (!source || !destination) {
        radevad_detail::Fail(!source ? "CopyObjects: no source database given (null)"
                                     : "CopyObjects: no destination database given (null)");
        return 0;
    }
    // A capture collects what the drawing calls create, and the copies would go into the drawing
    // beside it, leaving the block without them: refused, the capture stays open.
    if (RadState().m_bInBlock && destination == RadDb()) {
        radevad_detail::Fail("CopyObjects: a block definition is being captured (StartDrawBlock): copy into "
                             "the attached database after EndDrawBlock");
        return 0;
    }
    const int classes = source->GetEntDicSize();
    bool batchOpen = false;
    try {
        // Only a batch the database opened is closed again (one it refused is not, so that the
        // caller's own batch stays open).
        batchOpen = destination->StartModify(1) != 0;
        CopyPasses(source, destination, leaders, classes);
        if (batchOpen) {
            batchOpen = false;
            destination->EndModify();
        }
    } catch (...) {
        // What was copied or moved before the error stays; the batch this call opened is closed.
        radevad_detail::FailFromException("CopyObjects");
        if (batchOpen) {
            try {
                destination->EndModify();
            } catch (...) {
            }
        }
        return 0;
    }
    return 1;
}
