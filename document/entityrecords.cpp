// The JSON record of each drawing entity: the root "entities", an
// operation's "geometry" and the entity of every chain element.
#include <array>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "document/document.h"
#include "document/jsonvalues.h"

namespace core {

namespace {

using L = QLatin1String;

// Array form of a point, used for a dimension's datum and dogleg and for the point values of
// splines and ellipses. Other points go out as three flat keys through writeXYZ, so a reader must
// match the form chosen for each type.
QJsonArray pointArray(const geom::Point& p)
{
    return QJsonArray{p.x, p.y, p.z};
}

// Takes element i only when it exists and is a JSON number, and gives 0 otherwise: [5, "a"] ends
// up as (5, 0, 0).
double coordinate(const QJsonArray& a, int i)
{
    return i < a.size() && a.at(i).isDouble() ? a.at(i).toDouble() : 0.0;
}

// Missing coordinates of a short array read as 0.
geom::Point readPoint(const QJsonValue& v)
{
    // toArray turns a value that is no array into an empty one, so such a value reads as the
    // origin.
    const QJsonArray a = v.toArray();
    return geom::Point(coordinate(a, 0), coordinate(a, 1), coordinate(a, 2));
}

// A direction needs all three components; otherwise the type's default.
geom::Point readDirection(const QJsonValue& v, const geom::Point& fallback)
{
    // [0, 1] keeps the fallback instead of becoming (0, 1, 0). Only the element count is tested
    // here; whether the three numbers make a usable direction is judged by RecordCheck.
    if (!v.isArray() || v.toArray().size() < 3)
        return fallback;
    return readPoint(v);
}

// A point array counts only with exactly three elements.
bool readExactPoint(const QJsonValue& v, geom::Point& out)
{
    // On failure out is left as it was, so callers must look at the result before using it.
    if (!v.isArray() || v.toArray().size() != 3)
        return false;
    out = readPoint(v);
    return true;
}

// Each key falls back to 0 on its own, so a record with only the first key still gives a point on
// that axis.
geom::Point readXYZ(const QJsonObject& o, const char* x, const char* y, const char* z)
{
    return geom::Point(json::number(o, L(x)), json::number(o, L(y)), json::number(o, L(z)));
}

void writeXYZ(QJsonObject& o, const geom::Point& p, const char* x, const char* y, const char* z)
{
    o.insert(L(x), p.x);
    o.insert(L(y), p.y);
    o.insert(L(z), p.z);
}

// The key "xy" holds the Y component of xDir, not a pair of values. Circles and arcs use these
// flat keys, while splines and ellipses store "normal" and "xDir" as arrays.
void writeFrame(QJsonObject& o, const geom::Point& normal, const geom::Point& xDir)
{
    writeXYZ(o, normal, "nx", "ny", "nz");
    writeXYZ(o, xDir, "xx", "xy", "xz");
}

// The first key alone decides: without "nx", any "ny" and "nz" are ignored and +Z is used. With
// it, a missing partner reads as 0. RecordCheck::frame makes the same test, so the two must change
// together.
geom::Point readNormal(const QJsonObject& o)
{
    return o.contains(L("nx")) ? readXYZ(o, "nx", "ny", "nz") : geom::Point(0.0, 0.0, 1.0);
}

// Follows the rule of readNormal with "xx" as the deciding key and +X as the default,
// independently of whether the normal was present.
geom::Point readXDir(const QJsonObject& o)
{
    return o.contains(L("xx")) ? readXYZ(o, "xx", "xy", "xz") : geom::Point(1.0, 0.0, 0.0);
}

// Picks the keys at compile time from the type the entity holds, then adds the keys shared by all
// types. The "type" text is what readEntity branches on, so a new entity type needs a branch here,
// one there, and one in entityRecordSound if its values are to be checked.
QJsonObject writeEntity(const geom::Entity& entity)
{
    QJsonObject o;
    std::visit(
        [&o](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                o.insert(L("type"), QStringLiteral("point"));
                writeXYZ(o, e, "x", "y", "z");
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                o.insert(L("type"), QStringLiteral("line"));
                writeXYZ(o, e.start, "x1", "y1", "z1");
                writeXYZ(o, e.end, "x2", "y2", "z2");
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                o.insert(L("type"), QStringLiteral("circle"));
                writeXYZ(o, e.center, "cx", "cy", "cz");
                o.insert(L("r"), e.radius);
                writeFrame(o, e.normal, e.xDir);
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                o.insert(L("type"), QStringLiteral("arc"));
                writeXYZ(o, e.center, "cx", "cy", "cz");
                o.insert(L("r"), e.radius);
                o.insert(L("startAngle"), e.startAngle);
                o.insert(L("endAngle"), e.endAngle);
                o.insert(L("ccw"), e.ccw);
                writeFrame(o, e.normal, e.xDir);
            } else if constexpr (std::is_same_v<T, geom::Dimension>) {
                o.insert(L("type"), QStringLiteral("dimension"));
                // Stored as the enumerator's number, so renumbering the enum would change the
                // meaning of records already saved.
                o.insert(L("dimType"), static_cast<int>(e.dimType));
                writeXYZ(o, e.p1, "x1", "y1", "z1");
                writeXYZ(o, e.p2, "x2", "y2", "z2");
                writeXYZ(o, e.textPosition, "ox", "oy", "oz");
                o.insert(L("val"), e.value);
                o.insert(L("lbl"), QString::fromStdString(e.label));
                o.insert(L("textHeight"), e.textHeight);
                o.insert(L("arrowSize"), e.arrowSize);
                o.insert(L("lineThickness"), e.lineThickness);
                o.insert(L("displayAsDiameter"), e.displayAsDiameter);
                o.insert(L("decimalPlaces"), e.decimalPlaces);
                o.insert(L("datumPoint"), pointArray(e.datumPoint));
                o.insert(L("leaderDogleg"), pointArray(e.leaderDogleg));
                o.insert(L("secondaryValue"), e.secondaryValue);
                o.insert(L("hasRelativeCoordinates"), e.hasRelativeCoordinates);
                o.insert(L("chamferDistance"), e.chamferDistance);
                o.insert(L("chamferAngle"), e.chamferAngle);
                o.insert(L("isDiameterSymmetric"), e.isDiameterSymmetric);
                o.insert(L("symmetryAxisVertical"), e.symmetryAxisVertical);
                // Only imported text carries the alignment keys. For other dimensions they are
                // absent and readDimension gives both members 0.
                if (e.dimType == geom::ImportedText) {
                    o.insert(L("importedTextHAlign"), e.importedTextHAlign);
                    o.insert(L("importedTextVAlign"), e.importedTextVAlign);
                }
            } else if constexpr (std::is_same_v<T, geom::Spline>) {
                o.insert(L("normal"), pointArray(e.normal));
                o.insert(L("xDir"), pointArray(e.xDir));
                o.insert(L("type"), QStringLiteral("spline"));
                o.insert(L("degree"), e.degree);
                o.insert(L("periodic"), e.periodic);
                // Poles, knots, multiplicities and weights are four separate arrays in stored
                // order, and nothing here compares their lengths.
                QJsonArray poles;
                for (const geom::Point& p : e.controlPoints)
                    poles.append(pointArray(p));
                o.insert(L("controlPoints"), poles);
                QJsonArray knots;
                for (double k : e.knots)
                    knots.append(k);
                o.insert(L("knots"), knots);
                QJsonArray multiplicities;
                for (int m : e.multiplicities)
                    multiplicities.append(m);
                o.insert(L("multiplicities"), multiplicities);
                QJsonArray weights;
                for (double w : e.weights)
                    weights.append(w);
                o.insert(L("weights"), weights);
            } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                o.insert(L("normal"), pointArray(e.normal));
                o.insert(L("xDir"), pointArray(e.xDir));
                o.insert(L("type"), QStringLiteral("ellipse"));
                o.insert(L("center"), pointArray(e.center));
                o.insert(L("majorRadius"), e.majorRadius);
                o.insert(L("minorRadius"), e.minorRadius);
            }
            // Written after the type branches, outside the if chain, so every type the entity can
            // hold must have plane and level members.
            o.insert(L("plane"), QString::fromStdString(e.plane));
            o.insert(L("level"), e.level);
        },
        entity);
    return o;
}

