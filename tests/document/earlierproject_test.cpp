// A project saved by an earlier build (commit f95290d): a tilted cone read
// from STEP, named as the workpiece's part, finished by a shallow Contour Area.
// Its fingerprint was made as that build made them, from the cone before it
// was written; the cone read back from the file moves by a bit.
#include "document/document.h"

#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/generation3d/contourareasignature.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "document/levelsmanager.h"

namespace {

const QString kProject = QStringLiteral(LUMORA_TEST_PROJECTS "/tilted-cone-f95290d.zorpa");
const QString kSavedSignature = QStringLiteral("eac0dfd8b9e511d1782a567880660cee3a5ad99be5271823208a14f4c3c523d6");

class EarlierProject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    // The fixture with its one operation record changed, written beside.
    QString edited(const std::function<void(QJsonObject&)>& edit)
    {
        QFile in(kProject);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray operations = root.value("cam").toArray();
        QJsonObject record = operations[0].toObject();
        edit(record);
        operations[0] = record;
        root.insert("cam", operations);
        const QString path = folder.filePath("edited.zorpa");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(root).toJson());
        return path;
    }

    static std::shared_ptr<cam::ContourAreaOperation> area(core::CadCamDocument& document)
    {
        auto& ops = document.getOperations();
        return ops.size() == 1 ? std::dynamic_pointer_cast<cam::ContourAreaOperation>(ops[0]) : nullptr;
    }

    // The result checked as the canvas checks it against the geometry.
    static bool current(core::CadCamDocument& document)
    {
        const auto op = area(document);
        if (!op || op->isDirty || op->toolpath.empty())
            return false;
        cam::ContourAreaOperation copy(*op);
        cam::rebindContourAreaGeometry(copy, document.getSolids());
        cam::appendCheckBodies(copy, document.getWorkpiece().getCheckShapes());
        const std::shared_ptr<cam::Tool> tool = document.getDocumentTool(op->toolId);
        return tool && cam::contourAreaSignatureMatches(copy, *tool);
    }

    QTemporaryDir folder;
};

TEST_F(EarlierProject, ItsContourAreaStaysCurrentAndIsFingerprintedAfresh)
{
    core::CadCamDocument document;
    ASSERT_TRUE(document.loadFromFile(kProject));
    ASSERT_TRUE(document.getWorkpiece().hasPart());
    const auto op = area(document);
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(op->toolpath.size(), 540u);
    EXPECT_EQ(op->contourAreaEngineVersion, cam::kContourAreaEngineVersion);
    EXPECT_NE(op->areaGeneratedSignature, kSavedSignature);
    EXPECT_EQ(op->areaSignatureFormat, cam::kContourAreaSignatureFormat);
    EXPECT_TRUE(current(document));
    EXPECT_FALSE(document.isModified());

    // Saved by this build, it opens current with the fingerprint it was saved with.
    const QString again = folder.filePath("again.zorpa");
    ASSERT_TRUE(document.saveToFile(again));
    const QString fingerprint = op->areaGeneratedSignature;
    core::CadCamDocument reopened;
    ASSERT_TRUE(reopened.loadFromFile(again));
    ASSERT_TRUE(area(reopened));
    EXPECT_EQ(area(reopened)->areaGeneratedSignature, fingerprint);
    EXPECT_TRUE(current(reopened));

    // The geometry really changed: the result is no longer current.
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(0.5, 0, 0));
    document.getSolids()[0].shape = BRepBuilderAPI_Transform(document.getSolids()[0].shape, shift, true).Shape();
    EXPECT_FALSE(current(document));
}

TEST_F(EarlierProject, OnlyAnEarlierBuildsFingerprintIsTakenAsTheFileSays)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> edit;
    };
    const Case cases[] = {
        // A fingerprint of this build's making is checked, never remade.
        {"said to be this build's", [](QJsonObject& r) { r.insert("areaSignatureFormat", 1); }},
        {"marked for regeneration", [](QJsonObject& r) { r.insert("isDirty", true); }},
        {"of another engine", [](QJsonObject& r) { r.insert("contourAreaEngineVersion", 5); }},
        {"without its cutter", [](QJsonObject& r) { r.insert("toolId", "gone"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::CadCamDocument document;
        ASSERT_TRUE(document.loadFromFile(edited(c.edit)));
        ASSERT_TRUE(area(document));
        EXPECT_EQ(area(document)->areaGeneratedSignature, kSavedSignature) << "left as saved";
        EXPECT_FALSE(current(document));
    }
}

} // namespace
