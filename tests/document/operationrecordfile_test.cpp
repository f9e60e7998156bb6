/*
 * Saves projects with operations, edits the JSON on disk to look like records from an earlier
 * engine, and checks what a reload makes of them. A test builds a document from the small shape
 * and operation builders, saves it into the fixture's temporary folder, may change single records
 * through readRoot and writeRoot, and loads the file into a second document. The operations start
 * out as generated and clean, so a toolpath that is missing after the load was dropped by the
 * load. Some tests save once more, to see what the loaded state writes.
 */
#include "document/document.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>

#include "cam/model/operations.h"
#include "document/levelsmanager.h"
#include "document/operationrecords.h"

using core::CadCamDocument;

namespace {

ImportedSolidBody body(const TopoDS_Shape& shape)
{
    ImportedSolidBody b;
    b.shape = shape;
    b.name = "body";
    return b;
}

// A 10 by 10 by 10 block whose low corner lies at x, so box(0) and box(50) stand apart.
ImportedSolidBody box(double x)
{
    return body(BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 10, 10, 10).Shape());
}

// A bare face without volume at Z 20, clear of the block's top at Z 10. As solid 1 its only face
// is the reference {1, 0}.
ImportedSolidBody sheet()
{
    return body(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 20), gp_Dir(0, 0, 1)), 0, 10, 0, 10).Face());
}

// One rapid and one cutting move. The size of 2 is what the load test expects of a toolpath that
// was kept.
std::vector<cam::ToolpathMove> someMoves()
{
    cam::ToolpathMove a;
    a.position = geom::Point(0, 0, 5);
    a.rapid = true;
    cam::ToolpathMove b;
    b.position = geom::Point(10, 0, -1);
    return {a, b};
}

// Up to date with a toolpath, as a generator leaves it.
template <class Op>
std::shared_ptr<Op> generated()
{
    auto op = std::make_shared<Op>();
    op->toolpath = someMoves();
    op->isDirty = false;
    return op;
}

class OperationRecordFile : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that does not exist.
        ASSERT_TRUE(dir.isValid());
    }
    // The level manager is one instance for the whole process and loading a project replaces its
    // levels, so they would otherwise reach the next test.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // Uses EXPECT because ASSERT needs a function that returns void. Text that is not JSON gives
    // an empty object, and the checks on its values then fail.
    QJsonObject readRoot(const QString& file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // The file is closed when f goes out of scope, so the text is complete on disk before a test
    // loads it.
    void writeRoot(const QString& file, const QJsonObject& root)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
    }

    QTemporaryDir dir;
};

} // namespace

// Results the current engines did not make, or made without the protected
// sheets, are dropped on opening; the project still opens unmodified.
TEST_F(OperationRecordFile, StaleResultsLoadEmptyAndDirtyWithoutMarkingTheProject)
{
    CadCamDocument doc;
    doc.setSolids({box(0), sheet()});

    auto zCurrent = generated<cam::ZLevelProfileOperation>();
    zCurrent->zLevelEngineVersion = 4;
    auto zOld = generated<cam::ZLevelProfileOperation>();
    zOld->zLevelEngineVersion = 4; // made 3 in the file below
    // A contour area result needs both marks: version 6 with a signature is kept, while version 5
    // or an empty signature loses the toolpath.
    auto areaOf = [](int version, const char* signature) {
        auto area = generated<cam::ContourAreaOperation>();
        area->contourAreaEngineVersion = version;
        area->areaGeneratedSignature = QLatin1String(signature);
        area->selectedFaceIndices = {{0, 1}};
        return area;
    };
    auto contourWear = generated<cam::ContourOperation>();
    contourWear->compMethod = 1;
    auto contourComputer = generated<cam::ContourOperation>();
    contourComputer->compMethod = 0;
    auto cavity = generated<cam::CavityMillOperation>();
    // The selection names a face of the block and the sheet's face. Once the record has lost its
    // protection keys, the load must still list {1, 0} as protected.
    cavity->selectedFaceIndices = {{0, 1}, {1, 0}};
    cavity->generatedToolDiameter = 10;
    // Made without generated(), since this case needs an empty toolpath that still counts as up to
    // date.
    auto rest = std::make_shared<cam::RestMillOperation>();
    rest->noResidualStock = true; // an empty, valid result
    rest->isDirty = false;

    // A row's place is also its index in the saved "cam" array: edit(1, ...) below changes zOld
    // and edit(7, ...) the cavity. Add new rows at the end, or those indices point to other
    // operations.
    struct Case {
        std::shared_ptr<cam::Operation> op;
        bool keepsToolpath;
        bool dirty;
    };
    const std::vector<Case> cases = {
        {zCurrent, true, false},          {zOld, false, true},
        {areaOf(6, "sig"), true, false},  {areaOf(5, "sig"), false, true},
        {areaOf(6, ""), false, true},     {contourWear, false, true},
        {contourComputer, true, false},   {cavity, false, true},
        {rest, false, false},
    };
    for (const Case& c : cases)
        doc.addOperation(c.op);
    ASSERT_TRUE(doc.saveToFile(path("stale.zorpa")));

    QJsonObject root = readRoot(path("stale.zorpa"));
    QJsonArray cam = root.value("cam").toArray();
    // toObject() returns a copy, so the changed record must be put back into the array, and the
    // array back into the root before writing.
    auto edit = [&cam](int index, auto change) {
        QJsonObject record = cam.at(index).toObject();
        change(record);
        cam.replace(index, record);
    };
    edit(1, [](QJsonObject& r) { r.insert("zLevelEngineVersion", 3); });
    // Both contours lose the same key, so compMethod alone decides that row 5 is dropped and row 6
    // kept.
    edit(5, [](QJsonObject& r) { r.remove("toolpathFlagsVersion"); });
    edit(6, [](QJsonObject& r) { r.remove("toolpathFlagsVersion"); });
    edit(7, [](QJsonObject& r) {
        r.remove("protectionSheetIndices");
        r.remove("sheetProtectionVersion");
    });
    root.insert("cam", cam);
    writeRoot(path("stale.zorpa"), root);

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("stale.zorpa")));
    // Fatal, because the loop below uses the row number as an index into the loaded operations.
    ASSERT_EQ(loaded.getOperations().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const cam::Operation& op = *loaded.getOperations()[i];
        EXPECT_EQ(op.toolpath.size(), cases[i].keepsToolpath ? 2u : 0u);
        EXPECT_EQ(op.isDirty, cases[i].dirty);
    }
    // A cast to a reference throws if the type is wrong, which fails the test without a null
    // check.
    const auto& roughing = dynamic_cast<const cam::CavityMillOperation&>(*loaded.getOperations()[7]);
    // Saved as 10. The diameter belongs to the dropped result, so it has to go with the toolpath.
    EXPECT_DOUBLE_EQ(roughing.generatedToolDiameter, 0.0);
    EXPECT_EQ(roughing.protectionSheetIndices, (std::vector<cam::FaceReference>{{1, 0}}));
    EXPECT_FALSE(loaded.isModified());

    // Saved back: the old engine version stays, the rest mill stays valid.
    ASSERT_TRUE(loaded.saveToFile(path("again.zorpa")));
    const QJsonArray again = readRoot(path("again.zorpa")).value("cam").toArray();
    EXPECT_EQ(again.at(1).toObject().value("zLevelEngineVersion").toInt(), 3);
    EXPECT_TRUE(again.at(8).toObject().value("noResidualStock").toBool());
    EXPECT_FALSE(again.at(8).toObject().value("isDirty").toBool());
}

