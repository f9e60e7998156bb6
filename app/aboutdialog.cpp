/*
 * Builds a fixed column of labels, a read-only rich-text list and a Close button, all in the
 * constructor. The short constructor forwards this build's highlights to the long one, which does
 * the work, so other highlights can be passed in. The two static helpers make the text without
 * needing a dialog: one joins release data with the platform, the other turns the highlights into
 * HTML.
 */
#include "app/aboutdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/release.h"

namespace {

// The word size is that of the running program, not of the system: a 32-bit build on 64-bit
// Windows gives "32-bit Windows". A kernel other than the three named falls back to Qt's own
// product name.
QString platformName()
{
    const QString kernel = QSysInfo::kernelType();
    QString system;
    if (kernel == QLatin1String("linux"))
        system = QStringLiteral("Linux");
    else if (kernel == QLatin1String("winnt"))
        system = QStringLiteral("Windows");
    else if (kernel == QLatin1String("darwin"))
        system = QStringLiteral("macOS");
    else
        system = QSysInfo::prettyProductName();
    return QStringLiteral("%1-bit %2").arg(QSysInfo::WordSize).arg(system);
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : AboutDialog(release::highlights(), parent) {}

AboutDialog::AboutDialog(const QStringList& highlights, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About Lumora — %1").arg(release::displayVersion()));
    setMinimumSize(540, 470);
    resize(580, 520);
    setStyleSheet(QStringLiteral("QDialog { background-color: #0f172a; color: #f8fafc; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(14);

    auto* name = new QLabel(tr("Lumora"), this);
    name->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700; color: #f8fafc;"));
    layout->addWidget(name);
    auto* version = new QLabel(versionLine(), this);
    version->setObjectName(QStringLiteral("versionLine"));
    // Plain text stops QLabel from guessing the format and reading markup into a version string.
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(QStringLiteral("font-size: 13px; color: #38bdf8;"));
    layout->addWidget(version);
    auto* publisher = new QLabel(tr("Published by VORTAK"), this);
    publisher->setStyleSheet(QStringLiteral("color: #94a3b8;"));
    layout->addWidget(publisher);
    auto* heading = new QLabel(tr("What's in this build"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #f8fafc;"));
    layout->addWidget(heading);

    auto* browser = new QTextBrowser(this);
    // With link opening off, a click cannot make the browser navigate away from the highlights.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setFrameShape(QFrame::NoFrame);
    browser->setStyleSheet(QStringLiteral(
        "QTextBrowser { background-color: #1e293b; color: #e2e8f0;border: 1px solid #334155; border-radius: 6px; "
        "padding: 9px; }"));
    browser->setHtml(highlightsHtml(highlights));
    layout->addWidget(browser, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

QString AboutDialog::versionLine()
{
    const QString separator = QStringLiteral("  •  ");
    return release::displayVersion() + separator + QStringLiteral("Version ") + release::version() + separator
        + platformName();
}

QString AboutDialog::highlightsHtml(const QStringList& highlights)
{
    QString html = QStringLiteral("<ul style='margin: 4px 0; padding-left: 18px;'>");
    // Escaping comes before the text enters the markup, so "a < b" is stored as "a &lt; b" and
    // shows as typed. An empty list gives an empty <ul>.
    for (const QString& line : highlights)
        html += QStringLiteral("<li style='margin-bottom: 8px;'>%1</li>").arg(line.toHtmlEscaped());
    html += QStringLiteral("</ul>");
    return html;
}
