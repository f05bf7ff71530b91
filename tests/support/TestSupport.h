#pragma once

#include "platform/runtime/Application.h"

#include <QObject>
#include <QTest>

// Base of every test class. Before each test function it makes Qt's warnings about
// connections that could not be made (a layout binding a handler that does not
// exist, say) and unexpected error reports fail the test.
class QuorinTest : public QObject {
    Q_OBJECT
protected slots:
    void init();
};

// Runs a test class in a headless application with a scripted error report.
int runQuorinTest(QObject &test, int argc, char **argv);

#define QUORIN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char **argv) {                                                              \
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()                            \
                                       ? QByteArray("offscreen")                                   \
                                       : qgetenv("QT_QPA_PLATFORM"));                              \
        Application application(argc, argv);                                                       \
        TestClass test;                                                                            \
        return runQuorinTest(test, argc, argv);                                                    \
    }
