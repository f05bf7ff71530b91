#pragma once

#include "platform/http/HttpClient.h"

#include <QObject>

#include <chrono>
#include <functional>

// The HTTP client as a component of a window or panel: a child object that carries
// the client's settings, runs one GET at a time on the thread it lives on, tells
// when the connection to the server stands, and can end its running GET at once.
class HttpComponent : public QObject {
    Q_OBJECT
public:
    explicit HttpComponent(HttpSettings settings, QObject *parent = nullptr);

    // GET of the address, waiting for the result while idle() runs at least every
    // idleEvery. A GET that cancel() ends returns a failure marked cancelled. Not to
    // be called while a GET of this component runs, nor the component destroyed then.
    HttpResult get(const QString &url, const std::function<void()> &idle,
                   std::chrono::milliseconds idleEvery);

    bool isBusy() const { return running_ != nullptr; }

    // Ends the running GET at once; does nothing while none runs. Meant for idle()
    // and for handlers that idle() runs.
    void cancel();

signals:
    // The connection to the server stands and the request is about to go out.
    void connected();

private:
    HttpClient client_;
    HttpCancel *running_ = nullptr; // the cancel of the running GET, on get()'s stack
};
