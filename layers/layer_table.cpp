// Layers as CAD has them: creating a layer with its colour, line style, lineweight and flags,
// reading and changing those properties, and listing the layers of the attached database.
#include <cstdint>
#include <cstring>

#include "core/dxfname.h"
#include "core/lasterror.h"
#include "core/state.h"
#include "core/textarg.h"

namespace {

constexpr unsigned int kKnownFlags = RADEVAD_LAYER_OFF | RADEVAD_LAYER_FROZEN | RADEVAD_LAYER_LOCKED |
                                     RADEVAD_LAYER_NOPLOT;

// DXF's standard lineweights, hundredths of a millimetre.
constexpr int kStandardWidths[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

bool IsStandardWidth(int width)
{
    for (int w : kStandardWidths)
        if (w == width)
            return true;
    return false;
}

// The look and flags of a layer, with -1 taken as each value's default. False, with the reason
// in the last error naming call, for a value no layer can have.
bool CheckLook(const char* call, int& color, int& lineStyle, int& width, unsigned int flags)
{
    if (color == -1)
        color = QD_COLOR_DEFAULT;
    if (lineStyle == -1)
        lineStyle = 1;
    if (lineStyle < 1 || lineStyle > 4) {
        radevad_detail::Fail("%s: line style %d is none of 1 to 4", call, lineStyle);
        return false;
    }
    if (width != RADEVAD_LAYER_DEFAULT_WIDTH && !IsStandardWidth(width)) {
        radevad_detail::Fail("%s: width %d is no standard lineweight (hundredths of a millimetre)", call, width);
        return false;
    }
    if (flags & ~kKnownFlags) {
        radevad_detail::Fail("%s: unknown layer flags 0x%x", call, flags & ~kKnownFlags);
        return false;
    }
    return true;
}

void ApplyLook(QdLayer& layer, int color, int lineStyle, int width, unsigned int flags)
{
    layer.SetColor(color);
    layer.SetLineStyle(lineStyle);
    layer.SetLineweight(width);
    layer.Off(flags & RADEVAD_LAYER_OFF ? 1 : 0);
    layer.SetCadFrozen(flags & RADEVAD_LAYER_FROZEN ? 1 : 0);
    layer.Frozen(flags & RADEVAD_LAYER_LOCKED ? 1 : 0);
    layer.SetPlotted(flags & RADEVAD_LAYER_NOPLOT ? 0 : 1);
}

// The attached database and the GBK name of a layer argument; null (the reason in the last
// error) without a database or for a null or refused name.
CQdDataManager* Start(const char* call, const TextArg& arg, const char*& name)
{
    if (!arg.Take(name))
        return nullptr;
    CQdDataManager* db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb(call);
        return nullptr;
    }
    if (!name) {
        radevad_detail::Fail("%s: no layer name given (null)", call);
        return nullptr;
    }
    return db;
}

QdLayer* FindNamed(const char* call, CQdDataManager* db, const char* name)
{
    QdLayer* layer = db->GetLayer(name);
    if (!layer)
        radevad_detail::Fail("%s: no layer named \"%s\"", call, name);
    return layer;
}

}  // namespace

unsigned int CreateLayer(const char* name, int color, int lineStyle, int width, unsigned int flags)
{
    const TextArg arg(name, "CreateLayer: the layer name");
    CQdDataManager* db = Start("CreateLayer", arg, name);
    if (!db || !RadCheckDxfName("CreateLayer", "layer", name) ||
        !CheckLook("CreateLayer", color, lineStyle, width, flags))
        return 0;
    if (db->GetLayer(name)) {
        radevad_detail::Fail("CreateLayer: a layer named \"%s\" exists already", name);
        return 0;
    }
    try {
        QdLayer layer;
        layer.SetName(CString(name));
        layer.SetDeclare(CString(""));
        ApplyLook(layer, color, lineStyle, width, flags);
        const unsigned int id = db->AddLayer(&layer);
        if (!id)
            radevad_detail::Fail("CreateLayer: the database refused layer \"%s\"", name);
        return id;
    } catch (...) {
        radevad_detail::FailFromException("CreateLayer");
        return 0;
    }
}

int GetLayerInfo(const char* name, tagLayerInfo& info)
{
    const TextArg arg(name, "GetLayerInfo: the layer name");
    CQdDataManager* db = Start("GetLayerInfo", arg, name);
    const QdLayer* layer = db ? FindNamed("GetLayerInfo", db, name) : nullptr;
    if (!layer)
        return 0;
    tagLayerInfo read;
    if (!RadTextOut(layer->GetName(), read.strName, "GetLayerInfo: the layer name"))
        return 0;
    read.nLayerID = layer->GetID();
    read.nColor = layer->GetColor();
    read.nLineStyle = layer->GetLineStyle();
    read.nWidth = layer->GetLineweight();
    read.nFlags = (layer->IsOff() ? RADEVAD_LAYER_OFF : 0u) | (layer->IsCadFrozen() ? RADEVAD_LAYER_FROZEN : 0u) |
                  (layer->IsFrozen() ? RADEVAD_LAYER_LOCKED : 0u) | (layer->IsPlotted() ? 0u : RADEVAD_LAYER_NOPLOT);
    info = read;
    return 1;
}

int SetLayerInfo(const char* name, const tagLayerInfo& info)
{
    const TextArg arg(name, "SetLayerInfo: the layer name");
    const TextArg newArg(info.strName, "SetLayerInfo: the new layer name");
    const char* newName = static_cast<const char*>(info.strName);
    CQdDataManager* db = Start("SetLayerInfo", arg, name);
    QdLayer* layer = db ? FindNamed("SetLayerInfo", db, name) : nullptr;
    if (!layer || !newArg.Take(newName))
        return 0;
    int color = info.nColor, lineStyle = info.nLineStyle, width = info.nWidth;
    if (!CheckLook("SetLayerInfo", color, lineStyle, width, info.nFlags))
        return 0;
    const bool rename = std::strcmp(newName, name) != 0;
    if (rename) {
        if (!RadCheckDxfName("SetLayerInfo", "layer", newName))
            return 0;
        if (db->GetLayer(newName)) {
            radevad_detail::Fail("SetLayerInfo: a layer named \"%s\" exists already", newName);
            return 0;
        }
    }
    try {
        // The change is made on a copy and stored at once, so a failing setter leaves the layer.
        QdLayer changed(*layer);
        if (rename)
            changed.SetName(CString(newName));
        ApplyLook(changed, color, lineStyle, width, info.nFlags);
        std::uint32_t id = layer->GetID();
        if (!db->ModifyLayer(id, changed)) {
            radevad_detail::Fail("SetLayerInfo: the database refused the change of layer \"%s\"", name);
            return 0;
        }
        return 1;
    } catch (...) {
        radevad_detail::FailFromException("SetLayerInfo");
        return 0;
    }
}

int GetLayerNames(CStringArray& names)
{
    CQdDataManager* db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb("GetLayerNames");
        return -1;
    }
    CStringArray read;
    const int n = db->GetLayerCount();
    read.SetSize(n);
    for (int i = 0; i < n; ++i) {
        CString out;
        if (!RadTextOut(db->GetLayerAt(i)->GetName(), out, "GetLayerNames: a layer name"))
            return -1;
        read.SetAt(i, out);
    }
    names.RemoveAll();
    names.Append(read);
    return n;
}
