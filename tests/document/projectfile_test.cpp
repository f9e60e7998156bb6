/*
 * Puts whole projects through saveToFile and loadFromFile and holds the outcome against the bytes
 * on disk, the reopened document and the level manager. A typical test builds a document, saves
 * it, may edit or damage the text, and loads it into another document; several save again, because
 * an equal second file shows that the load kept what the first one stored. fillProject supplies a
 * document with entities, solids, a workpiece, an operation, a tool and levels, while other tests
 * set only the part they are about. Levels belong to the process and not to a document: a save
 * writes the manager's current levels and a load replaces them, so the order in which a test
 * touches its documents matters.
 */
#include "document/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>

#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "document/brepdata.h"
#include "document/levelsmanager.h"

using core::CadCamDocument;

namespace {

// A null shape is allowed here; the test of null bodies needs one that has a name but no geometry.
ImportedSolidBody body(const TopoDS_Shape& shape, const char* name, int level = 1)
{
    ImportedSolidBody b;
    b.shape = shape;
    b.name = name;
    b.level = level;
    return b;
}

// A block 30 by 20 by 10 with its low corner at x, so it covers X from x to x + 30. The stock test
// reads its origin and length from these numbers.
TopoDS_Shape box(double x = 0.0)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 30, 20, 10).Shape();
}

// A single face at Z 15, above the block's top at Z 10. It is no solid, so it shows whether bodies
// that are only a face keep their shape type.
TopoDS_Shape sheet()
{
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 15), gp_Dir(0, 0, 1)), 0, 5, 0, 5).Face();
}

// EXPECT, not ASSERT, as the function returns a value. If the file cannot be opened the result is
// empty and the comparison that follows fails too.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QJsonObject readRoot(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Opening for writing only truncates, so old content is replaced, and the file is closed on
// return, before a load can read it. The ASSERT ends this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

// Key-by-key comparison that names the first differing path.
void expectSameJson(const QJsonValue& a, const QJsonValue& b, const std::string& where = "root")
{
    // Types are compared first because toObject() and toArray() give empty values for other types,
    // so two different values could pass as equal. A fatal failure here leaves only this call; the
    // caller goes on with the next key or entry.
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.isObject()) {
        const QJsonObject oa = a.toObject(), ob = b.toObject();
        // keys() is sorted, so equal lists mean that neither side has a key the other lacks, and
        // the loop over one side is enough.
        ASSERT_EQ(oa.keys(), ob.keys()) << where;
        for (const QString& k : oa.keys())
            expectSameJson(oa.value(k), ob.value(k), where + "." + k.toStdString());
    } else if (a.isArray()) {
        const QJsonArray aa = a.toArray(), ab = b.toArray();
        ASSERT_EQ(aa.size(), ab.size()) << where;
        for (int i = 0; i < aa.size(); ++i)
            expectSameJson(aa[i], ab[i], where + "[" + std::to_string(i) + "]");
    } else {
        // Numbers are compared exactly, without a tolerance.
        EXPECT_EQ(a, b) << where;
    }
}

class ProjectFile : public ::testing::Test {
protected:
    // Levels of an earlier test would still be in the manager. Tests here count the levels and
    // expect level 1 to be active in a new project, so each starts from the reset state.
    void SetUp() override { geom::LevelsManager::instance()->reset(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// The order matters to callers: fillProject takes index 1 as the line, and a test reads index 4 as
// the dimension. Add new kinds at the end.
std::vector<geom::Entity> oneOfEach()
{
    // The label holds characters that take two bytes in UTF-8, so a wrong text encoding in either
    // direction shows up.
    geom::Dimension dim(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(30, 0, 0), geom::Point(15, -5, 0), 30.0,
                        "\xC3\x98 30 \xC2\xB0");
    geom::Spline spline;
    spline.controlPoints = {geom::Point(0, 0, 0), geom::Point(1, 1, 0), geom::Point(2, 0, 0)};
    spline.knots = {0, 1};
    spline.multiplicities = {3, 3};
    // The numbers must fit each other: three control points and degree 2 need 3 + 2 + 1 = 6 knots
    // counted with multiplicity, which is 3 + 3.
    spline.degree = 2;
    geom::Point p(1, 2, 3);
    // Not the default level, and one that fillProject creates, so the point's level number has to
    // be stored with it.
    p.level = 3;
    return {p,
            geom::Line(geom::Point(0, 0, 0), geom::Point(30, 0, 0)),
            geom::Circle(geom::Point(5, 5, 0), 2.5, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
            geom::Arc(geom::Point(0, 0, 0), 3, 0.1, 2.2, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0)),
            dim,
            spline,
            geom::Ellipse(geom::Point(1, 1, 0), 4, 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0))};
}

// Besides the document this changes the shared level manager. It leaves the document modified,
// which the tests of refused loads use to tell an untouched document from a reloaded one.
void fillProject(CadCamDocument& doc)
{
    auto* levels = geom::LevelsManager::instance();
    levels->addLevel(3, "Fixtures");
    // A hidden level and an active level other than 1 are both unlike a new project, so leaving
    // them out of the file would be noticed.
    levels->setLevelVisible(3, false);
    levels->addLevel(4, "Clamps");
    levels->setLevelActive(4);

    doc.setEntities(oneOfEach());
    doc.setSolids({body(box(), "Box", 1), body(sheet(), "Sheet", 3)});
    // The solids must be set first: the workpiece takes its shapes from the document's own bodies,
    // together with their indices, 0 for the part and 1 for the check body.
    cam::WorkpieceManager wp;
    wp.setPartShape(doc.getSolids()[0].shape, 0, QStringLiteral("Box"));
    wp.addCheckShape(doc.getSolids()[1].shape, 1);
    doc.setWorkpiece(wp);

    auto contour = std::make_shared<cam::ContourOperation>();
    contour->name = QStringLiteral("Outline");
    contour->toolId = QStringLiteral("doc-tool");
    // std::get throws if index 1 is no longer the line, so a changed order in oneOfEach() fails at
    // once.
    contour->geometry.push_back(std::get<geom::Line>(oneOfEach()[1]));
    geom::GeometryChain chain;
    chain.elements.push_back({contour->geometry.front(), false});
    contour->chains.push_back(chain);
    // Twenty moves: the first is a rapid, and those at 4, 9, 14 and 19 are arcs. Move 4 ends at
    // (6, 0.4, -1/3) with its centre at (4, 1, -1/3). Values such as 0.1 * i and -1/3 have no
    // short exact decimal form, so a writer that rounds would change them.
    for (int i = 0; i < 20; ++i) {
        cam::ToolpathMove m;
        m.position = geom::Point(i * 1.5, 0.1 * i, -1.0 / 3.0);
        m.rapid = i == 0;
        m.isArc = i % 5 == 4;
        m.isCW = m.isArc;
        m.center = m.isArc ? geom::Point(i, 1, -1.0 / 3.0) : geom::Point(0, 0, 0);
        contour->toolpath.push_back(m);
    }
    // Together with the moves this makes the operation count as up to date. The tests expect it to
    // be so after a reload as well.
    contour->isDirty = false;
    doc.setOperations({contour});
    auto tool = cam::createTool(cam::ToolType::EndMill);
    // The same id as the contour's toolId, so the operation's tool is found among the document's
    // own tools.
    tool->id = QStringLiteral("doc-tool");
    tool->diameter = 6.0;
    doc.setDocumentTools({tool});
    doc.setSetupSheetDetails(QJsonObject{{"program", "O1234"}, {"notes", "Spannen \xC3\xBC"}});
}

} // namespace

TEST_F(ProjectFile, SaveLoadSaveIsIdentical)
{
    CadCamDocument doc;
    fillProject(doc);
    const QString first = path("first.zorpa");
    ASSERT_TRUE(doc.saveToFile(first));
    // A successful save clears the modified state and takes over the path; the read-only folder
    // test checks that a failed one does neither.
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.getFilePath(), first);

