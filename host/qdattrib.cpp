// Block attributes: the placed text of an attribute and its maps.
#include "host/qdattrib.h"

#include <cmath>
#include <cstring>

#include "host/qdentities.h"
#include "host/qdgeom.h"

namespace {

// The vector from the base point of the text a to its alignment point, for the text's advance,
// height and angle.
QdPoint AlignOffset(const QdAttribute& a, double advance, double height, double angle)
{
    // Alignments 0, 3 and 5 leave along at 0. With advance 10, height 2, angle 90 and m_nHAlign 4,
    // along is 5 and up is 1, which turn into the offset (-1, 5).
    double along = 0.0;
    if (a.m_nHAlign == 1 || a.m_nHAlign == 4)
        along = advance / 2.0;
    else if (a.m_nHAlign == 2)
        along = advance;
    double up = 0.0;
    // Middle (4) overrides the vertical alignment: half the height is taken even when m_nVAlign is
    // 3.
    if (a.m_nHAlign == 4 || a.m_nVAlign == 2)
        up = height / 2.0;
    else if (a.m_nVAlign == 3)
        up = height;
    double c, s;
    QdCosSinDeg(angle, c, s);
    return QdPoint(along * c - up * s, along * s + up * c);
}

}  // namespace

QdPoint QdAttribute::TextBase() const
{
    // The character width must match the one PlaceText sets, or the base point would not fit the
    // text's advance.
    const double advance = QdTextAdvance(m_strValue, kCharWidthFactor * m_dHeight);
    return m_ptPos - AlignOffset(*this, advance, m_dHeight, m_dAngle);
}

void QdAttribute::PlaceText(QdSText& text) const
{
    text.m_dHeight = m_dHeight;
    text.m_dCharWidth = kCharWidthFactor * m_dHeight;
    text.m_dAngle = m_dAngle;
    text.m_strText = m_strValue;
    text.m_ptBase = TextBase();
}

void QdAttribute::Transform(const QdAffine& m)
{
    // The alignment offset is rebuilt from the mapped text's own advance, height and angle, so the
    // base point, not m_ptPos, goes through m.
    QdSText text;
    PlaceText(text);
    text.Transform(m);
    m_dHeight = text.m_dHeight;
    m_dAngle = text.m_dAngle;
    m_ptPos = text.m_ptBase + AlignOffset(*this, text.GetAdvance(), text.m_dHeight, text.m_dAngle);
}

bool QdAttribute::IsValid() const
{
    // Any flag bit above 15 fails, as does an empty tag; prompt and value are not checked.
    return std::isfinite(m_ptPos.x) && std::isfinite(m_ptPos.y) && std::isfinite(m_dHeight) &&
           std::isfinite(m_dAngle) && m_dHeight > 0.0 && m_nHAlign >= 0 && m_nHAlign <= 5 &&
           m_nVAlign >= 0 && m_nVAlign <= 3 && (m_nFlags & ~kFlagMask) == 0 &&
           QdIsAttribTag(m_strTag);
}

bool operator==(const QdAttribute& a, const QdAttribute& b)
{
    // Reals compare exactly, so a NaN height makes an attribute unequal to itself.
    return a.m_strTag == b.m_strTag && a.m_strPrompt == b.m_strPrompt && a.m_strValue == b.m_strValue &&
           a.m_ptPos == b.m_ptPos && a.m_dHeight == b.m_dHeight && a.m_dAngle == b.m_dAngle &&
           a.m_nHAlign == b.m_nHAlign && a.m_nVAlign == b.m_nVAlign && a.m_nFlags == b.m_nFlags;
}

bool QdIsAttribTag(const char* tag)
{
    if (!tag || !*tag)
        return false;
    const std::size_t n = std::strlen(tag);
    if (n > static_cast<std::size_t>(kQdMaxAttribTag))
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // be refused as control characters.
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}
