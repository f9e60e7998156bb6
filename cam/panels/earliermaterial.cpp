#include "cam/panels/earliermaterial.h"

#include "post/postverification.h"
#include "services/machined_stock.h"

namespace cam {

RapidFloor earlierMaterialFloor(const std::vector<std::shared_ptr<Operation>>& earlier,
                                const QList<std::shared_ptr<Tool>>& cutters, const Tool& cutter,
                                const std::optional<vortak::model::Stock>& stock)
{
    if (!stock)
        return {};
    // The operation's own cutter keeps the list from being empty, which
    // would send the look-up to the library.
    QList<std::shared_ptr<Tool>> known = cutters;
    known.append(copyTool(cutter));
    struct Material {
        std::vector<vortak::toolpath::Toolpath> program;
        std::unique_ptr<vortak::simulation::MachinedStock> stock;
        vortak::model::Tool cutter;
        double radius = 0.0;
    };
    auto material = std::make_shared<Material>();
    material->program = verificationToolpaths(earlier, known);
    // The operation itself, after everything before it.
    material->program.emplace_back();
    material->stock = std::make_unique<vortak::simulation::MachinedStock>(*stock, material->program);
    material->cutter = verificationCutter(&cutter);
    // The radius the check gives the cutter.
    material->radius = cutter.diameter > 0.0 ? cutter.diameter / 2.0 : 5.0;
    return [material](double x, double y, double low) {
        return material->stock->rapidFloor(x, y, low, material->cutter, material->radius,
                                           material->program.size() - 1, 0);
    };
}

} // namespace cam