    CadCamDocument loaded;
    // The spy has to be connected before the load, or it would miss the signal.
    QSignalSpy loadedSpy(&loaded, &CadCamDocument::documentLoaded);
    ASSERT_TRUE(loaded.loadFromFile(first));
    EXPECT_EQ(loadedSpy.count(), 1);
    EXPECT_FALSE(loaded.isModified());
    // Loading must not be something the user can undo.
    EXPECT_EQ(loaded.getUndoStack()->count(), 0);
    ASSERT_EQ(loaded.getSolids().size(), 2u);
    EXPECT_EQ(loaded.getSolids()[1].shape.ShapeType(), TopAbs_FACE);
    EXPECT_EQ(loaded.getSolids()[1].level, 3);
    EXPECT_EQ(loaded.getSolids()[1].name, "Sheet");
    EXPECT_EQ(loaded.getWorkpiece().getPartSolidIndices(), std::vector<int>{0});
    // IsSame compares the underlying shape and its location, not the geometry. The part must
    // therefore be the reopened body itself and not a second copy read from the file.
    EXPECT_TRUE(loaded.getWorkpiece().getPartShape().IsSame(loaded.getSolids()[0].shape));
    EXPECT_EQ(loaded.getWorkpiece().getCheckSolidIndices(), std::vector<int>{1});
    EXPECT_EQ(loaded.getWorkpiece().getCheckShapes().size(), 1u);
    const auto* levels = geom::LevelsManager::instance();
    EXPECT_EQ(levels->activeLevel(), 4);
    EXPECT_FALSE(levels->isLevelVisible(3));
    ASSERT_EQ(loaded.getOperations().size(), 1u);
    EXPECT_EQ(loaded.getOperations()[0]->toolpath.size(), 20u);
    EXPECT_FALSE(loaded.getOperations()[0]->isDirty);
    EXPECT_EQ(std::get<geom::Dimension>(loaded.getEntities()[4]).label, "\xC3\x98 30 \xC2\xB0");

    const QString second = path("second.zorpa");
    ASSERT_TRUE(loaded.saveToFile(second));
    // Compared value by value, which names the path of a difference; the next test compares the
    // bytes.
    expectSameJson(readRoot(first), readRoot(second));
}

TEST_F(ProjectFile, SaveLoadSaveGivesTheSameBytesAndReadsOlderLayouts)
{
    CadCamDocument doc;
    fillProject(doc);
    const QString first = path("first.zorpa");
    ASSERT_TRUE(doc.saveToFile(first));
    // The moves stand one per line; the rest is the toolkit's indented form.
    const QByteArray bytes = readFile(first);
    // A move stands 16 spaces in, one step of four below its "toolpath" key at 12, with sorted
    // keys and no spaces between them. These checks fix the layout, so a change of indentation has
    // to be made here too.
    EXPECT_TRUE(bytes.contains("\n                {\"compEnd\":false,\"compStart\":false,\"isArc\":false,"));
    EXPECT_TRUE(bytes.contains("\n            \"toolpath\": [\n                {"));
    EXPECT_TRUE(bytes.contains("\n            \"brepData\": \""));
    // The file must still be plain JSON for a general parser, which has to find the same 20 moves.
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object().value("cam").toArray().at(0).toObject().value("toolpath")
                  .toArray().size(),
              20);

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(first));
    const QString second = path("second.zorpa");
    ASSERT_TRUE(loaded.saveToFile(second));
    EXPECT_EQ(readFile(second), bytes);

    // A file of the toolkit's own layout, one value per line, reads the same.
    const QString older = path("older.zorpa");
    // Parsing and writing with Qt spreads each move over several lines, while the values stay the
    // same.
    writeFile(older, QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Indented));
    CadCamDocument old;
    ASSERT_TRUE(old.loadFromFile(older));
    // Compared with == because the coordinates must come back as the same doubles, not merely
    // close ones.
    const auto& a = doc.getOperations()[0]->toolpath;
    const auto& b = old.getOperations()[0]->toolpath;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].position.x == b[i].position.x && a[i].position.y == b[i].position.y &&
                    a[i].position.z == b[i].position.z && a[i].isArc == b[i].isArc && a[i].rapid == b[i].rapid &&
                    a[i].isCW == b[i].isCW && a[i].center.x == b[i].center.x)
            << i;
    }
    EXPECT_TRUE(old.getWorkpiece().getPartShape().IsSame(old.getSolids()[0].shape));
    ASSERT_TRUE(old.saveToFile(path("third.zorpa")));
    // Loading the other layout and saving it gives the usual layout again, byte for byte.
    EXPECT_EQ(readFile(path("third.zorpa")), bytes);
}

