/*
 * Turns a STEP or IGES file into free curves and display-meshed bodies. A plain read gives one
 * shape, from which the free curves are taken. A STEP file is then read a second time for its
 * product structure, and when that gives no bodies they are cut from the plain shape instead.
 * Bodies are merged and their triangles estimated before meshing starts, so an oversized model is
 * refused early. Results gather in a local object that reaches the caller in the last step, so a
 * failed or cancelled read leaves the caller's content as it was. The two test seams are
 * process-wide state.
 */
#include "canvas/stepigesreader.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QFile>
#include <QRegularExpression>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HSequenceOfExtendedString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_LayerTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include "geometry/planemapping.h"

namespace canvas {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// Atomic because the reading thread loads it while another thread may set it. Zero or less leaves
// the computed estimate in force.
std::atomic<double> estimateOverride{0.0};

// Returns a reference to the one stored hook, so the setter and the read work on the same object.
// The function object has no lock: change it while no read is running.
std::function<void()>& readStartHook()
{
    static std::function<void()> hook;
    return hook;
}

// Hands OCCT's progress to the window and its cancel back to OCCT.
class Indicator : public Message_ProgressIndicator {
public:
    // Keeps a reference, so the ReadProgress must outlive the indicator.
    explicit Indicator(ReadProgress& progress) : progress(progress) {}
    // OCCT polls this during long work and stops early on true. What it leaves may then be
    // incomplete, which is why the read checks cancelled() after its stages.
    Standard_Boolean UserBreak() override { return progress.cancelled(); }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override { progress.setFraction(GetPosition()); }

private:
    ReadProgress& progress;
};

// The triangles of one face of `area` whose surface bends at `radius`, with
// sides as long as the deflection and the angle allow.
double faceTriangles(double area, double radius, double deflection)
{
    // The chord whose arc rises by the deflection d over a radius r is about sqrt(8rd): radius 10
    // and deflection 0.1 give about 2.83.
    const double chordByDeflection = std::sqrt(8.0 * radius * deflection);
    const double chordByAngle = radius * kDisplayAngularDeflection;
    // The stricter of the two limits wins. The floor keeps the division below finite when the
    // deflection is zero.
    const double side = std::max(1e-6, std::min(chordByDeflection, chordByAngle));
    // A right triangle with two legs of this length covers side²/2, so an area of 100 with sides
    // of 2 gives 50 triangles.
    return 2.0 * area / (side * side);
}

bool finite(const gp_Pnt& p) { return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z()); }

geom::Point point(const gp_Pnt& p) { return geom::Point(p.X(), p.Y(), p.Z()); }

bool hasFace(const TopoDS_Shape& shape)
{
    return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_FACE).More();
}

// The solids of a shape; without any its shells, else its faces.
std::vector<TopoDS_Shape> bodyParts(const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Shape> parts;
    if (shape.IsNull())
        return parts;
    // Kinds are tried from the largest down and the first one found ends the search, so a solid's
    // own shells and faces are not listed again as parts.
    for (TopAbs_ShapeEnum kind : {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE}) {
        for (TopExp_Explorer it(shape, kind); it.More(); it.Next())
            parts.push_back(it.Current());
        if (!parts.empty())
            break;
    }
    return parts;
}

