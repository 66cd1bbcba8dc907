// A multi-line text, as CAD's MTEXT: paragraphs wrapped at a width, with inline changes of
// height, colour and font, attached to its insertion point by one of nine points.
//
// The text is kept as CAD writes it, its inline codes in it: \P ends a paragraph, \H2.5; sets
// the height (\H0.5x; a part of the current one), \C1; the colour (an index, 0 by block, 256 by
// layer), \fArial|b0|i0; or \FArial; the font, { and } open and close a group whose changes end
// with it, \~ is a space that does not break, \\, \{ and \} are the characters themselves,
// \S1^2; (or / or #) a stacked fraction drawn as "1/2", \U+XXXX a character GBK lacks; the
// codes of other changes (\W, \Q, \T, \A, \L, \l, \O, \o, \K, \k) are kept and not shown.
//
// The host's box rule (so that extents need no fonts): a character at height h is 0.5 h wide
// (a double-byte one or a \U+XXXX escape twice that, as QdTextAdvance counts them), and h tall
// standing on its line's base line. A paragraph is wrapped, when the width is above 0, before
// the first character that would take its line past the width: at the last place on the line
// where it may end (after a space or a double-byte character, or before the latter), or (a
// word longer than the width) before that character; spaces never take a line past the width
// and the spaces a line ends with do not count. A line is as tall as its tallest
// character (the current height for an empty one); the first line's base line lies that far
// below the box's top, each next one 5/3 of its own height times the line spacing factor below
// the one before, and the box ends at the last base line. The box is as wide as its widest line.
// Attachment m_nAttach (DXF 71): 1 top left, 2 top centre, 3 top right, 4 to 6 the same at the
// middle, 7 to 9 at the bottom; the box's top, middle or bottom stands on the insertion point
// and each line starts there, is centred on it or ends there. The angle (degrees) turns it all
// about the insertion point.
//
// Extents: the rotated box. Base point: the insertion point. A map maps the insertion point,
// turns the angle and scales the height, the width and every \H height the text names (not the
// parts, \H...x;) by its scale. A mirroring map keeps the text readable in the mirror image of its
// box, as single-line texts do (qdentities.h): the insertion point moves to the same point of the
// new box.
#ifndef RADEVAD_HOST_QDMTEXT_H
#define RADEVAD_HOST_QDMTEXT_H

#include <vector>

#include "qdobject.h"

// The width of a character of height h, a part of h.
constexpr double kQdMTextCharWidth = 0.5;
// The pitch of lines, a part of their height (before the line spacing factor).
constexpr double kQdMTextLinePitch = 5.0 / 3.0;

// One run of a laid-out multi-line text: characters of one height, colour and font on one line,
// placed in the text's own frame (x along the reading direction, y up, the insertion point at
// the origin): it starts at x on the base line y and each of its characters takes its cells
// (QdTextAdvance's count) times charWidth.
struct QdMTextRun {
    CString text;  // GBK, the inline codes gone (special codes such as %%c kept)
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
    double charWidth = 0.0;
    int color = -1;  // -1: the entity's colour
    CString font;    // empty: the text's own
};

struct QdMTextLayout {
    std::vector<QdMTextRun> runs;
    int lines = 0;
    // The box in the text's frame: from (left, bottom) to (left + width, bottom + height).
    double left = 0.0;
    double bottom = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Why an attachment is refused, or nullptr for 1 to 9.
const char* QdMTextAttachProblem(int attach);

class QdMText : public QdObject {
    QD_DECLARE_CLASS(QdMText)
public:
    QdObject* Clone() const override { return new QdMText(*this); }
    bool CopyFrom(const QdObject& other) override;
    QdRect GetRect() const override;
    QdRect GetRectTransformed(const QdAffine& m) const override;
    QdPoint GetBasePoint() const override { return m_ptInsert; }
    void Transform(const QdAffine& m) override;

    // The text laid out by the box rule above (an attachment out of 1 to 9 taken as 1).
    QdMTextLayout Layout() const;
    // The paragraphs as plain text, one CString each (codes gone).
    std::vector<CString> PlainParagraphs() const;

    QdPoint m_ptInsert;
    double m_dHeight = 2.5;
    double m_dWidth = 0.0;        // 0: not wrapped
    double m_dLineSpacing = 1.0;  // factor
    int m_nAttach = 1;
    double m_dAngle = 0.0;
    int m_nWSID = 0;
    CString m_strText;
};

// The text with every \H height it names (not the parts) times factor.
CString QdMTextScaleHeights(const CString& text, double factor);

#endif
