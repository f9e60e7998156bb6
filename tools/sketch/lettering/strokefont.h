#pragma once

#include <QChar>
#include <QPainterPath>
#include <QStringList>

namespace lettering {

// The built-in engraving font: 41 glyphs of straight strokes on a 5 by 7
// grid, in units of the text height (baseline y = 0, capitals 1 high, y up).
// One case only: lower-case letters are drawn as capitals.

// The value selects the style; any value outside the list draws as Classic.
enum class StrokeStyle : int {
    Classic = 0,
    Condensed = 1,
    Slanted = 2,
    Rounded = 3,
    Roman = 4,
};

// The unstyled glyph. ok is true when the font has the character or it is
// the blank; the blank and unknown characters give an empty path.
QPainterPath strokeGlyph(QChar c, bool* ok = nullptr);

QPainterPath styledStrokeGlyph(QChar c, StrokeStyle style, bool* ok = nullptr);

// Distance from one glyph's origin to the next, letter spacing not included.
double strokeAdvance(StrokeStyle style);

// Position i names style value i.
QStringList strokeStyleNames();

} // namespace lettering
