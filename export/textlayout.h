// Texts laid out the one way the scene measures them and the PDF and PNG writers draw them: by
// pango, unhinted, in the scene's fonts at one size (kQdSceneLayoutFontSize) under the identity
// transformation. A text is drawn at its own size and place by transforming that one layout, so
// that pango and cairo hold one font per face whatever the heights, angles and scales of a
// drawing's texts: the cost of a text and the fonts kept from export to export do not depend on
// how many heights a drawing has.
//
// A long text is laid out in pieces of at most kQdTextPieceChars characters, placed one after the
// other along the base line: pango's coordinates (integers of 1/1024 unit) and cairo's (24.8
// fixed point) both end far below the length of a text of a million characters at the layout
// size. The scene measures by the same pieces, so that what it measures is what is drawn.
// Internal to the drawing writers' module.
#ifndef RADEVAD_EXPORT_TEXTLAYOUT_H
#define RADEVAD_EXPORT_TEXTLAYOUT_H

#include <cstddef>
#include <functional>
#include <string>

#include <pango/pangocairo.h>

#include "export/scene.h"

// The most characters laid out at once: at the layout size, at most a few hundred thousand units
// long, well inside pango's and cairo's ranges.
constexpr std::size_t kQdTextPieceChars = 1000;

class QdTextLayout {
public:
    QdTextLayout() = default;
    ~QdTextLayout();
    QdTextLayout(const QdTextLayout&) = delete;
    QdTextLayout& operator=(const QdTextLayout&) = delete;

    // One piece of a text, laid out: layout holds it at the layout size (y down); it starts x
    // units along the base line from the text's start and its base line lies baseline units
    // below the layout's top; width and height are its logical size.
    struct Piece {
        PangoLayout* layout;
        double x;
        double baseline;
        double width;
        double height;
    };

    // Lays utf8 (valid UTF-8) out piece by piece and calls each with every piece, in order.
    // False when pango cannot lay texts out here (no font map); each is then not called.
    bool ForEachPiece(const std::string& utf8, const std::function<void(const Piece&)>& each);

    // The logical width of utf8 at font size 1 (the sum of its pieces); 0 when it cannot be laid
    // out.
    double Width(const std::string& utf8);

    // The proportions of the fonts, measured once: the cap height (the top of "H" over the base
    // line) and the ink of the ideograph "中" (top and bottom), each a part of the font size;
    // QdTextFontMetrics' defaults when they cannot be measured.
    const QdTextFontMetrics& Metrics();

private:
    bool Start();
    // Where the ink of one character lies at font size 1: its top above the base line and its
    // bottom below it. False when it has none.
    bool Ink(const char* utf8, double& top, double& bottom);

    PangoContext* m_context = nullptr;
    PangoLayout* m_layout = nullptr;
    bool m_started = false;
    bool m_measured = false;
    QdTextFontMetrics m_metrics;
};

#endif
