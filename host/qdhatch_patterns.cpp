// The standard hatch patterns, from their published definitions in millimetres: each line is
// angle, origin x and y, then the offset of the next line in the line's own frame (along it,
// across it), then the dash list.
#include <cctype>
#include <cstring>

#include "host/qdhatch.h"

namespace {

struct PatternLineDef {
    double angle, x, y, dx, dy;
    int dashCount;
    double dashes[4];
};

struct PatternDef {
    const char* name;
    int lineCount;
    PatternLineDef lines[4];
};

// clang-format off
const PatternDef kPatterns[] = {
    {"ANSI31", 1, {{45, 0, 0, 0, 3.175, 0, {}}}},
    {"ANSI32", 2, {{45, 0, 0, 0, 9.525, 0, {}},
                   {45, 4.490128, 0, 0, 9.525, 0, {}}}},
    {"ANSI33", 2, {{45, 0, 0, 0, 6.35, 0, {}},
                   {45, 4.490128, 0, 0, 6.35, 2, {3.175, -1.5875}}}},
    {"ANSI34", 4, {{45, 0, 0, 0, 19.05, 0, {}},
                   {45, 4.490128, 0, 0, 19.05, 0, {}},
                   {45, 8.980256, 0, 0, 19.05, 0, {}},
                   {45, 13.470384, 0, 0, 19.05, 0, {}}}},
    {"ANSI35", 2, {{45, 0, 0, 0, 6.35, 0, {}},
                   {45, 4.490128, 0, 0, 6.35, 4, {7.9375, -1.5875, 0, -1.5875}}}},
    {"ANSI36", 1, {{45, 0, 0, 5.55625, 3.175, 4, {7.9375, -1.5875, 0, -1.5875}}}},
    {"ANSI37", 2, {{45, 0, 0, 0, 3.175, 0, {}},
                   {135, 0, 0, 0, 3.175, 0, {}}}},
    {"ANSI38", 2, {{45, 0, 0, 0, 3.175, 0, {}},
                   {135, 0, 0, 6.35, 3.175, 2, {7.9375, -4.7625}}}},
    {"NET",    2, {{0, 0, 0, 0, 3.175, 0, {}},
                   {90, 0, 0, 0, 3.175, 0, {}}}},
    {"LINE",   1, {{0, 0, 0, 0, 3.175, 0, {}}}},
    {"DOTS",   1, {{0, 0, 0, 0.79375, 1.5875, 2, {0, -1.5875}}}},
    {"CROSS",  2, {{0, 0, 0, 6.35, 6.35, 2, {3.175, -9.525}},
                   {90, 1.5875, -1.5875, 6.35, 6.35, 2, {3.175, -9.525}}}},
    {"ANGLE",  2, {{0, 0, 0, 0, 6.985, 2, {5.08, -1.905}},
                   {90, 0, 0, 0, 6.985, 2, {5.08, -1.905}}}},
};
// clang-format on

bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Turns v by the angle whose cosine and sine are c and s.
QdPoint Turned(const QdPoint& v, double c, double s) { return QdPoint(v.x * c - v.y * s, v.x * s + v.y * c); }

}  // namespace

bool QdStandardPattern(const char* name, double scale, double angle,
                       std::vector<QdHatchPatternLine>& lines)
{
    lines.clear();
    if (!name)
        return false;
    for (const PatternDef& p : kPatterns) {
        if (!SameName(p.name, name))
            continue;
        double c, s;
        QdCosSinDeg(angle, c, s);
        for (int k = 0; k < p.lineCount; ++k) {
            const PatternLineDef& d = p.lines[k];
            double lc, ls;
            QdCosSinDeg(d.angle, lc, ls);
            QdHatchPatternLine l;
            l.angle = d.angle + angle;
            l.origin = Turned(QdPoint(d.x, d.y), c, s) * scale;
            // The offset in the line's own frame, turned into the drawing's, then placed.
            l.offset = Turned(Turned(QdPoint(d.dx, d.dy), lc, ls), c, s) * scale;
            for (int j = 0; j < d.dashCount; ++j)
                l.dashes.push_back(d.dashes[j] * scale);
            lines.push_back(l);
        }
        return true;
    }
    return false;
}

bool QdPatternIsSolid(const char* name) { return name && SameName(name, "SOLID"); }

std::vector<std::string> QdStandardPatternNames()
{
    std::vector<std::string> names;
    for (const PatternDef& p : kPatterns)
        names.push_back(p.name);
    return names;
}
