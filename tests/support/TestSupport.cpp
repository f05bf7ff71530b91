#include "tests/support/TestSupport.h"

#include "platform/runtime/ErrorReport.h"

#include <QRegularExpression>

void QuorinTest::init() {
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^QObject::connect|^QMetaObject::connectSlotsByName|No such (slot|signal)"
                       "|^Unexpected error report")));
}

int runQuorinTest(QObject &test, int argc, char **argv) {
    ErrorReport::setPresenter([](const QString &caption, const QString &text) {
        qWarning("Unexpected error report [%s]: %s", qPrintable(caption), qPrintable(text));
    });
    return QTest::qExec(&test, argc, argv);
}
