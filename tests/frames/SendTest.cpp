#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/MyThreadUnit.h"
#include "frames/RestFrameUnit.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestCertificatesUnit.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace mainFormDriver;

namespace {

const QByteArray browserUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 Firefox/72.0";

// Answers every request with its own path, after the delay a path asks for
// ("/slow/<ms>/<name>").
LoopbackResponse echoPath(const LoopbackRequest &request) {
    LoopbackResponse response = LoopbackResponse::text("body of " + request.target);
    const QList<QByteArray> parts = request.target.split('/');
    if (parts.size() > 2 && parts[1] == "slow") {
        response.delay = std::chrono::milliseconds(parts[2].toInt());
    }
    return response;
}

template <typename T> T *control(int position, const char *name) {
    return restPanel(position)->findChild<T *>(QString::fromLatin1(name));
}

void typeAddress(int position, const QString &address) {
    auto *edit = control<QLineEdit>(position, "restApiEdit_");
    edit->clear();
    QTest::keyClicks(edit, address);
}

void typeMethod(int position, const QString &method) {
    auto *selector = control<QComboBox>(position, "restCommandComboBox_");
    selector->lineEdit()->clear();
    QTest::keyClicks(selector->lineEdit(), method);
}

void clickSend(int position) {
    QTest::mouseClick(control<QPushButton>(position, "sendToggleBox_"), Qt::LeftButton);
}

} // namespace

class SendTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void getOverHttpShowsTheBodyInBothViews();
    void getOverHttpsSpeaksTls12AndVerifiesTheServer();
    void otherMethodsSendNothingAndEmptyBothViews_data();
    void otherMethodsSendNothingAndEmptyBothViews();
    void aTypedLowerCaseGetSends();
    void everyClickSendsOnce();
    void aFailureShowsItsCause();
    void editsAfterSendingChangeNothingOfThatRequest();
    void severalTabsSendingAtOnceEachGetTheirOwnBody();
    void aResponseFollowsItsPositionAndIsDroppedWhenItVanished();
    void exitWithRequestsInFlightEndsAtOnceWithCodeZero();

private:
    std::unique_ptr<LoopbackServer> server_;
};

void SendTest::init() {
    QuorinTest::init();
    server_ = std::make_unique<LoopbackServer>(echoPath);
    QVERIFY2(server_->isListening(), qPrintable(server_->errorString()));
    QVERIFY(mainFormDriver::showNewMainForm());
}

void SendTest::cleanup() {
    // Let every worker of the test hand its answer over before the window goes.
    server_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(Thread::runningCount() == 0, 10000);
    destroyMainForm();
    server_.reset();
    TMyThread::sendSettings() = HttpSettings::forSend();
}

void SendTest::getOverHttpShowsTheBodyInBothViews() {
    typeAddress(0, server_->url(QStringLiteral("/get")));
    clickSend(0);
    QTRY_COMPARE(restJsonText(0), QStringLiteral("body of /get"));
    QCOMPARE(restRawText(0), QStringLiteral("body of /get"));
    const QList<LoopbackRequest> requests = server_->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].header("User-Agent"), browserUserAgent);
}

void SendTest::getOverHttpsSpeaksTls12AndVerifiesTheServer() {
    const TestCertificates certificates;
    QVERIFY2(certificates.ok(), qPrintable(certificates.error()));
    LoopbackServer secure(echoPath, TestCertificates::tls(certificates.trusted()));
    QVERIFY(secure.isListening());
    TMyThread::sendSettings().caFile = certificates.caFile();
    typeAddress(0, secure.url(QStringLiteral("/secure")));
    clickSend(0);
    QTRY_COMPARE(restJsonText(0), QStringLiteral("body of /secure"));
    QCOMPARE(secure.requests().value(0).tlsVersion, QByteArray("TLSv1.2"));
    QCOMPARE(secure.requests().value(0).header("User-Agent"), browserUserAgent);

    TMyThread::sendSettings() = HttpSettings::forSend();
    clickSend(0);
    QTRY_VERIFY(restJsonText(0).startsWith(QStringLiteral("Error: ")));
    QCOMPARE(secure.requests().size(), 1);
}

void SendTest::otherMethodsSendNothingAndEmptyBothViews_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("POST") << QStringLiteral("POST");
    QTest::newRow("CUSTOM") << QStringLiteral("CUSTOM");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("unknown") << QStringLiteral("FETCH");
    QTest::newRow("GET with a blank") << QStringLiteral("GET ");
}

void SendTest::otherMethodsSendNothingAndEmptyBothViews() {
    QFETCH(QString, method);
    typeAddress(0, server_->url(QStringLiteral("/never")));
    typeMethod(0, method);
    setRestViews(0, QStringLiteral("previous body"));
    clickSend(0);
    QTRY_COMPARE(restJsonText(0), QString());
    QCOMPARE(restRawText(0), QString());
    QTRY_COMPARE(Thread::runningCount(), 0);
    QCOMPARE(server_->connectionCount(), 0);
}

