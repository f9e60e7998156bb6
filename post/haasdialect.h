#pragma once

#include "post/postprocessor.h"

namespace cam {

// Haas mills: the Fanuc program with the Haas header and footer and
// two-digit length offsets. Bodies come from a Fanuc post of the same
// settings, made afresh for every operation.
class HaasPostProcessor : public PostProcessorBase {
public:
    explicit HaasPostProcessor(const PostConfig& config);
    ~HaasPostProcessor() override;

    QString formatHeader(const std::vector<std::shared_ptr<Operation>>& operations) override;
    QString formatToolChange(const QString& toolId) override;
    QString formatToolChange(const QString& toolId, double x, double y, double z,
                             std::shared_ptr<Operation> op) override;
    QString formatOperation(std::shared_ptr<Operation> op) override;
    void appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves) override;
    QString formatFooter() override;
};

} // namespace cam