// The sphere's centre mixes a value without a finite decimal form, a tiny one and a large one, so
// long, small and large numbers all pass through the formatting.
TEST_F(ProjectFile, MeshedSolidsAreSavedAsTheirExactText)
{
    // The meshes are written by our own number formatting: the file must hold
    // the solids' exact text, through the escaping and the splice.
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(gp_Pnt(1.0 / 3.0, -2.5e-7, 1e6), 12.75).Shape();
    const TopoDS_Shape block = box(-1e-3);
    // Meshing stores the triangles in the shape itself, even through a const handle, so it must
    // happen before the bodies are saved. The fine deflection on the sphere gives many nodes,
    // while the block needs few.
    BRepMesh_IncrementalMesh(sphere, 0.01);
    BRepMesh_IncrementalMesh(block, 0.5);
    CadCamDocument doc;
    doc.setSolids({body(sphere, "Sphere"), body(block, "Box", 2)});
    const QString first = path("meshed.zorpa");
    ASSERT_TRUE(doc.saveToFile(first));

    const QJsonArray solids = readRoot(first).value("solids").toArray();
    ASSERT_EQ(solids.size(), 2);
    const TopoDS_Shape shapes[] = {sphere, block};
    // The string taken from the parsed JSON must equal the BRep text of the shape in memory, which
    // proves that escaping and parsing cancel out.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(solids.at(i).toObject().value("brepData").toString().toStdString(), core::shapeToBrepBytes(shapes[i]))
            << i;
    }

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(first));
    ASSERT_TRUE(loaded.saveToFile(path("again.zorpa")));
    EXPECT_EQ(readFile(path("again.zorpa")), readFile(first));
}

namespace {

// The numbers a body's shapes carry besides their curves and surfaces, named,
// in the shapes' order: vertex points and tolerances, edge ranges, and the
// faces' mesh nodes. Generators mesh and section the body from these.
std::vector<std::pair<std::string, double>> shapeNumbers(const TopoDS_Shape& shape)
{
    std::vector<std::pair<std::string, double>> numbers;
    // The map holds each distinct sub-shape once and counts from 1. The same topology gives the
    // same order, so the lists of two bodies can be compared entry by entry.
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, shapes);
    for (int i = 1; i <= shapes.Extent(); ++i) {
        const std::string at = std::to_string(i);
        const TopoDS_Shape& s = shapes(i);
        if (s.ShapeType() == TopAbs_VERTEX) {
            const TopoDS_Vertex& v = TopoDS::Vertex(s);
            const gp_Pnt p = BRep_Tool::Pnt(v);
            numbers.insert(numbers.end(), {{"vertex " + at + " x", p.X()},
                                           {"vertex " + at + " y", p.Y()},
                                           {"vertex " + at + " z", p.Z()},
                                           {"vertex " + at + " tolerance", BRep_Tool::Tolerance(v)}});
        } else if (s.ShapeType() == TopAbs_EDGE) {
            double first = 0.0, last = 0.0;
            BRep_Tool::Range(TopoDS::Edge(s), first, last);
            numbers.insert(numbers.end(), {{"edge " + at + " start", first}, {"edge " + at + " end", last}});
        } else if (s.ShapeType() == TopAbs_FACE) {
            // The triangulation comes with a location that is not applied to the nodes, so the
            // numbers compared are those stored in the face's own frame.
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(s), location);
            // A face without a mesh has a null handle; the test in the loop condition skips it.
            // Nodes count from 1.
            for (int n = 1; !mesh.IsNull() && n <= mesh->NbNodes(); ++n) {
                const gp_Pnt p = mesh->Node(n);
                const std::string node = "face " + at + " node " + std::to_string(n);
                numbers.insert(numbers.end(), {{node + " x", p.X()}, {node + " y", p.Y()}, {node + " z", p.Z()}});
            }
        }
    }
    return numbers;
}

} // namespace

TEST_F(ProjectFile, ReopenedSolidsAreTheSolidsSaved)
{
    // A pin standing in a plate, two bodies meshed for display as an import
    // leaves them; off-round sizes need more than 15 digits. A generator
    // working on the reopened bodies must see the very same numbers, or its
    // toolpath moves.
    const gp_Ax2 axis(gp_Pnt(17.1, 13.7, 2.0), gp_Dir(0, 0, 1));
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(axis, 4.3, 16.0).Shape();
    // The pin reaches from Z 2 to 18 and the plate from Z 0 to 8, so the cut leaves a blind hole 6
    // deep with the pin standing 10 above the plate.
    const TopoDS_Shape plate = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40.0, 30.0, 8.0).Shape(), pin).Shape();
    // Meshed after the cut, because the cut makes a new shape. The linear deflection of 0.05 is
    // absolute, not relative to edge size, and the angular limit is 0.5 radians.
    BRepMesh_IncrementalMesh(plate, 0.05, Standard_False, 0.5);
    BRepMesh_IncrementalMesh(pin, 0.05, Standard_False, 0.5);
    CadCamDocument doc;
    doc.setSolids({body(plate, "Plate"), body(pin, "Pin", 2)});
    const QString saved = path("pin.zorpa");
    ASSERT_TRUE(doc.saveToFile(saved));

    CadCamDocument reopened;
    ASSERT_TRUE(reopened.loadFromFile(saved));
    ASSERT_EQ(reopened.getSolids().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(doc.getSolids()[i].name);
        // The bodies in the first document serve as the reference: saving must not have altered
        // them, and the reopened ones must give the same list.
        const auto before = shapeNumbers(doc.getSolids()[i].shape);
        const auto after = shapeNumbers(reopened.getSolids()[i].shape);
        ASSERT_EQ(after.size(), before.size());
        // Keeps the comparison from passing on short lists, for example if the meshes were missing
        // on both sides.
        ASSERT_GT(before.size(), 100u);
        std::size_t changed = 0;
        for (std::size_t k = 0; k < before.size(); ++k) {
            // Numbers can be compared only if both belong to the same vertex, edge or node, so the
            // names must agree first.
            ASSERT_EQ(after[k].first, before[k].first);
            // Only the first difference is printed in full, since changed++ is 0 just once, while
            // the count goes on. Seventeen significant digits tell any two different doubles
            // apart.
            if (after[k].second != before[k].second && changed++ == 0)
                ADD_FAILURE() << before[k].first << " was " << QString::number(before[k].second, 'g', 17).toStdString()
                              << ", reopened " << QString::number(after[k].second, 'g', 17).toStdString();
        }
        EXPECT_EQ(changed, 0u) << "of " << before.size() << " numbers";
    }
}

