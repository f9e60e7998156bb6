#pragma once

// The custom post library lives in the application data folder, which the
// test main puts in a private home for every test process.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include "post/custompost.h"

namespace posttest {

// What start-up sets; the library's folder is formed from it.
inline void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("VORTAK"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
}

inline QString libraryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

inline QString libraryPath()
{
    return libraryFolder() + QStringLiteral("/custom_posts.json");
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QStringList idsOf(const QList<cam::CustomPost>& posts)
{
    QStringList ids;
    for (const cam::CustomPost& post : posts)
        ids << post.id;
    return ids;
}

inline const QStringList& builtInIds()
{
    static const QStringList ids = {"builtin_fanuc", "builtin_siemens", "builtin_haas", "builtin_heidenhain",
                                    "builtin_grbl"};
    return ids;
}

inline bool isUserId(const QString& id)
{
    static const QRegularExpression form(QStringLiteral("^custom_[0-9a-f]{8}$"));
    return form.match(id).hasMatch();
}

} // namespace posttest