// Brings an angle into 0 to 2π, the upper end excluded. One correction is enough because atan2
// gives -π to π: -π/2 becomes 3π/2.
double normalizedAngle(double a)
{
    if (a < 0.0)
        a += kTwoPi;
    else if (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

// A free circle edge as a full circle or an arc on the plane its axis
// faces; model coordinates, angles in that plane's 2D frame.
geom::Entity circleEntity(const Geom_Circle& circle, double first, double last, int level)
{
    // The absolute value makes both directions of an axis count alike. Above 0.9 means within
    // about 26 degrees of X or Y, which cannot hold for both at once; a more slanted axis stays on
    // "Top".
    const gp_Dir axis = circle.Axis().Direction();
    std::string plane = "Top";
    if (std::abs(axis.X()) > 0.9)
        plane = "Right";
    else if (std::abs(axis.Y()) > 0.9)
        plane = "Front";
    const geom::Point center = point(circle.Location());
    const geom::Point normal(0, 0, 1);
    const geom::Point xDir(1, 0, 0);
    // A circle's parameter is an angle in radians, so a range within 0.01 of a full turn is a
    // closed circle. As an arc its start and end would coincide.
    if (std::abs(std::abs(last - first) - kTwoPi) < 0.01) {
        geom::Circle full(center, circle.Radius(), normal, xDir);
        full.plane = plane;
        full.level = level;
        return full;
    }
    // Angles are measured again in the plane's 2D frame, since the circle's own parameter starts
    // at its own X direction and may run the other way round there.
    const geom::Point c = geom::to2D(center, plane);
    auto angleAt = [&](double u) {
        const geom::Point p = geom::to2D(point(circle.Value(u)), plane);
        return normalizedAngle(std::atan2(p.y - c.y, p.x - c.x));
    };
    const double start = angleAt(first);
    const double end = angleAt(last);
    const double middle = angleAt((first + last) / 2.0);
    // Start and end alone fit two arcs; the middle point tells which one is meant. From 5.5 to 0.5
    // with the middle at 6.1 the arc passes zero, and middle > start makes it counterclockwise.
    // From 0.5 to 1.5 with the middle at 4.1 it is clockwise.
    const bool ccw = end > start ? (start < middle && middle < end) : (middle > start || middle < end);
    geom::Arc arc(center, circle.Radius(), start, end, ccw, normal, xDir);
    arc.plane = plane;
    arc.level = level;
    return arc;
}

// Edges that bound no face, as drawing entities; other curve kinds and
// edges without a 3D curve are skipped.
std::vector<geom::Entity> freeCurves(const TopoDS_Shape& shape, int level)
{
    std::vector<geom::Entity> entities;
    TopTools_IndexedDataMapOfShapeListOfShape faceOfEdge;
    // Maps the edges to the faces that use them; an edge with an empty list is free. An edge
    // shared within the shape is one key, so it gives one entity. Indices start at 1.
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faceOfEdge);
    for (int i = 1; i <= faceOfEdge.Extent(); ++i) {
        if (!faceOfEdge.FindFromIndex(i).IsEmpty())
            continue;
        const TopoDS_Edge& edge = TopoDS::Edge(faceOfEdge.FindKey(i));
        double first = 0.0;
        double last = 0.0;
        // This overload applies the edge's location to the curve, so the points below are already
        // in model coordinates.
        opencascade::handle<Geom_Curve> curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull() || !std::isfinite(first) || !std::isfinite(last))
            continue;
        // Trimmed curves can be nested, and the casts below recognise just the bare line or
        // circle. The basis curve keeps the same parameters, so first and last still hold.
        while (auto trimmed = opencascade::handle<Geom_TrimmedCurve>::DownCast(curve))
            curve = trimmed->BasisCurve();
        if (auto line = opencascade::handle<Geom_Line>::DownCast(curve)) {
            const gp_Pnt a = line->Value(first);
            const gp_Pnt b = line->Value(last);
            if (!finite(a) || !finite(b))
                continue;
            geom::Line entity(point(a), point(b));
            entity.plane = "Top";
            entity.level = level;
            entities.push_back(entity);
        } else if (auto circle = opencascade::handle<Geom_Circle>::DownCast(curve)) {
            if (!finite(circle->Location()) || !std::isfinite(circle->Radius()))
                continue;
            entities.push_back(circleEntity(*circle, first, last, level));
        }
    }
    return entities;
}

// The active level unless something uses it; else the first free level
// above it up to 200; else the active level after all.
int baseLevelFor(int active, const std::set<int>& used)
{
    // With active level 3 and levels 3 and 4 used, the result is 5. An active level of 200 or more
    // that is in use is returned as it is, since the loop has nothing to try.
    if (!used.count(active))
        return active;
    for (int id = active + 1; id <= 200; ++id)
        if (!used.count(id))
            return id;
    return active;
}

