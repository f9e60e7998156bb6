#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/tools/chainoperationtool.h"

// Creates or edits a 2D pocket operation (value 44). The first chain picked
// is shown as the boundary, later ones as islands; the generator itself
// takes the largest chain as the boundary.
class PocketTool : public ChainOperationTool {
    Q_OBJECT
public:
    explicit PocketTool(CanvasWidget* canvas);
    PocketTool(CanvasWidget* canvas, std::shared_ptr<cam::PocketOperation> operation);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;

    std::shared_ptr<cam::PocketOperation> operation() const { return m_pocket; }
    bool isPickingEntryPoint() const { return m_pickingEntryPoint; }

public slots:
    void onReselectGeometry() override;
    void onAddChainRequested() override;
    void onPickEntryPointRequested();

protected:
    QString failureTitle() const override;
    void activated() override;

private:
    PocketTool(CanvasWidget* canvas, std::shared_ptr<cam::PocketOperation> working,
               std::shared_ptr<cam::PocketOperation> stored);
    // The chaining dialog's boundary and island display for n chains.
    void showChainRoles(bool added);

    std::shared_ptr<cam::PocketOperation> m_pocket;
    bool m_pickingEntryPoint = false;
    bool m_connected = false;
};
