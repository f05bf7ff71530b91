#include "app/ProgramUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/runtime/Thread.h"
#include "tests/support/CodedBodyUnit.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace mainFormDriver;

namespace {

// The two roads a body reaches the window by: "Send" into both views, on a worker;
// "Save" into the "Raw" view, on the UI thread.
enum class Road { Send, Save };

void clickToggle(const char *name) {
    QTest::mouseClick(restPanel(0)->findChild<QPushButton *>(QString::fromLatin1(name)),
                      Qt::LeftButton);
}

// Takes the address by the road and returns the text the road's view shows after it.
QString fetchBy(Road road, const QString &address) {
    if (road == Road::Save) {
        TrestFrame::setSaveAddress(address);
        clickToggle("ToggleBox4");
        return restRawText(0);
    }
    auto *edit = restPanel(0)->findChild<QLineEdit *>(QStringLiteral("restApiEdit_"));
    edit->clear();
    QTest::keyClicks(edit, address);
    clickToggle("sendToggleBox_");
    if (!QTest::qWaitFor([] { return Thread::runningCount() == 0; }, 10000)) {
        return QStringLiteral("(no answer)");
    }
    return restJsonText(0);
}

} // namespace

Q_DECLARE_METATYPE(Road)

// A server may send a body in a content coding no request asked for: both roads show
// the decoded text, and a coding that cannot be undone as a one-line error naming it.
class CodedBodyTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void codedBodiesShowAsText_data();
    void codedBodiesShowAsText();

private:
    QString originalSaveAddress_;
};

void CodedBodyTest::init() {
    QuorinTest::init();
    originalSaveAddress_ = TrestFrame::saveAddress();
    QVERIFY(showNewMainForm());
}

void CodedBodyTest::cleanup() {
    QTRY_VERIFY_WITH_TIMEOUT(Thread::runningCount() == 0, 10000);
    destroyMainForm();
    TrestFrame::setSaveAddress(originalSaveAddress_);
}

void CodedBodyTest::codedBodiesShowAsText_data() {
    QTest::addColumn<Road>("road");
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<bool>("decodable");

    const QList<QPair<QByteArray, bool>> codings = {{"gzip", true},     {"deflate", true},
                                                    {"br", true},       {"zstd", true},
                                                    {"br, gzip", true}, {"x-bogus", false}};
    for (const auto &[coding, decodable] : codings) {
        for (const Road road : {Road::Send, Road::Save}) {
            const char *roadName = road == Road::Send ? "Send" : "Save";
            QTest::addRow("%s, %s", coding.constData(), roadName) << road << coding << decodable;
        }
    }
}

void CodedBodyTest::codedBodiesShowAsText() {
    QFETCH(Road, road);
    QFETCH(QByteArray, coding);
    QFETCH(bool, decodable);
    const QString text = QStringLiteral("{\"gr\u00fc\u00dfe\": \"\u20ac \u2013 coded\"}");
    const QByteArray coded = decodable ? codedBody::encode(coding, text.toUtf8()) : text.toUtf8();
    QVERIFY(!coded.isEmpty());
    LoopbackServer server([&](const LoopbackRequest &) {
        LoopbackResponse response =
            LoopbackResponse::text(coded, "application/json; charset=utf-8");
        response.headers.append({"Content-Encoding", coding});
        return response;
    });
    setRestViews(0, QStringLiteral("before"));

    const QString error = QStringLiteral("The response's content coding \"%1\" could not be "
                                         "decoded: ")
                              .arg(QString::fromLatin1(coding));
    if (!decodable && road == Road::Save) {
        // The report the fetch makes, which the test base turns into this warning.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^Unexpected error report \\[quorin\\]: ") +
                               QRegularExpression::escape(error)));
    }
    const QString shown = fetchBy(road, server.url(QStringLiteral("/coded")));

    if (decodable) {
        QCOMPARE(shown, text);
    } else if (road == Road::Send) {
        QVERIFY2(shown.startsWith(QStringLiteral("Error: ") + error), qPrintable(shown));
        QVERIFY(!shown.contains(QLatin1Char('\n')));
    } else {
        QCOMPARE(shown, QStringLiteral("before"));
    }
    const QList<LoopbackRequest> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Accept-Encoding"), QByteArray());
}

QUORIN_TEST_MAIN(CodedBodyTest)
#include "CodedBodyTest.moc"
