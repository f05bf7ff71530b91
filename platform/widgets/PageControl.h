#pragma once

#include <QTabWidget>

class TabBar;

// A page control: pages with tabs of fixed width or height (see TabBar.h), a
// minimum width that its owner may raise, and a signal on every change of its size.
class PageControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int tabWidth READ tabWidth WRITE setTabWidth)
    Q_PROPERTY(int tabHeight READ tabHeight WRITE setTabHeight)
public:
    explicit PageControl(QWidget *parent = nullptr);

    int tabWidth() const;
    void setTabWidth(int width);
    int tabHeight() const;
    void setTabHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Raised whenever the control's size changes.
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TabBar *bar_;
};
