#pragma once

#include <cstddef>
#include <type_traits>
#include <variant>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "document/jsonvalues.h"
#include "geometry/chain.h"
#include "geometry/importedsolidbody.h"

namespace cam {
class WorkpieceManager;
} // namespace cam

// Building blocks of the per-type keys of an operation record. A type's plain
// keys are listed once in a field table that both the writer and the reader
// walk, so the two cannot drift apart.
namespace core::records {

// How a key is read back.
enum class ReadForm {
    Always,    // missing or unusable: the field's fallback
    IfPresent, // missing: the member keeps the new operation's value; present but unusable: the fallback
};

template <class Op>
struct Field {
    using Member = std::variant<double Op::*, int Op::*, bool Op::*>;

    Field(const char* k, double Op::*m, ReadForm f, double d = 0.0) : key(k), member(m), form(f), fallback(d) {}
    Field(const char* k, int Op::*m, ReadForm f, double d = 0.0) : key(k), member(m), form(f), fallback(d) {}
    Field(const char* k, bool Op::*m, ReadForm f, double d = 0.0) : key(k), member(m), form(f), fallback(d) {}

    const char* key;
    Member member;
    ReadForm form;
    double fallback; // bool fields: non-zero is true
};

template <class Op, std::size_t N>
void writeFields(const Op& op, const Field<Op> (&fields)[N], QJsonObject& o)
{
    for (const Field<Op>& field : fields) {
        std::visit([&](auto member) { o.insert(QLatin1String(field.key), op.*member); }, field.member);
    }
}

template <class Op, std::size_t N>
void readFields(Op& op, const Field<Op> (&fields)[N], const QJsonObject& o)
{
    for (const Field<Op>& field : fields) {
        const QLatin1String key(field.key);
        if (field.form == ReadForm::IfPresent && !o.contains(key))
            continue;
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(op.*member)>;
                if constexpr (std::is_same_v<T, double>)
                    op.*member = json::number(o, key, field.fallback);
                else if constexpr (std::is_same_v<T, int>)
                    op.*member = json::integer(o, key, static_cast<int>(field.fallback));
                else
                    op.*member = json::boolean(o, key, field.fallback != 0.0);
            },
            field.member);
    }
}

// {"x", "y", "z"}; a value that is not an object reads as the origin.
QJsonObject pointRecord(const geom::Point& point);
geom::Point readPointRecord(const QJsonValue& value);

// Points as a list of point records; a value that is not an array is empty.
QJsonArray pointList(const std::vector<geom::Point>& points);
std::vector<geom::Point> readPointList(const QJsonValue& value);

// {"solid", "face"} records in list order; missing or non-integral values
// take `fallback`, and every record is kept, valid or not.
QJsonArray faceReferenceList(const std::vector<cam::FaceReference>& references);
std::vector<cam::FaceReference> readFaceReferenceList(const QJsonValue& value, int fallback);

// A machining boundary is kept as an array of exactly one chain record.
QJsonArray boundaryRecord(const geom::GeometryChain& boundary);
// The first chain of the array when it holds one; otherwise `boundary` stays.
void readBoundaryRecord(const QJsonObject& o, geom::GeometryChain& boundary);

// A position in the list.
bool isSolidPosition(int solid, const std::vector<ImportedSolidBody>& solids);
// A position in the list whose body has a shape.
bool isValidBody(int solid, const std::vector<ImportedSolidBody>& solids);
// A body that is one face (a sheet).
bool isSheetBody(int solid, const std::vector<ImportedSolidBody>& solids);
// Face `face` of body `solid` in explorer order; null when nothing resolves.
TopoDS_Face resolveFace(const cam::FaceReference& reference, const std::vector<ImportedSolidBody>& solids);
// What a stored target of every solid (no index, no faces) stands for: the
// workpiece's part or every solid body but its blank, check solids and
// sheets; without a workpiece, every solid body that is not a sheet.
TopoDS_Shape everySolidTarget(const std::vector<ImportedSolidBody>& solids, const cam::WorkpieceManager* workpiece);

// The keys of each group of types. The writers write nothing for an operation
// whose class does not match its type number.
void writePlanarKeys(const cam::Operation& op, QJsonObject& o);
void readPlanarKeys(cam::Operation& op, const QJsonObject& o);
void writeTransformFields(const cam::Operation& op, QJsonObject& o);
void readTransformFields(cam::Operation& op, const QJsonObject& o);

void writeRoughingKeys(const cam::Operation& op, QJsonObject& o);
void readRoughingKeys(cam::Operation& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids,
                      const cam::WorkpieceManager* workpiece);
void writeSheetFields(const cam::Operation& op, QJsonObject& o);
void applySheetStep(cam::Operation& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids);

void writeFinishingKeys(const cam::Operation& op, QJsonObject& o);
void readFinishingKeys(cam::Operation& op, const QJsonObject& o, const std::vector<ImportedSolidBody>& solids,
                       const cam::WorkpieceManager* workpiece);
void applyStalenessRules(cam::Operation& op);

} // namespace core::records
