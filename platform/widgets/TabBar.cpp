#include "platform/widgets/TabBar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

namespace {
constexpr int sideBarPadding = 12;
constexpr int iconTextGap = 4;
} // namespace

TabBar::TabBar(QWidget *parent) : QTabBar(parent) {
    setExpanding(false);
    setDrawBase(true);
    setElideMode(Qt::ElideNone);
}

void TabBar::setTabWidth(int width) {
    tabWidth_ = width;
    relayout();
}

void TabBar::setTabHeight(int height) {
    tabHeight_ = height;
    relayout();
}

void TabBar::relayout() {
    // Setting the icon size marks the tab layout dirty, which is what a change of
    // the fixed sizes needs.
    setIconSize(iconSize());
}

bool TabBar::isSideBar() const {
    return shape() == QTabBar::RoundedWest || shape() == QTabBar::TriangularWest ||
           shape() == QTabBar::RoundedEast || shape() == QTabBar::TriangularEast;
}

int TabBar::sideBarWidth() const {
    int widest = iconSize().width();
    for (int i = 0; i < count(); ++i) {
        widest = qMax(widest, fontMetrics().horizontalAdvance(tabText(i)));
    }
    return widest + 2 * sideBarPadding;
}

QSize TabBar::tabSizeHint(int index) const {
    if (isSideBar()) {
        const int natural = iconSize().height() + fontMetrics().height() + 2 * sideBarPadding;
        return {sideBarWidth(), tabHeight_ > 0 ? tabHeight_ : natural};
    }
    const QSize natural = QTabBar::tabSizeHint(index);
    return {tabWidth_ > 0 ? tabWidth_ : natural.width(),
            tabHeight_ > 0 ? tabHeight_ : natural.height()};
}

QSize TabBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}

void TabBar::paintEvent(QPaintEvent *event) {
    if (!isSideBar()) {
        QTabBar::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);

        const QRect area = tabRect(i);
        const QSize icon = iconSize();
        const int textHeight = fontMetrics().height();
        const bool hasIcon = !tabIcon(i).isNull();
        const int contentHeight = (hasIcon ? icon.height() + iconTextGap : 0) + textHeight;
        int top = area.top() + (area.height() - contentHeight) / 2;
        if (hasIcon) {
            const QRect iconRect(area.left() + (area.width() - icon.width()) / 2, top, icon.width(),
                                 icon.height());
            tabIcon(i).paint(&painter, iconRect, Qt::AlignCenter,
                             isTabEnabled(i) ? QIcon::Normal : QIcon::Disabled);
            top += icon.height() + iconTextGap;
        }
        const QRect textRect(area.left(), top, area.width(), textHeight);
        painter.drawItemText(textRect, Qt::AlignCenter, option.palette, isTabEnabled(i), tabText(i),
                             QPalette::WindowText);
    }
}
