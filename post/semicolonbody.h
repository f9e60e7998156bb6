#pragma once

#include <vector>

#include "post/fanucdialect.h"

namespace cam {

class DrillOperation;

// The body formatter of the Siemens and Heidenhain posts: the shared motion
// formatter with "; " comments, and none of the Fanuc canned cycles, which
// these controls do not run. Drilling is written as the rapid and feed moves
// a cycle stands for; tapping cannot be, and is refused.
class SemicolonBodyFormatter : public FanucPostProcessor {
public:
    // dwellWord is the dwell block up to its seconds: "G4 F" or "G04 F".
    SemicolonBodyFormatter(const PostConfig& config, const QString& dwellWord);
    ~SemicolonBodyFormatter() override;

    // Throws std::runtime_error for a tapping operation and, as the shared
    // formatter does, for unusable drill heights.
    void appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves) override;
    QString formatComment(const QString& text) const override;
    // On Siemens the radius of an arc is CR=; there R is a parameter.
    QString nextBlock(const QString& text) override;

protected:
    const char* arcRadiusWord() const override;

private:
    QString formatDrilling(const DrillOperation& op, std::vector<geom::Point> holes, const Tool* tool,
                           double cuttingFeed);

    QString dwellWord;
};

} // namespace cam
