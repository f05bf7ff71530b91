#pragma once

#include <QTabBar>

// A tab bar with fixed tab sizes. Along the top, every tab is exactly tabWidth pixels
// wide (when set), so that tab k spans k x tabWidth to (k + 1) x tabWidth and controls
// can be placed over the tabs by arithmetic. Along the side, tabs are drawn as a side
// bar: the icon above its caption, both upright, tabHeight pixels high.
// A caption that fits its tab (within a small margin) is shown whole, even where the
// style's own padding would leave too little room for it; a longer one is shortened
// as the elide mode says.
class TabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);

    int tabWidth() const { return tabWidth_; }
    void setTabWidth(int width);
    int tabHeight() const { return tabHeight_; }
    void setTabHeight(int height);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void initStyleOption(QStyleOptionTab *option, int tabIndex) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isSideBar() const;
    int sideBarWidth() const;
    void relayout();
    bool captionFitsWhole(int index) const;
    void paintWholeCaptions();
    void paintSideBar();

    int tabWidth_ = 0;
    int tabHeight_ = 0;
    // While set, the style is given no caption for the tabs whose captions this bar
    // paints itself.
    bool paintingOwnCaptions_ = false;
};
