#include "tools/sketch/lettering/outlinefont.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTransform>

#include <algorithm>

namespace lettering {

namespace {

constexpr qint64 kMaxFontFileBytes = 64 * 1024 * 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("lettering", text);
}

QFont atThousandPixels(const QFont& font)
{
    QFont f(font);
    f.setPixelSize(1000);
    return f;
}

} // namespace

OutlineMetrics outlineMetrics(const QFont& outlineFont, double height)
{
    const QFont f = atThousandPixels(outlineFont);
    const QFontMetricsF metrics(f);
    return {f, metrics, height / std::max(1.0, metrics.capHeight()), QRawFont::fromFont(f)};
}

OutlineGlyph outlineGlyph(const OutlineMetrics& m, const QString& cluster)
{
    OutlineGlyph g;
    // The toolkit draws a character that no installed font has as the font's
    // missing-glyph box, and it borrows one from a fallback font where it can
    // (the font metrics answer for the fallbacks too): the selected font
    // itself must hold every visible code point.
    bool blank = true;
    bool inFont = true;
    for (const uint u : cluster.toUcs4()) {
        if (QChar::isSpace(u))
            continue;
        blank = false;
        if (!m.own.supportsCharacter(u))
            inFont = false;
    }
    QPainterPath path;
    if (inFont)
        path.addText(QPointF(0.0, 0.0), m.font, cluster);
    if (!inFont || (path.isEmpty() && !blank)) {
        g.error = tr("The selected font cannot produce vector outlines for this character.");
        return g;
    }
    g.path = QTransform::fromScale(m.scale, -m.scale).map(path);
    g.advance = m.metrics.horizontalAdvance(cluster) * m.scale;
    return g;
}

OutlineFontFile loadOutlineFontFile(const QString& path)
{
    OutlineFontFile result;
    result.error = tr("Could not load this font file.");
    // Only a regular file is opened, so a folder, a pipe or a device never
    // blocks the read; a file still growing is cut at the limit and refused.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFontFileBytes)
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.isSequential())
        return result;
    const QByteArray data = file.read(kMaxFontFileBytes + 1);
    if (data.isEmpty() || data.size() > kMaxFontFileBytes)
        return result;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return result;
    result.ok = true;
    result.families = QFontDatabase::applicationFontFamilies(id);
    result.error.clear();
    return result;
}

} // namespace lettering
