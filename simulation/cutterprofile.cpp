/*
 * Reduces a cutter to stations of height and radius joined by straight lines, and answers radius
 * and height queries on that outline. The stations come either from an explicit profile in the
 * definition or from a per-type row that is expanded into points. Both sources then pass the same
 * checks, which establish the strictly rising heights that the queries divide by and search on.
 * The checks also set radiusNonDecreasing, which selects the short path in two of the queries. Bad
 * definitions throw, while queries outside the profile return -1.
 */
#include "simulation/cutterprofile.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/model/tool.h"

namespace cam {

namespace {

constexpr int kMaxStations = 4096;
// Corner arcs are cut into chords no farther than this from the arc.
constexpr double kChordTolerance = 0.002;
// An arc of 4094 chords has 4095 points, and the flank station on top makes 4096, the same limit
// as for custom profiles.
constexpr int kMaxArcChords = 4094;
constexpr double kEps = 1e-9;

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// Keys a type reads but the definition lacks count as -1, which the checks
// then refuse.
double readOr(const QJsonObject& def, const char* key, double missing)
{
    return def.value(QLatin1String(key)).toDouble(missing);
}

enum class Outline { Flat, CornerArc, Point };

// What appendStandardOutline needs to know about a type. The angle is the full angle of the point
// in degrees, and tipRadius is the radius at z = 0; both are read only for Outline::Point.
struct StandardRow {
    double height = 0.0;
    double corner = 0.0;
    Outline outline = Outline::Flat;
    double angle = 0.0;
    double tipRadius = 0.0;
    const char* description = "";
    bool envelopeOnly = false;
};

StandardRow standardRow(const QJsonObject& def, int type, double radius, double flute)
{
    StandardRow row;
    row.height = flute;
    switch (type) {
    case int(ToolType::EndMill):
        row.description = "Flat end mill";
        break;
    case int(ToolType::BallMill):
        row.outline = Outline::CornerArc;
        // A corner as large as the radius leaves no flat bottom, so the arc starts on the axis. It
        // also means a flute shorter than the radius is refused.
        row.corner = radius;
        row.description = "Ball nose";
        break;
    case int(ToolType::BullNoseMill):
        row.outline = Outline::CornerArc;
        row.corner = readOr(def, "cornerRadius", -1.0);
        row.description = "Bull nose";
        break;
    case int(ToolType::FaceMill):
        row.height = readOr(def, "maxCuttingDepth", -1.0);
        row.description = "Face mill cylindrical envelope (insert geometry not defined)";
        row.envelopeOnly = true;
        break;
    case int(ToolType::Drill):
    case int(ToolType::SpotDrill):
        row.outline = Outline::Point;
        row.angle = readOr(def, "tipAngle", -1.0);
        row.description = "Drill point";
        break;
    case int(ToolType::EngravingTool):
    case int(ToolType::ChamferMill):
        row.outline = Outline::Point;
        row.angle = readOr(def, "includedAngle", -1.0);
        row.tipRadius = readOr(def, "tipDiameter", -1.0) / 2.0;
        row.description = "Truncated conical cutter";
        break;
    case int(ToolType::Tap):
        row.description = "Tap envelope only; thread teeth not verified";
        row.envelopeOnly = true;
        break;
    case int(ToolType::ThreadMill):
        row.height = readOr(def, "cuttingLength", -1.0);
        row.description = "Thread mill envelope only; thread teeth / taper not verified";
        row.envelopeOnly = true;
        break;
    case int(ToolType::SlotMill):
        row.height = readOr(def, "cutterWidth", -1.0);
        row.description = "Slot cutting disc";
        break;
    default:
        fail("Unknown cutter type: define an explicit cuttingProfile; no flat-mill substitution is allowed.");
    }
    return row;
}

void appendStandardOutline(std::vector<CutterProfile::Station>& out, const StandardRow& row, double R,
                           double overall)
{
    const double h = row.height;
    if (!std::isfinite(h) || h <= 0.0 || h > overall)
        fail("Invalid active cutting height.");
    const double c = row.corner;
    if (!std::isfinite(c) || c < 0.0 || c > R || c > h)
        fail("Invalid cutter corner radius.");

    if (row.outline == Outline::Point) {
        const double a = row.angle;
        const double t = row.tipRadius;
        if (!std::isfinite(a) || a <= 1.0 || a >= 179.0 || !std::isfinite(t) || t < 0.0 || t > R)
            fail("Invalid cutter tip angle / tip diameter.");
        // Height at which the cone reaches R. Dividing by 360 halves the full angle while
        // converting to radians: R = 5, t = 0 and 90 degrees give tan 45 = 1 and p = 5. A tip as
        // wide as the cutter gives 0 and is refused.
        const double p = (R - t) / std::tan(a * M_PI / 360.0);
        if (!std::isfinite(p) || p <= 0.0)
            fail("Invalid cutter point height.");
        // A cone taller than the cutting height is cut off there at its own radius: with p = 5 and
        // h = 3 the last station is z = 3, radius 3.
        const double zt = std::min(p, h);
        out.push_back({0.0, t});
        out.push_back({zt, t + (R - t) * zt / p});
    } else if (c == 0.0) {
        out.push_back({0.0, R});
    } else {
        // A chord spanning twice this angle lies kChordTolerance from the arc at its middle. For c
        // = 5 the angle is about 0.0283, so the quarter circle needs 28 chords. The clamp keeps
        // acos defined for corners smaller than half the tolerance.
        const double halfAngle = std::acos(std::clamp(1.0 - kChordTolerance / c, -1.0, 1.0));
        const double chords = std::max(16.0, std::ceil((M_PI / 2.0) / (2.0 * halfAngle)));
        // Compared in double first: a tiny angle must not overflow an int.
        if (!(chords <= kMaxArcChords))
            fail("Cutter radius exceeds profile sampling limit.");
        const int n = static_cast<int>(chords);
        for (int i = 0; i <= n; ++i) {
            const double a = i * (M_PI / 2.0) / n;
            out.push_back({(1.0 - std::cos(a)) * c, (R - c) + c * std::sin(a)});
        }
    }
    // Adds the straight flank up to the cutting height. When the arc or cone already ends there, a
    // second station at the same z would break the strictly increasing order.
    if (out.back().z < h)
        out.push_back({h, R});
}

// Linear height at radius r on the segment from a to b (b wider than a).
double zAtRadius(const CutterProfile::Station& a, const CutterProfile::Station& b, double r)
{
    return a.z + (r - a.radius) * (b.z - a.z) / (b.radius - a.radius);
}

} // namespace

CutterProfile CutterProfile::fromDefinition(const QJsonObject& def)
{
    const double diameter = readOr(def, "diameter", 0.0);
    const double flute = readOr(def, "fluteLength", 0.0);
    const double overall = readOr(def, "overallLength", 0.0);
    const double R = diameter / 2.0;
    if (!std::isfinite(R) || R <= 0.0 || !std::isfinite(flute) || flute < 0.0 || !std::isfinite(overall)
        || overall < flute)
        fail("Invalid cutter diameter / cutting length / overall length.");

    CutterProfile profile;
    // A non-empty custom profile takes precedence, and the type is then not read at all.
    const QJsonArray custom = def.value(QLatin1String("cuttingProfile")).toArray();
    if (!custom.isEmpty()) {
        if (custom.size() < 2 || custom.size() > kMaxStations)
            fail("Custom cutting profile requires 2..4096 stations.");
        profile.stations.reserve(static_cast<std::size_t>(custom.size()));
        for (const QJsonValue& v : custom) {
            const QJsonObject st = v.toObject();
            if (!v.isObject() || !st.contains(QLatin1String("z")) || !st.contains(QLatin1String("radius")))
                fail("Custom profile station requires z and radius (mm).");
            // Values that are not numbers become -1 here and are refused by the common checks
            // below.
            profile.stations.push_back({readOr(st, "z", -1.0), readOr(st, "radius", -1.0)});
        }
        profile.description = QStringLiteral("Custom axisymmetric cutting profile");
    } else {
        const int type = def.value(QLatin1String("type")).toInt(-1);
        const StandardRow row = standardRow(def, type, R, flute);
        appendStandardOutline(profile.stations, row, R, overall);
        profile.description = QString::fromLatin1(row.description);
        profile.envelopeOnly = row.envelopeOnly;
    }

    if (profile.stations.size() < 2)
        fail("Cutter profile has no axial extent.");
    double largest = 0.0;
    bool nonDecreasing = true;
    for (std::size_t i = 0; i < profile.stations.size(); ++i) {
        const Station& s = profile.stations[i];
        // The small allowance on the radius absorbs rounding in the computed arc points.
        if (!std::isfinite(s.z) || !std::isfinite(s.radius) || s.z < 0.0 || s.z > overall || s.radius < 0.0
            || s.radius > R + kEps)
            fail("Invalid custom profile station / radius exceeds declared diameter.");
        if (i > 0) {
            if (!(s.z > profile.stations[i - 1].z))
                fail("Profile stations must have strictly increasing Z.");
            if (s.radius < profile.stations[i - 1].radius)
                nonDecreasing = false;
        }
        largest = std::max(largest, s.radius);
    }
    if (!(largest > 0.0))
        fail("Cutter profile has no cutting radius.");
    profile.radiusNonDecreasing = nonDecreasing;
    return profile;
}

CutterProfile CutterProfile::fromTool(const Tool& tool)
{
    return fromDefinition(tool.toJson());
}

// Interpolates between the two stations around z. The comparisons are negated so that NaN also
// gives -1.
double CutterProfile::radiusAt(double z) const
{
    if (stations.empty() || !(z >= stations.front().z - kEps) || !(z <= stations.back().z + kEps))
        return -1.0;
    // Starting at the second station guarantees that next has a predecessor, even for z at the
    // tip.
    const auto next = std::lower_bound(stations.begin() + 1, stations.end(), z,
                                       [](const Station& s, double q) { return s.z < q; });
    if (next == stations.end())
        return stations.back().radius;
    const Station& a = *(next - 1);
    const Station& b = *next;
    // The clamp covers z just below the first station, which the range check lets through.
    const double f = std::clamp((z - a.z) / (b.z - a.z), 0.0, 1.0);
    return a.radius + f * (b.radius - a.radius);
}

// Smallest radius between two heights, expecting zLow not above zHigh. The outline is linear
// between stations, so the minimum lies at an end of the interval or at a station inside it;
// without a narrowing, it is at zLow.
double CutterProfile::minimumRadius(double zLow, double zHigh) const
{
    if (stations.empty() || !(zLow >= stations.front().z - kEps) || !(zHigh <= stations.back().z + kEps))
        return -1.0;
    if (radiusNonDecreasing)
        return radiusAt(zLow);
    double r = std::min(radiusAt(zHigh), radiusAt(zLow));
    for (const Station& s : stations) {
        if (s.z > zLow && s.z < zHigh)
            r = std::min(r, s.radius);
    }
    return r;
}

// Lowest height at which the outline is as wide as r, or -1 when it never gets that wide.
double CutterProfile::bottomAtRadius(double r) const
{
    // NaN counts as no answer rather than the tip height.
    if (!(r >= 0.0) || stations.empty())
        return -1.0;
    if (r <= stations.front().radius)
        return stations.front().z;
    if (radiusNonDecreasing) {
        // Searching by radius is valid only because the radii are sorted here. The station found
        // is the first to reach r, so the one before is strictly narrower and zAtRadius does not
        // divide by zero.
        const auto next = std::lower_bound(stations.begin(), stations.end(), r,
                                           [](const Station& s, double q) { return s.radius < q; });
        if (next == stations.end())
            return -1.0;
        if (next == stations.begin())
            return stations.front().z;
        return zAtRadius(*(next - 1), *next, r);
    }
    // With a narrowing in the profile, the first widening segment that reaches r gives the answer.
    // For radii 3, 2, 5 at z = 0, 4, 10 and r = 4, the second segment gives 4 + 2 * 6 / 3 = 8.
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const Station& a = stations[i - 1];
        const Station& b = stations[i];
        if (b.radius >= r && b.radius > a.radius)
            return zAtRadius(a, b, r);
    }
    return -1.0;
}

} // namespace cam
