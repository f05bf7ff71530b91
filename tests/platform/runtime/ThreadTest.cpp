/*
 * Checks the worker thread class through ScriptedThread: how synchronize hands a call to the UI
 * thread and brings its end or exception back to the worker, how free-on-terminate deletes a
 * worker after its run, how suspended and running creation start it, and that a requested stack
 * size is used. Most cases start workers and then wait with QTRY_COMPARE_WITH_TIMEOUT on the
 * destroyed counter, which turns the event loop so that hand-overs can run, and proves each worker
 * freed itself. Cases that need the UI thread busy wait with waitForQueuedHandOvers instead, which
 * runs no events.
 */
#include "tests/platform/runtime/ScriptedThread.h"
#include "tests/support/TestSupport.h"

#include <QThread>

#include <pthread.h>

#include <array>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class ThreadTest : public QuorinTest {
    Q_OBJECT
private slots:
    void synchronizeRunsTheCallOnTheUiThreadWhileTheWorkerWaits();
    void exceptionOfTheCallIsThrownInTheWorker();
    void synchronizeOnTheUiThreadRunsAtOnce();
    void freeOnTerminateDeletesTheThreadAfterItsRun_data();
    void freeOnTerminateDeletesTheThreadAfterItsRun();
    void threadWithoutFreeOnTerminateLivesUntilDeleted();
    void suspendedThreadRunsOnlyAfterStart();
    void deletingAnUnstartedThreadRunsNothing();
    void threadCreatedRunningStartsAfterItsConstruction_data();
    void threadCreatedRunningStartsAfterItsConstruction();
    void threadCreatedRunningNeedsAnEventLoop();
    void stackSizeIsHonoured_data();
    void stackSizeIsHonoured();
    void fourMiBStackHoldsDeepRecursion();
    void manyWorkersEachDeliverOnce();
    void handOversWaitingForABusyUiThreadRunInOrder();
    void otherEventsRunBetweenWaitingHandOvers();
};

namespace {

// The application object lives on the thread that created it, so this is true only on the UI
// thread.
bool onUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Uses about 64 KiB of stack per level, and makes sure the compiler keeps it.
int recurse(int levels) {
    std::array<volatile char, 64 * 1024> frame{};
    frame[levels % frame.size()] = static_cast<char>(levels);
    // The addition after the call keeps every level's frame alive while deeper levels run;
    // recurse(2) returns frame[0] + 1 + 2 = 0 + 1 + 2 = 3.
    return levels == 0 ? frame[0] : recurse(levels - 1) + frame[levels % frame.size()];
}

} // namespace

void ThreadTest::synchronizeRunsTheCallOnTheUiThreadWhileTheWorkerWaits() {
    // Plain variables on purpose: the hand-over alone must order these accesses.
    int writtenBeforeHandOver = 0;
    int seenByTheCall = 0;
    bool callRanOnUiThread = false;
    bool callFinished = false;
    bool workerSawCallFinished = false;
    bool handedOver = false;
    std::atomic<bool> workerContinued = false;
    // Starts true, so a call that never runs fails the check below.
    bool workerContinuedDuringCall = true;
    std::atomic<int> destroyed = 0;

    auto *worker = new ScriptedThread(
        [&](ScriptedThread &self) {
            writtenBeforeHandOver = 42;
            handedOver = self.synchronize([&] {
                callRanOnUiThread = onUiThread();
                seenByTheCall = writtenBeforeHandOver;
                workerContinuedDuringCall = workerContinued;
                callFinished = true;
            });
            workerContinued = true;
            workerSawCallFinished = callFinished;
        },
        destroyed);
    worker->start();

    // QTRY turns the event loop, which is where the worker's call runs; destroyed reaching 1 shows
    // the run ended and the thread freed itself.
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    QVERIFY(handedOver);
    QVERIFY(callRanOnUiThread);
    QCOMPARE(seenByTheCall, 42);
    // The worker sets workerContinued only after synchronize returns, so the call reading false
    // shows the worker was held for the whole call.
    QVERIFY(!workerContinuedDuringCall);
    QVERIFY(workerSawCallFinished);
}

void ThreadTest::exceptionOfTheCallIsThrownInTheWorker() {
    std::string caught;
    bool continuedAfterCatch = false;
    std::atomic<int> destroyed = 0;

    auto *worker = new ScriptedThread(
        [&](ScriptedThread &self) {
            try {
                // The exception is thrown on the UI thread, yet it leaves synchronize here in the
                // worker.
                self.synchronize([] { throw std::runtime_error("refused by the window"); });
            } catch (const std::runtime_error &error) {
                caught = error.what();
            }
            // Reached only if the worker outlives the caught exception, which the test checks.
            continuedAfterCatch = true;
        },
        destroyed);
    worker->start();

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    QCOMPARE(caught, std::string("refused by the window"));
    QVERIFY(continuedAfterCatch);
}

