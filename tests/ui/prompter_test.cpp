/*
 * Checks the single entry point for message boxes, file choosers and input prompts. With a handler
 * installed, each call becomes a Request that the handler answers, so the tests look both at the
 * recorded request and at what the call makes of the answer. Without a handler a real modal box
 * opens, and a timer queued beforehand has to close it from inside its event loop. The handler and
 * the project folder are kept between calls, so the tests put them back when done.
 */
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QMessageBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

namespace {

using ui::Prompter;

// Installs a handler for one test and records every request it sees.
class PrompterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures this fixture, so it must not stay installed after the test. It
        // returns answer as it stands at that moment, so a test sets the field before each call.
        previous = Prompter::setHandler([this](const Prompter::Request& r) {
            requests.push_back(r);
            return answer;
        });
    }
    // Puts back whatever handler was installed before, even when an ASSERT has ended the test
    // early.
    void TearDown() override { Prompter::setHandler(previous); }

    Prompter::Handler previous;
    std::vector<Prompter::Request> requests;
    Prompter::Answer answer;
};

TEST_F(PrompterTest, MessageBoxesReachTheHandler)
{
    // No differs from the default button Yes, so getting it back shows that the handler's answer
    // is used and not the default.
    answer.button = QMessageBox::No;
    EXPECT_EQ(Prompter::question(nullptr, "Save", "Save the <b>changes</b>?",
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Qt::RichText),
              QMessageBox::No);
    answer.button = QMessageBox::Ok;
    EXPECT_EQ(Prompter::warning(nullptr, "Open Error", "The file could not be read.\n/tmp/x"), QMessageBox::Ok);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, Prompter::Kind::Question);
    EXPECT_EQ(requests[0].title, "Save");
    EXPECT_EQ(requests[0].format, Qt::RichText);
    EXPECT_EQ(requests[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(requests[1].kind, Prompter::Kind::Warning);
    EXPECT_EQ(requests[1].text, "The file could not be read.\n/tmp/x");
    // The warning was called without a format, and plain text is what it falls back to.
    EXPECT_EQ(requests[1].format, Qt::PlainText);
}

// No folder, or a bare file name, starts in the project's folder, else in
// Documents, else at home; never in the working folder.
TEST_F(PrompterTest, ChoosersStartInTheProjectFolderOrElseInDocuments)
{
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected folder is worked out the same way as in the rule above, because a machine
    // running the tests may have no Documents folder.
    const QString unsaved = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    struct Case {
        QString projectFolder;
        QString dir;
        QString start;
    };
    // The rows hold the project folder, the requested path and the expected start. An absolute
    // path is kept as given, and the last row names a project folder that was never created, so it
    // is treated like having none.
    const Case cases[] = {
        {{}, {}, unsaved},
        {{}, "drawing.pdf", QDir(unsaved).filePath("drawing.pdf")},
        {project.path(), {}, project.path()},
        {project.path(), "drawing.pdf", project.filePath("drawing.pdf")},
        {project.path(), "/elsewhere/part.step", "/elsewhere/part.step"},
        {project.filePath("gone"), {}, unsaved},
    };
    for (const Case& c : cases) {
        Prompter::setProjectFolder(c.projectFolder);
        // Clearing for each row keeps the count below at three, one request per chooser.
        requests.clear();
        Prompter::getSaveFileName(nullptr, "Save", c.dir);
        Prompter::getOpenFileName(nullptr, "Open", c.dir);
        Prompter::getExistingDirectory(nullptr, "Folder", c.dir);
        ASSERT_EQ(requests.size(), 3u);
        for (const Prompter::Request& request : requests)
            EXPECT_EQ(request.value, c.start) << c.projectFolder.toStdString() << " " << c.dir.toStdString();
    }
    // The setting is not part of the fixture, so it is cleared by hand to keep later tests from
    // starting in the deleted temporary folder.
    Prompter::setProjectFolder(QString());
}

TEST_F(PrompterTest, InputsTakeOnlyAcceptedValuesInRange)
{
    // Starts as true so that the first check proves the refused call really writes false.
    bool ok = true;
    answer = {QMessageBox::NoButton, "17", true};
    // The answer is accepted, but 17 is outside 1 to 10, so the initial 3 is returned.
    EXPECT_EQ(Prompter::getInt(nullptr, "Copies", "Count", 3, 1, 10, &ok), 3) << "17 is out of range";
    EXPECT_FALSE(ok);
    answer.value = "7";
    EXPECT_EQ(Prompter::getInt(nullptr, "Copies", "Count", 3, 1, 10, &ok), 7);
    EXPECT_TRUE(ok);
    answer.value = "2.5";
    EXPECT_DOUBLE_EQ(Prompter::getDouble(nullptr, "Depth", "Z", 1.0, 0.0, 5.0, 3, &ok), 2.5);
    // The initial value is passed on as text with the requested three decimals, so 1.0 arrives as
    // "1.000".
    EXPECT_EQ(requests.back().value, "1.000");
    answer.value = "Level 2";
    EXPECT_EQ(Prompter::getItem(nullptr, "Level", "Move to", {"Level 1", "Level 2"}, 0, &ok), "Level 2");
    answer.accepted = false;
    // A declined text prompt returns an empty string and not its initial value "Box", unlike
    // getInt above, which falls back to its initial number.
    EXPECT_EQ(Prompter::getText(nullptr, "Name", "Body name", "Box", &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(requests.back().value, "Box");
    // Sets the whole answer again, because the step before left accepted at false.
    answer = {QMessageBox::NoButton, "/tmp/part.step", true};
    EXPECT_EQ(Prompter::getOpenFileName(nullptr, "Import", "/tmp", "STEP (*.step)"), "/tmp/part.step");
    EXPECT_EQ(requests.back().kind, Prompter::Kind::OpenFile);
    EXPECT_EQ(requests.back().filter, "STEP (*.step)");
}

TEST(PrompterWithoutHandler, ShowsTheToolkitBox)
{
    QString seenTitle;
    QString seenText;
    // Queued before the call below, which blocks until the box closes. The references stay valid
    // because the locals outlive that call.
    QTimer::singleShot(0, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        // Ends the box's event loop with Ok as its result. Without this the call would wait for a
        // user.
        box->done(QMessageBox::Ok);
    });
    EXPECT_EQ(Prompter::information(nullptr, "Export Succeeded", "Written."), QMessageBox::Ok);
    EXPECT_EQ(seenTitle, "Export Succeeded");
    EXPECT_EQ(seenText, "Written.");
}

// A box described in full shows its informative text and its own button
// labels in the given order, and Escape answers its Cancel button.
TEST(PrompterWithoutHandler, FullBoxShowsItsLabelsAndEscapeCancels)
{
    Prompter::Request request;
    request.kind = Prompter::Kind::Question;
    request.title = "Save Project - Lumora";
    request.text = "Do you want to save changes to 'Untitled'?";
    request.informativeText = "If you continue without saving, your changes will be lost permanently.";
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts = {{QMessageBox::Save, "Save"}, {QMessageBox::Discard, "Don't Save"},
                           {QMessageBox::Cancel, "Cancel"}};
    QString informative;
    QStringList labels;
    QString defaultLabel;
    // The texts are copied while the box is open and compared only after the call has returned.
    QTimer::singleShot(0, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        informative = box->informativeText();
        for (QMessageBox::StandardButton b : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel})
            labels << (box->button(b) ? box->button(b)->text() : QString());
        defaultLabel = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Sent directly to the box, so it works whichever widget has the keyboard focus.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    // Cancel differs from the default button Save, so the result shows that Escape did not simply
    // trigger the default.
    EXPECT_EQ(Prompter::message(nullptr, request), QMessageBox::Cancel);
    EXPECT_EQ(informative, request.informativeText);
    EXPECT_EQ(labels, QStringList({"Save", "Don't Save", "Cancel"}));
    EXPECT_EQ(defaultLabel, "Save");
}

} // namespace
