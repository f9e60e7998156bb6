/*
 * Tests the text tool through its panel and the canvas: choosing fonts and layouts, previewing,
 * placing, and creating line geometry. Moving the mouse previews the text, a click fixes its base
 * point or picks a chain, and the create button commits the preview as one undo step. The status
 * label reports each stage and each refusal, so many tests compare its exact wording. The fixture
 * looks fields up by their visible labels, so changing a label in the panel breaks these helpers.
 * Prompts are answered by a handler that belongs to the whole process and is cleared after each
 * test.
 */
#include "tools/sketch/texttool.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>

#include "tests/tools/sketch/sketchcanvas.h"
#include "tools/sketch/selecttool.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

const QString kPlaced = "Preview ready. Adjust settings, then Create text geometry.";

// Starts inside out, so the first point sets all four limits. Without any lines it stays that way
// and the size checks fail.
struct Box {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
};

class TextToolTest : public sketchtest::SketchCanvasTest {
protected:
    void SetUp() override
    {
        SketchCanvasTest::SetUp();
        restart();
    }
    void TearDown() override
    {
        // A test may install a handler that refers to its own local variables, so it must not stay
        // installed for the next test.
        ui::Prompter::setHandler({});
        SketchCanvasTest::TearDown();
    }
    void restart()
    {
        // Also called by a test that changes the drawing plane, so that the tool is installed with
        // that plane active.
        tool = install<TextTool>(Tool_Text);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(panel);
        ASSERT_NE(status(), nullptr);
    }
    // The field a form row labels `label`.
    template <typename Field>
    Field* labelled(const QString& label) const
    {
        // Finds the field through the label's buddy. A label whose buddy has another type is
        // passed over, and null is returned if none fits.
        for (QLabel* candidate : panel->findChildren<QLabel*>())
            if (candidate->text() == label)
                if (auto* field = qobject_cast<Field*>(candidate->buddy()))
                    return field;
        return nullptr;
    }
    QComboBox* combo(const QString& label) const { return labelled<QComboBox>(label); }
    ui::CalculatorDoubleSpinBox* number(const QString& label) const
    {
        return labelled<ui::CalculatorDoubleSpinBox>(label);
    }
    QLabel* status() const
    {
        // The status line is the last word-wrapped label of the form.
        QLabel* last = nullptr;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->wordWrap())
                last = label;
        return last;
    }
    QString statusText() const { return status()->text(); }
    void chooseFont(const QString& display)
    {
        QComboBox* font = combo("Font");
        const int index = font->findText(display);
        // A failed assertion here leaves only this helper. The calling test carries on with the
        // font unchanged.
        ASSERT_GE(index, 0) << display.toStdString();
        font->setCurrentIndex(index);
    }
    // Needs the button to be in the current panel, as the lookup result is used unchecked.
    void create() { withText<QPushButton>("Create text geometry")->click(); }
    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    int lineCount()
    {
        return static_cast<int>(std::count_if(entities().begin(), entities().end(),
                                              [](const geom::Entity& e) { return std::holds_alternative<geom::Line>(e); }));
    }
    Box lineBox()
    {
        Box b;
        for (const geom::Entity& e : entities())
            if (const auto* line = std::get_if<geom::Line>(&e))
                for (const geom::Point& p : {line->start, line->end}) {
                    b.minX = std::min(b.minX, p.x);
                    b.maxX = std::max(b.maxX, p.x);
                    b.minY = std::min(b.minY, p.y);
                    b.maxY = std::max(b.maxY, p.y);
                }
        return b;
    }
    void expectPartBox()
    {
        // The extent of the default text "PART-001" in the Classic stroke font with its lower left
        // corner at the origin: 33.667 mm wide and 5 mm high.
        const Box b = lineBox();
        EXPECT_NEAR(b.minX, 0, 1e-3);
        EXPECT_NEAR(b.minY, 0, 1e-3);
        EXPECT_NEAR(b.maxX, 33.667, 1e-3);
        EXPECT_NEAR(b.maxY, 5, 1e-3);
    }
    // A click whose widget position is `pixels` above the model point.
    void clickAbove(double x, double y, int pixels)
    {
        // Widget y grows downwards, so subtracting moves the position up. At 10 pixels per
        // millimetre, 13 pixels are 1.3 mm.
        const QPoint at = pixel(x, y) - QPoint(0, pixels);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    }

    TextTool* tool = nullptr;
};

