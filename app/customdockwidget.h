#pragma once

#include <QDockWidget>

// A dock that, while floating, returns to its dock area when it is
// double-clicked, on its frame or inside it.
class CustomDockWidget : public QDockWidget {
public:
    explicit CustomDockWidget(const QString& title, QWidget* parent = nullptr,
                              Qt::WindowFlags flags = Qt::WindowFlags());
    explicit CustomDockWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    bool event(QEvent* event) override;
};
