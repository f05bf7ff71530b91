/*
 * Runs one cancellable GET at a time through HttpClient: get() points running_ at its stack
 * HttpCancel for the call's length, and the client's connect callback is turned into the connected
 * signal.
 */
#include "platform/http/HttpComponent.h"

#include <QScopeGuard>

namespace {

HttpSettings tellingConnections(HttpSettings settings, HttpComponent *component) {
    settings.onConnected = [component] { emit component->connected(); };
    return settings;
}

} // namespace

HttpComponent::HttpComponent(HttpSettings settings, QObject *parent)
    : QObject(parent), client_(tellingConnections(std::move(settings), this)) {}

HttpResult HttpComponent::get(const QString &url, const std::function<void()> &idle,
                              std::chrono::milliseconds idleEvery) {
    HttpCancel cancel;
    running_ = &cancel;
    // Cleared on return or throw, so a later cancel() finds nullptr instead of the HttpCancel that
    // has left the stack.
    const auto done = qScopeGuard([this] { running_ = nullptr; });
    return client_.get(url, idle, idleEvery, &cancel);
}

void HttpComponent::cancel() {
    if (running_ != nullptr) {
        running_->cancel();
    }
}
