/*
 * Times contour-area toolpath generation on a saved project and reports the result as JSON. It
 * loads the project, takes the faces and heights of the first cavity-mill operation, finds a 10 mm
 * ball mill, and generates the toolpath twice, with keep-tool-down off and then on. The moves of
 * each run are summed up by areaRunStatistics. An exception ends the runs and becomes a failed
 * report with exit code 1, and figures from a finished run stay in it.
 */
#include "app/contourareaselftest.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/contourareagenerator.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "document/document.h"

namespace {

// The working folder, not the program's: an installed program's folder is
// not the user's to read from or write to.
QString workingFile(const char* name)
{
    return QDir::current().absoluteFilePath(QString::fromLatin1(name));
}

// Reports are best effort: a file that cannot be opened is skipped.
void writeJson(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

double distance(const cam::MovePoint& a, const cam::MovePoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

// The first move has no predecessor, so it is counted but adds no length; an empty path gives
// zeros. Rapids at (0,0,0) and (3,4,0) followed by a feed plunge to (3,4,-2) give 3 moves, 2
// rapids, 1 entry, 5 mm rapid and 2 mm feed.
AreaRunStatistics areaRunStatistics(const std::vector<cam::ToolpathMove>& moves)
{
    AreaRunStatistics statistics;
    statistics.moves = static_cast<int>(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const cam::ToolpathMove& move = moves[i];
        if (move.rapid)
            ++statistics.rapidMoves;
        // Plunge flags off, on, on, off, on make 2 entries. Testing i == 0 first keeps moves[i -
        // 1] inside the vector.
        if (move.isPlunge && (i == 0 || !moves[i - 1].isPlunge))
            ++statistics.entries;
        if (i == 0)
            continue;
        const double length = distance(moves[i - 1].position, move.position);
        (move.rapid ? statistics.rapidLengthMm : statistics.feedLengthMm) += length;
    }
    return statistics;
}

int runContourAreaProjectBenchmark()
{
    // Comes before the document is created, so that later QStandardPaths lookups resolve to test
    // locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    const QString reportPath = workingFile("area_project_benchmark.json");
    const QString phasePath = workingFile("area_project_benchmark_phase.json");
    QJsonObject report;
    try {
        auto document = std::make_unique<core::CadCamDocument>();
        if (!document->loadFromFile(workingFile("area_benchmark_input.zorpa")))
            throw std::runtime_error("Cannot read copied benchmark project");

        // The assignment inside the condition keeps the cast result, so cavity ends as the first
        // match, or null if there is none.
        std::shared_ptr<cam::CavityMillOperation> cavity;
        for (const auto& op : document->getOperations())
            if ((cavity = std::dynamic_pointer_cast<cam::CavityMillOperation>(op)))
                break;
        if (!cavity)
            throw std::runtime_error("Benchmark project has no saved cavity surface selection");

        // With no break here, the last matching tool wins. The tolerance accepts a diameter of
        // 10.0000001 but not 10.01.
        std::shared_ptr<cam::Tool> cutter;
        for (const auto& tool : document->getDocumentTools())
            if (tool && tool->type == cam::ToolType::BallMill && std::abs(tool->diameter - 10.0) < 1e-6)
                cutter = tool;
        if (!cutter)
            throw std::runtime_error("Benchmark project has no explicit D10 ball mill");

        QJsonArray runs;
        for (const bool linked : {false, true}) {
            auto area = std::make_shared<cam::ContourAreaOperation>();
            area->toolId = cutter->id;
            area->selectedFaceIndices = cavity->selectedFaceIndices;
            area->targetSolidIndex = cavity->targetSolidIndex;
            area->clearanceHeight = cavity->clearanceHeight;
            area->retractHeight = cavity->retractHeight;
            area->feedHeight = cavity->feedHeight;
            area->topOfStock = cavity->topOfStock;
            // The cavity's depth is added as a signed offset: a stock top of 5 and a depth of -20
            // give -15.
            area->depth = cavity->topOfStock + cavity->depth;
            area->areaKeepToolDown = linked;
            area->areaEntryLeadLength = linked ? 1.0 : 0.0;
            // Needed before generate, which is handed area->targetShape; up to here only indices
            // have been copied.
            cam::rebindContourAreaGeometry(*area, document->getSolids());

            // Started after the setup, so loading and rebinding are not timed, while the
            // phase-file writes are.
            QElapsedTimer timer;
            timer.start();
            cam::ContourAreaGenerator::generate(
                area, cutter, area->targetShape, document->getStock(), document->getWorkpiece().getCheckShapes(),
                [&](const QString& phase) {
                    // Each call overwrites the same file, so after a hang or crash it names the
                    // last phase reached.
                    writeJson(phasePath, QJsonObject{{"linked", linked},
                                                     {"phase", phase},
                                                     {"elapsedMs", static_cast<qint64>(timer.elapsed())}});
                });
            const AreaRunStatistics statistics = areaRunStatistics(area->toolpath);
            runs.append(QJsonObject{{"linked", linked},
                                    {"elapsedMs", static_cast<qint64>(timer.elapsed())},
                                    {"entries", statistics.entries},
                                    {"rapidMoves", statistics.rapidMoves},
                                    {"moves", statistics.moves},
                                    {"rapidLengthMm", statistics.rapidLengthMm},
                                    {"feedLengthMm", statistics.feedLengthMm}});
            // The report holds its own copy of the array, so the grown array must be stored again
            // after each append.
            report["runs"] = runs;
            report["selectedFaces"] = static_cast<int>(area->selectedFaces.size());
            report["tool"] = cutter->name;
            // A report stands even when the next run fails.
            writeJson(reportPath, report);
        }
        report["passed"] = true;
    } catch (const std::exception& e) {
        report["passed"] = false;
        report["error"] = QString::fromUtf8(e.what());
    } catch (...) {
        // Kernel failures included.
        report["passed"] = false;
        report["error"] = QStringLiteral("CAD benchmark failed");
    }
    // When the failure comes before the first run ends, this is the only write of the report.
    writeJson(reportPath, report);
    std::fprintf(stdout, "%s\n", qPrintable(QDir::toNativeSeparators(reportPath)));
    std::fflush(stdout);
    return report["passed"].toBool() ? 0 : 1;
}
