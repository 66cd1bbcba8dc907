// Dimensions: the measurement, the text and the picture computed from the points and the style.
#include "host/qddimension.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/qdentities.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees in one radian, so an angle from acos or atan2 times kDeg is in degrees, the unit of the
// angles here.
constexpr double kDeg = 180.0 / kPi;
// Single-byte character width of a dimension text / its height (as a leader's label).
constexpr double kCharWidthFactor = 0.7;
// An arc is drawn as chords of at most this many degrees.
constexpr double kArcStep = 2.0;

QdPoint Add(const QdPoint& a, const QdPoint& b) { return QdPoint(a.x + b.x, a.y + b.y); }
QdPoint Sub(const QdPoint& a, const QdPoint& b) { return QdPoint(a.x - b.x, a.y - b.y); }
QdPoint Mul(const QdPoint& a, double k) { return QdPoint(a.x * k, a.y * k); }
double Dot(const QdPoint& a, const QdPoint& b) { return a.x * b.x + a.y * b.y; }
double Len(const QdPoint& a) { return std::hypot(a.x, a.y); }
// The vector turned a quarter turn counter-clockwise: (1, 0) becomes (0, 1). Arrow sides, text
// gaps and arc tangents get their side from this sign.
QdPoint Left(const QdPoint& a) { return QdPoint(-a.y, a.x); }
QdPoint Unit(double degrees)
{
    double c, s;
    QdCosSinDeg(degrees, c, s);
    return QdPoint(c, s);
}
bool Finite(const QdPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The vertex and the two rays (unit vectors) of an angular dimension, the distances along each
// ray that its points cover, and the angle between the rays; false when there is none.
struct Angle {
    QdPoint vertex, r1, r2;
    // A near distance is measured with its sign along the ray: 0 when that point is the vertex,
    // negative when the two points lie on opposite sides of the vertex.
    double near1 = 0, far1 = 0, near2 = 0, far2 = 0;
    double degrees = 0;
};

// Aims the ray at whichever of a and b is farther from v, with a tie going to a, and projects the
// other one onto it. Fails when both points sit on v, or when a distance is not a number, since no
// direction exists then.
bool RayOf(const QdPoint& v, const QdPoint& a, const QdPoint& b, QdPoint& ray, double& nearD, double& farD)
{
    const double da = Len(Sub(a, v)), db = Len(Sub(b, v));
    const QdPoint& far = da >= db ? a : b;
    const double d = std::max(da, db);
    if (!(d > 0))
        return false;
    ray = Mul(Sub(far, v), 1.0 / d);
    farD = d;
    nearD = Dot(Sub(da >= db ? b : a, v), ray);
    return true;
}

// Finds the vertex, then both rays through RayOf. For the lines (0,0)-(10,0) and (5,5)-(5,10),
// cross is 50 and t is 0.5, so the vertex is (5,0). The first ray is (-1,0), as both points are 5
// away and the tie goes to m_pt1, with far 5 and near -5; the second is (0,1) with far 10 and near
// 5. The angle is 90.
bool AngleOf(const QdDimension& d, Angle& a)
{
    if (d.m_nDimType == kQdDimAngular3) {
        a.vertex = d.m_pt1;
        // Passing the vertex as one of the two points makes near 0, so the arc is never found to
        // lie short of that ray's points.
        if (!RayOf(a.vertex, a.vertex, d.m_pt2, a.r1, a.near1, a.far1) ||
            !RayOf(a.vertex, a.vertex, d.m_pt3, a.r2, a.near2, a.far2))
            return false;
    } else {
        const QdPoint u = Sub(d.m_pt2, d.m_pt1), w = Sub(d.m_pt4, d.m_pt3);
        const double cross = u.x * w.y - u.y * w.x;
        // The cross product is compared with the product of the lengths, so the test for parallel
        // lines depends on their angle and not on how large the drawing is.
        const double scale = Len(u) * Len(w);
        if (!(scale > 0) || !(std::fabs(cross) > 1e-12 * scale))
            return false;  // a line of one point, or parallel lines: no vertex
        const double t = ((d.m_pt3.x - d.m_pt1.x) * w.y - (d.m_pt3.y - d.m_pt1.y) * w.x) / cross;
        a.vertex = Add(d.m_pt1, Mul(u, t));
        if (!RayOf(a.vertex, d.m_pt1, d.m_pt2, a.r1, a.near1, a.far1) ||
            !RayOf(a.vertex, d.m_pt3, d.m_pt4, a.r2, a.near2, a.far2))
            return false;
    }
    // Rounding can take the product of two unit vectors slightly past 1 or -1, where acos gives no
    // number; clamping keeps 0 and 180 degrees reachable.
    const double c = std::max(-1.0, std::min(1.0, Dot(a.r1, a.r2)));
    a.degrees = std::acos(c) * kDeg;
    return std::isfinite(a.degrees) && a.degrees > 0;
}

// The measured direction of the linear kinds (a unit vector); false when there is none.
bool DirectionOf(const QdDimension& d, QdPoint& u)
{
    if (d.m_nDimType == kQdDimLinear) {
        if (!std::isfinite(d.m_dAngle))
            return false;
        u = Unit(d.m_dAngle);
        return true;
    }
    // The aligned kind needs two distinct points to have a direction. The linear kind above has
    // one from its angle even when the points coincide; Measure then rejects the zero length.
    const QdPoint v = Sub(d.m_pt2, d.m_pt1);
    const double l = Len(v);
    if (!(l > 0))
        return false;
    u = Mul(v, 1.0 / l);
    return true;
}

class Painter {
public:
    Painter(const QdDimStyle& style, QdDimPicture& pic) : m_style(style), m_pic(pic) {}

    void Line(const QdPoint& a, const QdPoint& b)
    {
        m_pic.lines.push_back(a);
        m_pic.lines.push_back(b);
    }
    // An arrow head with its tip at tip, pointing along the unit vector dir.
    void Arrow(const QdPoint& tip, const QdPoint& dir)
    {
        const double s = m_style.m_dArrowSize;
        if (m_style.m_nArrowKind == kQdDimArrowTick) {
            // Adding dir and its left normal gives a 45 degree slant of length sqrt(2); dividing
            // that out makes the whole stroke s long, centred on the tip.
            const QdPoint slant = Mul(Add(dir, Left(dir)), 0.5 * s / std::sqrt(2.0));
            Line(Sub(tip, slant), Add(tip, slant));
            return;
        }
        const QdPoint base = Sub(tip, Mul(dir, s));
        // Each side is s / 6 from the axis, so the head is a third as wide as it is long. With
        // size 2.5, a tip at (10,10) and dir (1,0), the base corners are at x 7.5 and about 0.417
        // above and below the axis.
        const QdPoint side = Mul(Left(dir), s / 6.0);
        m_pic.arrows.push_back(tip);
        m_pic.arrows.push_back(Add(base, side));
        m_pic.arrows.push_back(Sub(base, side));
    }
    // An extension line from the measured point p towards the foot q on the dimension line.
    void Extension(const QdPoint& p, const QdPoint& q)
    {
        // The direction is taken from p to q, so the offset leaves the point and the overrun
        // passes the dimension line whichever side it lies on. From (0,0) to (0,10) with offset
        // 0.625 and extension 1.25, the line runs from (0,0.625) to (0,11.25).
        const QdPoint v = Sub(q, p);
        const double l = Len(v);
        if (!(l > m_style.m_dExtOffset))
            return;  // the dimension line passes (nearly) through the point
        const QdPoint u = Mul(v, 1.0 / l);
        Line(Add(p, Mul(u, m_style.m_dExtOffset)), Add(q, Mul(u, m_style.m_dExtExtension)));
    }
    // The text centred over mid, its base line m_dTextGap off the line along dir, readable.
    void Text(const CString& text, const QdPoint& mid, QdPoint dir)
    {
        // A direction pointing left, or straight down within the tolerance, is reversed. Because
        // the gap below is taken to the left of dir, this also decides on which side of the line
        // the text stands.
        if (dir.x < -1e-9 || (std::fabs(dir.x) <= 1e-9 && dir.y < 0))
            dir = Mul(dir, -1.0);
        const double h = m_style.m_dTextHeight;
        const double adv = QdTextAdvance(text, kCharWidthFactor * h);
        m_pic.text = text;
        m_pic.textHeight = h;
        m_pic.textCharWidth = kCharWidthFactor * h;
        m_pic.textAngle = std::atan2(dir.y, dir.x) * kDeg;
        // Goes back half the text's advance from the middle and then up by the gap. "10.00" at
        // height 2.5 is 5 x 1.75 = 8.75 wide, so over the middle (5,10) with gap 1 its base starts
        // at (0.625,11).
        m_pic.textBase = Add(Sub(mid, Mul(dir, adv / 2)), Mul(Left(dir), m_style.m_dTextGap));
    }

private:
    const QdDimStyle& m_style;
    QdDimPicture& m_pic;
};

// Builds prefix, number and ending in that order. A radius of 12.5 with scale 5, one decimal and
// the suffix "mm" gives "R62.5mm"; angles take neither the measurement scale nor the suffix.
CString FormatValue(const QdDimension& d, double value)
{
    const QdDimStyle& st = d.m_style;
    const bool angular = d.m_nDimType == kQdDimAngular || d.m_nDimType == kQdDimAngular3;
    const double shown = angular ? value : value * st.m_dMeasureScale;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", st.m_nDecimals, shown);
    CString s;
    if (d.m_nDimType == kQdDimRadius)
        s = "R";
    else if (d.m_nDimType == kQdDimDiameter)
        s = "%%c";  // CAD's code of the diameter sign, which GBK lacks: every writer and reader draws Ø
    s += buf;
    if (angular)
        s += "\xA1\xE3" /* ° */;
    else
        s += st.m_strSuffix;
    return s;
}

}  // namespace

