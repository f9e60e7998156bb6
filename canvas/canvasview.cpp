/*
 * Starts, frames and releases the OpenCASCADE view that draws straight into this widget's X11
 * window. The first showEvent posts initOCCT to the event loop; it calls createView, and on an
 * exception clears whatever was made and leaves the canvas running without a view. The viewer
 * handles are the shared state: painting, camera, shading and axis methods test them for null and
 * do nothing until they exist. Hit tests and scale go through viewProjection, which prefers an
 * installed projection to the view's own.
 */
#include "canvas/canvaswidget.h"

#include <QGuiApplication>
#include <QTimer>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TopoDS_Edge.hxx>

#include "services/logger.h"
#include "ui/prompter.h"

// The X headers define macros (None, Status, Bool) that clash with Qt and
// OpenCASCADE names: keep them last.
#include <Xw_Window.hxx>

namespace {

// A function-local static is built on first use, so a factory can be installed at any time; it
// starts empty, which createView takes as the default driver.
CanvasWidget::GraphicDriverFactory& driverFactory()
{
    static CanvasWidget::GraphicDriverFactory factory;
    return factory;
}

// A few percent of the view left free round everything fitted.
constexpr double kFitMargin = 0.05;

const Quantity_Color kAxisColors[3] = {
    Quantity_Color(0.45, 0.25, 0.25, Quantity_TOC_RGB),
    Quantity_Color(0.25, 0.45, 0.25, Quantity_TOC_RGB),
    Quantity_Color(0.25, 0.25, 0.45, Quantity_TOC_RGB),
};

} // namespace

CanvasWidget::GraphicDriverFactory CanvasWidget::setGraphicDriverFactory(GraphicDriverFactory factory)
{
    // Hands back the previous factory so the caller can restore it. createView reads the factory
    // when it runs, so a view already made keeps its driver.
    return std::exchange(driverFactory(), std::move(factory));
}

// With WA_PaintOnScreen set in the constructor, a null engine keeps Qt's painter off the window,
// where it would compete with the OpenGL drawing.
QPaintEngine* CanvasWidget::paintEngine() const
{
    return nullptr;
}

void CanvasWidget::paintEvent(QPaintEvent*)
{
    if (!m_view.IsNull())
        m_view->Redraw();
}

void CanvasWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_view.IsNull())
        m_view->MustBeResized();
    if (m_viewProjection)
        m_viewProjection->updateWindowSize();
}

void CanvasWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_context.IsNull()) {
        // Naming `this` as the context drops the call if the canvas is destroyed first. After a
        // failed start m_context is still null, so later shows post it again and initOCCT returns
        // at once.
        QTimer::singleShot(0, this, [this]() { initOCCT(); });
    } else if (!m_view.IsNull()) {
        m_view->MustBeResized();
        if (m_viewProjection)
            m_viewProjection->updateWindowSize();
        m_view->Redraw();
    }
}

