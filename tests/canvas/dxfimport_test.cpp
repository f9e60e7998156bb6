// The DXF import through its review dialog, headless: the dialog's real
// widgets are filled in and its real OK pressed, so its checks run.
#include "canvas/canvaswidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Standard_Failure.hxx>

#include <functional>

#include "canvas/dxfreviewdialog.h"
#include "document/levelsmanager.h"
#include "tests/app/promptlog.h"
#include "tests/exchange/dxf/dxffixtures.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

namespace {

using namespace dxftest;

// Ends every failure message, including when the import was only adding to the drawing.
const QString kNotReplaced = QStringLiteral("\nThe existing drawing was not replaced.");

// The review as the user sees it, found by the names its widgets carry.
struct Review {
    // Refers to the dialog without owning it, so a Review is usable only while the runner call
    // lasts.
    QDialog& dialog;
    QComboBox* units() { return dialog.findChild<QComboBox*>("sourceUnits"); }
    ui::CalculatorDoubleSpinBox* scale() { return dialog.findChild<ui::CalculatorDoubleSpinBox*>("extraScale"); }
    QComboBox* destination() { return dialog.findChild<QComboBox*>("destination"); }
    QString summary() { return dialog.findChild<QPlainTextEdit*>("summary")->toPlainText(); }
    QString preview() { return dialog.findChild<QLabel*>("preview")->text(); }
    QCheckBox* acceptance() { return dialog.findChild<QCheckBox*>("acceptLimitations"); }
    // findText gives -1 for an unknown text, which would leave the box with no current entry
    // rather than fail here.
    void chooseUnits(const QString& text) { units()->setCurrentIndex(units()->findText(text)); }
    // Presses OK; true when that closed the dialog as accepted.
    bool ok()
    {
        // The click is handled before it returns. If the dialog refuses, it stays open and its
        // result is not Accepted, so the same script can correct the input and press again.
        dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result() == QDialog::Accepted;
    }
    bool acceptAll()
    {
        // Setting the tick also works while the box is hidden, so scripts can use this whether or
        // not the file has limitations.
        acceptance()->setChecked(true);
        return ok();
    }
};

using Script = std::function<int(Review&)>;

// Runs imports on a canvas while the test's script plays the user in the review dialog. A test
// sets script before it calls importDxf; the runner wraps the dialog in a Review, hands it over
// and returns the script's answer. The runner and the levels manager outlive a single test, so
// both are restored in TearDown.
class DxfImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        geom::LevelsManager::instance()->reset();
        ASSERT_TRUE(folder.isValid());
        // The runner captures this fixture, so it must be removed before the fixture is destroyed.
        previous = CanvasWidget::setDxfReviewRunner([this](QDialog& dialog) {
            ++reviews;
            Review review{dialog};
            // With no script set, the review is turned down, so a test that expects no review
            // cannot import by accident.
            return script ? script(review) : int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        CanvasWidget::setDxfReviewRunner(previous);
        geom::LevelsManager::instance()->reset();
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return a path. The file is closed when the function ends, so the bytes are on disk
        // for the caller.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The drawing of these tests: a line and a circle on layers B and A,
    // declared in inches.
    QString lineAndCircle(const QString& name = "plan.dxf")
    {
        // The line covers x 0 to 100 and y 0 to 50, the circle x 190 to 210 and y -10 to 10. Layer
        // B comes first in the file, which later decides the order of the new levels.
        return write(name, dxfFile(line(0, 0, 100, 50, "B") + circle(200, 0, 10, "A"), units(1)));
    }

    std::vector<geom::Entity>& entities() { return canvas.getEntities(); }
    bool selected(std::size_t i) const
    {
        // An entity is a variant, so the flag has to be read through a visitor.
        return std::visit([](const auto& e) { return e.selected; }, canvas.getDocument()->getEntities()[i]);
    }
    QUndoStack* stack() { return canvas.getDocument()->getUndoStack(); }
    std::vector<std::pair<int, std::string>> levels() const
    {
        // Returns copies, so a list taken before an import can be compared with the state after
        // it.
        std::vector<std::pair<int, std::string>> out;
        for (const geom::Level& level : geom::LevelsManager::instance()->getLevels())
            out.emplace_back(level.id, level.name);
        return out;
    }

    QTemporaryDir folder;
    CanvasWidget canvas;
    Script script;
    int reviews = 0;
    CanvasWidget::DxfReviewRunner previous;
};

TEST_F(DxfImport, ReviewShowsTheFileAndOkCommitsOnlyOnceLimitationsAreAccepted)
{
    // The highest id in use becomes 3, so the imported layers are expected to get 4 and 5.
    geom::LevelsManager::instance()->addLevel(3, "Three");
    geom::Line old(geom::Point(-5, -5, 0), geom::Point(5, 5, 0));
    old.selected = true;
    canvas.addEntity(old);
    // Cleared so that the modified flag checked at the end can only come from the import.
    canvas.getDocument()->setModified(false);
    const int steps = stack()->count();
    const auto before = levels();

    PromptLog prompts;
    // The script runs inside importDxf, so capturing the test's locals by reference is fine.
    script = [&](Review& review) {
        EXPECT_EQ(review.dialog.windowTitle(), "Import DXF - inspect units and warnings");
        QComboBox* units = review.units();
        // The file's declared units add a sixth entry at the end, and that entry is preselected. A
        // file that declares none gives five.
        EXPECT_EQ(units->count(), 6);
        EXPECT_EQ(units->currentIndex(), units->count() - 1);
        EXPECT_EQ(units->currentText(), "DXF declared units (25.4 mm per unit)");
        EXPECT_TRUE(review.summary().startsWith("plan.dxf\n2 supported drawing entities. Nothing has been added "
                                                "yet.\nCIRCLE: 1\nLINE: 1\n\nNOT IMPORTED:\nHATCH: 1\n\n"));
        // Together the line and circle span 210 by 60 units, and 210 * 25.4 = 5334 and 60 * 25.4 =
        // 1524.
        EXPECT_EQ(review.preview(),
                  "Coordinate multiplier: 25.4. Approximate XYZ spans: 5334 x 1524 x 0 mm (curves sampled; spline "
                  "control hull; text glyphs excluded). Existing drawings will not be scaled. Only imported "
                  "entities will be selected. Verify dimensions against the PDF.");
        // The extra scale multiplies the unit factor, 25.4 * 2 = 50.8, and the preview follows at
        // once. It is set back to 1 below because the sizes checked after the import use 25.4
        // alone.
        review.scale()->setValue(2.0);
        EXPECT_TRUE(review.preview().startsWith(
            "Coordinate multiplier: 50.8. Approximate XYZ spans: 10668 x 3048 x 0 mm"));
        review.scale()->setValue(1.0);
        EXPECT_EQ(review.destination()->currentText(), "New levels per source layer (recommended)");

        EXPECT_FALSE(review.acceptance()->isHidden());
        // The refusal raises one prompt and leaves the dialog open, so the script can go on to
        // accept.
        EXPECT_FALSE(review.ok()) << "the limitations are not accepted yet";
        EXPECT_EQ(prompts.titles(), QStringList{"DXF import limitations"});
        EXPECT_EQ(prompts.requests.back().text,
                  "Review and accept the listed limitations, or Cancel. No entities have been added.");
        EXPECT_EQ(entities().size(), 1u) << "nothing is added while the review is up";
        EXPECT_TRUE(review.acceptAll());
        return review.dialog.result();
    };
    // A hatch is left out: that needs accepting.
    ASSERT_TRUE(canvas.importDxf(write("plan.dxf", dxfFile(line(0, 0, 100, 50, "B") + circle(200, 0, 10, "A") +
                                                               record("HATCH", {{8, "A"}}),
                                                           units(1)))));
    // Still the one prompt from the refused OK: the accepted one raised no other.
    EXPECT_EQ(prompts.requests.size(), 1u);

    // The old line and the two imported entities; the hatch adds nothing.
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_FALSE(selected(0)) << "only the imported entities are selected";
    const auto& line = std::get<geom::Line>(entities()[1]);
    EXPECT_TRUE(selected(1));
    EXPECT_TRUE(selected(2));
    EXPECT_EQ(line.plane, "3D");
    // 100 * 25.4 = 2540 and 50 * 25.4 = 1270; the radius of 10 becomes 254 in the same way.
    EXPECT_DOUBLE_EQ(line.end.x, 2540);
    EXPECT_DOUBLE_EQ(line.end.y, 1270);
    const auto& circle = std::get<geom::Circle>(entities()[2]);
    EXPECT_EQ(circle.plane, "3D");
    EXPECT_DOUBLE_EQ(circle.radius, 254);
    // Ids in the order the layers first occur, levels added by name.
    EXPECT_EQ(line.level, 4);
    EXPECT_EQ(circle.level, 5);
    auto expected = before;
    expected.emplace_back(4, "plan / B");
    expected.emplace_back(5, "plan / A");
    EXPECT_EQ(levels(), expected);
    // New levels are added without becoming the active one.
    EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 1);
    EXPECT_TRUE(canvas.getDocument()->isModified());
    // Entities, levels and selection form a single undo step, which the undo and redo below take
    // back and restore together.
    EXPECT_EQ(stack()->count(), steps + 1);
    EXPECT_EQ(stack()->undoText(), "Import DXF drawing");

    canvas.undo();
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_TRUE(selected(0)) << "the earlier selection comes back";
    EXPECT_EQ(levels(), before) << "the import's levels go with it";
    canvas.redo();
    EXPECT_EQ(entities().size(), 3u);
    EXPECT_EQ(levels(), expected) << "and come back with it";
}

// The reader's notes (there is always the one on source layers) are read,
// not accepted: with nothing left out OK imports at once.
TEST_F(DxfImport, WithNothingLeftOutOkNeedsNoTick)
{
    PromptLog prompts;
    script = [&](Review& review) {
        // With nothing left out there is no acceptance to give, so the box is hidden and OK works
        // without a tick.
        EXPECT_TRUE(review.acceptance()->isHidden());
        EXPECT_FALSE(review.summary().contains("NOT IMPORTED"));
        return review.ok() ? QDialog::Accepted : QDialog::Rejected;
    };
    ASSERT_TRUE(canvas.importDxf(lineAndCircle()));
    EXPECT_TRUE(prompts.requests.empty());
    EXPECT_EQ(entities().size(), 2u);
}

TEST_F(DxfImport, UnitsMustBeChosenWhenTheFileDeclaresNone)
{
    PromptLog prompts;
    script = [&](Review& review) {
        // With no declared units the last entry is missing and the first stays a request to
        // choose.
        EXPECT_EQ(review.units()->count(), 5);
        EXPECT_EQ(review.units()->currentText(), "Choose source units");
        // The multiplier is 0 until units are chosen, so the spans read 0 as well.
        EXPECT_TRUE(review.preview().startsWith("Coordinate multiplier: 0. Approximate XYZ spans: 0 x 0 x 0 mm"));
        // The limitations are ticked here, so the refusal comes from the units alone.
        EXPECT_FALSE(review.acceptAll());
        EXPECT_EQ(prompts.titles(), QStringList{"DXF units"});
        EXPECT_EQ(prompts.requests.back().text, "Choose source units explicitly before import.");
        review.chooseUnits("Centimetres");
        // A centimetre is 10 mm, so the line's 100 by 50 units become 1000 by 500.
        EXPECT_TRUE(review.preview().startsWith("Coordinate multiplier: 10. Approximate XYZ spans: 1000 x 500 x 0"));
        return review.ok() ? QDialog::Accepted : QDialog::Rejected;
    };
    ASSERT_TRUE(canvas.importDxf(write("bare.dxf", dxfFile(line(0, 0, 100, 50)))));
    ASSERT_EQ(entities().size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(entities()[0]).end.x, 1000);
}

// Cancel and every refusal, with or without replacing the drawing, leave
// drawing, selection, levels, tool, modified flag and history as they were.
TEST_F(DxfImport, CancelAndRefusalsChangeNothing)
{
    // Level, selection and tool are each set up before the imports, so that a failed import that
    // touched one of them would show.
    geom::LevelsManager::instance()->addLevel(2, "Two");
    geom::LevelsManager::instance()->setLevelActive(2);
    geom::Line old(geom::Point(0, 0, 0), geom::Point(9, 0, 0));
    old.selected = true;
    canvas.addEntity(old);
    canvas.setTool(Tool_Line);
    const int steps = stack()->count();
    const bool modified = canvas.getDocument()->isModified();
    const auto before = levels();

    QString oversized = folder.filePath("big.dxf");
    {
        QFile big(oversized);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte over 64 * 1024 * 1024 = 67108864. Resizing gives the file its length without
        // writing that much data.
        ASSERT_TRUE(big.resize(67108865));
    }
    const auto accept = [](const QString& units, double scale) {
        // Captures by copy, because the returned script runs after the units and scale passed in
        // are gone.
        return [=](Review& review) {
            review.chooseUnits(units);
            review.scale()->setValue(scale);
            return review.acceptAll() ? QDialog::Accepted : QDialog::Rejected;
        };
    };
    struct Case {
        const char* name;
        QString path;
        // Left empty for files that must fail before a review opens.
        Script script;
        QString message; // empty: no box at all
    };
    // Metres give 1000 mm per unit, so with the extra scale of 1e9 the product is 1e12, beyond the
    // upper limit. The last case throws from inside the review, and the exception's own text must
    // reach the message box.
    const std::vector<Case> cases = {
        {"cancel", lineAndCircle(), [](Review&) { return int(QDialog::Rejected); }, {}},
        {"metres times 1e9", lineAndCircle(), accept("Metres", 1e9),
         "Scale must be finite and positive (1e-9 to 1e9)."},
        {"over 64 MiB", oversized, {}, "DXF exceeds 64 MB import limit."},
        {"not a drawing", write("empty.dxf", "0\nEOF\n"), {}, "Incomplete DXF: missing ENTITIES / ENDSEC / EOF."},
        {"missing", folder.filePath("gone.dxf"), {}, "Cannot open DXF file."},
        {"kernel failure", lineAndCircle(),
         [](Review&) -> int { throw Standard_Failure("Kernel refused the drawing."); }, "Kernel refused the drawing."},
    };
    // Each case must leave everything as it was, so all of them can run in turn on the same
    // canvas, first adding and then replacing.
    for (const bool replace : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (replace ? " replacing" : " adding"));
            // A fresh log for each case, so the count of one box below belongs to that case alone.
            PromptLog prompts;
            script = c.script;
            EXPECT_FALSE(canvas.importDxf(c.path, replace));
            if (c.message.isEmpty()) {
                EXPECT_TRUE(prompts.requests.empty());
            } else {
                ASSERT_EQ(prompts.requests.size(), 1u);
                EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Critical);
                EXPECT_EQ(prompts.requests[0].title, "DXF import failed");
                EXPECT_EQ(prompts.requests[0].text, c.message + kNotReplaced);
            }
            ASSERT_EQ(entities().size(), 1u);
            EXPECT_TRUE(selected(0));
            EXPECT_EQ(levels(), before);
            EXPECT_EQ(geom::LevelsManager::instance()->activeLevel(), 2);
            EXPECT_EQ(canvas.getActiveToolType(), Tool_Line);
            EXPECT_EQ(stack()->count(), steps);
            EXPECT_EQ(canvas.getDocument()->isModified(), modified);
        }
    }
    // Cancel, the excessive scale and the kernel failure open the review; the other three files
    // fail earlier. Three cases in two modes make 6.
    EXPECT_EQ(reviews, 6) << "the review opens only for files that were read";
}