bool QdDimension::CopyFrom(const QdObject& other) { return QdCopyEntity(*this, other); }

// Sets value to 0 first, so the early failures leave 0 behind. All five points must be finite,
// even those the kind does not use, because Transform maps them all.
bool QdDimension::Measure(double& value) const
{
    value = 0;
    if (!Finite(m_pt1) || !Finite(m_pt2) || !Finite(m_pt3) || !Finite(m_pt4) || !Finite(m_ptLine))
        return false;
    QdPoint u;
    Angle a;
    switch (m_nDimType) {
    case kQdDimLinear:
    case kQdDimAligned:
        if (!DirectionOf(*this, u))
            return false;
        // The absolute value makes the order of the points irrelevant. For (0,0) and (3,4) the
        // linear kind at angle 0 gives 3, while the aligned kind gives 5.
        value = std::fabs(Dot(Sub(m_pt2, m_pt1), u));
        break;
    case kQdDimRadius:
        value = Len(Sub(m_pt2, m_pt1));
        break;
    case kQdDimDiameter:
        value = 2 * Len(Sub(m_pt2, m_pt1));
        break;
    case kQdDimAngular:
    case kQdDimAngular3:
        if (!AngleOf(*this, a))
            return false;
        value = a.degrees;
        break;
    default:
        return false;
    }
    // Zero counts as nothing to measure. GetPicture relies on this when it divides by the length
    // of the dimension line or of the radius.
    return std::isfinite(value) && value > 0;
}

