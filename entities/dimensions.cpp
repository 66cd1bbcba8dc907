// The dimension exports and the dimension styles: each builds its dimension from the caller's
// points (moved by the current origin) and the attached database's current dimension style,
// refuses one with nothing to measure, and creates it through the one creation sequence.
#include <cstdint>
#include <string>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/numarg.h"
#include "core/state.h"
#include "core/textarg.h"
#include "entities/creation.h"

namespace radevad_entities {
namespace {

// clang-format off
//                                      message                      visibility                    layer                  style  config number               config gives                    explicit values                 colour first  scale
constexpr CreationChoices kDimension  {radevad_msg::kMsgDimensionNoDb, Visibility::HiddenArgument, LayerSource::Current, false, ConfigNumber::Annotation, ConfigApplies::ColourAndWidth, ExplicitValues::ColourAndWidth, false,        false};
// clang-format on

// The points of one call, in the order of QdDimension's members.
struct DimPoints {
    // What the points mean depends on the type. Linear and aligned use p1 and p2 as the measured
    // points and leave p3 and p4 default; radius and diameter put the centre in p1 and repeat the
    // second point in line; four-point angular fills all five; three-point angular puts the vertex
    // in p1 and leaves p4 default.
    QdPoint p1, p2, p3, p4, line;
};

// Fills a local dimension first, checks it, and only then runs the creation sequence, whose
// callback copies the local one into the new object. A refused dimension or text returns 0 before
// RunCreation is reached. The callers have already checked that the numbers are finite.
std::int32_t CreateDimension(const char* call, int type, const DimPoints& pts, double angle, const char* text,
                             int colour, int width, bool hidden)
{
    QdDimension dim;
    dim.m_nDimType = type;
    dim.m_pt1 = pts.p1;
    dim.m_pt2 = pts.p2;
    dim.m_pt3 = pts.p3;
    dim.m_pt4 = pts.p4;
    dim.m_ptLine = pts.line;
    dim.m_dAngle = angle;
    // The style is copied into the dimension, so a later change of the current style does not
    // reach dim. Without a database m_style keeps its default.
    if (const CQdDataManager* db = RadDb())
        dim.m_style = db->GetDimStyles().Current();
    // Without a database the check is skipped and the call goes on to RunCreation, whose
    // kDimension record carries the no-database message.
    if (RadDb()) {
        // (A move keeps what is measured: the check needs no origin.)
        const std::string why = dim.Check();
        // Check returns its reason as text, and an empty string means the dimension can be
        // created.
        if (!why.empty()) {
            radevad_detail::Fail("%s: %s", call, why.c_str());
            return 0;
        }
    }
    // The string is a named local declared before textArg because textArg receives only its
    // c_str() pointer; a temporary would be gone by the time Take runs.
    const std::string what = std::string(call) + ": the text";
    const TextArg textArg(text, what.c_str());
    if (!textArg.Take(text))
        return 0;
    // Read only after Take has succeeded. A null text is stored as an empty string, since a null
    // pointer is not passed on.
    dim.m_strText = text ? text : "";
    // The points are not put into these arguments, so the callback below ignores its point
    // parameter and moves the five points itself.
    CreationArgs a;
    a.colour = colour;
    a.width = width;
    a.hidden = hidden;
    return RunCreation(
        kDimension, a, []() -> QdObject* { return new QdDimension; },
        [&dim](QdObject& e, const QdPoint*) {
            QdDimension& d = static_cast<QdDimension&>(e);
            // Walks the five points through pointers to members, so each is copied and moved by
            // the same two statements. A point added to QdDimension has to be added to this list
            // too, or it stays at its default.
            for (QdPoint QdDimension::*p : {&QdDimension::m_pt1, &QdDimension::m_pt2, &QdDimension::m_pt3,
                                            &QdDimension::m_pt4, &QdDimension::m_ptLine}) {
                // Copy first, then move: the origin is applied to the new object's point in place,
                // while dim keeps the caller's coordinates.
                d.*p = dim.*p;
                RadApplyOrigin((d.*p).x, (d.*p).y);
            }
            d.m_nDimType = dim.m_nDimType;
            d.m_dAngle = dim.m_dAngle;
            d.m_strText = dim.m_strText;
            d.m_style = dim.m_style;
            return true;
        },
        call);
}

}  // namespace
}  // namespace radevad_entities

using namespace radevad_entities;
using radevad_detail::FiniteArgs;

// Defines or redefines a style and makes it current. Numbers, texts, database and the finished
// style are checked in that order, and the table is touched only after all have passed, so a
// refused call leaves it as it was. Returns 1 when done, 0 otherwise.
int SetDimStyle(const char* name, const tagDimStyle& style)
{
    if (!FiniteArgs("SetDimStyle", {{"dArrowSize", style.dArrowSize}, {"dTextHeight", style.dTextHeight},
                                    {"dTextGap", style.dTextGap}, {"dExtOffset", style.dExtOffset},
                                    {"dExtExtension", style.dExtExtension}, {"dMeasureScale", style.dMeasureScale}}))
        return 0;
    const TextArg nameArg(name, "SetDimStyle: the style name");
    // Take is given a local pointer because style is const; the suffix is read from this local
    // from here on, not from the struct.
    const char* suffix = style.strSuffix;
    const TextArg suffixArg(suffix, "SetDimStyle: the suffix");
    if (!nameArg.Take(name) || !suffixArg.Take(suffix))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb("SetDimStyle");
        return 0;
    }
    QdDimStyle s;
    s.m_strName = name ? name : "";
    s.m_dArrowSize = style.dArrowSize;
    s.m_nArrowKind = style.nArrowKind;
    s.m_dTextHeight = style.dTextHeight;
    s.m_dTextGap = style.dTextGap;
    s.m_dExtOffset = style.dExtOffset;
    s.m_dExtExtension = style.dExtExtension;
    s.m_nDecimals = style.nDecimals;
    s.m_strSuffix = suffix ? suffix : "";
    s.m_dMeasureScale = style.dMeasureScale;
    // The number check above only rules out non-finite values; whether the values make a usable
    // style is decided here, on the complete style.
    const std::string why = s.Check();
    if (!why.empty()) {
        radevad_detail::Fail("SetDimStyle: %s", why.c_str());
        return 0;
    }
    QdDimStyleTable& table = db->GetDimStyles();
    // Set has to come before SetCurrent, which finds the style by its name in the table.
    table.Set(s);
    table.SetCurrent(s.m_strName);
    return 1;
}

