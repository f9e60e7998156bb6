#pragma once

#include <QJsonObject>

#include <TopoDS_Shape.hxx>

namespace cam {

// The solid the 3D view draws for the moving cutter, in tool coordinates
// (axis +Z, tip at z = 0): the profile the stock engines cut with, revolved,
// with a slot mill's neck and the shank up to the overall length. Throws
// std::runtime_error with a message for the log; kernel failures leave as
// such an error too, so one std::exception handler sees every failure.
TopoDS_Shape buildCutterDisplayShape(const QJsonObject& definition);

} // namespace cam
