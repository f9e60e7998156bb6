/*
 * Puts the process-wide tool library into a known state, builds small operations on top of it and
 * records what a ToolpathWorker emits. Operations name their cutter, and transforms their source,
 * by id alone, so the tools must be installed and the source operation created before anything is
 * generated from them. The log is attached to a worker before it starts and must outlive its
 * signals.
 */
#pragma once

// Operations, cutters and a signal log shared by the toolpath worker and
// panel tests.

#include <memory>
#include <mutex>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathworker.h"

namespace panels_test {

inline const QString kEndMillId = QStringLiteral("end-mill-10");
inline const QString kDrillId = QStringLiteral("drill-5");

inline void emptyLibrary()
{
    cam::ToolLibrary::instance().clearActiveTools();
    // The list is held by value, so taking tools out of the library does not disturb the loop over
    // it.
    const auto tools = cam::ToolLibrary::instance().getTools();
    for (const auto& tool : tools)
        cam::ToolLibrary::instance().removeTool(tool->id);
}

// Only a 10 mm end mill and a 5 mm drill.
inline void installTestTools()
{
    // Clearing first makes the result the same however often this runs and whatever an earlier
    // test left behind.
    emptyLibrary();
    auto mill = std::make_shared<cam::EndMill>();
    mill->id = kEndMillId;
    mill->diameter = 10.0;
    cam::ToolLibrary::instance().addTool(mill);
    auto drill = std::make_shared<cam::Drill>();
    drill->id = kDrillId;
    drill->diameter = 5.0;
    cam::ToolLibrary::instance().addTool(drill);
}

// The library holds the test tools while a test runs.
class LibraryFixture : public ::testing::Test {
protected:
    // A derived fixture with its own SetUp has to call this one, or its operations will name
    // cutters the library does not hold.
    void SetUp() override { installTestTools(); }
    void TearDown() override { emptyLibrary(); }
};

inline geom::GeometryChain lineChain(double x0, double y0, double x1, double y1)
{
    geom::GeometryChain chain;
    chain.elements.push_back({geom::Line(geom::Point(x0, y0, 0), geom::Point(x1, y1, 0)), false});
    chain.isClosed = false;
    return chain;
}

// The open line (0,0)-(50,0) without offset or leads, top 0.5, depth -1:
// nine moves with the 10 mm end mill.
inline std::shared_ptr<cam::ContourOperation> contour(const QString& name, double x0 = 0.0)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->name = name;
    // x0 shifts the line and keeps its length of 50: with x0 = 100 it runs from (100,0) to
    // (150,0).
    op->chains.push_back(lineChain(x0, 0, x0 + 50, 0));
    op->compensation = 0;
    op->useLeadInOut = false;
    op->topOfStock = 0.5;
    op->depth = -1.0;
    op->toolId = kEndMillId;
    return op;
}

inline std::shared_ptr<cam::TransformOperation> translation(const QString& name,
                                                            const std::shared_ptr<cam::Operation>& source,
                                                            double dx, double dy)
{
    auto t = std::make_shared<cam::TransformOperation>();
    t->name = name;
    // The source must not be null here. Just its id is stored, so the transform does not keep the
    // source alive.
    t->transformSources = {source->id};
    t->transformKind = 0;
    t->translateMethod = 1;
    t->transformDelta = geom::Point(dx, dy, 0);
    return t;
}

// Every worker signal as one line, in emission order, from any thread.
class SignalLog {
public:
    // Direct connections run the lambdas in the thread that emits, so lines are logged at once and
    // without an event loop. The lambdas hold a plain pointer to this log and nothing disconnects
    // them, so the log must not be destroyed while the worker can still emit.
    explicit SignalLog(cam::ToolpathWorker& worker)
    {
        QObject::connect(
            &worker, &cam::ToolpathWorker::progress, &worker,
            [this](int i, int n, const QString& name) { add(QString("progress %1 %2 %3").arg(i).arg(n).arg(name)); },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &cam::ToolpathWorker::operationStarted, &worker,
            [this](const QString& name) { add("started " + name); }, Qt::DirectConnection);
        QObject::connect(
            &worker, &cam::ToolpathWorker::operationFinished, &worker,
            [this](std::shared_ptr<cam::Operation> op, bool ok, const QString& message) {
                // The lock covers all three lists, so results[i] and messages[i] belong to the
                // same signal even if a reader looks in between. Calling add() here would lock the
                // same non-recursive mutex twice.
                std::lock_guard<std::mutex> lock(mutex);
                lines.append(QString("finished %1 %2").arg(op ? op->name : QString(), ok ? "ok" : "failed"));
                results.push_back(op);
                messages.append(message);
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &cam::ToolpathWorker::allFinished, &worker,
            [this](int s, int f) { add(QString("all %1 %2").arg(s).arg(f)); }, Qt::DirectConnection);
    }

    void add(const QString& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.append(line);
    }

    // Hold this when reading the lists while the worker may still be running.
    std::mutex mutex;
    QStringList lines;
    std::vector<std::shared_ptr<cam::Operation>> results;
    QStringList messages;
};

} // namespace panels_test
