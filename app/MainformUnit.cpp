/*
 * Builds the main window and runs its three request sections. The constructor records the window
 * in mainForm, lays out the designer controls and then creates each section with its tag base, tab
 * width and panel factory. Add and close clicks come to the window, which finds the owning section
 * by sender or by tag, then refreshes the buttons of every section. Closing a busy panel is put
 * off until it reports busyEnded, and closing the window first ends every panel's wait.
 */
#include "app/MainformUnit.h"

#include "ui_MainformUnit.h"

#include "app/AppDelegateUnit.h"
#include "app/AppInterfaceUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/GraphqlFrameUnit.h"
#include "frames/RealtimeFrameUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/runtime/AntiFreeze.h"
#include "platform/widgets/Frame.h"
#include "platform/widgets/ImageButton.h"
#include "platform/widgets/ImageList.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

QPointer<TmainForm> mainForm;

namespace {
constexpr int plainCloseImage = 0;
constexpr int highlightedCloseImage = 1;
} // namespace

TmainForm::TmainForm(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TmainForm), iconImageList(new ImageList(this)),
      IdAntiFreeze1(new AntiFreeze(this)) {
    // Assigned before setupUi and FormCreate run, so code reached during either one already finds
    // this window through mainForm.
    mainForm = this;
    iconImageList->setObjectName(QStringLiteral("iconImageList"));
    IdAntiFreeze1->setObjectName(QStringLiteral("IdAntiFreeze1"));
    ui->setupUi(this);
    // Runs after setupUi, because the centring uses the window size that the layout has set.
    placeAtDesktopCentre();
    FormCreate();
}

TmainForm::~TmainForm() {
    FormDestroy();
    // The controls go while the window is still whole, so that a signal they raise
    // on the way out reaches a complete window.
    delete centralWidget();
}

void TmainForm::placeAtDesktopCentre() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // Puts the window's centre on the desktop's centre: for a 1920x1080 desktop and an 800x600
        // window, the top-left lands near (560, 240). With no primary screen the window stays
        // where it is.
        move(screen->virtualGeometry().center() - rect().center());
    }
}

void TmainForm::createSections() {
    const auto restPanel = [] {
        auto *panel = new TrestFrame();
        panel->setCommandIndex(0);
        return panel;
    };
    const auto graphqlPanel = [] { return new TgraphqlFrame(); };
    const auto realtimePanel = [] { return new TrealtimeFrame(); };
    // Tag bases 0, 100 and 200 give each section its own range of close-button tags;
    // sectionOfCloseTag depends on them rising in section order.
    sections_[rest] = std::make_unique<RequestSection>(
        RequestSection::Controls{ui->restPageControl_, ui->restFrameAddButton_, ui->restTabSheet,
                                 ui->TabSheet1},
        RequestSection::Values{QStringLiteral("restFrameName"), 0, 70, 48}, restPanel);
    sections_[graphql] = std::make_unique<RequestSection>(
        RequestSection::Controls{ui->graphqlPageControl_, ui->graphqlFrameAddButton_,
                                 ui->graphQLTabSheet, ui->TabSheet4},
        RequestSection::Values{QStringLiteral("graphqlFrameName"), 100, 80, 58}, graphqlPanel);
    sections_[realtime] = std::make_unique<RequestSection>(
        RequestSection::Controls{ui->realtimePageControl_, ui->realtimeFrameAddButton_,
                                 ui->realtimeTabSheet, ui->TabSheet6},
        RequestSection::Values{QStringLiteral("realFrameName"), 200, 80, 58}, realtimePanel);
}

void TmainForm::FormCreate() {
    appInterface = std::make_unique<TAppInterface>();
    appDelegate = TappDelegate::getInstance();
    createSections();
    for (const auto &section : sections_) {
        // Every tab control gets its width before the add button is placed, because
        // moveAddButtonBehindLastTab reads the width back from the control.
        section->controls().tabControl->setTabWidth(section->values().tabWidth);
    }
    for (const auto &section : sections_) {
        section->setUp(
            iconImageList, this, [this](QObject *button) { removeButtons_OnClick(button); },
            [this](QObject *button) { removeButtons_OnMouseEnter(button); },
            [this](QObject *button) { removeButtons_OnMouseLeave(button); });
    }
    // Only the REST "+" is placed here; the other sections' buttons move only through
    // placeAddButton, as from their Resize slots.
    restSection().moveAddButtonBehindLastTab();
}

