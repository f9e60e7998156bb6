#pragma once

#include "post/postprocessor.h"

namespace cam {

// Heidenhain TNC programs in ISO form: "; " comments, TOOL CALL, bodies
// from the shared formatter without canned cycles.
class HeidenhainPostProcessor : public PostProcessorBase {
public:
    explicit HeidenhainPostProcessor(const PostConfig& config);
    ~HeidenhainPostProcessor() override;

    QString formatHeader(const std::vector<std::shared_ptr<Operation>>& operations) override;
    QString formatToolChange(const QString& toolId) override;
    QString formatToolChange(const QString& toolId, double x, double y, double z,
                             std::shared_ptr<Operation> op) override;
    QString formatOperation(std::shared_ptr<Operation> op) override;
    void appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves) override;
    QString formatFooter() override;
    QString formatComment(const QString& text) const override;
};

} // namespace cam
