// Host entity kinds: geometry, extents and transforms of lines, circles and arcs, texts, point
// entities, symbols and leaders, images, block references, polylines, ellipses and splines.
#include "host/qdentities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/qddatabase.h"
#include "host/qdkind.h"
#include "host/qdsetter.h"
#include "host/qdsimilarity.h"
#include "host/qdtables.h"
#include "platform/fault.h"
#include "platform/textcodec.h"

using qdhost_geometry::Similarity;
using qdhost_geometry::SimilarityOf;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 180.0 / kPi;

// The map outer(inner(p)).
QdAffine Compose(const QdAffine& outer, const QdAffine& inner) { return inner.Then(outer); }

// Extents of the images under m of the points of a parallelogram origin + [0,1] a + [0,1] b.
QdRect MappedBox(const QdAffine& m, const QdPoint& origin, const QdPoint& a, const QdPoint& b)
{
    // An affine map turns a parallelogram into a parallelogram, so the four mapped corners bound
    // the whole image, also under a turn or a shear.
    QdExtents ex;
    ex.Add(m.Apply(origin));
    ex.Add(m.Apply(origin + a));
    ex.Add(m.Apply(origin + a + b));
    ex.Add(m.Apply(origin + b));
    return ex.r;
}

}  // namespace

// Counts the text in units of one single-byte character: a double-byte character or a Unicode
// escape takes 2, other bytes 1. One letter followed by one double-byte character is 3 units, or
// 5.25 at a width of 1.75.
double QdTextAdvance(const CString& text, double charWidth)
{
    // Read as unsigned, since bytes from 0x80 up could be negative as plain char and _ismbblead
    // needs the byte's value.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(static_cast<const char*>(text));
    const int n = text.GetLength();
    double units = 0;
    std::string scratch;
    for (int i = 0; i < n; ++i) {
        // A lead byte that ends the string has no second byte to pair with; it falls through and
        // counts as one unit, and the loop stays within the text.
        if (_ismbblead(s[i]) && i + 1 < n) {
            units += 2;
            ++i;
        } else if (const std::size_t escape = s[i] == '\\' ? QdUnicodeEscapeToUtf8(reinterpret_cast<const char*>(s) + i,
                                                                                static_cast<std::size_t>(n - i), scratch)
                                                           : 0) {
            units += 2;
            // The loop's own increment takes the last byte of the escape, so an escape of 7 bytes
            // moves i on by 6 here.
            i += static_cast<int>(escape) - 1;
        } else {
            units += 1;
        }
    }
    return units * charWidth;
}

// --- QdLine ------------------------------------------------------------------------------------

QdRect QdLine::GetRect() const
{
    QdRect r(m_ptStart, m_ptEnd);
    // The line may run leftwards or downwards, so its ends are put in order to make a proper
    // rectangle.
    r.NormalizeRect();
    return r;
}

QdRect QdLine::GetRectTransformed(const QdAffine& m) const
{
    // The ends are mapped first and ordered afterwards, because a turn or mirror can swap which
    // one is lower or further left.
    QdRect r(m.Apply(m_ptStart), m.Apply(m_ptEnd));
    r.NormalizeRect();
    return r;
}

void QdLine::Transform(const QdAffine& m)
{
    m_ptStart = m.Apply(m_ptStart);
    m_ptEnd = m.Apply(m_ptEnd);
}

// --- QdCircle ----------------------------------------------------------------------------------

void QdCircle::SetCenter(double x, double y)
{
    // This call stands before the assignment, so if it throws, the centre keeps its old value.
    qdhost_detail::SetterFault(QdFaultPoint::QdCircle_SetCenter);
    m_ptCenter = QdPoint(x, y);
}

QD_SETTER(QdCircle, Radius, double, m_dRadius)
QD_SETTER(QdCircle, BAngle, double, m_dBAngle)
QD_SETTER(QdCircle, EAngle, double, m_dEAngle)
QD_SETTER(QdCircle, FullCircle, int, m_nFullCircle)