TEST_F(DxfImport, ReplacingStartsFromAnEmptyModelOnlyAfterOk)
{
    // This level and the line below must both vanish when the drawing is replaced.
    geom::LevelsManager::instance()->addLevel(7, "Seven");
    canvas.addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(9, 0, 0)));
    script = [](Review& review) { return review.acceptAll() ? QDialog::Accepted : QDialog::Rejected; };
    ASSERT_TRUE(canvas.importDxf(lineAndCircle(), true));
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<geom::Line>(entities()[0]));
    // Ids continue from level 1 and not from the removed 7, so the old levels are gone before the
    // new ids are given out.
    EXPECT_EQ(levels(), (std::vector<std::pair<int, std::string>>{{1, "Level 1"}, {2, "plan / B"}, {3, "plan / A"}}));
    EXPECT_EQ(std::get<geom::Line>(entities()[0]).level, 2);
    EXPECT_EQ(stack()->count(), 1) << "the old history is gone; the import is one step";

    // The same file again gets levels of its own.
    ASSERT_TRUE(canvas.importDxf(lineAndCircle()));
    EXPECT_EQ(levels(), (std::vector<std::pair<int, std::string>>{
                            {1, "Level 1"}, {2, "plan / B"}, {3, "plan / A"}, {4, "plan / B"}, {5, "plan / A"}}));
    // Equal names are not merged: the second copy of the line is entity 2 and sits on level 4, not
    // on the earlier level 2.
    ASSERT_EQ(entities().size(), 4u);
    EXPECT_EQ(std::get<geom::Line>(entities()[2]).level, 4);
}

