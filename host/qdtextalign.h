// Justification of single-line texts, as CAD writes it (DXF TEXT groups 72 and 73), and where it
// puts the host's text box.
//
// A text's box is the host's: it runs along the angle for the text's advance (QdTextAdvance
// with the character width) and is the height tall, its bottom on the base line. The box has
// no descent, so the bottom and the base line of a text are one line here. A justification
// names the point of the box that stands on the alignment point:
//
//   horizontal  Left      the box's left end          (72 = 0)
//               Center    the middle of its length    (72 = 1)
//               Right     its right end               (72 = 2)
//               Aligned   see below                   (72 = 3)
//               Middle    the middle of the box, across and along   (72 = 4)
//               Fit       see below                   (72 = 5)
//   vertical    Baseline  the base line               (73 = 0)
//               Bottom    the bottom (the base line)  (73 = 1)
//               Middle    half the height up          (73 = 2)
//               Top       the top                     (73 = 3)
//
// Left with Baseline is the text as it always was: its base point is the box's start, and the
// alignment point is not used. Aligned and Fit take no vertical justification (Baseline): their
// base line runs from the base point to the alignment point; Aligned scales the character width
// and the height alike so that the advance fills it, Fit scales the character width alone.
// Middle (horizontal) takes none either: it is the box's centre. Any other pair stands the
// named point of the box on the alignment point, and the base point is not used.
#ifndef RADEVAD_HOST_QDTEXTALIGN_H
#define RADEVAD_HOST_QDTEXTALIGN_H

#include "qdgeom.h"

enum class QdTextHAlign : int { Left = 0, Center = 1, Right = 2, Aligned = 3, Middle = 4, Fit = 5 };
enum class QdTextVAlign : int { Baseline = 0, Bottom = 1, Middle = 2, Top = 3 };

// True for a pair CAD writes: horizontal 0 to 5, vertical 0 to 3, vertical 0 with Aligned,
// Middle and Fit.
bool QdTextAlignValid(int horizontal, int vertical);
// Why the pair is refused (for an error message), or nullptr when it is valid.
const char* QdTextAlignProblem(int horizontal, int vertical);

// True when a pair uses the alignment point (every valid pair but Left with Baseline).
inline bool QdTextAlignUsesPoint(int horizontal, int vertical)
{
    return horizontal != 0 || vertical != 0;
}

// Where a text's box lies: it starts at origin, runs along angle (degrees) for advance and is
// height tall; charWidth is the character width it is drawn with.
struct QdTextBox {
    QdPoint origin;
    double angle = 0.0;
    double advance = 0.0;
    double height = 0.0;
    double charWidth = 0.0;
};

// The box of a text of the given justification, base point, alignment point, angle, height,
// character width and natural advance (the advance at that character width). An invalid pair
// is taken as Left with Baseline. For Aligned and Fit with the two points one, or a text of no
// advance, the angle and the sizes are kept and the box starts at the base point.
QdTextBox QdPlaceTextBox(int horizontal, int vertical, const QdPoint& base, const QdPoint& align,
                         double angle, double height, double charWidth, double advance);

// The point of box that the justification stands on the alignment point (for Aligned and Fit:
// the end of its base line).
QdPoint QdTextBoxAnchor(int horizontal, int vertical, const QdTextBox& box);

#endif