geom::Dimension readDimension(const QJsonObject& o)
{
    // Read before the constructor call because it serves twice: as an argument there and as the
    // fallback for the dogleg below.
    const geom::Point textPosition = readXYZ(o, "ox", "oy", "oz");
    geom::Dimension d(static_cast<geom::DimensionType>(json::integer(o, L("dimType"))), readXYZ(o, "x1", "y1", "z1"),
                      readXYZ(o, "x2", "y2", "z2"), textPosition, json::number(o, L("val")),
                      json::string(o, L("lbl")).toStdString());
    d.textHeight = json::number(o, L("textHeight"));
    d.arrowSize = json::number(o, L("arrowSize"));
    d.lineThickness = json::number(o, L("lineThickness"));
    d.displayAsDiameter = json::boolean(o, L("displayAsDiameter"));
    d.decimalPlaces = json::integer(o, L("decimalPlaces"));
    geom::Point p;
    // An array with other than three elements is treated as absent: [1, 2] gives the origin here,
    // not (1, 2, 0).
    d.datumPoint = readExactPoint(o.value(L("datumPoint")), p) ? p : geom::Point(0.0, 0.0, 0.0);
    // Without a stored dogleg the leader point coincides with the text position, not with the
    // origin.
    d.leaderDogleg = readExactPoint(o.value(L("leaderDogleg")), p) ? p : textPosition;
    d.secondaryValue = json::number(o, L("secondaryValue"));
    d.hasRelativeCoordinates = json::boolean(o, L("hasRelativeCoordinates"));
    d.chamferDistance = json::number(o, L("chamferDistance"));
    // The one number in this record whose fallback is not zero.
    d.chamferAngle = json::number(o, L("chamferAngle"), 45.0);
    d.isDiameterSymmetric = json::boolean(o, L("isDiameterSymmetric"));
    d.symmetryAxisVertical = json::boolean(o, L("symmetryAxisVertical"));
    d.importedTextHAlign = json::integer(o, L("importedTextHAlign"));
    d.importedTextVAlign = json::integer(o, L("importedTextVAlign"));
    return d;
}

