#include "platform/runtime/Thread.h"

#include "platform/runtime/HandOver.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>

// Holds a new OS thread until the thread is started, or lets it go without running
// when the object is deleted first.
class Thread::StartGate {
public:
    explicit StartGate(Thread *thread) : thread_(thread) {}

    void open();
    void cancel();
    // On the new thread: the thread to run, or nullptr when it was cancelled.
    Thread *await();

private:
    enum class State { Closed, Open, Cancelled };

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Closed;
    Thread *const thread_;
};

// The number of runs that have started and not yet ended. Never destroyed, as
// workers that nobody waits for may still end after main() has returned.
class Thread::RunCount {
public:
    static RunCount &instance() {
        static RunCount *const count = new RunCount;
        return *count;
    }

    void add();
    void remove();
    void awaitNone();
    int running();

private:
    std::mutex mutex_;
    std::condition_variable noneRunning_;
    int running_ = 0;
};

void Thread::StartGate::open() {
    const std::lock_guard lock(mutex_);
    if (state_ != State::Closed) {
        return;
    }
    // Counted before the run can begin, so that waitForAll() right after start()
    // cannot miss it.
    RunCount::instance().add();
    state_ = State::Open;
    changed_.notify_all();
}

void Thread::StartGate::cancel() {
    const std::lock_guard lock(mutex_);
    if (state_ == State::Closed) {
        state_ = State::Cancelled;
        changed_.notify_all();
    }
}

Thread *Thread::StartGate::await() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Closed; });
    return state_ == State::Open ? thread_ : nullptr;
}

void Thread::RunCount::add() {
    const std::lock_guard lock(mutex_);
    ++running_;
}

void Thread::RunCount::remove() {
    const std::lock_guard lock(mutex_);
    --running_;
    noneRunning_.notify_all();
}

int Thread::RunCount::running() {
    const std::lock_guard lock(mutex_);
    return running_;
}

void Thread::RunCount::awaitNone() {
    std::unique_lock lock(mutex_);
    noneRunning_.wait(lock, [this] { return running_ == 0; });
}

Thread::Thread(bool createSuspended, std::size_t stackSize)
    : gate_(std::make_shared<StartGate>(this)) {
    if (!createSuspended && QAbstractEventDispatcher::instance() == nullptr) {
        throw std::logic_error("a thread created running needs an event loop on its creator");
    }
    handle_ = spawn(stackSize, gate_.get());
    if (!createSuspended) {
        startWhenBackInEventLoop();
    }
}

Thread::~Thread() {
    if (pthread_equal(handle_, pthread_self()) != 0) {
        // Freeing ourselves at the end of the run: nobody is left to join us.
        pthread_detach(handle_);
        return;
    }
    gate_->cancel();
    pthread_join(handle_, nullptr);
}

void Thread::start() {
    gate_->open();
}

void Thread::setFreeOnTerminate(bool freeOnTerminate) {
    freeOnTerminate_ = freeOnTerminate;
}

void Thread::closeHandOver() {
    HandOver::instance().close();
}

void Thread::waitForAll() {
    RunCount::instance().awaitNone();
}

int Thread::runningCount() {
    return RunCount::instance().running();
}

bool Thread::synchronize(const std::function<void()> &call) {
    return HandOver::instance().run(call);
}

pthread_t Thread::spawn(std::size_t stackSize, StartGate *gate) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = 0;
    if (stackSize != 0) {
        const auto smallest = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        error = pthread_attr_setstacksize(&attributes, std::max(stackSize, smallest));
    }
    pthread_t handle{};
    if (error == 0) {
        error = pthread_create(&handle, &attributes, &Thread::threadMain, gate);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot create a thread");
    }
    return handle;
}

void *Thread::threadMain(void *gate) {
    Thread *const thread = static_cast<StartGate *>(gate)->await();
    if (thread != nullptr) {
        thread->run();
        RunCount::instance().remove();
    }
    return nullptr;
}

void Thread::startWhenBackInEventLoop() {
    // The start comes back through the event loop, so execute() cannot begin while a
    // derived constructor still runs; by then the object may be gone, or started.
    QTimer::singleShot(0, [gate = std::weak_ptr<StartGate>(gate_)] {
        if (const std::shared_ptr<StartGate> alive = gate.lock()) {
            alive->open();
        }
    });
}

void Thread::run() {
    try {
        execute();
    } catch (...) {
        // An error ends the run, and nobody is there to be told.
    }
    if (freeOnTerminate_) {
        delete this;
    }
}
