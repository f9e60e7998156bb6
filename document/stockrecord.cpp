/*
 * Converts the stock record to JSON and back. One table of key names and member pointers drives
 * both directions, so the writer and the reader cannot drift apart on the lengths. The method, the
 * solid level id and the visibility flag are not doubles, so both functions handle them by hand.
 */
#include "document/stockrecord.h"

#include "document/jsonvalues.h"

namespace core {

namespace {

using L = QLatin1String;

struct LengthKey {
    const char* key;
    double cam::Stock::*member;
};

// A length added here is both saved and loaded; one left out is silently lost on saving. Renaming
// a key makes existing records read as 0 for that length.
const LengthKey kLengths[] = {
    {"xLength", &cam::Stock::xLength},
    {"yLength", &cam::Stock::yLength},
    {"zLength", &cam::Stock::zLength},
    {"diameter", &cam::Stock::diameter},
    {"offsetXPlus", &cam::Stock::offsetXPlus},
    {"offsetXMinus", &cam::Stock::offsetXMinus},
    {"offsetYPlus", &cam::Stock::offsetYPlus},
    {"offsetYMinus", &cam::Stock::offsetYMinus},
    {"offsetZPlus", &cam::Stock::offsetZPlus},
    {"offsetZMinus", &cam::Stock::offsetZMinus},
    {"offsetDiameter", &cam::Stock::offsetDiameter},
    {"offsetLength", &cam::Stock::offsetLength},
    {"xOrigin", &cam::Stock::xOrigin},
    {"yOrigin", &cam::Stock::yOrigin},
    {"zOrigin", &cam::Stock::zOrigin},
};

} // namespace

QJsonObject stockToJson(const cam::Stock& stock)
{
    QJsonObject o;
    o.insert(L("method"), stock.method);
    for (const LengthKey& k : kLengths)
        o.insert(L(k.key), stock.*k.member);
    o.insert(L("solidLevelId"), stock.solidLevelId);
    o.insert(L("isVisible"), stock.isVisible);
    return o;
}

cam::Stock stockFromJson(const QJsonObject& o)
{
    cam::Stock stock;
    stock.method = json::integer(o, L("method"));
    for (const LengthKey& k : kLengths)
        stock.*k.member = json::number(o, L(k.key));
    stock.solidLevelId = json::integer(o, L("solidLevelId"));
    stock.isVisible = json::boolean(o, L("isVisible"));
    return stock;
}

} // namespace core