namespace {
// The sweep of an arc from b to e in degrees, in [0, 360); full when the whole circle is drawn.
double ArcSweep(double b, double e, int flag, bool& full)
{
    // The flag, or angles a whole turn or more apart, make a full circle. Otherwise the difference
    // is brought into one turn: from 350 to 10 it is -340, which becomes 20. Equal angles give a
    // sweep of 0 and not a circle.
    full = flag != 0 || e - b >= 360.0;
    if (full)
        return 360.0;
    double sw = std::fmod(e - b, 360.0);
    if (sw < 0)
        sw += 360.0;
    if (sw >= 360.0)  // a tiny negative remainder rounded up: as good as a whole turn
        full = true;
    return sw;
}
}  // namespace

bool QdCircle::DrawsFullCircle() const
{
    // Both this method and GetSweep ask ArcSweep, so they agree on when an arc closes, including
    // the case where rounding reaches 360.
    bool full = false;
    ArcSweep(m_dBAngle, m_dEAngle, m_nFullCircle, full);
    return full;
}

double QdCircle::GetSweep() const
{
    bool full = false;
    const double sweep = ArcSweep(m_dBAngle, m_dEAngle, m_nFullCircle, full);
    return full ? 360.0 : sweep;
}

QdRect QdCircle::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdRect QdCircle::GetRectTransformed(const QdAffine& m) const
{
    bool full = false;
    const double sweep = ArcSweep(m_dBAngle, m_dEAngle, m_nFullCircle, full);
    const QdPoint c = m.Apply(m_ptCenter);
    // The images of the two radii along x and y are what describes the mapped circle. Under an
    // uneven scale they differ in length and the curve becomes an ellipse, while the begin angle
    // and sweep still count from u towards v.
    const QdPoint u = m.ApplyVector(QdPoint(m_dRadius, 0));
    const QdPoint v = m.ApplyVector(QdPoint(0, m_dRadius));
    QdRect r = QdEllipseArcExtentsDeg(c, u, v, m_dBAngle, sweep, full);
    r.NormalizeRect();
    return r;
}

void QdCircle::Transform(const QdAffine& m)
{
    // A circle stores one radius, so the map is reduced to a scale, an angle and a mirror flag.
    // GetRectTransformed above uses the full map instead.
    const Similarity s = SimilarityOf(m);
    m_ptCenter = m.Apply(m_ptCenter);
    m_dRadius *= s.scale;
    if (s.mirrors) {
        // A mirror sends direction t to s.angle - t and reverses the sense of the arc, so the old
        // end becomes the new beginning. Mirrored in the y axis, where s.angle is 180, an arc from
        // 10 to 50 becomes 130 to 170, still 40 degrees. Both results are computed before either
        // field is overwritten.
        const double b = s.angle - m_dEAngle;
        const double e = s.angle - m_dBAngle;
        m_dBAngle = b;
        m_dEAngle = e;
    } else if (s.angle != 0.0) {
        // The sums are not brought back below 360; ArcSweep works from the difference of the two
        // angles, which a common shift leaves alone.
        m_dBAngle += s.angle;
        m_dEAngle += s.angle;
    }
}

// --- QdSText -----------------------------------------------------------------------------------

QD_SETTER(QdSText, Height, double, m_dHeight)
QD_SETTER(QdSText, Width, double, m_dCharWidth)
QD_SETTER(QdSText, Angle, double, m_dAngle)
QD_SETTER(QdSText, Text, const CString&, m_strText)
QD_SETTER(QdSText, BasePoint, const QdPoint&, m_ptBase)
QD_SETTER(QdSText, WSID, int, m_nWSID)

double QdSText::GetAdvance() const { return QdTextAdvance(m_strText, m_dCharWidth); }

QdRect QdSText::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdTextBox QdSText::GetBox() const
{
    // The one place where justification, points, angle and size are turned into a box. The extents
    // and the mirror case of Transform both start from it, so they agree on where the text stands.
    return QdPlaceTextBox(m_nHAlign, m_nVAlign, m_ptBase, m_ptAlign, m_dAngle, m_dHeight, m_dCharWidth,
                          GetAdvance());
}

QdPoint QdSText::GetBasePoint() const
{
    // The alignment point is the base point only for a justification that is valid and uses it.
    // Aligned and Fit are excepted and keep m_ptBase, the start of their base line.
    const bool fromBase = !QdTextAlignUsesPoint(m_nHAlign, m_nVAlign) || !QdTextAlignValid(m_nHAlign, m_nVAlign) ||
                          m_nHAlign == static_cast<int>(QdTextHAlign::Aligned) ||
                          m_nHAlign == static_cast<int>(QdTextHAlign::Fit);
    return fromBase ? m_ptBase : m_ptAlign;
}