// A level id from a layer name: the name itself when it is a whole number,
// else its first run of digits, else the id the run gave the name. Ids
// below 1 are not levels a project keeps, so they count as no number.
int layerLevel(const QString& layer, int baseLevel, LayerLevels& layerMap)
{
    bool ok = false;
    // "12" gives 12 here. "-3" fails the range check and gives 3 from its digits below, as "Layer
    // 07b" gives 7.
    int id = layer.toInt(&ok, 10);
    if (ok && id >= 1)
        return id;
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = digits.match(layer);
    if (match.hasMatch()) {
        // A digit run too long for an int clears ok, and "0" fails the range check; both go on to
        // the name lookup.
        id = match.captured(1).toInt(&ok, 10);
        if (ok && id >= 1)
            return id;
    }
    const auto known = layerMap.find(layer);
    if (known != layerMap.end())
        return known->second;
    // With base level 5 and two names already in the map, the next new name gets 8. Storing it
    // makes later bodies on that layer land on the same level.
    id = baseLevel + static_cast<int>(layerMap.size()) + 1;
    layerMap.emplace(layer, id);
    return id;
}

// Gives an empty list when there is no layer tool or the label has no layer, which lets
// traverseXCAF fall back to the referred label.
std::vector<QString> layerNames(const opencascade::handle<XCAFDoc_LayerTool>& layerTool, const TDF_Label& label)
{
    std::vector<QString> names;
    if (layerTool.IsNull())
        return names;
    opencascade::handle<TColStd_HSequenceOfExtendedString> layers;
    if (!layerTool->GetLayers(label, layers) || layers.IsNull())
        return names;
    // OCCT sequences count from 1. The text is UTF-16 and its length is passed along, so the
    // conversion does not look for a terminator.
    for (int i = 1; i <= layers->Length(); ++i) {
        const TCollection_ExtendedString& text = layers->Value(i);
        names.push_back(QString::fromUtf16(reinterpret_cast<const char16_t*>(text.ToExtString()), text.Length()));
    }
    return names;
}

