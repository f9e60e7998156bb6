#pragma once

#include <functional>

#include <QString>

class QPdfWriter;

namespace exchange {

// Writes a PDF beside `fileName` and renames it over the target only when
// `paint` reported success and the file is complete, so an old file stays as
// it was on any failure. True when the file now holds the new PDF.
bool writePdfFile(const QString& fileName, const std::function<bool(QPdfWriter&)>& paint);

} // namespace exchange
