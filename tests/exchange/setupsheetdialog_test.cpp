// The setup sheet headless: the draft rule, the tool and operation tables,
// escaping, the stock line, saving the details and the PDF export.
#include "exchange/setupsheetdialog.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <QDir>
#include <QRegularExpression>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include "cam/model/toollibrary.h"
#include "document/document.h"
#include "post/postprocessordialog.h"
#include "tests/exchange/pdftools.h"
#include "tests/post/postfixtures.h"
#include "tests/post/promptrecorder.h"

namespace {

using OperationList = std::vector<std::shared_ptr<cam::Operation>>;

// A fixed time makes the generated page repeatable; it appears in the sheet as 2026-03-04 09:05.
const QDateTime kStamp(QDate(2026, 3, 4), QTime(9, 5));

// Matches the visible caption exactly, so the dots in "Export PDF..." count. Without a match the
// result is null, and the tests click it unchecked, so a caption changed in the dialog has to be
// changed here too.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

int count(const QString& html, const QString& piece)
{
    return html.count(piece);
}

// GoogleTest builds a new fixture for each test, so details saved into the document by one test
// are not seen by the next. The dialog works on this same shared document, which lets the tests
// check what it saved.
class SetupSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // These become the project's own tools; the contour operation resolves to the first as T1
        // and the drill operation to the second as T2.
        document->getDocumentTools() = {posttest::flatTool(), posttest::drillTool()};
    }

    // Every detail the release needs.
    void fillRequired()
    {
        // Fields such as part, material and programmer stay out on purpose: the sheet stops being
        // a draft without them.
        QJsonObject details;
        details["machine"] = "VF-2";
        details["wcs"] = "G54";
        details["zero"] = "Top left corner";
        details["fixture"] = "Vice, 10 mm jaws";
        details["ncFile"] = "O1000.nc";
        document->setSetupSheetDetails(details);
        // Filling in the details is preparation, so it should not leave the document marked as
        // edited.
        document->setModified(false);
    }

    // The defaults matter to the expected text: a default Stock prints as a rectangle of 100 by
    // 100 by 20 mm, and a null image gives the note that the view capture is unavailable.
    std::unique_ptr<SetupSheetDialog> open(const OperationList& operations, const cam::Stock& stock = {},
                                           const QImage& image = {})
    {
        return std::make_unique<SetupSheetDialog>(document, operations, stock, image);
    }

    // Looks for the opening words of the banner, not just DRAFT, so another use of that word would
    // not count.
    static bool draft(const QString& html) { return html.contains("DRAFT \u2014 setup details"); }

    std::shared_ptr<core::CadCamDocument> document = std::make_shared<core::CadCamDocument>();
    QTemporaryDir folder;
};

