/*
 * Tests sending requests from the REST panels of the main form to a loopback server whose handler
 * answers with the request's own path. Each test gets a fresh listening server and main form in
 * init. Cleanup stops the server first, so held answers go out, and waits until no worker thread
 * runs. It then destroys the form, frees the server and restores the send settings. The tests type
 * into a panel's controls found by object name and click its send toggle. They then poll the JSON
 * and raw views and the requests the server recorded. Paths under "/held/" let a test choose when
 * an answer goes, so answers can be ordered against later sends, edits and tab closes.
 */
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/AddressField.h"
#include "frames/MyThreadUnit.h"
#include "frames/RestFrameUnit.h"
#include "tests/support/ExitProbeRunUnit.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestCertificatesUnit.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace mainFormDriver;

namespace {

// The User-Agent every GET is expected to carry, compared byte for byte with the header the server
// recorded.
const QByteArray browserUserAgent =
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 Firefox/72.0";

// Answers every request with its own path; "/held/<gate>/<name>" waits until the test
// releases that gate (or the server stops); "/endless/<name>" streams its body until
// the client goes.
LoopbackResponse echoPath(const LoopbackRequest &request) {
    LoopbackResponse response = LoopbackResponse::text("body of " + request.target);
    // Splitting on '/' gives a leading empty part. For example, "/held/first/request" gives "",
    // "held", "first", "request", so the gate is "first". "/held" alone has only two parts and
    // gets no gate. "/endless/stream" has "endless" as its second part and streams.
    const QList<QByteArray> parts = request.target.split('/');
    if (parts.size() > 2 && parts[1] == "held") {
        response.gate = parts[2];
    }
    response.endless = parts.size() > 1 && parts[1] == "endless";
    return response;
}

// Must build the same text as the echo handler above, since expected views are derived from paths
// with it.
QString bodyOf(const QString &path) {
    return QStringLiteral("body of ") + path;
}

// Finds a child of the panel at that position by object name; findChild yields null when no child
// matches, and callers use the result at once, so the names must match the panel's controls.
template <typename T> T *control(int position, const char *name) {
    return restPanel(position)->findChild<T *>(QString::fromLatin1(name));
}

// Clearing first makes the typed text replace the old address rather than append to it; key clicks
// go through the field's own input handling, unlike setText.
void typeAddress(int position, const QString &address) {
    auto *edit = control<QLineEdit>(position, "restApiEdit_");
    edit->clear();
    QTest::keyClicks(edit, address);
}

// The method selector is editable, so any text can be typed, including lower case and a trailing
// blank.
void typeMethod(int position, const QString &method) {
    auto *selector = control<QComboBox>(position, "restCommandComboBox_");
    selector->lineEdit()->clear();
    QTest::keyClicks(selector->lineEdit(), method);
}

// The send button is a toggle: each click flips its checked state, and each click sends.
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
    void exitWithRequestsInFlightEndsWithCodeZero();

private:
    // Held by pointer so init can build a fresh server per test, and cleanup can stop it before
    // the form goes and free it afterwards.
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
    // The window is destroyed only after this wait, so no worker is still running when its panel
    // is freed.
    QTRY_VERIFY_WITH_TIMEOUT(Thread::runningCount() == 0, hangBoundMs);
    destroyMainForm();
    server_.reset();
    // Resets the settings here as well, because a test that changes the CA file and then fails
    // returns before its own restore.
    TMyThread::sendSettings() = HttpSettings::forSend();
}

// One GET reaches the server with the browser User-Agent, and both views show the plain body.
void SendTest::getOverHttpShowsTheBodyInBothViews() {
    typeAddress(0, server_->url(QStringLiteral("/get")));
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(restJsonText(0), QStringLiteral("body of /get"), hangBoundMs);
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
    // Pointing the send settings at the test CA's file lets the first send verify the server's
    // certificate.
    TMyThread::sendSettings().caFile = certificates.caFile();
    typeAddress(0, secure.url(QStringLiteral("/secure")));
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(restJsonText(0), QStringLiteral("body of /secure"), hangBoundMs);
    QCOMPARE(secure.requests().value(0).tlsVersion, QByteArray("TLSv1.2"));
    QCOMPARE(secure.requests().value(0).header("User-Agent"), browserUserAgent);

    // Back to the default settings, the same send must fail, and the server still counts one
    // request. So verification, not just encryption, is in force.
    TMyThread::sendSettings() = HttpSettings::forSend();
    clickSend(0);
    QTRY_VERIFY_WITH_TIMEOUT(restJsonText(0).startsWith(QStringLiteral("Error: ")), hangBoundMs);
    QCOMPARE(secure.requests().size(), 1);
}

// "GET " with a trailing blank shows the method text is not trimmed before it is compared.
void SendTest::otherMethodsSendNothingAndEmptyBothViews_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("POST") << QStringLiteral("POST");
    QTest::newRow("CUSTOM") << QStringLiteral("CUSTOM");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("unknown") << QStringLiteral("FETCH");
    QTest::newRow("GET with a blank") << QStringLiteral("GET ");
}