geom::Spline readSpline(const QJsonObject& o)
{
    geom::Spline s;
    s.degree = json::integer(o, L("degree"));
    s.periodic = json::boolean(o, L("periodic"));
    s.normal = readDirection(o.value(L("normal")), geom::Point(0.0, 0.0, 1.0));
    s.xDir = readDirection(o.value(L("xDir")), geom::Point(1.0, 0.0, 0.0));
    // An element that is no array still adds a pole at the origin, so the number of poles always
    // equals the number of elements in the record.
    for (const QJsonValue& v : json::array(o, L("controlPoints")))
        s.controlPoints.push_back(readPoint(v));
    // A bad element becomes 0 rather than being left out, which would shift the later knots to
    // other positions. The weights below are handled the same way.
    for (const QJsonValue& v : json::array(o, L("knots")))
        s.knots.push_back(v.isDouble() ? v.toDouble() : 0.0);
    // A multiplicity that is not a whole 32-bit number, such as 2.5, reads as 0.
    for (const QJsonValue& v : json::array(o, L("multiplicities")))
        s.multiplicities.push_back(json::integer(v));
    for (const QJsonValue& v : json::array(o, L("weights")))
        s.weights.push_back(v.isDouble() ? v.toDouble() : 0.0);
    return s;
}

// Checks the geometry values of one entity record as the reader takes them
// (absent keys read as the reader's defaults): every coordinate, radius,
// angle or direction present must be a finite JSON number, coordinates lie
// within +-1e9 mm, radii in (1e-7, 1e9] and directions have a length.
class RecordCheck {
public:
    // Keeps a reference, not a copy, so the record must outlive the checker.
    explicit RecordCheck(const QJsonObject& o) : m_o(o) {}
    bool sound() const { return m_sound; }

