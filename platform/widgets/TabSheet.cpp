/*
 * A borderless Container used as a page.
 */
#include "platform/widgets/TabSheet.h"

TabSheet::TabSheet(QWidget *parent) : Container(parent) {
    setFrameStyle(QFrame::NoFrame);
}