TEST_F(ProjectFile, DamagedMovesOrSolidsAreRefusedAsBefore)
{
    CadCamDocument doc;
    fillProject(doc);
    const QString good = path("good.zorpa");
    ASSERT_TRUE(doc.saveToFile(good));
    const QByteArray bytes = readFile(good);
    // "from" is the text to find and "to" its replacement. The two BRep rows are handled by name
    // in the loop and do not use "to", so renaming a row changes what is done to it.
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        const char* message;
    };
    const char* const notProject = "This is not a valid Lumora project.";
    // The first row cuts the last letter off a literal true along with its comma, and the second
    // doubles a comma. Both sit inside the moves, so the error must be found there and not only in
    // the surrounding JSON.
    const Case cases[] = {
        {"cut move array", ",\"r\":true,", ",\"r\":tru", notProject},
        {"stray comma", "\"compEnd\":false,", "\"compEnd\":false,,", notProject},
        {"unclosed BRep", "\"brepData\": \"", "", notProject},
        {"unreadable BRep", "\"brepData\": \"", "", "This project contains unreadable solid geometry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = bytes;
        // Each row starts from the good bytes again, so damage does not add up. If the writer's
        // layout changes and the text is not found, the next check stops the test instead of
        // letting it load an undamaged file.
        const qsizetype at = text.indexOf(c.from);
        ASSERT_GE(at, 0);
        if (std::string(c.what) == "unclosed BRep") {
            // Cuts the file 200 bytes after the start of the key, inside the BRep text, so the
            // string is never closed.
            text.truncate(at + 200);
        } else if (std::string(c.what) == "unreadable BRep") {
            const qsizetype begin = at + static_cast<qsizetype>(std::strlen(c.from));
            // Replaces the string's content up to its closing quote. The JSON stays valid and only
            // the geometry cannot be read, hence the different message.
            text.replace(begin, text.indexOf('"', begin) - begin, "no solid here");
        } else {
            text.replace(at, static_cast<qsizetype>(std::strlen(c.from)), c.to);
        }
        const QString damaged = path("damaged.zorpa");
        writeFile(damaged, text);
        QString error;
        // The check without a document and the real load must both refuse the file; the exact
        // message is tested on the first.
        EXPECT_FALSE(CadCamDocument::validateProjectFile(damaged, &error));
        EXPECT_EQ(error.toStdString(), c.message);
        CadCamDocument open;
        // The open document has content of its own, so a load that cleared it before failing would
        // be seen in the counts below.
        fillProject(open);
        EXPECT_FALSE(open.loadFromFile(damaged));
        EXPECT_EQ(open.getOperations()[0]->toolpath.size(), 20u);
        EXPECT_EQ(open.getSolids().size(), 2u);
        // The damaged file holds the same number of moves and solids, so the counts alone could
        // not show a partial load. A completed load would have cleared the modified state.
        EXPECT_TRUE(open.isModified());
    }
}

TEST_F(ProjectFile, NewProjectWritesTheTenRootKeys)
{
    CadCamDocument doc;
    ASSERT_TRUE(doc.saveToFile(path("empty.zorpa")));
    const QByteArray text = readFile(path("empty.zorpa"));
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    // The key list is alphabetical because QJsonObject sorts its keys, whatever the order in which
    // they were inserted. A new root key has to be added here in its sorted place.
    EXPECT_EQ(root.keys(), (QStringList{"activeLevel", "cam", "entities", "levels", "projectFormatVersion",
                                        "setupSheetDetails", "solids", "stock", "tools", "workpiece"}));
    EXPECT_EQ(root.value("projectFormatVersion"), QJsonValue(1));
    EXPECT_EQ(root.value("activeLevel"), QJsonValue(1));
    EXPECT_EQ(root.value("levels").toArray(),
              (QJsonArray{QJsonObject{{"id", 1}, {"name", "Level 1"}, {"visible", true}}}));
    for (const char* key : {"entities", "solids", "cam", "tools"})
        EXPECT_EQ(root.value(key).toArray(), QJsonArray()) << key;
    EXPECT_EQ(root.value("setupSheetDetails").toObject(), QJsonObject());
    // The origin's Z is the bottom of the stock: -20 plus a zLength of 20 puts the top at Z 0. The
    // solidLevelId of -1 stands for no chosen solid.
    const QJsonObject expectedStock{{"method", 0},         {"xLength", 100},     {"yLength", 100},
                                    {"zLength", 20},       {"diameter", 100},    {"offsetXPlus", 0},
                                    {"offsetXMinus", 0},   {"offsetYPlus", 0},   {"offsetYMinus", 0},
                                    {"offsetZPlus", 0},    {"offsetZMinus", 0},  {"offsetDiameter", 0},
                                    {"offsetLength", 0},   {"xOrigin", 0},       {"yOrigin", 0},
                                    {"zOrigin", -20},        {"solidLevelId", -1}, {"isVisible", false}};
    EXPECT_EQ(root.value("stock").toObject(), expectedStock);
    // Indented with four spaces, keys sorted.
    EXPECT_TRUE(text.startsWith("{\n    \"activeLevel\": 1,\n"));
}