TEST_F(SetupSheet, AnEmptySheetReadsInFull)
{
    auto dialog = open({});
    const QString html = dialog->makeHtml(kStamp);
    // An empty detail is shown with this marker. It fills ten table cells, two in each of five
    // rows, and the programmer line; the empty notes use the class "warn" instead.
    const QString toConfirm = "<b style='color:#a64b00'>TO CONFIRM</b>";
    // The third placeholder stands twice in the template, so one argument fills both value cells
    // of the row.
    const auto row = [&toConfirm](const char* l, const char* r) {
        return QString("<tr><th>%1</th><td>%3</td><th>%2</th><td>%3</td></tr>").arg(l, r, toConfirm);
    };
    // The whole page is compared, so a change to wording, style or section order fails here, while
    // the other tests look only for fragments. The empty operation list leaves both tables with
    // nothing but their headings.
    const QString expected =
        QString("<html><head><style>body{background:#ffffff;font-family:Arial,sans-serif;color:#182536;font-size:"
                "10pt}p{color:#182536}h1{color:#124b83;margin-bottom:2px}h2{color:#124b83;border-bottom:1px solid "
                "#98b4cc;padding-top:12px}table{border-collapse:collapse;width:100%}td{background:#ffffff;color:"
                "#182536}th{background:#dce9f5;color:#182536;text-align:left}td,th{border:1px solid "
                "#b9c9d8;padding:5px;vertical-align:top}.warn{color:#a64b00}.small{color:#526476;font-size:8pt}"
                "</style></head><body><h1>Lumora | Setup Sheet</h1><p class='warn'><b>DRAFT \u2014 setup details, "
                "tools or generated paths need confirmation. Do not release to the machine yet.</b></p>"
                "<p class='small'>Generated 2026-03-04 09:05 &nbsp; | &nbsp; Project Unsaved</p><table>") +
        row("Program", "Part") + row("Revision", "Machine") + row("Controller", "Material") +
        row("Work offset", "Posted NC file") + row("Zero / datum", "Fixture / clamping") +
        "</table><h2>Stock</h2><p>Rectangle: X 100.000 \u00D7 Y 100.000 \u00D7 Z 20.000 mm <span "
        "class='small'>(project values; verify blank)</span></p><h2>Tools used</h2><table><tr><th>T</th><th>Tool</"
        "th><th>Diameter</th><th>Flute length</th><th>H</th><th>D</th><th>RPM</th><th>Cut feed</th></tr></table><p "
        "class='small'>H and D are programmed offset numbers. Measure and enter actual offsets and tool projection "
        "at the machine.</p><h2>Operation sequence</h2><table><tr><th>#</th><th>Operation</th><th>Strategy</th><th>"
        "Tool</th><th>Top Z</th><th>Depth Z</th><th>Status</th></tr></table><p class='warn'>No CAM operations in "
        "this project.</p><h2>Setup orientation</h2><p class='warn'>CAD view capture unavailable. Confirm "
        "orientation from the model before release.</p><p class='small'>CAD view captured when this sheet was "
        "opened. Confirm physical orientation, clamps and datum on the machine.</p><h2>Setter instructions / "
        "inspection</h2><p><span class='warn'>TO CONFIRM</span></p><h2>Release check</h2><p>\u25A1 Confirm stock, "
        "clamp clearance and datum &nbsp; \u25A1 Measure tool offsets &nbsp; \u25A1 Verify posted NC revision "
        "&nbsp; \u25A1 Run approved first-part check</p><p>Programmer: " +
        toConfirm +
        " &nbsp;&nbsp; Setter: ____________________ &nbsp;&nbsp; Date: ____________________</p></body></html>";
    EXPECT_EQ(html, expected);
}

