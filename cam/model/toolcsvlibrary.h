#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>

#include "cam/model/tool.h"

namespace cam {

// Columns of the tool CSV template, by position; both CSV readers use them.
enum ToolCsvColumn {
    ToolCsvName = 0,
    ToolCsvType = 1,
    ToolCsvDiameter = 2,
    ToolCsvShankDiameter = 3,
    ToolCsvMaterial = 4,
    ToolCsvFluteLength = 5,
    ToolCsvOverallLength = 6,
    ToolCsvFlutes = 7,
    ToolCsvSpindleSpeed = 8,
    ToolCsvFeedRate = 9,
    ToolCsvPlungeRate = 10,
    ToolCsvCornerRadius = 11,
    ToolCsvTipAngle = 12,
    ToolCsvIncludedAngle = 13,
    ToolCsvTipDiameter = 14,
    ToolCsvPitch = 15,
    ToolCsvThreadSize = 16,
    ToolCsvCutterWidth = 17,
    ToolCsvNeckDiameter = 18,
    ToolCsvNeckLength = 19,
    ToolCsvBodyDiameter = 20,
    ToolCsvMaxCutDepth = 21,
    ToolCsvArborHoleDiameter = 22,
    ToolCsvLeadAngle = 23,
};

// Largest tool CSV file the program reads.
constexpr qint64 kMaxToolCsvBytes = 8 * 1024 * 1024;

struct ToolCsvResult {
    // New cutters, each with its own id, in file order.
    QList<std::shared_ptr<Tool>> tools;
    // "name: type" of every row whose type names no cutter class.
    QStringList skipped;
    // One line per row refused for a size that is not a finite number above
    // zero (or at least zero, where zero is a size), naming its row and column.
    QStringList refused;
};

// The cutters of a tool CSV file's text. Rows stand alone: a field that is
// no number takes its column's default, every value is held to the tool
// form's range, a row of unknown type is skipped and listed, never guessed,
// and a row with a size out of reason is refused and listed.
ToolCsvResult readToolCsv(const QByteArray& data);

// Why the fields of a `type` row numbered `row` (the file's line, from 1)
// cannot be a cutter: the first size column of its class that holds an
// infinite or NaN number, a negative one, or zero where the size must be
// above zero. Empty when every size is fine.
QString toolCsvSizeFault(const QStringList& fields, ToolType type, int row);

// The class a CSV type text names; false when it names none. `normalised`
// receives the lower-case, space-free text the rules look at.
bool toolTypeFromCsvText(const QString& text, ToolType* type, QString* normalised = nullptr);

// The template file: the header and three sample rows, "\n" after each.
QByteArray toolCsvTemplate();

} // namespace cam
