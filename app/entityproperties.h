#pragma once

#include <vector>

#include "geometry/geometry.h"

class QWidget;

// The Properties tab's page for the selected drawing entities while the
// active tool shows no panel of its own: one entity's kind, geometry, level
// and plane, or the count of several. A new parentless widget.
QWidget* makeEntityPropertiesPanel(const std::vector<geom::Entity>& selected);
