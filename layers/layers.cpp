// Layers: the back layer, switching the drawing between its front and back side, and frozen
// layers. Every layer lives in the attached database; the library keeps no layer state.
#include <cstdint>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/textarg.h"

namespace {

constexpr const char kFrontLayer[] = "\xCD\xBC\xB2\xE3"; /* 图层 */
constexpr const char kBackLayer[] = "\xB1\xB3\xC3\xE6";  /* 背面 */

// Builds a layer template, adds it to db and returns AddLayer's answer; the database keeps its
// own copy.
unsigned int AddLayerTemplate(CQdDataManager* db, const char* name, int frozen, int off)
{
    QdLayer layer;
    layer.SetName(CString(name));
    layer.SetDeclare(CString(""));
    layer.Frozen(frozen);
    layer.Off(off);
    return db->AddLayer(&layer);
}

// Shows one standard layer and hides the other, hands both layer objects to the database under
// the other standard layer's ID (front ID first) and makes the front layer current.
int SwitchSide(bool showBack)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgNoDb);
        radevad_detail::FailNoDb(showBack ? "ChangeToBackLayer" : "ChangeToFrontLayer");
        return 0;
    }
    QdLayer* front = db->GetLayer(kFrontLayer);
    QdLayer* back = db->GetLayer(kBackLayer);
    if (!front || !back)
        return 1;
    const std::uint32_t frontId = front->GetID();
    const std::uint32_t backId = back->GetID();

    QdLayer* shown = showBack ? back : front;
    QdLayer* hidden = showBack ? front : back;
    shown->Frozen(0);
    shown->Off(0);
    hidden->Frozen(0);
    hidden->Off(1);

    // ModifyLayer writes the ID it stored under into its first argument; the copies keep the
    // front layer's ID intact for SetCurrentLayer.
    std::uint32_t idF = frontId;
    db->ModifyLayer(idF, *back);
    std::uint32_t idB = backId;
    db->ModifyLayer(idB, *front);
    int current = static_cast<int>(frontId);
    db->SetCurrentLayer(current);
    return 1;
}

}  // namespace

int InitLayer()
{
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgNoDb);
        radevad_detail::FailNoDb("InitLayer");
        return 0;
    }
    // The back layer starts thawed and hidden. An existing layer of that name is not looked for;
    // the database's answer is not used.
    AddLayerTemplate(db, kBackLayer, 0, 1);
    return 1;
}

int ChangeToFrontLayer()
{
    return SwitchSide(false);
}

int ChangeToBackLayer()
{
    return SwitchSide(true);
}

unsigned int CreateFrozenLayer(const char* layerName)
{
    const TextArg layerArg(layerName, "CreateFrozenLayer: the layer name");
    if (!layerArg.Take(layerName))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db || !layerName) {
        if (!db)
            radevad_detail::FailNoDb("CreateFrozenLayer");
        else
            radevad_detail::Fail("CreateFrozenLayer: no layer name given (null)");
        return 0;
    }
    // A frozen layer is frozen but shown.
    return AddLayerTemplate(db, layerName, 1, 0);
}

int DeleteFrozenLayer(const char* layerName)
{
    const TextArg layerArg(layerName, "DeleteFrozenLayer: the layer name");
    if (!layerArg.Take(layerName))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db || !layerName) {
        if (!db)
            radevad_detail::FailNoDb("DeleteFrozenLayer");
        else
            radevad_detail::Fail("DeleteFrozenLayer: no layer name given (null)");
        return 0;
    }
    QdLayer* layer = db->GetLayer(layerName);
    if (!layer) {
        radevad_detail::Fail("DeleteFrozenLayer: no layer named \"%s\"", layerName);
        return 0;
    }
    // Any layer of that name goes, frozen or not; its entities stay as they are.
    unsigned int id = layer->GetID();
    return db->DeleteLayer(id);
}
