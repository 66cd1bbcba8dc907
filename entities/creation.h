// The creation sequence shared by every entity-creating function, and the record of choices
// through which each function states how it takes each step.
//
// Every creating function runs the same steps in the same order: database check, construction,
// visibility, layer, view, line style, line-style configuration, explicit values, line scale,
// origin, the kind's own geometry, hand-over to the registry. A function differs from another
// only in its CreationChoices and in its geometry step; the steps themselves live in
// creation.cpp, once.
#ifndef RADEVAD_ENTITIES_CREATION_H
#define RADEVAD_ENTITIES_CREATION_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/state.h"

namespace radevad_entities {

// Visibility step.
enum class Visibility {
    HiddenArgument,  // SetVisual(0) when the hidden argument is true; no call when it is false
    AlwaysShown,     // SetVisual(1), whatever the host's default
    Untouched,       // no call: the host's default visibility stands
};

// Layer step.
enum class LayerSource {
    Current,      // SetLayerID(MatchLayerID(db)): the attribute set's layer, else layer 1
    NamedFrozen,  // the layer named by the call's layer argument (refused when missing), thawed
                  // only for the hand-over and frozen again after it, whatever happens there
};

// Which line-style number the configuration is asked for.
enum class ConfigNumber {
    RawLineStyle,  // the attribute set's nLnStl as given, not the mapped host style
    Annotation,    // the fixed number kAnnotationConfig
};
constexpr int kAnnotationConfig = 6;

// What a configured line-style number gives the entity.
enum class ConfigApplies {
    ColourAndWidth,
    ColourOnly,
};

// Which explicit arguments (-1: none given) are applied after the configuration.
enum class ExplicitValues {
    ColourAndWidth,
    Colour,
    None,
};

// How one creating function takes each step of the sequence.
struct CreationChoices {
    const char* noDbMessage;  // traced (while g_DebugMode >= 1) when no database is attached
    Visibility visibility;
    LayerSource layer;
    bool lineStyle;  // SetStyle(MatchLnStl(nLnStl)); curves only
    ConfigNumber configNumber;
    ConfigApplies configApplies;
    ExplicitValues explicitValues;
    // The colour argument is given to the entity before the configuration, whatever its value
    // (-1 included), so that an unconfigured -1 stays -1 (leaders).
    bool colourBeforeConfig;
    bool lineScale;  // SetLineScale(RadLineScale()); curves only
};

// The arguments of one call that the shared steps use.
struct CreationArgs {
    int colour = -1;
    int width = -1;
    bool hidden = false;
    const char* layerName = nullptr;  // LayerSource::NamedFrozen only
    // The call's coordinate points (x, y pairs), moved by the current origin before the
    // geometry step sees them. Lengths, radii and angles are not points and are never moved.
    QdPoint points[2];
    int pointCount = 0;
    // Further points of a call that takes many (a polyline's vertices, a spline's control and
    // fit points), in the caller's buffer, moved by the current origin in place in the same step.
    QdPoint* morePoints = nullptr;
    std::size_t moreCount = 0;
};

// The kind's own step: writes the geometry and kind-specific members from the moved points.
// Returns false when the entity cannot be completed (an image file that does not load): the
// entity is then destroyed and the call gives 0 without a trace.
using GeometryStep = std::function<bool(QdObject& entity, const QdPoint* points)>;
using EntityFactory = QdObject* (*)();

// Runs the whole sequence. Returns the ID the registry gives, or 0:
// - no database: the choices' message is traced while g_DebugMode >= 1; nothing is created;
// - an exception after construction and before the hand-over (a host setter, the
//   configuration, a lookup, the geometry), or a geometry step that gives false, or a named
//   layer the database lacks: the entity is destroyed, nothing is traced, nothing changes;
// - an exception out of the hand-over: 0; the registry owns the entity by then, so it is not
//   destroyed here;
// - an error of a NamedFrozen layer's thawing or freezing again: 0, the layer frozen again where
//   the host lets it be, and the entity destroyed or, when the hand-over had registered it,
//   taken back out of the registry and the database;
// - the hand-over's own 0 (a capture in mode 0, a database that does not give the stored copy
//   back) is passed on.
// An exception while constructing the entity is not caught.
// Every 0 except that of a capture in mode 0 (which is no failure) keeps a reason for
// GetLastErrorText, starting with call, the name of the export.
std::int32_t RunCreation(const CreationChoices& choices, const CreationArgs& args,
                         EntityFactory make, const GeometryStep& geometry, const char* call);

// RunCreation for entity class Entity, with a geometry step typed on it. call defaults to the
// name of the function that calls CreateEntity, the export.
template <class Entity, class Geometry>
std::int32_t CreateEntity(const CreationChoices& choices, const CreationArgs& args,
                          Geometry geometry, const char* call = __builtin_FUNCTION())
{
    return RunCreation(
        choices, args, []() -> QdObject* { return new Entity; },
        [&geometry](QdObject& e, const QdPoint* pts) {
            return geometry(static_cast<Entity&>(e), pts);
        },
        call);
}

}  // namespace radevad_entities

#endif
