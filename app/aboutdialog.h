#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

// The About box: the build's name, version line, publisher and highlights.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // The highlights default to this build's.
    explicit AboutDialog(QWidget* parent = nullptr);
    AboutDialog(const QStringList& highlights, QWidget* parent);

    // "<display version>  •  Version <version>  •  <bits>-bit <system>".
    static QString versionLine();
    // The highlights as an HTML list, each text shown literally.
    static QString highlightsHtml(const QStringList& highlights);
};
