/*
 * Sends message boxes, input prompts and path choosers either to one installed handler or to the
 * Qt dialogs. The public methods look at the handler slot at each call: when it is filled, the
 * arguments are packed into a Request and the Answer is turned into the return value; when it is
 * empty, a modal dialog runs. Number and item answers are checked against the limits or the list
 * first, because no dialog has enforced them. The handler and the project folder are
 * function-local statics shared by all callers, so a change to either applies to the calls that
 * follow.
 */
#include "ui/prompter.h"

#include <utility>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QInputDialog>

namespace ui {

namespace {

Prompter::Handler& installedHandler()
{
    // Created on first use, so it is ready even for a caller that runs during static
    // initialisation. It starts empty, which selects the Qt dialogs.
    static Prompter::Handler handler;
    return handler;
}

QString& projectFolder()
{
    static QString folder;
    return folder;
}

bool isFolder(const QString& path)
{
    // Looks at the disk on each call, so a folder deleted or renamed since it was set is passed
    // over.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The chooser's start: an absolute folder or file stays, anything else is
// taken in the start folder.
QString startPath(const QString& dir)
{
    if (dir.isEmpty())
        return Prompter::startFolder();
    // Only the form of the path counts here; the file need not exist, as with a name proposed for
    // saving.
    if (QFileInfo(dir).isAbsolute())
        return dir;
    // With the start folder /home/u/plans, "a.txt" becomes /home/u/plans/a.txt.
    return QDir(Prompter::startFolder()).filePath(dir);
}

QMessageBox::Icon iconOf(Prompter::Kind kind)
{
    switch (kind) {
    case Prompter::Kind::Warning:
        return QMessageBox::Warning;
    case Prompter::Kind::Critical:
        return QMessageBox::Critical;
    case Prompter::Kind::Question:
        return QMessageBox::Question;
    // Input and file kinds also end up here, so a Request of such a kind passed to message() shows
    // the information icon.
    default:
        return QMessageBox::Information;
    }
}

QMessageBox::StandardButton showMessage(QWidget* parent, const Prompter::Request& request)
{
    // Only the button of the answer counts for a message; its value and accepted flag are ignored.
    // An Answer left at its defaults therefore returns NoButton.
    if (const Prompter::Handler& handler = installedHandler())
        return handler(request).button;
    QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons, parent);
    box.setTextFormat(request.format);
    if (!request.informativeText.isEmpty())
        box.setInformativeText(request.informativeText);
    // button() gives null for a button that is not among request.buttons, so a label for an absent
    // button is skipped.
    for (const auto& [button, label] : request.buttonTexts)
        if (QAbstractButton* shown = box.button(button))
            shown->setText(label);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    // The box holds standard buttons only, so the int from exec() is a StandardButton value and
    // the cast is valid.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton messageBox(QWidget* parent, Prompter::Kind kind, const QString& title,
                                       const QString& text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton, Qt::TextFormat format)
{
    // informativeText and buttonTexts stay empty on this path; a caller that needs them builds its
    // own Request and uses message().
    Prompter::Request request;
    request.kind = kind;
    request.title = title;
    request.text = text;
    request.format = format;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return showMessage(parent, request);
}

// A handler's answer to an input request; the value and acceptance as given.
Prompter::Answer ask(Prompter::Request request)
{
    // Calling an empty std::function throws std::bad_function_call, so callers test
    // installedHandler() before they come here.
    return installedHandler()(request);
}

// A handler's answer to a file or folder request; empty when cancelled.
QString askPath(Prompter::Kind kind, const QString& caption, const QString& dir, const QString& filter)
{
    Prompter::Request request;
    request.kind = kind;
    request.title = caption;
    request.text = caption;
    request.value = dir;
    request.filter = filter;
    const Prompter::Answer answer = ask(request);
    // A handler must set accepted, which is false by default; a path returned without it counts as
    // cancelled.
    return answer.accepted ? answer.value : QString();
}

void setOk(bool* ok, bool value)
{
    if (ok)
        *ok = value;
}

} // namespace

QMessageBox::StandardButton Prompter::message(QWidget* parent, const Request& request)
{
    return showMessage(parent, request);
}

Prompter::Handler Prompter::setHandler(Handler handler)
{
    // The old handler is moved out to the caller, who can restore it later with a second call.
    return std::exchange(installedHandler(), std::move(handler));
}

bool Prompter::hasHandler()
{
    return static_cast<bool>(installedHandler());
}

QMessageBox::StandardButton Prompter::information(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons, Qt::TextFormat format)
{
    return messageBox(parent, Kind::Information, title, text, buttons,
                      QMessageBox::NoButton, format);
}

QMessageBox::StandardButton Prompter::warning(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons, Qt::TextFormat format,
                                              QMessageBox::StandardButton defaultButton)
{
    return messageBox(parent, Kind::Warning, title, text, buttons, defaultButton, format);
}

QMessageBox::StandardButton Prompter::critical(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons, Qt::TextFormat format)
{
    return messageBox(parent, Kind::Critical, title, text, buttons, QMessageBox::NoButton,
                      format);
}

QMessageBox::StandardButton Prompter::question(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton, Qt::TextFormat format)
{
    return messageBox(parent, Kind::Question, title, text, buttons, defaultButton, format);
}

QString Prompter::getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                          bool* ok)
{
    if (installedHandler()) {
        Request request;
        request.kind = Kind::Text;
        request.title = title;
        request.text = label;
        request.value = text;
        const Answer answer = ask(request);
        setOk(ok, answer.accepted);
        // Cancelling and accepting an empty text both return an empty string; only ok tells them
        // apart.
        return answer.accepted ? answer.value : QString();
    }
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

int Prompter::getInt(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                     int maximum, bool* ok)
{
    if (installedHandler()) {
        Request request;
        request.kind = Kind::Integer;
        request.title = title;
        request.text = label;
        request.value = QString::number(value);
        // Request keeps its limits as doubles, which hold a 32-bit int exactly, so they reach the
        // handler unchanged.
        request.minimum = minimum;
        request.maximum = maximum;
        const Answer answer = ask(request);
        bool parsed = false;
        const int entered = answer.value.toInt(&parsed);
        // Text that is no integer and numbers outside the limits are treated as a cancel. With
        // limits 1 to 10 and an initial value of 3, the answers "11" and "2.5" both return 3 and
        // set ok to false.
        const bool accepted = answer.accepted && parsed && entered >= minimum && entered <= maximum;
        setOk(ok, accepted);
        return accepted ? entered : value;
    }
    return QInputDialog::getInt(parent, title, label, value, minimum, maximum, 1, ok);
}

double Prompter::getDouble(QWidget* parent, const QString& title, const QString& label, double value,
                           double minimum, double maximum, int decimals, bool* ok)
{
    if (installedHandler()) {
        Request request;
        request.kind = Kind::Double;
        request.title = title;
        request.text = label;
        request.value = QString::number(value, 'f', decimals);
        request.minimum = minimum;
        request.maximum = maximum;
        request.decimals = decimals;
        const Answer answer = ask(request);
        bool parsed = false;
        const double entered = answer.value.toDouble(&parsed);
        // The answer is not rounded to decimals, so 2.34567 within the limits comes back in full.
        // NaN fails both comparisons and is refused.
        const bool accepted = answer.accepted && parsed && entered >= minimum && entered <= maximum;
        setOk(ok, accepted);
        return accepted ? entered : value;
    }
    return QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, ok);
}

