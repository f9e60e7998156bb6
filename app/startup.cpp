/*
 * Prepares the process for a Qt GUI run and supplies the look of its first windows.
 * configureFontconfig and choosePlatform work through environment variables, so they have effect
 * only if they run before the application object and fontconfig read them. registerUiFonts and
 * paintSplash use Qt's font database and pixmaps and therefore need the application object to
 * exist. The family name that registerUiFonts returns is the link between the later steps:
 * globalStyleSheet and paintSplash both take it as their argument. The functions keep no state of
 * their own.
 */
#include "app/startup.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>

#include "app/release.h"
#include "services/logger.h"

namespace startup {

// A relative argv0 is resolved against the current working folder, so this has to run before
// anything changes that folder: "bin/app" started in /home/u gives /home/u/bin. A bare "app" gives
// /home/u, even when the shell found the program through PATH.
QString programFolder(const char* argv0)
{
    QString folder;
    // Null and the empty string both leave the folder empty and so reach the fallback below.
    if (argv0 && *argv0)
        folder = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    if (folder.isEmpty() || folder == QLatin1String("."))
        folder = QDir::currentPath();
    return folder;
}

// The change goes into the environment of the whole process and is inherited by programs started
// later. False means that nothing was changed, whichever of the two checks stopped it.
bool configureFontconfig(const QString& folder)
{
    const QString fontsFolder = folder + QStringLiteral("/etc/fonts");
    const QString fontsFile = fontsFolder + QStringLiteral("/fonts.conf");
    if (!QFileInfo(fontsFile).isFile())
        return false;
    // A variable that is set to an empty value counts as set here, and one of the two is enough to
    // leave both alone. This keeps a user's own font setup from being mixed with the folder's.
    if (qEnvironmentVariableIsSet("FONTCONFIG_PATH") || qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return false;
    qputenv("FONTCONFIG_PATH", fontsFolder.toUtf8());
    qputenv("FONTCONFIG_FILE", fontsFile.toUtf8());
    return true;
}

void choosePlatform()
{
    // The two tests differ on purpose of meaning: an empty QT_QPA_PLATFORM still counts as a
    // choice, while an empty DISPLAY counts as no display. Qt reads the platform variable when the
    // application object is built, so a later call would change nothing.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

int switchRun(const QStringList& arguments)
{
    // Arguments are compared whole and case-sensitively, at whatever position they stand;
    // "--benchmark-contour-area=1" does not match. Testing this switch first is what gives it
    // precedence.
    if (arguments.contains(QStringLiteral("--benchmark-contour-area")))
        return 1;
    if (arguments.contains(QStringLiteral("--test-contour-area-dialog")))
        return 2;
    return 0;
}

void diagnosticMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    auto& logger = vortak::core::Logger::instance();
    const QByteArray text = message.toUtf8();
    switch (type) {
    case QtWarningMsg:
        logger.warning(text.toStdString());
        break;
    // A fatal message is logged as an error like a critical one; Qt itself ends the program once
    // the handler has returned.
    case QtCriticalMsg:
    case QtFatalMsg:
        logger.error(text.toStdString());
        break;
    // Debug and info messages end here and are dropped.
    default:
        break;
    }
}

QString registerUiFonts()
{
    QString family = QStringLiteral("Segoe UI");
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/resources/fonts/segoeui.ttf"));
    // The id of the bold file is not needed: once registered, Qt can pick it by family and weight
    // for the rules that ask for bold. If it fails to load, the returned family is unaffected.
    QFontDatabase::addApplicationFont(QStringLiteral(":/resources/fonts/segoeuib.ttf"));
    // addApplicationFont returns -1 on failure. The name is taken from the loaded font because
    // style sheet and painter look fonts up by family name, not by file.
    if (id != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
    }
    return family;
}

// The family is placed between single quotes in the QWidget rule, so it must not contain a single
// quote itself.
QString globalStyleSheet(const QString& family)
{
    QString sheet = QStringLiteral("QWidget {  background-color: #1e293b;  color: #f8fafc;  font-family: '") + family
        + QStringLiteral("';  font-size: 11px;}");
    // Order matters. Rules of equal specificity are decided by the later one, so the window
    // background here replaces the one of the QWidget rule in front, and a selected row that is
    // also hovered shows the selected colour because that rule follows the hover rule.
    static const char* const rules[] = {
        "QMainWindow, QDialog, QDockWidget {  background-color: #0f172a;}",
        "QMenuBar {  background-color: #15191e;  color: #8a909d;  border-bottom: 1px solid #2d333f;}",
        "QMenuBar::item {  background: transparent;  color: #8a909d;}",
        "QMenuBar::item:selected {  background: #2563eb;  color: white;}",
        "QMenu {  background-color: #1e293b;  color: #f8fafc;  border: 1px solid #475569;}",
        "QMenu::item:selected {  background-color: #2563eb;  color: white;}",
        "QTabWidget::pane {  border: 1px solid #2d333f;  background-color: #0f172a;}",
        "QTabBar::tab {  background-color: #1e222b;  color: #8a909d;  border: 1px solid #2d333f;  padding: 6px 14px;  "
        "font-weight: bold;}",
        "QTabBar::tab:selected {  background-color: #2563eb;  color: white;}",
        "QAbstractItemView {  background-color: #0f172a;  color: #f8fafc;  border: 1px solid #475569;}",
        "QAbstractItemView::item:hover {  background-color: #1e293b;}",
        "QAbstractItemView::item:selected {  background-color: #2563eb;  color: white;}",
        "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox {  background-color: #0f172a;  color: #f8fafc;  border: 1px "
        "solid #475569;  border-radius: 4px;  padding: 4px 6px;  selection-background-color: #2563eb;}",
        "QHeaderView::section {  background-color: #1e293b;  color: #f8fafc;  padding: 4px;  border: 1px solid "
        "#2d333f;}",
        "QPushButton {  background-color: #2563eb;  color: white;  border: none;  border-radius: 4px;  padding: 6px "
        "16px;  font-weight: bold;}",
        "QPushButton:hover {  background-color: #3b82f6;}",
        "QPushButton:pressed {  background-color: #1d4ed8;}",
        "QGroupBox {  border: 1px solid #475569;  border-radius: 6px;  margin-top: 12px;  font-weight: bold;}",
        "QGroupBox::title {  subcontrol-origin: margin;  subcontrol-position: top left;  padding: 0 5px;  color: "
        "#38bdf8;}",
        "QScrollBar:vertical {  border: none;  background: #0f172a;  width: 10px;}",
        "QScrollBar::handle:vertical {  background: #475569;  min-height: 20px;  border-radius: 5px;}",
        "QScrollBar::handle:vertical:hover {  background: #64748b;}",
        "QScrollBar:horizontal {  border: none;  background: #0f172a;  height: 10px;}",
        "QScrollBar::handle:horizontal {  background: #475569;  min-width: 20px;  border-radius: 5px;}",
        "QRadioButton::indicator {  width: 14px;  height: 14px;  border-radius: 8px;  border: 2px solid #475569;  "
        "background-color: #0f172a;}",
        "QRadioButton::indicator:hover {  border-color: #38bdf8;}",
        "QRadioButton::indicator:checked {  border: 4px solid #1e293b;  background-color: #38bdf8;}",
        "QCheckBox::indicator {  width: 14px;  height: 14px;  border-radius: 3px;  border: 2px solid #475569;  "
        "background-color: #0f172a;}",
        "QCheckBox::indicator:hover {  border-color: #38bdf8;}",
        "QCheckBox::indicator:checked {  border: 4px solid #1e293b;  background-color: #38bdf8;}",
    };
    // The rules are joined without a separator, which works because each one ends with its own
    // closing brace.
    for (const char* rule : rules)
        sheet += QLatin1String(rule);
    return sheet;
}

namespace {

void drawText(QPainter& painter, const QString& family, int points, int weight, const QColor& colour,
              const QRect& rect, const QString& text)
{
    // The size is in points while the rectangle is in pixels, so the room the text takes depends
    // on the screen's resolution. A weight of 0 means the font's normal weight; other values are
    // on Qt's scale where 700 is bold.
    QFont font(family, points);
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(weight));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

QPixmap paintSplash(const QString& family)
{
    QPixmap picture(640, 350);
    // A new pixmap has undefined content, so the whole area is filled before anything is drawn.
    picture.fill(QColor(QStringLiteral("#0f172a")));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 8, 350), QColor(QStringLiteral("#2563eb")));
    drawText(painter, family, 13, 600, QColor(QStringLiteral("#38bdf8")), QRect(42, 36, 550, 32),
             QStringLiteral("VORTAK"));
    drawText(painter, family, 30, 700, Qt::white, QRect(42, 92, 550, 60), QStringLiteral("Lumora"));
    drawText(painter, family, 12, 0, QColor(QStringLiteral("#94a3b8")), QRect(44, 159, 550, 28),
             release::displayVersion());
    painter.setPen(QColor(QStringLiteral("#38bdf8")));
    // The divider spans the text column: it starts at the column's left edge, 44, and ends at 44 +
    // 550 = 594.
    painter.drawLine(44, 214, 594, 214);
    drawText(painter, family, 12, 0, QColor(QStringLiteral("#94a3b8")), QRect(44, 297, 550, 25),
             QObject::tr("Loading workspace..."));
    return picture;
}

} // namespace startup
