#include "frames/GraphqlFrameUnit.h"

#include "ui_GraphqlFrameUnit.h"

#include "frames/AddressField.h"

TgraphqlFrame::TgraphqlFrame(QWidget *parent) : Frame(parent), ui(new Ui::TgraphqlFrame) {
    ui->setupUi(this);
    AddressField::limit(ui->Edit1);
}

TgraphqlFrame::~TgraphqlFrame() = default;

void TgraphqlFrame::FrameResize() {}

void TgraphqlFrame::PageControl1Change() {}

// The page control spans the panel's width, so every change of the panel's width
// resizes it and brings the tool bar back to the right edge. The panel's own width
// is taken, with no lower bound: a panel narrower than the tool bar puts it at a
// negative left.
void TgraphqlFrame::PageControl1Resize() {
    ui->ToolBar2->move(width() - toolBarWidth, ui->ToolBar2->y());
}
