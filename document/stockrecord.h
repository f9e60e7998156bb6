#pragma once

#include <QJsonObject>

#include "cam/model/stock.h"

namespace core {

// The root "stock" record of the project file.
QJsonObject stockToJson(const cam::Stock& stock);
// Every key read with the plain typed default (0, false): a missing key
// gives 0, not the default stock's value.
cam::Stock stockFromJson(const QJsonObject& record);

} // namespace core
