// DrawHatch: an area of polyline loops filled solid or with a standard pattern, through the one
// creation sequence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lasterror.h"
#include "core/messages.h"
#include "core/numarg.h"
#include "core/textarg.h"
#include "entities/creation.h"
#include "host/qdkind.h"

namespace radevad_entities {
namespace {

// clang-format off
//                                  message                  visibility                    layer                    style  config number                 config gives                explicit values         colour first  scale
constexpr CreationChoices kHatch {radevad_msg::kMsgLineNoDb, Visibility::HiddenArgument, LayerSource::Current, false, ConfigNumber::RawLineStyle, ConfigApplies::ColourOnly,     ExplicitValues::Colour, false,        false};
// clang-format on

// The most vertices one loop may have.
constexpr int kMaxLoopVertices = 1 << 24;

// sin(4 atan(b)) without a second angle: 2 sin 2a cos 2a for tan a = b, the double angle's
// sine and cosine from b (from 1 / b when |b| > 1, so that b^2 cannot overflow).
double SineOfSweep(double b)
{
    const double u = std::fabs(b) > 1 ? 1 / b : b;
    const double s = 2 * u / (1 + u * u), c = (1 - u * u) / (1 + u * u);
    return 2 * s * (std::fabs(b) > 1 ? -c : c);
}

// The signed area a polyline loop encloses: its polygon's, and for each bulged segment the
// circular segment between chord and arc (r^2 / 2 (t - sin t), t = 4 atan(bulge) its sweep).
double LoopArea(const QdHatchLoop& loop)
{
    const std::size_t n = loop.vertices.size();
    double area = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const QdPoint& a = loop.vertices[j];
        const QdPoint& b = loop.vertices[(j + 1) % n];
        area += (a.x * b.y - b.x * a.y) / 2;
        const double bulge = loop.bulges[j];
        if (bulge != 0.0) {
            const double chord2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            const double r = std::sqrt(chord2) * (1 + bulge * bulge) / (4 * bulge);
            const double t = 4 * std::atan(bulge);
            area += r * r / 2 * (t - SineOfSweep(bulge));  // t and the added area take the bulge's sign
        }
    }
    return area;
}

// Checks the call's loops and pattern and builds the hatch's loops (vertices as given, not yet
// moved by the origin) and pattern lines. False with the reason kept for GetLastErrorText.
bool TakeHatch(const char* call, const double* xy, const double* bulges, const int* loopSizes,
               int loopCount, const char* pattern, double scale, double angle,
               std::vector<QdHatchLoop>& loops, std::vector<QdHatchPatternLine>& lines, bool& solid)
{
    using radevad_detail::Fail;
    if (!radevad_detail::FiniteArgs(call, {{"scale", scale}, {"angle", angle}}))
        return false;
    if (!xy || !loopSizes || loopCount < 1) {
        Fail("%s: no loop given (a hatch needs at least one closed loop)", call);
        return false;
    }
    if (!pattern) {
        Fail("%s: no pattern name (\"SOLID\" for a solid fill)", call);
        return false;
    }
    std::size_t at = 0;
    loops.reserve(static_cast<std::size_t>(std::min(loopCount, 256)));  // the count is not yet vouched for
    for (int k = 0; k < loopCount; ++k) {
        const int n = loopSizes[k];
        if (n < 3 || n > kMaxLoopVertices) {
            Fail("%s: loop %d has %d vertices; a closed loop needs 3 to %d", call, k + 1, n, kMaxLoopVertices);
            return false;
        }
        QdHatchLoop loop;
        loop.vertices.reserve(static_cast<std::size_t>(n));
        loop.bulges.reserve(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j, ++at) {
            const double x = xy[2 * at], y = xy[2 * at + 1];
            const double b = bulges ? bulges[at] : 0.0;
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(b)) {
                const std::string what = "vertex " + std::to_string(j + 1) + " of loop " + std::to_string(k + 1);
                Fail("%s: %s holds %s, not a finite number", call, what.c_str(),
                     std::isnan(x + y + b) ? "nan" : "an infinity");
                return false;
            }
            loop.vertices.push_back(QdPoint(x, y));
            loop.bulges.push_back(b);
        }
        if (!(std::fabs(LoopArea(loop)) > 0)) {
            Fail("%s: loop %d encloses no area", call, k + 1);
            return false;
        }
        loops.push_back(std::move(loop));
    }
    solid = QdPatternIsSolid(pattern);
    if (solid)
        return true;
    if (!(scale > 0)) {
        Fail("%s: the pattern scale %g is not positive", call, scale);
        return false;
    }
    if (!QdStandardPattern(pattern, scale, angle, lines)) {
        Fail("%s: \"%s\" is no pattern name (SOLID, or one of the standard patterns such as ANSI31)", call,
             pattern);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace radevad_entities

using namespace radevad_entities;

std::int32_t DrawHatch(const double* xy, const double* bulges, const int* loopSizes, int loopCount,
                       const char* pattern, double scale, double angle, int colour, bool hidden)
{
    std::vector<QdHatchLoop> loops;
    std::vector<QdHatchPatternLine> lines;
    bool solid = false;
    if (!TakeHatch("DrawHatch", xy, bulges, loopSizes, loopCount, pattern, scale, angle, loops, lines, solid))
        return 0;
    CreationArgs a;
    a.colour = colour;
    a.hidden = hidden;
    a.pointCount = 1;  // the drawing's origin, moved to the current origin
    return CreateEntity<QdHatch>(kHatch, a, [&](QdHatch& h, const QdPoint* p) {
        for (QdHatchLoop& l : loops)
            for (QdPoint& v : l.vertices)
                v = v + p[0];
        for (QdHatchPatternLine& l : lines)
            l.origin = l.origin + p[0];
        h.SetLoops(loops);
        h.SetPatternLines(lines);
        h.m_nSolid = solid ? 1 : 0;
        h.m_strPattern = solid ? "SOLID" : pattern;
        h.m_strPattern.MakeUpper();
        h.m_dPatternScale = solid ? 1.0 : scale;
        h.m_dPatternAngle = solid ? 0.0 : angle;
        return true;
    });
}

std::int32_t DrawHatch(const double* xy, const int* loopSizes, int loopCount, const char* pattern,
                       double scale, double angle, int colour, bool hidden)
{
    return DrawHatch(xy, nullptr, loopSizes, loopCount, pattern, scale, angle, colour, hidden);
}
