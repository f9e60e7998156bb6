#pragma once

#include "post/postprocessor.h"

namespace cam {

struct ToolpathMove;

// GRBL, LinuxCNC and router controls: no block numbers, no program number,
// no canned cycles and no cutter compensation. Every operation is written
// from its moves; the modal memory runs on through the whole program.
class GrblPostProcessor : public PostProcessorBase {
public:
    // Block numbers are always off, whatever the settings ask for.
    explicit GrblPostProcessor(const PostConfig& config);
    ~GrblPostProcessor() override;

    QString formatHeader(const std::vector<std::shared_ptr<Operation>>& operations) override;
    QString formatToolChange(const QString& toolId) override;
    QString formatToolChange(const QString& toolId, double x, double y, double z,
                             std::shared_ptr<Operation> op) override;
    QString formatOperation(std::shared_ptr<Operation> op) override;
    void appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves) override;
    QString formatFooter() override;

private:
    void formatMove(std::string& out, const ToolpathMove& move, double cuttingFeed, double plungeFeed);

    // The block being built, kept between moves for its capacity.
    std::string m_block;
};

} // namespace cam
