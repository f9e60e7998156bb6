// Imported DXF text on screen: the label shows as its glyph outlines.
#include "tests/support/glcanvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>

#include <algorithm>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tests/exchange/dxf/dxffixtures.h"
#include "tools/sketch/sketchtools.h"

namespace {

using namespace dxftest;

class DxfImportOnScreen : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        // The levels manager is one shared instance, so it is reset before and after each test to
        // keep levels from leaking into the next.
        geom::LevelsManager::instance()->reset();
        // Answers the review dialog from code, so that the import does not wait for a user. The
        // earlier runner is kept and put back in TearDown.
        previous = CanvasWidget::setDxfReviewRunner([](QDialog& dialog) {
            auto* units = dialog.findChild<QComboBox*>("sourceUnits");
            // The file is written without declared units, so one must be chosen; millimetres keep
            // the label at its written coordinates.
            units->setCurrentIndex(units->findText("Millimetres"));
            dialog.findChild<QCheckBox*>("acceptLimitations")->setChecked(true);
            dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
            return dialog.result();
        });
    }
    void TearDown() override
    {
        CanvasWidget::setDxfReviewRunner(previous);
        geom::LevelsManager::instance()->reset();
    }

    // Pixels inside `box` with a channel more than 30 off the background.
    static int unlikeBackground(const QImage& image, const QRect& box)
    {
        int count = 0;
        // The box is clamped to the image, so no pixel outside it is read.
        for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
            for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
                const QRgb p = image.pixel(x, y);
                count += std::abs(qRed(p) - 80) > 30 || std::abs(qGreen(p) - 89) > 30 || std::abs(qBlue(p) - 97) > 30;
            }
        return count;
    }

    CanvasWidget::DxfReviewRunner previous;
};

TEST_F(DxfImportOnScreen, ImportedTextShowsAsOutlines)
{
    CanvasWidget canvas;
    ASSERT_NO_FATAL_FAILURE(showWithView(canvas));
    const QString path = screenshots.filePath("label.dxf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dxfFile(text(100, 100, 20, "LUMORA")));
    }
    ASSERT_TRUE(canvas.importDxf(path));
    canvas.clearSelectedEntities();
    // The condition is never true, so this is a plain delay before the view is captured.
    waitFor([] { return false; }, 200);
    const QImage shown = dump(canvas, "dxf-text");
    ASSERT_FALSE(shown.isNull());

    // The label's box on screen: six capitals of height 20 from (100, 100).
    const QPoint a = project(canvas, 100, 100, 0);
    // Allowing 0.8 of the height per letter gives 6 * 20 * 0.8 = 96, so the box spans x from 100
    // to 196.
    const QPoint b = project(canvas, 100 + 6 * 20 * 0.8, 100 + 20, 0);
    // The two corners may come out in either order on screen, hence normalized; the margin of 2
    // pixels takes in edge pixels.
    const QRect box = QRect(a, b).normalized().adjusted(-2, -2, 2, 2);
    // Guards the pixel counts: with a tiny box the check after undo would prove little.
    ASSERT_GT(box.width(), 20);
    EXPECT_GE(unlikeBackground(shown, box), 100);

    // Without the text the same view shows nothing there.
    canvas.undo();
    ASSERT_TRUE(canvas.getEntities().empty());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(unlikeBackground(dump(canvas, "dxf-text-undone"), box), 0);
}

} // namespace
