// Deletion: one registered entity by ID, or every entity of the attached database.
#include <cstdint>
#include <vector>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/entity_lookup.h"

using radevad_detail::FindEntity;
using radevad_detail::HomeDb;

int DeleteObject(std::int32_t id)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgDeleteNoDb, static_cast<int>(id));
        radevad_detail::FailNoDb("DeleteObject");
        return 0;
    }
    QdObject* obj = FindEntity(id);
    if (!obj) {
        RadTrace(radevad_msg::kMsgDeleteLookup, static_cast<int>(id));
        radevad_detail::FailUnknownId("DeleteObject", id);
        return 0;
    }
    const CQdDbData* data = obj;
    if (!data->IsKindOf(&QdObject::classQdObject)) {
        RadTrace(radevad_msg::kMsgDeleteNotEntity, static_cast<int>(id));
        radevad_detail::Fail("DeleteObject: %d names no entity", static_cast<int>(id));
        return 0;
    }
    // The registry entry goes first and stays gone whatever the database answers.
    RadState().OnDelObj(id);
    // The entity is deleted from the database that holds it: an object identifier names an
    // entity only inside its own database, and the database is asked only when the identifier
    // names this very entity there.
    CQdDataManager* home = HomeDb(obj, db);
    const QDOBJECTID objId = obj->GetObjectID();
    if (home->GetObject(objId) != obj) {
        radevad_detail::Fail("DeleteObject: entity %d is not stored in its database", static_cast<int>(id));
        return 0;
    }
    return home->DeleteObject(objId);
}

int DelObjects()
{
    CQdDataManager* db = radevad_detail::AttachedDbOrFail("DelObjects");
    if (!db)
        return 0;
    const int classes = db->GetEntDicSize();
    // Only a batch the database opened is closed again: closing one it refused to open would
    // close the caller's own batch.
    const bool opened = db->StartModify(1) != 0;
    try {
        std::vector<QDOBJECTID> ids;
        for (int i = 0; i < classes; ++i) {
            int index = i;
            const QdRuntimeClass* cls = db->GetEntDicAt(index);
            // The identifiers of a class are collected first and deleted afterwards, so that no
            // deletion happens under a running iterator: each entity is deleted exactly once.
            ids.clear();
            {
                QdIteratorPtr it(db->CreateIterator(cls));
                if (!it)
                    continue;
                for (it->First(); !it->IsDone(); it->Next()) {
                    if (QdObject* item = it->CurrentItem())
                        ids.push_back(item->GetObjectID());
                }
            }
            for (QDOBJECTID objId : ids)
                db->DeleteObject(objId);
        }
    } catch (...) {
        // A host error passes to the caller, but the batch this call opened is closed first.
        if (opened) {
            try {
                db->EndModify();
            } catch (...) {
            }
        }
        throw;
    }
    if (opened)
        db->EndModify();
    return 1;
}
