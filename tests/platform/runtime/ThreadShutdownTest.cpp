#include "tests/platform/runtime/ScriptedThread.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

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
    std::array<std::atomic<bool>, workerCount> aboutToHandOver{};
    std::array<int, workerCount> handedOver{};
    std::atomic<int> callsRun = 0;
    std::atomic<int> destroyed = 0;

    for (int index = 0; index < workerCount; ++index) {
        auto *worker = new ScriptedThread(
            [&, index](ScriptedThread &self) {
                aboutToHandOver[index] = true;
                handedOver[index] = self.synchronize([&callsRun] { ++callsRun; }) ? 1 : 0;
            },
            destroyed);
        worker->start();
    }
    for (const std::atomic<bool> &asked : aboutToHandOver) {
        QVERIFY(waitWithoutEvents(asked));
    }
    // Give the workers time to queue their calls while the UI thread stays busy.
    std::this_thread::sleep_for(50ms);

    Thread::closeHandOver();
    QTRY_COMPARE(destroyed.load(), workerCount);
    // The wake-ups that the workers posted arrive now, after the close.
    QTest::qWait(20);
    QCOMPARE(handedOver, (std::array<int, workerCount>{}));

    bool laterHandedOver = true;
    auto *later = new ScriptedThread(
        [&](ScriptedThread &self) {
            laterHandedOver = self.synchronize([&callsRun] { ++callsRun; });
        },
        destroyed);
    later->start();
    QTRY_COMPARE(destroyed.load(), workerCount + 1);
    QVERIFY(!laterHandedOver);

    auto *idle = new ScriptedThread([](ScriptedThread &) {}, destroyed);
    QVERIFY(!idle->synchronize([&callsRun] { ++callsRun; }));
    delete idle;

    QTest::qWait(20);
    QCOMPARE(callsRun.load(), 0);
}

void ThreadShutdownTest::waitForAllReturnsWhenEveryRunHasEnded() {
    constexpr int workerCount = 8;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> destroyed = 0;

    for (int index = 0; index < workerCount; ++index) {
        auto *worker = new ScriptedThread(
            [&](ScriptedThread &) {
                std::unique_lock lock(mutex);
                released.wait(lock, [&release] { return release; });
            },
            destroyed);
        worker->start();
    }
    const std::jthread releaser([&] {
        std::this_thread::sleep_for(50ms);
        const std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    });

    Thread::waitForAll();
    QCOMPARE(destroyed.load(), workerCount);
}

QUORIN_TEST_MAIN(ThreadShutdownTest)
#include "ThreadShutdownTest.moc"