// Selects an existing style by name and changes none of its values. An unknown name returns 0 with
// the reason kept, and a null name is looked up as an empty one.
int SetDimStyle(const char* name)
{
    const TextArg nameArg(name, "SetDimStyle: the style name");
    if (!nameArg.Take(name))
        return 0;
    CQdDataManager* db = RadDb();
    if (!db) {
        radevad_detail::FailNoDb("SetDimStyle");
        return 0;
    }
    if (!db->GetDimStyles().SetCurrent(name ? name : "")) {
        radevad_detail::Fail("SetDimStyle: the database has no dimension style \"%s\"", name ? name : "");
        return 0;
    }
    return 1;
}

// The only dimension here that hands the caller's angle on; the others pass 0 to CreateDimension.
std::int32_t DrawDimLinear(double x1, double y1, double x2, double y2, double lineX, double lineY, double angle,
                           const char* text, int colour, int width, bool hidden)
{
    if (!FiniteArgs("DrawDimLinear", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"lineX", lineX},
                                      {"lineY", lineY}, {"angle", angle}}))
        return 0;
    return CreateDimension("DrawDimLinear", kQdDimLinear,
                           {QdPoint(x1, y1), QdPoint(x2, y2), QdPoint(), QdPoint(), QdPoint(lineX, lineY)}, angle,
                           text, colour, width, hidden);
}

std::int32_t DrawDimAligned(double x1, double y1, double x2, double y2, double lineX, double lineY,
                            const char* text, int colour, int width, bool hidden)
{
    if (!FiniteArgs("DrawDimAligned",
                    {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"lineX", lineX}, {"lineY", lineY}}))
        return 0;
    return CreateDimension("DrawDimAligned", kQdDimAligned,
                           {QdPoint(x1, y1), QdPoint(x2, y2), QdPoint(), QdPoint(), QdPoint(lineX, lineY)}, 0, text,
                           colour, width, hidden);
}

// The caller gives no separate place for the dimension line, so (x, y) serves both as the second
// point and as the line point. With centre (0, 0) and point (5, 0), p2 and line are both (5, 0).
std::int32_t DrawDimRadius(double cx, double cy, double x, double y, const char* text, int colour, int width,
                           bool hidden)
{
    if (!FiniteArgs("DrawDimRadius", {{"cx", cx}, {"cy", cy}, {"x", x}, {"y", y}}))
        return 0;
    return CreateDimension("DrawDimRadius", kQdDimRadius,
                           {QdPoint(cx, cy), QdPoint(x, y), QdPoint(), QdPoint(), QdPoint(x, y)}, 0, text, colour,
                           width, hidden);
}

std::int32_t DrawDimDiameter(double cx, double cy, double x, double y, const char* text, int colour, int width,
                             bool hidden)
{
    if (!FiniteArgs("DrawDimDiameter", {{"cx", cx}, {"cy", cy}, {"x", x}, {"y", y}}))
        return 0;
    return CreateDimension("DrawDimDiameter", kQdDimDiameter,
                           {QdPoint(cx, cy), QdPoint(x, y), QdPoint(), QdPoint(), QdPoint(x, y)}, 0, text, colour,
                           width, hidden);
}

// Four-point form: (x1, y1) with (x2, y2) and (x3, y3) with (x4, y4), plus the arc point. It
// differs from the overload below by taking ten coordinates instead of eight, so the argument
// count picks the type.
std::int32_t DrawDimAngular(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                            double arcX, double arcY, const char* text, int colour, int width, bool hidden)
{
    if (!FiniteArgs("DrawDimAngular", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"x3", x3}, {"y3", y3},
                                       {"x4", x4}, {"y4", y4}, {"arcX", arcX}, {"arcY", arcY}}))
        return 0;
    return CreateDimension("DrawDimAngular", kQdDimAngular,
                           {QdPoint(x1, y1), QdPoint(x2, y2), QdPoint(x3, y3), QdPoint(x4, y4), QdPoint(arcX, arcY)},
                           0, text, colour, width, hidden);
}

// Three-point form: the vertex goes first, into p1, and the two other points follow. The order
// matters, as kQdDimAngular3 reads the same members as the four-point type. Failures carry the
// same call name in both forms.
std::int32_t DrawDimAngular(double vx, double vy, double x1, double y1, double x2, double y2, double arcX,
                            double arcY, const char* text, int colour, int width, bool hidden)
{
    if (!FiniteArgs("DrawDimAngular", {{"vx", vx}, {"vy", vy}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2},
                                       {"arcX", arcX}, {"arcY", arcY}}))
        return 0;
    return CreateDimension("DrawDimAngular", kQdDimAngular3,
                           {QdPoint(vx, vy), QdPoint(x1, y1), QdPoint(x2, y2), QdPoint(), QdPoint(arcX, arcY)}, 0,
                           text, colour, width, hidden);
}