void QdSText::SetAlignment(int horizontal, int vertical, const QdPoint& align)
{
    // The values are stored unchecked and m_ptBase is not recomputed. GetBasePoint goes back to
    // m_ptBase for a pair that is not valid.
    m_nHAlign = horizontal;
    m_nVAlign = vertical;
    m_ptAlign = align;
}

QdRect QdSText::GetRectTransformed(const QdAffine& m) const
{
    const QdTextBox box = GetBox();
    double c, s;
    QdCosSinDeg(box.angle, c, s);
    // The box's two edges: the advance along the base line and the height at a right angle to its
    // left. At 90 degrees, with advance 8.75 and height 2.5, they are (0,8.75) and (-2.5,0).
    return MappedBox(m, box.origin, QdPoint(box.advance * c, box.advance * s),
                     QdPoint(-box.height * s, box.height * c));
}

void QdSText::Transform(const QdAffine& m)
{
    const Similarity sim = SimilarityOf(m);
    if (!sim.mirrors) {
        // Without a mirror both points simply follow the map, and the justification between them
        // holds because the size is scaled by the same factor at the end.
        m_ptBase = m.Apply(m_ptBase);
        m_ptAlign = m.Apply(m_ptAlign);
        if (sim.angle != 0.0)
            m_dAngle += sim.angle;
    } else {
        // The box must be taken while the fields still hold the old text, so the height and
        // character width are not scaled until after this branch.
        const QdTextBox box = GetBox();
        double c, s;
        QdCosSinDeg(box.angle, c, s);
        // The reflected base line reads at t - angle. Reading that way the text starts at the
        // image of the box's top-left corner; reading the opposite way, at the image of its
        // bottom-right corner. Keep the reading direction nearer the old one.
        const double along = sim.angle - box.angle;
        // The cosine of the turn from the old reading direction to the new one picks the case.
        // Level text mirrored in the y axis has sim.angle 180 and along 180, so the cosine is -1:
        // the text starts at the image of its bottom-right corner and its angle comes back to 0.
        // Mirrored in the x axis, along is 0, and it starts at the image of the top-left corner.
        double ca, sa;
        QdCosSinDeg(along - box.angle, ca, sa);
        QdTextBox image = box;
        if (ca >= 0) {
            image.origin = m.Apply(box.origin + QdPoint(-box.height * s, box.height * c));
            image.angle = QdNorm360(along);
        } else {
            image.origin = m.Apply(box.origin + QdPoint(box.advance * c, box.advance * s));
            image.angle = QdNorm360(along + 180.0);
        }
        // The copied box still has the old size, and the anchor for a centred or right-hand
        // justification is found from its advance and height, so both are scaled first.
        image.advance *= sim.scale;
        image.height *= sim.scale;
        // The base point starts the new box; the justification's point of it is the new
        // alignment point (for Aligned and Fit, the end of the new base line).
        m_ptBase = image.origin;
        // Mapping the old alignment point would put it on the wrong side of the box, for instance
        // at the top for a text justified at the bottom. An alignment point that the justification
        // does not use is just carried along.
        if (QdTextAlignUsesPoint(m_nHAlign, m_nVAlign))
            m_ptAlign = QdTextBoxAnchor(m_nHAlign, m_nVAlign, image);
        else
            m_ptAlign = m.Apply(m_ptAlign);
        m_dAngle = image.angle;
    }
    m_dHeight *= sim.scale;
    m_dCharWidth *= sim.scale;
}

// --- CQdPointE ---------------------------------------------------------------------------------

QdRect CQdPointE::GetRectTransformed(const QdAffine& m) const
{
    const QdPoint p = m.Apply(QdPoint(m_x, m_y));
    return QdRect(p, p);
}

void CQdPointE::Transform(const QdAffine& m)
{
    // Both coordinates go through p because the mapped x and y each may need the old x and y.
    const QdPoint p = m.Apply(QdPoint(m_x, m_y));
    m_x = p.x;
    m_y = p.y;
}

// --- QdSymbl -----------------------------------------------------------------------------------

QdSymbl::QdSymbl() { m_arrText.Add(CString()); }

