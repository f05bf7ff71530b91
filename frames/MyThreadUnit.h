#pragma once

#include "platform/http/HttpClient.h"
#include "platform/runtime/Thread.h"

#include <QString>

// The worker of one REST request: it performs the GET away from the UI thread and
// hands the response text to the window, then frees itself. Its inputs are copies
// of the panel's values at the moment of sending.
class TMyThread : public Thread {
public:
    explicit TMyThread(bool createSuspended);

    int frameIndex = 0;
    QString responseText;
    QString requestUrl;
    int commandIndex = 0;

    // The settings of every worker's HTTP client. Tests change them (to trust their
    // own CA) before they send; nothing changes them while workers run.
    static HttpSettings &sendSettings();

protected:
    void execute() override;

private:
    void deliverResponse();
};
