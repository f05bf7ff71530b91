/*
 * Wraps QTabWidget around the fixed-size TabBar, forwards the tab width and height to it, and
 * emits resized after each resize. Its hints report the size and minimum size it already has.
 */
#include "platform/widgets/PageControl.h"

#include "platform/widgets/TabBar.h"

#include <QResizeEvent>

PageControl::PageControl(QWidget *parent) : QTabWidget(parent), bar_(new TabBar(this)) {
    // The bar is replaced in the constructor, before any page is added.
    setTabBar(bar_);
    setUsesScrollButtons(false);
}

int PageControl::tabWidth() const {
    return bar_->tabWidth();
}

void PageControl::setTabWidth(int width) {
    bar_->setTabWidth(width);
}

int PageControl::tabHeight() const {
    return bar_->tabHeight();
}

void PageControl::setTabHeight(int height) {
    bar_->setTabHeight(height);
}

// Its size is given by the container it is aligned in, never asked for.
QSize PageControl::sizeHint() const {
    return size();
}

QSize PageControl::minimumSizeHint() const {
    // Reporting minimumSize lets an owner raise the minimum width through setMinimumWidth.
    return minimumSize();
}

void PageControl::resizeEvent(QResizeEvent *event) {
    QTabWidget::resizeEvent(event);
    emit resized();
}
