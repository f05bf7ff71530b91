/*
 * Checks that Frame emits clicked for a left button pressed and released within its own area, and
 * resized only when a resize changes its size. The click cases come from a table of button, press
 * and release points and the widget the events are sent to.
 */
#include "platform/widgets/Frame.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

class FrameTest : public QuorinTest {
    Q_OBJECT
private slots:
    void clicked_data();
    void clicked();
    void resized();
};

void FrameTest::clicked_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("onChild");
    QTest::addColumn<int>("clicks");
    // The frame is 200 x 100 with a child at (100, 0, 100, 100) that handles no mouse
    // events, so Qt passes them on to the frame; onChild: the events go to the child.
    QTest::newRow("left click on its own area")
        << Qt::LeftButton << QPoint(20, 20) << QPoint(20, 20) << false << 1;
    QTest::newRow("released elsewhere on its own area")
        << Qt::LeftButton << QPoint(20, 20) << QPoint(60, 80) << false << 1;
    // Only the left button counts as a click.
    QTest::newRow("right click") << Qt::RightButton << QPoint(20, 20) << QPoint(20, 20) << false
                                 << 0;
    // x = 250 lies beyond the frame's width of 200.
    QTest::newRow("released outside")
        << Qt::LeftButton << QPoint(20, 20) << QPoint(250, 20) << false << 0;
    // x = 150 falls inside the child, which covers x from 100 to 199.
    QTest::newRow("released over the child")
        << Qt::LeftButton << QPoint(20, 20) << QPoint(150, 20) << false << 0;
    QTest::newRow("click on the child")
        << Qt::LeftButton << QPoint(20, 20) << QPoint(20, 20) << true << 0;
}

void FrameTest::clicked() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(bool, onChild);
    QFETCH(int, clicks);
    Frame frame;
    frame.resize(200, 100);
    auto *child = new QWidget(&frame);
    child->setGeometry(100, 0, 100, 100);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Made after show, so the frame's first layout adds nothing to the count.
    QSignalSpy spy(&frame, &Frame::clicked);
    // Events sent to the child reach the frame by propagation, and the table expects no click from
    // them.
    QWidget *target = onChild ? child : &frame;
    QTest::mousePress(target, button, {}, press);
    QTest::mouseRelease(target, button, {}, release);
    QCOMPARE(spy.count(), clicks);
}

void FrameTest::resized() {
    Frame frame;
    frame.resize(200, 100);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // A child frame, so that its resizes reach it at once.
    auto *child = new Frame(&frame);
    child->setGeometry(0, 0, 50, 50);
    child->show();
    QSignalSpy spy(child, &Frame::resized);
    // The second size repeats the first, so only three resizes change the size: to 60 x 50, 60 x
    // 70 and 10 x 10.
    for (const QSize size : {QSize(60, 50), QSize(60, 50), QSize(60, 70), QSize(10, 10)}) {
        child->resize(size);
    }
    QCOMPARE(spy.count(), 3);
}

QUORIN_TEST_MAIN(FrameTest)
#include "FrameTest.moc"