    // A missing key counts as 0 and passes, just as readXYZ would read it.
    void coordinates(std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            coordinate(number(m_o.value(L(key)), 0.0));
    }
    void radius(const char* key)
    {
        const double r = number(m_o.value(L(key)), 0.0);
        // A missing radius reads as 0 and fails the lower bound, so the key is in effect required.
        // The upper bound itself is allowed.
        require(r > 1e-7 && r <= 1e9);
    }
    // The returned value is dropped because an angle has no range here; the call is made for
    // number's test that the value is finite.
    void angle(const char* key) { number(m_o.value(L(key)), 0.0); }
    // The frame keys "nx".."xz"; a frame without its first key is the default.
    void frame()
    {
        if (m_o.contains(L("nx")))
            direction({number(m_o.value(L("nx")), 0.0), number(m_o.value(L("ny")), 0.0),
                       number(m_o.value(L("nz")), 0.0)});
        if (m_o.contains(L("xx")))
            direction({number(m_o.value(L("xx")), 0.0), number(m_o.value(L("xy")), 0.0),
                       number(m_o.value(L("xz")), 0.0)});
    }
    // A point array; absent, it reads as the origin.
    void pointArray(const QJsonValue& v)
    {
        // Only a missing key is excused. A null or a string is present, goes on to triple and
        // fails there.
        if (v.isUndefined())
            return;
        const std::array<double, 3> p = triple(v);
        for (double c : p)
            coordinate(c);
    }
    // A direction array counts with three or more elements, as the reader has it.
    void directionArray(const char* key)
    {
        const QJsonValue v = m_o.value(L(key));
        // Shorter arrays and other JSON types pass unjudged, because readDirection replaces them
        // with the default and their contents never reach the entity.
        if (v.isArray() && v.toArray().size() >= 3)
            direction(triple(v));
    }
    void numbers(const char* key)
    {
        // A value that is no array gives no rounds and passes, as the reader then takes an empty
        // list. Elements must be finite numbers but have no size limit.
        for (const QJsonValue& v : m_o.value(L(key)).toArray())
            number(v, 0.0);
    }

private:
    static constexpr double kMaxCoordinate = 1e9;

    // Failures accumulate: once false, the verdict stays false whatever later tests find, so the
    // order of the checks does not matter.
    void require(bool condition) { m_sound = m_sound && condition; }
    double number(const QJsonValue& v, double fallback)
    {
        // Undefined means the key is absent. This is stricter than json::number, which reads a
        // null or a string as the fallback; here {"x": null} makes the record unsound.
        if (v.isUndefined())
            return fallback;
        require(v.isDouble() && std::isfinite(v.toDouble()));
        // A number is returned even after a failed test, so callers can carry on without a special
        // case; the verdict is already recorded.
        return v.isDouble() ? v.toDouble() : fallback;
    }
    void coordinate(double c) { require(std::isfinite(c) && std::abs(c) <= kMaxCoordinate); }
    void direction(const std::array<double, 3>& d)
    {
        // The length need not be 1: (0, 0, 5) passes. Components near 1e200 overflow when squared
        // and give an infinite length, and components near 1e-200 underflow to 0; both are
        // rejected.
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        require(std::isfinite(length) && length > 0.0);
    }
    std::array<double, 3> triple(const QJsonValue& v)
    {
        require(v.isArray());
        const QJsonArray a = v.toArray();
        std::array<double, 3> p{0.0, 0.0, 0.0};
        // Runs over all elements although only three are kept, so [1, 2, 3, "x"] fails, while [1,
        // 2] passes and gives (1, 2, 0).
        for (int i = 0; i < a.size(); ++i) {
            const double c = number(a.at(i), 0.0);
            if (i < 3)
                p[static_cast<std::size_t>(i)] = c;
        }
        return p;
    }

    const QJsonObject& m_o;
    bool m_sound = true;
};

// Records of unknown types are not judged here: the reader skips them.
bool entityRecordSound(const QJsonObject& o)
{
    // A missing type gives an empty string, which matches no branch, so the record counts as sound
    // and readEntity then turns it down.
    const QString type = json::string(o, L("type"));
    RecordCheck check(o);
    if (type == QLatin1String("point")) {
        check.coordinates({"x", "y", "z"});
    } else if (type == QLatin1String("line")) {
        check.coordinates({"x1", "y1", "z1", "x2", "y2", "z2"});
    } else if (type == QLatin1String("circle") || type == QLatin1String("arc")) {
        // Circle and arc share center, radius and frame; only the arc adds the two angles.
        check.coordinates({"cx", "cy", "cz"});
        check.radius("r");
        check.frame();
        if (type == QLatin1String("arc")) {
            check.angle("startAngle");
            check.angle("endAngle");
        }
    } else if (type == QLatin1String("ellipse")) {
        check.pointArray(o.value(L("center")));
        check.radius("majorRadius");
        check.radius("minorRadius");
        check.directionArray("normal");
        check.directionArray("xDir");
    } else if (type == QLatin1String("spline")) {
        for (const QJsonValue& pole : json::array(o, L("controlPoints")))
            check.pointArray(pole);
        check.numbers("knots");
        check.numbers("weights");
        check.directionArray("normal");
        check.directionArray("xDir");
    } else if (type == QLatin1String("dimension")) {
        // Only the nine flat coordinates are judged. Values of a wrong type in the remaining keys
        // do not cost the dimension its place, since readDimension replaces them with fallbacks.
        check.coordinates({"x1", "y1", "z1", "x2", "y2", "z2", "ox", "oy", "oz"});
    }
    return check.sound();
}

