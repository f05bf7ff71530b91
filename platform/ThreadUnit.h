#pragma once

#include <cstddef>
#include <functional>

// A worker thread in the manner of the classic thread class: created suspended or
// running, with its own stack size; it may free itself when its run ends; and it can
// hand a call to the UI thread and wait there until the UI thread has run it.
//
// At the end of the program, closeHandOver() (UI thread) makes every pending and
// later hand-over return without running, so that no call reaches a window that is
// gone; waitForAll() then waits until every worker's run has ended.
class Thread {
public:
    Thread(bool createSuspended, std::size_t stackSize);
    virtual ~Thread();

    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Lets a suspended thread run; execute() then runs on the new thread.
    void start();
    // When on, the object deletes itself once execute() has ended, normally or by
    // an exception (which ends the run silently).
    void setFreeOnTerminate(bool freeOnTerminate);

    static void closeHandOver();
    static void waitForAll();

protected:
    virtual void execute() = 0;

    // Runs the call on the UI thread while this thread waits. An exception the call
    // throws is thrown again here. Returns false, without running the call, once
    // the hand-over has been closed.
    bool synchronize(const std::function<void()> &call);
};
