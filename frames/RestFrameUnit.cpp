#include "frames/RestFrameUnit.h"

#include "ui_RestFrameUnit.h"

#include "frames/AddressField.h"
#include "frames/MyThreadUnit.h"
#include "platform/http/HttpComponent.h"
#include "platform/runtime/AntiFreeze.h"
#include "platform/runtime/ErrorReport.h"

#include <QScopeGuard>

#include <system_error>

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

// Why a fetch failed, for the error report: the transport failure, or the error
// status the server answered with; empty when the body is there to show.
QString saveFailure(const HttpResult &result) {
    if (!result.ok()) {
        return result.error;
    }
    if (result.status >= 400) {
        return QStringLiteral("The server answered with an error: %1.").arg(result.statusText);
    }
    return {};
}

} // namespace

TrestFrame::TrestFrame(QWidget *parent)
    : Frame(parent), ui(new Ui::TrestFrame),
      IdHTTP1(new HttpComponent(HttpSettings::forSave(), this)) {
    // The layout format holds controls only: the client is made here and its event
    // bound by name, as the layout binds the events of the controls.
    IdHTTP1->setObjectName(QStringLiteral("IdHTTP1"));
    connect(IdHTTP1, SIGNAL(connected()), this, SLOT(IdHTTP1Connected()));
    ui->setupUi(this);
    // What the user types stays as typed: an inline completion would turn "P" into
    // "POST" and so choose a method the user has not named.
    ui->restCommandComboBox_->setCompleter(nullptr);
    AddressField::limit(ui->restApiEdit_);
}

// Nobody is left to show the answers of this panel's sends: their transfers end now
// rather than run on into memory.
TrestFrame::~TrestFrame() {
    endRunningSend();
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
// The newest send replaces any older one of this panel: an older transfer still
// running is ended, as its answer could only be dropped, and the newest starts once
// that worker has let go of it. Sends are numbered, so that only the newest is shown.
void TrestFrame::sendToggleBox_Change() {
    // A copy of its own, not a share of the field's text, which the UI thread releases
    // whenever the field changes or goes.
    const QString address = ui->restApiEdit_->text();
    waitingSend_ =
        WaitingSend{QString(address.constData(), address.size()), commandIndex_, ++sendsMade_};
    endRunningSend();
    startWaitingSend();
}

void TrestFrame::sendEnded() {
    runningSend_.reset();
    startWaitingSend();
}

void TrestFrame::startWaitingSend() {
    if (!runningSend_.expired() || !waitingSend_) {
        return;
    }
    const WaitingSend send = std::move(*waitingSend_);
    waitingSend_.reset();
    TMyThread *worker = nullptr;
    try {
        worker = new TMyThread(true);
    } catch (const std::system_error &error) {
        // No thread to be had: this send fails as a request fails, and the program
        // goes on.
        showResponse(QStringLiteral("Error: The request could not start: %1.")
                         .arg(QString::fromLocal8Bit(error.what())));
        return;
    }
    worker->requestUrl = send.address;
    worker->commandIndex = send.commandIndex;
    worker->sendingPanel = this;
    worker->sendNumber = send.number;
    runningSend_ = worker->cancel;
    worker->start();
}

void TrestFrame::endRunningSend() {
    if (const std::shared_ptr<HttpCancel> running = runningSend_.lock()) {
        running->cancel();
    }
}

// Every change of the toggle fetches the fixed address into the "Raw" view, on the
// UI thread; the anti-freeze keeps the window alive meanwhile. Events that run then
// may change the toggle again: that starts no second fetch on the busy client. Once
// the outermost call has left, the panel is free to go.
void TrestFrame::ToggleBox4Change() {
    ++saveCalls_;
    const auto leave = qScopeGuard([this] {
        if (--saveCalls_ == 0) {
            emit busyEnded();
        }
    });
    if (saveCalls_ == 1) {
        fetchIntoRawView();
    }
}

void TrestFrame::fetchIntoRawView() {
    const HttpResult result =
        IdHTTP1->get(saveAddress(), &AntiFreeze::idle, AntiFreeze::idleTimeOut);
    if (result.cancelled) {
        return; // ended on purpose: its tab or the window is closing
    }
    if (const QString failure = saveFailure(result); !failure.isEmpty()) {
        ErrorReport::show(failure);
        return;
    }
    ui->rawMemo_->setPlainText(result.body);
}

void TrestFrame::stopWaiting() {
    IdHTTP1->cancel();
}
