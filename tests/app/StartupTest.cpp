/*
 * Checks the program's start in three ways. The main form is made with its title and the
 * application's name. Triggering the action named MenuItem12 hides the form. Qt's command-line
 * options leave the window as it is. That last check runs a separate probe program once without
 * arguments and once with each row's arguments, and requires both runs to print the same text.
 */
#include "app/AppDelegateUnit.h"
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>

class StartupTest : public QuorinTest {
    Q_OBJECT
private slots:
    void mainFormHoldsTheWindow();
    void exitClosesTheWindow();
    void commandLineOptionsChangeNothing_data();
    void commandLineOptionsChangeNothing();
};

namespace {

// What the program, started with the arguments, shows of its window; see the probe.
QByteArray shownWith(const QStringList &arguments) {
    // Waits up to 60 seconds. A timeout or a non-zero exit code yields "failed: " and the standard
    // error, so the comparison in the test fails showing why, not on empty output.
    QProcess program;
    program.start(QStringLiteral(QUORIN_ARGUMENTS_PROBE), arguments);
    if (!program.waitForFinished(60000) || program.exitCode() != 0) {
        return "failed: " + program.readAllStandardError();
    }
    return program.readAllStandardOutput();
}

} // namespace

void StartupTest::mainFormHoldsTheWindow() {
    createMainForm();
    QVERIFY(mainForm != nullptr);
    QCOMPARE(mainForm->windowTitle(), QStringLiteral("Quorin"));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("quorin"));
    destroyMainForm();
    QVERIFY(mainForm == nullptr);
}

void StartupTest::exitClosesTheWindow() {
    QVERIFY(mainFormDriver::showNewMainForm());
    // The action is looked up by its object name among the form's children; the test only requires
    // that triggering it leaves the form hidden.
    auto *exit = mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"));
    QVERIFY(exit != nullptr);
    exit->trigger();
    QVERIFY(!mainForm->isVisible());
    destroyMainForm();
}

void StartupTest::commandLineOptionsChangeNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("mirrored layout") << QStringList{QStringLiteral("-reverse")};
    QTest::newRow("window geometry")
        << QStringList{QStringLiteral("-qwindowgeometry"), QStringLiteral("100x100+0+0")};
    QTest::newRow("window title") << QStringList{QStringLiteral("-qwindowtitle"),
                                                 QStringLiteral("X")};
    QTest::newRow("style") << QStringList{QStringLiteral("-style"), QStringLiteral("windows")};
    QTest::newRow("all, and a word of our own")
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("-qwindowtitle"),
                       QStringLiteral("X"), QStringLiteral("anything")};
}

void StartupTest::commandLineOptionsChangeNothing() {
    QFETCH(QStringList, arguments);
    // The plain run is checked against fixed text first, so two runs that went wrong in the same
    // way cannot pass the comparison below.
    const QByteArray plain = shownWith({});
    QVERIFY2(plain.startsWith("direction ltr, title Quorin, size 1316x856,"), plain.constData());
    // The environment that the test main fixed reaches the program it starts.
    QVERIFY2(plain.contains(", platform offscreen, scale 1, font DejaVu Sans 12px,"),
             plain.constData());
    QVERIFY2(plain.endsWith("arguments 1\n"), plain.constData());
    // Every row, the one with a word of the program's own included, must print exactly what the
    // plain run printed, down to the argument count.
    QCOMPARE(shownWith(arguments), plain);
}

QUORIN_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