TEST_F(TextToolTest, FontListsByFontType)
{
    QComboBox* font = combo("Font");
    QComboBox* type = combo("Font type");
    QComboBox* style = combo("Style");
    ASSERT_TRUE(font && type && style);
    const QStringList expected = {"CAD line / Standard CAD", "CAD line / Roman Simplex", "CAD line / Roman Plain",
                                  "CAD line / Script Simplex", "CAD line / Courier CAD", "CAD line / Cursive",
                                  "CAD line / Gothic German", "Single-line / Classic", "Single-line / Condensed",
                                  "Single-line / Slanted", "Single-line / Rounded", "Single-line / Roman"};
    EXPECT_EQ(items(font), expected);
    EXPECT_EQ(font->currentIndex(), 0);
    EXPECT_EQ(font->currentData().toString(), "cxf:Standard");
    // Rows 0 to 6 are the CAD line fonts, so the single-line fonts start at row 7, which holds
    // "stroke:0".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(font->itemData(7 + i).toString(), QString("stroke:%1").arg(i));
    EXPECT_FALSE(style->isEnabled());
    EXPECT_EQ(statusText(), "Move to preview; click to set the base point / centre.");
    EXPECT_EQ(tool->textSettings().cxfFont, "Standard");

    type->setCurrentText("Outline (double-line)");
    const QStringList outline = items(font);
    // Which outline fonts exist depends on the machine, so only the entries' prefix is checked.
    ASSERT_FALSE(outline.isEmpty());
    for (const QString& entry : outline)
        EXPECT_TRUE(entry.startsWith("Outline / ")) << entry.toStdString();
    EXPECT_TRUE(style->isEnabled());
    EXPECT_GT(style->count(), 0);
    EXPECT_FALSE(tool->textSettings().singleLine);

    type->setCurrentText("All fonts");
    // The 12 built-in line fonts are listed together with the outline fonts counted above.
    EXPECT_EQ(font->count(), 12 + outline.size());
}

TEST_F(TextToolTest, PlaceCreateUndoAndCreateAgain)
{
    chooseFont("Single-line / Classic");
    moveTo(3, 3);
    EXPECT_EQ(statusText(), "Click to set the base point / centre.");
    // The default text consists of 42 line segments in this font, the number the later tests rely
    // on too.
    EXPECT_EQ(tool->getPreviewEntities().size(), 42u);
    click(0, 0);
    EXPECT_EQ(statusText(), kPlaced);
    // After the click the base point is fixed, so moving the mouse must no longer carry the text
    // along.
    moveTo(20, 20);
    EXPECT_EQ(tool->textSettings().basePoint, QPointF(0, 0)) << "a placed text stays";

    create();
    ASSERT_EQ(entities().size(), 42u);
    EXPECT_EQ(lineCount(), 42);
    for (const geom::Entity& e : entities()) {
        EXPECT_EQ(std::get<geom::Line>(e).plane, "Top");
        EXPECT_EQ(std::get<geom::Line>(e).level, 3);
    }
    expectPartBox();
    // The 42 lines share one undo step, which is why the single undo at the end removes them all.
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(statusText(), "Text created. Pick another base point / chain, or press Esc to finish.");
    EXPECT_TRUE(tool->getPreviewEntities().empty());

    // Creating used up the placement, so a second press only changes the status until another base
    // point is clicked.
    create();
    EXPECT_EQ(statusText(), "First click to set the base point or select the chain.");
    EXPECT_EQ(entities().size(), 42u);
    EXPECT_EQ(steps(), 1);

    canvas.getDocument()->getUndoStack()->undo();
    EXPECT_TRUE(entities().empty());
}

TEST_F(TextToolTest, ArcLayoutNeedsRoomForTheText)
{
    chooseFont("Single-line / Classic");
    combo("Layout")->setCurrentText("Arc");
    EXPECT_TRUE(number("Arc radius (mm)")->isEnabled());
    EXPECT_FALSE(number("Chain start (mm)")->isEnabled());
    // A circle of radius 5 is 31.4 mm round, too short for text 33.667 mm wide. Radius 6 gives
    // 37.7 mm and fits.
    number("Arc radius (mm)")->setValue(5);
    click(0, 0);
    EXPECT_EQ(statusText(),
              "Increase the arc radius or reduce text height / spacing: text exceeds one circle.");
    create();
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
    // The base point clicked earlier outlives the refusal, so a larger radius is enough and no new
    // click is needed.
    number("Arc radius (mm)")->setValue(6);
    create();
    EXPECT_EQ(lineCount(), 42);
}

