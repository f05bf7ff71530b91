#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The road by which worker threads have calls run on the UI thread, the thread of the
// application object. A worker's call waits in a queue that the UI thread's event
// loop empties in order, one call per turn, and the worker blocks until its call has run.
//
// When the program ends, close() refuses every queued call and every later one, so
// that no call reaches a window that is gone. The one instance is never destroyed:
// workers that nobody waits for may still knock after main() has returned.
class HandOver {
public:
    static HandOver &instance();

    HandOver(const HandOver &) = delete;
    HandOver &operator=(const HandOver &) = delete;

    // Runs the call on the UI thread and returns true once it has run; on the UI
    // thread itself the call runs at once. An exception that the call throws is
    // thrown again here. Returns false, without running the call, once the road is
    // closed or when there is no application object.
    bool run(const std::function<void()> &call);

    // UI thread: refuses every queued call and every later one, for good.
    void close();

    // The calls queued now, neither run nor refused yet: a worker counted here waits.
    int queuedCount();

private:
    struct Request;

    HandOver() = default;

    bool isClosed();
    static bool onUiThread();
    std::shared_ptr<Request> enqueue(const std::function<void()> &call, bool &firstInQueue);
    static void wakeUiThread();
    bool awaitOutcome(Request &request);
    void runNext();
    bool hasQueued();
    std::shared_ptr<Request> takeNext();
    void finish(Request &request, std::exception_ptr error);

    std::mutex mutex_;
    std::condition_variable outcomeReady_;
    std::deque<std::shared_ptr<Request>> queue_;
    bool closed_ = false;
};
