/*
 * Gives QTabBar fixed tab sizes. Top tabs take tabWidth and tabHeight when these are set. Side
 * tabs are drawn by this bar itself, with the icon above the caption. During the base paint the
 * style gets no text for a plain caption that fits its tab, and the bar then draws that caption
 * centred across the whole tab.
 */
#include "platform/widgets/TabBar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

namespace {
constexpr int sideBarPadding = 12;
constexpr int iconTextGap = 4;
// Room kept free at each end of a tab that shows its caption whole.
constexpr int captionMargin = 4;
} // namespace

TabBar::TabBar(QWidget *parent) : QTabBar(parent) {
    // Tabs must keep their hinted width rather than stretch over the bar, so tab k starts at k
    // times tabWidth.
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

// tabSizeHint reads tabWidth_ and tabHeight_, so the cached tab rects must be recomputed after
// either one changes.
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
    // The side bar width is the widest of the icon and every caption, plus padding on both sides.
    // An icon of 16 and a longest caption of 60 give 84.
    return widest + 2 * sideBarPadding;
}

QSize TabBar::tabSizeHint(int index) const {
    if (isSideBar()) {
        // With a 16-pixel icon and a 15-pixel font, the natural side tab height is 16 + 15 + 24 =
        // 55.
        const int natural = iconSize().height() + fontMetrics().height() + 2 * sideBarPadding;
        return {sideBarWidth(), tabHeight_ > 0 ? tabHeight_ : natural};
    }
    const QSize natural = QTabBar::tabSizeHint(index);
    // A zero or negative fixed size falls back to the style's natural size on that axis.
    return {tabWidth_ > 0 ? tabWidth_ : natural.width(),
            tabHeight_ > 0 ? tabHeight_ : natural.height()};
}

QSize TabBar::minimumTabSizeHint(int index) const {
    // The minimum equals the hint, so the bar never squeezes tabs below their fixed size.
    return tabSizeHint(index);
}

bool TabBar::captionFitsWhole(int index) const {
    // Only tabs without an icon or buttons qualify, because their whole width is free for text.
    const bool plain = tabIcon(index).isNull() && tabButton(index, LeftSide) == nullptr &&
                       tabButton(index, RightSide) == nullptr;
    const int width = fontMetrics().size(Qt::TextShowMnemonic, tabText(index)).width();
    // A tab 80 pixels wide takes a caption up to 72 pixels whole.
    return plain && width <= tabRect(index).width() - 2 * captionMargin;
}

void TabBar::initStyleOption(QStyleOptionTab *option, int tabIndex) const {
    QTabBar::initStyleOption(option, tabIndex);
    // The text is cleared only while the flag is set. paintWholeCaptions calls this again after
    // the flag is cleared, so it still sees the caption.
    if (paintingOwnCaptions_ && captionFitsWhole(tabIndex)) {
        option->text.clear();
    }
}

void TabBar::paintEvent(QPaintEvent *event) {
    if (isSideBar()) {
        paintSideBar();
        return;
    }
    // The flag is raised only around the base paint, so the style draws the tab shapes and every
    // caption that does not fit, and skips the ones painted below.
    paintingOwnCaptions_ = true;
    QTabBar::paintEvent(event);
    paintingOwnCaptions_ = false;
    paintWholeCaptions();
}

// Each caption that fits its tab, at the height the style gives captions, centred
// across the whole tab rather than within the style's padded text area.
void TabBar::paintWholeCaptions() {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        if (!captionFitsWhole(i)) {
            continue;
        }
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const QRect tab = tabRect(i);
        // The style's text rect supplies the vertical placement, and only its left and right sides
        // are widened to the tab less the margin.
        QRect area = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        area.setLeft(tab.left() + captionMargin);
        area.setRight(tab.right() - captionMargin);
        painter.drawItemText(area, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette,
                             isTabEnabled(i), tabText(i), QPalette::WindowText);
    }
}

void TabBar::paintSideBar() {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        // The style draws the tab shape, and the icon and caption are drawn upright over it.
        painter.drawControl(QStyle::CE_TabBarTabShape, option);

        const QRect area = tabRect(i);
        const QSize icon = iconSize();
        const int textHeight = fontMetrics().height();
        const bool hasIcon = !tabIcon(i).isNull();
        const int contentHeight = (hasIcon ? icon.height() + iconTextGap : 0) + textHeight;
        // The icon and caption block is centred vertically. Content of 16 + 4 + 15 = 35 in a
        // 60-pixel tab starts 12 pixels down.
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