TEST_F(TextToolTest, ChainLayoutPicksVisibleCurvesOfThisPlane)
{
    geom::LevelsManager::instance()->addLevel(4, "Hidden");
    geom::LevelsManager::instance()->setLevelVisible(4, false);
    geom::Line base(geom::Point(0, 0, 0), geom::Point(100, 0, 0));
    base.plane = "Top";
    geom::Line hidden(geom::Point(0, 10, 0), geom::Point(100, 10, 0));
    hidden.plane = "Top";
    hidden.level = 4;
    geom::Line front(geom::Point(0, 20, -10), geom::Point(100, 20, -10));
    front.plane = "Front";
    geom::Line model(geom::Point(0, -10, 0), geom::Point(100, -10, 0));
    model.plane = "3d";
    // Hover results are indices into this vector: base is 0, hidden 1, front 2 and model 3.
    entities() = {base, hidden, front, model};
    chooseFont("Single-line / Classic");
    combo("Layout")->setCurrentText("Chain");
    EXPECT_NE(withText<QPushButton>("Select / reselect chain"), nullptr);

    // Beside every curve: the tool keeps waiting.
    clickAbove(30, 0, 13);
    // The click was 13 pixels from the base line, which is out of reach; the 5 pixels used further
    // down are within it.
    EXPECT_TRUE(tool->isPicking());
    EXPECT_EQ(statusText(),
              "Select a chain long enough for the text, or reduce height / spacing / start offset.");
    // The hidden line and the line of another plane are neither hovered nor chained.
    clickAbove(30, 10, 3);
    // The click was only 3 pixels from the hidden line, so distance is not what rules it out.
    EXPECT_EQ(canvas.getHoveredEntity(), -1);
    EXPECT_TRUE(tool->isPicking());
    clickAbove(30, 20, 3);
    EXPECT_EQ(canvas.getHoveredEntity(), -1);
    EXPECT_TRUE(tool->isPicking());
    moveTo(30, -10);
    EXPECT_EQ(canvas.getHoveredEntity(), 3) << "a model-space curve is";

    clickAbove(30, 0, 5);
    ASSERT_FALSE(tool->isPicking());
    EXPECT_EQ(statusText(), kPlaced);
    // Side, direction, start and rotation keep the chain; a layout change drops it.
    number("Chain start (mm)")->setValue(70);
    // Starting at 70 leaves 30 mm of the 100 mm line, less than the 33.667 mm the text needs.
    EXPECT_EQ(statusText(),
              "Select a chain long enough for the text, or reduce height / spacing / start offset.");
    number("Chain start (mm)")->setValue(0);
    number("Rotation (\u00b0)")->setValue(5);
    number("Rotation (\u00b0)")->setValue(0);
    // The full preview is back without another pick, which shows that the chain survived these
    // changes.
    EXPECT_EQ(tool->getPreviewEntities().size(), 42u);
    // A straight line adds just its two ends to the chain.
    EXPECT_EQ(tool->textSettings().chain.size(), 2);
    combo("Layout")->setCurrentText("Horizontal");
    combo("Layout")->setCurrentText("Chain");
    EXPECT_TRUE(tool->textSettings().chain.isEmpty());
    EXPECT_TRUE(tool->isPicking());
    clickAbove(30, 0, 5);
    // The picked line is removed before creating, so the text must come from the chain the tool
    // stored. It also keeps the line out of the counts that follow.
    entities() = {};
    create();
    EXPECT_EQ(lineCount(), 42);
    expectPartBox();
}