std::string QdDimension::Check() const
{
    // The type is tested first because the reasons further down are chosen by it, and GetPicture's
    // default case takes whatever passes here as an angular kind.
    if (m_nDimType < 0 || m_nDimType >= kQdDimTypeCount)
        return "unknown dimension type";
    const std::string style = m_style.Check();
    if (!style.empty())
        return style;
    double v;
    // Measure decides whether there is a problem; the tests inside look for its cause. Coordinates
    // come first, since a bad one would make the reasons about shape misleading.
    if (!Measure(v)) {
        if (!Finite(m_pt1) || !Finite(m_pt2) || !Finite(m_pt3) || !Finite(m_pt4) || !Finite(m_ptLine) ||
            !std::isfinite(m_dAngle))
            return "a coordinate is not a number";
        if (m_nDimType == kQdDimRadius || m_nDimType == kQdDimDiameter)
            return "the radius is 0";
        if (m_nDimType == kQdDimAngular)
            return "the lines are parallel or one of them is a single point: no angle to measure";
        return "the points coincide: nothing to measure";
    }
    return std::string();
}

CString QdDimension::GetShownText() const
{
    double v;
    if (!Measure(v))
        return CString();
    const CString value = FormatValue(*this, v);
    if (m_strText.IsEmpty())
        return value;
    // The replacement works on a copy, so m_strText keeps its "<>" and follows later changes of
    // the points. A text of "2x <>" over a value of 10.00 shows "2x 10.00"; one without "<>" is
    // shown as it stands.
    CString s = m_strText;
    s.Replace("<>", value);
    return s;
}

