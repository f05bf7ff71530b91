/*
 * Drives a freshly shown main window and checks how TAppInterface delivers a response text to the
 * REST panel at a position. The text reaches the JSON and raw views of that panel only, and the
 * JSON view is written first. A position outside the current panel list drops the response.
 * Positions follow the tabs as they are closed. The later of two deliveries wins. A panel's
 * position is looked up from where its tab stands. init shows a new form and cleanup destroys it,
 * so every test starts with one panel at position 0.
 */
#include "app/AppInterfaceUnit.h"
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "app/RequestSectionUnit.h"
#include "frames/RestFrameUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

using namespace mainFormDriver;

class DeliveryTest : public QuorinTest {
    Q_OBJECT
public slots:
    // Records what the raw view holds at the moment the JSON view changes, which shows the order
    // of the two writes.
    void recordRawTextWhenJsonChanges() { rawTextsSeenFromJson_ << restRawText(0); }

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
    void aPanelsPositionIsWhereItsTabStandsNow();
    void interfaceAndClassOperationDeliverAlike();
};

void DeliveryTest::init() {
    QuorinTest::init();
    QVERIFY(mainFormDriver::showNewMainForm());
}

void DeliveryTest::cleanup() {
    destroyMainForm();
}

void DeliveryTest::textReachesBothViewsOfThePanelAtThePosition_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("json") << QStringLiteral("{\"origin\": \"127.0.0.1\"}");
    QTest::newRow("several lines") << QStringLiteral("line one\nline two\n\nline four");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße, 世界 ✓");
    // A null string is delivered and compared like any other text.
    QTest::newRow("empty") << QString();
}

void DeliveryTest::textReachesBothViewsOfThePanelAtThePosition() {
    QFETCH(QString, text);
    // The window starts with one panel, so adding two gives positions 0 to 2.
    addRestTabs(2);
    for (int position : {0, 1, 2}) {
        setRestViews(position, QStringLiteral("before"));
    }
    TAppInterface::classSetRestResponse(1, text);
    QCOMPARE(restJsonText(1), text);
    QCOMPARE(restRawText(1), text);
    for (int other : {0, 2}) {
        QCOMPARE(restJsonText(other), QStringLiteral("before"));
        QCOMPARE(restRawText(other), QStringLiteral("before"));
    }
}

void DeliveryTest::jsonViewIsWrittenBeforeRawView() {
    setRestViews(0, QStringLiteral("old"));
    QObject::connect(restPanel(0)->findChild<QWidget *>(QStringLiteral("jsonMemo_")),
                     SIGNAL(textChanged()), this, SLOT(recordRawTextWhenJsonChanges()));
    TAppInterface::classSetRestResponse(0, QStringLiteral("new"));
    // A single entry of "old" means the JSON view changed while the raw view still held the old
    // text.
    QCOMPARE(rawTextsSeenFromJson_, QStringList{QStringLiteral("old")});
    QCOMPARE(restRawText(0), QStringLiteral("new"));
}

void DeliveryTest::positionOutsideThePanelListIsDropped_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("below zero") << -1;
    // With one tab added, only positions 0 and 1 exist.
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far past the end") << 19;
    QTest::newRow("close tag range") << 100;
}

void DeliveryTest::positionOutsideThePanelListIsDropped() {
    QFETCH(int, position);
    addRestTabs(1);
    setRestViews(0, QStringLiteral("zero"));
    setRestViews(1, QStringLiteral("one"));
    TAppInterface::classSetRestResponse(position, QStringLiteral("lost"));
    // Both existing panels keep their texts whatever the position.
    QCOMPARE(restJsonText(0), QStringLiteral("zero"));
    QCOMPARE(restRawText(1), QStringLiteral("one"));
}

void DeliveryTest::aCloseShiftsTheResponseToTheNewHolderOfThePosition() {
    addRestTabs(2);
    // The third panel is identified by its object name, so the shift can be checked after the
    // close.
    const QString c = mainForm->restSection().frames()[2]->objectName();
    setRestViews(1, QStringLiteral("B keeps this"));
    // Closing position 0 moves the second panel to 0 and the third to 1.
    closeRestTab(0);
    TAppInterface::classSetRestResponse(1, QStringLiteral("for position one"));
    QCOMPARE(mainForm->restSection().frames()[1]->objectName(), c);
    QCOMPARE(restJsonText(1), QStringLiteral("for position one"));
    QCOMPARE(restJsonText(0), QStringLiteral("B keeps this"));
}

void DeliveryTest::aVanishedPositionDropsTheResponse() {
    addRestTabs(1);
    setRestViews(0, QStringLiteral("kept"));
    // Closing position 1 leaves only position 0, so a delivery to 1 has no panel.
    closeRestTab(1);
    TAppInterface::classSetRestResponse(1, QStringLiteral("lost"));
    QCOMPARE(restJsonText(0), QStringLiteral("kept"));
    QCOMPARE(restRawText(0), QStringLiteral("kept"));
}

void DeliveryTest::theLaterOfTwoDeliveriesWins() {
    TAppInterface::classSetRestResponse(0, QStringLiteral("first"));
    TAppInterface::classSetRestResponse(0, QStringLiteral("second"));
    QCOMPARE(restJsonText(0), QStringLiteral("second"));
    QCOMPARE(restRawText(0), QStringLiteral("second"));
}

void DeliveryTest::aPanelsPositionIsWhereItsTabStandsNow() {
    addRestTabs(3);
    // The panels at 2 and 3 are taken before the two front tabs close, which moves them to 0 and
    // 1.
    TrestFrame *c = restPanel(2);
    TrestFrame *d = restPanel(3);
    closeRestTab(0);
    closeRestTab(0);
    QCOMPARE(TAppInterface::classRestPositionOf(c), 0);
    QCOMPARE(TAppInterface::classRestPositionOf(d), 1);
    const TrestFrame outsideTheWindow;
    // A panel that is not in the window, and a null pointer, both give -1.
    QCOMPARE(TAppInterface::classRestPositionOf(&outsideTheWindow), -1);
    QCOMPARE(TAppInterface::classRestPositionOf(nullptr), -1);
}

void DeliveryTest::interfaceAndClassOperationDeliverAlike() {
    TAppInterface object;
    IAppInterface &entry = object;
    // Delivery through the interface reference and through the class function must reach the same
    // panel view.
    entry.setRestResponse(0, QStringLiteral("through the interface"));
    QCOMPARE(restRawText(0), QStringLiteral("through the interface"));
    TAppInterface::classSetRestResponse(0, QStringLiteral("without an object"));
    QCOMPARE(restRawText(0), QStringLiteral("without an object"));
}

QUORIN_TEST_MAIN(DeliveryTest)
#include "DeliveryTest.moc"
