#pragma once

#include "platform/widgets/Frame.h"

#include <memory>

namespace Ui {
class TrealtimeFrame;
}

// The request panel of the Realtime section, a layout without behaviour: the
// "Websocket", "SSE", "Socket.IO" and "MQTT" pages, each divided into panes by
// splitters, with an address bar on the Websocket page. Its controls are reached by
// their object names.
class TrealtimeFrame : public Frame {
    Q_OBJECT
public:
    explicit TrealtimeFrame(QWidget *parent = nullptr);
    ~TrealtimeFrame() override;

private:
    std::unique_ptr<Ui::TrealtimeFrame> ui;
};