TEST_F(ProjectFile, ReadOnlyFolderLeavesTheOldFile)
{
    const QString folder = path("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/p.zorpa";
    writeFile(file, "old content");
    // Only the folder is locked, while the file itself stays writable. The save must then fail as
    // a whole and not fall back to writing over the old file in place.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Folder permissions do not bind an administrator: make the folder
    // immutable instead where that is possible.
    bool immutable = false;
    // Still writable after its write permission was taken away means that permissions do not hold
    // for this user, so the immutable attribute is tried.
    if (QFileInfo(folder).isWritable())
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
    CadCamDocument doc;
    doc.addEntity(geom::Point(1, 1, 1));
    // The result is kept and judged only after the folder is unlocked. A check that left the test
    // before that would leave a folder that cannot be removed.
    const bool saved = doc.saveToFile(file);
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A save that worked although nothing could lock the folder says nothing, so the test is
    // skipped. If the folder was immutable, the check below must fail instead.
    if (saved && !immutable)
        GTEST_SKIP() << "cannot make a folder read-only for this user";
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(file), "old content");
    EXPECT_TRUE(doc.isModified());
    // A failed save must not make the document point at a file it did not write.
    EXPECT_TRUE(doc.getFilePath().isEmpty());
}

TEST_F(ProjectFile, LegacyFileIsBackedUpOnceOnItsFirstSave)
{
    const QString file = path("legacy.zorpa");
    // The missing "projectFormatVersion" is what marks this file as an older one.
    const QByteArray legacy = R"({"entities":[{"type":"point","x":1,"y":2,"z":3,"level":1,"plane":"top"}]})";
    writeFile(file, legacy);
    {
        CadCamDocument first;
        ASSERT_TRUE(first.loadFromFile(file));
        ASSERT_TRUE(first.saveToFile(file));
        EXPECT_EQ(readFile(file + ".pre-v1.bak"), legacy);
        // The first save has already put the current format on disk, so the second finds nothing
        // old to keep and makes no further backup.
        ASSERT_TRUE(first.saveToFile(file));
        EXPECT_FALSE(QFileInfo::exists(file + ".pre-v1.bak.2"));
    }
    // With backups there already, the first free number is taken.
    writeFile(file, legacy);
    writeFile(file + ".pre-v1.bak", "older backup");
    CadCamDocument doc;
    ASSERT_TRUE(doc.loadFromFile(file));
    ASSERT_TRUE(doc.saveToFile(file));
    EXPECT_EQ(readFile(file + ".pre-v1.bak"), "older backup");
    // Numbering goes from ".bak" straight to ".bak.2", and the backup that was already there keeps
    // its content.
    EXPECT_EQ(readFile(file + ".pre-v1.bak.2"), legacy);
    ASSERT_TRUE(doc.saveToFile(file));
    EXPECT_FALSE(QFileInfo::exists(file + ".pre-v1.bak.3"));
    EXPECT_EQ(readRoot(file).value("projectFormatVersion").toInt(), 1);

    // Another spelling of the path is another file here; no file, no backup.
    CadCamDocument other;
    // The file is loaded under one name and saved under another that differs only in case. Nothing
    // stands at the target, so there is nothing to back up there.
    const QString upper = path("Upper.zorpa");
    writeFile(upper, legacy);
    ASSERT_TRUE(other.loadFromFile(upper));
    ASSERT_TRUE(other.saveToFile(path("upper.zorpa")));
    EXPECT_FALSE(QFileInfo::exists(path("upper.zorpa.pre-v1.bak")));
    CadCamDocument gone;
    const QString vanished = path("vanished.zorpa");
    writeFile(vanished, legacy);
    ASSERT_TRUE(gone.loadFromFile(vanished));
    // The old file disappears between load and save. The save must still succeed, although it has
    // no content to copy.
    QFile::remove(vanished);
    ASSERT_TRUE(gone.saveToFile(vanished));
    EXPECT_FALSE(QFileInfo::exists(vanished + ".pre-v1.bak"));
}

TEST_F(ProjectFile, LevelsAboveTwoHundredAreSaved)
{
    auto* levels = geom::LevelsManager::instance();
    // Level 0 is in the manager but is not written, while 250 is. Level 1 in the expected list
    // comes from the reset state.
    levels->addLevel(0, "zero");
    levels->addLevel(250, "DXF layer");
    CadCamDocument doc;
    ASSERT_TRUE(doc.saveToFile(path("levels.zorpa")));
    QList<int> ids;
    for (const QJsonValue& v : readRoot(path("levels.zorpa")).value("levels").toArray())
        ids.append(v.toObject().value("id").toInt());
    EXPECT_EQ(ids, (QList<int>{1, 250}));
}

TEST_F(ProjectFile, LevelsOfTheFileReplaceTheOpenOnes)
{
    const QString file = path("lv.zorpa");
    // Three entries, each with something special: level 1 is hidden, level 3 does not say whether
    // it is visible, and the last has no id. That last one becomes level 0 and sorts first, which
    // puts "Base" at index 1.
    writeFile(file, R"({"entities":[],"levels":[{"id":1,"name":"Base","visible":false},{"id":3,"name":"Three"},
        {"name":"no id","visible":true}],"activeLevel":3})");
    CadCamDocument doc;
    ASSERT_TRUE(doc.loadFromFile(file));
    const auto& l = geom::LevelsManager::instance()->getLevels();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].id, 0);
    EXPECT_EQ(l[1].name, "Base");
    EXPECT_FALSE(l[1].visible);
    EXPECT_TRUE(l[2].visible); // made active, so shown
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 3);

    // The same document loads again, so "Base" and "Three" must be gone. The active level 9 is not
    // in the file and falls back to 1, and level 1 exists under its standard name although the
    // file lists only level 5.
    writeFile(file, R"({"entities":[],"levels":[{"id":5,"name":"Five","visible":true}],"activeLevel":9})");
    ASSERT_TRUE(doc.loadFromFile(file));
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 1);
    EXPECT_EQ(geom::LevelsManager::instance()->getLevels()[0].name, "Level 1");
}