TEST_F(TextToolTest, AnErrorAfterPlacementEmptiesThePreview)
{
    chooseFont("Single-line / Classic");
    click(0, 0);
    labelled<QLineEdit>("Text")->setText(QString::fromUtf8("\u00e9"));
    EXPECT_EQ(statusText(), QString::fromUtf8("Built-in stroke font supports A\u2013Z, 0\u20139, space, - . / + "
                                              "\u00d8. Choose a system font for other characters."));
    // The valid preview from the click must go as well, or create() would commit text that no
    // longer matches the field.
    EXPECT_TRUE(tool->getPreviewEntities().empty());
    create();
    EXPECT_TRUE(entities().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(TextToolTest, OutlineLetter)
{
    combo("Font type")->setCurrentText("Outline (double-line)");
    chooseFont("Outline / DejaVu Sans");
    // The assertion below confirms that this style exists for the font, since the outline depends
    // on it.
    combo("Style")->setCurrentText("Book");
    ASSERT_EQ(combo("Style")->currentText(), "Book");
    labelled<QLineEdit>("Text")->setText("H");
    number("Height (mm)")->setValue(10);
    click(0, 0);
    create();
    // The outline of an H is a single closed loop with 12 straight edges.
    EXPECT_EQ(entities().size(), 12u);
    EXPECT_EQ(lineCount(), 12);
}

TEST_F(TextToolTest, LoadingAFontFile)
{
    const QString dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test needs this font installed at this path and stops here without it.
    ASSERT_TRUE(QFile::exists(dejaVu)) << "fonts-dejavu-core";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath("copy.ttf");
    ASSERT_TRUE(QFile::copy(dejaVu, copy));
    const QString garbage = folder.filePath("garbage.ttf");
    {
        // The inner scope closes the file, so its bytes are written out before the tool tries to
        // read it.
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, '\x5a'));
    }
    QString answer;
    std::vector<ui::Prompter::Request> asked;
    // The handler reads `answer` when it is called, so assigning it before a click scripts the
    // reply to the next prompt.
    ui::Prompter::setHandler([&](const ui::Prompter::Request& request) {
        asked.push_back(request);
        return ui::Prompter::Answer{QMessageBox::Ok, answer, !answer.isEmpty()};
    });
    QPushButton* load = withText<QPushButton>("Load outline font file\u2026");
    ASSERT_NE(load, nullptr);
    QComboBox* font = combo("Font");
    QComboBox* type = combo("Font type");
    const QStringList before = items(font);

    load->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, ui::Prompter::Kind::OpenFile);
    EXPECT_EQ(asked[0].text, "Load outline font for this session");
    EXPECT_EQ(asked[0].filter, "Font files (*.ttf *.otf *.ttc)");
    EXPECT_EQ(items(font), before) << "an empty answer is a cancel";
    EXPECT_EQ(type->currentIndex(), 0);

    answer = garbage;
    load->click();
    EXPECT_EQ(statusText(), "Could not load this font file.");
    // A file that cannot be loaded leaves both the font list and the font type as they were.
    EXPECT_EQ(items(font), before);
    EXPECT_EQ(type->currentIndex(), 0);

    answer = copy;
    load->click();
    EXPECT_EQ(type->currentText(), "Outline (double-line)");
    // The entry carries the family name stored in the font, not the file name "copy.ttf". Loading
    // also switches the type to outline and selects the font.
    EXPECT_EQ(font->currentText(), "Outline / DejaVu Sans");
    EXPECT_FALSE(tool->textSettings().singleLine);
    EXPECT_EQ(tool->textSettings().outlineFont.family(), "DejaVu Sans");
}

TEST_F(TextToolTest, EscapeInThePanelEndsTheToolAndKeepsTheText)
{
    chooseFont("Single-line / Classic");
    click(0, 0);
    create();
    ASSERT_EQ(entities().size(), 42u);
    panel->show();
    // Keyboard focus needs a shown, active window, hence the wait and the focus check before the
    // key is sent.
    QApplication::setActiveWindow(panel.get());
    QLineEdit* text = labelled<QLineEdit>("Text");
    text->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    ASSERT_EQ(QApplication::focusWidget(), text);
    // The key goes to the text field, not the canvas, so the panel has to pass Escape on to the
    // tool.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_EQ(canvas.getActiveTool(), tool) << "the switch waits for the next turn";
    // Runs the queued switch. The text committed earlier must still be there afterwards.
    QCoreApplication::processEvents();
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas.getActiveTool()), nullptr);
    EXPECT_EQ(entities().size(), 42u);
}

TEST_F(TextToolTest, APanelItsOwnerDestroyedIsBuiltAgain)
{
    chooseFont("Single-line / Classic");
    EXPECT_EQ(tool->getPropertiesPanel(), panel.get());
    // Deletes the panel under the active tool; the move and click that follow must not depend on
    // its widgets.
    panel.reset();
    moveTo(2, 2);
    click(0, 0);
    EXPECT_EQ(tool->getPreviewEntities().size(), 42u) << "the tool works on without its panel";
    panel.reset(tool->getPropertiesPanel());
    ASSERT_TRUE(panel);
    ASSERT_NE(status(), nullptr);
    EXPECT_EQ(labelled<QLineEdit>("Text")->text(), "PART-001");
    // The click made before the rebuild no longer counts as a placement, so this creates nothing
    // and asks for a base point.
    create();
    EXPECT_EQ(statusText(), "First click to set the base point or select the chain.")
        << "the new panel starts waiting for a base point";
}

TEST_F(TextToolTest, TextOnTheFrontPlane)
{
    onPlane("Front", 3);
    restart();
    chooseFont("Single-line / Classic");
    click(10, 10);
    create();
    ASSERT_EQ(lineCount(), 42);
    for (const geom::Entity& e : entities()) {
        const auto& line = std::get<geom::Line>(e);
        EXPECT_EQ(line.plane, "Front");
        // On "Front" model y is the depth, so it is 3 at both ends of each line while the letters'
        // height runs along z.
        EXPECT_DOUBLE_EQ(line.start.y, 3);
        EXPECT_DOUBLE_EQ(line.end.y, 3);
    }
    const Box b = lineBox();
    // The text starts at the clicked x of 10 and ends at 10 + 33.667. Only x is compared, because
    // the box does not measure z.
    EXPECT_NEAR(b.minX, 10, 1e-3);
    EXPECT_NEAR(b.maxX, 43.667, 1e-3);
}

} // namespace
