#include "exchange/pdffile.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

namespace exchange {

bool writePdfFile(const QString& fileName, const std::function<bool(QPdfWriter&)>& paint)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool painted = false;
    {
        // The writer finishes the document when painting ends; it must be
        // gone before the commit.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Lumora"));
        painted = paint(writer);
    }
    if (!painted || file.size() <= 0 || !file.commit())
        return false;
    const QFileInfo written(fileName);
    return written.isFile() && written.size() > 0;
}

} // namespace exchange
