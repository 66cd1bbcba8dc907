// Dimension styles and their table.
#include "host/qddimstyle.h"

#include <cmath>

namespace {

// The finite test also rejects infinity. Zero passes, so Check adds its own test where a size must
// be above 0.
bool NonNegative(double v) { return std::isfinite(v) && v >= 0.0; }

}  // namespace

// Numbers are compared exactly. IsDefault depends on this, so a field added to the style must be
// added here too, or a changed style would still pass for the default.
bool QdDimStyle::operator==(const QdDimStyle& o) const
{
    return m_strName == o.m_strName && m_dArrowSize == o.m_dArrowSize && m_nArrowKind == o.m_nArrowKind &&
           m_dTextHeight == o.m_dTextHeight && m_dTextGap == o.m_dTextGap && m_dExtOffset == o.m_dExtOffset &&
           m_dExtExtension == o.m_dExtExtension && m_nDecimals == o.m_nDecimals && m_strSuffix == o.m_strSuffix &&
           m_dMeasureScale == o.m_dMeasureScale;
}

std::string QdDimStyle::Check() const
{
    if (m_strName.IsEmpty())
        return "the dimension style has no name";
    // The stored bytes are searched, not a C string, which would end at the very byte looked for.
    if (m_strName.str().find('\0') != std::string::npos || m_strSuffix.str().find('\0') != std::string::npos)
        return "the dimension style's name or suffix holds a zero byte";
    if (!NonNegative(m_dArrowSize) || m_dArrowSize == 0.0)
        return "the dimension style's arrow size is not a positive number";
    if (m_nArrowKind != kQdDimArrowFilled && m_nArrowKind != kQdDimArrowTick)
        return "the dimension style's arrow kind is unknown";
    if (!NonNegative(m_dTextHeight) || m_dTextHeight == 0.0)
        return "the dimension style's text height is not a positive number";
    if (!NonNegative(m_dTextGap) || !NonNegative(m_dExtOffset) || !NonNegative(m_dExtExtension))
        return "the dimension style's gap, offset or extension is negative or not a number";
    if (m_nDecimals < 0 || m_nDecimals > kMaxDecimals)
        return "the dimension style's decimal places are outside 0 to 8";
    if (!NonNegative(m_dMeasureScale) || m_dMeasureScale == 0.0)
        return "the dimension style's measurement scale is not a positive number";
    return std::string();
}

QdDimStyleTable::QdDimStyleTable() { Reset(); }

void QdDimStyleTable::Reset()
{
    // Leaves one default style, so the first entry exists for Current to fall back on.
    m_styles.assign(1, QdDimStyle());
    m_strCurrent = m_styles[0].m_strName;
}

bool QdDimStyleTable::Set(const QdDimStyle& style)
{
    if (!style.Check().empty())
        return false;
    // A style of the same name is overwritten in place, which keeps its index and the order of the
    // table. Replacing "Standard" thus leaves it first.
    for (QdDimStyle& s : m_styles)
        if (s.m_strName == style.m_strName) {
            s = style;
            return true;
        }
    // Growing the vector can move its styles, so pointers from Find and references from At or
    // Current must not be kept across a call that adds one.
    m_styles.push_back(style);
    return true;
}

const QdDimStyle* QdDimStyleTable::Find(const CString& name) const
{
    for (const QdDimStyle& s : m_styles)
        if (s.m_strName == name)
            return &s;
    return nullptr;
}

bool QdDimStyleTable::SetCurrent(const CString& name)
{
    // Checked first, so an unknown name leaves the current style as it was.
    if (!Find(name))
        return false;
    m_strCurrent = name;
    return true;
}

const QdDimStyle& QdDimStyleTable::Current() const
{
    const QdDimStyle* s = Find(m_strCurrent);
    return s ? *s : m_styles[0];
}

bool QdDimStyleTable::IsDefault() const
{
    // A "Standard" with changed settings is not the default, even when it stands alone.
    return m_styles.size() == 1 && m_styles[0] == QdDimStyle() && m_strCurrent == m_styles[0].m_strName;
}
