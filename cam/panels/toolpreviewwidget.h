#pragma once

#include <QWidget>

#include <memory>

#include "cam/model/tool.h"

namespace cam {

// A stylised side view of one cutter: shank, optional body or neck and the
// gold cutting part, shaped by the cutter's type. Proportions are in widget
// pixels, not the cutter's real size.
class ToolPreviewWidget : public QWidget {
    Q_OBJECT

public:
    explicit ToolPreviewWidget(QWidget* parent = nullptr);

    // Null shows nothing.
    void setTool(std::shared_ptr<Tool> tool);
    std::shared_ptr<Tool> tool() const { return shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Tool> shown;
};

} // namespace cam
