#include "frames/RestFrameUnit.h"

#include "ui_RestFrameUnit.h"

#include "frames/MyThreadUnit.h"
#include "platform/runtime/AntiFreeze.h"
#include "platform/runtime/ErrorReport.h"

namespace {

QString &fixedSaveAddress() {
    static QString address = QStringLiteral("https://example.com");
    return address;
}

// The index of the first item whose text equals the whole text, letter case aside,
// or -1. Nothing is trimmed: "DELETE " names no method.
int indexOfMethod(const QComboBox &selector, const QString &text) {
    for (int index = 0; index < selector.count(); ++index) {
        if (QString::compare(text, selector.itemText(index), Qt::CaseInsensitive) == 0) {
            return index;
        }
    }
    return -1;
}

} // namespace

TrestFrame::TrestFrame(QWidget *parent) : Frame(parent), ui(new Ui::TrestFrame) {
    ui->setupUi(this);
    // What the user types stays as typed: an inline completion would turn "P" into
    // "POST" and so choose a method the user has not named.
    ui->restCommandComboBox_->setCompleter(nullptr);
}

// Nobody is left to show the answers of this panel's sends: their transfers end now
// rather than run on into memory.
TrestFrame::~TrestFrame() {
    endSendsInFlight();
}

void TrestFrame::restCommandComboBox_OnChange() {
    commandIndex_ =
        indexOfMethod(*ui->restCommandComboBox_, ui->restCommandComboBox_->currentText());
}

void TrestFrame::showResponse(const QString &text) {
    ui->jsonMemo_->setPlainText(text);
    ui->rawMemo_->setPlainText(text);
}

void TrestFrame::FrameClick() {}

void TrestFrame::IdHTTP1Connected() {}

void TrestFrame::rawMemo_Change() {}

void TrestFrame::TabSheet19ContextPopup() {}

QString TrestFrame::saveAddress() {
    return fixedSaveAddress();
}

void TrestFrame::setSaveAddress(const QString &address) {
    fixedSaveAddress() = address;
}

// Every change of the toggle sends once, on a worker of its own that frees itself.
// Sends are numbered, so that an answer that comes late cannot cover a newer one.
void TrestFrame::sendToggleBox_Change() {
    auto *worker = new TMyThread(true);
    worker->frameIndex = tag();
    // A copy of its own, not a share of the field's text, which the UI thread releases
    // whenever the field changes or goes.
    const QString address = ui->restApiEdit_->text();
    worker->requestUrl = QString(address.constData(), address.size());
    worker->commandIndex = commandIndex_;
    worker->sendingPanel = this;
    worker->sendNumber = ++sendsMade_;
    keepCancelOfSend(worker->cancel);
    worker->start();
}

bool TrestFrame::takeAnswerTo(std::uint64_t sendNumber) {
    if (sendNumber < newestAnswerShown_) {
        return false;
    }
    newestAnswerShown_ = sendNumber;
    return true;
}

void TrestFrame::keepCancelOfSend(const std::shared_ptr<HttpCancel> &cancel) {
    std::erase_if(sendsInFlight_,
                  [](const std::weak_ptr<HttpCancel> &kept) { return kept.expired(); });
    sendsInFlight_.push_back(cancel);
}

void TrestFrame::endSendsInFlight() {
    for (const std::weak_ptr<HttpCancel> &kept : sendsInFlight_) {
        if (const std::shared_ptr<HttpCancel> cancel = kept.lock()) {
            cancel->cancel();
        }
    }
}

// Every change of the toggle fetches the fixed address into the "Raw" view, on the
// UI thread; the anti-freeze keeps the window alive meanwhile. Events that run then
// may change the toggle again: that starts no second fetch on the busy client.
void TrestFrame::ToggleBox4Change() {
    if (fetching_) {
        return;
    }
    fetching_ = true;
    const HttpResult result =
        IdHTTP1.get(saveAddress(), &AntiFreeze::idle, AntiFreeze::idleTimeOut);
    fetching_ = false;
    if (!result.ok()) {
        ErrorReport::show(result.error);
        return;
    }
    ui->rawMemo_->setPlainText(result.body);
}
