#pragma once

#include "platform/http/HttpClient.h"
#include "platform/runtime/Thread.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class TrestFrame;

// The worker of one REST request: it performs the GET away from the UI thread and
// hands the response text to the window, then frees itself. Its inputs are copies
// of the panel's values at the moment of sending.
//
// The answer goes to the panel that sent, wherever its tab stands when the answer
// arrives, and only while that send is the panel's newest. The worker never touches
// the panel itself: sendingPanel is read on the UI thread alone, in the delivery,
// which also tells the panel that this worker's transfer is over. The panel may end
// the transfer through cancel, when it sends again or closes; a cancelled transfer
// delivers nothing.
class TMyThread : public Thread {
public:
    explicit TMyThread(bool createSuspended);

    QString responseText;
    QString requestUrl;
    int commandIndex = 0;
    QPointer<TrestFrame> sendingPanel;
    std::uint64_t sendNumber = 0;
    const std::shared_ptr<HttpCancel> cancel = std::make_shared<HttpCancel>();

    // The settings of every worker's HTTP client. Tests change them (to trust their
    // own CA) before they send; nothing changes them while workers run.
    static HttpSettings &sendSettings();

protected:
    void execute() override;

private:
    void deliverResponse(bool answered);
};