// The views are preset so that emptying them is visible; the method is typed after the address so
// it is the last edit.
void SendTest::otherMethodsSendNothingAndEmptyBothViews() {
    QFETCH(QString, method);
    typeAddress(0, server_->url(QStringLiteral("/never")));
    typeMethod(0, method);
    setRestViews(0, QStringLiteral("previous body"));
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(restJsonText(0), QString(), hangBoundMs);
    QCOMPARE(restRawText(0), QString());
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, hangBoundMs);
    QCOMPARE(server_->connectionCount(), 0);
}

// "POST" first and then "get" checks that the last typed text decides, and that lower-case get
// counts as GET.
void SendTest::aTypedLowerCaseGetSends() {
    typeAddress(0, server_->url(QStringLiteral("/lower")));
    typeMethod(0, QStringLiteral("POST"));
    typeMethod(0, QStringLiteral("get"));
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(restJsonText(0), QStringLiteral("body of /lower"), hangBoundMs);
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
    // Two requests reach the server, so the second click sends again rather than only resetting
    // the toggle.
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests().size(), 2, hangBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(restRawText(0), QStringLiteral("body of /twice"), hangBoundMs);
}

void SendTest::aFailureShowsItsCause() {
    const RefusingPort refusing;
    // A port of zero means no refusing port could be set up, and the test would prove nothing.
    QVERIFY(refusing.port() != 0);
    setRestViews(0, QStringLiteral("previous body"));
    typeAddress(0, refusing.url());
    clickSend(0);
    QTRY_VERIFY_WITH_TIMEOUT(restJsonText(0) != QStringLiteral("previous body"), hangBoundMs);
    QVERIFY2(restJsonText(0).startsWith(QStringLiteral("Error: ")), qPrintable(restJsonText(0)));
    // The error names the address that refused, stays on one line and is shown in the raw view
    // too.
    QVERIFY2(restJsonText(0).contains(QStringLiteral("127.0.0.1")), qPrintable(restJsonText(0)));
    QVERIFY(!restJsonText(0).contains(QLatin1Char('\n')));
    QCOMPARE(restRawText(0), restJsonText(0));

    // An empty address must also end in an error line rather than a send.
    typeAddress(0, QString());
    clickSend(0);
    QTRY_VERIFY_WITH_TIMEOUT(restJsonText(0).startsWith(QStringLiteral("Error: ")), hangBoundMs);
}

// The answer waits until the edits are made.
void SendTest::editsAfterSendingChangeNothingOfThatRequest() {
    // The gate "first" holds this answer, so the edits below are made while the request is still
    // open.
    typeAddress(0, server_->url(QStringLiteral("/held/first/request")));
    clickSend(0);
    typeAddress(0, server_->url(QStringLiteral("/second")));
    typeMethod(0, QStringLiteral("POST"));
    server_->release("first");
    QTRY_COMPARE_WITH_TIMEOUT(restJsonText(0), QStringLiteral("body of /held/first/request"),
                              hangBoundMs);
    // Only the first target was requested, so the address and method were fixed when Send was
    // clicked.
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests()[0].target, QByteArray("/held/first/request"));
}

