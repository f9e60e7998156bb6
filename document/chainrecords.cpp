// Chain records: {"isClosed", "elements": [{"reversed", "entity"}]}.
#include "document/document.h"
#include "document/jsonvalues.h"

namespace core {

// Writes chains and their elements in list order, which is the order deserializeChains rebuilds.
// The direction flag is stored beside the entity, not in it.
QJsonArray CadCamDocument::serializeChains(const std::vector<geom::GeometryChain>& chains)
{
    QJsonArray array;
    for (const geom::GeometryChain& chain : chains) {
        QJsonObject record;
        record.insert(QLatin1String("isClosed"), chain.isClosed);
        QJsonArray elements;
        for (const geom::ChainElement& element : chain.elements) {
            QJsonObject e;
            e.insert(QLatin1String("reversed"), element.reversed);
            // serializeEntities works on lists, so the single entity goes in as a list of one and
            // its record is taken out again.
            e.insert(QLatin1String("entity"), serializeEntities({element.entity}).at(0));
            elements.append(e);
        }
        record.insert(QLatin1String("elements"), elements);
        array.append(record);
    }
    return array;
}

// Adds one chain for each array entry, even if no element could be read, so positions in the
// result match positions in the array.
std::vector<geom::GeometryChain> CadCamDocument::deserializeChains(const QJsonArray& array)
{
    std::vector<geom::GeometryChain> chains;
    chains.reserve(array.size());
    for (const QJsonValue& value : array) {
        const QJsonObject record = value.toObject();
        geom::GeometryChain chain;
        chain.isClosed = json::boolean(record, QLatin1String("isClosed"));
        for (const QJsonValue& e : json::array(record, QLatin1String("elements"))) {
            const QJsonObject element = e.toObject();
            std::vector<geom::Entity> entity =
                deserializeEntities(QJsonArray{json::object(element, QLatin1String("entity"))});
            // An entity that yields nothing is left out, and the chain goes on with its next
            // element.
            if (entity.empty())
                continue;
            geom::ChainElement ce;
            ce.entity = std::move(entity.front());
            ce.reversed = json::boolean(element, QLatin1String("reversed"));
            chain.elements.push_back(std::move(ce));
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

} // namespace core
