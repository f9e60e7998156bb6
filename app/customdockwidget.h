#pragma once

#include <QDockWidget>

// A dock that returns to its dock area when its floating title is
// double-clicked.
class CustomDockWidget : public QDockWidget {
    Q_OBJECT

public:
    explicit CustomDockWidget(const QString& title, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
