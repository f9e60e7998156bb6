/*
 * Builds a dialog that gathers setup details in a form and turns them, with the project's
 * operations, tools and stock, into one HTML sheet for both the preview and the PDF. The
 * constructor creates a line edit for each table entry and fills it from the document's JSON
 * details; saving writes the same keys back. Reading goes through one text lookup by key, so the
 * draft test and the sheet see what is typed now, saved or not. Preview and export both pass
 * through fillDocument, which keeps their content alike. Typing alone changes neither the preview
 * nor the document.
 */
#include "exchange/setupsheetdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPalette>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "document/document.h"
#include "exchange/pdffile.h"
#include "ui/prompter.h"

namespace {

// The name that ties the image resource added in fillDocument to the img tag written in makeHtml;
// both must use this constant. It goes into a single-quoted attribute unescaped, so it must hold
// no quote or markup.
const QString kImageName = QStringLiteral("setup-image://current");

// The single-line details in form order, with their field labels.
struct Detail {
    // Serves as JSON key in the project, as object name of the line edit and as lookup name in
    // text(). After a rename, values stored under the old key are no longer found.
    const char* key;
    // Kept untranslated here and passed through tr() when the form is built, so the label follows
    // the translator in force at that moment.
    const char* label;
};
// A new entry gets a form row and is saved without further code, but it appears on the sheet only
// once makeHtml names its key, because the sheet has its own order and labels.
const Detail kDetails[] = {
    {"program", QT_TRANSLATE_NOOP("SetupSheetDialog", "Program")},
    {"part", QT_TRANSLATE_NOOP("SetupSheetDialog", "Part")},
    {"revision", QT_TRANSLATE_NOOP("SetupSheetDialog", "Revision")},
    {"machine", QT_TRANSLATE_NOOP("SetupSheetDialog", "Machine")},
    {"controller", QT_TRANSLATE_NOOP("SetupSheetDialog", "Controller")},
    {"material", QT_TRANSLATE_NOOP("SetupSheetDialog", "Material")},
    {"wcs", QT_TRANSLATE_NOOP("SetupSheetDialog", "Work offset")},
    {"zero", QT_TRANSLATE_NOOP("SetupSheetDialog", "Zero / datum location")},
    {"fixture", QT_TRANSLATE_NOOP("SetupSheetDialog", "Fixture / clamping")},
    {"ncFile", QT_TRANSLATE_NOOP("SetupSheetDialog", "Posted NC filename")},
    {"programmer", QT_TRANSLATE_NOOP("SetupSheetDialog", "Programmer")},
};
// A sheet missing one of these is a draft.
const char* const kRequired[] = {"machine", "wcs", "zero", "fixture", "ncFile"};

// Opens the html and body elements that makeHtml closes at its end. It is read as Latin-1, so
// plain ASCII keeps it intact. The warn and small classes are used throughout the sheet.
const char* const kStyle =
    "<html><head><style>body{background:#ffffff;font-family:Arial,sans-serif;color:#182536;font-size:10pt}"
    "p{color:#182536}h1{color:#124b83;margin-bottom:2px}h2{color:#124b83;border-bottom:1px solid "
    "#98b4cc;padding-top:12px}table{border-collapse:collapse;width:100%}td{background:#ffffff;color:#182536}"
    "th{background:#dce9f5;color:#182536;text-align:left}td,th{border:1px solid "
    "#b9c9d8;padding:5px;vertical-align:top}.warn{color:#a64b00}.small{color:#526476;font-size:8pt}</style></head>"
    "<body>";

// Names and typed text pass through here before joining the HTML, so that a tool called "D<6"
// prints as typed instead of opening a tag.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Returns finished HTML, either the marker or the escaped text, so the result must not be escaped
// again. Text of blanks only counts as missing.
QString shown(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("<b style='color:#a64b00'>TO CONFIRM</b>");
    return esc(text);
}

// Fixed notation with three decimals and a point whatever the user's locale: 12.5 gives "12.500".
QString number(double value)
{
    return QString::number(value, 'f', 3);
}

// The switch has no default, which lets a compiler warn when a new operation type is not handled.
// A value outside the list falls through to the general word at the end.
QString strategy(cam::OperationType type)
{
    switch (type) {
    case cam::OperationType::Facing: return QStringLiteral("Facing");
    case cam::OperationType::Contour: return QStringLiteral("Contour");
    case cam::OperationType::Pocket: return QStringLiteral("Pocket");
    case cam::OperationType::Drill: return QStringLiteral("Drill");
    case cam::OperationType::TaperContour: return QStringLiteral("Taper Contour");
    case cam::OperationType::Thread: return QStringLiteral("Thread Milling");
    case cam::OperationType::Contour3D: return QStringLiteral("3D Contour");
    case cam::OperationType::Flowline: return QStringLiteral("Flowline");
    case cam::OperationType::CavityMill: return QStringLiteral("Cavity Mill");
    case cam::OperationType::RestMill: return QStringLiteral("Rest Mill");
    case cam::OperationType::ZLevelProfile: return QStringLiteral("Z-Level Profile");
    case cam::OperationType::ContourArea: return QStringLiteral("Contour Area");
    case cam::OperationType::Flowcut: return QStringLiteral("Flowcut");
    case cam::OperationType::Transform: return QStringLiteral("Transform");
    case cam::OperationType::Engraving: return QStringLiteral("Engraving");
    }
    return QStringLiteral("Operation");
}

// Picks the wording by stock method: 2 is a cylinder, 3 a solid model named by its level, and any
// other value is described as a rectangle. The result is plain text, which the caller escapes.
QString stockText(const cam::Stock& stock)
{
    const QString times = QString::fromUtf8(" \xC3\x97 ");
    if (stock.method == 2)
        return QStringLiteral("Cylinder: diameter ") + number(stock.finalDiameter()) + times + QStringLiteral("length ") +
               number(stock.finalCylinderLength()) + QStringLiteral(" mm");
    if (stock.method == 3)
        return QStringLiteral("Solid stock model, level ") + QString::number(stock.solidLevelId);
    return QStringLiteral("Rectangle: X ") + number(stock.finalXLength()) + times + QStringLiteral("Y ") +
           number(stock.finalYLength()) + times + QStringLiteral("Z ") + number(stock.finalZLength()) +
           QStringLiteral(" mm");
}

// A path counts only while it is current: an operation changed since its last generation is dirty
// and fails here even though it still holds a toolpath.
bool generated(const cam::Operation& operation)
{
    return !operation.isDirty && !operation.toolpath.empty();
}

} // namespace

