#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QString>

#include "cam/model/stock.h"

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;
class QTextDocument;

namespace cam {
class Operation;
}
namespace core {
class CadCamDocument;
}

// The shop-floor setup sheet of the open project: twelve setup details the
// project keeps, an HTML preview rebuilt on request, and an A4 PDF export.
// Details reach the document only by "Save Details to Project", "Close" and
// an export; Escape and the window frame keep the document as it was.
class SetupSheetDialog : public QDialog {
    Q_OBJECT

public:
    SetupSheetDialog(std::shared_ptr<core::CadCamDocument> document,
                     const std::vector<std::shared_ptr<cam::Operation>>& operations, const cam::Stock& stock,
                     const QImage& image, QWidget* parent = nullptr);
    ~SetupSheetDialog() override;

    void saveDetails();
    void refreshPreview();
    // The whole sheet from the fields as they stand, stamped `generated`.
    QString makeHtml(const QDateTime& generated) const;
    void exportPdf();

    // The line edit of a detail key ("program" .. "programmer"), or null.
    QLineEdit* detailField(const QString& key) const;
    QPlainTextEdit* notesEditor() const { return notes; }
    QTextBrowser* previewBrowser() const { return preview; }

private:
    QLineEdit* field(const QString& key, const QString& label, QFormLayout* form);
    // A text document holding the sheet and its setup image.
    void fillDocument(QTextDocument& document) const;
    bool isDraft() const;
    QString text(const QString& key) const;

    std::shared_ptr<core::CadCamDocument> document;
    std::vector<std::shared_ptr<cam::Operation>> operations;
    cam::Stock stock;
    QImage image;
    QTextBrowser* preview = nullptr;
    QPlainTextEdit* notes = nullptr;
    std::vector<std::pair<QString, QLineEdit*>> fields;
};
