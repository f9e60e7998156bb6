#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <QtGlobal>

class QApplication;
class QMessageLogContext;

// The steps of the program's start that run around the application object,
// kept apart from main so each can be tried in-process.
namespace startup {

// The absolute folder of the program path, or the current working folder
// when that gives nothing usable.
QString programFolder(const char* argv0);

// Points fontconfig at <folder>/etc/fonts/fonts.conf, but only when that
// file exists and neither variable is set already: a missing file would
// leave the toolkit and the 3D view without fonts. True when it set them.
bool configureFontconfig(const QString& folder);

// The 3D view runs on X11 only: with an X display and no platform chosen,
// choose "xcb". A chosen platform and a display-less run are left alone.
void choosePlatform();

// Which switch run replaces the GUI run: 0 none, 1 benchmark, 2 self-test.
// The benchmark wins when both are given.
int switchRun(const QStringList& arguments);

// Routes the toolkit's warnings and errors into the program's log.
void diagnosticMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Registers the two UI fonts from the resources and returns the family the
// regular one reports ("Segoe UI" when it did not register).
QString registerUiFonts();

// The global dark style sheet with the given font family.
QString globalStyleSheet(const QString& family);

// The 640 x 350 splash picture.
QPixmap paintSplash(const QString& family);

} // namespace startup
