/*
 * Measures shapes, builds small planar faces and turns kernel failures and numbers into message
 * text. The helpers share no state. An empty shape or unusable corners give an invalid box or a
 * null face, so callers have to test the result before using it.
 */
#include "cam/generation3d/shapehelpers.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <Bnd_Box.hxx>

#include <locale>
#include <sstream>

namespace cam {

ShapeBox shapeBox(const TopoDS_Shape& shape, bool optimal)
{
    ShapeBox b;
    if (shape.IsNull())
        return b;
    Bnd_Box box;
    if (optimal)
        BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
    else
        BRepBndLib::Add(shape, box, Standard_True);
    // A compound without geometry is not null yet adds nothing to the box, and Get throws on a
    // void box.
    if (box.IsVoid())
        return b;
    box.Get(b.xmin, b.ymin, b.zmin, b.xmax, b.ymax, b.zmax);
    b.valid = true;
    return b;
}

TopoDS_Face quadrilateralFace(const gp_Pnt& p1, const gp_Pnt& p2, const gp_Pnt& p3, const gp_Pnt& p4)
{
    BRepBuilderAPI_MakePolygon polygon(p1, p2, p3, p4, Standard_True);
    if (!polygon.IsDone())
        return TopoDS_Face();
    BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
    if (!face.IsDone())
        return TopoDS_Face();
    return face.Face();
}

std::string kernelText(const Standard_Failure& failure)
{
    const char* text = failure.GetMessageString();
    if (text && *text)
        return text;
    return failure.DynamicType()->Name();
}

std::string fixedText(double value, int decimals)
{
    std::ostringstream out;
    // The classic locale also leaves out digit grouping: 1234.5 with two decimals gives 1234.50.
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

} // namespace cam
