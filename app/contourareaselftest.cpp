/*
 * Checks the contour-area dialog and two things it relies on, without showing a window, and writes
 * a JSON report. The wheel stage proves that scrolling over a field moves the page and not the
 * value, and the background stage proves that generation jobs leave the event loop running. After
 * them dialogCase runs for each combination of selection, method, pattern and holder mode. All
 * stages report failure by throwing through check, so the first failure skips the rest and lands
 * in the report.
 */
#include "app/contourareaselftest.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/surfaceoperations.h"
#include "cam/panels/generationjob.h"
#include "ui/calculatorspinbox.h"

namespace {

// Throws instead of returning a status, so code after a call can rely on the condition, for
// instance on a pointer being non-null.
void check(bool condition, const char* message)
{
    if (!condition)
        throw std::runtime_error(message);
}

// A wheel turn over the widget's centre, delivered at once as the toolkit
// would after picking the widget under the pointer.
void sendWheel(QWidget* widget)
{
    const QPointF local = QRectF(widget->rect()).center();
    // An angle delta of -120 is one notch towards the user, which raises a vertical scroll bar's
    // value.
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(widget, &wheel);
}

// Drives each field with a wheel event and compares the values afterwards, then makes sure that
// the keyboard and typing still change them. The start values sit inside their ranges, so an
// unwanted step in either direction would show.
void wheelStage(QJsonObject& report)
{
    QScrollArea area;
    auto* content = new QWidget;
    content->setMinimumSize(300, 2000);
    auto* layout = new QVBoxLayout(content);
    auto* plain = new QDoubleSpinBox;
    plain->setValue(7);
    auto* calculator = new ui::CalculatorSpinBox;
    calculator->setRange(0, 100);
    calculator->setValue(7);
    auto* combo = new QComboBox;
    combo->addItems({"One", "Two", "Three"});
    combo->setCurrentIndex(1);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(7);
    layout->addWidget(plain);
    layout->addWidget(calculator);
    layout->addWidget(combo);
    layout->addWidget(slider);
    area.setWidget(content);
    area.resize(400, 300);
    QScrollBar* bar = area.verticalScrollBar();
    // The area is never shown, so the range is set by hand instead of being left to the layout.
    bar->setRange(0, 1000);

    // The spin box's inner line edit is probed too, because that is the widget under the pointer
    // when a user scrolls over the text.
    QWidget* probes[] = {plain, plain->findChild<QLineEdit*>(), calculator, combo, slider};
    for (QWidget* probe : probes) {
        check(probe != nullptr, "Wheel over a field did not scroll its page");
        // Back to the middle for each probe, so that one probe's scrolling cannot pass for the
        // next one's.
        bar->setValue(500);
        sendWheel(probe);
        check(bar->value() > 500, "Wheel over a field did not scroll its page");
    }
    check(plain->value() == 7 && calculator->value() == 7 && combo->currentIndex() == 1 && slider->value() == 7,
          "Wheel changed a parameter value");

    // Sent straight to the widget, so no focus or visible window is needed; one step up takes 7 to
    // 8.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(calculator, &up);
    check(calculator->value() == 8, "Explicit keyboard stepping stopped working");

    auto* edit = calculator->findChild<QLineEdit*>();
    check(edit != nullptr, "Explicit typing stopped working");
    // An expression, not a plain number, so this also covers the calculator: 4+5 must give 9.
    edit->setText("4+5");
    calculator->interpretText();
    check(calculator->value() == 9, "Explicit typing stopped working");
    report["wheelProtected"] = true;
}

// Runs one job that succeeds and one that throws. The timer lives on the calling thread, so its
// ticks can only grow if that thread keeps handling events while the job runs.
void backgroundStage(QJsonObject& report)
{
    int ticks = 0;
    int progressCalls = 0;
    bool offThread = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    const QString error = cam::runGenerationJob(
        [&offThread](const std::function<void(const QString&)>& status) {
            // Written by the job through a reference and read only after runGenerationJob has
            // returned.
            offThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            status(QStringLiteral("Background test"));
            // Long enough for about 24 ticks of the 5 ms timer; the check asks for just 2, which
            // leaves room for a slow machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        },
        [&progressCalls](const QString&, long long) { ++progressCalls; });
    timer.stop();
    check(error.isEmpty() && offThread && ticks >= 2 && progressCalls >= 1,
          "Generation blocked the event loop or ran on the UI thread");

    // The error must come back as the returned text, not as an exception, and an empty progress
    // callback must be accepted.
    const QString failure = cam::runGenerationJob(
        [](const std::function<void(const QString&)>&) { throw std::runtime_error("Expected background failure"); },
        {});
    check(failure.contains(QStringLiteral("Expected background failure")), "Worker errors were lost");
    report["backgroundResponsive"] = true;
}

// Looks a child up by object name and type, so renaming a field in the dialog fails here with the
// given message. The result is never null, because check throws first.
template <typename Widget>
Widget* field(QWidget& dialog, const char* name, const char* missing)
{
    auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name), Qt::FindChildrenRecursively);
    check(widget != nullptr, missing);
    return widget;
}