QdRect QdSymbl::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdRect QdSymbl::GetRectTransformed(const QdAffine& m) const
{
    QdExtents ex;
    QdPoint path[kMaxPathPoints];
    // The outline comes from GetPath, which fills the fixed array and returns how many points it
    // used.
    const int n = GetPath(path);
    for (int i = 0; i < n; ++i)
        ex.Add(m.Apply(path[i]));
    const double h = m_dTextHeight;
    const int lines = static_cast<int>(m_arrText.GetSize());
    for (int i = 0; i < lines; ++i) {
        const CString& line = m_arrText.GetAt(i);
        // An empty line adds no box, but the index still counts it, so the lines after it keep
        // their places.
        if (line.IsEmpty())
            continue;
        const double adv = QdTextAdvance(line, GetLineCharWidth());
        // Text lines run along the symbol's own x axis with the height along y; a turn comes in
        // through m, which maps the corners of the line's box.
        ex.Add(MappedBox(m, GetLineOrigin(i), QdPoint(adv, 0), QdPoint(0, h)));
    }
    return ex.r;
}

void QdSymbl::Transform(const QdAffine& m)
{
    m_ptFirst = m.Apply(m_ptFirst);
    m_ptSecond = m.Apply(m_ptSecond);
    for (QdPoint& p : m_ptExtra)
        p = m.Apply(p);
    m_ptEnd = m.Apply(m_ptEnd);
    // The points carry the size of the outline, but the text height is a separate number and must
    // be given the map's scale.
    m_dTextHeight *= SimilarityOf(m).scale;
}

// --- CQdImage ----------------------------------------------------------------------------------

QdAffine CQdImage::GetPictureMap() const
{
    double c, s;
    QdCosSinDeg(m_dAngle, c, s);
    // m_rcPlace holds the frame before its turn: the first corner is the pivot, and the
    // differences are the width and height along the turned axes.
    const double w = m_rcPlace.x2 - m_rcPlace.x1;
    const double h = m_rcPlace.y2 - m_rcPlace.y1;
    // Frame coordinates (u * W, v * H) turned about the first corner; mirrored: u -> 1 - u.
    QdAffine m;
    // The unit square is mapped onto the frame. For a frame from (10,20) to (14,23) at angle 0, a
    // is 4, d is 3 and the origin is (10,20), so the picture's centre (0.5,0.5) lands on
    // (12,21.5).
    m.a = w * c;
    m.b = w * s;
    m.c = -h * s;
    m.d = h * c;
    m.e = m_rcPlace.x1;
    m.f = m_rcPlace.y1;
    if (m_bMirrored) {
        // The origin moves to the far end of the width before a and b change sign; the other way
        // round it would move away from the frame. In the example above it becomes x 14 with a
        // equal to -4, so the picture still covers 10 to 14.
        m.e += m.a;
        m.f += m.b;
        m.a = -m.a;
        m.b = -m.b;
    }
    return m;
}

QdRect CQdImage::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdRect CQdImage::GetRectTransformed(const QdAffine& m) const
{
    double c, s;
    QdCosSinDeg(m_dAngle, c, s);
    const double w = m_rcPlace.x2 - m_rcPlace.x1;
    const double h = m_rcPlace.y2 - m_rcPlace.y1;
    // The mirror flag plays no part, since a mirrored picture fills the same frame.
    return MappedBox(m, QdPoint(m_rcPlace.x1, m_rcPlace.y1), QdPoint(w * c, w * s),
                     QdPoint(-h * s, h * c));
}

void CQdImage::Transform(const QdAffine& m)
{
    const Similarity sim = SimilarityOf(m);
    // Width and height are read here, before m_rcPlace is overwritten in the last step.
    const double w = (m_rcPlace.x2 - m_rcPlace.x1) * sim.scale;
    const double h = (m_rcPlace.y2 - m_rcPlace.y1) * sim.scale;
    QdPoint first(m_rcPlace.x1, m_rcPlace.y1);
    if (!sim.mirrors) {
        first = m.Apply(first);
        if (sim.angle != 0.0)
            m_dAngle += sim.angle;
    } else {
        double c, s;
        QdCosSinDeg(m_dAngle, c, s);
        const double w0 = m_rcPlace.x2 - m_rcPlace.x1;
        // After a mirror, the corner at the far end of the width becomes the first one. A frame
        // from (0,0) to (4,3) at angle 0, mirrored in the y axis, gets the first corner (-4,0),
        // and its angle is 180 - 0 + 180, again 0. The flag then accounts for the reversed
        // picture, and a second mirror clears it.
        first = m.Apply(first + QdPoint(w0 * c, w0 * s));
        m_dAngle = QdNorm360(sim.angle - m_dAngle + 180.0);
        m_bMirrored = m_bMirrored ? 0 : 1;
    }
    // The rectangle is written without its turn, as the other methods expect; when m_dAngle is not
    // 0 it is not the image's extents.
    m_rcPlace = QdRect(first.x, first.y, first.x + w, first.y + h);
}

