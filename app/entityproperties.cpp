/*
 * Builds a read-only panel describing the selected entity. makeEntityPropertiesPanel shows just a
 * count unless exactly one entity is selected; otherwise kindName supplies the group title and
 * geometryRows the rows specific to its type, followed by the level and plane that all types
 * share. Both helpers dispatch on the entity variant with std::visit, and the small formatters
 * give the numbers a uniform look.
 */
#include "app/entityproperties.h"

#include <cmath>
#include <type_traits>

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Free functions have no QObject::tr, so the context is given by hand; translations are looked up
// under this exact name.
QString tr(const char* text)
{
    return QCoreApplication::translate("EntityProperties", text);
}

// Fixed notation with three decimals, so 2.5 reads 2.500 and large values never turn to exponents.
QString number(double value)
{
    return QString::number(value, 'f', 3);
}

QString point(const geom::Point& p)
{
    return QStringLiteral("%1, %2, %3").arg(number(p.x), number(p.y), number(p.z));
}

// Entity angles are in radians; a quarter turn of 1.5708 reads 90.00°.
QString degrees(double radians)
{
    return QString::number(radians * 180.0 / kPi, 'f', 2) + QStringLiteral("°");
}

struct Row {
    QString name;
    QString value;
};

// The last branch takes whatever is not listed above it, so a type added to the variant would be
// called an ellipse until it gets its own branch.
QString kindName(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> QString {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>)
                return tr("Point");
            else if constexpr (std::is_same_v<T, geom::Line>)
                return tr("Line");
            else if constexpr (std::is_same_v<T, geom::Circle>)
                return tr("Circle");
            else if constexpr (std::is_same_v<T, geom::Arc>)
                return tr("Arc");
            else if constexpr (std::is_same_v<T, geom::Dimension>)
                return tr("Dimension");
            else if constexpr (std::is_same_v<T, geom::Spline>)
                return tr("Spline");
            else
                return tr("Ellipse");
        },
        entity);
}

// The branches must be if constexpr: each reads members that other types lack, and only the
// matching one is compiled for a given type. The final branch needs a centre and two radii, so a
// new type without them fails to compile here.
std::vector<Row> geometryRows(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::vector<Row> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                return {{tr("Position"), point(e)}};
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                return {{tr("Start"), point(e.start)},
                        {tr("End"), point(e.end)},
                        {tr("Length"), number(e.start.distanceTo3D(e.end))}};
            } else if constexpr (std::is_same_v<T, geom::Circle>) {
                return {{tr("Centre"), point(e.center)},
                        {tr("Radius"), number(e.radius)},
                        {tr("Diameter"), number(2.0 * e.radius)}};
            } else if constexpr (std::is_same_v<T, geom::Arc>) {
                return {{tr("Centre"), point(e.center)},
                        {tr("Radius"), number(e.radius)},
                        {tr("Start angle"), degrees(e.startAngle)},
                        {tr("End angle"), degrees(e.endAngle)},
                        {tr("Direction"), e.ccw ? tr("Counter-clockwise") : tr("Clockwise")}};
            } else if constexpr (std::is_same_v<T, geom::Dimension>) {
                // Uses the dimension's own precision, not the panel's three decimals: 12.3456 with
                // 2 places reads 12.35.
                std::vector<Row> rows{{tr("Value"), QString::number(e.value, 'f', e.decimalPlaces)}};
                // The label row is left out when there is no label text.
                if (!e.label.empty())
                    rows.push_back({tr("Label"), QString::fromStdString(e.label)});
                return rows;
            } else if constexpr (std::is_same_v<T, geom::Spline>) {
                return {{tr("Degree"), QString::number(e.degree)},
                        {tr("Control points"), QString::number(e.controlPoints.size())}};
            } else {
                return {{tr("Centre"), point(e.center)},
                        {tr("Major radius"), number(e.majorRadius)},
                        {tr("Minor radius"), number(e.minorRadius)}};
            }
        },
        entity);
}

} // namespace

// The returned panel has no parent, so the caller must take ownership, for example by placing it
// in another widget. It shows values as they were at the call and must be built again after a
// change.
QWidget* makeEntityPropertiesPanel(const std::vector<geom::Entity>& selected)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("EntityPropertiesPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    // Covers an empty selection as well, which reads as 0 entities, and makes front() below valid.
    if (selected.size() != 1) {
        layout->addWidget(new QLabel(tr("%1 entities selected").arg(selected.size()), panel));
        return panel;
    }
    const geom::Entity& entity = selected.front();
    auto* group = new QGroupBox(kindName(entity), panel);
    auto* form = new QFormLayout(group);
    for (const Row& row : geometryRows(entity))
        form->addRow(row.name, new QLabel(row.value, group));
    // A generic lambda is enough here, but it requires each type in the variant to have a level,
    // and a plane for the next line.
    const int level = std::visit([](const auto& e) { return e.level; }, entity);
    const std::string plane = std::visit([](const auto& e) { return e.plane; }, entity);
    form->addRow(tr("Level"), new QLabel(QString::number(level), group));
    form->addRow(tr("Plane"), new QLabel(QString::fromStdString(plane), group));
    layout->addWidget(group);
    return panel;
}