void ThreadTest::synchronizeOnTheUiThreadRunsAtOnce() {
    std::atomic<int> destroyed = 0;
    // Never started, so it never runs and is not freed on terminate.
    auto *idle = new ScriptedThread([](ScriptedThread &) {}, destroyed);

    bool ran = false;
    // On the UI thread synchronize runs the call directly, with no event loop turning.
    QVERIFY(idle->synchronize([&ran] { ran = onUiThread(); }));
    QVERIFY(ran);
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             idle->synchronize([] { throw std::logic_error("at once"); }));

    // Deleting it by hand is the only end it gets, so the count goes to 1 here.
    delete idle;
    QCOMPARE(destroyed.load(), 1);
}

void ThreadTest::freeOnTerminateDeletesTheThreadAfterItsRun_data() {
    QTest::addColumn<int>("ending");
    // Rows 1 and 2 leave the run by an exception; each must still free the thread.
    QTest::newRow("normal end") << 0;
    QTest::newRow("standard exception") << 1;
    QTest::newRow("any other exception") << 2;
}

void ThreadTest::freeOnTerminateDeletesTheThreadAfterItsRun() {
    QFETCH(int, ending);
    std::atomic<bool> ran = false;
    std::atomic<int> destroyed = 0;

    auto *worker = new ScriptedThread(
        [&ran, ending](ScriptedThread &) {
            ran = true;
            if (ending == 1) {
                throw std::runtime_error("request failed");
            }
            if (ending == 2) {
                throw 7;
            }
        },
        destroyed);
    worker->start();

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    QVERIFY(ran);
    // Must return, since the only run has already ended.
    Thread::waitForAll();
}

void ThreadTest::threadWithoutFreeOnTerminateLivesUntilDeleted() {
    std::atomic<bool> ended = false;
    std::atomic<int> destroyed = 0;
    auto *worker = new ScriptedThread([&ended](ScriptedThread &) { ended = true; }, destroyed);
    // Overrides the setting that the ScriptedThread constructor makes.
    worker->setFreeOnTerminate(false);
    worker->start();

    QVERIFY(waitWithoutEvents(ended));
    // Lets the run finish wholly, so that destroyed staying 0 means the thread was not freed.
    Thread::waitForAll();
    QCOMPARE(destroyed.load(), 0);
    delete worker;
    QCOMPARE(destroyed.load(), 1);
}

void ThreadTest::suspendedThreadRunsOnlyAfterStart() {
    std::atomic<bool> ran = false;
    std::atomic<int> destroyed = 0;
    auto *worker = new ScriptedThread([&ran](ScriptedThread &) { ran = true; }, destroyed);

    // The event loop turns, which is where a thread created running would start.
    QCoreApplication::processEvents();
    QVERIFY(!ran);
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    QVERIFY(ran);
}

void ThreadTest::deletingAnUnstartedThreadRunsNothing() {
    std::atomic<bool> ran = false;
    std::atomic<int> destroyed = 0;
    auto *worker = new ScriptedThread([&ran](ScriptedThread &) { ran = true; }, destroyed);

    delete worker;
    QCOMPARE(destroyed.load(), 1);
    // Deletion left no run behind for waitForAll to wait on, so ran stays false.
    Thread::waitForAll();
    QVERIFY(!ran);
}

void ThreadTest::threadCreatedRunningStartsAfterItsConstruction_data() {
    QTest::addColumn<bool>("alsoStarted");
    QTest::newRow("left to start by itself") << false;
    QTest::newRow("started once more by its creator") << true;
}

void ThreadTest::threadCreatedRunningStartsAfterItsConstruction() {
    QFETCH(bool, alsoStarted);
    std::atomic<int> runs = 0;
    std::atomic<bool> creatorDone = false;
    bool sawConstructed = false;
    bool sawCreatorDone = false;
    std::atomic<int> destroyed = 0;

    auto *worker = new ScriptedThread(
        [&](ScriptedThread &self) {
            ++runs;
            // Reads true only if the run began after the constructor's body had finished.
            sawConstructed = self.constructed();
            sawCreatorDone = creatorDone;
        },
        destroyed, false);
    // Starting a thread created running must still give a single run, which runs compares with 1.
    if (alsoStarted) {
        worker->start();
    } else {
        // Without the event loop the thread has no reason to start yet.
        creatorDone = true;
    }

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    // The deferred start, should it still be queued, finds the thread gone.
    QCoreApplication::processEvents();
    QCOMPARE(runs.load(), 1);
    QVERIFY(sawConstructed);
    // With alsoStarted, creatorDone is never set, so the run reads false; otherwise the run waits
    // for the event loop in QTRY, after creatorDone is set, and reads true.
    QCOMPARE(sawCreatorDone, !alsoStarted);
}

void ThreadTest::threadCreatedRunningNeedsAnEventLoop() {
    std::atomic<int> destroyed = 0;
    bool refused = false;
    std::thread creatorWithoutLoop([&] {
        try {
            // A thread created running on a thread without a Qt event loop is refused with
            // std::logic_error; the new-expression then releases the storage and the destructor
            // never runs, so destroyed stays 0.
            new ScriptedThread([](ScriptedThread &) {}, destroyed, false);
        } catch (const std::logic_error &) {
            refused = true;
        }
    });
    creatorWithoutLoop.join();

    QVERIFY(refused);
    QCOMPARE(destroyed.load(), 0);
}