// The document pointer is moved into the member, so the body must use `document` and not `doc`,
// which is empty by then. Operations are shared, so a refresh shows later changes to them, while
// the stock is a copy and stays as it was on opening.
SetupSheetDialog::SetupSheetDialog(std::shared_ptr<core::CadCamDocument> doc,
                                   const std::vector<std::shared_ptr<cam::Operation>>& ops, const cam::Stock& stk,
                                   const QImage& img, QWidget* parent)
    : QDialog(parent), document(std::move(doc)), operations(ops), stock(stk), image(img)
{
    setWindowTitle(tr("Setup Sheet - Shop Floor Instructions"));
    resize(1150, 800);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Tool and operation details come from this project. Work offset and controller come "
                                "from a successful post. Confirm datum, fixture and machine details before release."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* row = new QHBoxLayout;
    auto* scroll = new QScrollArea(this);
    // Lets the form holder follow the width of the scroll area, so the line edits grow with it.
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(365);
    auto* formHolder = new QWidget(scroll);
    auto* form = new QFormLayout(formHolder);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    scroll->setWidget(formHolder);
    row->addWidget(scroll);

    preview = new QTextBrowser(this);
    // Base and text colours are fixed in the palette and the style sheet, because the sheet's dark
    // text on white must stay readable under a dark application theme.
    QPalette palette = preview->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(QStringLiteral("#182536")));
    preview->setPalette(palette);
    preview->setStyleSheet(QStringLiteral("QTextBrowser { background-color: #ffffff; color: #182536; }"));
    preview->setOpenExternalLinks(false);
    row->addWidget(preview, 1);
    layout->addLayout(row, 1);

    // Creates the line edits in table order, each already holding its saved value. The code below
    // looks some of them up, so it has to come after this loop.
    for (const Detail& detail : kDetails) {
        QLineEdit* edit = field(QString::fromLatin1(detail.key), tr(detail.label), form);
        // The workpiece's part name is only a proposal for an empty field: a saved value wins, and
        // the proposal reaches the document only with the next save.
        if (qstrcmp(detail.key, "part") == 0 && edit->text().isEmpty() && document) {
            const QString partName = document->getWorkpiece().getPartName();
            if (!partName.isEmpty())
                edit->setText(partName);
        }
    }
    // The result is used without a null check, which relies on "program" and "wcs" being keys in
    // the table.
    detailField(QStringLiteral("program"))->setPlaceholderText(tr("Filled after posting G-code, or enter manually"));
    detailField(QStringLiteral("wcs"))->setPlaceholderText(tr("Choose in Post Process, or enter verified value"));
    notes = new QPlainTextEdit(formHolder);
    notes->setObjectName(QStringLiteral("notes"));
    notes->setPlaceholderText(tr("Setter instructions, inspection points and clamp clearance notes"));
    notes->setMinimumHeight(110);
    if (document)
        notes->setPlainText(document->setupSheetDetails().value(QStringLiteral("notes")).toString());
    form->addRow(tr("Instructions"), notes);

    auto* buttons = new QHBoxLayout;
    auto* update = new QPushButton(tr("Update Preview"), this);
    auto* save = new QPushButton(tr("Save Details to Project"), this);
    auto* exportButton = new QPushButton(tr("Export PDF..."), this);
    auto* close = new QPushButton(tr("Close"), this);
    buttons->addWidget(update);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(update, &QPushButton::clicked, this, &SetupSheetDialog::refreshPreview);
    connect(save, &QPushButton::clicked, this, &SetupSheetDialog::saveDetails);
    connect(exportButton, &QPushButton::clicked, this, &SetupSheetDialog::exportPdf);
    // Saves before accepting, so closing by this button keeps the entries.
    connect(close, &QPushButton::clicked, this, [this] {
        saveDetails();
        accept();
    });

    // Comes last because building the sheet reads the line edits, the notes and the preview, which
    // must all exist by now.
    refreshPreview();
}

