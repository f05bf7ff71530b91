#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class Frame;
class ImageButton;
class ImageList;
class PageControl;
class QObject;
class QPushButton;
class QWidget;

// One request section of the main window (REST, GraphQL or Realtime): its row of
// request tabs, one request panel per tab, the "+" button that adds a tab and the
// close buttons drawn over the tabs. The three sections differ only in the values
// they are built with.
//
// Between any two events: the tab control holds 1 to 20 pages; panel k sits on
// page k and its Tag is k; the names of the panels and the name pool are together
// the section's 20 names; close button k closes the tab at position k and is shown
// exactly when there are two tabs or more and k is below their number.
class RequestSection {
public:
    static constexpr int maxTabs = 20;

    struct Controls {
        PageControl *tabControl;
        QPushButton *addButton;
        QWidget *sectionPage;
        QWidget *firstTabPage;
    };
    struct Values {
        QString namePrefix;
        int tagBase;
        int tabWidth;
        int closeButtonOffset;
    };
    // Makes a new request panel of the section's kind, ready for its first use.
    using PanelFactory = std::function<Frame *()>;

    RequestSection(Controls controls, Values values, PanelFactory createPanel);

    // Builds the name pool, the first panel in the first tab and the hidden close
    // buttons, which report to the given handlers.
    void setUp(const ImageList *images, QObject *handlerContext,
               const std::function<void(QObject *)> &onCloseClicked,
               const std::function<void(QObject *)> &onCloseEntered,
               const std::function<void(QObject *)> &onCloseLeft);

    // Appends a tab with a new panel and makes it the active tab. A tab that cannot
    // be made leaves the section exactly as it was, and the error goes to the
    // application's error report.
    void addTab();
    // Closes the tab at the position; refused while its panel is busy (its handler
    // still on the stack), for a position that does not exist and for the last tab.
    // Returns whether the tab was closed.
    bool closeTab(int position);

    // Enables "+" below 20 tabs and shows the close buttons of the tabs there are,
    // none when only one is left.
    void applyControlRule();
    // Puts "+" 20 pixels right of the last tab and keeps the tab control wide
    // enough for the tabs and the button.
    void placeAddButton();

    // Puts "+" 20 pixels right of the last tab, leaving the tab control's width alone.
    void moveAddButtonBehindLastTab();

    bool owns(const QObject *addButton) const;

    const Controls &controls() const { return controls_; }
    const Values &values() const { return values_; }
    const QStringList &frameNames() const { return frameNames_; }
    const QList<Frame *> &frames() const { return frames_; }
    const std::array<ImageButton *, maxTabs> &removeButtons() const { return removeButtons_; }

private:
    void createCloseButtons(const ImageList *images, QObject *handlerContext,
                            const std::function<void(QObject *)> &onClicked,
                            const std::function<void(QObject *)> &onEntered,
                            const std::function<void(QObject *)> &onLeft);
    // Adds the tab, or throws and leaves the section as it was.
    void appendTab();
    void placePanel(Frame *panel, QWidget *page);
    QString takeName();

    Controls controls_;
    Values values_;
    PanelFactory createPanel_;
    QStringList frameNames_;
    QList<Frame *> frames_;
    std::array<ImageButton *, maxTabs> removeButtons_{};
};
