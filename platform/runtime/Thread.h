#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

// A worker thread in the manner of the classic thread class: created suspended or
// running, with its own stack size; it may free itself when its run ends; and it can
// hand a call to the UI thread and wait there until the UI thread has run it.
//
// At the end of the program, closeHandOver() (UI thread) makes every pending and
// later hand-over return without running, so that no call reaches a window that is
// gone; waitForAll() then waits until every worker's run has ended.
class Thread {
public:
    // Makes the OS thread, with the given stack size (0: the system's default; sizes
    // below the system's smallest are raised to it). Suspended, it runs only after
    // start(). Created running, it starts by itself once control is back in the
    // creating thread's event loop, when the constructors of every derived class have
    // ended, or at an earlier start(); the creating thread must therefore have an
    // event loop (std::logic_error otherwise). std::system_error when the OS thread
    // cannot be made.
    Thread(bool createSuspended, std::size_t stackSize);
    // A thread that never started ends here without running. Otherwise the run must
    // have ended, or be ending by freeing this object; the OS thread is released.
    virtual ~Thread();

    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Lets a suspended thread run; execute() then runs on the new thread. Once the
    // thread has started, further calls do nothing.
    void start();
    // When on, the object deletes itself once execute() has ended, normally or by
    // an exception (which ends the run silently). It may be set from any thread.
    void setFreeOnTerminate(bool freeOnTerminate);

    static void closeHandOver();
    // Blocks until the run of every started thread has ended, including the freeing
    // of the threads that free themselves. Call closeHandOver() first: a worker that
    // waits for a hand-over would otherwise wait for ever.
    static void waitForAll();
    // The number of started threads whose run has not yet ended.
    static int runningCount();

protected:
    virtual void execute() = 0;

    // Runs the call on the UI thread while this thread waits. An exception the call
    // throws is thrown again here. Returns false, without running the call, once
    // the hand-over has been closed. Called on the UI thread, it runs the call at once.
    bool synchronize(const std::function<void()> &call);

private:
    class StartGate;
    class RunCount;

    static pthread_t spawn(std::size_t stackSize, StartGate *gate);
    static void *threadMain(void *gate);
    void startWhenBackInEventLoop();
    void run();

    // Shared with a deferred start, which must find out whether we are still there.
    std::shared_ptr<StartGate> gate_;
    pthread_t handle_;
    std::atomic<bool> freeOnTerminate_{false};
};
