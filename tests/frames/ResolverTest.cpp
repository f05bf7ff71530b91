#include "tests/support/TestSupport.h"

#include <QProcess>

namespace {

// Far beyond what closing and exiting take, far below what the name server's silence
// would hold a lookup that is waited for (minutes).
constexpr int hangBoundMs = 20000;

} // namespace

class ResolverTest : public QuorinTest {
    Q_OBJECT
private slots:
    void waitingForANameHoldsNeitherTheWindowNorTheExit_data();
    void waitingForANameHoldsNeitherTheWindowNorTheExit();
};

void ResolverTest::waitingForANameHoldsNeitherTheWindowNorTheExit_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("step");
    QTest::newRow("closing a tab whose Save waits for its name")
        << QStringLiteral("close-save") << QByteArray("tab closed");
    QTest::newRow("File > Exit with four Sends waiting for their names")
        << QStringLiteral("exit-sends") << QByteArray("ended");
}

// The program runs in a namespace of its own where a name server never answers; the
// step comes once the names have been asked, and the program must end with code 0.
void ResolverTest::waitingForANameHoldsNeitherTheWindowNorTheExit() {
    QFETCH(QString, scenario);
    QFETCH(QByteArray, step);
    QProcess program;
    program.setProgram(QStringLiteral(QUORIN_RESOLVER_PROBE));
    program.setArguments({scenario});
    program.start();
    const bool finished = program.waitForFinished(hangBoundMs);
    if (!finished) {
        program.kill();
        program.waitForFinished();
    }
    const QByteArray errors = program.readAllStandardError();
    const QByteArray output = program.readAllStandardOutput();
    QVERIFY2(finished, (output + errors).constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("report:"), errors.constData());
    QVERIFY2(output.contains(step), output.constData());
    QVERIFY2(output.contains("ended"), output.constData());
}

QUORIN_TEST_MAIN(ResolverTest)
#include "ResolverTest.moc"
