#include "frames/MyThreadUnit.h"

#include "app/AppInterfaceUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/http/HttpClient.h"

namespace {
constexpr std::size_t workerStackSize = 4 * 1024 * 1024;
constexpr int getCommand = 0;
} // namespace

HttpSettings &TMyThread::sendSettings() {
    static HttpSettings settings = HttpSettings::forSend();
    return settings;
}

TMyThread::TMyThread(bool createSuspended) : Thread(createSuspended, workerStackSize) {
    setFreeOnTerminate(true);
}

void TMyThread::execute() {
    bool answered = true;
    if (commandIndex == getCommand) {
        const HttpClient client(sendSettings());
        const HttpResult result = client.get(requestUrl, cancel.get());
        // Only a newer send or a closing panel cancels: the answer would be dropped.
        answered = !result.cancelled;
        // A failure is shown as such, so that the previous body is not taken for the
        // answer to this request.
        responseText = result.ok() ? result.body : QStringLiteral("Error: ") + result.error;
    }
    synchronize([this, answered] { deliverResponse(answered); });
}

void TMyThread::deliverResponse(bool answered) {
    // Taken over, not shared: every release of the text then happens on the UI thread,
    // and the worker, whose end nothing orders against later UI events, holds none of it.
    const QString text = std::move(responseText);
    TrestFrame *panel = sendingPanel.data();
    if (panel == nullptr) {
        return;
    }
    // The transfer is over: the panel's next send may start.
    panel->sendEnded();
    if (!answered || !panel->isNewestSend(sendNumber)) {
        return;
    }
    TAppInterface::classSetRestResponse(TAppInterface::classRestPositionOf(panel), text);
}
