// Justification of single-line texts: the box each justification gives (qdtextalign.h).
#include "host/qdtextalign.h"

#include <cmath>

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// For these three modes the horizontal value alone settles the height on the box, so a nonzero
// vertical value would contradict it.
bool TakesNoVertical(int horizontal)
{
    return horizontal == static_cast<int>(QdTextHAlign::Aligned) ||
           horizontal == static_cast<int>(QdTextHAlign::Middle) ||
           horizontal == static_cast<int>(QdTextHAlign::Fit);
}

// How far along the box (a part of its advance) and up it (a part of its height) the point a
// pair names lies.
void AnchorParts(int horizontal, int vertical, double& along, double& up)
{
    // Both callers check the pair first, so the casts see only known values; Left falls to the
    // default.
    switch (static_cast<QdTextHAlign>(horizontal)) {
    case QdTextHAlign::Center: along = 0.5; break;
    case QdTextHAlign::Right:
    case QdTextHAlign::Aligned:
    case QdTextHAlign::Fit: along = 1.0; break;
    case QdTextHAlign::Middle: along = 0.5; break;
    default: along = 0.0; break;
    }
    // Returns before the vertical switch, where the 0 that a valid Middle pair carries would put
    // the point on the base line.
    if (horizontal == static_cast<int>(QdTextHAlign::Middle)) {
        up = 0.5;
        return;
    }
    switch (static_cast<QdTextVAlign>(vertical)) {
    case QdTextVAlign::Middle: up = 0.5; break;
    case QdTextVAlign::Top: up = 1.0; break;
    default: up = 0.0; break;  // the base line, and the bottom, which is the base line
    }
}

}  // namespace

const char* QdTextAlignProblem(int horizontal, int vertical)
{
    if (horizontal < 0 || horizontal > 5)
        return "unknown horizontal alignment (0 to 5: left, centre, right, aligned, middle, fit)";
    if (vertical < 0 || vertical > 3)
        return "unknown vertical alignment (0 to 3: baseline, bottom, middle, top)";
    // Comes after the range checks, so an out-of-range number is reported as such: (3, 7) gives
    // the vertical range message, (3, 2) this one.
    if (vertical != 0 && TakesNoVertical(horizontal))
        return "aligned, middle and fit take the baseline (vertical alignment 0)";
    return nullptr;
}

bool QdTextAlignValid(int horizontal, int vertical) { return QdTextAlignProblem(horizontal, vertical) == nullptr; }

QdTextBox QdPlaceTextBox(int horizontal, int vertical, const QdPoint& base, const QdPoint& align,
                         double angle, double height, double charWidth, double advance)
{
    QdTextBox box;
    box.origin = base;
    box.angle = angle;
    box.advance = advance;
    box.height = height;
    box.charWidth = charWidth;
    // The box already holds the caller's values from the base point, which is the answer for Left
    // with Baseline and for a refused pair.
    if (!QdTextAlignValid(horizontal, vertical) || !QdTextAlignUsesPoint(horizontal, vertical))
        return box;
    const bool aligned = horizontal == static_cast<int>(QdTextHAlign::Aligned);
    if (aligned || horizontal == static_cast<int>(QdTextHAlign::Fit)) {
        const QdPoint d = align - base;
        const double length = std::hypot(d.x, d.y);
        // Written as negated comparisons so that a NaN also returns here, before the division by
        // advance.
        if (!(length > 0.0) || !(advance > 0.0) || !std::isfinite(length))
            return box;
        // With points 10 apart and an advance of 4, k is 2.5: a height of 2 becomes 5 for Aligned
        // and stays 2 for Fit.
        const double k = length / advance;
        box.angle = std::atan2(d.y, d.x) * kRadToDeg;
        box.advance = length;
        box.charWidth = charWidth * k;
        if (aligned)
            box.height = height * k;
        return box;
    }
    double along, up;
    AnchorParts(horizontal, vertical, along, up);
    double c, s;
    QdCosSinDeg(angle, c, s);
    // Turns the offset by the angle and steps back from the alignment point. Center with Top,
    // advance 10, height 2, angle 0 and align (20, 5) give origin (15, 3).
    box.origin = align - QdPoint(along * advance * c - up * height * s, along * advance * s + up * height * c);
    return box;
}

// Reverses the placement by adding the same turned offset to the origin; an invalid pair gives the
// origin itself.
QdPoint QdTextBoxAnchor(int horizontal, int vertical, const QdTextBox& box)
{
    double along = 0.0, up = 0.0;
    if (QdTextAlignValid(horizontal, vertical))
        AnchorParts(horizontal, vertical, along, up);
    double c, s;
    QdCosSinDeg(box.angle, c, s);
    return box.origin + QdPoint(along * box.advance * c - up * box.height * s,
                                along * box.advance * s + up * box.height * c);
}
