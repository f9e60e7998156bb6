#include "exchange/dxf/drawingexchange.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace geom {

namespace {

constexpr qint64 kFileLimit = 67108864;

} // namespace

DxfImport readDxfFile(const QString& path)
{
    // Only a regular file: opening a FIFO blocks until a writer comes, and a
    // device never ends. QFileInfo follows links to what they name.
    if (!QFileInfo(path).isFile())
        throw std::runtime_error("Cannot open DXF file.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open DXF file.");
    if (file.size() > kFileLimit)
        throw std::runtime_error("DXF exceeds 64 MB import limit.");
    // The size can be stale (a growing file, a file whose size says 0): the
    // read itself is bounded too.
    QByteArray bytes = file.read(kFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Cannot open DXF file.");
    if (bytes.size() > kFileLimit)
        throw std::runtime_error("DXF exceeds 64 MB import limit.");
    file.close();
    return readDxf(bytes);
}

} // namespace geom
