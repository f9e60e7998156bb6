#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QList>

#include "cam/generation3d/contourareagenerator.h"
#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "services/verification_model.h"

namespace cam {

// How low a Contour Area cut with `cutter` may come down in rapid: over the
// material that the operations before it (`earlier`, in program order, their
// stored moves) leave of `stock`, as the check before posting judges a rapid
// into it. Their cutters are taken from `cutters` by id, never from the
// library, so it runs on a worker thread; one without a cutter there removes
// nothing. Empty without a stock. The floor is asked on one thread only.
RapidFloor earlierMaterialFloor(const std::vector<std::shared_ptr<Operation>>& earlier,
                                const QList<std::shared_ptr<Tool>>& cutters, const Tool& cutter,
                                const std::optional<vortak::model::Stock>& stock);

} // namespace cam
