#pragma once

#include "platform/runtime/Thread.h"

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

// Waits for a flag that another thread raises, without letting the event loop run:
// the UI thread stays busy meanwhile. False if the flag stayed down for seconds.
inline bool waitWithoutEvents(const std::atomic<bool> &flag) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!flag) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
