/*
 * Supplies the neutral behaviour a tool falls back on: event hooks ignore their input, geometry
 * lists are empty, pointers null and flags false. A derived tool overrides just what it needs, so
 * callers must cope with the empty and null answers.
 */
#include "tools/toolbase.h"

// No QObject parent is set, so Qt's object tree will not delete the tool; its owner must.
ToolBase::ToolBase(CanvasWidget* canvas) : QObject(nullptr), canvas(canvas) {}

ToolBase::~ToolBase() = default;

void ToolBase::mousePressEvent(const geom::Point&, QMouseEvent*) {}
void ToolBase::mouseMoveEvent(const geom::Point&, QMouseEvent*) {}
void ToolBase::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}
void ToolBase::keyPressEvent(QKeyEvent*) {}
void ToolBase::paint(QPainter&, float) {}

QWidget* ToolBase::getPropertiesPanel()
{
    return nullptr;
}

std::vector<geom::Entity> ToolBase::getPreviewEntities() const
{
    return {};
}

std::vector<geom::Entity> ToolBase::getSnapEntities() const
{
    return {};
}

Quantity_NameOfColor ToolBase::getPreviewColor() const
{
    return Quantity_NOC_GREEN;
}

Aspect_TypeOfLine ToolBase::getPreviewLineType() const
{
    return Aspect_TOL_SOLID;
}

const geom::Point* ToolBase::getSnapReferencePoint() const
{
    return nullptr;
}

bool ToolBase::isCircleTangentSnap() const
{
    return false;
}

bool ToolBase::isDrawing() const
{
    return false;
}

bool ToolBase::previewInModelCoordinates() const
{
    return false;
}

// Bodies are picked whole unless a tool overrides this.
std::vector<int> ToolBase::solidSelectionModes() const
{
    return {0};
}

bool ToolBase::handlesEscape() const
{
    return false;
}

bool ToolBase::handlesRightClick() const
{
    return false;
}

void ToolBase::onActivate() {}
void ToolBase::onDeactivate() {}
