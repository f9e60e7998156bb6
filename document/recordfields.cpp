/*
 * Converts points, face references and machining boundaries to and from JSON records, and answers
 * what a stored solid or face index stands for in the current list of bodies. Reading is lenient:
 * list elements are kept even when damaged, with fallback values in place of what is missing. The
 * index helpers build on each other, from a position in the list to a body with a shape to a
 * sheet.
 */
#include "document/recordfields.h"

#include <TopAbs_ShapeEnum.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/partsolids.h"
#include "document/document.h"

namespace core::records {

using L = QLatin1String;

QJsonObject pointRecord(const geom::Point& point)
{
    QJsonObject o;
    o.insert(L("x"), point.x);
    o.insert(L("y"), point.y);
    o.insert(L("z"), point.z);
    return o;
}

geom::Point readPointRecord(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    return geom::Point(json::number(o, L("x")), json::number(o, L("y")), json::number(o, L("z")));
}

QJsonArray pointList(const std::vector<geom::Point>& points)
{
    QJsonArray array;
    for (const geom::Point& point : points)
        array.append(pointRecord(point));
    return array;
}

// Every element yields a point, even one that is not an object, so the result is as long as the
// array and positions in it still match.
std::vector<geom::Point> readPointList(const QJsonValue& value)
{
    std::vector<geom::Point> points;
    for (const QJsonValue& element : value.toArray())
        points.push_back(readPointRecord(element));
    return points;
}

QJsonArray faceReferenceList(const std::vector<cam::FaceReference>& references)
{
    QJsonArray array;
    for (const cam::FaceReference& ref : references) {
        QJsonObject o;
        o.insert(L("solid"), ref.first);
        o.insert(L("face"), ref.second);
        array.append(o);
    }
    return array;
}

// The fallback fills each half on its own: with -1, a record holding only "solid": 2 reads as (2,
// -1).
std::vector<cam::FaceReference> readFaceReferenceList(const QJsonValue& value, int fallback)
{
    std::vector<cam::FaceReference> references;
    for (const QJsonValue& element : value.toArray()) {
        const QJsonObject o = element.toObject();
        references.emplace_back(json::integer(o, L("solid"), fallback), json::integer(o, L("face"), fallback));
    }
    return references;
}

// The braces build a list of one chain, so a boundary shares the record format of the chain lists.
QJsonArray boundaryRecord(const geom::GeometryChain& boundary)
{
    return CadCamDocument::serializeChains({boundary});
}

// The key is fixed here, whereas boundaryRecord returns only the array and leaves the key to its
// caller. Chains after the first are ignored.
void readBoundaryRecord(const QJsonObject& o, geom::GeometryChain& boundary)
{
    const std::vector<geom::GeometryChain> chains =
        CadCamDocument::deserializeChains(json::array(o, L("machiningBoundary")));
    if (!chains.empty())
        boundary = chains.front();
}

bool isSolidPosition(int solid, const std::vector<ImportedSolidBody>& solids)
{
    return solid >= 0 && solid < static_cast<int>(solids.size());
}

// The position test must come first, as it guards the indexing after it.
bool isValidBody(int solid, const std::vector<ImportedSolidBody>& solids)
{
    return isSolidPosition(solid, solids) && !solids[solid].shape.IsNull();
}

// A null shape has no type to ask for, hence isValidBody first. Only a bare face counts; a shell
// or compound holding a single face does not.
bool isSheetBody(int solid, const std::vector<ImportedSolidBody>& solids)
{
    return isValidBody(solid, solids) && solids[solid].shape.ShapeType() == TopAbs_FACE;
}

// Only the position is checked here; the face number goes to faceAtPosition as stored.
TopoDS_Face resolveFace(const cam::FaceReference& reference, const std::vector<ImportedSolidBody>& solids)
{
    if (!isSolidPosition(reference.first, solids))
        return TopoDS_Face();
    return cam::faceAtPosition(solids[reference.first].shape, reference.second);
}

TopoDS_Shape everySolidTarget(const std::vector<ImportedSolidBody>& solids, const cam::WorkpieceManager* workpiece)
{
    return workpiece ? cam::modelPartSolids(*workpiece, solids).shape : cam::everySolidBody(solids).shape;
}

} // namespace core::records