// --- QdBlockRef --------------------------------------------------------------------------------

QD_SETTER(QdBlockRef, InsertPoint, const QdPoint&, m_ptInsert)
QD_SETTER(QdBlockRef, BlockDefID, unsigned long, m_nBlockDefID)
QD_SETTER(QdBlockRef, Scale_x, double, m_dScaleX)
QD_SETTER(QdBlockRef, Scale_y, double, m_dScaleY)
QD_SETTER(QdBlockRef, Rotation, double, m_dRotation)

void QdBlockRef::SetObjectBuf(QdObject* owner, int mode)
{
    qdhost_detail::SetterFault(QdFaultPoint::QdBlockRef_SetObjectBuf);
    // The key of the cached box covers the reference's own fields and its database, not the
    // contents of the definition. Dropping the box here makes the next GetDefinitionRect walk the
    // definition again.
    m_bCacheValid = false;
}

QdAffine QdBlockRef::GetPlacement(const QdPoint& base) const
{
    double c, s;
    QdCosSinDeg(m_dRotation, c, s);
    QdAffine m;
    // Entities are scaled along the definition's axes first and turned afterwards, so a and b
    // carry the x scale, c and d the y scale.
    m.a = c * m_dScaleX;
    m.b = s * m_dScaleX;
    m.c = -s * m_dScaleY;
    m.d = c * m_dScaleY;
    // The shift is chosen so that the definition's base point lands on the insertion point. With
    // scale 2, no rotation, base (3,4) and insertion (100,50), it is (94,42), and the base maps to
    // 6 + 94 and 8 + 42.
    m.e = m_ptInsert.x - (m.a * base.x + m.c * base.y);
    m.f = m_ptInsert.y - (m.b * base.x + m.d * base.y);
    return m;
}

namespace {

struct RefWalk {
    // One count shared by the whole walk, at all nesting levels, so that many small nested
    // definitions add up against the same limit.
    long visits = 0;
};

// Adds to out the extents of the texts of ref's visible attribute values, drawn through m.
void AddAttribExtents(const QdBlockRef& ref, const QdAffine& m, QdExtents& out)
{
    QdSText text;
    for (const QdAttribute& a : ref.m_attribs) {
        if (a.IsInvisible() || a.m_strValue.IsEmpty())
            continue;
        a.PlaceText(text);
        out.Add(text.GetRectTransformed(m));
    }
}

// Adds to out the extents of what ref shows through outer: its definition's entities drawn
// through outer(placement). depth is ref's nesting level (0 for the reference asked). db is the
// database of the enclosing reference, used when ref itself has none.
void AddRefExtents(const QdBlockRef& ref, const QdAffine& outer, CQdDataManager* db, int depth,
                   RefWalk& walk, QdExtents& out)
{
    // The database found is handed down to nested references, which need not have one of their
    // own. Without a database or a definition nothing is added, and the callers supply a point.
    CQdDataManager* d = ref.GetDatabase() ? ref.GetDatabase() : db;
    if (!d)
        return;
    const QdBlockDef* def = d->FindBlockDef(static_cast<std::uint32_t>(ref.GetBlockDefID()));
    if (!def)
        return;
    // The placement acts first and outer second. For a nested reference outer is already the
    // product of the placements around it.
    const QdAffine m = Compose(outer, ref.GetPlacement(def->GetBasePt()));
    const int n = def->GetObjectCount();
    for (int i = 0; i < n; ++i) {
        const QdObject* e = def->GetObjectAt(i);
        if (!e)
            continue;
        // Counted before the entity is looked at, so references use up the limit as well. Once it
        // is passed, the enclosing loops also return at their next entity, and the extents hold
        // what was gathered so far.
        if (++walk.visits > QdBlockRef::kMaxVisits)
            return;
        if (e->GetKind() == QdKind::BlockRef) {
            // A definition that contains itself, directly or through others, ends here instead of
            // recursing without end. Beyond the depth limit neither the nested contents nor the
            // attributes are added.
            if (depth + 1 < QdBlockRef::kMaxDepth) {
                AddRefExtents(static_cast<const QdBlockRef&>(*e), m, d, depth + 1, walk, out);
                // The attributes are drawn through m, the map of the definition around the
                // reference, and not through the reference's own placement: their texts are
                // already placed in the surrounding coordinates.
                AddAttribExtents(static_cast<const QdBlockRef&>(*e), m, out);
            }
        } else {
            out.Add(e->GetRectTransformed(m));
        }
    }
}

}  // namespace

