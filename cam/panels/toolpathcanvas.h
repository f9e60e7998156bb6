#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "cam/model/workpiecemanager.h"
#include "document/document.h"
#include "geometry/geometry.h"
#include "geometry/importedsolidbody.h"

class CanvasWidget;

namespace cam {

// What the toolpath panel and the transform dialog need of the canvas; the
// adapter made by forCanvas forwards to a CanvasWidget. Tests install their
// own.
class ToolpathCanvas {
public:
    virtual ~ToolpathCanvas();

    // Null once the canvas is gone.
    virtual CanvasWidget* widget() const = 0;
    virtual std::shared_ptr<core::CadCamDocument> document() const = 0;
    // The document's operation list: the one list the panel edits.
    virtual std::vector<std::shared_ptr<Operation>>& operations() = 0;
    virtual const std::vector<geom::Entity>& entities() = 0;
    virtual std::vector<ImportedSolidBody>& importedSolids() = 0;
    virtual TopoDS_Shape nativeImportedShape() const = 0;
    virtual WorkpieceManager workpiece() const = 0;

    // Appends to the list and marks the document modified.
    virtual void addCamOperation(std::shared_ptr<Operation> operation) = 0;
    // Marks operations whose geometry no longer matches the drawing dirty.
    virtual void validateCamOperationsGeometry() = 0;
    virtual void operationsChanged() = 0;
    virtual void updateToolpathAIS() = 0;
    virtual void setShowRapidMoves(bool show) = 0;

    // One XY point picked on the canvas, or a cancel (Esc). False when the
    // canvas cannot pick; no callback runs then.
    virtual bool canPickCoordinates() const = 0;
    virtual bool startXYCoordinatePicking(std::function<void(const geom::Point&)> picked,
                                          std::function<void()> cancelled) = 0;

    // The adapter over the canvas as it is; null for a null canvas.
    static std::unique_ptr<ToolpathCanvas> forCanvas(CanvasWidget* canvas);
};

} // namespace cam
