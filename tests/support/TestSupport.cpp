/*
 * Pins what every test draws with and makes stray warnings fail it: fixTestEnvironment sets the
 * environment before the application exists, runQuorinTest turns error reports into warnings and
 * runs the class, and init, run before each test function, fails the test on those warnings.
 */
#include "tests/support/TestSupport.h"

#include "platform/runtime/ErrorReport.h"

#include <QRegularExpression>

void QuorinTest::init() {
    // The last alternative matches the warning that runQuorinTest's presenter writes.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^QObject::connect|^QMetaObject::connectSlotsByName|No such (slot|signal)"
                       "|^Unexpected error report")));
}

void fixTestEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("FONTCONFIG_FILE", QUORIN_TEST_FONTCONFIG);
    for (const char *changesWhatIsDrawn :
         {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_ENABLE_HIGHDPI_SCALING",
          "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI",
          "QT_FONT_DPI", "FONTCONFIG_SYSROOT"}) {
        qunsetenv(changesWhatIsDrawn);
    }
}

int runQuorinTest(QObject &test, int argc, char **argv) {
    ErrorReport::setPresenter([](const QString &caption, const QString &text) {
        // A warning in place of a dialog, so nothing blocks a headless run.
        qWarning("Unexpected error report [%s]: %s", qPrintable(caption), qPrintable(text));
    });
    return QTest::qExec(&test, argc, argv);
}
