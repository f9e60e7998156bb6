#pragma once

#include <QChar>
#include <QPainterPath>
#include <QString>
#include <QStringList>

namespace lettering {

// Single-line fonts in the CXF text format, read from the program's resources
// (":/resources/fonts/NAME.cxf"). A font is parsed on first use and kept for
// the rest of the run. GUI thread only: the cache is filled without a lock.

struct CxfGlyph {
    // Strokes in units of the cap height, y up, baseline y = 0, leftmost
    // drawn point at x = 0; arcs come flattened into chords.
    QPainterPath path;
    // To the next glyph's origin, letter spacing included.
    double advance = 0.0;
    // The glyph has something to draw (always true for the blank).
    bool ok = false;
};

QStringList cxfFontNames();

// The name shown to the user; an unknown name is returned as it is.
QString cxfFontDisplayName(const QString& name);

// The blank is always an empty glyph of the font's word spacing; a character
// the font lacks gives the default glyph (ok false).
CxfGlyph cxfGlyph(const QString& fontName, QChar c);

} // namespace lettering
