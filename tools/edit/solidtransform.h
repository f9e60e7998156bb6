#pragma once

#include <functional>
#include <string>
#include <vector>

#include <AIS_InteractiveContext.hxx>
#include <AIS_Shape.hxx>
#include <QString>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Trsf.hxx>

class CanvasWidget;

namespace edit {

// The shape moved by the transformation. A rigid move of a meshed shape
// only adds a location: the result shares the source's faces and carries its
// display mesh. Any other result is a copy of its own without a mesh (the
// kernel drops the mesh of a mirrored or scaled face). Throws what the kernel
// throws.
TopoDS_Shape transformedShape(const TopoDS_Shape& shape, const gp_Trsf& transformation);

// Runs before every body transform of a commit; a hook that throws stands for
// a kernel failure there. Returns the hook it replaces.
std::function<void()> setSolidTransformHook(std::function<void()> hook);

// A new shaded presentation of the shape with the source's look: its colour
// and material (grey 80 and aluminium when it has none), its transparency and
// face boundaries. Not displayed; null without a context.
opencascade::handle<AIS_Shape> presentationLike(const TopoDS_Shape& shape,
                                                const opencascade::handle<AIS_Shape>& source,
                                                const opencascade::handle<AIS_InteractiveContext>& context);

// Shows a presentation made by presentationLike shaded and pickable, from
// its shape's display mesh (made here when it has none), without a redraw.
void displayShaded(const opencascade::handle<AIS_InteractiveContext>& context,
                   const opencascade::handle<AIS_Shape>& shape);

// Indices of the bodies whose presentation is selected in the view,
// ascending; empty without a context.
std::vector<int> selectedSolidIndices(CanvasWidget* canvas);

// Of the indices, those naming a body, in order.
std::vector<int> validSolidIndices(CanvasWidget* canvas, const std::vector<int>& indices);

// One body to transform aside: its index and the transformation.
struct BodyTransform {
    int index;
    gp_Trsf transformation;
};
// Transforms every job's body into `shapes` (in job order) before anything
// changes; results that carry no display mesh are meshed aside, behind a
// progress dialog titled `title` with Cancel. False when cancelled, and on a
// kernel failure, which it logs and warns of.
bool transformBodies(CanvasWidget* canvas, const std::vector<BodyTransform>& jobs, std::vector<TopoDS_Shape>& shapes,
                     const QString& title);

// Drops the move preview's temporary locations of the bodies.
void resetBodyLocations(CanvasWidget* canvas, const std::vector<int>& indices);
// Gives the bodies their new shapes and presentations of the same look, as
// one list through the document (positions kept, so references follow).
// Callers took the undo snapshot.
void replaceBodies(CanvasWidget* canvas, const std::vector<int>& indices, const std::vector<TopoDS_Shape>& shapes);
// Appends a body of the shape with the source body's look.
void addBodyCopy(CanvasWidget* canvas, int source, const TopoDS_Shape& shape, int level, const std::string& name);

// The normal of a named drawing plane: Front and Back along -Y, Right and
// Left along X, every other plane along Z.
gp_Dir planeNormal(const QString& plane);

} // namespace edit