QDoubleSpinBox* numericField(QWidget& dialog, const char* name)
{
    return field<QDoubleSpinBox>(dialog, name, "Missing Area numeric field");
}

// Opens the dialog on an operation with the given settings, sweeps its controls, then reloads it.
// The tool is left unset on purpose, so that a cutter picked by the dialog itself would be
// noticed.
void dialogCase(bool withSelection, int method, int pattern, bool holder)
{
    auto operation = std::make_shared<cam::ContourAreaOperation>();
    operation->areaMethod = method;
    operation->areaShallowPattern = pattern;
    operation->areaCheckHolder = holder;
    operation->areaSelectionCleared = !withSelection;
    if (withSelection) {
        // A 4 by 4 flat face centred on the origin stands for the selected geometry.
        const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), -2, 2, -2, 2).Face();
        operation->targetShape = face;
        operation->selectedFaces = {face};
        operation->selectedFaceIndices = {{0, 0}};
    }

    cam::CamOperationDialog dialog(operation, nullptr);
    check(!dialog.isVisible(), "Smoke test unexpectedly displayed a dialog");
    dialog.updateFromOperation();

    auto* methodCombo = field<QComboBox>(dialog, "areaMethod", "Missing Area combo");
    auto* patternCombo = field<QComboBox>(dialog, "areaPattern", "Missing Area combo");
    auto* holderBox = field<QCheckBox>(dialog, "areaCheckHolder", "Missing holder mode");
    check(methodCombo->currentIndex() == method && patternCombo->currentIndex() == pattern,
          "Initial strategy was lost");
    check(operation->toolId.isEmpty(), "Dialog silently assigned a cutter");

    // Method 0 enables stepover, 1 enables stepdown, and 2 enables both along with overlap. Where
    // stepover applies, pattern 0 adds the angle and pattern 1 the periphery order.
    for (int mm = 0; mm < 3; ++mm)
        for (int pp = 0; pp < 2; ++pp) {
            methodCombo->setCurrentIndex(mm);
            patternCombo->setCurrentIndex(pp);
            check(numericField(dialog, "areaSteepStepdown")->isEnabled() == (mm != 0),
                  "Wrong stepdown availability");
            check(numericField(dialog, "areaStepover")->isEnabled() == (mm != 1), "Wrong stepover availability");
            check(numericField(dialog, "areaAngle")->isEnabled() == (mm != 1 && pp == 0),
                  "Wrong parallel angle availability");
            check(field<QComboBox>(dialog, "areaInward", "Missing Area combo")->isEnabled() == (mm != 1 && pp == 1),
                  "Wrong periphery order availability");
            check(numericField(dialog, "areaOverlap")->isEnabled() == (mm == 2), "Wrong overlap availability");
        }

    // Going off, on and off again tests both directions of the switch, whichever state the box
    // started in.
    for (const bool state : {false, true, false}) {
        holderBox->setChecked(state);
        for (const char* name : {"areaHolderOffset", "areaHolderDiameter", "areaHolderLength"})
            check(numericField(dialog, name)->isEnabled() == state, "Wrong holder field availability");
    }

    // The sweep left the combos at 2 and 1, so this passes only if the operation kept its own
    // values and the dialog reloads them.
    dialog.updateFromOperation();
    check(methodCombo->currentIndex() == method && patternCombo->currentIndex() == pattern,
          "Reopening changed the strategy");
    check(operation->toolId.isEmpty(), "Reopening silently assigned a cutter");
    check(!dialog.isVisible(), "Test unexpectedly displayed a window");
}

} // namespace

int runContourAreaDialogSmoke()
{
    QStandardPaths::setTestModeEnabled(true);
    QJsonObject report;
    int cases = 0;
    try {
        wheelStage(report);
        backgroundStage(report);
        // 2 selections, 3 methods, 2 patterns and 2 holder modes make 24 cases.
        for (const bool withSelection : {false, true})
            for (int method = 0; method < 3; ++method)
                for (int pattern = 0; pattern < 2; ++pattern)
                    for (const bool holder : {false, true}) {
                        dialogCase(withSelection, method, pattern, holder);
                        // Counted after the case returns, so a failed report tells how many passed
                        // before it.
                        ++cases;
                    }
        report["passed"] = true;
    } catch (const std::exception& e) {
        report["passed"] = false;
        report["error"] = QString::fromUtf8(e.what());
    }
    report["cases"] = cases;

    // The working folder, not the program's: an installed program's folder
    // is not the user's to write.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("contour_area_dialog_smoke.json"));
    QFile file(path);
    // Exit code 2 separates an unwritable report from a failed test, which returns 1.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
    // Closed before the path is printed, so a reader waiting for that line finds the whole file.
    file.close();
    std::fprintf(stdout, "%s\n", qPrintable(QDir::toNativeSeparators(path)));
    std::fflush(stdout);
    return report["passed"].toBool() ? 0 : 1;
}