// One label of the product structure: assemblies are walked with their
// components' placements, every other label gives its solids (else shells,
// else faces) as bodies named after the label or its first layer.
void traverseXCAF(const TDF_Label& label, const gp_Trsf& parentTransform,
                  opencascade::handle<XCAFDoc_ShapeTool>& shapeTool, opencascade::handle<XCAFDoc_LayerTool>& layerTool,
                  std::vector<TopoDS_Shape>& shapes, std::vector<int>& levels, std::vector<std::string>& names,
                  int baseLevel, LayerLevels& layerMap)
{
    QString labelName;
    opencascade::handle<TDataStd_Name> nameAttribute;
    if (label.FindAttribute(TDataStd_Name::GetID(), nameAttribute)) {
        const TCollection_ExtendedString& text = nameAttribute->Get();
        labelName = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.ToExtString()), text.Length());
    }
    gp_Trsf transform = parentTransform;
    // The component's own placement stands on the right and so acts first, then the parent's.
    // Swapping the factors would misplace rotated assemblies.
    if (XCAFDoc_ShapeTool::IsComponent(label))
        transform = parentTransform * XCAFDoc_ShapeTool::GetLocation(label).Transformation();

    if (XCAFDoc_ShapeTool::IsAssembly(label)) {
        TDF_LabelSequence components;
        XCAFDoc_ShapeTool::GetComponents(label, components);
        for (int i = 1; i <= components.Length(); ++i)
            traverseXCAF(components.Value(i), transform, shapeTool, layerTool, shapes, levels, names, baseLevel,
                         layerMap);
        return;
    }

    // A component refers to a part that several components may share: the geometry comes from the
    // referred label, while name and placement come from the component.
    TDF_Label shapeLabel = label;
    if (XCAFDoc_ShapeTool::IsReference(label)) {
        TDF_Label referred;
        if (XCAFDoc_ShapeTool::GetReferredShape(label, referred))
            shapeLabel = referred;
    }
    TopoDS_Shape shape;
    if (!XCAFDoc_ShapeTool::GetShape(shapeLabel, shape) || shape.IsNull())
        return;
    // Skipped for an identity placement. The last argument copies the geometry, so a placed
    // occurrence does not share it with the part it came from.
    if (transform.Form() != gp_Identity)
        shape = BRepBuilderAPI_Transform(shape, transform, true).Shape();

    std::vector<TopoDS_Shape> parts = bodyParts(shape);
    if (parts.empty())
        parts.push_back(shape);
    // A part without faces makes no body: its edges are free curves already.
    std::vector<TopoDS_Shape> kept;
    for (const TopoDS_Shape& part : parts)
        if (hasFace(part))
            kept.push_back(part);

    // Layers set on the occurrence go before those of the part it refers to.
    std::vector<QString> layers = layerNames(layerTool, label);
    if (layers.empty() && shapeLabel != label)
        layers = layerNames(layerTool, shapeLabel);
    // The first layer alone decides the level, and below it also replaces the label's name.
    const int level = layers.empty() ? baseLevel : layerLevel(layers.front(), baseLevel, layerMap);
    QString name = labelName.isEmpty() ? QStringLiteral("Solid") : labelName;
    if (!layers.empty())
        name = layers.front();

    // Shapes, levels and names grow together, because the caller reads all three with one index.
    // Numbers count the kept parts: two on layer "Wall" become "Wall - Part 1" and "Wall - Part
    // 2".
    for (std::size_t i = 0; i < kept.size(); ++i) {
        shapes.push_back(kept[i]);
        levels.push_back(level);
        QString partName = name;
        if (kept.size() > 1)
            partName += QStringLiteral(" - Part %1").arg(i + 1);
        names.push_back(partName.toStdString());
    }
}

// The product structure of a STEP file; false when it gives no shape.
bool readStructure(const QByteArray& file, int baseLevel, LayerLevels& layerMap, std::vector<TopoDS_Shape>& shapes,
                   std::vector<int>& levels, std::vector<std::string>& names, const Message_ProgressRange& range)
{
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    reader.SetLayerMode(true);
    opencascade::handle<TDocStd_Application> application = new TDocStd_Application();
    opencascade::handle<TDocStd_Document> document;
    application->NewDocument("BinXCAF", document);
    if (reader.ReadFile(file.constData()) != IFSelect_RetDone)
        return false;
    if (!reader.Transfer(document, range))
        return false;
    opencascade::handle<XCAFDoc_ShapeTool> shapeTool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    opencascade::handle<XCAFDoc_LayerTool> layerTool = XCAFDoc_DocumentTool::LayerTool(document->Main());
    TDF_LabelSequence free;
    // Free shapes are the ones no assembly refers to. Starting from them reaches a part through
    // its assembly, with its placement, and not a second time by itself.
    shapeTool->GetFreeShapes(free);
    for (int i = 1; i <= free.Length(); ++i)
        traverseXCAF(free.Value(i), gp_Trsf(), shapeTool, layerTool, shapes, levels, names, baseLevel, layerMap);
    // The collected shapes hold their own handles to the geometry, so they stay valid after the
    // document is closed.
    application->Close(document);
    // A structure without bodies counts as a failure, which sends the caller back to the plain
    // shape.
    return !shapes.empty();
}

// Faces on one surface and edges on one curve merged; the shape as it was
// when that fails.
TopoDS_Shape merged(const TopoDS_Shape& shape)
{
    try {
        // The flags ask for edges and faces to be unified but not for B-splines to be joined.
        ShapeUpgrade_UnifySameDomain unify(shape, true, true, false);
        unify.Build();
        const TopoDS_Shape result = unify.Shape();
        return result.IsNull() ? shape : result;
    } catch (const Standard_Failure&) {
        return shape;
    }
}

} // namespace

