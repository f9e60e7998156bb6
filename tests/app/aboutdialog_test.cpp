/*
 * Checks what the About dialog says: the window title, the version line, and the list of
 * highlights read back from its text browser. One test hands the constructor its own highlights,
 * the other builds the dialog with its defaults and compares it with release::highlights().
 */
#include "app/aboutdialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextBrowser>

#include "app/release.h"

TEST(AboutDialog, ShowsTheVersionLineAndEachHighlightLiterally)
{
    AboutDialog about(QStringList{"a < b & c", "<b>not bold</b>"}, nullptr);
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("About Lumora — Beta V0.11.8 - Contour Area Test"));
    auto* version = about.findChild<QLabel*>("versionLine");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(),
              QString::fromUtf8("Beta V0.11.8 - Contour Area Test  •  Version 0.11.8  •  64-bit Linux"));

    auto* browser = about.findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->openLinks());
    // Plain text drops markup, so the tags can be found here just when the dialog escaped them
    // before display.
    const QString shown = browser->toPlainText();
    EXPECT_TRUE(shown.contains("a < b & c")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("<b>not bold</b>")) << shown.toStdString();
}

TEST(AboutDialog, ListsTheFourteenHighlightsOfThisBuildInOrder)
{
    const QStringList highlights = release::highlights();
    ASSERT_EQ(highlights.size(), 14);
    EXPECT_EQ(highlights, release::highlights());
    EXPECT_EQ(highlights.first(), "Distinct blue machining / white finished surfaces with simulation depth cues");
    EXPECT_EQ(highlights.last(), "Corrected Force Tool Change boundary after the selected operation");

    AboutDialog about;
    const QString shown = about.findChild<QTextBrowser*>()->toPlainText();
    int from = 0;
    for (const QString& line : highlights) {
        // A missing line gives -1, which fails because from starts at 0 and never falls; each
        // search starts at the latest match, so order counts.
        const int at = shown.indexOf(line, from);
        EXPECT_GE(at, from) << line.toStdString();
        from = std::max(from, at);
    }
}