bool QdDimension::GetPicture(QdDimPicture& pic) const
{
    // The picture is cleared before the check, so a caller who reuses one gets no remains of an
    // earlier dimension when this returns false.
    pic = QdDimPicture();
    if (!Check().empty())
        return false;
    Painter p(m_style, pic);
    const CString text = GetShownText();
    QdPoint u;
    Angle a;
    switch (m_nDimType) {
    case kQdDimLinear:
    case kQdDimAligned: {
        // The result can be ignored here: Check ran Measure, which fails for these kinds when
        // DirectionOf does.
        DirectionOf(*this, u);
        const QdPoint n = Left(u);
        // Moves the measured point along the normal n until it is level with m_ptLine, giving its
        // foot on the dimension line. With points (0,0) and (10,0) and m_ptLine (0,10), the feet
        // are (0,10) and (10,10).
        const QdPoint q1 = Add(m_pt1, Mul(n, Dot(Sub(m_ptLine, m_pt1), n)));
        const QdPoint q2 = Add(m_pt2, Mul(n, Dot(Sub(m_ptLine, m_pt2), n)));
        p.Extension(m_pt1, q1);
        p.Extension(m_pt2, q2);
        p.Line(q1, q2);
        // Taken between the feet and not from u, because the second point may lie backwards along
        // u. Both arrows then point outwards in either case.
        const QdPoint along = Mul(Sub(q2, q1), 1.0 / Len(Sub(q2, q1)));
        p.Arrow(q1, Mul(along, -1));
        p.Arrow(q2, along);
        p.Text(text, Mul(Add(q1, q2), 0.5), u);
        break;
    }
    case kQdDimRadius:
    case kQdDimDiameter: {
        const QdPoint v = Sub(m_pt2, m_pt1);
        u = Mul(v, 1.0 / Len(v));
        // For a diameter the line starts at the point opposite m_pt2, which is m_pt1 minus the
        // radius vector.
        const QdPoint from = m_nDimType == kQdDimRadius ? m_pt1 : Sub(m_pt1, v);
        p.Line(from, m_pt2);
        p.Arrow(m_pt2, u);
        if (m_nDimType == kQdDimDiameter)
            p.Arrow(from, Mul(u, -1));
        p.Text(text, Add(m_pt1, Mul(v, 0.5)), u);
        break;
    }
    default: {
        AngleOf(*this, a);
        double r = Len(Sub(m_ptLine, a.vertex));
        // A line point on the vertex gives no radius, so the arc is put at the farthest point of
        // the two rays.
        if (!(r > 0))
            r = std::max(a.far1, a.far2);
        // From the ray the other lies counter-clockwise of, over a.degrees.
        const bool ccw = a.r1.x * a.r2.y - a.r1.y * a.r2.x >= 0;
        const QdPoint start = ccw ? a.r1 : a.r2;
        const double a0 = std::atan2(start.y, start.x) * kDeg;
        // The step count is rounded up, so no chord spans more than kArcStep: 90 degrees gives 45
        // chords of 2, and 0.5 degrees still gives one.
        const int steps = std::max(1, static_cast<int>(std::ceil(a.degrees / kArcStep)));
        QdPoint prev = Add(a.vertex, Mul(start, r));
        for (int i = 1; i <= steps; ++i) {
            // Each end is computed from the starting angle and not by adding steps, so rounding
            // does not build up and the last point agrees with the end used for the second arrow.
            const QdPoint next = Add(a.vertex, Mul(Unit(a0 + a.degrees * i / steps), r));
            p.Line(prev, next);
            prev = next;
        }
        auto extend = [&](const QdPoint& ray, double nearD, double farD) {
            // The extension starts at the ray's point nearest the arc: the far one when the arc
            // lies outside, the near one when it lies inside. Between the two the arc already
            // crosses the measured line, and nothing is drawn.
            if (r > farD)
                p.Extension(Add(a.vertex, Mul(ray, farD)), Add(a.vertex, Mul(ray, r)));
            else if (r < nearD)
                p.Extension(Add(a.vertex, Mul(ray, nearD)), Add(a.vertex, Mul(ray, r)));
        };
        extend(a.r1, a.near1, a.far1);
        extend(a.r2, a.near2, a.far2);
        const QdPoint end = Unit(a0 + a.degrees);
        // The tangent is turned clockwise at the start and counter-clockwise at the end, so both
        // heads point out of the arc.
        p.Arrow(Add(a.vertex, Mul(start, r)), Mul(Left(start), -1));
        p.Arrow(Add(a.vertex, Mul(end, r)), Left(end));
        const QdPoint mid = Unit(a0 + a.degrees / 2);
        p.Text(text, Add(a.vertex, Mul(mid, r)), Mul(Left(mid), -1));
        break;
    }
    }
    return true;
}

