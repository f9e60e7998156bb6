/*
 * Checks the stock solid that a CanvasWidget builds and the tool solid it builds for a cutter,
 * without showing any window. A stock passed to setStock is turned into a shape, and
 * getBuiltStockShape hands that shape back for its extents to be measured. The tool half calls a
 * static builder directly and reads the application log to see how a refusal was reported. The
 * level list is shared by the whole process, so the stock test resets it before creating its
 * canvas.
 */
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "services/logger.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>

namespace {

// BRepBndLib adds shape tolerance to the box as a gap, and Get includes it, so the gap is zeroed
// between the two calls. Get throws on an empty box, hence the shape must have geometry.
std::array<double, 6> bounds(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    box.SetGap(0.0);
    std::array<double, 6> b{};
    box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

// A failed ASSERT leaves only this helper, so the calling test goes on with its next step. Bounds
// are ordered minimum x, y, z, then maximum x, y, z.
void expectBounds(const TopoDS_Shape& shape, std::array<double, 6> expected, const char* what)
{
    ASSERT_FALSE(shape.IsNull()) << what;
    const std::array<double, 6> b = bounds(shape);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-6) << what << " bound " << i;
}

TEST(CanvasStock, BuiltStockFollowsTheMethod)
{
    geom::LevelsManager::instance()->reset();
    CanvasWidget canvas;
    cam::Stock stock;
    stock.isVisible = true;
    canvas.setStock(stock);
    expectBounds(canvas.getBuiltStockShape(), {0, 0, -20, 100, 100, 0}, "default block, its top at zero");
    stock.isVisible = false;
    canvas.setStock(stock);
    expectBounds(canvas.getBuiltStockShape(), {0, 0, -20, 100, 100, 0}, "hidden keeps the last");

    // Two cubes make the body index matter: index 1 is the cube of side 10. With 1 added on the
    // plus X side and 2 below, x ends at 10 + 1 = 11 and z starts at 0 - 2 = -2.
    for (double size : {5.0, 10.0}) {
        ImportedSolidBody body;
        body.shape = BRepPrimAPI_MakeBox(size, size, size).Shape();
        canvas.getDocument()->addSolid(body);
    }
    cam::Stock solid;
    solid.isVisible = true;
    solid.method = 3;
    solid.solidLevelId = 1;
    solid.offsetXPlus = 1;
    solid.offsetZMinus = 2;
    solid.zOrigin = 0.0;
    canvas.setStock(solid);
    expectBounds(canvas.getBuiltStockShape(), {0, 0, -2, 11, 10, 10}, "body 1 grown by the allowances");

    cam::Stock cylinder;
    cylinder.isVisible = true;
    cylinder.method = 2;
    cylinder.zOrigin = 5;
    cylinder.offsetZMinus = 3;
    canvas.setStock(cylinder);
    ASSERT_FALSE(canvas.getBuiltStockShape().IsNull());
    EXPECT_NEAR(bounds(canvas.getBuiltStockShape())[2], cam::stockZRange(cylinder).bottom, 1e-6)
        << "the cylinder starts where the blank does";
    // The blank's bottom is the origin less the lower allowance: 5 - 3 = 2.
    EXPECT_NEAR(cam::stockZRange(cylinder).bottom, 2.0, 1e-9);
}

TEST(CanvasStock, ToolShapes)
{
    expectBounds(CanvasWidget::buildToolShape(nullptr), {-1, -1, 0, 1, 1, 10}, "no tool");
    QTemporaryDir folder;
    const QString log = folder.filePath("app.log");
    vortak::core::Logger::instance().setLogFile(log.toStdString());
    auto tool = std::make_shared<cam::EndMill>();
    tool->shankDiameter = 0.0;
    EXPECT_TRUE(CanvasWidget::buildToolShape(tool).IsNull());
    vortak::core::Logger::instance().setLogFile("");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count("Cannot display cutter: Invalid tool shank diameter"), 1) << text.toStdString();
    EXPECT_EQ(text.count("Cannot display cutter"), 1) << "one line, nothing else about the cutter";
}

} // namespace
