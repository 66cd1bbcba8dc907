// The creation sequence, written once for every entity-creating function.
#include "entities/creation.h"

#include <climits>
#include <memory>

#include "core/lasterror.h"

namespace radevad_entities {

namespace {

// Steps 3 to 10 on an entity the caller still owns: attributes from the drawing state, the
// configuration and the arguments, and the origin offset of the points. Any host error is
// raised through. The layer object of a NamedFrozen layer is written to frozenLayer; false when
// the database has no layer of that name.
bool ApplyAttributes(const CreationChoices& c, const CreationArgs& a, CQdDataManager& db,
                     QdObject& e, QdLayer*& frozenLayer, QdPoint* points)
{
    RadEvadData& s = RadState();

    // Visibility.
    switch (c.visibility) {
    case Visibility::HiddenArgument:
        if (a.hidden)
            e.SetVisual(0);
        break;
    case Visibility::AlwaysShown:
        e.SetVisual(1);
        break;
    case Visibility::Untouched:
        break;
    }

    // Layer.
    if (c.layer == LayerSource::NamedFrozen) {
        QdLayer* layer = a.layerName ? db.GetLayer(a.layerName) : nullptr;
        if (!layer)
            return false;
        e.SetLayerID(layer->GetID());
        frozenLayer = layer;
    } else {
        e.SetLayerID(static_cast<unsigned int>(s.MatchLayerID(&db)));
    }

    // View.
    e.SetView(static_cast<unsigned int>(s.m_attr.nView));

    // Line style (curves only; the choices ask it of curves alone).
    QdCurve* curve = e.IsKindOf(&QdCurve::classQdCurve) ? static_cast<QdCurve*>(&e) : nullptr;
    if (c.lineStyle && curve)
        curve->SetStyle(s.MatchLnStl(s.m_attr.nLnStl));

    // A leader's colour argument goes first, -1 included.
    if (c.colourBeforeConfig)
        e.SetColor(a.colour);

    // Configuration of the line-style number: the raw number, not the mapped style.
    const int number =
        c.configNumber == ConfigNumber::RawLineStyle ? s.m_attr.nLnStl : kAnnotationConfig;
    int colour = 0;
    int width = 0;
    if (COruSysVar* sysVar = COruSysVar::GetInst()) {
        if (sysVar->GetLnStlCfg(number, colour, width)) {
            e.SetColor(colour);
            if (c.configApplies == ConfigApplies::ColourAndWidth)
                e.SetWidth(width);
        }
    }

    // Explicit values win over the configuration.
    if (c.explicitValues != ExplicitValues::None && a.colour != -1)
        e.SetColor(a.colour);
    if (c.explicitValues == ExplicitValues::ColourAndWidth && a.width != -1)
        e.SetWidth(a.width);

    // Line scale.
    if (c.lineScale && curve)
        curve->SetLineScale(RadLineScale());

    // Origin.
    for (int i = 0; i < a.pointCount; ++i)
        RadApplyOrigin(points[i].x, points[i].y);
    for (std::size_t i = 0; i < a.moreCount; ++i)
        RadApplyOrigin(a.morePoints[i].x, a.morePoints[i].y);
    return true;
}

// Freezes a layer that was thawed for the hand-over. A passing host error is tried once more, so
// that the layer is not left thawed; false when the host raised an error.
bool Refreeze(QdLayer* layer) noexcept
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            layer->Frozen(1);
            return attempt == 0;
        } catch (...) {
        }
    }
    return false;
}

// Takes back an entity that the hand-over registered (and stored) under id: the entry goes and
// the database deletes its copy, so that a call that gives 0 leaves nothing behind.
void TakeBack(CQdDataManager& db, std::int32_t id) noexcept
{
    RadEvadData& s = RadState();
    QdObject* stored = static_cast<QdObject*>(s.GetObjByID(id));
    s.OnDelObj(id);
    if (!stored)
        return;
    try {
        db.DeleteObject(stored->GetObjectID());
    } catch (...) {
    }
}

}  // namespace

std::int32_t RunCreation(const CreationChoices& choices, const CreationArgs& args,
                         EntityFactory make, const GeometryStep& geometry, const char* call)
{
    using radevad_detail::Fail;
    using radevad_detail::FailFromException;

    // Step 1: a database must be attached.
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(choices.noDbMessage);
        radevad_detail::FailNoDb(call);
        return 0;
    }

    // Step 2: the entity; an error while building it reaches the caller.
    std::unique_ptr<QdObject> entity(make());

    // Steps 3 to 11, on the entity the function still owns: any failure destroys it.
    QdLayer* frozenLayer = nullptr;
    try {
        QdPoint points[2] = {args.points[0], args.points[1]};
        if (!ApplyAttributes(choices, args, *db, *entity, frozenLayer, points)) {
            if (args.layerName)
                Fail("%s: no layer named \"%s\"", call, args.layerName);
            else
                Fail("%s: no layer named (the name is null)", call);
            return 0;
        }
        const unsigned long long reasons = QdLastErrorCount();
        if (!geometry(*entity, points)) {
            if (QdLastErrorCount() == reasons)  // the host gave no reason of its own
                Fail("%s: the entity cannot be completed", call);
            return 0;
        }
    } catch (...) {
        FailFromException(call);
        return 0;
    }

    // Step 12: the hand-over; from OnDrawObj on the registry owns the entity, whatever the
    // hand-over does. A frozen layer is thawed only for the hand-over and frozen again on every
    // way out; an error of either layer call makes the whole call fail and leave no entity
    // behind.
    if (frozenLayer) {
        try {
            frozenLayer->Frozen(0);
        } catch (...) {
            FailFromException(call);
            Refreeze(frozenLayer);
            return 0;  // the entity is still the function's own: destroyed here
        }
    }
    std::int32_t id = 0;
    const unsigned long long reasons = QdLastErrorCount();
    try {
        id = RadState().OnDrawObj(entity.release(), db);
    } catch (...) {
        FailFromException(call);
        id = 0;
    }
    if (frozenLayer && !Refreeze(frozenLayer) && id) {
        TakeBack(*db, id);
        Fail("%s: the layer \"%s\" cannot be frozen again", call, args.layerName);
        return 0;
    }
    if (!id && QdLastErrorCount() == reasons) {
        const RadEvadData& s = RadState();
        if (s.m_bInBlock && s.m_nCaptureMode == 0)
            return 0;  // captured for the block in mode 0: no failure
        if (s.m_nObjCount >= INT32_MAX)
            Fail("%s: every object ID has been issued", call);
        else
            Fail("%s: the database did not store the entity", call);
    }
    return id;
}

}  // namespace radevad_entities