void QdDimension::PictureText(const QdDimPicture& pic, QdSText& t)
{
    // The alignment of t is not set here, so the caller should pass a text whose alignment starts
    // at its base point, such as a new one.
    t.SetHeight(pic.textHeight);
    t.SetWidth(pic.textCharWidth);
    t.SetAngle(pic.textAngle);
    t.SetText(pic.text);
    t.SetBasePoint(pic.textBase);
}

QdRect QdDimension::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdRect QdDimension::GetRectTransformed(const QdAffine& m) const
{
    // The picture is computed in the dimension's own coordinates and then mapped as a whole, so
    // its texts and arrows grow with m. Transform differs: it moves the points and keeps those
    // sizes.
    QdDimPicture pic;
    if (!GetPicture(pic)) {
        const QdPoint b = m.Apply(m_pt1);
        return QdRect(b, b);
    }
    // The rectangle starts at a point of the picture; starting from an empty one at the origin
    // would pull the origin into the extents.
    QdPoint first = m.Apply(pic.lines.empty() ? pic.textBase : pic.lines[0]);
    QdRect r(first, first);
    for (const QdPoint& q : pic.lines)
        r.Include(m.Apply(q));
    for (const QdPoint& q : pic.arrows)
        r.Include(m.Apply(q));
    if (!pic.text.IsEmpty()) {
        QdSText t;
        PictureText(pic, t);
        r.Include(t.GetRectTransformed(m));
    }
    return r;
}

void QdDimension::Transform(const QdAffine& m)
{
    if (m_nDimType == kQdDimLinear) {
        const QdPoint u = m.ApplyVector(Unit(m_dAngle));
        // A map that flattens the direction to nothing leaves no angle to take, so the old one is
        // kept. A quarter turn makes 0 into 90, and the dimension goes on measuring between the
        // same two features.
        if (Len(u) > 0)
            m_dAngle = QdNorm360(std::atan2(u.y, u.x) * kDeg);
    }
    m_pt1 = m.Apply(m_pt1);
    m_pt2 = m.Apply(m_pt2);
    m_pt3 = m.Apply(m_pt3);
    m_pt4 = m.Apply(m_pt4);
    m_ptLine = m.Apply(m_ptLine);
}
