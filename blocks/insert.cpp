// Block insertion (InsertBlockRef) and the registration of the drawing's base points
// (GetBasePtsID). References go into the database directly, never through the registry's
// hand-over, so a reference inserted while a definition is open is not captured.
#include <cstdint>
#include <memory>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/textarg.h"

namespace {

// The attached database for an InsertBlockRef of blockName; null, traced and with the reason
// set, when none is attached.
CQdDataManager* InsertDb(const char* blockName)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgInsertBlockNoDb, blockName ? blockName : "");
        radevad_detail::FailNoDb("InsertBlockRef");
    }
    return db;
}

// Inserts a reference to the definition named blockName at the point at (database
// coordinates), with the view of the current attributes and the layer MatchLayerID picks, and
// registers the database's reference in id. 1 when the reference went into the database (id
// stays 0 when the database does not yield it back or the registry refuses it); 0 when no
// definition has that name, the database refused the reference, or the host raised an error.
int PlaceBlockRef(CQdDataManager* db, const QdPoint& at, const char* blockName, std::int32_t& id)
{
    RadEvadData& s = RadState();
    try {
        // The first definition in table order whose name equals blockName byte for byte (strcmp),
        // as a walk of the table finds it; the host's name index answers in constant time.
        QdBlockDef* def = db->SeekBlockDef(blockName);
        if (!def) {
            radevad_detail::FailUnknownBlock("InsertBlockRef", blockName);
            return 0;
        }
        std::unique_ptr<QdBlockRef> ref(new QdBlockRef);
        ref->SetInsertPoint(at);
        ref->SetBlockDefID(def->GetID());
        ref->SetView(static_cast<unsigned int>(s.m_attr.nView));
        ref->SetLayerID(static_cast<unsigned int>(s.MatchLayerID(db)));
        const QDOBJECTID objId = db->AddToDatabase(ref.get(), 1);
        ref.reset();  // the database keeps its own copy
        if (objId == 0)
            return 0;
        QdObject* stored = nullptr;
        if (db->GetObjectA(objId, stored) && stored)
            id = s.BuildObjIDMap(stored);
        return 1;
    } catch (...) {
        radevad_detail::FailFromException("InsertBlockRef");
        return 0;
    }
}

}  // namespace

// Inserts the block named blockName at (x, y) relative to the current origin. id is 0 on entry
// and receives the new reference's ID.
int InsertBlockRef(double x, double y, const char* blockName, std::int32_t& id)
{
    id = 0;
    const TextArg blockArg(blockName, "InsertBlockRef: the block name");
    if (!blockArg.Take(blockName))
        return 0;
    CQdDataManager* db = InsertDb(blockName);
    if (!db)
        return 0;
    RadApplyOrigin(x, y);
    return PlaceBlockRef(db, QdPoint(x, y), blockName, id);
}

// Inserts the block named blockName at the named point, as stored (the current origin is not
// added). id is 0 on entry and receives the new reference's ID.
int InsertBlockRef(const char* pointName, const char* blockName, std::int32_t& id)
{
    id = 0;
    const TextArg pointArg(pointName, "InsertBlockRef: the point name");
    const TextArg blockArg(blockName, "InsertBlockRef: the block name");
    if (!pointArg.Take(pointName) || !blockArg.Take(blockName))
        return 0;
    CQdDataManager* db = InsertDb(blockName);
    if (!db)
        return 0;
    double x = 0.0;
    double y = 0.0;
    if (!RadLookupOrdPt(pointName, x, y)) {
        RadTrace(radevad_msg::kMsgNoInsertPoint, pointName ? pointName : "");
        radevad_detail::FailUnknownPoint("InsertBlockRef", pointName);
        return 0;
    }
    return PlaceBlockRef(db, QdPoint(x, y), blockName, id);
}

// Registers the first four point entities of the database, in the order the host's iterator
// gives them, and writes their new IDs to the outputs. Outputs that receive no ID (no database,
// no point-entity class in the dictionary, fewer than four point entities, a host error) keep
// what the caller had in them; a registration the registry refuses writes 0.
void GetBasePtsID(int& first, int& second, int& third, int& fourth)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb("GetBasePtsID");
        return;
    }
    RadEvadData& s = RadState();
    int* outputs[4] = {&first, &second, &third, &fourth};
    try {
        const QdRuntimeClass* pointClass = nullptr;
        const int dicSize = db->GetEntDicSize();
        for (int i = 0; i < dicSize && !pointClass; ++i) {
            int index = i;
            if (db->GetEntDicAt(index) == &CQdPointE::classCQdPointE)
                pointClass = &CQdPointE::classCQdPointE;
        }
        if (!pointClass)
            return;
        QdIteratorPtr it(db->CreateIterator(pointClass));
        if (!it)
            return;
        int found = 0;
        for (it->First(); !it->IsDone() && found < 4; it->Next()) {
            QdObject* entity = it->CurrentItem();
            if (!entity)
                continue;
            *outputs[found++] = s.BuildObjIDMap(entity);
        }
    } catch (...) {
        // The outputs written so far keep their IDs; the rest keep the caller's values.
        radevad_detail::FailFromException("GetBasePtsID");
    }
}
