// The entity-creating exports: each states its choices of the creation sequence as one record
// and adds its own geometry. The word-style size setter is here too.
#include <cmath>
#include <cstdint>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/numarg.h"
#include "core/textarg.h"
#include "entities/creation.h"
#include "entities/geometry.h"

namespace radevad_entities {
namespace {

// clang-format off
//                                      message                      visibility                    layer                       style  config number                 config gives                    explicit values                 colour first  scale
constexpr CreationChoices kLine       {radevad_msg::kMsgLineNoDb,      Visibility::HiddenArgument, LayerSource::Current,     true,  ConfigNumber::RawLineStyle, ConfigApplies::ColourAndWidth, ExplicitValues::ColourAndWidth, false,        true};
// Differs from kLine in two choices: the layer comes from CreationArgs::layerName, which the
// caller must fill in, and there is no hidden argument to follow.
constexpr CreationChoices kFrozenLine {radevad_msg::kMsgLineNoDb,      Visibility::AlwaysShown,    LayerSource::NamedFrozen, true,  ConfigNumber::RawLineStyle, ConfigApplies::ColourAndWidth, ExplicitValues::ColourAndWidth, false,        true};
constexpr CreationChoices kCircle     {radevad_msg::kMsgCircleNoDb,    Visibility::HiddenArgument, LayerSource::Current,     true,  ConfigNumber::RawLineStyle, ConfigApplies::ColourAndWidth, ExplicitValues::ColourAndWidth, false,        true};
// Shared by DrawPointE and DrawTempPt, so a change here affects both. Unlike the lines and
// circles, points take neither style nor scale.
constexpr CreationChoices kPoint      {radevad_msg::kMsgLineNoDb,      Visibility::HiddenArgument, LayerSource::Current,     false, ConfigNumber::RawLineStyle, ConfigApplies::ColourAndWidth, ExplicitValues::ColourAndWidth, false,        false};
// The annotation records take only a colour from the configuration, which is why their callers
// pass -1 as the width.
constexpr CreationChoices kText       {radevad_msg::kMsgDimensionNoDb, Visibility::Untouched,      LayerSource::Current,     false, ConfigNumber::Annotation,   ConfigApplies::ColourOnly,     ExplicitValues::Colour,         false,        false};
constexpr CreationChoices kMText      {radevad_msg::kMsgDimensionNoDb, Visibility::HiddenArgument, LayerSource::Current,     false, ConfigNumber::Annotation,   ConfigApplies::ColourOnly,     ExplicitValues::Colour,         false,        false};
// The only record in this file that sets the colour first; the rest is the same as kText.
constexpr CreationChoices kLeader     {radevad_msg::kMsgDimensionNoDb, Visibility::Untouched,      LayerSource::Current,     false, ConfigNumber::Annotation,   ConfigApplies::ColourOnly,     ExplicitValues::Colour,         true,         false};
// No explicit values are used, and DrawImage accordingly has no colour or width parameter and
// passes -1 for both.
constexpr CreationChoices kImage      {radevad_msg::kMsgDimensionNoDb, Visibility::Untouched,      LayerSource::Current,     false, ConfigNumber::Annotation,   ConfigApplies::ColourOnly,     ExplicitValues::None,           false,        false};
// clang-format on

CreationArgs Args(int colour, int width, bool hidden, QdPoint p0, QdPoint p1 = QdPoint(),
                  int points = 1)
{
    // Both points are stored in every case, but pointCount says how many of them count. A caller
    // that gives a second point must also pass 2, or p[1] is not vouched for in its callback.
    CreationArgs a;
    a.colour = colour;
    a.width = width;
    a.hidden = hidden;
    a.points[0] = p0;
    a.points[1] = p1;
    a.pointCount = points;
    return a;
}

}  // namespace
}  // namespace radevad_entities

using namespace radevad_entities;
using radevad_detail::FiniteArgs;

// The pattern the other creating functions follow: refuse non-finite numbers, pack the arguments,
// and let the creation sequence call back for the geometry. The callback has to use p, not the
// captured coordinates, because p holds the points as the sequence prepared them.
std::int32_t DrawLine(double x1, double y1, double x2, double y2, int colour, int width,
                      bool hidden)
{
    if (!FiniteArgs("DrawLine", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}))
        return 0;
    return CreateEntity<QdLine>(
        kLine, Args(colour, width, hidden, QdPoint(x1, y1), QdPoint(x2, y2), 2),
        [](QdLine& line, const QdPoint* p) {
            SetLineGeometry(line, p[0], p[1]);
            return true;
        });
}

