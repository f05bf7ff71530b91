#include "tests/platform/runtime/ScriptedThread.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

// The end of the program: closing the hand-over is for good, so these cases have a
// process of their own and run in the order in which the program ends.
class ThreadShutdownTest : public QuorinTest {
    Q_OBJECT
private slots:
    void closingRefusesPendingAndLaterHandOvers();
    void waitForAllReturnsWhenEveryRunHasEnded();
};

void ThreadShutdownTest::closingRefusesPendingAndLaterHandOvers() {
    constexpr int workerCount = 5;
    std::array<int, workerCount> handedOver{};
    std::atomic<int> callsRun = 0;
    std::atomic<int> destroyed = 0;

    for (int index = 0; index < workerCount; ++index) {
        auto *worker = new ScriptedThread(
            [&, index](ScriptedThread &self) {
                handedOver[index] = self.synchronize([&callsRun] { ++callsRun; }) ? 1 : 0;
            },
            destroyed);
        worker->start();
    }
    // Every worker's call is queued while the UI thread stays busy.
    QVERIFY(waitForQueuedHandOvers(workerCount));

    Thread::closeHandOver();
    QCOMPARE(HandOver::instance().queuedCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), workerCount, hangBoundMs);
    // The wake-ups that the workers posted arrive now, after the close.
    QCoreApplication::processEvents();
    QCOMPARE(handedOver, (std::array<int, workerCount>{}));

    bool laterHandedOver = true;
    auto *later = new ScriptedThread(
        [&](ScriptedThread &self) {
            laterHandedOver = self.synchronize([&callsRun] { ++callsRun; });
        },
        destroyed);
    later->start();
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.load(), workerCount + 1, hangBoundMs);
    QVERIFY(!laterHandedOver);

    auto *idle = new ScriptedThread([](ScriptedThread &) {}, destroyed);
    QVERIFY(!idle->synchronize([&callsRun] { ++callsRun; }));
    delete idle;

    QCoreApplication::processEvents();
    QCOMPARE(callsRun.load(), 0);
}

void ThreadShutdownTest::waitForAllReturnsWhenEveryRunHasEnded() {
    constexpr int workerCount = 8;
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;      // workers that wait for the release; guarded by mutex
    bool waiting = false; // the UI thread is about to wait for all; guarded by mutex
    bool release = false; // guarded by mutex
    std::atomic<int> destroyed = 0;

    for (int index = 0; index < workerCount; ++index) {
        auto *worker = new ScriptedThread(
            [&](ScriptedThread &) {
                std::unique_lock lock(mutex);
                ++holding;
                changed.notify_all();
                changed.wait(lock, [&release] { return release; });
            },
            destroyed);
        worker->start();
    }
    // The workers go once every one of them holds and the UI thread is on its way into
    // the wait, so that the wait has runs to wait for.
    const std::jthread releaser([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding == workerCount && waiting; });
        release = true;
        changed.notify_all();
    });

    {
        const std::lock_guard lock(mutex);
        waiting = true;
        changed.notify_all();
    }
    Thread::waitForAll();
    QCOMPARE(destroyed.load(), workerCount);
}

QUORIN_TEST_MAIN(ThreadShutdownTest)
#include "ThreadShutdownTest.moc"