QString Prompter::getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                          int current, bool* ok)
{
    if (installedHandler()) {
        Request request;
        request.kind = Kind::Item;
        request.title = title;
        request.text = label;
        request.items = items;
        // value() returns an empty string for an index outside the list, so a bad current does not
        // fail here.
        request.value = items.value(current);
        const Answer answer = ask(request);
        // The answer must equal one of the items exactly, including case, which matches the dialog
        // below, where false makes the list non-editable.
        const bool accepted = answer.accepted && items.contains(answer.value);
        setOk(ok, accepted);
        return accepted ? answer.value : QString();
    }
    return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

void Prompter::setProjectFolder(const QString& folder)
{
    // Stored without a check; startFolder tests it at each use and falls back when it is empty or
    // not a folder.
    projectFolder() = folder;
}

QString Prompter::startFolder()
{
    if (isFolder(projectFolder()))
        return projectFolder();
    // A fresh account may have no documents folder yet.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents))
        return documents;
    return QDir::homePath();
}

QString Prompter::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    // Resolved before the handler is consulted, so a handler finds in request.value the same start
    // path that the dialog would open with.
    const QString start = startPath(dir);
    if (installedHandler())
        return askPath(Kind::OpenFile, caption, start, filter);
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString Prompter::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    const QString start = startPath(dir);
    if (installedHandler())
        return askPath(Kind::SaveFile, caption, start, filter);
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QString Prompter::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    const QString start = startPath(dir);
    if (installedHandler())
        return askPath(Kind::Directory, caption, start, QString());
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

} // namespace ui