double estimateTriangles(const TopoDS_Shape& shape, double deflection)
{
    double total = 0.0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        GProp_GProps props;
        BRepGProp::SurfaceProperties(face, props);
        const double area = std::abs(props.Mass());
        // A NaN in the total would make the later comparison with the limit false and let a model
        // of any size through.
        if (!std::isfinite(area))
            continue;
        // The adaptor is not restricted to the face's bounds, since just the surface type and
        // radius are needed.
        const BRepAdaptor_Surface surface(face, Standard_False);
        double radius = 0.0;
        switch (surface.GetType()) {
        case GeomAbs_Plane:
            // Its boundary decides: a few triangles per edge.
            for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
                total += 4.0;
            // Continues with the next face, past the curved estimate after the switch. A box with
            // 6 faces of 4 edges comes to 96.
            continue;
        case GeomAbs_Cylinder:
            radius = surface.Cylinder().Radius();
            break;
        case GeomAbs_Sphere:
            radius = surface.Sphere().Radius();
            break;
        case GeomAbs_Torus:
            // The tube's radius is the tighter bend and so sets the triangle size.
            radius = surface.Torus().MinorRadius();
            break;
        // Cones also end up here. The radius is half the diagonal of the bounding box, about 2.5
        // for a flat 3 by 4 face; an empty box gives 0 and adds nothing.
        default: {
            // A free-form face bends about as much as its own size.
            Bnd_Box box;
            BRepBndLib::Add(face, box, Standard_False);
            radius = box.IsVoid() ? 0.0 : 0.5 * std::sqrt(box.SquareExtent());
            break;
        }
        }
        if (std::isfinite(radius) && radius > 0.0)
            total += faceTriangles(area, radius, deflection);
    }
    return total;
}

// Returns the earlier hook so that a test can put it back when it is done.
std::function<void()> setReadStartHook(std::function<void()> hook)
{
    std::function<void()> previous = std::move(readStartHook());
    readStartHook() = std::move(hook);
    return previous;
}

double setTriangleEstimateOverride(double triangles)
{
    // Swaps in one atomic step, so no value set in between is lost.
    return estimateOverride.exchange(triangles);
}

bool isStepPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".step")) || lower.endsWith(QStringLiteral(".stp"));
}