TEST_F(ProjectFile, NullBodiesAreSkippedAndReferencesFollowTheRest)
{
    CadCamDocument doc;
    // The empty body in the middle is not written, so "A" stays 0 and "C" moves from 2 to 1 in the
    // file. Each stored solid index has to follow that shift.
    doc.setSolids({body(box(0), "A"), body(TopoDS_Shape(), "empty"), body(box(50), "C")});
    cam::WorkpieceManager wp;
    wp.setPartShape(doc.getSolids()[2].shape, 2, QStringLiteral("C"));
    wp.addCheckShape(doc.getSolids()[0].shape, 0);
    doc.setWorkpiece(wp);
    auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
    // One reference of each kind: {2, 4} becomes {1, 4}, {1, 0} points at the empty body and is
    // dropped, and {0, 1} stays. Face numbers do not change.
    zlevel->selectedFaceIndices = {{2, 4}, {1, 0}, {0, 1}};
    zlevel->protectionSheetIndices = {{2, 0}};
    zlevel->targetSolidIndex = 2;
    doc.setOperations({zlevel});
    ASSERT_TRUE(doc.saveToFile(path("nulls.zorpa")));
    const QJsonObject record = readRoot(path("nulls.zorpa")).value("cam").toArray()[0].toObject();
    EXPECT_EQ(record.value("targetSolidIndex").toInt(), 1);
    const QJsonArray refs = record.value("selectedFaceIndices").toArray();
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs[0].toObject(), (QJsonObject{{"solid", 1}, {"face", 4}}));
    EXPECT_EQ(refs[1].toObject(), (QJsonObject{{"solid", 0}, {"face", 1}}));
    // The document itself keeps its indices.
    EXPECT_EQ(zlevel->selectedFaceIndices.size(), 3u);
    EXPECT_EQ(zlevel->protectionSheetIndices, (std::vector<cam::FaceReference>{{2, 0}}));

    CadCamDocument loaded;
    // The reopened document has two bodies, so the part's old index 2 would be out of range; it
    // has to arrive as 1, and the check body as 0.
    ASSERT_TRUE(loaded.loadFromFile(path("nulls.zorpa")));
    ASSERT_EQ(loaded.getSolids().size(), 2u);
    EXPECT_EQ(loaded.getWorkpiece().getPartSolidIndices(), std::vector<int>{1});
    EXPECT_TRUE(loaded.getWorkpiece().getPartShape().IsSame(loaded.getSolids()[1].shape));
    EXPECT_EQ(loaded.getWorkpiece().getCheckSolidIndices(), std::vector<int>{0});
}

// A target of every solid is stored as no index and no face; it reopens as
// the bodies the tools' rule names in the reopened project: here the part.
TEST_F(ProjectFile, ATargetOfEverySolidReopensAsThePart)
{
    CadCamDocument doc;
    doc.setSolids({body(box(0), "A"), body(box(50), "B"), body(box(100), "C")});
    cam::WorkpieceManager wp;
    // The part is "B" and "C" without "A". A load that took the first solid or simply all solids
    // as the target would therefore be caught.
    wp.setPartShapes({doc.getSolids()[1].shape, doc.getSolids()[2].shape}, {1, 2}, {"B", "C"});
    doc.setWorkpiece(wp);
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->targetShape = wp.getPartShape();
    auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
    zlevel->targetShape = wp.getPartShape();
    doc.setOperations({cavity, zlevel});
    ASSERT_TRUE(doc.saveToFile(path("part.zorpa")));

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("part.zorpa")));
    ASSERT_EQ(loaded.getOperations().size(), 2u);
    const auto* c = dynamic_cast<const cam::CavityMillOperation*>(loaded.getOperations()[0].get());
    const auto* z = dynamic_cast<const cam::ZLevelProfileOperation*>(loaded.getOperations()[1].get());
    ASSERT_TRUE(c && z);
    // Both operation types must follow the same rule, so they go through the same checks.
    for (const TopoDS_Shape& target : {c->targetShape, z->targetShape}) {
        std::vector<TopoDS_Shape> held;
        // The iterator goes down one level only and gives the direct members of the compound, in
        // order. They must be the reopened document's own bodies 1 and 2.
        for (TopoDS_Iterator it(target); it.More(); it.Next())
            held.push_back(it.Value());
        ASSERT_EQ(held.size(), 2u);
        EXPECT_TRUE(held[0].IsSame(loaded.getSolids()[1].shape));
        EXPECT_TRUE(held[1].IsSame(loaded.getSolids()[2].shape));
    }
}