QdRect QdBlockRef::GetRect() const
{
    // The attributes are added outside the cached part, so a changed attribute shows in the
    // extents without the cache being dropped.
    QdRect r = GetDefinitionRect();
    if (!m_attribs.empty()) {
        QdExtents ex;
        ex.Add(r);
        AddAttribExtents(*this, QdAffine::Identity(), ex);
        r = ex.r;
    }
    return r;
}

QdRect QdBlockRef::GetDefinitionRect() const
{
    // Valid only while the fields that shaped the box are exactly equal to those remembered, so an
    // assignment to one of them is noticed without a call.
    if (m_bCacheValid && m_ptCacheInsert == m_ptInsert && m_nCacheDefID == m_nBlockDefID &&
        m_dCacheScaleX == m_dScaleX && m_dCacheScaleY == m_dScaleY &&
        m_dCacheRotation == m_dRotation && m_pCacheDb == GetDatabase())
        return m_rcCache;
    QdExtents ex;
    RefWalk walk;
    AddRefExtents(*this, QdAffine::Identity(), nullptr, 0, walk, ex);
    const QdRect r = ex.any ? ex.r : QdRect(m_ptInsert, m_ptInsert);
    // The cache is written from a const method, so calls for one reference from several threads
    // need a lock around them.
    m_rcCache = r;
    m_ptCacheInsert = m_ptInsert;
    m_nCacheDefID = m_nBlockDefID;
    m_dCacheScaleX = m_dScaleX;
    m_dCacheScaleY = m_dScaleY;
    m_dCacheRotation = m_dRotation;
    m_pCacheDb = GetDatabase();
    m_bCacheValid = true;
    return r;
}

QdRect QdBlockRef::GetRectTransformed(const QdAffine& m) const
{
    QdExtents ex;
    RefWalk walk;
    // Walks the definition anew under m. Mapping the cached rectangle would give a box that is too
    // large for a turned reference, as it bounds a box and not the entities.
    AddRefExtents(*this, m, nullptr, 0, walk, ex);
    AddAttribExtents(*this, m, ex);
    if (!ex.any) {
        const QdPoint p = m.Apply(m_ptInsert);
        return QdRect(p, p);
    }
    return ex.r;
}

void QdBlockRef::Transform(const QdAffine& m)
{
    const Similarity sim = SimilarityOf(m);
    m_ptInsert = m.Apply(m_ptInsert);
    m_dScaleX *= sim.scale;
    m_dScaleY *= sim.scale;
    if (sim.mirrors) {
        // A mirror is kept as a new rotation and a reversed y scale. Mirrored in the y axis, a
        // rotation of 30 becomes 150 and the y scale 1 becomes -1: the block's x axis goes from 30
        // to 150 degrees, and its y axis from 120 to 60.
        m_dRotation = QdNorm360(sim.angle - m_dRotation);
        m_dScaleY = -m_dScaleY;
    } else if (sim.angle != 0.0) {
        m_dRotation += sim.angle;
    }
    // Attribute texts have their own positions in the surrounding coordinates, so they would stay
    // behind if they were not moved with the reference.
    for (QdAttribute& a : m_attribs)
        a.Transform(m);
    m_bCacheValid = false;
}