TEST_F(DxfImport, CurrentLevelDestinationAddsNoLevels)
{
    geom::LevelsManager::instance()->addLevel(4, "Four");
    geom::LevelsManager::instance()->setLevelActive(4);
    const auto before = levels();
    script = [](Review& review) {
        // Entry 0 is the default of new levels per layer; entry 1 puts everything on the active
        // level, here 4.
        review.destination()->setCurrentIndex(1);
        return review.acceptAll() ? QDialog::Accepted : QDialog::Rejected;
    };
    ASSERT_TRUE(canvas.importDxf(lineAndCircle()));
    ASSERT_EQ(entities().size(), 2u);
    for (const geom::Entity& entity : entities())
        EXPECT_EQ(std::visit([](const auto& e) { return e.level; }, entity), 4);
    EXPECT_EQ(levels(), before);
}

// Ids above 200 are ordinary ids: they survive the project file.
TEST_F(DxfImport, LevelsAbove200SurviveSaveAndOpen)
{
    geom::LevelsManager::instance()->addLevel(199, "Old 199");
    // With 200 as the highest id, the two imported layers get 201 and 202.
    geom::LevelsManager::instance()->addLevel(200, "Old 200");
    script = [](Review& review) { return review.acceptAll() ? QDialog::Accepted : QDialog::Rejected; };
    // Only the last suffix is dropped for the level names, so the inner dot stays in
    // "bracket.rev".
    ASSERT_TRUE(canvas.importDxf(lineAndCircle("bracket.rev.dxf")));
    const QString project = folder.filePath("job.zorpa");
    ASSERT_TRUE(canvas.saveProject(project));
    // The canvas is cleared before loading, so the entities checked below are those read back from
    // the project file.
    canvas.clearAll();
    ASSERT_TRUE(canvas.loadProject(project));
    const auto loaded = levels();
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), std::make_pair(201, std::string("bracket.rev / B"))),
              loaded.end());
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), std::make_pair(202, std::string("bracket.rev / A"))),
              loaded.end());
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_EQ(std::get<geom::Line>(entities()[0]).level, 201);
    EXPECT_EQ(std::get<geom::Circle>(entities()[1]).level, 202);
}

} // namespace
