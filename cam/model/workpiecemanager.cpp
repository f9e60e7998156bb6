/*
 * Holds the part, blank, stock and check solids, derives their boxes and solids on demand, and
 * stores the setup as JSON. Picking a part fits the stock to its exact box unless a blank solid is
 * bound; the bounds and Z queries read that stock, and initializeIPW hands the Z range and blank
 * shape to the in-process workpiece. The JSON carries solid indices but no shapes, so after
 * fromJson the shapes must be bound again. Stock method 3 uses the blank solid and 2 a cylinder;
 * anything else, including 3 without a shape, is handled as a box.
 */
#include "cam/model/workpiecemanager.h"

#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <QJsonArray>
#include <QJsonValue>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include "cam/generation3d/ipwengine.h"

namespace cam {

namespace {

// A missing key yields an undefined value, which is no double, so it takes the fallback just as a
// wrong type such as the string "12" does.
double numberOr(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// toInt gives the fallback for a number that is not whole, so 2.5 is replaced, not truncated to 2.
int intOr(const QJsonObject& o, const char* key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

QString stringOr(const QJsonObject& o, const char* key, const QString& fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

QJsonArray intArray(const std::vector<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// A bad element becomes the fallback instead of being dropped, so the others keep their positions:
// [3, "x", 5] with fallback -1 reads as 3, -1, 5. A missing key or a value that is no array leaves
// the list empty.
void readIntArray(const QJsonObject& o, const char* key, int fallback, std::vector<int>& out)
{
    out.clear();
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return;
    for (const QJsonValue& e : v.toArray())
        out.push_back(e.isDouble() ? e.toInt(fallback) : fallback);
}

// Stock Setup keeps lengths to the micrometre: a stock typed or fitted
// there is within this of the box it was meant for.
constexpr double kStockFieldResolution = 1e-3;

} // namespace

WorkpieceManager::WorkpieceManager() : m_name(QStringLiteral("WORKPIECE")), m_material(QStringLiteral("CARBON STEEL"))
{
}

// Memberwise, so a copy shares the engine only if one existed when it was made; two copies taken
// before that each create their own.
WorkpieceManager::WorkpieceManager(const WorkpieceManager&) = default;
WorkpieceManager& WorkpieceManager::operator=(const WorkpieceManager&) = default;
WorkpieceManager::~WorkpieceManager() = default;

void WorkpieceManager::setPartShapes(const std::vector<TopoDS_Shape>& shapes, const std::vector<int>& solidIndices,
                                     const QList<QString>& names)
{
    m_partSolidIndices.clear();
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    TopoDS_Shape firstKept;
    int count = 0;
    // Shapes and indices pair by position, and the surplus of the longer list is ignored. A null
    // shape drops its index as well, so m_partSolidIndices lists exactly the kept solids.
    for (std::size_t i = 0; i < shapes.size() && i < solidIndices.size(); ++i) {
        if (shapes[i].IsNull())
            continue;
        if (count == 0)
            firstKept = shapes[i];
        builder.Add(compound, shapes[i]);
        m_partSolidIndices.push_back(solidIndices[i]);
        ++count;
    }
    // A single kept solid is stored as itself, without a compound around it.
    if (count == 1)
        m_partShape = firstKept;
    else if (count >= 2)
        m_partShape = compound;
    else
        m_partShape.Nullify();

    m_partSolidIndex = m_partSolidIndices.empty() ? -1 : m_partSolidIndices.front();
    // Goes by the number of names, not of kept shapes: one name is used as it is, while none or
    // several give a text such as "3 parts".
    m_partName = names.size() == 1 ? names.front() : QStringLiteral("%1 parts").arg(count);

    // Fitting sets the method to 1, which would take the stock away from a bound blank solid.
    if (m_partShape.IsNull() || !m_blankShape.IsNull())
        return;
    // The exact box: the display mesh's box is padded by its deflection and
    // would make the blank depend on how the body was last meshed.
    const Bnd_Box box = getPartBounds();
    if (box.IsVoid())
        return; // no usable bounds: the stock stays as it was
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // Only the lengths and the origin are fitted; offsets already in the stock stay. A part from
    // (10, 0, -5) to (60, 30, 15) gives 50 x 30 x 20 with its origin at (10, 0, -5).
    m_stock.method = 1;
    m_stock.xLength = xmax - xmin;
    m_stock.yLength = ymax - ymin;
    m_stock.zLength = zmax - zmin;
    m_stock.xOrigin = xmin;
    m_stock.yOrigin = ymin;
    m_stock.zOrigin = zmin;
}

void WorkpieceManager::setPartShape(const TopoDS_Shape& shape, int solidIndex, const QString& name)
{
    setPartShapes({shape}, {solidIndex}, QList<QString>{name});
}

// The stock, blank and check solids are left alone, so a stock fitted to the part keeps its size
// after the part is gone.
void WorkpieceManager::clearPart()
{
    m_partShape.Nullify();
    m_partSolidIndex = -1;
    m_partSolidIndices.clear();
    m_partName.clear();
}

void WorkpieceManager::setStock(const Stock& stock)
{
    m_stock = stock;
    // A blank left behind would be ignored by getBlankShape, but setPartShapes would still find it
    // and stop fitting the stock to new parts.
    if (m_stock.method != 3) {
        m_blankShape.Nullify();
        m_blankSolidIndex = -1;
    }
}

// The index is kept twice, in the manager and in the stock's solidLevelId. Method 3 is what makes
// getBlankBounds and getBlankShape use the solid instead of the stock's lengths.
void WorkpieceManager::setBlankSolid(const TopoDS_Shape& shape, int solidIndex)
{
    m_blankShape = shape;
    m_blankSolidIndex = solidIndex;
    m_stock.method = 3;
    m_stock.solidLevelId = solidIndex;
}

// Shapes and indices form parallel lists, so a null shape adds to neither. Duplicates are not
// filtered: a solid added twice needs two calls of removeCheckShape.
void WorkpieceManager::addCheckShape(const TopoDS_Shape& shape, int solidIndex)
{
    if (shape.IsNull())
        return;
    m_checkShapes.push_back(shape);
    m_checkSolidIndices.push_back(solidIndex);
}

void WorkpieceManager::removeCheckShape(int solidIndex)
{
    auto it = std::find(m_checkSolidIndices.begin(), m_checkSolidIndices.end(), solidIndex);
    if (it == m_checkSolidIndices.end())
        return;
    // The position is taken before the erase, which invalidates the iterator.
    const auto pos = it - m_checkSolidIndices.begin();
    m_checkSolidIndices.erase(it);
    // The index list can be longer than the shape list, because fromJson fills only the indices;
    // then there may be no shape to remove at this position.
    if (pos < static_cast<std::ptrdiff_t>(m_checkShapes.size()))
        m_checkShapes.erase(m_checkShapes.begin() + pos);
}

void WorkpieceManager::clearCheckShapes()
{
    m_checkShapes.clear();
    m_checkSolidIndices.clear();
}

void WorkpieceManager::setMaterial(const QString& material) { m_material = material; }
void WorkpieceManager::setPartOffset(double offset) { m_partOffset = offset; }
void WorkpieceManager::setName(const QString& name) { m_name = name; }

bool WorkpieceManager::stockFollowsPart() const
{
    if (!m_blankShape.IsNull())
        return false;
    // Tested before m_stockSetUp and without needing a part: a stock equal to either default
    // counts as automatic even when it is flagged as set up.
    if (sameStockSetup(m_stock, Stock()) || sameStockSetup(m_stock, storedStockDefaults()))
        return true;
    if (m_stockSetUp || m_stock.method != 1)
        return false;
    const Bnd_Box box = getPartBounds();
    if (box.IsVoid())
        return false;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // With a tolerance of 0.001, a stock length of 50 matches a part length of 50.0004 but not one
    // of 50.002.
    const auto near = [](double a, double b) { return std::abs(a - b) <= kStockFieldResolution; };
    return near(m_stock.xLength, xmax - xmin) && near(m_stock.yLength, ymax - ymin)
           && near(m_stock.zLength, zmax - zmin) && near(m_stock.xOrigin, xmin) && near(m_stock.yOrigin, ymin)
           && near(m_stock.zOrigin, zmin);
}

bool WorkpieceManager::stockEnclosesPart() const
{
    const Bnd_Box part = getPartBounds();
    const Bnd_Box blank = getBlankBounds();
    if (part.IsVoid() || blank.IsVoid())
        return false;
    double px0, py0, pz0, px1, py1, pz1, bx0, by0, bz0, bx1, by1, bz1;
    part.Get(px0, py0, pz0, px1, py1, pz1);
    blank.Get(bx0, by0, bz0, bx1, by1, bz1);
    // Each side of the blank may fall short by this much: a part top at 15.0004 is still held by a
    // stock whose top is 15.
    constexpr double tolerance = kStockFieldResolution;
    return bx0 <= px0 + tolerance && by0 <= py0 + tolerance && bz0 <= pz0 + tolerance && bx1 >= px1 - tolerance
           && by1 >= py1 - tolerance && bz1 >= pz1 - tolerance;
}

bool WorkpieceManager::hasPart() const { return !m_partShape.IsNull(); }
bool WorkpieceManager::isValid() const { return hasPart(); }

bool WorkpieceManager::isPartSolid(int solidIndex) const
{
    return std::find(m_partSolidIndices.begin(), m_partSolidIndices.end(), solidIndex) != m_partSolidIndices.end();
}

bool WorkpieceManager::isCheckSolid(int solidIndex) const
{
    return std::find(m_checkSolidIndices.begin(), m_checkSolidIndices.end(), solidIndex)
           != m_checkSolidIndices.end();
}

// Nothing is cached: each call measures the shape again, and the Z queries call it too, so keep
// the box when several values are needed. Without a part the box is void.
Bnd_Box WorkpieceManager::getPartBounds() const
{
    Bnd_Box box;
    if (m_partShape.IsNull())
        return box;
    // From the geometry, not the display mesh, whose deflection grows with
    // the body.
    try {
        // The last flag leaves out the shape's tolerances, which would widen the box beyond the
        // geometry.
        BRepBndLib::AddOptimal(m_partShape, box, Standard_False, Standard_False);
    } catch (const Standard_Failure&) {
        // A failure may come after part of the box was filled; voiding it sends callers down their
        // path for missing bounds instead of giving them a partial box.
        box.SetVoid();
    }
    return box;
}

Bnd_Box WorkpieceManager::getBlankBounds() const
{
    Bnd_Box box;
    if (m_stock.method == 3 && !m_blankShape.IsNull()) {
        try {
            BRepBndLib::AddOptimal(m_blankShape, box, Standard_False, Standard_False);
        } catch (const Standard_Failure&) {
            box.SetVoid();
        }
        return box;
    }
    const StockZRange z = stockZRange(m_stock);
    // A cylinder's origin lies on its axis, so the box reaches one radius to each side: a final
    // diameter of 80 at X 0 spans -40 to 40.
    if (m_stock.method == 2) {
        const double r = m_stock.finalDiameter() / 2.0;
        box.Update(m_stock.xOrigin - r, m_stock.yOrigin - r, z.bottom, m_stock.xOrigin + r, m_stock.yOrigin + r,
                   z.top);
        return box;
    }
    // A box's origin is its lower corner before the offsets. An xOrigin of 10 with an offsetXMinus
    // of 2 starts the blank at 8, and the final length is measured from there.
    const double x = m_stock.xOrigin - m_stock.offsetXMinus;
    const double y = m_stock.yOrigin - m_stock.offsetYMinus;
    box.Update(x, y, z.bottom, x + m_stock.finalXLength(), y + m_stock.finalYLength(), z.top);
    return box;
}

TopoDS_Shape WorkpieceManager::getBlankShape() const
{
    if (m_stock.method == 3 && !m_blankShape.IsNull())
        return m_blankShape;
    const double base = stockZRange(m_stock).bottom;
    try {
        // The size tests below are written as negated comparisons so that NaN is refused along
        // with zero and negative sizes.
        if (m_stock.method == 2) {
            // A cylinder without size is no solid at all.
            if (!(m_stock.finalDiameter() > 0.0) || !(m_stock.finalCylinderLength() > 0.0))
                return TopoDS_Shape();
            const gp_Ax2 axis(gp_Pnt(m_stock.xOrigin, m_stock.yOrigin, base), gp_Dir(0.0, 0.0, 1.0));
            return BRepPrimAPI_MakeCylinder(axis, m_stock.finalDiameter() / 2.0, m_stock.finalCylinderLength())
                .Shape();
        }
        // Each length falls back on its own: final lengths of 0, 60 and 15 build a solid of 100 x
        // 60 x 15. getBlankBounds has no such fallback, so for such a stock its box differs from
        // this solid.
        const double dx = m_stock.finalXLength() > 0.0 ? m_stock.finalXLength() : 100.0;
        const double dy = m_stock.finalYLength() > 0.0 ? m_stock.finalYLength() : 100.0;
        const double dz = m_stock.finalZLength() > 0.0 ? m_stock.finalZLength() : 20.0;
        const gp_Pnt corner(m_stock.xOrigin - m_stock.offsetXMinus, m_stock.yOrigin - m_stock.offsetYMinus, base);
        return BRepPrimAPI_MakeBox(corner, dx, dy, dz).Shape();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
}

// A result of 0 can also mean that there is no part or no usable box; ask hasPart or getPartBounds
// where that matters. The void test must come first, since CornerMax throws on a void box.
double WorkpieceManager::getPartTopZ() const
{
    const Bnd_Box box = getPartBounds();
    if (box.IsVoid())
        return 0.0;
    return box.CornerMax().Z();
}

double WorkpieceManager::getPartBottomZ() const
{
    const Bnd_Box box = getPartBounds();
    if (box.IsVoid())
        return 0.0;
    return box.CornerMin().Z();
}

// The blank alone decides the top, even where the part rises above it; the part's top is used only
// when the blank has no box.
double WorkpieceManager::getTopZ() const
{
    const Bnd_Box box = getBlankBounds();
    if (box.IsVoid())
        return getPartTopZ();
    return box.CornerMax().Z();
}

double WorkpieceManager::getBottomZ() const
{
    const Bnd_Box box = getBlankBounds();
    if (box.IsVoid())
        return getPartBottomZ();
    // Unlike the top, the bottom takes in the part: with the blank ending at 0 and the part at -5,
    // the result is -5, so the range reaches down to the whole part.
    return std::min(getPartBottomZ(), box.CornerMin().Z());
}

QJsonObject WorkpieceManager::toJson() const
{
    QJsonObject stock;
    stock.insert(QStringLiteral("method"), m_stock.method);
    stock.insert(QStringLiteral("xLength"), m_stock.xLength);
    stock.insert(QStringLiteral("yLength"), m_stock.yLength);
    stock.insert(QStringLiteral("zLength"), m_stock.zLength);
    stock.insert(QStringLiteral("diameter"), m_stock.diameter);
    stock.insert(QStringLiteral("offsetXPlus"), m_stock.offsetXPlus);
    stock.insert(QStringLiteral("offsetXMinus"), m_stock.offsetXMinus);
    stock.insert(QStringLiteral("offsetYPlus"), m_stock.offsetYPlus);
    stock.insert(QStringLiteral("offsetYMinus"), m_stock.offsetYMinus);
    stock.insert(QStringLiteral("offsetZPlus"), m_stock.offsetZPlus);
    stock.insert(QStringLiteral("offsetZMinus"), m_stock.offsetZMinus);
    stock.insert(QStringLiteral("offsetDiameter"), m_stock.offsetDiameter);
    stock.insert(QStringLiteral("offsetLength"), m_stock.offsetLength);
    stock.insert(QStringLiteral("xOrigin"), m_stock.xOrigin);
    stock.insert(QStringLiteral("yOrigin"), m_stock.yOrigin);
    stock.insert(QStringLiteral("zOrigin"), m_stock.zOrigin);
    stock.insert(QStringLiteral("isVisible"), m_stock.isVisible);

    QJsonObject o;
    o.insert(QStringLiteral("name"), m_name);
    o.insert(QStringLiteral("material"), m_material);
    o.insert(QStringLiteral("partOffset"), m_partOffset);
    // The first index is written beside the full list, and fromJson falls back on it when the list
    // is empty.
    o.insert(QStringLiteral("partSolidIndex"), m_partSolidIndex);
    o.insert(QStringLiteral("partSolidIndices"), intArray(m_partSolidIndices));
    o.insert(QStringLiteral("partName"), m_partName);
    o.insert(QStringLiteral("blankSolidIndex"), m_blankSolidIndex);
    o.insert(QStringLiteral("checkSolidIndices"), intArray(m_checkSolidIndices));
    o.insert(QStringLiteral("stock"), stock);
    // Written only when set, so files of a stock never set up read as before.
    if (m_stockSetUp)
        o.insert(QStringLiteral("stockSetUp"), true);
    return o;
}

// Each field read before the stock is reset to its default when its key is missing, so no value of
// an earlier setup lingers there. The keys must match those of toJson.
void WorkpieceManager::fromJson(const QJsonObject& o)
{
    m_name = stringOr(o, "name", QStringLiteral("WORKPIECE"));
    m_material = stringOr(o, "material", QStringLiteral("CARBON STEEL"));
    m_partOffset = numberOr(o, "partOffset", 0.0);
    m_partSolidIndex = intOr(o, "partSolidIndex", -1);
    readIntArray(o, "partSolidIndices", -1, m_partSolidIndices);
    // Older files know only the single index.
    if (m_partSolidIndices.empty() && m_partSolidIndex >= 0)
        m_partSolidIndices.push_back(m_partSolidIndex);
    m_partName = stringOr(o, "partName", QString());
    m_blankSolidIndex = intOr(o, "blankSolidIndex", -1);
    readIntArray(o, "checkSolidIndices", 0, m_checkSolidIndices);
    m_stockSetUp = o.value(QStringLiteral("stockSetUp")).toBool(false);

    // Without this key the present stock stays as it is. A "stock" that is not an object reads as
    // an empty one and gives the defaults below: method 0 and 100 x 100 x 20.
    if (!o.contains(QStringLiteral("stock")))
        return;
    const QJsonObject s = o.value(QStringLiteral("stock")).toObject();
    m_stock.method = intOr(s, "method", 0);
    m_stock.xLength = numberOr(s, "xLength", 100.0);
    m_stock.yLength = numberOr(s, "yLength", 100.0);
    m_stock.zLength = numberOr(s, "zLength", 20.0);
    m_stock.diameter = numberOr(s, "diameter", 100.0);
    m_stock.offsetXPlus = numberOr(s, "offsetXPlus", 0.0);
    m_stock.offsetXMinus = numberOr(s, "offsetXMinus", 0.0);
    m_stock.offsetYPlus = numberOr(s, "offsetYPlus", 0.0);
    m_stock.offsetYMinus = numberOr(s, "offsetYMinus", 0.0);
    m_stock.offsetZPlus = numberOr(s, "offsetZPlus", 0.0);
    m_stock.offsetZMinus = numberOr(s, "offsetZMinus", 0.0);
    m_stock.offsetDiameter = numberOr(s, "offsetDiameter", 0.0);
    m_stock.offsetLength = numberOr(s, "offsetLength", 0.0);
    m_stock.xOrigin = numberOr(s, "xOrigin", 0.0);
    m_stock.yOrigin = numberOr(s, "yOrigin", 0.0);
    m_stock.zOrigin = numberOr(s, "zOrigin", 0.0);
    const QJsonValue visible = s.value(QStringLiteral("isVisible"));
    m_stock.isVisible = visible.isBool() ? visible.toBool() : false;
}

void WorkpieceManager::initializeIPW(double resolution)
{
    // An existing engine is initialised again in place, so copies of this manager that share it
    // see the new state as well.
    if (!m_ipw)
        m_ipw = std::make_shared<IPWEngine>();
    double top = getTopZ();
    double bottom = getBottomZ();
    // The engine gets a range of positive height even when blank and part give none.
    if (top <= bottom) {
        top = 50.0;
        bottom = 0.0;
    }
    m_ipw->initialize(m_stock, top, bottom, resolution, getBlankShape());
}

void WorkpieceManager::resetIPW()
{
    if (m_ipw)
        m_ipw->reset();
}

// An engine made here has not been initialised; only initializeIPW passes it the stock and range.
IPWEngine& WorkpieceManager::getIPW()
{
    if (!m_ipw)
        m_ipw = std::make_shared<IPWEngine>();
    return *m_ipw;
}

const IPWEngine& WorkpieceManager::getIPW() const
{
    if (m_ipw)
        return *m_ipw;
    static const IPWEngine empty; // created once, thread-safely, on first use
    return empty;
}

// Creates no engine, unlike the non-const getIPW, so it suits a check beforehand.
bool WorkpieceManager::hasInitializedIPW() const { return m_ipw && m_ipw->isInitialized(); }

} // namespace cam
