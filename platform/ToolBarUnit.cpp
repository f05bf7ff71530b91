/*
 * Builds a tool bar as a container with its frame border turned off.
 */
#include "platform/ToolBarUnit.h"

ToolBar::ToolBar(QWidget *parent) : Container(parent) { setFrameStyle(QFrame::NoFrame); }
