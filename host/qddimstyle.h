// Dimension styles: how a dimension's picture is drawn (arrows, text, gaps, extension lines) and
// how its measurement is written (decimal places, a unit suffix, a measurement scale). A
// database keeps them as a named table (QdDimStyleTable) that always holds "Standard"; a
// dimension keeps a copy of the style it was drawn with, so that its picture never depends on
// what the table holds later.
#ifndef RADEVAD_HOST_QDDIMSTYLE_H
#define RADEVAD_HOST_QDDIMSTYLE_H

#include <string>
#include <vector>

#include "../platform/afxstr.h"

// Arrow heads of a dimension line.
enum QdDimArrow : int {
    kQdDimArrowFilled = 0,  // a filled triangle, its tip on the extension line
    kQdDimArrowTick = 1,    // an oblique stroke across the end of the dimension line
};

struct QdDimStyle {
    CString m_strName = "Standard";
    double m_dArrowSize = 2.5;       // length of an arrow head (drawing units)
    int m_nArrowKind = kQdDimArrowFilled;
    double m_dTextHeight = 2.5;
    double m_dTextGap = 1.0;         // between the dimension line and the text's base line
    double m_dExtOffset = 0.625;     // extension lines start this far from the measured point
    double m_dExtExtension = 1.25;   // and run this far beyond the dimension line
    int m_nDecimals = 2;             // 0 to kMaxDecimals
    CString m_strSuffix;             // after the number ("mm"); angles always end in a degree sign
    double m_dMeasureScale = 1.0;    // lengths are shown multiplied by it (5 for a drawing at 1:5)

    static constexpr int kMaxDecimals = 8;

    bool operator==(const QdDimStyle& o) const;
    bool operator!=(const QdDimStyle& o) const { return !(*this == o); }
    // Empty when the style can draw a picture, else why not: a size, gap, offset or extension
    // that is negative or not finite, a text height or arrow size of 0, an unknown arrow kind,
    // decimal places outside 0..kMaxDecimals, a measurement scale that is not positive, an empty
    // name or one holding a zero byte.
    std::string Check() const;
};

// The named table of a database. Names compare exactly (bytes as stored). "Standard" is always
// there; the current style is the one new dimensions are drawn with.
class QdDimStyleTable {
public:
    QdDimStyleTable();

    // Adds the style, or replaces the one of its name. False (nothing changed) when the style
    // fails its Check.
    bool Set(const QdDimStyle& style);
    // The style of that name, or null.
    const QdDimStyle* Find(const CString& name) const;
    // Makes the named style current; false (nothing changed) when there is none of that name.
    bool SetCurrent(const CString& name);
    const QdDimStyle& Current() const;
    const CString& CurrentName() const { return m_strCurrent; }
    int Count() const { return static_cast<int>(m_styles.size()); }
    const QdDimStyle& At(int i) const { return m_styles[static_cast<std::size_t>(i)]; }
    // True when the table is what a new database has: "Standard" alone, as built, current.
    bool IsDefault() const;
    // Back to a new database's table.
    void Reset();

private:
    std::vector<QdDimStyle> m_styles;  // in the order of adding, "Standard" first
    CString m_strCurrent;
};

#endif
