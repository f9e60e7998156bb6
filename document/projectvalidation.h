#pragma once

#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <TopoDS_Shape.hxx>

#include "document/projectfiletext.h"

namespace core {

// A project file read for loading: the JSON document without its large
// values, which are read beside it (see projectfiletext.h), and the file's
// bytes those values may refer to.
struct ProjectFileContent {
    QJsonObject root;
    ProjectFileValues values;
    QByteArray bytes;
};

// Reads the file's bytes (taken over, not copied) into `content`; false with
// the user message when the bytes are not JSON or the root is not an object.
bool parseProjectFile(QByteArray bytes, ProjectFileContent& content, QString* error);
bool validateProjectContent(const ProjectFileContent& content, QString* error,
                            std::vector<TopoDS_Shape>* shapes = nullptr);

// The root object of project file bytes; false with the user message when
// the bytes are not JSON or the root is not an object.
bool parseProjectFile(const QByteArray& bytes, QJsonObject& root, QString* error);

// Every check a project passes before it is loaded; the first failure sets
// `error` (when given) and returns false. The shapes read from "solids", in
// file order, go to `shapes` when given, so a load reads each solid once.
bool validateProjectRoot(const QJsonObject& root, QString* error, std::vector<TopoDS_Shape>* shapes = nullptr);

} // namespace core