TEST_F(SetupSheet, DraftBannerFollowsDetailsOperationsAndTools)
{
    fillRequired();
    {
        // This is the release state: the five required details are present, both operations have a
        // path, and both tools belong to the project. The cases further down each break one of the
        // last two conditions.
        auto dialog = open({posttest::contourOperation(), posttest::drillOperation()});
        const QString html = dialog->makeHtml(kStamp);
        EXPECT_FALSE(draft(html));
        EXPECT_EQ(count(html, "<td>Generated</td>"), 2);
        EXPECT_FALSE(dialog->previewBrowser()->toPlainText().contains("DRAFT"));

        // The preview follows the fields only on request.
        dialog->detailField("machine")->setText("   ");
        // Three spaces count as a missing machine, yet the preview still shows the page rendered
        // when the dialog opened.
        EXPECT_FALSE(dialog->previewBrowser()->toPlainText().contains("DRAFT"));
        button(*dialog, "Update Preview")->click();
        EXPECT_TRUE(dialog->previewBrowser()->toPlainText().contains("DRAFT"));
        // Updating the preview reads the fields but does not store them, so the project keeps its
        // old value. The cases below rely on this, as they need the required details still filled
        // in.
        EXPECT_EQ(document->setupSheetDetails().value("machine").toString(), "VF-2") << "nothing saved";
    }

    auto dirty = posttest::contourOperation();
    // The path is still there, but the dirty flag alone is enough to ask for generation.
    dirty->isDirty = true;
    auto empty = posttest::drillOperation();
    // The opposite case: this operation is not marked dirty, but it has no path to run.
    empty->toolpath.clear();
    // Known to the tool library only, not to the project.
    auto library = std::make_shared<cam::EndMill>();
    // The id must differ from those of the project's tools, or the operation would resolve and the
    // case would prove nothing.
    library->id = "library-only";
    cam::ToolLibrary::instance().addTool(library);
    auto elsewhere = posttest::contourOperation("library-only");
    struct Case {
        std::shared_ptr<cam::Operation> operation;
        QString piece;
    };
    // The last operation is listed twice because an unresolved tool shows in two places: as a
    // warning row in the tool table and as "Unresolved" in the operation sequence.
    const Case cases[] = {
        {dirty, "<td>T1</td><td>0.000</td><td>-2.000</td><td>NEEDS GENERATION</td>"},
        {empty, "<td>T2</td><td>0.000</td><td>-12.000</td><td>NEEDS GENERATION</td>"},
        {elsewhere, "<tr><td colspan='8' class='warn'>Unresolved tool for Contour 1 (ID library-only)</td></tr>"},
        {elsewhere, "<td>Contour</td><td>Unresolved</td>"},
    };
    for (const Case& c : cases) {
        // With the required details all present, a banner here can come only from the operation or
        // its tool.
        auto dialog = open({c.operation});
        const QString html = dialog->makeHtml(kStamp);
        EXPECT_TRUE(draft(html)) << c.piece.toStdString();
        EXPECT_TRUE(html.contains(c.piece)) << c.piece.toStdString();
    }
}

TEST_F(SetupSheet, ToolsAreListedOncePerToolAndOperationsInOrder)
{
    // This shares its tool with the first contour, so the two operations must give one tool row
    // and two sequence rows.
    auto second = posttest::contourOperation();
    second->name = "Contour 2";
    auto noTool = posttest::drillOperation("");
    noTool->name = "Spot";
    auto alsoNoTool = posttest::drillOperation("");
    // Five entries give four rows: the null one is skipped without using up a number. The contours
    // are therefore 1 and 2, Spot is 3 and Drill 1 is 4.
    const OperationList operations = {posttest::contourOperation(), nullptr, second, noTool, alsoNoTool};
    auto dialog = open(operations);
    const QString html = dialog->makeHtml(kStamp);

    // The row is matched whole, from the tool number to the cut feed, so a count of 1 means the
    // second contour added no copy of it.
    EXPECT_EQ(count(html, "<tr><td>1</td><td>Flat 10</td><td>10.000 mm</td><td>25.000 mm</td><td>1</td><td>1</td>"
                          "<td>8000.000</td><td>600.000 mm/min</td></tr>"),
              1);
    EXPECT_EQ(count(html, "Unresolved tool for"), 1) << "operations without a tool share one row";
    // Both operations have an empty tool id, and the shared row takes its name from the first of
    // them, Spot, with nothing after "ID".
    EXPECT_TRUE(html.contains("Unresolved tool for Spot (ID )"));
    EXPECT_TRUE(html.contains("<tr><td>1</td><td>Contour 1</td><td>Contour</td><td>T1</td>"));
    EXPECT_TRUE(html.contains("<tr><td>2</td><td>Contour 2</td><td>Contour</td><td>T1</td>"));
    EXPECT_TRUE(html.contains("<tr><td>4</td><td>Drill 1</td><td>Drill</td><td>Unresolved</td>"));
    // A row numbered 5 would mean that the null entry had been counted.
    EXPECT_FALSE(html.contains("<td>5</td><td>"));
}