// Every tab's request is at the server before any answer goes, and the answers go in
// the reverse order of the sends.
void SendTest::severalTabsSendingAtOnceEachGetTheirOwnBody() {
    constexpr int tabs = 5;
    addRestTabs(tabs - 1);
    const auto pathOf = [](int position) {
        return QStringLiteral("/held/tab%1/body").arg(position);
    };
    for (int position = 0; position < tabs; ++position) {
        typeAddress(position, server_->url(pathOf(position)));
        setRestViews(position, QStringLiteral("before"));
    }
    for (int position = 0; position < tabs; ++position) {
        clickSend(position);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests().size(), tabs, hangBoundMs);
    // Gates are released from the last tab down. For example, once tab 2's answer shows, tabs 0
    // and 1 must still show "before", so no answer reached a panel early or went to the wrong one.
    for (int answered = tabs - 1; answered >= 0; --answered) {
        server_->release(QStringLiteral("tab%1").arg(answered).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(restJsonText(answered), bodyOf(pathOf(answered)), hangBoundMs);
        QCOMPARE(restRawText(answered), bodyOf(pathOf(answered)));
        for (int waiting = 0; waiting < answered; ++waiting) {
            QCOMPARE(restJsonText(waiting), QStringLiteral("before"));
        }
    }
}

// Closed positions are read at the moment each tab closes, in order. So {0, 1} on five tabs first
// closes tab 0, then the tab that moved to position 1, which was tab 2. {3, 2, 1} on four tabs
// leaves only the first.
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
    // Parallel lists of each surviving panel and its path, kept in tab order so they line up with
    // positions after the closes.
    QList<TrestFrame *> panels;
    QStringList paths;
    for (int position = 0; position < tabs; ++position) {
        panels << restPanel(position);
        paths << QStringLiteral("/held/answers/tab%1").arg(position);
        typeAddress(position, server_->url(paths.last()));
        setRestViews(position, QStringLiteral("before"));
    }
    for (int position = 0; position < tabs; ++position) {
        clickSend(position);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests().size(), tabs, hangBoundMs);
    for (int position : closedPositions) {
        // Looks up the panel now at that position rather than using the position itself, because
        // earlier closes have shifted the tabs.
        const qsizetype sender = panels.indexOf(restPanel(position));
        panels.remove(sender);
        paths.remove(sender);
        closeRestTab(position);
    }
    addRestTabs(addedAfterwards);
    // All tabs share the gate "answers", so every held answer goes at once, after the closes and
    // additions.
    server_->release("answers");
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, hangBoundMs);

    // The form holds just the survivors plus the added tabs; the added ones come after the
    // survivors and must show nothing.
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
    // The held answer waits until the other send has done all it does.
    QTest::newRow("a fast GET after a slow one") << "/held/slow/older"
                                                 << "/newer"
                                                 << "GET" << bodyOf("/newer");
    // The newer send uses another method, so it sends nothing and empties the views; the older
    // held GET must not fill them when released.
    QTest::newRow("another method after a slow GET") << "/held/slow/older"
                                                     << "/never"
                                                     << "POST" << QString();
    // Here the older answer comes at once and the newer one is held, so the newer answer arrives
    // last and must stay.
    QTest::newRow("a slow GET after a fast one") << "/older"
                                                 << "/held/slow/newer"
                                                 << "GET" << bodyOf("/held/slow/newer");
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
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests().size(), 1, hangBoundMs);
    typeAddress(0, server_->url(secondPath));
    typeMethod(0, secondMethod);
    clickSend(0);
    // Only the held request is left running.
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 1, hangBoundMs);
    server_->release("slow");
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, hangBoundMs);
    QCOMPARE(restJsonText(0), shown);
    QCOMPARE(restRawText(0), shown);
    // A GET second send adds a request; any other method sends nothing, leaving only the first.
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
    // Waits until the streaming connection is open, so freeing the panel has a live transfer to
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(server_->openConnectionCount(), 1, hangBoundMs);
    if (wholeWindow) {
        destroyMainForm();
    } else {
        closeRestTab(1);
    }
    // The server's open connections dropping to zero shows the transfer stopped rather than
    // streaming on.
    QTRY_COMPARE_WITH_TIMEOUT(server_->openConnectionCount(), 0, hangBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, hangBoundMs);
    if (!wholeWindow) {
        // After tab 1 closes, positions 0 and 1 hold the former tabs 0 and 2, both preset to
        // "kept".
        for (int position : {0, 1}) {
            QCOMPARE(restJsonText(position), QStringLiteral("kept"));
            QCOMPARE(restRawText(position), QStringLiteral("kept"));
        }
    }
}

// A pasted address as long as the field holds keeps every character and is sent as
// it stands.
void SendTest::aPastedAddressIsSentWhole() {
    // The server's address with an empty path is subtracted so that the whole address is exactly
    // the field's longest text. For example, a 22-character base and a limit of 100 give a
    // 78-character path: "/long/" padded with 'a'.
    const qsizetype pathLength = AddressField::longestText - server_->url(QString()).size();
    const QString path = QStringLiteral("/long/").leftJustified(pathLength, QLatin1Char('a'));
    const QString address = server_->url(path);
    QCOMPARE(address.size(), AddressField::longestText);
    auto *edit = control<QLineEdit>(0, "restApiEdit_");
    QGuiApplication::clipboard()->setText(address);
    // Selecting all before pasting makes the clipboard text replace the field's content.
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), address);
    clickSend(0);
    QTRY_COMPARE_WITH_TIMEOUT(Thread::runningCount(), 0, hangBoundMs);
    QCOMPARE(server_->requests().value(0).target, path.toLatin1());
    QCOMPARE(restJsonText(0), bodyOf(path));
    QCOMPARE(restRawText(0), restJsonText(0));
}

// The program itself, in a process of its own: File > Exit comes once all 20 requests
// wait at the server, which never answers; the program ends with code 0 and nothing
// reaches the views. How long the end takes is measured by a benchmark.
void SendTest::exitWithRequestsInFlightEndsWithCodeZero() {
    constexpr int sends = 20;
    // Every answer waits on a gate that is never released, so all requests stay open until the
    // program exits.
    LoopbackServer silent([](const LoopbackRequest &) {
        LoopbackResponse response;
        response.gate = "never";
        return response;
    });
    const ExitProbeRun run =
        runExitProbe(QStringLiteral(QUORIN_EXIT_PROBE),
                     {silent.url(QStringLiteral("/hang")), QString::number(sends)}, silent, sends);
    // The probe must end normally with code 0 and no sanitizer report in its error output. All 20
    // requests must have reached the server, and the program must report its views empty.
    QVERIFY(run.ended);
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.code == 0, run.errors.constData());
    QVERIFY2(!run.errors.contains("Sanitizer"), run.errors.constData());
    QCOMPARE(silent.requests().size(), sends);
    QVERIFY2(run.output.contains("views empty"), run.errors.constData());
}

QUORIN_TEST_MAIN(SendTest)
#include "SendTest.moc"