bool readStepOrIges(const QString& path, int activeLevel, const std::set<int>& usedLevels,
                    const LayerLevels& knownLayers, StepIgesContent& content, ReadProgress* progress)
{
    // Stands in when the caller passes no progress, so the code below needs no null checks. A
    // refusal text written to it is lost.
    ReadProgress unwatched;
    ReadProgress& watch = progress ? *progress : unwatched;
    opencascade::handle<Indicator> indicator = new Indicator(watch);
    // The plain read reports nothing; the stages after it share the rest.
    Message_ProgressScope stages(indicator->Start(), "Import", 100);
    auto cancelled = [&]() { return watch.cancelled(); };
    if (readStartHook())
        readStartHook()();

    const bool step = isStepPath(path);
    // Must stay alive through both reads, which use its raw character pointer.
    const QByteArray file = QFile::encodeName(path);
    TopoDS_Shape shape;
    if (step) {
        STEPControl_Reader reader;
        // Reading takes no progress range, so a cancel made meanwhile is noticed here, after the
        // file has been read.
        if (reader.ReadFile(file.constData()) != IFSelect_RetDone || cancelled())
            return false;
        // The stages take 5, 25, 10, 10 and 50 of the 100 units. The range returned here is
        // dropped at once, which counts its 5 as done.
        stages.Next(5);
        reader.TransferRoots(stages.Next(25));
        shape = reader.OneShape();
    } else {
        IGESControl_Reader reader;
        if (reader.ReadFile(file.constData()) != IFSelect_RetDone || cancelled())
            return false;
        stages.Next(5);
        reader.TransferRoots(stages.Next(25));
        shape = reader.OneShape();
    }
    if (shape.IsNull() || cancelled())
        return false;

    // Everything is built here first, so the early returns below leave `content` untouched.
    StepIgesContent read;
    read.layerLevels = knownLayers;
    read.entities = freeCurves(shape, activeLevel);
    // A file with nothing but curves gets a null shape here. It then yields no bodies, yet the
    // read still succeeds with its entities.
    read.shape = hasFace(shape) ? shape : TopoDS_Shape();

    std::set<int> used = usedLevels;
    // Free curves take the active level, so bodies have to go elsewhere: with level 1 active and
    // nothing used, a file with curves puts its bodies on level 2 onwards.
    if (!read.entities.empty())
        used.insert(activeLevel);
    const int baseLevel = baseLevelFor(activeLevel, used);

    std::vector<TopoDS_Shape> shapes;
    std::vector<int> levels;
    std::vector<std::string> names;
    bool structured = false;
    if (step) {
        // The structure only adds names, layers and placements: when it
        // cannot be read, the plain shape still can.
        LayerLevels layerMap = read.layerLevels;
        try {
            // Works on a copy of the layer map, so a structure read that breaks off midway leaves
            // no new names in the result.
            structured = readStructure(file, baseLevel, layerMap, shapes, levels, names, stages.Next(10));
        } catch (...) {
            structured = false;
        }
        // A cancelled transfer also ends as not structured, so this check must come before the
        // fallback.
        if (cancelled())
            return false;
        if (structured) {
            read.layerLevels = std::move(layerMap);
        } else {
            // An exception can leave some bodies already collected; without clearing, the fallback
            // would add the same geometry again.
            shapes.clear();
            levels.clear();
            names.clear();
        }
    }
    if (!structured) {
        const std::vector<TopoDS_Shape> parts = bodyParts(read.shape);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            shapes.push_back(parts[k]);
            // Three parts with base level 4 go on levels 4, 5 and 6.
            levels.push_back(baseLevel + static_cast<int>(k));
            names.push_back("Solid " + std::to_string(k + 1));
        }
    }

    double triangles = 0.0;
    {
        // The scope needs a positive number of steps, hence at least 1 when there are no bodies.
        Message_ProgressScope merging(stages.Next(10), "Merging", double(std::max<std::size_t>(1, shapes.size())));
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (cancelled())
                return false;
            ReadSolidBody body;
            body.shape = merged(shapes[i]);
            body.level = levels[i];
            body.name = names[i];
            // Estimated on the merged shape, since that is the one meshed below, and with a
            // deflection taken from this body.
            triangles += estimateTriangles(body.shape, displayDeflection(body.shape));
            read.bodies.push_back(std::move(body));
            merging.Next();
        }
    }
    // Replaces the sum for the whole read, not the share of one body.
    if (estimateOverride.load() > 0.0)
        triangles = estimateOverride.load();
    // Refused before any triangle is made: a model this large would exhaust
    // memory long before it showed.
    if (triangles > kMaxDisplayTriangles) {
        // The number is rounded to whole millions: 35,400,000 triangles read as "about 35
        // million".
        watch.refusal = QStringLiteral("This model is too large to display at full detail (about %1 million "
                                       "triangles); it was not imported.")
                            .arg(QString::number(triangles / 1e6, 'f', 0));
        return false;
    }
    Message_ProgressScope meshing(stages.Next(50), "Meshing", double(std::max<std::size_t>(1, read.bodies.size())));
    for (std::size_t i = 0; i < read.bodies.size(); ++i) {
        if (cancelled())
            return false;
        meshForDisplay(read.bodies[i].shape, meshing.Next());
    }
    // A cancel during the last body's meshing is caught here, before a possibly incomplete mesh is
    // handed over.
    if (cancelled())
        return false;
    // The one place where the caller's content changes, after the last step that can be refused or
    // cancelled.
    content = std::move(read);
    return true;
}

} // namespace canvas