TEST_F(SetupSheet, TextsAreEscapedAndNotesKeepTheirLines)
{
    auto dialog = open({});
    dialog->detailField("material")->setText("<x & y>");
    dialog->detailField("programmer")->setText("A. \"Smith\"");
    // Line breaks must turn into br tags that work as markup, while characters typed by the user,
    // such as the angle brackets above, must be escaped and shown as text.
    dialog->notesEditor()->setPlainText("a\nb\nc");
    QString html = dialog->makeHtml(kStamp);
    EXPECT_TRUE(html.contains("<th>Material</th><td>&lt;x &amp; y&gt;</td>"));
    EXPECT_TRUE(html.contains("<p>Programmer: A. &quot;Smith&quot; &nbsp;"));
    EXPECT_TRUE(html.contains("<h2>Setter instructions / inspection</h2><p>a<br>b<br>c</p>"));

    // Notes made only of spaces count as empty and bring the marker back.
    dialog->notesEditor()->setPlainText("   ");
    html = dialog->makeHtml(kStamp);
    EXPECT_TRUE(html.contains("<p><span class='warn'>TO CONFIRM</span></p>"));
}

TEST_F(SetupSheet, StockLineByMethod)
{
    cam::Stock cylinder;
    // Method 2 is a cylinder. The offset is added once to the diameter, so 50 + 2 prints as
    // 52.000, not 54.000 as it would if it applied to each side.
    cylinder.method = 2;
    cylinder.diameter = 50;
    cylinder.offsetDiameter = 2;
    cylinder.zLength = 30;
    cam::Stock solid;
    // Method 3 refers to a solid by its level, so the line gives level 7 and no dimensions.
    solid.method = 3;
    solid.solidLevelId = 7;
    cam::Stock automatic;
    // Method 1 prints as a rectangle like the default stock. Only X is changed to 80, so Y and Z
    // keep their defaults of 100 and 20.
    automatic.method = 1;
    automatic.xLength = 80;
    const std::vector<std::pair<cam::Stock, QString>> cases = {
        {cylinder, "Cylinder: diameter 52.000 \u00D7 length 30.000 mm"},
        {solid, "Solid stock model, level 7"},
        {cam::Stock(), "Rectangle: X 100.000 \u00D7 Y 100.000 \u00D7 Z 20.000 mm"},
        {automatic, "Rectangle: X 80.000 \u00D7 Y 100.000 \u00D7 Z 20.000 mm"},
    };
    // The text is matched between the opening paragraph tag and the following span, so extra words
    // before or after it would fail.
    for (const auto& [stock, text] : cases)
        EXPECT_TRUE(open({}, stock)->makeHtml(kStamp).contains("<h2>Stock</h2><p>" + text + " <span"))
            << text.toStdString();
}

TEST_F(SetupSheet, FieldsStartFromTheDocumentAndThePartName)
{
    QJsonObject details;
    details["program"] = "O2000";
    details["notes"] = "Deburr";
    // No field of the dialog shows this key, so saving has nothing to carry it over with.
    details["unrelated"] = "kept out";
    document->setSetupSheetDetails(details);
    // The details hold no part name, so the field has to take "Bracket" from the workpiece.
    document->getWorkpiece().setPartShape(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), 0, "Bracket");
    auto dialog = open({});
    EXPECT_EQ(dialog->detailField("program")->text(), "O2000");
    EXPECT_EQ(dialog->detailField("part")->text(), "Bracket");
    EXPECT_EQ(dialog->notesEditor()->toPlainText(), "Deburr");
    // A placeholder is only a hint: the text of the field stays empty, so the work offset still
    // counts as missing.
    EXPECT_EQ(dialog->detailField("wcs")->placeholderText(), "Choose in Post Process, or enter verified value");

    // Saving writes exactly the twelve keys, trimmed.
    dialog->detailField("machine")->setText("  VF-2 ");
    button(*dialog, "Save Details to Project")->click();
    const QJsonObject saved = document->setupSheetDetails();
    // Twelve keys are written although only a few fields hold text, so empty fields are saved too.
    // The save replaces the stored object instead of merging into it, which is why the unrelated
    // key is gone.
    EXPECT_EQ(saved.size(), 12);
    EXPECT_EQ(saved.value("machine").toString(), "VF-2");
    EXPECT_EQ(saved.value("part").toString(), "Bracket");
    EXPECT_FALSE(saved.contains("unrelated"));
}

