#include "platform/FrameUnit.h"

Frame::Frame(QWidget *parent) : Container(parent) { setFrameStyle(QFrame::NoFrame); }
