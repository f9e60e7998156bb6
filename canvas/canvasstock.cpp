/*
 * Builds the solid for the raw stock, shows it, colours the bodies by their role in the workpiece
 * and makes the cutter shape for the simulation. Setters store into the document first, and the
 * update methods then read everything back from it, so that order matters. Geometry that cannot be
 * built ends as a null shape, which callers test for before displaying.
 */
#include "canvas/canvaswidget.h"

#include <algorithm>
#include <exception>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <Graphic3d_NameOfMaterial.hxx>
#include <Prs3d_Drawer.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>

#include "services/logger.h"
#include "simulation/cutterdisplayshape.h"

namespace {

TopoDS_Shape buildStockSolid(const cam::Stock& stock, const std::vector<ImportedSolidBody>& bodies)
{
    if (stock.method == 3) {
        // solidLevelId names the blank by its position in the body list.
        if (stock.solidLevelId < 0 || stock.solidLevelId >= int(bodies.size()))
            return TopoDS_Shape();
        const TopoDS_Shape& shape = bodies[std::size_t(stock.solidLevelId)].shape;
        if (shape.IsNull())
            return TopoDS_Shape();
        // From the geometry, not the display mesh, whose deflection grows
        // with the body.
        Bnd_Box box;
        // The last argument leaves shape tolerances out of the box, so the offsets are measured
        // from the geometry itself.
        BRepBndLib::AddOptimal(shape, box, false, false);
        if (box.IsVoid())
            return TopoDS_Shape();
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        // Each side grows by its own offset: a body from x = 0 to 100 with offsets 2 and 3 gives a
        // blank from -2 to 103.
        return BRepPrimAPI_MakeBox(gp_Pnt(x0 - stock.offsetXMinus, y0 - stock.offsetYMinus, z0 - stock.offsetZMinus),
                                   gp_Pnt(x1 + stock.offsetXPlus, y1 + stock.offsetYPlus, z1 + stock.offsetZPlus))
            .Shape();
    }
    if (stock.method == 2) {
        // From the same bottom as the blank generation and simulation use.
        const double radius = stock.finalDiameter() / 2.0;
        const double height = stock.finalCylinderLength();
        // Written as a negated comparison so that NaN is refused too, which radius <= 1e-6 would
        // let through.
        if (!(radius > 1e-6) || !(height > 1e-6))
            return TopoDS_Shape();
        const gp_Ax2 axis(gp_Pnt(stock.xOrigin, stock.yOrigin, cam::stockZRange(stock).bottom), gp::DZ());
        return BRepPrimAPI_MakeCylinder(axis, radius, height).Shape();
    }
    const double dx = stock.finalXLength();
    const double dy = stock.finalYLength();
    const double dz = stock.finalZLength();
    if (!(dx > 1e-6 && dy > 1e-6 && dz > 1e-6))
        return TopoDS_Shape();
    // The minus offsets only move the corner, while the size comes from the final lengths alone.
    // With xOrigin 0, offsetXMinus 2 and a final length of 105, the box runs from -2 to 103.
    return BRepPrimAPI_MakeBox(gp_Pnt(stock.xOrigin - stock.offsetXMinus, stock.yOrigin - stock.offsetYMinus,
                                      stock.zOrigin - stock.offsetZMinus),
                               dx, dy, dz)
        .Shape();
}

} // namespace

void CanvasWidget::setStock(const cam::Stock& stock)
{
    m_document->setStock(stock);
    updateStockVisuals();
    if (!m_context.IsNull())
        m_context->UpdateCurrentViewer();
    update();
}