void CanvasWidget::initOCCT()
{
    // One attempt per canvas: a failed or refused start is neither retried
    // nor reported again on later shows.
    if (!m_context.IsNull() || m_viewStartTried)
        return;
    m_viewStartTried = true;

    const QString platform = QGuiApplication::platformName();
    // createView needs an X display and an Xw_Window. Elsewhere the refusal is only logged,
    // without a message box.
    if (platform != QLatin1String("xcb")) {
        vortak::core::Logger::instance().info("3D view not created on the " + platform.toStdString() + " platform");
        return;
    }

    QString failure;
    bool failed = false;
    // The handlers only record the failure, so both exception families share one clean-up below.
    try {
        createView();
    } catch (const Standard_Failure& e) {
        failed = true;
        // An exception without text is reported by its type name, so the message never ends blank.
        failure = QString::fromUtf8(e.GetMessageString());
        if (failure.isEmpty())
            failure = QString::fromUtf8(e.DynamicType()->Name());
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (failed) {
        // The presentations go first: removing them needs the context, which releaseView drops.
        removeAllPresentations();
        releaseView();
        vortak::core::Logger::instance().error("3D view could not be started: " + failure.toStdString());
        ui::Prompter::warning(
            this, tr("3D View Error"),
            tr("The 3D view could not be started; the drawing can still be edited and saved.\n%1").arg(failure));
        return;
    }

    // The view must know its window size before setCameraView fits it.
    m_view->MustBeResized();
    m_viewProjection->updateWindowSize();
    setCameraView(0);
    // Whatever the document already holds is shown now.
    m_displayStale = true;
    triggerUpdate();
    update();
}

// Each object is built on those before it: connection, driver, viewer, view, window, context. A
// throw may leave only some handles set, and the caller must then clean up.
void CanvasWidget::createView()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        throw Standard_Failure("no X display");
    // Wraps the X connection Qt already has open, the one the window id from winId() belongs to.
    m_displayConnection = new Aspect_DisplayConnection(reinterpret_cast<Aspect_XDisplay*>(x11->display()));
    if (const GraphicDriverFactory& factory = driverFactory())
        m_graphicDriver = factory(m_displayConnection);
    else
        m_graphicDriver = new OpenGl_GraphicDriver(m_displayConnection, true);
    if (m_graphicDriver.IsNull())
        throw Standard_Failure("no graphic driver");

    m_viewer = new V3d_Viewer(m_graphicDriver);
    m_viewer->SetDefaultViewSize(1000.0);
    m_viewer->SetDefaultViewProj(V3d_Zpos);
    m_viewer->SetDefaultBackgroundColor(Quantity_Color(0.08, 0.10, 0.12, Quantity_TOC_RGB));
    m_viewer->SetDefaultLights();
    m_viewer->SetLightOn();

    m_view = m_viewer->CreateView();
    m_view->SetProj(V3d_Zpos, false);
    const Handle(Xw_Window) window = new Xw_Window(m_displayConnection, static_cast<Aspect_Drawable>(winId()));
    m_view->SetWindow(window);
    if (!window->IsMapped())
        window->Map();
    m_view->TriedronDisplay(Aspect_TOTP_LEFT_LOWER, Quantity_NOC_WHITE, 0.08, V3d_WIREFRAME);

    m_context = new AIS_InteractiveContext(m_viewer);
    m_context->SetDeviationCoefficient(0.0001);
    // In radians, about 1 degree: curves are split finely, at the cost of more triangles.
    m_context->SetDeviationAngle(0.01745);

    const char* names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        gp_XYZ d(0, 0, 0);
        // SetCoord counts from 1, so i = 0 gives (1, 0, 0): a line from X = -100000 to 100000 with
        // its label at X = 50.
        d.SetCoord(i + 1, 1.0);
        m_axisShapes[i] = new AIS_Shape(BRepBuilderAPI_MakeEdge(gp_Pnt(d * -100000.0), gp_Pnt(d * 100000.0)).Edge());
        m_axisShapes[i]->SetInfiniteState(true);
        m_axisShapes[i]->SetColor(kAxisColors[i]);
        m_axisShapes[i]->SetWidth(1.0);
        m_axisLabels[i] = new AIS_TextLabel();
        m_axisLabels[i]->SetText(TCollection_ExtendedString(names[i]));
        m_axisLabels[i]->SetPosition(gp_Pnt(d * 50.0));
        m_axisLabels[i]->SetColor(kAxisColors[i]);
        m_axisLabels[i]->SetHeight(12.0);
        m_axisLabels[i]->SetInfiniteState(true);
    }
    updateAxesVisibility();

    m_context->SetDisplayMode(AIS_Shaded, true);
    // Set before initOCCT asks for the document's display, so presentations without a setting of
    // their own draw their face edges.
    m_context->DefaultDrawer()->SetFaceBoundaryDraw(true);
    const Handle(Prs3d_LineAspect) boundary = new Prs3d_LineAspect(Quantity_NOC_BLACK, Aspect_TOL_SOLID, 1.5);
    // The context's own style objects are edited in place: dynamic is the look under the pointer,
    // selected the look of a pick. Both share one boundary aspect, so a change to it shows in
    // both.
    const Handle(Prs3d_Drawer)& hover = m_context->HighlightStyle(Prs3d_TypeOfHighlight_Dynamic);
    hover->SetColor(Quantity_Color(0.45, 0.48, 0.52, Quantity_TOC_RGB));
    hover->SetFaceBoundaryDraw(true);
    hover->SetTransparency(0.0f);
    hover->SetFaceBoundaryAspect(boundary);
    const Handle(Prs3d_Drawer)& selected = m_context->HighlightStyle(Prs3d_TypeOfHighlight_Selected);
    selected->SetColor(Quantity_NOC_CYAN);
    selected->SetFaceBoundaryDraw(true);
    selected->SetTransparency(0.0f);
    selected->SetFaceBoundaryAspect(boundary);

    // Made last, so it exists only after a complete start; initOCCT relies on that and uses it
    // unchecked.
    m_viewProjection = std::make_unique<V3dViewProjection>(m_view);
}

