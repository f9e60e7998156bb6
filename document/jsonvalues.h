/*
 * Looks up values in parsed JSON and converts them only after testing their type, with both
 * integer reads passing through one shared range test.
 */
#pragma once

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Lenient typed reads of project-file values: a missing key, null or a value
// of another JSON type gives the fallback.
namespace core::json {

inline double number(const QJsonObject& o, QLatin1String key, double fallback = 0.0)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

inline bool isInt32(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    // 3.0 counts as an integer, while 2.5 and 2147483648 do not. The range test has to come before
    // the cast in integer, since casting a double outside the int range is undefined.
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int>::min()
           && d <= std::numeric_limits<int>::max();
}

inline int integer(const QJsonValue& v, int fallback = 0)
{
    return isInt32(v) ? static_cast<int>(v.toDouble()) : fallback;
}

inline int integer(const QJsonObject& o, QLatin1String key, int fallback = 0)
{
    return integer(o.value(key), fallback);
}

inline bool boolean(const QJsonObject& o, QLatin1String key, bool fallback = false)
{
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

inline QString string(const QJsonObject& o, QLatin1String key, const QString& fallback = QString())
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : fallback;
}

inline QJsonArray array(const QJsonObject& o, QLatin1String key)
{
    // Anything but an array gives an empty one, so callers can loop over the result without a
    // test.
    return o.value(key).toArray();
}

inline QJsonObject object(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toObject();
}

} // namespace core::json
