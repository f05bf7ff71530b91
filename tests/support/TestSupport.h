#pragma once

#include "platform/runtime/Application.h"

#include <QObject>
#include <QTest>

#include <chrono>

// How long a test waits for an event before it takes the wait for a hang. Tests wait
// for events, never for time: this bound is only there so that a fault fails the test
// instead of stalling it, and it is far above anything a loaded machine needs.
inline constexpr std::chrono::milliseconds hangBound = std::chrono::minutes(1);
inline constexpr int hangBoundMs = int(hangBound.count());

// Base of every test class. Before each test function it makes Qt's warnings about
// connections that could not be made (a layout binding a handler that does not
// exist, say) and unexpected error reports fail the test.
class QuorinTest : public QObject {
    Q_OBJECT
protected slots:
    void init();
};

// Sets what a test draws with, whatever the environment it was started in holds: the
// headless platform with no theme of the desktop's, a scale of 1 and the test fonts
// only. Processes that a test starts inherit the same.
void fixTestEnvironment();

// Runs a test class in a headless application with a scripted error report.
int runQuorinTest(QObject &test, int argc, char **argv);

#define QUORIN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char **argv) {                                                              \
        fixTestEnvironment();                                                                      \
        Application application(argc, argv);                                                       \
        TestClass test;                                                                            \
        return runQuorinTest(test, argc, argv);                                                    \
    }
