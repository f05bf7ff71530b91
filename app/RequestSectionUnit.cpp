#include "app/RequestSectionUnit.h"

#include "platform/runtime/ErrorReport.h"
#include "platform/widgets/AlignLayout.h"
#include "platform/widgets/Frame.h"
#include "platform/widgets/ImageButton.h"
#include "platform/widgets/PageControl.h"
#include "platform/widgets/TabSheet.h"

#include <QPushButton>

#include <exception>
#include <memory>

namespace {
constexpr int addButtonGap = 20;
constexpr int roomAfterAddButton = 50;
constexpr int closeButtonTop = 5;
constexpr int closeButtonSize = 16;
constexpr int plainCloseImage = 0;
} // namespace

RequestSection::RequestSection(Controls controls, Values values, PanelFactory createPanel)
    : controls_(controls), values_(std::move(values)), createPanel_(std::move(createPanel)) {}

void RequestSection::setUp(const ImageList *images, QObject *handlerContext,
                           const std::function<void(QObject *)> &onCloseClicked,
                           const std::function<void(QObject *)> &onCloseEntered,
                           const std::function<void(QObject *)> &onCloseLeft) {
    for (int i = 0; i < maxTabs; ++i) {
        frameNames_.append(values_.namePrefix + QString::number(i));
    }
    Frame *first = createPanel_();
    first->setObjectName(takeName());
    placePanel(first, controls_.firstTabPage);
    first->setTag(0);
    frames_ = {first};
    createCloseButtons(images, handlerContext, onCloseClicked, onCloseEntered, onCloseLeft);
}

void RequestSection::createCloseButtons(const ImageList *images, QObject *handlerContext,
                                        const std::function<void(QObject *)> &onClicked,
                                        const std::function<void(QObject *)> &onEntered,
                                        const std::function<void(QObject *)> &onLeft) {
    for (int k = 0; k < maxTabs; ++k) {
        auto *button = new ImageButton(controls_.sectionPage);
        button->setTag(values_.tagBase + k);
        button->setImages(images);
        button->setGeometry(k * values_.tabWidth + values_.closeButtonOffset, closeButtonTop,
                            closeButtonSize, closeButtonSize);
        button->setImageIndex(plainCloseImage);
        QObject::connect(button, &ImageButton::clicked, handlerContext,
                         [onClicked, button] { onClicked(button); });
        QObject::connect(button, &ImageButton::mouseEntered, handlerContext,
                         [onEntered, button] { onEntered(button); });
        QObject::connect(button, &ImageButton::mouseLeft, handlerContext,
                         [onLeft, button] { onLeft(button); });
        button->setVisible(false);
        removeButtons_[static_cast<size_t>(k)] = button;
    }
}

void RequestSection::placePanel(Frame *panel, QWidget *page) {
    panel->setParent(page);
    panel->setVisible(true);
    setAlign(panel, Align::Client);
}

QString RequestSection::takeName() {
    return frameNames_.takeFirst();
}

void RequestSection::addTab() {
    // Reported here rather than left to the application object: on its way there the
    // error would unwind through the toolkit's event delivery, which is not built to
    // be unwound and would leak what it holds.
    try {
        appendTab();
    } catch (const std::exception &error) {
        ErrorReport::show(QString::fromLocal8Bit(error.what()));
    }
}

void RequestSection::appendTab() {
    // Whatever can fail comes first and touches nothing of the section: the page, its
    // panel, the shorter name pool and room in the panel list. A failure on the way
    // frees what was made and leaves the section exactly as it was.
    auto page = std::make_unique<TabSheet>();
    std::unique_ptr<Frame> panel(createPanel_());
    QStringList remainingNames = frameNames_.mid(1);
    panel->setObjectName(frameNames_.first());
    panel->setTag(static_cast<int>(frames_.size()));
    frames_.reserve(frames_.size() + 1);
    placePanel(panel.get(), page.get());
    Frame *added = panel.release(); // the page holds it now

    PageControl *tabs = controls_.tabControl;
    tabs->addTab(page.get(), QStringLiteral(" "));
    page.release(); // the tab control holds it now
    frames_.append(added);
    frameNames_.swap(remainingNames);
    placeAddButton();
    tabs->setCurrentIndex(tabs->count() - 1);
}

bool RequestSection::closeTab(int position) {
    if (position < 0 || position >= frames_.size() || frames_.size() < 2) {
        return false;
    }
    Frame *panel = frames_[position];
    if (panel->isBusy()) {
        return false;
    }
    frameNames_.append(panel->objectName());
    QWidget *page = controls_.tabControl->widget(position);
    // The page would take the panel with it: free the panel on its own first, so
    // that each of the two is freed exactly once.
    delete panel;
    delete page;
    frames_.removeAt(position);
    for (qsizetype j = position; j < frames_.size(); ++j) {
        frames_[j]->setTag(static_cast<int>(j));
    }
    return true;
}

void RequestSection::applyControlRule() {
    const int count = controls_.tabControl->count();
    controls_.addButton->setEnabled(count != maxTabs);
    for (int k = 0; k < maxTabs; ++k) {
        removeButtons_[static_cast<size_t>(k)]->setVisible(count != 1 && k < count);
    }
}

void RequestSection::moveAddButtonBehindLastTab() {
    const PageControl *tabs = controls_.tabControl;
    controls_.addButton->move(tabs->count() * tabs->tabWidth() + addButtonGap,
                              controls_.addButton->y());
}

void RequestSection::placeAddButton() {
    moveAddButtonBehindLastTab();
    // Raising the minimum widens a narrower tab control at once; the side pane beside
    // it gives way, and the window never grows for it.
    controls_.tabControl->setMinimumWidth(controls_.addButton->x() + roomAfterAddButton);
    controls_.tabControl->update();
}

bool RequestSection::owns(const QObject *addButton) const {
    return addButton == controls_.addButton;
}
