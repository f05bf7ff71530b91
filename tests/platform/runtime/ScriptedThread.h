#pragma once

#include "platform/runtime/HandOver.h"
#include "platform/runtime/Thread.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <utility>

// A worker for tests: runs the body it is given, frees itself when its run ends, and
// counts its destruction so that a test can see it gone.
class ScriptedThread : public Thread {
public:
    using Body = std::function<void(ScriptedThread &self)>;

    static constexpr std::size_t defaultStackSize = 4 * 1024 * 1024;

    ScriptedThread(Body body, std::atomic<int> &destroyed, bool createSuspended = true,
                   std::size_t stackSize = defaultStackSize)
        : Thread(createSuspended, stackSize), body_(std::move(body)), destroyed_(destroyed) {
        setFreeOnTerminate(true);
        constructed_ = true;
    }

    ~ScriptedThread() override { ++destroyed_; }

    using Thread::synchronize;

    bool constructed() const { return constructed_; }

protected:
    void execute() override { body_(*this); }

private:
    Body body_;
    std::atomic<int> &destroyed_;
    bool constructed_ = false;
};

// Waits for what other threads bring about, without letting the event loop run: the
// UI thread stays busy meanwhile. It looks again every millisecond (the pause orders
// nothing: it only spares the processor); false if the condition did not come within
// the hang bound.
inline bool waitWithoutEvents(const std::function<bool()> &condition) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + hangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline bool waitWithoutEvents(const std::atomic<bool> &flag) {
    return waitWithoutEvents([&flag] { return flag.load(); });
}

// Waits, without events, until so many workers wait for their hand-over to run.
inline bool waitForQueuedHandOvers(int count) {
    return waitWithoutEvents([count] { return HandOver::instance().queuedCount() == count; });
}