std::int32_t DrawFrozenLine(double x1, double y1, double x2, double y2, int colour, int width,
                            const char* layerName)
{
    if (!FiniteArgs("DrawFrozenLine", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}))
        return 0;
    const TextArg layerArg(layerName, "DrawFrozenLine: the layer name");
    if (!layerArg.Take(layerName))
        return 0;
    // There is no hidden parameter, so false is passed; kFrozenLine asks for a line that is shown
    // whatever this value is.
    CreationArgs a = Args(colour, width, false, QdPoint(x1, y1), QdPoint(x2, y2), 2);
    // Only the pointer is stored, taken after Take has succeeded. layerArg stays in scope until
    // CreateEntity has returned.
    a.layerName = layerName;
    return CreateEntity<QdLine>(kFrozenLine, a, [](QdLine& line, const QdPoint* p) {
        SetLineGeometry(line, p[0], p[1]);
        MarkFrozenLine(line);
        return true;
    });
}

// nValue and dValue are captured by value and reach the point unchanged; only the position goes
// through the creation arguments.
std::int32_t DrawPointE(double x, double y, int nValue, double dValue, int colour, int width,
                        bool hidden)
{
    if (!FiniteArgs("DrawPointE", {{"x", x}, {"y", y}, {"dValue", dValue}}))
        return 0;
    return CreateEntity<CQdPointE>(kPoint, Args(colour, width, hidden, QdPoint(x, y)),
                                   [nValue, dValue](CQdPointE& point, const QdPoint* p) {
                                       SetPointGeometry(point, p[0], nValue, dValue);
                                       return true;
                                   });
}

std::int32_t DrawTempPt(double x, double y, int colour, int width, bool hidden)
{
    if (!FiniteArgs("DrawTempPt", {{"x", x}, {"y", y}}))
        return 0;
    return CreateEntity<CQdPointE>(kPoint, Args(colour, width, hidden, QdPoint(x, y)),
                                   [](CQdPointE& point, const QdPoint* p) {
                                       // The mark is what sets this point apart from one made by
                                       // DrawPointE, as both use the same type and the same
                                       // record.
                                       MarkTemporaryPoint(point);
                                       SetPointPosition(point, p[0]);
                                       return true;
                                   });
}

std::int32_t DrawCircle(double cx, double cy, double radius, double startAngle, double endAngle,
                        int colour, int width, bool hidden)
{
    if (!FiniteArgs("DrawCircle", {{"cx", cx}, {"cy", cy}, {"radius", radius}, {"startAngle", startAngle},
                                   {"endAngle", endAngle}}))
        return 0;
    // Only the centre goes in as a point. Radius and angles are captured as given, since moving
    // the origin shifts a circle without changing its size or its angles.
    return CreateEntity<QdCircle>(kCircle, Args(colour, width, hidden, QdPoint(cx, cy)),
                                  [=](QdCircle& circle, const QdPoint* p) {
                                      SetCircleGeometry(circle, p[0], radius, startAngle,
                                                        endAngle);
                                      return true;
                                  });
}

std::int32_t DrawTextA(double x, double y, const char* text, double height, double angle,
                       int colour)
{
    if (!FiniteArgs("DrawTextA", {{"x", x}, {"y", y}, {"height", height}, {"angle", angle}}))
        return 0;
    const TextArg textArg(text, "DrawTextA: the text");
    if (!textArg.Take(text))
        return 0;
    // The lambda captures the text pointer, not the characters, so textArg and the caller's string
    // must last until CreateEntity returns, which they do as it runs within this call.
    return CreateEntity<QdSText>(kText, Args(colour, -1, false, QdPoint(x, y)),
                                 [=](QdSText& t, const QdPoint* p) {
                                     // RadDb() is dereferenced without a test here, so this relies
                                     // on the sequence calling back only while a database is
                                     // attached.
                                     SetTextGeometry(t, *RadDb(), p[0], text, height, angle);
                                     return true;
                                 });
}

// Text with a justification. x2 and y2 must be finite even when the justification does not use
// them, because the number check comes before the alignment is looked at.
std::int32_t DrawTextA(double x, double y, const char* text, double height, double angle,
                       int colour, int hAlign, int vAlign, double x2, double y2)
{
    if (!FiniteArgs("DrawTextA", {{"x", x}, {"y", y}, {"height", height}, {"angle", angle}, {"x2", x2},
                                  {"y2", y2}}))
        return 0;
    // The function returns null for a valid pair and the reason otherwise, so the pointer serves
    // as both test and message.
    if (const char* why = QdTextAlignProblem(hAlign, vAlign)) {
        radevad_detail::Fail("DrawTextA: %s", why);
        return 0;
    }
    const TextArg textArg(text, "DrawTextA: the text");
    if (!textArg.Take(text))
        return 0;
    // Aligned and fit run from (x, y) to (x2, y2); every other justification stands on (x, y).
    const bool byPoints = hAlign == static_cast<int>(QdTextHAlign::Aligned) ||
                          hAlign == static_cast<int>(QdTextHAlign::Fit);
    // Both points go through the sequence so that the end gets the same treatment as the start;
    // otherwise the direction between them would be wrong under a moved origin.
    return CreateEntity<QdSText>(kText, Args(colour, -1, false, QdPoint(x, y), QdPoint(x2, y2), 2),
                                 [=](QdSText& t, const QdPoint* p) {
                                     SetTextGeometry(t, *RadDb(), p[0], text, height, angle);
                                     const QdPoint end = byPoints ? p[1] : p[0];
                                     // The direction of the run replaces the caller's angle, in
                                     // degrees: from (0, 0) to (10, 10) atan2 gives pi/4, so 45.
                                     // When both points coincide there is no direction, and
                                     // atan2(0, 0) would turn the text to 0, so the given angle is
                                     // kept.
                                     if (byPoints && end != p[0])
                                         t.SetAngle(std::atan2(end.y - p[0].y, end.x - p[0].x) * 180.0 /
                                                    3.14159265358979323846);
                                     t.SetAlignment(hAlign, vAlign, end);
                                     return true;
                                 });
}

