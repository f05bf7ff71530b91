#include "platform/runtime/HandOver.h"

#include <QCoreApplication>
#include <QThread>

struct HandOver::Request {
    enum class Outcome { Pending, Ran, Refused };

    explicit Request(const std::function<void()> &call) : call(call) {}

    // The worker waits in run() until the outcome is known, so the call outlives us.
    const std::function<void()> &call;
    Outcome outcome = Outcome::Pending;
    std::exception_ptr error;
};

namespace {

std::exception_ptr runCatching(const std::function<void()> &call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

HandOver &HandOver::instance() {
    static HandOver *const handOver = new HandOver;
    return *handOver;
}

bool HandOver::run(const std::function<void()> &call) {
    if (onUiThread()) {
        if (isClosed()) {
            return false;
        }
        call();
        return true;
    }
    bool firstInQueue = false;
    const std::shared_ptr<Request> request = enqueue(call, firstInQueue);
    if (!request) {
        return false;
    }
    // Calls behind the first are woken for by the one before them (runNext).
    if (firstInQueue) {
        wakeUiThread();
    }
    return awaitOutcome(*request);
}

void HandOver::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    for (const std::shared_ptr<Request> &request : queue_) {
        request->outcome = Request::Outcome::Refused;
    }
    queue_.clear();
    outcomeReady_.notify_all();
}

bool HandOver::isClosed() {
    const std::lock_guard lock(mutex_);
    return closed_;
}

bool HandOver::onUiThread() {
    const QCoreApplication *application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

std::shared_ptr<HandOver::Request> HandOver::enqueue(const std::function<void()> &call,
                                                     bool &firstInQueue) {
    const std::lock_guard lock(mutex_);
    if (closed_ || QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    auto request = std::make_shared<Request>(call);
    queue_.push_back(request);
    firstInQueue = queue_.size() == 1;
    return request;
}

void HandOver::wakeUiThread() {
    // The wake-up carries nothing: the calls stay in our queue, where close() can
    // still refuse them, and a wake-up that comes after that finds the queue empty.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { instance().runNext(); }, Qt::QueuedConnection);
}

bool HandOver::awaitOutcome(Request &request) {
    std::unique_lock lock(mutex_);
    outcomeReady_.wait(lock, [&request] { return request.outcome != Request::Outcome::Pending; });
    if (request.outcome == Request::Outcome::Refused) {
        return false;
    }
    // Taken out, not copied: the exception is then freed on this thread, by the last
    // handler that holds it, and the UI thread keeps no share in it.
    const std::exception_ptr error = std::move(request.error);
    lock.unlock();
    if (error) {
        std::rethrow_exception(error);
    }
    return true;
}

void HandOver::runNext() {
    // One call per turn of the event loop: between the calls of many workers the
    // window still paints and answers, instead of waiting for all of them.
    const std::shared_ptr<Request> request = takeNext();
    if (!request) {
        return;
    }
    finish(*request, runCatching(request->call));
    if (hasQueued()) {
        wakeUiThread();
    }
}

int HandOver::queuedCount() {
    const std::lock_guard lock(mutex_);
    return int(queue_.size());
}

bool HandOver::hasQueued() {
    return queuedCount() > 0;
}

std::shared_ptr<HandOver::Request> HandOver::takeNext() {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return nullptr;
    }
    std::shared_ptr<Request> request = std::move(queue_.front());
    queue_.pop_front();
    return request;
}

void HandOver::finish(Request &request, std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    request.error = std::move(error);
    request.outcome = Request::Outcome::Ran;
    outcomeReady_.notify_all();
}