TEST_F(ProjectFile, WorkpieceRecordRules)
{
    // Saved without a part: reopens without one, solids or not.
    {
        CadCamDocument doc;
        doc.setSolids({body(box(), "A")});
        // A workpiece without a part still writes its record. That record is what tells this file
        // from an older one, where the first solid would be taken as the part.
        cam::WorkpieceManager wp;
        doc.setWorkpiece(wp);
        ASSERT_TRUE(doc.saveToFile(path("nopart.zorpa")));
        CadCamDocument loaded;
        ASSERT_TRUE(loaded.loadFromFile(path("nopart.zorpa")));
        EXPECT_FALSE(loaded.getWorkpiece().hasPart());
    }
    // A solid blank is bound at once and keeps the stock's solid choice.
    {
        CadCamDocument doc;
        doc.setSolids({body(box(), "Part"), body(box(100), "Blank")});
        cam::WorkpieceManager wp;
        wp.setPartShape(doc.getSolids()[0].shape, 0, QStringLiteral("Part"));
        // Choosing a solid as the blank also sets the stock's solidLevelId to the same index, as
        // checked before the save.
        wp.setBlankSolid(doc.getSolids()[1].shape, 1);
        doc.setWorkpiece(wp);
        ASSERT_EQ(doc.getStock().solidLevelId, 1);
        ASSERT_TRUE(doc.saveToFile(path("blank.zorpa")));
        CadCamDocument loaded;
        ASSERT_TRUE(loaded.loadFromFile(path("blank.zorpa")));
        EXPECT_EQ(loaded.getStock().method, 3);
        EXPECT_EQ(loaded.getStock().solidLevelId, 1);
        EXPECT_EQ(loaded.getWorkpiece().getBlankSolidIndex(), 1);
        EXPECT_TRUE(loaded.getWorkpiece().getBlankShape().IsSame(loaded.getSolids()[1].shape));

        // The root stock's solid choice survives even without a blank to bind.
        QJsonObject root = readRoot(path("blank.zorpa"));
        QJsonObject workpiece = root.value("workpiece").toObject();
        // With -1 there is no blank to bind. The 7 below lies outside the two solids, so it can
        // survive only if it is carried over as it was stored.
        workpiece.insert("blankSolidIndex", -1);
        root.insert("workpiece", workpiece);
        QJsonObject stock = root.value("stock").toObject();
        stock.insert("solidLevelId", 7);
        root.insert("stock", stock);
        writeFile(path("choice.zorpa"), json(root));
        // Loads into the document that still holds the blank from before, which must not show
        // through.
        ASSERT_TRUE(loaded.loadFromFile(path("choice.zorpa")));
        EXPECT_EQ(loaded.getStock().method, 3);
        EXPECT_EQ(loaded.getStock().solidLevelId, 7);
        // Only the root stock was given the 7, and it has to reach the workpiece's stock as well.
        EXPECT_EQ(loaded.getWorkpiece().getStock().solidLevelId, 7);
    }
}

TEST_F(ProjectFile, LegacyFilesTakeTheirFirstSolidAsPart)
{
    CadCamDocument doc;
    doc.setSolids({body(box(10), "First"), body(box(100), "Second")});
    ASSERT_TRUE(doc.saveToFile(path("modern.zorpa")));
    QJsonObject root = readRoot(path("modern.zorpa"));
    // Without the workpiece record and the format version the file looks like an older one, in
    // which no part was named.
    root.remove("workpiece");
    root.remove("projectFormatVersion");
    // Method 0 with a single length. Since there is a solid, the load is expected to switch to
    // method 1 and measure the first body: box(10) covers X 10 to 40, which gives origin 10 and
    // length 30.
    root.insert("stock", QJsonObject{{"method", 0}, {"yLength", 5}});
    writeFile(path("legacy.zorpa"), json(root));

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("legacy.zorpa")));
    EXPECT_EQ(loaded.getWorkpiece().getPartSolidIndices(), std::vector<int>{0});
    EXPECT_EQ(loaded.getStock().method, 1);
    EXPECT_DOUBLE_EQ(loaded.getStock().xOrigin, 10.0);
    EXPECT_DOUBLE_EQ(loaded.getStock().xLength, 30.0);

    root.remove("solids");
    root.insert("entities", QJsonArray());
    writeFile(path("nosolids.zorpa"), json(root));
    // With no solid to measure, the stored stock is used. An absent length reads as 0 and not as
    // the 100 of a new project, while the stored yLength of 5 is kept.
    ASSERT_TRUE(loaded.loadFromFile(path("nosolids.zorpa")));
    EXPECT_DOUBLE_EQ(loaded.getStock().xLength, 0.0); // plain typed default
    EXPECT_DOUBLE_EQ(loaded.getStock().yLength, 5.0);
}

// A new stock has its top at program zero; a stored one keeps what its file
// says, and a file that leaves the stock or its Z origin out still means the
// bottom at Z 0, as it always did.
TEST_F(ProjectFile, StoredStocksKeepTheirBottom)
{
    CadCamDocument doc;
    ASSERT_TRUE(doc.saveToFile(path("new.zorpa")));
    const QJsonObject saved = readRoot(path("new.zorpa"));
    // Takes the record by value, so the caller's copy keeps the key.
    const auto without = [](QJsonObject record, const char* key) {
        record.remove(QLatin1String(key));
        return record;
    };
    // Builds a root from the saved one without changing it. An empty stock object means that the
    // key is removed, not that an empty record is written. The workpiece edit takes effect only if
    // hasWorkpiece is true.
    const auto withStock = [&](const QJsonObject& rootStock, const QJsonObject& workpieceStock, bool hasWorkpiece) {
        QJsonObject root = saved;
        if (rootStock.isEmpty())
            root.remove("stock");
        else
            root.insert("stock", rootStock);
        QJsonObject workpiece = root.value("workpiece").toObject();
        if (workpieceStock.isEmpty())
            workpiece.remove("stock");
        else
            workpiece.insert("stock", workpieceStock);
        if (hasWorkpiece)
            root.insert("workpiece", workpiece);
        else
            root.remove("workpiece");
        return root;
    };
    const QJsonObject stock = saved.value("stock").toObject();
    QJsonObject zAtOne = stock;
    // 1.0 is neither the -20 of a new stock nor the 0 used for a missing key, so it can only come
    // from the file.
    zAtOne.insert("zOrigin", 1.0);
    // The expected value depends on what the file leaves out. A new project stores -20 and gets it
    // back, whereas a missing Z origin or stock record means 0 and must not pick up the -20 of a
    // new stock.
    const struct {
        const char* label;
        QJsonObject root;
        double zOrigin;
    } cases[] = {
        {"a new project as saved", saved, -20.0},
        {"a stored Z origin", withStock(zAtOne, zAtOne, true), 1.0},
        {"no Z origin in either record", withStock(without(stock, "zOrigin"), without(stock, "zOrigin"), true), 0.0},
        {"a workpiece without a stock", withStock({}, {}, true), 0.0},
        {"no stock and no workpiece", withStock({}, {}, false), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(path("case.zorpa"), json(c.root));
        CadCamDocument loaded;
        ASSERT_TRUE(loaded.loadFromFile(path("case.zorpa")));
        EXPECT_DOUBLE_EQ(loaded.getStock().zOrigin, c.zOrigin);
        // The document and its workpiece each give out a stock, and the two must agree in each
        // case.
        EXPECT_DOUBLE_EQ(loaded.getWorkpiece().getStock().zOrigin, c.zOrigin);
    }
}

TEST_F(ProjectFile, FailedLoadLeavesProjectAndLevelsUntouched)
{
    CadCamDocument doc;
    fillProject(doc);
    const auto entities = doc.getEntities().size();
    const QString broken = path("broken.zorpa");
    // Valid JSON with an unknown operation type. The load must refuse the whole file instead of
    // leaving out the one operation.
    writeFile(broken, R"({"entities":[],"cam":[{"type":42}]})");
    // Connected after fillProject, so only signals from the failed loads are counted. A load that
    // clears the document before it has read the file would show here.
    QSignalSpy cleared(&doc, &CadCamDocument::documentCleared);
    EXPECT_FALSE(doc.loadFromFile(broken));
    EXPECT_FALSE(doc.loadFromFile(path("missing.zorpa")));
    writeFile(broken, "{ not json");
    EXPECT_FALSE(doc.loadFromFile(broken));
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(doc.getEntities().size(), entities);
    EXPECT_EQ(doc.getSolids().size(), 2u);
    EXPECT_TRUE(doc.isModified());
    // The levels are shared by the process, so a failed load could damage them even with the
    // document intact. Level 4 active and three levels, 1, 3 and 4, are what fillProject left.
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 4);
    EXPECT_EQ(geom::LevelsManager::instance()->getLevels().size(), 3u);
}

