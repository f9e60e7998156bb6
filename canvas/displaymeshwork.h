#pragma once

#include <vector>

#include <QString>

#include <TopoDS_Shape.hxx>

#include "ui/backgroundwork.h"

class QWidget;

namespace canvas {

// Gives the shapes that carry no mesh their display mesh on a pool thread,
// behind a progress dialog with Cancel when it lasts (titled `title`, over
// `parent`). The shapes must be the caller's own, sharing no face with a
// shown body: a cancelled run writes into them until the mesher stops. A
// kernel failure is a failed run with its message.
ui::BackgroundWorkResult meshForDisplayAside(QWidget* parent, const QString& title,
                                             const std::vector<TopoDS_Shape>& shapes);

} // namespace canvas
