#include "app/AppInterfaceUnit.h"
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "platform/FrameUnit.h"
#include "platform/ImageButtonUnit.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>

namespace {

QWidget *view(int position, const char *name) {
    return mainForm->restSection().frames()[position]->findChild<QWidget *>(
        QString::fromLatin1(name));
}

QString jsonText(int position) {
    return view(position, "jsonMemo_")->property("plainText").toString();
}
QString rawText(int position) {
    return view(position, "rawMemo_")->property("plainText").toString();
}

void setViews(int position, const QString &text) {
    view(position, "jsonMemo_")->setProperty("plainText", text);
    view(position, "rawMemo_")->setProperty("plainText", text);
}

void addRestTabs(int count) {
    for (int i = 0; i < count; ++i) {
        QTest::mouseClick(mainForm->restSection().controls().addButton, Qt::LeftButton);
    }
}

void closeRestTab(int position) {
    QTest::mouseClick(mainForm->restSection().removeButtons()[static_cast<size_t>(position)],
                      Qt::LeftButton);
}

} // namespace

class DeliveryTest : public QuorinTest {
    Q_OBJECT
public slots:
    void recordRawTextWhenJsonChanges() { rawTextsSeenFromJson_ << rawText(0); }

private:
    QStringList rawTextsSeenFromJson_;

private slots:
    void init();
    void cleanup();

    void textReachesBothViewsOfThePanelAtThePosition_data();
    void textReachesBothViewsOfThePanelAtThePosition();
    void jsonViewIsWrittenBeforeRawView();
    void positionOutsideThePanelListIsDropped_data();
    void positionOutsideThePanelListIsDropped();
    void aCloseShiftsTheResponseToTheNewHolderOfThePosition();
    void aVanishedPositionDropsTheResponse();
    void theLaterOfTwoDeliveriesWins();
    void interfaceAndClassOperationDeliverAlike();
    void appHookChangesNothing();
};

void DeliveryTest::init() {
    QuorinTest::init();
    createMainForm();
    mainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainForm));
}

void DeliveryTest::cleanup() {
    destroyMainForm();
}

void DeliveryTest::textReachesBothViewsOfThePanelAtThePosition_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("json") << QStringLiteral("{\"origin\": \"127.0.0.1\"}");
    QTest::newRow("several lines") << QStringLiteral("line one\nline two\n\nline four");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße, 世界 ✓");
    QTest::newRow("empty") << QString();
}

void DeliveryTest::textReachesBothViewsOfThePanelAtThePosition() {
    QFETCH(QString, text);
    addRestTabs(2);
    for (int position : {0, 1, 2}) {
        setViews(position, QStringLiteral("before"));
    }
    TAppInterface::classSetRestResponse(1, text);
    QCOMPARE(jsonText(1), text);
    QCOMPARE(rawText(1), text);
    for (int other : {0, 2}) {
        QCOMPARE(jsonText(other), QStringLiteral("before"));
        QCOMPARE(rawText(other), QStringLiteral("before"));
    }
}

void DeliveryTest::jsonViewIsWrittenBeforeRawView() {
    setViews(0, QStringLiteral("old"));
    QObject::connect(view(0, "jsonMemo_"), SIGNAL(textChanged()), this,
                     SLOT(recordRawTextWhenJsonChanges()));
    TAppInterface::classSetRestResponse(0, QStringLiteral("new"));
    QCOMPARE(rawTextsSeenFromJson_, QStringList{QStringLiteral("old")});
    QCOMPARE(rawText(0), QStringLiteral("new"));
}

void DeliveryTest::positionOutsideThePanelListIsDropped_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("below zero") << -1;
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far past the end") << 19;
    QTest::newRow("close tag range") << 100;
}

void DeliveryTest::positionOutsideThePanelListIsDropped() {
    QFETCH(int, position);
    addRestTabs(1);
    setViews(0, QStringLiteral("zero"));
    setViews(1, QStringLiteral("one"));
    TAppInterface::classSetRestResponse(position, QStringLiteral("lost"));
    QCOMPARE(jsonText(0), QStringLiteral("zero"));
    QCOMPARE(rawText(1), QStringLiteral("one"));
}

void DeliveryTest::aCloseShiftsTheResponseToTheNewHolderOfThePosition() {
    addRestTabs(2);
    const QString c = mainForm->restSection().frames()[2]->objectName();
    setViews(1, QStringLiteral("B keeps this"));
    closeRestTab(0);
    TAppInterface::classSetRestResponse(1, QStringLiteral("for position one"));
    QCOMPARE(mainForm->restSection().frames()[1]->objectName(), c);
    QCOMPARE(jsonText(1), QStringLiteral("for position one"));
    QCOMPARE(jsonText(0), QStringLiteral("B keeps this"));
}

void DeliveryTest::aVanishedPositionDropsTheResponse() {
    addRestTabs(1);
    setViews(0, QStringLiteral("kept"));
    closeRestTab(1);
    TAppInterface::classSetRestResponse(1, QStringLiteral("lost"));
    QCOMPARE(jsonText(0), QStringLiteral("kept"));
    QCOMPARE(rawText(0), QStringLiteral("kept"));
}

void DeliveryTest::theLaterOfTwoDeliveriesWins() {
    TAppInterface::classSetRestResponse(0, QStringLiteral("first"));
    TAppInterface::classSetRestResponse(0, QStringLiteral("second"));
    QCOMPARE(jsonText(0), QStringLiteral("second"));
    QCOMPARE(rawText(0), QStringLiteral("second"));
}

void DeliveryTest::interfaceAndClassOperationDeliverAlike() {
    TAppInterface object;
    IAppInterface &entry = object;
    entry.setRestResponse(0, QStringLiteral("through the interface"));
    QCOMPARE(rawText(0), QStringLiteral("through the interface"));
    TAppInterface::classSetRestResponse(0, QStringLiteral("without an object"));
    QCOMPARE(rawText(0), QStringLiteral("without an object"));
}

void DeliveryTest::appHookChangesNothing() {
    setViews(0, QStringLiteral("same"));
    TAppInterface object;
    object.appHook();
    mainForm->appHook();
    QCOMPARE(jsonText(0), QStringLiteral("same"));
    QCOMPARE(mainForm->restSection().frames().size(), 1);
}

QUORIN_TEST_MAIN(DeliveryTest)
#include "DeliveryTest.moc"
