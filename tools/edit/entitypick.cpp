/*
 * Remembers one entity as a list index plus a copy, and later decides whether that index still
 * holds an equal entity.
 */
#include "tools/edit/entitypick.h"

#include <cmath>

#include "geometry/chain.h"

namespace {

bool near(const geom::Point& a, const geom::Point& b)
{
    return a.distanceTo3D(b) <= 1e-4;
}

bool sameDimension(const geom::Dimension& a, const geom::Dimension& b)
{
    return a.dimType == b.dimType && near(a.p1, b.p1) && near(a.p2, b.p2) && near(a.textPosition, b.textPosition) &&
           std::abs(a.value - b.value) <= 1e-4 && a.label == b.label;
}

} // namespace

void EntityPick::set(const std::vector<geom::Entity>& list, int at)
{
    // An index outside the list, such as the -1 of a search without a hit, empties the pick
    // instead of reading out of range.
    if (at < 0 || at >= static_cast<int>(list.size())) {
        clear();
        return;
    }
    index = at;
    entity = list[at];
}

void EntityPick::clear()
{
    index = -1;
    entity = geom::Entity();
}

bool EntityPick::matches(const std::vector<geom::Entity>& list) const
{
    // The range test comes first, so a list that has shrunk is not indexed past its end.
    return index >= 0 && index < static_cast<int>(list.size()) && sameEntity(list[index], entity);
}

bool sameEntity(const geom::Entity& a, const geom::Entity& b)
{
    const auto* da = std::get_if<geom::Dimension>(&a);
    const auto* db = std::get_if<geom::Dimension>(&b);
    // A dimension compared with another kind falls through to the general comparison.
    if (da && db)
        return sameDimension(*da, *db);
    return geom::areEntitiesEqual(a, b);
}
