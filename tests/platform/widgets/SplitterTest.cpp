#include "platform/widgets/Splitter.h"
#include "platform/widgets/AlignLayout.h"
#include "platform/widgets/Container.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace {

constexpr int far = 5000;
constexpr int thickness = 5;

// A container 400 x 300 holding, along one edge, a pane of the given size, a splitter
// next to it and a client pane that takes the rest.
struct SplitScene {
    SplitScene(Align edge, int paneSize, int paneMinimum) : edge(edge) {
        container->resize(400, 300);
        pane = new QWidget(container.get());
        pane->resize(paneSize, paneSize);
        if (isVertical()) {
            pane->setMinimumWidth(paneMinimum);
        } else {
            pane->setMinimumHeight(paneMinimum);
        }
        setAlign(pane, edge);
        bar = new Splitter(container.get());
        bar->resize(thickness, thickness);
        setAlign(bar, edge);
        rest = new QWidget(container.get());
        setAlign(rest, Align::Client);
        container->show();
    }

    bool isVertical() const { return edge == Align::Left || edge == Align::Right; }
    int extent(const QWidget *widget) const {
        return isVertical() ? widget->width() : widget->height();
    }
    // Pointer travel that grows the pane by the given amount.
    QPoint travel(int grow) const {
        const int along = (edge == Align::Top || edge == Align::Left) ? grow : -grow;
        return isVertical() ? QPoint(along, 0) : QPoint(0, along);
    }

    Align edge;
    std::unique_ptr<Container> container = std::make_unique<Container>();
    QWidget *pane = nullptr;
    Splitter *bar = nullptr;
    QWidget *rest = nullptr;
};

// Where the bar's centre was when the drag began, in the container's coordinates.
QPoint pressBar(const SplitScene &scene) {
    const QPoint grip = scene.bar->rect().center();
    QTest::mousePress(scene.bar, Qt::LeftButton, {}, grip);
    return scene.bar->mapTo(scene.container.get(), grip);
}

// Mouse events go to the bar, which holds the mouse during a drag; the point is in
// the container's coordinates.
void moveTo(const SplitScene &scene, QPoint point) {
    QTest::mouseMove(scene.bar, scene.bar->mapFrom(scene.container.get(), point));
}

void releaseAt(const SplitScene &scene, QPoint point) {
    moveTo(scene, point);
    QTest::mouseRelease(scene.bar, Qt::LeftButton, {},
                        scene.bar->mapFrom(scene.container.get(), point));
}

} // namespace

class SplitterTest : public QuorinTest {
    Q_OBJECT
private slots:
    void dragKeepsBothSidesAndReturns_data();
    void dragKeepsBothSidesAndReturns();
    void aShrunkParentGivesTheRestNothingAndGetsItBack_data();
    void aShrunkParentGivesTheRestNothingAndGetsItBack();
};

void SplitterTest::dragKeepsBothSidesAndReturns_data() {
    QTest::addColumn<Align>("edge");
    QTest::addColumn<int>("paneMinimum");
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("span");
    QTest::newRow("top") << Align::Top << 0 << Splitter::minSize << 300;
    QTest::newRow("bottom") << Align::Bottom << 0 << Splitter::minSize << 300;
    QTest::newRow("left") << Align::Left << 0 << Splitter::minSize << 400;
    QTest::newRow("right") << Align::Right << 0 << Splitter::minSize << 400;
    QTest::newRow("left, pane with a larger minimum of its own") << Align::Left << 70 << 70 << 400;
}

void SplitterTest::dragKeepsBothSidesAndReturns() {
    QFETCH(Align, edge);
    QFETCH(int, paneMinimum);
    QFETCH(int, smallest);
    QFETCH(int, span);
    SplitScene scene(edge, 100, paneMinimum);
    QVERIFY(QTest::qWaitForWindowExposed(scene.container.get()));
    const QRect inside = scene.container->rect();
    QCOMPARE(scene.extent(scene.pane), 100);

    const QPoint start = pressBar(scene);
    moveTo(scene, start + scene.travel(far));
    QCOMPARE(scene.extent(scene.rest), Splitter::minSize);
    QCOMPARE(scene.extent(scene.pane), span - thickness - Splitter::minSize);
    QVERIFY(inside.contains(scene.bar->geometry()));

    moveTo(scene, start + scene.travel(-far));
    QCOMPARE(scene.extent(scene.pane), smallest);
    QCOMPARE(scene.extent(scene.rest), span - thickness - smallest);
    QVERIFY(inside.contains(scene.bar->geometry()));

    releaseAt(scene, start + scene.travel(25));
    QCOMPARE(scene.extent(scene.pane), 125);
    QCOMPARE(scene.extent(scene.rest), span - thickness - 125);
}

void SplitterTest::aShrunkParentGivesTheRestNothingAndGetsItBack_data() {
    QTest::addColumn<Align>("edge");
    QTest::newRow("top") << Align::Top;
    QTest::newRow("right") << Align::Right;
}

// A parent that shrinks below its edge panes is the user's own doing and may be
// undone: the panes keep their sizes, the rest shrinks to nothing, never below, and
// comes back when the parent grows again. Meanwhile a drag cannot grow the pane.
void SplitterTest::aShrunkParentGivesTheRestNothingAndGetsItBack() {
    QFETCH(Align, edge);
    SplitScene scene(edge, 200, 0);
    QVERIFY(QTest::qWaitForWindowExposed(scene.container.get()));
    const QRect restBefore = scene.rest->geometry();

    scene.container->resize(150, 150);
    QCOMPARE(scene.extent(scene.pane), 200);
    QCOMPARE(scene.extent(scene.rest), 0);

    const QPoint start = pressBar(scene);
    moveTo(scene, start + scene.travel(40));
    QCOMPARE(scene.extent(scene.pane), 200);
    releaseAt(scene, start);

    scene.container->resize(400, 300);
    QCOMPARE(scene.extent(scene.pane), 200);
    QCOMPARE(scene.rest->geometry(), restBefore);
}

QUORIN_TEST_MAIN(SplitterTest)
#include "SplitterTest.moc"