SetupSheetDialog::~SetupSheetDialog() = default;

// Adds one form row and records the edit in `fields`, the list that loading, lookup and saving
// share. The edit is owned by the form's parent widget, so the list holds plain pointers and
// deletes nothing.
QLineEdit* SetupSheetDialog::field(const QString& key, const QString& label, QFormLayout* form)
{
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName(key);
    if (document)
        edit->setText(document->setupSheetDetails().value(key).toString());
    form->addRow(label, edit);
    fields.emplace_back(key, edit);
    return edit;
}

// A linear search, enough for a list this short. Callers must expect null for an unknown key,
// "notes" included, since that editor is not in the list.
QLineEdit* SetupSheetDialog::detailField(const QString& key) const
{
    for (const auto& [name, edit] : fields)
        if (name == key)
            return edit;
    return nullptr;
}

// Notes live in a multi-line editor outside `fields` and are handled first. An unknown key gives
// an empty string, which the sheet then shows as still to confirm.
QString SetupSheetDialog::text(const QString& key) const
{
    if (key == QLatin1String("notes"))
        return notes ? notes->toPlainText() : QString();
    const QLineEdit* edit = detailField(key);
    return edit ? edit->text() : QString();
}

// Builds a new JSON object from the whole form, so cleared fields are stored as empty strings.
// Values are trimmed only in the stored copy: " G54 " is saved as "G54" while the field keeps its
// blanks. The preview is refreshed even without a document.
void SetupSheetDialog::saveDetails()
{
    QJsonObject details;
    for (const auto& [key, edit] : fields)
        details.insert(key, edit->text().trimmed());
    details.insert(QStringLiteral("notes"), notes->toPlainText().trimmed());
    if (document)
        document->setSetupSheetDetails(details);
    refreshPreview();
}