// Always rebuilds from the document's stock and leaves the redraw to the caller. Call it after the
// stock or the body list changes, since method 3 takes its size from a body.
void CanvasWidget::updateStockVisuals()
{
    if (!m_context.IsNull() && !m_aisStock.IsNull())
        m_context->Remove(m_aisStock, false);
    m_aisStock.Nullify();
    const cam::Stock& stock = getStock();
    if (!stock.isVisible)
        return;
    try {
        m_builtStockShape = buildStockSolid(stock, getImportedSolids());
    } catch (const Standard_Failure& failure) {
        // The message may be null, and adding a null pointer to a std::string is undefined, hence
        // the fallback text.
        vortak::core::Logger::instance().warning(
            std::string("Cannot display the stock: ") +
            (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
        m_builtStockShape.Nullify();
    }
    // The solid is built before the context is tested, so m_builtStockShape is also filled on a
    // canvas without a viewer.
    if (m_builtStockShape.IsNull() || m_context.IsNull())
        return;
    m_aisStock = new AIS_Shape(m_builtStockShape);
    m_aisStock->SetColor(Quantity_Color(218.0 / 255.0, 165.0 / 255.0, 32.0 / 255.0, Quantity_TOC_RGB));
    m_aisStock->SetMaterial(Graphic3d_NOM_PLASTIC);
    m_aisStock->SetTransparency(0.7);
    m_aisStock->Attributes()->SetFaceBoundaryDraw(true);
    m_aisStock->SetDisplayMode(1);
    // Shown again when the simulation stops.
    if (!m_simulationActive)
        m_context->Display(m_aisStock, false);
}

void CanvasWidget::setWorkpiece(const cam::WorkpieceManager& workpiece)
{
    m_document->setWorkpiece(workpiece);
    // updateStockVisuals reads the document's stock, so the workpiece's stock has to be stored
    // there before the call below.
    m_document->setStock(workpiece.getStock());
    updateStockVisuals();
    updateWorkpieceVisuals();
    if (!m_context.IsNull())
        m_context->UpdateCurrentViewer();
    update();
}

void CanvasWidget::setWorkpiecePartPreview(bool on, const std::vector<int>& solids)
{
    if (on == m_workpiecePartPreview && solids == m_workpiecePreviewSolids)
        return;
    m_workpiecePartPreview = on;
    // Switching off forgets the list, so a later preview with no solids given falls back to the
    // workpiece's own part solids.
    m_workpiecePreviewSolids = on ? solids : std::vector<int>();
    updateWorkpieceVisuals();
    update();
}

void CanvasWidget::updateWorkpieceVisuals()
{
    if (m_context.IsNull())
        return;
    const cam::WorkpieceManager& workpiece = getWorkpiece();
    const std::vector<ImportedSolidBody>& bodies = getImportedSolids();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // A body is identified by its position in the list, the same number the workpiece uses for
        // part and check solids.
        if (!bodies[i].aisShape.IsNull())
            m_context->SetColor(bodies[i].aisShape, workpieceBodyColor(int(i), workpiece.isCheckSolid(int(i))), false);
    }
    m_context->UpdateCurrentViewer();
}

// The preview colour wins over the check colour, and the plain grey is left for the rest. An empty
// preview list means the workpiece's own part solids, not that no body is listed.
Quantity_Color CanvasWidget::workpieceBodyColor(int index, bool asCheck) const
{
    const bool listed = m_workpiecePreviewSolids.empty()
                            ? getWorkpiece().isPartSolid(index)
                            : std::find(m_workpiecePreviewSolids.begin(), m_workpiecePreviewSolids.end(), index)
                                  != m_workpiecePreviewSolids.end();
    if (m_workpiecePartPreview && listed)
        return Quantity_Color(Quantity_NameOfColor(416));
    if (asCheck)
        return Quantity_Color(Quantity_NameOfColor(356));
    return Quantity_Color(0.35, 0.38, 0.42, Quantity_TOC_RGB);
}

TopoDS_Shape CanvasWidget::buildToolShape(std::shared_ptr<cam::Tool> tool)
{
    if (!tool)
        return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 1.0, 10.0).Shape();
    try {
        return cam::buildCutterDisplayShape(tool->toJson());
    } catch (const std::exception& error) {
        vortak::core::Logger::instance().warning(std::string("Cannot display cutter: ") + error.what());
    } catch (...) {
        vortak::core::Logger::instance().warning("Cannot display cutter: CAD geometry construction failed");
    }
    return TopoDS_Shape();
}