TEST_F(ProjectFile, ToolsFollowTheOperations)
{
    auto libraryTool = cam::createTool(cam::ToolType::Drill);
    // The library is one instance for the process, so the id is chosen to be unlikely to clash,
    // and the tool is taken out again below.
    libraryTool->id = QStringLiteral("lib-drill-for-test");
    cam::ToolLibrary::instance().addTool(libraryTool);
    CadCamDocument doc;
    auto a = std::make_shared<cam::DrillOperation>();
    a->toolId = libraryTool->id;
    auto b = std::make_shared<cam::DrillOperation>();
    b->toolId = libraryTool->id;
    auto c = std::make_shared<cam::DrillOperation>();
    c->toolId = QStringLiteral("unknown-tool");
    auto d = std::make_shared<cam::PocketOperation>();
    d->toolId = QStringLiteral("doc");
    // Two operations share the library tool, one names a tool that exists nowhere, and one uses
    // the document's own tool.
    doc.setOperations({a, b, c, d});
    auto docTool = cam::createTool(cam::ToolType::EndMill);
    docTool->id = QStringLiteral("doc");
    // The same tool twice on purpose: the document's tools are written as they stand, duplicates
    // included.
    doc.setDocumentTools({docTool, docTool});
    ASSERT_TRUE(doc.saveToFile(path("tools.zorpa")));
    QStringList ids;
    for (const QJsonValue& t : readRoot(path("tools.zorpa")).value("tools").toArray())
        ids.append(t.toObject().value("id").toString());
    // The document's two entries come first, then the library tool, once although two operations
    // use it. The unknown id adds nothing.
    EXPECT_EQ(ids, (QStringList{"doc", "doc", "lib-drill-for-test"}));
    // Removed before the load, so the drill in the reopened document can only come from the
    // project file.
    cam::ToolLibrary::instance().removeTool(libraryTool->id);

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("tools.zorpa")));
    ASSERT_EQ(loaded.getDocumentTools().size(), 3u);
    EXPECT_EQ(loaded.getDocumentTools()[2]->type, cam::ToolType::Drill);
}

TEST_F(ProjectFile, TransformsAreRebuiltOrLeftDirty)
{
    {
        CadCamDocument doc;
        auto source = std::make_shared<cam::ContourOperation>();
        cam::ToolpathMove up, cut, away;
        // A rapid at Z 50, a cut down to Z -1 and a retract, so the source has a usable path for
        // the transform to work on.
        up.position = geom::Point(0, 0, 50);
        up.rapid = true;
        cut.position = geom::Point(10, 0, -1);
        away.position = geom::Point(10, 0, 50);
        away.rapid = true;
        source->toolpath = {up, cut, away};
        source->isDirty = false;
        auto transform = std::make_shared<cam::TransformOperation>();
        // The transform names its source by id, so the source's id must survive the save for the
        // rebuild to find it.
        transform->transformSources = {source->id};
        transform->translateMethod = 1;
        transform->transformDelta = geom::Point(5, 0, 0);
        // The transform is never generated here. If it is clean and has operations after the load,
        // the load has built them from the source's toolpath.
        doc.setOperations({source, transform});
        ASSERT_TRUE(doc.saveToFile(path("rebuilt.zorpa")));
        CadCamDocument loaded;
        ASSERT_TRUE(loaded.loadFromFile(path("rebuilt.zorpa")));
        auto back = std::dynamic_pointer_cast<cam::TransformOperation>(loaded.getOperations().at(1));
        ASSERT_TRUE(back);
        EXPECT_FALSE(back->isDirty);
        EXPECT_FALSE(back->generatedOperations.empty());
    }

    const QString file = path("transform.zorpa");
    // This transform names no source, so there is nothing to rebuild from. Its stored move and its
    // clean flag must both be dropped, although an operation of type 1 with the same two keys
    // would keep them.
    writeFile(file, R"({"cam":[{"type":13,"id":"t","isDirty":false,"toolpath":[{"x":1}]}]})");
    CadCamDocument doc;
    ASSERT_TRUE(doc.loadFromFile(file));
    ASSERT_EQ(doc.getOperations().size(), 1u);
    EXPECT_TRUE(doc.getOperations()[0]->isDirty);
    EXPECT_TRUE(doc.getOperations()[0]->toolpath.empty());
    // Dropping the result while loading does not count as a change by the user.
    EXPECT_FALSE(doc.isModified());
}