// Works on a partly built view too, since each handle may be null. Call removeAllPresentations
// before it.
void CanvasWidget::releaseView()
{
    m_viewProjection.reset();
    m_context.Nullify();
    if (!m_view.IsNull()) {
        // A failing removal must not stop the release, nor leave the destructor, where an escaping
        // exception would end the program.
        try {
            m_view->Remove();
        } catch (const Standard_Failure&) {
        }
    }
    m_view.Nullify();
    m_viewer.Nullify();
    m_graphicDriver.Nullify();
    m_displayConnection.Nullify();
}

void CanvasWidget::setCameraView(int view)
{
    if (m_view.IsNull())
        return;
    // 0 looks down from +Z, 1 from -Y, 2 from the corner +X -Y +Z. Any other number keeps the
    // direction but still fits and signals.
    switch (view) {
    case 0:
        m_view->SetProj(V3d_Zpos, false);
        break;
    case 1:
        m_view->SetProj(V3d_Yneg, false);
        break;
    case 2:
        m_view->SetProj(V3d_XposYnegZpos, false);
        break;
    default:
        break;
    }
    zoomToFit();
    emit viewChanged();
    update();
}

void CanvasWidget::setShadingMode(int mode)
{
    if (m_context.IsNull())
        return;
    // 0 is wireframe, 1 shaded, 2 shaded with face edges; other values change no body.
    if (mode >= 0 && mode <= 2) {
        for (ImportedSolidBody& body : getImportedSolids()) {
            if (body.aisShape.IsNull())
                continue;
            if (mode == 0) {
                m_context->SetDisplayMode(body.aisShape, AIS_WireFrame, true);
            } else {
                body.aisShape->Attributes()->SetFaceBoundaryDraw(mode == 2);
                m_context->SetDisplayMode(body.aisShape, AIS_Shaded, true);
            }
        }
    }
    update();
}

void CanvasWidget::zoomToFit()
{
    if (m_view.IsNull())
        return;
    // The infinite axes must not take part in the fit.
    const bool axes = m_axesVisible && !m_context.IsNull();
    // The erase and display calls pass false to avoid a redraw per object; the closing update()
    // paints the axes again.
    if (axes) {
        for (int i = 0; i < 3; ++i) {
            m_context->Erase(m_axisShapes[i], false);
            m_context->Erase(m_axisLabels[i], false);
        }
    }
    m_view->FitAll(kFitMargin, true);
    if (axes) {
        // Shown again, never pickable: a click on a label must reach the
        // solids and the drawing beneath it.
        for (int i = 0; i < 3; ++i) {
            m_context->Display(m_axisShapes[i], false);
            m_context->Deactivate(m_axisShapes[i]);
            m_context->Display(m_axisLabels[i], false);
            m_context->Deactivate(m_axisLabels[i]);
        }
    }
    update();
}

// setAxesVisible only stores the flag; this call applies it to the view.
void CanvasWidget::updateAxesVisibility()
{
    if (m_context.IsNull())
        return;
    for (int i = 0; i < 3; ++i) {
        const Handle(AIS_InteractiveObject) objects[2] = {m_axisShapes[i], m_axisLabels[i]};
        for (const Handle(AIS_InteractiveObject)& object : objects) {
            if (object.IsNull())
                continue;
            if (m_axesVisible) {
                // Display can activate an object for picking, so Deactivate has to come after it.
                m_context->Display(object, false);
                m_context->Deactivate(object);
            } else {
                m_context->Erase(object, false);
            }
        }
    }
    // One redraw for all lines and labels together.
    m_context->UpdateCurrentViewer();
}

// Takes ownership; passing null returns to the view's own projection. Pointers obtained earlier
// from viewProjection() may dangle after this.
void CanvasWidget::setViewProjection(std::unique_ptr<ViewProjection> projection)
{
    m_testProjection = std::move(projection);
}

const ViewProjection* CanvasWidget::viewProjection() const
{
    if (m_testProjection)
        return m_testProjection.get();
    return m_viewProjection.get();
}

double CanvasWidget::getViewScale() const
{
    const ViewProjection* projection = viewProjection();
    // Callers that divide by the scale must rule out 0 first.
    return projection ? projection->scale() : 0.0;
}