void ThreadTest::stackSizeIsHonoured_data() {
    QTest::addColumn<std::size_t>("requested");
    // Each differs from the system's default of 8 MiB. Smaller sizes would do as well,
    // but ThreadSanitizer raises them to its own minimum.
    QTest::newRow("4 MiB, as a request worker") << ScriptedThread::defaultStackSize;
    QTest::newRow("12 MiB") << std::size_t{12 * 1024 * 1024};
    QTest::newRow("32 MiB") << std::size_t{32 * 1024 * 1024};
}

void ThreadTest::stackSizeIsHonoured() {
    QFETCH(std::size_t, requested);
    std::size_t stackSize = 0;
    std::atomic<int> destroyed = 0;

    auto *worker = new ScriptedThread(
        [&stackSize](ScriptedThread &) {
            pthread_attr_t attributes;
            // A glibc extension that reports the attributes of the running thread, including the
            // stack it really got.
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &stackSize);
                pthread_attr_destroy(&attributes);
            }
        },
        destroyed, true, requested);
    worker->start();

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    // Allows the size to come back rounded up by less than 64 KiB: a 12 MiB request passes for any
    // value from 12 MiB up to 12 MiB + 65535.
    QVERIFY2(stackSize >= requested && stackSize < requested + 64 * 1024,
             qPrintable(QStringLiteral("stack of %1 bytes").arg(stackSize)));
}

void ThreadTest::fourMiBStackHoldsDeepRecursion() {
    int result = -1;
    std::atomic<int> destroyed = 0;
    auto *worker =
        new ScriptedThread([&result](ScriptedThread &) { result = recurse(48); }, destroyed);
    worker->start();

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 1, hangBoundMs);
    // A finished run returns 0 + 1 + ... + 48 = 1176; -1 would mean the recursion never returned.
    QVERIFY(result >= 0);
}

void ThreadTest::manyWorkersEachDeliverOnce() {
    constexpr int workerCount = 50;
    std::vector<int> deliveries(workerCount, 0);
    std::vector<int> refused(workerCount, 0);
    std::atomic<int> destroyed = 0;

    for (int index = 0; index < workerCount; ++index) {
        auto *worker = new ScriptedThread(
            [&deliveries, &refused, index](ScriptedThread &self) {
                // refused gets 1 only when synchronize returns false, that is when the call was
                // not handed over.
                refused[index] = self.synchronize([&deliveries, index] {
                    if (onUiThread()) {
                        ++deliveries[index];
                    }
                })
                                     ? 0
                                     : 1;
            },
            destroyed);
        worker->start();
    }

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), workerCount, hangBoundMs);
    Thread::waitForAll();
    // Each call ran exactly once and on the UI thread, with 50 workers asking at the same time.
    QCOMPARE(deliveries, std::vector<int>(workerCount, 1));
    QCOMPARE(refused, std::vector<int>(workerCount, 0));
}

void ThreadTest::handOversWaitingForABusyUiThreadRunInOrder() {
    constexpr int workerCount = 3;
    std::vector<int> order;
    std::atomic<int> destroyed = 0;

    for (int index = 0; index < workerCount; ++index) {
        auto *worker = new ScriptedThread(
            [&order, index](ScriptedThread &self) {
                self.synchronize([&order, index] { order.push_back(index); });
            },
            destroyed);
        worker->start();
        // The UI thread stays busy: the next worker asks only once this one waits.
        QVERIFY(waitForQueuedHandOvers(index + 1));
    }
    // No events have run, so none of the queued calls has run yet.
    QVERIFY(order.empty());

    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), workerCount, hangBoundMs);
    // The calls ran in the order in which the workers queued them.
    QCOMPARE(order, (std::vector<int>{0, 1, 2}));
}

void ThreadTest::otherEventsRunBetweenWaitingHandOvers() {
    // Both workers wait while the UI thread is busy. The first call posts an event of
    // the window's own; it must run before the second call, so that many deliveries
    // in a row cannot keep the window from painting and answering.
    bool windowEventRan = false;
    bool windowEventRanBeforeSecondCall = false;
    std::atomic<int> destroyed = 0;
    const std::array<std::function<void()>, 2> calls{
        [&windowEventRan] {
            // A queued call posts an event to the application object that runs only on a later
            // turn of the event loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&windowEventRan] { windowEventRan = true; },
                Qt::QueuedConnection);
        },
        [&] { windowEventRanBeforeSecondCall = windowEventRan; },
    };
    for (int index = 0; index < 2; ++index) {
        auto *worker = new ScriptedThread(
            [&calls, index](ScriptedThread &self) { self.synchronize(calls[index]); }, destroyed);
        worker->start();
        QVERIFY(waitForQueuedHandOvers(index + 1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), 2, hangBoundMs);
    QVERIFY(windowEventRanBeforeSecondCall);
}

QUORIN_TEST_MAIN(ThreadTest)
#include "ThreadTest.moc"
