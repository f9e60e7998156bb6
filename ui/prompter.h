#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

// Every message box, input box and file chooser of the program goes through
// here. Without a handler the request goes to QMessageBox, QInputDialog or
// QFileDialog; a test installs a handler to read each request and answer it.
class Prompter {
public:
    enum class Kind {
        Information,
        Warning,
        Critical,
        Question,
        Text,
        Integer,
        Double,
        Item,
        OpenFile,
        SaveFile,
        Directory,
    };

    struct Request {
        Kind kind = Kind::Information;
        QString title;
        QString text; // message, input label or file dialog caption
        QString informativeText; // message boxes: the line under the message
        Qt::TextFormat format = Qt::PlainText;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Message boxes: labels that replace the standard buttons' own.
        std::vector<std::pair<QMessageBox::StandardButton, QString>> buttonTexts;
        QString value;      // initial text, number, item or folder
        QString filter;     // file dialogs
        QStringList items;  // item choice
        double minimum = 0.0;
        double maximum = 0.0;
        int decimals = 0;
    };

    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        // Entered text, number or item, or the chosen path; empty when
        // cancelled.
        QString value;
        bool accepted = false;
    };

    using Handler = std::function<Answer(const Request&)>;

    // Returns the handler it replaces; an empty one restores the dialogs.
    static Handler setHandler(Handler handler);
    // Whether a handler answers; prompts of their own (the calculator
    // integer prompt) ask it instead of showing their dialog.
    static bool hasHandler();

    static QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   Qt::TextFormat format = Qt::PlainText);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               Qt::TextFormat format = Qt::PlainText,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                Qt::TextFormat format = Qt::PlainText);
    static QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton, Qt::TextFormat format = Qt::PlainText);

    // A message box described in full (kind Information, Warning, Critical
    // or Question), for boxes that need an informative text or their own
    // button labels.
    static QMessageBox::StandardButton message(QWidget* parent, const Request& request);

    static QString getText(QWidget* parent, const QString& title, const QString& label, const QString& text = {},
                           bool* ok = nullptr);
    static int getInt(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                      int maximum, bool* ok = nullptr);
    static double getDouble(QWidget* parent, const QString& title, const QString& label, double value,
                            double minimum, double maximum, int decimals, bool* ok = nullptr);
    static QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                           int current = 0, bool* ok = nullptr);

    // Choosers asked for no folder, or for a bare file name, start in the
    // open project's folder, else in Documents, else in the home folder;
    // never in the program's working folder. The main window names the
    // project's folder (empty for an unsaved project).
    static void setProjectFolder(const QString& folder);
    static QString startFolder();

    // Empty when cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                   const QString& filter = {});
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                   const QString& filter = {});
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = {});
};

} // namespace ui
