// Block insertion (InsertBlockRef) and the registration of the drawing's base points
// (GetBasePtsID). References go into the database directly, never through the registry's
// hand-over, so a reference inserted while a definition is open is not captured.
#include <cstdint>
#include <memory>
#include <vector>

#include "blocks/attributes.h"
#include "core/lasterror.h"
#include "core/messages.h"
#include "core/numarg.h"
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

// The attribute values a reference is inserted with: tags[i] and values[i] for i below count,
// taken from the caller's code page.
struct AttribValues {
    const char* const* tags = nullptr;
    const char* const* values = nullptr;
    int count = 0;
};

// Inserts a reference to the definition named blockName at the point at (database
// coordinates), with the view of the current attributes and the layer MatchLayerID picks, and
// registers the database's reference in id. The reference carries a value of each of the
// definition's attributes (FillAttributes). 1 when the reference went into the database (id
// stays 0 when the database does not yield it back or the registry refuses it); 0 when no
// definition has that name, the attribute values are refused, the database refused the
// reference, or the host raised an error.
int PlaceBlockRef(CQdDataManager* db, const QdPoint& at, const char* blockName, std::int32_t& id,
                  const AttribValues& attribs = AttribValues())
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
        if (!radevad_detail::FillAttributes(*def, ref->GetPlacement(def->GetBasePt()), attribs.tags,
                                            attribs.values, attribs.count, ref->m_attribs))
            return 0;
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
    return InsertBlockRef(x, y, blockName, nullptr, nullptr, 0, id);
}

// Inserts the block named blockName at (x, y) relative to the current origin with the values of
// its attributes given by tag; the others take their defaults.
int InsertBlockRef(double x, double y, const char* blockName, const char* const* tags,
                   const char* const* values, int count, std::int32_t& id)
{
    id = 0;
    if (!radevad_detail::FiniteArgs("InsertBlockRef", {{"x", x}, {"y", y}}))
        return 0;
    const TextArg blockArg(blockName, "InsertBlockRef: the block name");
    if (!blockArg.Take(blockName))
        return 0;
    // In UTF-8 mode each tag and value is converted; each TextArg keeps its own text.
    const int n = count > 0 && tags && values ? count : 0;
    std::vector<std::unique_ptr<TextArg>> args;
    std::vector<const char*> gbkTags(static_cast<std::size_t>(n)), gbkValues(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        args.push_back(std::make_unique<TextArg>(tags[i], "InsertBlockRef: an attribute tag"));
        args.push_back(std::make_unique<TextArg>(values[i], "InsertBlockRef: an attribute value"));
        gbkTags[i] = tags[i];
        gbkValues[i] = values[i];
        if (!args[2 * i]->Take(gbkTags[i]) || !args[2 * i + 1]->Take(gbkValues[i]))
            return 0;
    }
    CQdDataManager* db = InsertDb(blockName);
    if (!db)
        return 0;
    RadApplyOrigin(x, y);
    AttribValues attribs;
    attribs.tags = n ? gbkTags.data() : tags;
    attribs.values = n ? gbkValues.data() : values;
    attribs.count = count;
    return PlaceBlockRef(db, QdPoint(x, y), blockName, id, attribs);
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
