#pragma once

#include "platform/widgets/Container.h"

// A tool bar that holds its tool buttons as named children at the places its layout
// gives them, unlike a QToolBar, which holds actions. It draws the tool bar's
// background; whether the buttons look flat is their own autoRaise.
class ToolBar : public Container {
    Q_OBJECT
public:
    explicit ToolBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