TEST_F(SetupSheet, CloseSavesTheDetailsAndEscapeDoesNot)
{
    {
        auto dialog = open({});
        dialog->show();
        dialog->detailField("revision")->setText("B");
        // Escape rejects the dialog. The revision typed just before must be dropped, and the
        // document must not be marked as modified.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(document->setupSheetDetails().isEmpty());
        EXPECT_FALSE(document->isModified());
    }
    auto dialog = open({});
    dialog->show();
    dialog->detailField("revision")->setText("B");
    // Close works as an accepting button: it stores the fields first, and the stored change marks
    // the document as modified.
    button(*dialog, "Close")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(document->setupSheetDetails().value("revision").toString(), "B");
    EXPECT_TRUE(document->isModified());
}

TEST_F(SetupSheet, ExportWithoutOperationsSavesTheDetailsThenWarns)
{
    auto dialog = open({});
    dialog->detailField("machine")->setText("VF-2");
    // The recorder has to exist before the click, because the click runs the export at once and
    // the prompts are requested during it.
    posttest::PromptRecorder prompts;
    button(*dialog, "Export PDF...")->click();
    // The details are kept even though the export is refused, so the save must come before the
    // check for operations.
    EXPECT_EQ(document->setupSheetDetails().value("machine").toString(), "VF-2");
    // Exactly one request means that the warning came without a file chooser before it.
    ASSERT_EQ(prompts.requests.size(), 1);
    EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(prompts.requests[0].title, "No operations");
    EXPECT_EQ(prompts.requests[0].text, "Add CAM operations before exporting a setup sheet.");
}

TEST_F(SetupSheet, ExportProposesTheProjectFolderOrDocuments)
{
    // The expected proposal is built from this path, so an empty one would make the comparison
    // below meaningless.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    {
        auto dialog = open({posttest::contourOperation()});
        posttest::PromptRecorder prompts;
        // No answer was prepared, so the recorder treats the chooser as cancelled, and the export
        // has to end without a second prompt.
        button(*dialog, "Export PDF...")->click();
        ASSERT_EQ(prompts.requests.size(), 1) << "a cancelled chooser says nothing";
        EXPECT_EQ(prompts.requests[0].kind, ui::Prompter::Kind::SaveFile);
        EXPECT_EQ(prompts.requests[0].text, "Export Setup Sheet");
        EXPECT_EQ(prompts.requests[0].value, documents + "/setup-sheet.pdf");
        EXPECT_EQ(prompts.requests[0].filter, "PDF files (*.pdf)");
    }
    // Once the project has a file, its folder replaces the documents folder in the proposal, and
    // its name replaces "Unsaved" in the page header. The proposed file name stays
    // setup-sheet.pdf.
    ASSERT_TRUE(document->saveToFile(folder.filePath("job.zorpa")));
    auto dialog = open({posttest::contourOperation()});
    EXPECT_TRUE(dialog->makeHtml(kStamp).contains("Project job.zorpa</p>"));
    posttest::PromptRecorder prompts;
    button(*dialog, "Export PDF...")->click();
    EXPECT_EQ(prompts.requests[0].value, folder.path() + "/setup-sheet.pdf");
}

