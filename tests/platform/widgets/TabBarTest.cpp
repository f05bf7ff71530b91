#include "platform/widgets/PageControl.h"
#include "platform/widgets/TabSheet.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QStyle>
#include <QTabBar>

namespace {

// The columns, within the tab, in which the rendering with the caption differs from
// the one without it: where the caption's ink lies.
std::pair<int, int> inkColumns(QTabBar *bar, int index) {
    const QRect tab = bar->tabRect(index);
    const QImage shown = bar->grab(tab).toImage();
    const QString caption = bar->tabText(index);
    bar->setTabText(index, QString());
    const QImage blank = bar->grab(tab).toImage();
    bar->setTabText(index, caption);
    int first = tab.width();
    int last = -1;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != blank.pixel(x, y)) {
                first = qMin(first, x);
                last = qMax(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

class TabBarTest : public QuorinTest {
    Q_OBJECT
private slots:
    void aCaptionThatFitsItsTabIsShownWhole_data();
    void aCaptionThatFitsItsTabIsShownWhole();
};

void TabBarTest::aCaptionThatFitsItsTabIsShownWhole_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("widerThanStyleRoom");
    // The tabs are 100 pixels wide, as the request pages of a REST tab; the caption
    // goes on the second tab.
    QTest::newRow("fits the tab, not the style's padding") << "Authorization" << 0 << true << true;
    QTest::newRow("the same, on the current tab") << "Authorization" << 1 << true << true;
    QTest::newRow("short") << "Body" << 0 << true << false;
    QTest::newRow("too long for the tab") << "Pre-request Script" << 0 << false << true;
}

void TabBarTest::aCaptionThatFitsItsTabIsShownWhole() {
    QFETCH(QString, caption);
    QFETCH(int, current);
    QFETCH(bool, whole);
    QFETCH(bool, widerThanStyleRoom);
    PageControl pages;
    // A font of the tests, at the application's size: "Authorization" takes 81 pixels,
    // more than the style leaves inside a 100-pixel tab, less than the bar's 92.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    pages.setFont(font);
    pages.setTabWidth(100);
    pages.setElideMode(Qt::ElideRight);
    for (const QString &title : {QStringLiteral("Parameters"), caption, QStringLiteral("Tests")}) {
        pages.addTab(new TabSheet(), title);
    }
    pages.setCurrentIndex(current);
    pages.resize(400, 200);
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));

    const auto [first, last] = inkColumns(pages.tabBar(), 1);
    const int inkWidth = last - first + 1;
    const int captionWidth = pages.fontMetrics().boundingRect(caption).width();
    const int styleRoom =
        100 - pages.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, pages.tabBar());
    QCOMPARE(pages.fontMetrics().size(Qt::TextShowMnemonic, caption).width() > styleRoom,
             widerThanStyleRoom);
    if (whole) {
        // The whole caption's ink, give or take the anti-aliased edge pixels.
        QVERIFY2(qAbs(inkWidth - captionWidth) <= 2,
                 qPrintable(QStringLiteral("ink %1, caption %2").arg(inkWidth).arg(captionWidth)));
    } else {
        QVERIFY2(inkWidth < captionWidth - 10, qPrintable(QString::number(inkWidth)));
    }
    QVERIFY(first > 0 && last < 99);
}

QUORIN_TEST_MAIN(TabBarTest)
#include "TabBarTest.moc"
