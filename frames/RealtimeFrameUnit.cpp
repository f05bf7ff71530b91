#include "frames/RealtimeFrameUnit.h"

#include "ui_RealtimeFrameUnit.h"

TrealtimeFrame::TrealtimeFrame(QWidget *parent) : Frame(parent), ui(new Ui::TrealtimeFrame) {
    ui->setupUi(this);
}

TrealtimeFrame::~TrealtimeFrame() = default;
