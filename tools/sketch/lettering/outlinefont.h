#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QStringList>

namespace lettering {

// Outline (TrueType, OpenType) fonts of the toolkit's font database. Glyphs
// are drawn at 1000 pixels and scaled so that capitals have the text height.
// Needs a GUI application object.

struct OutlineMetrics {
    QFont font;            // the chosen font at 1000 pixels
    QFontMetricsF metrics; // of font
    double scale = 1.0;    // font pixels to millimetres
    QRawFont own;          // font's own glyphs, without its fallback fonts
};

OutlineMetrics outlineMetrics(const QFont& outlineFont, double height);

struct OutlineGlyph {
    // Millimetres, y up, origin on the baseline at the pen position.
    QPainterPath path;
    double advance = 0.0;
    // Empty when the glyph can be drawn.
    QString error;
};

// One grapheme cluster; white space gives an empty path and its advance.
OutlineGlyph outlineGlyph(const OutlineMetrics& m, const QString& cluster);

struct OutlineFontFile {
    bool ok = false;
    QStringList families; // the families the file added
    QString error;
};

// Adds a font file to the application's font database for the rest of the
// run. Only a regular file of at most 64 MiB is read, once, into memory.
OutlineFontFile loadOutlineFontFile(const QString& path);

} // namespace lettering