std::int32_t DrawMText(double x, double y, const char* text, double height, double width, int attachment,
                       double angle, int colour, bool hidden)
{
    if (!FiniteArgs("DrawMText", {{"x", x}, {"y", y}, {"height", height}, {"width", width}, {"angle", angle}}))
        return 0;
    // Height and width have different limits: a height of 0 is refused, while a width of 0 is
    // accepted and means no wrapping. Both tests come after FiniteArgs, so a NaN has already been
    // turned away.
    if (!(height > 0.0)) {
        radevad_detail::Fail("DrawMText: the height must be above 0, not %g", height);
        return 0;
    }
    if (width < 0.0) {
        radevad_detail::Fail("DrawMText: the width must be 0 (not wrapped) or above, not %g", width);
        return 0;
    }
    if (const char* why = QdMTextAttachProblem(attachment)) {
        radevad_detail::Fail("DrawMText: %s, not %d", why, attachment);
        return 0;
    }
    const TextArg textArg(text, "DrawMText: the text");
    if (!textArg.Take(text))
        return 0;
    return CreateEntity<QdMText>(kMText, Args(colour, -1, hidden, QdPoint(x, y)),
                                 [=](QdMText& t, const QdPoint* p) {
                                     SetMTextGeometry(t, *RadDb(), p[0], text, height, width, attachment, angle);
                                     return true;
                                 });
}

// The unnamed parameters are ignored but hold their places in the argument list. Of the two
// colours, colour goes to the creation sequence and colour2 goes with the text into the leader's
// geometry.
std::int32_t DrawLeader(double x1, double y1, double x2, double y2, int /*unused5*/, int colour,
                        int /*unused7*/, int /*unused8*/, int /*unused9*/, int colour2,
                        int /*unused11*/, const char* /*unused12*/, int /*unused13*/,
                        int /*unused14*/, const char* text, bool /*unused16*/)
{
    if (!FiniteArgs("DrawLeader", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}))
        return 0;
    const TextArg textArg(text, "DrawLeader: the text");
    if (!textArg.Take(text))
        return 0;
    return CreateEntity<QdLeader>(
        kLeader, Args(colour, -1, false, QdPoint(x1, y1), QdPoint(x2, y2), 2),
        [=](QdLeader& leader, const QdPoint* p) {
            SetLeaderGeometry(leader, p[0], p[1], text, colour2);
            return true;
        });
}

std::int32_t DrawImage(double x, double y, const char* fileName)
{
    if (!FiniteArgs("DrawImage", {{"x", x}, {"y", y}}))
        return 0;
    return CreateEntity<CQdImage>(kImage, Args(-1, -1, false, QdPoint(x, y)),
                                  [fileName](CQdImage& image, const QdPoint* p) {
                                      // The one callback in this file that can return false: the
                                      // outcome of SetImageGeometry is handed to the sequence
                                      // instead of a fixed true. The file name is passed on
                                      // without a check here.
                                      return SetImageGeometry(image, p[0], fileName);
                                  });
}

// Changes the height and width factor of the attached database's current word style (finite
// values not validated further). True when done or when there is nothing to change: no current style, or a
// current style that cannot be read (then nothing is stored, so no style is replaced by an
// empty one). False without a database (traced) or on a host error.
bool SetWStyleSize(double height, double widthFactor)
{
    if (!FiniteArgs("SetWStyleSize", {{"height", height}, {"widthFactor", widthFactor}}))
        return false;
    CQdDataManager* db = RadDb();
    if (!db) {
        RadTrace(radevad_msg::kMsgDimensionNoDb);
        radevad_detail::FailNoDb("SetWStyleSize");
        return false;
    }
    // Exceptions from the database calls are caught here and become a kept error and false, so
    // they do not leave the export.
    try {
        const unsigned int id = db->GetCurWSID();
        if (id == 0)
            return true;
        // The style is read whole, changed in two values and written back under the same id, so
        // its other settings survive. Starting from a blank style instead would overwrite them
        // with defaults.
        CWordStyle style;
        if (!db->GetWordStyle(id, style))
            return true;
        style.SetHeight(height);
        style.SetWFactor(widthFactor);
        db->ModifyWordStyle(id, style);
        return true;
    } catch (...) {
        radevad_detail::FailFromException("SetWStyleSize");
        return false;
    }
}