QdAttribute* QdBlockRef::FindAttrib(const char* tag)
{
    for (QdAttribute& a : m_attribs)
        if (tag && std::strcmp(a.m_strTag, tag) == 0)
            return &a;
    return nullptr;
}

const QdAttribute* QdBlockRef::FindAttrib(const char* tag) const
{
    // The other overload only reads, so lending it a non-const reference changes nothing, and the
    // result is const again on return.
    return const_cast<QdBlockRef*>(this)->FindAttrib(tag);
}

// --- QdPolyline --------------------------------------------------------------------------------

QdPolylineGeometry QdPolyline::Geometry() const
{
    QdPolylineGeometry g;
    // The result borrows the vectors' storage, so it must not be kept once vertices or widths are
    // added or removed.
    g.vertices = m_vertices.data();
    g.count = m_vertices.size();
    // Separate widths count only when there is one for each vertex; otherwise the pointer is null
    // and the constant width applies.
    g.widths = m_widths.size() == m_vertices.size() && !m_widths.empty() ? m_widths.data() : nullptr;
    g.constWidth = m_dConstWidth;
    g.closed = m_bClosed != 0;
    return g;
}

void QdPolyline::SetWidths(std::vector<QdPolyWidth> widths)
{
    // Equal widths are stored as a single number. (2,2), (2,2) becomes the constant width 2, while
    // (2,2), (2,3) stays a list with the constant at 0. An empty list clears both.
    bool same = !widths.empty();
    for (const QdPolyWidth& w : widths)
        same = same && w.start == widths[0].start && w.end == widths[0].start;
    if (same) {
        m_dConstWidth = widths[0].start;
        m_widths.clear();
    } else {
        m_dConstWidth = 0.0;
        m_widths = std::move(widths);
    }
}

bool QdPolyline::IsFinite() const
{
    if (!std::isfinite(m_dConstWidth))
        return false;
    for (const QdPolyVertex& v : m_vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.bulge))
            return false;
    for (const QdPolyWidth& w : m_widths)
        if (!std::isfinite(w.start) || !std::isfinite(w.end))
            return false;
    return true;
}

QdRect QdPolyline::GetRect() const { return QdPolylineExtents(Geometry(), QdAffine::Identity()); }

QdRect QdPolyline::GetRectTransformed(const QdAffine& m) const { return QdPolylineExtents(Geometry(), m); }

QdPoint QdPolyline::GetBasePoint() const
{
    return m_vertices.empty() ? QdPoint() : QdPoint(m_vertices[0].x, m_vertices[0].y);
}

void QdPolyline::Transform(const QdAffine& m)
{
    const Similarity sim = SimilarityOf(m);
    for (QdPolyVertex& v : m_vertices) {
        const QdPoint p = m.Apply(QdPoint(v.x, v.y));
        v.x = p.x;
        v.y = p.y;
        // A mirror turns an arc segment to the other side of its chord, hence the change of sign.
        // The bulge is a proportion of the chord, so the scale does not touch it, unlike the
        // widths.
        if (sim.mirrors)
            v.bulge = -v.bulge;
    }
    if (sim.scale != 1.0) {
        m_dConstWidth *= sim.scale;
        for (QdPolyWidth& w : m_widths) {
            w.start *= sim.scale;
            w.end *= sim.scale;
        }
    }
}

// --- QdEllipse ---------------------------------------------------------------------------------

bool QdEllipse::IsFull() const { return QdEllipseSweep(m_dStartParam, m_dEndParam) >= kQdTwoPi; }

double QdEllipse::GetSweep() const { return QdEllipseSweep(m_dStartParam, m_dEndParam); }

QdRect QdEllipse::GetRect() const { return GetRectTransformed(QdAffine::Identity()); }

QdRect QdEllipse::GetRectTransformed(const QdAffine& m) const
{
    // The centre is mapped as a point and the two half axes as vectors, without the shift. Their
    // images need not be perpendicular, but the parameters still run from the first towards the
    // second, so the start and sweep are passed unchanged.
    QdRect r = QdEllipseArcExtents(m.Apply(m_ptCenter), m.ApplyVector(m_ptMajor), m.ApplyVector(GetMinor()),
                                   m_dStartParam, GetSweep(), IsFull());
    r.NormalizeRect();
    return r;
}

