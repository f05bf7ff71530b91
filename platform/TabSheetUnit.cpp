/*
 * Builds a tab page as a container with its frame border turned off.
 */
#include "platform/TabSheetUnit.h"

TabSheet::TabSheet(QWidget *parent) : Container(parent) {
    setFrameStyle(QFrame::NoFrame);
}
