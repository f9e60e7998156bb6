#pragma once

#include "post/postprocessor.h"

namespace cam {

class DrillOperation;
struct ToolpathMove;

// Fanuc (ISO) programs; also the post for dialects without one of their
// own, and the body formatter the Haas, Siemens and Heidenhain posts borrow.
class FanucPostProcessor : public PostProcessorBase {
public:
    explicit FanucPostProcessor(const PostConfig& config);
    ~FanucPostProcessor() override;

    QString formatHeader(const std::vector<std::shared_ptr<Operation>>& operations) override;
    QString formatToolChange(const QString& toolId) override;
    QString formatToolChange(const QString& toolId, double x, double y, double z,
                             std::shared_ptr<Operation> op) override;
    // The body of one operation: a canned cycle over its holes, or its moves
    // with modal words left out. Throws std::runtime_error for unusable
    // drill heights and for cutter compensation on an arc.
    QString formatOperation(std::shared_ptr<Operation> op) override;
    void appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves) override;
    QString formatFooter() override;

protected:
    // The word of an arc's radius in radius form.
    virtual const char* arcRadiusWord() const;

    void appendBlock(std::string& out, const std::string& block)
    {
        PostProcessorBase::appendBlock(out, block.data(), block.data() + block.size());
    }

private:
    // What every move of one body needs of its tool.
    struct MoveFeeds {
        double cutting = 1000.0;
        double plunge = 300.0;
        const Tool* tool = nullptr;
    };

    QString formatDrillCycle(const DrillOperation& op, std::vector<geom::Point> holes, const Tool* tool,
                             double cuttingFeed);
    void formatMove(std::string& out, const Operation& op, const ToolpathMove& move, const MoveFeeds& feeds);
    void formatSingleBlock(std::string& out, const ToolpathMove& move, int code, double feed,
                           const std::string& compensation);
    std::string compensationWord(const Operation& op, const ToolpathMove& move, const Tool* tool) const;

    // The block being built, kept between moves for its capacity.
    std::string m_block;
};

} // namespace cam