void TmainForm::FormDestroy() {}

void TmainForm::PageControl1Change() {}

void TmainForm::MenuItem1Click() {}

void TmainForm::MenuItem12Click() {
    close();
}

void TmainForm::MenuItem7Click() {}

void TmainForm::restPageControl_Resize() {
    restSection().placeAddButton();
}

void TmainForm::graphqlPageControl_Resize() {
    graphqlSection().placeAddButton();
}

void TmainForm::realtimePageControl_Resize() {
    realtimeSection().placeAddButton();
}

void TmainForm::updateAllControls() {
    for (const auto &section : sections_) {
        section->applyControlRule();
    }
}

void TmainForm::addFrameButton_OnClick() {
    for (const auto &section : sections_) {
        // sender() is the clicked "+" button. A sender that no section owns adds nothing.
        if (section->owns(sender())) {
            section->addTab();
            updateAllControls();
            return;
        }
    }
}

RequestSection &TmainForm::sectionOfCloseTag(int tag) const {
    // Walks from the highest tag base down, so tag 105 goes to graphql (base 100) rather than rest
    // (base 0); a negative tag falls through to REST.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (tag >= (*it)->values().tagBase) {
            return **it;
        }
    }
    return restSection();
}

void TmainForm::removeButtons_OnClick(QObject *Sender) {
    const int tag = qobject_cast<ImageButton *>(Sender)->tag();
    RequestSection &section = sectionOfCloseTag(tag);
    // The tag minus the base gives the tab position: tag 203 is realtime position 3. value()
    // yields null for a position past the last panel.
    closeTabOf(section, section.frames().value(tag - section.values().tagBase));
}

void TmainForm::closeTabOf(RequestSection &section, Frame *panel) {
    if (panel != nullptr && panel->isBusy()) {
        closeTabWhenFree(section, panel);
        return;
    }
    // A null panel's indexOf is -1, which closeTab refuses; a refused close leaves the buttons as
    // they were.
    if (!section.closeTab(static_cast<int>(section.frames().indexOf(panel)))) {
        return;
    }
    updateAllControls();
    // Runs after the tab is gone, so "+" moves left by one tab width and the tab control's minimum
    // width shrinks with it.
    section.placeAddButton();
}

// A busy panel's handler is still on the stack, under this click: its wait is ended
// now, and its tab closes from the event loop once the handler has returned, at
// whatever position the tab then has.
void TmainForm::closeTabWhenFree(RequestSection &section, Frame *panel) {
    // Queued, so closeTabOf runs only after the busy handler has returned; single-shot, so it runs
    // once. With this as the context, the connection ends with the window. It is made before
    // stopWaiting, so a busyEnded raised inside that call is not missed.
    connect(
        panel, &Frame::busyEnded, this,
        [this, &section, watched = QPointer<Frame>(panel)] {
            // The panel may have been freed before the queued call runs; the QPointer is null
            // then.
            if (watched) {
                closeTabOf(section, watched);
            }
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    panel->stopWaiting();
}

// Fetches that wait on the UI thread hold the message loop inside them: they end
// here, so that the loop ends with the window.
void TmainForm::closeEvent(QCloseEvent *event) {
    for (const auto &section : sections_) {
        for (Frame *panel : section->frames()) {
            panel->stopWaiting();
        }
    }
    QMainWindow::closeEvent(event);
}

void TmainForm::removeButtons_OnMouseEnter(QObject *Sender) {
    // Image 1 is shown while the pointer is over a close button, and leaving restores image 0.
    qobject_cast<ImageButton *>(Sender)->setImageIndex(highlightedCloseImage);
}

void TmainForm::removeButtons_OnMouseLeave(QObject *Sender) {
    qobject_cast<ImageButton *>(Sender)->setImageIndex(plainCloseImage);
}

void TmainForm::appHook() {}

void TmainForm::setRestResponse(int position, const QString &text) {
    const QList<Frame *> &panels = restSection().frames();
    // Also covers the -1 that classRestPositionOf gives for a panel in no REST tab.
    if (position < 0 || position >= panels.size()) {
        return;
    }
    // The cast holds because every REST panel comes from the restPanel factory, which makes only
    // TrestFrame.
    static_cast<TrestFrame *>(panels[position])->showResponse(text);
}
