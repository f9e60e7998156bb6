#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "cam/model/tool.h"

namespace cam {

// Controller family of a post; numbered like the machine model's dialects.
// Other values are posted as Fanuc.
enum class MachineDialect : int { Fanuc = 0, Haas = 1, Siemens = 2, Heidenhain = 3, Grbl = 4 };

// The settings of one posting run, copied by value into every post.
struct PostConfig {
    // The open project's tools, searched before the tool library.
    QList<std::shared_ptr<Tool>> documentTools;
    MachineDialect dialect = MachineDialect::Fanuc;
    bool outputLineNumbers = true;
    int lineNumberStart = 10;
    int lineNumberIncrement = 10;
    int programNumber = 1000;
    QString programName = QStringLiteral("VORTAK PROGRAM");
    int arcFormat = 0; // 0 centre I/J, 1 radius R, 2 arcs written as G01 chords
    bool enableArcFilter = true;
    double arcTolerance = 0.008; // mm
    bool enableCoolant = true;
    bool enableToolChanges = true; // carried only
    bool optionalStop = true;      // carried only
    bool enableSpindleDwell = false;
    double dwellSeconds = 1.0;
    double maxFeedRate = 10000.0; // carried only
    QString workCoordinate = QStringLiteral("G54");
    double fixtureSafeZ = 50.0; // read by the pre-post verification, not by posts
    bool outputToolList = true;
};

} // namespace cam
