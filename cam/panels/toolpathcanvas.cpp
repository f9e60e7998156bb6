/*
 * Puts a CanvasWidget it does not own behind the ToolpathCanvas interface, so that callers can go
 * on calling after the widget is destroyed. Calls go to the canvas or to its document; when the
 * one they need is gone, reads give null or empty values and changes do nothing. The adapter class
 * is local to this file, so forCanvas is the way to get one.
 */
#include "cam/panels/toolpathcanvas.h"

#include <utility>

#include "canvas/canvaswidget.h"

namespace cam {

ToolpathCanvas::~ToolpathCanvas() = default;

namespace {

class CanvasAdapter : public ToolpathCanvas {
public:
    explicit CanvasAdapter(CanvasWidget* canvas) : m_canvas(canvas) {}

    CanvasWidget* widget() const override { return m_canvas.data(); }
    std::shared_ptr<core::CadCamDocument> document() const override
    {
        return m_canvas ? m_canvas->getDocument() : nullptr;
    }
    // The result is a reference, so the fallback has to be a member and not a temporary. An
    // operation pushed into m_orphan belongs to no document.
    std::vector<std::shared_ptr<Operation>>& operations() override
    {
        return m_canvas ? m_canvas->getCamOperations() : m_orphan;
    }
    const std::vector<geom::Entity>& entities() override
    {
        return m_canvas ? m_canvas->getEntities() : m_noEntities;
    }
    std::vector<ImportedSolidBody>& importedSolids() override
    {
        return m_canvas ? m_canvas->getImportedSolids() : m_noSolids;
    }
    TopoDS_Shape nativeImportedShape() const override
    {
        return m_canvas ? m_canvas->getNativeImportedShape() : TopoDS_Shape();
    }
    WorkpieceManager workpiece() const override
    {
        auto doc = document();
        return doc ? doc->getWorkpiece() : WorkpieceManager();
    }
    // Without a document the operation is dropped and the caller is not told.
    void addCamOperation(std::shared_ptr<Operation> operation) override
    {
        if (auto doc = document()) {
            doc->getOperations().push_back(std::move(operation));
            doc->setModified(true);
        }
    }
    void validateCamOperationsGeometry() override
    {
        if (m_canvas)
            m_canvas->validateCamOperationsGeometry();
    }
    // Does not refresh the toolpath display; a caller that needs this calls updateToolpathAIS as
    // well.
    void operationsChanged() override
    {
        if (auto doc = document())
            doc->setModified(true);
        if (m_canvas)
            m_canvas->update();
    }
    void updateToolpathAIS() override
    {
        if (m_canvas)
            m_canvas->updateToolpathAIS();
    }
    void setShowRapidMoves(bool show) override
    {
        if (m_canvas)
            m_canvas->setShowRapidMoves(show);
    }
    bool canPickCoordinates() const override { return m_canvas != nullptr; }
    bool startXYCoordinatePicking(std::function<void(const geom::Point&)> picked,
                                  std::function<void()> cancelled) override
    {
        // Returns before either callback is handed on, so the caller has to act on false itself.
        if (!m_canvas)
            return false;
        m_canvas->startXYCoordinatePicking([picked](geom::Point p) { picked(p); }, std::move(cancelled));
        return true;
    }

private:
    // QPointer becomes null by itself when the widget is deleted; the checks above rely on that.
    QPointer<CanvasWidget> m_canvas;
    std::vector<std::shared_ptr<Operation>> m_orphan;
    std::vector<geom::Entity> m_noEntities;
    std::vector<ImportedSolidBody> m_noSolids;
};

} // namespace

std::unique_ptr<ToolpathCanvas> ToolpathCanvas::forCanvas(CanvasWidget* canvas)
{
    if (!canvas)
        return nullptr;
    return std::make_unique<CanvasAdapter>(canvas);
}

} // namespace cam
