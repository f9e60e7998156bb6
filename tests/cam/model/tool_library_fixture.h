/*
 * Keeps tool library tests apart from each other and from the user's real data. SetUp changes
 * process-wide state (application names, current folder, library singleton, Qt message handler),
 * and TearDown empties the library and restores the folder and the handler. Warnings pass through
 * a free function into one static list that the fixture searches.
 */
#pragma once

// Shared set-up of the tool library tests: an empty per-user data folder, a
// private working folder, an empty library and captured warnings.

#include "cam/model/toollibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumora_test {

inline QStringList& capturedWarnings()
{
    static QStringList warnings;
    return warnings;
}

// Qt takes a plain function pointer here, with no object attached, so the text has to go to a
// shared list. Messages of other kinds are dropped.
inline void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        capturedWarnings().append(message);
}

class ToolLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt's per-user data locations depend on these names, so they are set before the path is
        // looked up and its folder deleted.
        QCoreApplication::setOrganizationName("VORTAK-Test");
        QCoreApplication::setApplicationName("LumoraToolLibraryTest");
        userDir = QFileInfo(cam::writableToolLibraryPath()).absolutePath();
        QDir(userDir).removeRecursively();

        ASSERT_TRUE(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());

        emptyLibrary();
        // The list outlives a single test, so texts left by the previous one are dropped.
        capturedWarnings().clear();
        previousHandler = qInstallMessageHandler(captureMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        emptyLibrary();
        // Leaves the working folder before workDir is destroyed, since some platforms refuse to
        // delete the current folder.
        QDir::setCurrent(previousDir);
        QDir(userDir).removeRecursively();
    }

    static cam::ToolLibrary& library() { return cam::ToolLibrary::instance(); }

    static void emptyLibrary()
    {
        library().clearActiveTools();
        // Holds its own list, so removing tools from the library does not disturb the loop.
        const auto tools = library().getTools();
        for (const auto& tool : tools)
            library().removeTool(tool->id);
    }

    // A file that cannot be opened and an empty file both give an empty array.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion returns from this helper only; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    static bool warned(const QString& part)
    {
        for (const QString& warning : capturedWarnings()) {
            if (warning.contains(part))
                return true;
        }
        return false;
    }

    QString userDir;
    QTemporaryDir workDir;
    QString previousDir;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace lumora_test
