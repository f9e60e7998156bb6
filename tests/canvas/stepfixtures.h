/*
 * Builds small CAD models in memory and writes them as STEP or IGES files, so that import tests
 * need no stored samples. Shape builders such as cube, compoundOf and filletedPlate supply
 * geometry, and the write functions put it on disk and report success as a bool. Names, layers and
 * assembly structure need the document-based writer in writeAssemblyStep; the plain writers take
 * bare shapes. The placements, names and layers chosen here are what the tests compare against, so
 * a change has to be made in both places.
 */
#pragma once

// STEP and IGES files written by the import tests themselves.

#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BSplineCurve.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_LayerTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

namespace stepfixtures {

inline TopoDS_Shape cube(double x, double y, double z, double size = 10.0)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), size, size, size).Shape();
}

// Assembly "Asm" with instances "Left" and "Right" (+30 in X) of the cube
// "Block"; "Bracket", one label of three cubes; single cubes on the layers
// "12", "Layer 7" and "Holes".
inline bool writeAssemblyStep(const QString& path)
{
    opencascade::handle<TDocStd_Application> app = new TDocStd_Application();
    opencascade::handle<TDocStd_Document> doc;
    app->NewDocument("BinXCAF", doc);
    opencascade::handle<XCAFDoc_ShapeTool> shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    opencascade::handle<XCAFDoc_LayerTool> layers = XCAFDoc_DocumentTool::LayerTool(doc->Main());

    const TDF_Label block = shapes->AddShape(cube(0, 0, 0), false);
    TDataStd_Name::Set(block, "Block");
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Asm");
    // Both components refer to the one "Block" label and differ only in location. The names go on
    // the component labels, which lets each instance have its own.
    const TDF_Label left = shapes->AddComponent(assembly, block, TopLoc_Location());
    gp_Trsf right;
    right.SetTranslation(gp_Vec(30, 0, 0));
    const TDF_Label rightLabel = shapes->AddComponent(assembly, block, TopLoc_Location(right));
    TDataStd_Name::Set(left, "Left");
    TDataStd_Name::Set(rightLabel, "Right");

    BRep_Builder builder;
    TopoDS_Compound bracket;
    builder.MakeCompound(bracket);
    for (int i = 0; i < 3; ++i)
        builder.Add(bracket, cube(15.0 * i, 40, 0));
    // The false keeps the compound as one shape on one label; by default AddShape would expand it
    // into an assembly with a component for each cube.
    TDataStd_Name::Set(shapes->AddShape(bracket, false), "Bracket");

    const char* layerNames[] = {"12", "Layer 7", "Holes"};
    for (int i = 0; i < 3; ++i) {
        const TDF_Label single = shapes->AddShape(cube(15.0 * i, 80, 0), false);
        // All three get the same name, so apart from their position only the layer distinguishes
        // them.
        TDataStd_Name::Set(single, "Cube");
        layers->SetLayer(single, TCollection_ExtendedString(layerNames[i]));
    }
    // The assembly label was created empty. This rebuilds its compound from the components added
    // since, and so has to come after them and before the transfer.
    shapes->UpdateAssemblies();

    STEPCAFControl_Writer writer;
    // The modes are read during Transfer, so they must be set before it.
    writer.SetNameMode(true);
    writer.SetLayerMode(true);
    // Nothing is written when the transfer fails, and the document is closed in either case.
    const bool ok = writer.Transfer(doc, STEPControl_AsIs) &&
                    writer.Write(QFile::encodeName(path).constData()) == IFSelect_RetDone;
    app->Close(doc);
    return ok;
}

// Solids in BRep mode, so that they read back as solids.
inline bool writeIges(const QString& path, const std::vector<TopoDS_Shape>& shapes)
{
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 1);
    for (const TopoDS_Shape& shape : shapes)
        writer.AddShape(shape);
    writer.ComputeModel();
    return writer.Write(QFile::encodeName(path).constData());
}

// Works without a document, so the file carries no names or layers set by the caller.
inline bool writeStep(const QString& path, const TopoDS_Shape& shape)
{
    STEPControl_Writer writer;
    return writer.Transfer(shape, STEPControl_AsIs) == IFSelect_RetDone &&
           writer.Write(QFile::encodeName(path).constData()) == IFSelect_RetDone;
}

// A 3/4 turn about the X axis (centre (0, 0, 20), radius 5).
inline TopoDS_Edge threeQuarterArc()
{
    // Only the normal is given, so gp_Ax2 picks the direction of angle 0 itself. Callers can rely
    // on centre, radius and sweep, but not on where the arc starts.
    return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 20), gp::DX()), 5), 0, 1.5 * M_PI);
}

inline TopoDS_Edge bsplineEdge()
{
    // The array runs from 1 to 4. The points swing to both sides of the X axis, so the curve
    // cannot pass for a line or an arc.
    TColgp_Array1OfPnt points(1, 4);
    points.SetValue(1, gp_Pnt(0, 0, 0));
    points.SetValue(2, gp_Pnt(10, 5, 0));
    points.SetValue(3, gp_Pnt(20, -5, 0));
    points.SetValue(4, gp_Pnt(30, 0, 0));
    return BRepBuilderAPI_MakeEdge(GeomAPI_PointsToBSpline(points).Curve());
}

inline TopoDS_Compound compoundOf(const std::vector<TopoDS_Shape>& shapes)
{
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& shape : shapes)
        builder.Add(compound, shape);
    return compound;
}

// The first half of a good file.
// A plate 10 m square and 200 mm thick with 200 through holes of 200 mm,
// both their edges rounded by 50 mm. Meshed at a hundredth of a millimetre
// its fillets alone would need some ten million triangles.
inline TopoDS_Shape filletedPlate()
{
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(10000, 10000, 200).Shape();
    TopoDS_Compound holes;
    BRep_Builder builder;
    builder.MakeCompound(holes);
    // Centres run from 250 to 9750 in X and 500 to 9500 in Y. Holes 500 apart with radius 100
    // leave 300 between them, enough for two 50 mm fillets. The cylinders reach from z = -10 to
    // 210, past both faces of the plate, so that no end face coincides with one.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j)
            builder.Add(holes, BRepPrimAPI_MakeCylinder(
                                   gp_Ax2(gp_Pnt(250 + 500 * i, 500 + 1000 * j, -10), gp::DZ()), 100, 220)
                                   .Shape());
    const TopoDS_Shape drilled = BRepAlgoAPI_Cut(plate, holes).Shape();
    BRepFilletAPI_MakeFillet fillet(drilled);
    for (TopExp_Explorer it(drilled, TopAbs_EDGE); it.More(); it.Next()) {
        // Only the rims of the holes are circles; the plate's own edges and the seams of the holes
        // are straight and stay sharp.
        const BRepAdaptor_Curve curve(TopoDS::Edge(it.Current()));
        if (curve.GetType() == GeomAbs_Circle)
            fillet.Add(50, TopoDS::Edge(it.Current()));
    }
    return fillet.Shape();
}

// Cuts at half the byte count, rounded down: 101 bytes leave 50. If the source cannot be opened,
// the target is not touched. The output is flushed when the QFile goes out of scope, so the copy
// is ready once the function has returned.
inline bool writeTruncated(const QString& source, const QString& path)
{
    QFile in(source);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    return out.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
}

} // namespace stepfixtures