// Adds the image before the HTML that refers to it, so the name can be resolved when the sheet is
// laid out. The time is taken on each call, so an exported PDF can carry a later stamp than the
// preview.
void SetupSheetDialog::fillDocument(QTextDocument& target) const
{
    if (!image.isNull())
        target.addResource(QTextDocument::ImageResource, QUrl(kImageName), image);
    target.setHtml(makeHtml(QDateTime::currentDateTime()));
}

void SetupSheetDialog::refreshPreview()
{
    // A refresh keeps the reader's place; the cursor goes to the start, or
    // the browser would scroll to the end to show it.
    const int scrolled = preview->verticalScrollBar()->value();
    // The scroll position is read before this call, because replacing the content resets it.
    // Restoring it last matters too; if the sheet became shorter, the scroll bar limits the value
    // to its new range.
    fillDocument(*preview->document());
    preview->setTextCursor(QTextCursor(preview->document()));
    preview->verticalScrollBar()->setValue(scrolled);
}

// The sheet is a draft if a required detail is blank, or if an operation lacks a current toolpath
// or a tool the document can resolve. Without a document no tool resolves, so one operation is
// enough. Null operations are skipped, and an empty list does not make a draft by itself.
bool SetupSheetDialog::isDraft() const
{
    for (const char* key : kRequired)
        if (text(QString::fromLatin1(key)).trimmed().isEmpty())
            return true;
    for (const auto& operation : operations) {
        if (!operation)
            continue;
        if (!generated(*operation) || !document || !document->getDocumentTool(operation->toolId))
            return true;
    }
    return false;
}