void SendTest::aTypedLowerCaseGetSends() {
    typeAddress(0, server_->url(QStringLiteral("/lower")));
    typeMethod(0, QStringLiteral("POST"));
    typeMethod(0, QStringLiteral("get"));
    clickSend(0);
    QTRY_COMPARE(restJsonText(0), QStringLiteral("body of /lower"));
}

void SendTest::everyClickSendsOnce() {
    typeAddress(0, server_->url(QStringLiteral("/twice")));
    auto *send = control<QPushButton>(0, "sendToggleBox_");
    QVERIFY(send->isChecked());
    clickSend(0);
    QVERIFY(!send->isChecked());
    clickSend(0);
    QVERIFY(send->isChecked());
    QTRY_COMPARE(server_->requests().size(), 2);
    QTRY_COMPARE(restRawText(0), QStringLiteral("body of /twice"));
}

void SendTest::aFailureShowsItsCause() {
    quint16 closedPort = 0;
    {
        LoopbackServer gone(echoPath);
        closedPort = gone.port();
    }
    setRestViews(0, QStringLiteral("previous body"));
    typeAddress(0, QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    clickSend(0);
    QTRY_VERIFY(restJsonText(0) != QStringLiteral("previous body"));
    QVERIFY2(restJsonText(0).startsWith(QStringLiteral("Error: ")), qPrintable(restJsonText(0)));
    QVERIFY2(restJsonText(0).contains(QStringLiteral("127.0.0.1")), qPrintable(restJsonText(0)));
    QVERIFY(!restJsonText(0).contains(QLatin1Char('\n')));
    QCOMPARE(restRawText(0), restJsonText(0));

    typeAddress(0, QString());
    clickSend(0);
    QTRY_VERIFY(restJsonText(0).startsWith(QStringLiteral("Error: ")));
}

void SendTest::editsAfterSendingChangeNothingOfThatRequest() {
    typeAddress(0, server_->url(QStringLiteral("/slow/300/first")));
    clickSend(0);
    typeAddress(0, server_->url(QStringLiteral("/second")));
    typeMethod(0, QStringLiteral("POST"));
    QTRY_COMPARE(restJsonText(0), QStringLiteral("body of /slow/300/first"));
    QCOMPARE(server_->requests().size(), 1);
}

void SendTest::severalTabsSendingAtOnceEachGetTheirOwnBody() {
    addRestTabs(4);
    for (int position = 0; position < 5; ++position) {
        typeAddress(
            position,
            server_->url(QStringLiteral("/slow/%1/tab%2").arg((5 - position) * 40).arg(position)));
    }
    for (int position = 0; position < 5; ++position) {
        clickSend(position);
    }
    for (int position = 0; position < 5; ++position) {
        const QString expected =
            QStringLiteral("body of /slow/%1/tab%2").arg((5 - position) * 40).arg(position);
        QTRY_COMPARE(restJsonText(position), expected);
        QCOMPARE(restRawText(position), expected);
    }
}

void SendTest::aResponseFollowsItsPositionAndIsDroppedWhenItVanished() {
    addRestTabs(2);
    typeAddress(1, server_->url(QStringLiteral("/slow/400/from-b")));
    typeAddress(2, server_->url(QStringLiteral("/slow/400/from-c")));
    setRestViews(1, QStringLiteral("B before"));
    clickSend(1);
    clickSend(2);
    QTRY_COMPARE(server_->requests().size(), 2);
    // A closes: C moves to position 1 and gets B's answer; C's own position is gone.
    TrestFrame *b = restPanel(1);
    TrestFrame *c = restPanel(2);
    closeRestTab(0);
    QCOMPARE(restPanel(0), b);
    QCOMPARE(restPanel(1), c);
    QTRY_COMPARE(Thread::runningCount(), 0);
    QCOMPARE(restJsonText(1), QStringLiteral("body of /slow/400/from-b"));
    QCOMPARE(restJsonText(0), QStringLiteral("B before"));
}

void SendTest::exitWithRequestsInFlightEndsAtOnceWithCodeZero() {
    LoopbackServer silent([](const LoopbackRequest &) {
        LoopbackResponse response;
        response.delay = std::chrono::minutes(5);
        return response;
    });
    QProcess program;
    program.setProgram(QStringLiteral(QUORIN_EXIT_PROBE));
    program.setArguments({silent.url(QStringLiteral("/hang")), QStringLiteral("20")});
    program.start();
    QVERIFY(program.waitForFinished(60000));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
    QCOMPARE(silent.requests().size(), 20);
    QVERIFY2(program.readAllStandardOutput().contains("views empty"), errors.constData());
}

QUORIN_TEST_MAIN(SendTest)
#include "SendTest.moc"