// False when the record names none of the seven types.
bool readEntity(const QJsonObject& o, std::vector<geom::Entity>& out)
{
    const QString type = json::string(o, L("type"));
    // Starts as the default value of the entity's first type and is replaced in whichever branch
    // matches.
    geom::Entity entity;
    if (type == QLatin1String("point")) {
        entity = readXYZ(o, "x", "y", "z");
    } else if (type == QLatin1String("line")) {
        entity = geom::Line(readXYZ(o, "x1", "y1", "z1"), readXYZ(o, "x2", "y2", "z2"));
    } else if (type == QLatin1String("circle")) {
        entity = geom::Circle(readXYZ(o, "cx", "cy", "cz"), json::number(o, L("r")), readNormal(o), readXDir(o));
    } else if (type == QLatin1String("arc")) {
        entity = geom::Arc(readXYZ(o, "cx", "cy", "cz"), json::number(o, L("r")), json::number(o, L("startAngle")),
                           json::number(o, L("endAngle")), json::boolean(o, L("ccw")), readNormal(o), readXDir(o));
    } else if (type == QLatin1String("spline")) {
        entity = readSpline(o);
    } else if (type == QLatin1String("ellipse")) {
        entity = geom::Ellipse(readPoint(o.value(L("center"))), json::number(o, L("majorRadius")),
                               json::number(o, L("minorRadius")),
                               readDirection(o.value(L("normal")), geom::Point(0.0, 0.0, 1.0)),
                               readDirection(o.value(L("xDir")), geom::Point(1.0, 0.0, 0.0)));
    } else if (type == QLatin1String("dimension")) {
        entity = readDimension(o);
    } else {
        // Leaves before the append, so out is unchanged for an unknown type.
        return false;
    }
    const std::string plane = json::string(o, L("plane")).toStdString();
    const int level = json::integer(o, L("level"));
    // The constructors above are not given plane or level, so both are set afterwards for whatever
    // type was built. Missing keys give an empty plane and level 0.
    std::visit(
        [&](auto& e) {
            e.plane = plane;
            e.level = level;
        },
        entity);
    out.push_back(std::move(entity));
    return true;
}

} // namespace

// Keeps the order of the entities, and deserializeEntities reads them back in that order.
QJsonArray CadCamDocument::serializeEntities(const std::vector<geom::Entity>& entities)
{
    QJsonArray array;
    for (const geom::Entity& entity : entities)
        array.append(writeEntity(entity));
    return array;
}

// The damaged pointer also selects the mode. With null no record is checked and bad values become
// fallbacks; otherwise unsound records are left out and counted. The count is added to what the
// caller passes in and is not reset here.
std::vector<geom::Entity> CadCamDocument::deserializeEntities(const QJsonArray& array, int* damaged)
{
    std::vector<geom::Entity> entities;
    entities.reserve(array.size());
    for (const QJsonValue& value : array) {
        // An element that is no object becomes an empty record. It has no type, so it is dropped
        // without being counted as damaged.
        const QJsonObject record = value.toObject();
        if (damaged && !entityRecordSound(record)) {
            ++*damaged;
            // Leaving a record out moves the later ones forward: with a line, a circle of radius 0
            // and an arc, the count rises by 1 and the arc ends up at index 1.
            continue;
        }
        // The result is ignored on purpose of the loop: a record of unknown type adds nothing and
        // reading continues.
        readEntity(record, entities);
    }
    return entities;
}

} // namespace core
