/*
 * Holds what the operation types share: drawing an id, setting the five heights and fitting arcs
 * into the finished toolpath.
 */
#include "cam/model/operation.h"

#include <QUuid>

#include "cam/model/arcfilter.h"

namespace cam {

QString newOperationId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Each construction draws a fresh id, while copying or cloning keeps the old one.
Operation::Operation(OperationType t)
    : id(newOperationId()), name(QStringLiteral("New Operation")), type(t)
{
}

Operation::~Operation() = default;

void Operation::setHeights(double clearance, double retract, double feed, double top, double finalDepth)
{
    clearanceHeight = clearance;
    retractHeight = retract;
    feedHeight = feed;
    topOfStock = top;
    depth = finalDepth;
}

void Operation::applyArcFilter(double tolerance)
{
    // Fewer than 3 moves cannot reach the filter's minPoints, so the toolpath stays as it is.
    if (!useArcFilter || toolpath.size() < 3)
        return;
    geom::ArcFilterConfig config;
    config.enabled = true;
    // A tolerance of 0 falls back to the operation's own value, 0.008 by default.
    config.tolerance = tolerance > 0.0 ? tolerance : arcFilterTolerance;
    config.minRadius = 0.5;
    config.maxRadius = 500.0;
    config.minSweepDeg = 5.0;
    config.maxSweepDeg = 180.0;
    config.minPoints = 3;
    config.mergeCollinear = true;
    toolpath = geom::ArcFilter::filter(toolpath, config);
}

} // namespace cam
