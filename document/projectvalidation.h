#pragma once

#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <TopoDS_Shape.hxx>

namespace core {

// The root object of project file bytes; false with the user message when
// the bytes are not JSON or the root is not an object.
bool parseProjectFile(const QByteArray& bytes, QJsonObject& root, QString* error);

// Every check a project passes before it is loaded; the first failure sets
// `error` (when given) and returns false. The shapes read from "solids", in
// file order, go to `shapes` when given, so a load reads each solid once.
bool validateProjectRoot(const QJsonObject& root, QString* error, std::vector<TopoDS_Shape>* shapes = nullptr);

} // namespace core
