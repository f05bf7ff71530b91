/*
 * Builds the Realtime panel from its generated layout, then caps its Websocket address field's
 * length.
 */
#include "frames/RealtimeFrameUnit.h"

#include "ui_RealtimeFrameUnit.h"

#include "frames/AddressField.h"

TrealtimeFrame::TrealtimeFrame(QWidget *parent) : Frame(parent), ui(new Ui::TrealtimeFrame) {
    ui->setupUi(this);
    // A paste or drop past the cap is refused whole, with an error report.
    AddressField::limit(ui->Edit1);
}

TrealtimeFrame::~TrealtimeFrame() = default;