TEST_F(SetupSheet, ExportWritesAnA4PortraitPdf)
{
    QImage view(64, 48, QImage::Format_RGB32);
    view.fill(QColor(80, 89, 97));
    auto dialog = open({posttest::contourOperation()}, {}, view);
    EXPECT_TRUE(dialog->makeHtml(kStamp).contains("<p><img src='setup-image://current' width='440'></p>"));
    // The page only names the picture by its address. The pixels must be registered with the text
    // document under the same address, or the picture could not be drawn.
    EXPECT_FALSE(dialog->previewBrowser()->document()->resource(QTextDocument::ImageResource,
                                                                  QUrl("setup-image://current")).isNull());
    const QString target = folder.filePath("sheet.pdf");
    {
        posttest::PromptRecorder prompts;
        // The prepared answer is used by the file chooser, which is the first request; the second
        // is the message about the result.
        prompts.answer(QMessageBox::Ok, target);
        button(*dialog, "Export PDF...")->click();
        ASSERT_EQ(prompts.requests.size(), 2);
        EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Information);
        EXPECT_EQ(prompts.requests[1].title, "Setup sheet exported");
        // The export stores the details in the open document only, so the message reminds the user
        // to save the project as well.
        EXPECT_EQ(prompts.requests[1].text,
                  "PDF saved to:\n" + target + "\n\nSave the project to keep the entered setup details.");
    }
    const QString info = pdftest::info(target);
    // PDF sizes are in points of 1/72 inch: 210 mm / 25.4 * 72 is about 595 and 297 mm gives about
    // 842. Width before height makes it portrait.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595 x 842 pts \\(A4\\)"))) << info.toStdString();
    // The text is read back from the finished PDF, so this also shows that the page was exported
    // as text and not as a picture.
    const QString text = pdftest::text(target);
    EXPECT_TRUE(text.contains("Lumora | Setup Sheet"));
    EXPECT_TRUE(text.contains("Operation sequence"));
    EXPECT_TRUE(text.contains("Contour 1"));

    // A folder named like the target: nothing written, and said so.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken.pdf"));
    posttest::PromptRecorder prompts;
    prompts.answer(QMessageBox::Ok, folder.filePath("taken.pdf"));
    button(*dialog, "Export PDF...")->click();
    // The chooser comes first and the error second, with no success message in between.
    ASSERT_EQ(prompts.requests.size(), 2);
    EXPECT_EQ(prompts.requests[1].kind, ui::Prompter::Kind::Critical);
    EXPECT_EQ(prompts.requests[1].title, "Export failed");
    EXPECT_EQ(prompts.requests[1].text, "The setup sheet PDF could not be written.");
}

TEST_F(SetupSheet, ShowsWhatASuccessfulPostRecorded)
{
    QTemporaryDir out;
    const OperationList operations = {posttest::contourOperation(), posttest::drillOperation()};
    {
        // The post dialog and its recorder are gone before the setup sheet opens, so what the
        // sheet shows can have come only through the document.
        posttest::PromptRecorder prompts;
        cam::PostProcessorDialog post(operations);
        post.setDocumentTools(document->getDocumentTools());
        // This ties the post to the document that the sheet reads later; it has to happen before
        // the post runs.
        post.setDocument(document);
        auto* path = post.findChild<QLineEdit*>("outputPathEdit");
        ASSERT_NE(path, nullptr);
        path->setText(out.filePath("VORTAK_PART.nc"));
        // Setting the text from code does not send editingFinished, so the test sends it as if the
        // user had left the field.
        emit path->editingFinished();
        button(post, "Post Process")->click();
        // Stops here if the post failed, since the fields below would then have nothing recorded
        // to show. The message lists the prompts that did appear.
        ASSERT_TRUE(prompts.titles().contains("Post Processing Complete")) << prompts.titles().join(", ").toStdString();
    }
    // Opened after the post, because the fields are filled from the document when the dialog is
    // created. The program is the file name without its extension, and the NC file keeps the
    // extension.
    auto dialog = open(operations);
    EXPECT_EQ(dialog->detailField("program")->text(), "VORTAK_PART");
    EXPECT_FALSE(dialog->detailField("controller")->text().isEmpty());
    EXPECT_EQ(dialog->detailField("wcs")->text(), "G54");
    EXPECT_EQ(dialog->detailField("ncFile")->text(), "VORTAK_PART.nc");
    EXPECT_TRUE(dialog->makeHtml(kStamp).contains("<th>Work offset</th><td>G54</td><th>Posted NC file</th><td>"
                                                   "VORTAK_PART.nc</td>"));
}

} // namespace
