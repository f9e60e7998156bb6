#include "canvas/canvaswidget.h"

#include <exception>
#include <set>

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <Standard_Failure.hxx>

#include "canvas/entitypresentation.h"
#include "canvas/stepigesreader.h"
#include "document/levelsmanager.h"
#include "services/logger.h"
#include "ui/prompter.h"

namespace {

std::function<void()>& commitHook()
{
    static std::function<void()> hook;
    return hook;
}

// Runs the read on a thread of its own while the window stays live behind a
// progress dialog whose Cancel stops it. The read touches only the shapes it
// makes; what it read is handed over once the thread has ended. Its OCCT
// and standard failures are rethrown here.
bool readAside(QWidget* parent, const QString& path, int activeLevel, const std::set<int>& used,
               const canvas::LayerLevels& known, canvas::StepIgesContent& content, canvas::ReadProgress& progress)
{
    bool ok = false;
    std::exception_ptr error;
    QString failure;
    QThread* worker = QThread::create([&, used, known]() {
        try {
            ok = canvas::readStepOrIges(path, activeLevel, used, known, content, &progress);
        } catch (const Standard_Failure& e) {
            failure = QString::fromUtf8(e.GetMessageString());
        } catch (...) {
            error = std::current_exception();
        }
    });
    QProgressDialog dialog(QObject::tr("Importing %1...").arg(QFileInfo(path).fileName()), QObject::tr("Cancel"), 0,
                           100, parent);
    dialog.setWindowTitle(QObject::tr("Import"));
    dialog.setWindowModality(Qt::WindowModal);
    // Shown at once: the window must take no edit while the read runs.
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&progress, &dialog]() {
        progress.cancel();
        dialog.setLabelText(QObject::tr("Cancelling..."));
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        if (!progress.cancelled())
            dialog.setValue(std::clamp(static_cast<int>(progress.fraction() * 100.0), 0, 99));
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    poll.start(50);
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    delete worker;
    poll.stop();
    dialog.hide();
    if (error)
        std::rethrow_exception(error);
    if (!failure.isNull())
        throw Standard_Failure(failure.toUtf8().constData());
    return ok && !progress.cancelled();
}

} // namespace

std::function<void()> canvas::setImportCommitHook(std::function<void()> hook)
{
    std::function<void()> previous = std::move(commitHook());
    commitHook() = std::move(hook);
    return previous;
}

// Everything is read, built and shown aside first (the read and the display
// meshing on a thread, behind a progress dialog with Cancel); the drawing,
// the bodies, the levels and the undo history change on this thread, in one
// go, only once nothing can fail any more, so a failing, refused or
// cancelled import leaves no trace.
bool CanvasWidget::importStepOrIges(const QString& path, bool replaceModel)
{
    m_lastImportAnswered = false;
    if (m_context.IsNull())
        return false;
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    // A replacing open reads onto the levels of an empty model.
    const int activeLevel = replaceModel ? geom::LevelsManager().activeLevel() : levels->activeLevel();
    std::set<int> used;
    if (!replaceModel) {
        for (const geom::Entity& entity : getEntities())
            used.insert(canvas::entityLevel(entity));
        for (const ImportedSolidBody& body : getImportedSolids())
            used.insert(body.level);
    }
    // One layer name keeps its level for the whole run.
    static canvas::LayerLevels layerMap;

    canvas::StepIgesContent content;
    std::vector<ImportedSolidBody> added;
    std::vector<geom::Entity> entities;
    std::vector<ImportedSolidBody> solids;
    QString failure;
    canvas::ReadProgress progress;
    try {
        if (!readAside(this, path, activeLevel, used, layerMap, content, progress)) {
            if (!progress.refusal.isEmpty())
                ui::Prompter::warning(this, tr("Import Error"), progress.refusal);
            m_lastImportAnswered = !progress.refusal.isEmpty() || progress.cancelled();
            return false;
        }
        if (content.bodies.empty() && content.entities.empty())
            return false;
        added.reserve(content.bodies.size());
        for (canvas::ReadSolidBody& read : content.bodies) {
            ImportedSolidBody body;
            body.shape = read.shape;
            body.level = read.level;
            body.name = read.name;
            added.push_back(std::move(body));
            presentRestoredBody(added.back());
        }
        if (!replaceModel) {
            entities = getEntities();
            solids = getImportedSolids();
        }
        entities.insert(entities.end(), content.entities.begin(), content.entities.end());
        solids.insert(solids.end(), added.begin(), added.end());
        if (commitHook())
            commitHook()();
    } catch (const Standard_Failure& e) {
        failure = QString::fromUtf8(e.GetMessageString());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull()) {
        for (const ImportedSolidBody& body : added)
            if (!body.aisShape.IsNull())
                m_context->Remove(body.aisShape, false);
        m_context->UpdateCurrentViewer();
        vortak::core::Logger::instance().warning(
            QStringLiteral("Import of %1 failed: %2").arg(path, failure).toStdString());
        return false;
    }

    // The old model goes only now; the new one starts its own history.
    if (replaceModel)
        clearAll();
    else
        pushUndoState();
    {
        core::CadCamDocument::CommandScope scope(m_document.get());
        m_document->setEntities(entities);
        m_document->setSolids(solids);
    }
    // A level not defined yet is named after the first body placed on it.
    for (const ImportedSolidBody& body : added)
        levels->addLevel(body.level, body.name);
    layerMap = std::move(content.layerLevels);
    m_nativeImportedShape = content.shape;

    try {
        rebuildSolidSnapEntities();
        updateLevelCounts();
        triggerUpdate();
        zoomToFit();
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().warning(std::string("Display after import incomplete: ") +
                                                 e.GetMessageString());
    }
    update();
    return true;
}
