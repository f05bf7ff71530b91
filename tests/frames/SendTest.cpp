#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/AddressField.h"
#include "frames/MyThreadUnit.h"
#include "frames/RestFrameUnit.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestCertificatesUnit.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace mainFormDriver;

namespace {

const QByteArray browserUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 Firefox/72.0";

// Answers every request with its own path, after the delay a path asks for
// ("/slow/<ms>/<name>"); "/endless/<name>" streams its body until the client goes.
LoopbackResponse echoPath(const LoopbackRequest &request) {
    LoopbackResponse response = LoopbackResponse::text("body of " + request.target);
    const QList<QByteArray> parts = request.target.split('/');
    if (parts.size() > 2 && parts[1] == "slow") {
        response.delay = std::chrono::milliseconds(parts[2].toInt());
    }
    response.endless = parts.size() > 1 && parts[1] == "endless";
    return response;
}

QString bodyOf(const QString &path) {
    return QStringLiteral("body of ") + path;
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
    void eachAnswerReachesThePanelThatSent_data();
    void eachAnswerReachesThePanelThatSent();
    void theNewestSendOfAPanelWins_data();
    void theNewestSendOfAPanelWins();
    void freeingAPanelEndsItsEndlessTransfer_data();
    void freeingAPanelEndsItsEndlessTransfer();
    void aPastedAddressIsSentWhole();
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
    // A newer send ends a transfer of the tab still under way: the first goes out first.
    QTRY_COMPARE(server_->requests().size(), 1);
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

void SendTest::eachAnswerReachesThePanelThatSent_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QList<int>>("closedPositions");
    QTest::addColumn<int>("addedAfterwards");
    QTest::newRow("an earlier tab closes") << 3 << QList<int>{0} << 0;
    QTest::newRow("the sending tab closes") << 3 << QList<int>{1} << 0;
    QTest::newRow("the last tab closes") << 3 << QList<int>{2} << 0;
    QTest::newRow("two earlier tabs close") << 5 << QList<int>{0, 1} << 0;
    QTest::newRow("all but the first close") << 4 << QList<int>{3, 2, 1} << 0;
    QTest::newRow("a tab added after a close") << 3 << QList<int>{0} << 1;
    QTest::newRow("tabs added after closing the last") << 3 << QList<int>{2, 1} << 2;
    QTest::newRow("twenty tabs, five closed") << 20 << QList<int>{0, 3, 7, 10, 14} << 3;
}

// Every tab sends; while the answers are on their way tabs close and others are
// added. Each remaining tab shows its own answer, and a new tab shows none.
void SendTest::eachAnswerReachesThePanelThatSent() {
    QFETCH(int, tabs);
    QFETCH(QList<int>, closedPositions);
    QFETCH(int, addedAfterwards);
    addRestTabs(tabs - 1);
    QList<TrestFrame *> panels;
    QStringList paths;
    for (int position = 0; position < tabs; ++position) {
        panels << restPanel(position);
        paths << QStringLiteral("/slow/500/tab%1").arg(position);
        typeAddress(position, server_->url(paths.last()));
        setRestViews(position, QStringLiteral("before"));
    }
    for (int position = 0; position < tabs; ++position) {
        clickSend(position);
    }
    QTRY_COMPARE(server_->requests().size(), tabs);
    for (int position : closedPositions) {
        const qsizetype sender = panels.indexOf(restPanel(position));
        panels.remove(sender);
        paths.remove(sender);
        closeRestTab(position);
    }
    addRestTabs(addedAfterwards);
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, 10000);

    QCOMPARE(mainForm->restSection().frames().size(), panels.size() + addedAfterwards);
    for (int position = 0; position < panels.size(); ++position) {
        QCOMPARE(restPanel(position), panels[position]);
        QCOMPARE(restJsonText(position), bodyOf(paths[position]));
        QCOMPARE(restRawText(position), bodyOf(paths[position]));
    }
    for (qsizetype added = panels.size(); added < panels.size() + addedAfterwards; ++added) {
        QCOMPARE(restJsonText(int(added)), QString());
        QCOMPARE(restRawText(int(added)), QString());
    }
}

void SendTest::theNewestSendOfAPanelWins_data() {
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<QString>("secondPath");
    QTest::addColumn<QString>("secondMethod");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a fast GET after a slow one") << "/slow/400/older"
                                                 << "/newer"
                                                 << "GET" << bodyOf("/newer");
    QTest::newRow("another method after a slow GET") << "/slow/400/older"
                                                     << "/never"
                                                     << "POST" << QString();
    QTest::newRow("a slow GET after a fast one") << "/older"
                                                 << "/slow/300/newer"
                                                 << "GET" << bodyOf("/slow/300/newer");
}

// The answer to the later send stays, whichever of the two arrives last.
void SendTest::theNewestSendOfAPanelWins() {
    QFETCH(QString, firstPath);
    QFETCH(QString, secondPath);
    QFETCH(QString, secondMethod);
    QFETCH(QString, shown);
    setRestViews(0, QStringLiteral("before"));
    typeAddress(0, server_->url(firstPath));
    clickSend(0);
    QTRY_COMPARE(server_->requests().size(), 1);
    typeAddress(0, server_->url(secondPath));
    typeMethod(0, secondMethod);
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, 10000);
    QCOMPARE(restJsonText(0), shown);
    QCOMPARE(restRawText(0), shown);
    QCOMPARE(server_->requests().size(), secondMethod == QStringLiteral("GET") ? 2 : 1);
}

void SendTest::freeingAPanelEndsItsEndlessTransfer_data() {
    QTest::addColumn<bool>("wholeWindow");
    QTest::newRow("its tab closes") << false;
    QTest::newRow("the window goes") << true;
}

// An answer without end streams until its panel goes; then the transfer stops at
// once and nothing reaches any view.
void SendTest::freeingAPanelEndsItsEndlessTransfer() {
    QFETCH(bool, wholeWindow);
    addRestTabs(2);
    setRestViews(0, QStringLiteral("kept"));
    setRestViews(2, QStringLiteral("kept"));
    typeAddress(1, server_->url(QStringLiteral("/endless/stream")));
    clickSend(1);
    QTRY_COMPARE(server_->openConnectionCount(), 1);
    if (wholeWindow) {
        destroyMainForm();
    } else {
        closeRestTab(1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server_->openConnectionCount(), 0, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, 1000);
    if (!wholeWindow) {
        for (int position : {0, 1}) {
            QCOMPARE(restJsonText(position), QStringLiteral("kept"));
            QCOMPARE(restRawText(position), QStringLiteral("kept"));
        }
    }
}

// A pasted address as long as the field holds keeps every character and is sent as
// it stands.
void SendTest::aPastedAddressIsSentWhole() {
    const qsizetype pathLength = AddressField::longestText - server_->url(QString()).size();
    const QString path = QStringLiteral("/long/").leftJustified(pathLength, QLatin1Char('a'));
    const QString address = server_->url(path);
    QCOMPARE(address.size(), AddressField::longestText);
    auto *edit = control<QLineEdit>(0, "restApiEdit_");
    QGuiApplication::clipboard()->setText(address);
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), address);
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, 10000);
    QCOMPARE(server_->requests().value(0).target, path.toLatin1());
    QCOMPARE(restJsonText(0), bodyOf(path));
    QCOMPARE(restRawText(0), restJsonText(0));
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