// Assembles the sheet as one string, section by section. It changes nothing, and reads the form
// live, so unsaved entries appear. Literals go in as HTML, while names and typed text must pass
// through esc() or shown() first.
QString SetupSheetDialog::makeHtml(const QDateTime& stamp) const
{
    QString html = QString::fromLatin1(kStyle);
    html += QStringLiteral("<h1>Lumora | Setup Sheet</h1>");
    if (isDraft())
        html += QString::fromUtf8("<p class='warn'><b>DRAFT \xE2\x80\x94 setup details, tools or generated paths need "
                                  "confirmation. Do not release to the machine yet.</b></p>");
    // Without a document or a file path the name comes out empty and is replaced below. Only the
    // file name is printed, not its folder.
    QString project = document ? QFileInfo(document->getFilePath()).fileName() : QString();
    if (project.isEmpty())
        project = QStringLiteral("Unsaved");
    html += QStringLiteral("<p class='small'>Generated ") + esc(stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm"))) +
            QStringLiteral(" &nbsp; | &nbsp; Project ") + esc(project) + QStringLiteral("</p>");

    // Makes one heading and value pair. The label is inserted as it stands, so it must be valid
    // HTML; the value is escaped by shown().
    const auto cell = [this](const QString& label, const char* key) {
        return QStringLiteral("<th>") + label + QStringLiteral("</th><td>") + shown(text(QString::fromLatin1(key))) +
               QStringLiteral("</td>");
    };
    const auto detailRow = [&cell](const QString& l1, const char* k1, const QString& l2, const char* k2) {
        return QStringLiteral("<tr>") + cell(l1, k1) + cell(l2, k2) + QStringLiteral("</tr>");
    };
    html += QStringLiteral("<table>");
    html += detailRow(QStringLiteral("Program"), "program", QStringLiteral("Part"), "part");
    html += detailRow(QStringLiteral("Revision"), "revision", QStringLiteral("Machine"), "machine");
    html += detailRow(QStringLiteral("Controller"), "controller", QStringLiteral("Material"), "material");
    html += detailRow(QStringLiteral("Work offset"), "wcs", QStringLiteral("Posted NC file"), "ncFile");
    html += detailRow(QStringLiteral("Zero / datum"), "zero", QStringLiteral("Fixture / clamping"), "fixture");
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h2>Stock</h2><p>") + esc(stockText(stock)) +
            QStringLiteral(" <span class='small'>(project values; verify blank)</span></p>");

    html += QStringLiteral("<h2>Tools used</h2><table><tr><th>T</th><th>Tool</th><th>Diameter</th><th>Flute "
                           "length</th><th>H</th><th>D</th><th>RPM</th><th>Cut feed</th></tr>");
    // Tool ids already listed, so operations that share a tool give one row: ids A, A, B produce
    // two rows. An unresolved id is also reported once, under the name of the first operation that
    // uses it.
    QStringList seen;
    for (const auto& operation : operations) {
        if (!operation || seen.contains(operation->toolId))
            continue;
        seen.append(operation->toolId);
        const std::shared_ptr<cam::Tool> tool = document ? document->getDocumentTool(operation->toolId) : nullptr;
        if (!tool) {
            html += QStringLiteral("<tr><td colspan='8' class='warn'>Unresolved tool for ") + esc(operation->name) +
                    QStringLiteral(" (ID ") + esc(operation->toolId) + QStringLiteral(")</td></tr>");
            continue;
        }
        // The eight cells must match the heading row above and the colspan of the unresolved row.
        // Speed and feed are the tool's own values, not read from the operation.
        html += QStringLiteral("<tr><td>") + QString::number(tool->number) + QStringLiteral("</td><td>") +
                esc(tool->name) + QStringLiteral("</td><td>") + number(tool->diameter) +
                QStringLiteral(" mm</td><td>") + number(tool->fluteLength) + QStringLiteral(" mm</td><td>") +
                QString::number(tool->lengthOffset) + QStringLiteral("</td><td>") +
                QString::number(tool->diameterOffset) + QStringLiteral("</td><td>") + number(tool->spindleSpeed) +
                QStringLiteral("</td><td>") + number(tool->feedRate) + QStringLiteral(" mm/min</td></tr>");
    }
    html += QStringLiteral("</table><p class='small'>H and D are programmed offset numbers. Measure and enter actual "
                           "offsets and tool projection at the machine.</p>");

    html += QStringLiteral("<h2>Operation sequence</h2><table><tr><th>#</th><th>Operation</th><th>Strategy</th>"
                           "<th>Tool</th><th>Top Z</th><th>Depth Z</th><th>Status</th></tr>");
    // Counts printed rows, not list positions: with a null entry between two operations they are
    // still numbered 1 and 2. Zero after the loop means nothing was printed, which brings up the
    // warning below the table.
    int rowNumber = 0;
    for (const auto& operation : operations) {
        if (!operation)
            continue;
        const std::shared_ptr<cam::Tool> tool = document ? document->getDocumentTool(operation->toolId) : nullptr;
        html += QStringLiteral("<tr><td>") + QString::number(++rowNumber) + QStringLiteral("</td><td>") +
                esc(operation->name) + QStringLiteral("</td><td>") + esc(strategy(operation->type)) +
                QStringLiteral("</td><td>") +
                (tool ? QStringLiteral("T") + QString::number(tool->number) : QStringLiteral("Unresolved")) +
                QStringLiteral("</td><td>") + number(operation->topOfStock) + QStringLiteral("</td><td>") +
                number(operation->depth) + QStringLiteral("</td><td>") +
                (generated(*operation) ? QStringLiteral("Generated") : QStringLiteral("NEEDS GENERATION")) +
                QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    if (rowNumber == 0)
        html += QStringLiteral("<p class='warn'>No CAM operations in this project.</p>");

    html += QStringLiteral("<h2>Setup orientation</h2>");
    // The img tag is written only when there is an image, the same condition under which
    // fillDocument adds the resource.
    html += image.isNull() ? QStringLiteral("<p class='warn'>CAD view capture unavailable. Confirm orientation from "
                                            "the model before release.</p>")
                           : QStringLiteral("<p><img src='") + kImageName + QStringLiteral("' width='440'></p>");
    html += QStringLiteral("<p class='small'>CAD view captured when this sheet was opened. Confirm physical "
                           "orientation, clamps and datum on the machine.</p>");

    const QString notesText = text(QStringLiteral("notes"));
    // Escaping must come before the line breaks are put in, or the br tags would be escaped as
    // well: "a<b", newline, "c" becomes "a&lt;b<br>c". The blank test uses trimmed text, but the
    // notes are printed untrimmed.
    const QString instructions = notesText.trimmed().isEmpty()
                                     ? QStringLiteral("<span class='warn'>TO CONFIRM</span>")
                                     : esc(notesText).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += QStringLiteral("<h2>Setter instructions / inspection</h2><p>") + instructions + QStringLiteral("</p>");
    html += QString::fromUtf8("<h2>Release check</h2><p>\xE2\x96\xA1 Confirm stock, clamp clearance and datum "
                              "&nbsp; \xE2\x96\xA1 Measure tool offsets &nbsp; \xE2\x96\xA1 Verify posted NC revision "
                              "&nbsp; \xE2\x96\xA1 Run approved first-part check</p>");
    // Twenty underscores make the blanks for setter and date, to be filled in by hand.
    const QString line(20, QLatin1Char('_'));
    html += QStringLiteral("<p>Programmer: ") + shown(text(QStringLiteral("programmer"))) +
            QStringLiteral(" &nbsp;&nbsp; Setter: ") + line + QStringLiteral(" &nbsp;&nbsp; Date: ") + line +
            QStringLiteral("</p>");
    html += QStringLiteral("</body></html>");
    return html;
}

// Saves the details first, so they stay in the document even when the export then stops for lack
// of operations or a file name. A draft can be exported too and carries its warning in the PDF.
void SetupSheetDialog::exportPdf()
{
    saveDetails();
    if (operations.empty()) {
        ui::Prompter::warning(this, tr("No operations"), tr("Add CAM operations before exporting a setup sheet."));
        return;
    }
    // An unsaved project has no folder of its own: propose the documents
    // folder rather than the filesystem root.
    const QString path = document ? document->getFilePath() : QString();
    // Proposes the project's own folder, then the documents folder, then the home folder, each
    // only when the one before is empty.
    QString folder = path.isEmpty() ? QString() : QFileInfo(path).path();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString fileName = ui::Prompter::getSaveFileName(this, tr("Export Setup Sheet"),
                                                           folder + QStringLiteral("/setup-sheet.pdf"),
                                                           tr("PDF files (*.pdf)"));
    // An empty name ends the export quietly, with no message.
    if (fileName.isEmpty())
        return;

    // The text document's print reports nothing: an empty file counts as
    // a failure.
    const bool written = exchange::writePdfFile(fileName, [this](QPdfWriter& writer) {
        // Set before printing, because the text document takes its page size from the writer when
        // it breaks the sheet into pages.
        writer.setPageSize(QPageSize(QPageSize::A4));
        // A separate document is filled for the export, so the one shown in the preview and its
        // scroll position are left alone.
        QTextDocument sheet;
        fillDocument(sheet);
        sheet.print(&writer);
        return true;
    });
    // The details have so far gone only to the open document, hence the reminder to save the
    // project.
    if (written)
        ui::Prompter::information(
            this, tr("Setup sheet exported"),
            tr("PDF saved to:\n%1\n\nSave the project to keep the entered setup details.").arg(fileName));
    else
        ui::Prompter::critical(this, tr("Export failed"), tr("The setup sheet PDF could not be written."));
}
