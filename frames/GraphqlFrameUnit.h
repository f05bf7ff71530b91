#pragma once

#include "platform/widgets/Frame.h"

#include <memory>

namespace Ui {
class TgraphqlFrame;
}

// The request panel of the GraphQL section, a layout without request behaviour: an
// address bar with "Connect", the "Query", "Variables" and "Headers" pages over an
// empty pane, and a tool bar kept against the panel's right edge, over the right end
// of the tab row. Its controls are reached by their object names.
class TgraphqlFrame : public Frame {
    Q_OBJECT
public:
    explicit TgraphqlFrame(QWidget *parent = nullptr);
    ~TgraphqlFrame() override;

    // The tool bar's width; its right edge lies on the panel's right edge.
    static constexpr int toolBarWidth = 123;

public slots:
    void FrameResize();
    void PageControl1Change();
    void PageControl1Resize();

private:
    std::unique_ptr<Ui::TgraphqlFrame> ui;
};
