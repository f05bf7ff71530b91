#include "platform/http/HttpClient.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// The shared bound against hangs is far beyond what closing and exiting take, and far
// below the two and a half minutes that the name server's silence holds a lookup that
// is waited for.
static_assert(hangBoundMs < 150000);
// The burst waits for a thousand lookups to start, one after another.
constexpr int burstBoundMs = 120000;

// Runs the probe to its end, or kills it after the bound; its output, standard error
// last.
struct ProbeRun {
    ProbeRun(const QString &scenario, int boundMs) {
        QProcess program;
        program.setProgram(QStringLiteral(QUORIN_RESOLVER_PROBE));
        program.setArguments({scenario});
        program.start();
        finished = program.waitForFinished(boundMs);
        if (!finished) {
            program.kill();
            program.waitForFinished();
        }
        errors = program.readAllStandardError();
        output = program.readAllStandardOutput();
        endedWell = program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0 &&
                    !errors.contains("Sanitizer") && !errors.contains("report:");
    }

    bool finished = false;
    bool endedWell = false;
    QByteArray output;
    QByteArray errors;
    QByteArray all() const { return output + errors; }
};

} // namespace

class ResolverTest : public QuorinTest {
    Q_OBJECT
private slots:
    void waitingForANameHoldsNeitherTheWindowNorTheExit_data();
    void waitingForANameHoldsNeitherTheWindowNorTheExit();
    void aBurstOfSendsToNamesThatNeverAnswerStaysBounded();
};

void ResolverTest::waitingForANameHoldsNeitherTheWindowNorTheExit_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("step");
    QTest::newRow("closing a tab whose Save waits for its name")
        << QStringLiteral("close-save") << QByteArray("tab closed");
    QTest::newRow("File > Exit with four Sends waiting for their names")
        << QStringLiteral("exit-sends") << QByteArray("ended");
    QTest::newRow("lookups left behind end once the name server answers")
        << QStringLiteral("abandon-sends") << QByteArray("lookups ended");
}

// The program runs in a namespace of its own where a name server never answers; the
// step comes once the names have been asked, and the program must end with code 0.
void ResolverTest::waitingForANameHoldsNeitherTheWindowNorTheExit() {
    QFETCH(QString, scenario);
    QFETCH(QByteArray, step);
    const ProbeRun run(scenario, hangBoundMs);
    QVERIFY2(run.finished, run.all().constData());
    QVERIFY2(run.endedWell, run.all().constData());
    QVERIFY2(run.output.contains(step), run.all().constData());
    QVERIFY2(run.output.contains("ended"), run.all().constData());
}

// Each click leaves the lookup of the click before to wait on its own thread: the
// threads stay bounded, a send past the bound fails with its line, and the program
// goes on to its exit.
void ResolverTest::aBurstOfSendsToNamesThatNeverAnswerStaysBounded() {
    const ProbeRun run(QStringLiteral("burst-sends"), burstBoundMs);
    QVERIFY2(run.finished, run.all().constData());
    QVERIFY2(run.endedWell, run.all().constData());
    const QRegularExpressionMatch burst =
        QRegularExpression(QStringLiteral("burst: 1100 clicks, (\\d+) failed, most threads (\\d+)"))
            .match(QString::fromLatin1(run.output));
    QVERIFY2(burst.hasMatch(), run.all().constData());
    QVERIFY2(burst.captured(1).toInt() > 0, run.all().constData());
    // The worker of the newest click and the one still ending may come on top.
    QVERIFY2(burst.captured(2).toInt() <= HttpClient::maxProcessThreads + 2, run.all().constData());
}

QUORIN_TEST_MAIN(ResolverTest)
#include "ResolverTest.moc"