namespace {

// True when m's linear part is a similarity (a scaled rotation or reflection), to rounding.
bool IsSimilarity(const QdAffine& m)
{
    // p and q are the squared lengths of the mapped unit vectors, r their dot product; a
    // similarity has equal lengths and a right angle. A turn with scale 2 gives p = q = 4 and r =
    // 0, while a stretch of x by 2 gives 4 and 1 and fails. The tolerance grows with p + q, so the
    // size of the scale does not matter.
    const double p = m.a * m.a + m.b * m.b, q = m.c * m.c + m.d * m.d, r = m.a * m.c + m.b * m.d;
    return std::fabs(p - q) <= 1e-12 * (p + q) && std::fabs(r) <= 1e-12 * (p + q);
}

}  // namespace

void QdEllipse::Transform(const QdAffine& m)
{
    // Uneven scales and shears are allowed here, unlike for a circle: the mapped half axes go in
    // as a pair and true axes, a ratio and new parameters come out. The result is held in e, so
    // the fields are replaced after all of them have been read.
    const QdEllipseAxes e = QdEllipseFromConjugate(m.Apply(m_ptCenter), m.ApplyVector(m_ptMajor),
                                                   m.ApplyVector(GetMinor()), m_dStartParam, m_dEndParam,
                                                   IsSimilarity(m));
    m_ptCenter = e.center;
    m_ptMajor = e.major;
    m_dRatio = e.ratio;
    m_dStartParam = e.start;
    m_dEndParam = e.end;
}

// --- QdSpline ----------------------------------------------------------------------------------

QdNurbs QdSpline::Nurbs() const
{
    // A view of the spline's own vectors without copying, to be used before they change.
    QdNurbs s;
    s.degree = m_nDegree;
    s.knots = m_knots.data();
    s.knotCount = m_knots.size();
    s.ctrl = m_ctrl.data();
    s.ctrlCount = m_ctrl.size();
    s.weights = m_weights.data();
    s.weightCount = m_weights.size();
    return s;
}

QdPoint QdSpline::GetBasePoint() const
{
    // The first control point is preferred; fit points serve a spline that has no control points,
    // and with neither the result is a default point.
    if (!m_ctrl.empty())
        return m_ctrl[0];
    return m_fit.empty() ? QdPoint() : m_fit[0];
}

QdRect QdSpline::GetRect() const
{
    const QdNurbs s = Nurbs();
    // A curve that cannot be evaluated is not handed to the extents calculation; its base point
    // stands in as an empty rectangle.
    if (QdNurbsProblem(s)) {
        const QdPoint p = GetBasePoint();
        return QdRect(p, p);
    }
    return QdNurbsExtents(s);
}

QdRect QdSpline::GetRectTransformed(const QdAffine& m) const
{
    // Mapping the control points of a copy gives exactly the mapped curve, because a NURBS follows
    // an affine map of its control points with knots and weights unchanged. The extents are then
    // those of the curve and not of a turned box.
    QdSpline mapped(*this);
    mapped.Transform(m);
    return mapped.GetRect();
}

void QdSpline::Transform(const QdAffine& m)
{
    for (QdPoint& p : m_ctrl)
        p = m.Apply(p);
    // The fit points are moved too, so that they go on describing the same curve as the control
    // points.
    for (QdPoint& p : m_fit)
        p = m.Apply(p);
}

bool QdKindOfClass(const QdRuntimeClass* cls, QdKind& kind)
{
    // The range is tested on the plain number, before it is cast to QdKind and used to look up a
    // record.
    if (!cls || cls->m_nKind < 0 || cls->m_nKind >= kQdKindCount)
        return false;
    const QdKind k = static_cast<QdKind>(cls->m_nKind);
    // A record that claims a kind is that kind's only when it is the kind's own record.
    if (QdKindClass(k) != cls)
        return false;
    // Written on success alone; after a false return the caller's kind is as it was.
    kind = k;
    return true;
}

// --- QdLayer --------------------------------------------------------------------------------

void QdLayer::Frozen(int frozen)
{
    // The fault point is tested before the flag is touched, so a throw leaves the layer as it was.
    if (QdFaultHit(QdFaultPoint::QdLayer_Frozen))
        throw QdHostError("QdLayer::Frozen failed");
    // Any value other than 0 is stored as 1, so the flag can be compared directly.
    m_bFrozen = frozen ? 1 : 0;
}