// Faces on solids 0 and 1 do not fit a target of solid 0 alone. The index must come back as -1,
// both in the loaded operation and in the file saved from it.
TEST_F(OperationRecordFile, CavityOnTwoBodiesIsSavedWithoutASingleTarget)
{
    CadCamDocument doc;
    doc.setSolids({box(0), box(50)});
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->selectedFaceIndices = {{0, 1}, {1, 1}};
    cavity->targetSolidIndex = 0;
    doc.addOperation(cavity);
    ASSERT_TRUE(doc.saveToFile(path("two.zorpa")));

    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("two.zorpa")));
    const auto& back = dynamic_cast<const cam::CavityMillOperation&>(*loaded.getOperations().at(0));
    EXPECT_EQ(back.targetSolidIndex, -1);
    ASSERT_TRUE(loaded.saveToFile(path("two.zorpa")));
    EXPECT_EQ(readRoot(path("two.zorpa")).value("cam").toArray().at(0).toObject().value("targetSolidIndex").toInt(),
              -1);
}

// One operation of each type: save, load and save again give the same records.
TEST_F(OperationRecordFile, EveryTypeSurvivesSaveAndLoad)
{
    CadCamDocument doc;
    doc.setSolids({box(0), sheet()});
    // Types run from 0 to 14, which makes the 15 operations counted below. A new type must raise
    // both numbers, or it goes untested.
    for (int type = 0; type <= 14; ++type) {
        std::shared_ptr<cam::Operation> op = core::createOperation(type);
        // A record without this key reads as false, so a type that failed to store the filter
        // shows up after the load.
        op->useArcFilter = true;
        op->arcFilterTolerance = 0.02;
        doc.addOperation(op);
    }
    ASSERT_TRUE(doc.saveToFile(path("all.zorpa")));
    CadCamDocument loaded;
    ASSERT_TRUE(loaded.loadFromFile(path("all.zorpa")));
    ASSERT_EQ(loaded.getOperations().size(), 15u);
    for (const auto& op : loaded.getOperations())
        EXPECT_TRUE(op->useArcFilter);
    ASSERT_TRUE(loaded.saveToFile(path("all2.zorpa")));
    const QJsonArray first = readRoot(path("all.zorpa")).value("cam").toArray();
    const QJsonArray second = readRoot(path("all2.zorpa")).value("cam").toArray();
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        const QJsonObject a = first.at(i).toObject();
        const QJsonObject b = second.at(i).toObject();
        // The key lists are compared first because the loop walks the keys of the first record
        // only and would miss one that was added.
        EXPECT_EQ(a.keys(), b.keys()) << i;
        for (const QString& key : a.keys())
            EXPECT_EQ(a.value(key), b.value(key)) << i << " " << key.toStdString();
    }
}
