#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QScreen>

// What every test draws with: the platform, the scale and the fonts are those the test
// main sets, whatever the environment the test was started in holds.
class TestEnvironmentTest : public QuorinTest {
    Q_OBJECT
private slots:
    void drawsWithTheTestFontsAtScaleOne();
    void anEnvironmentChangesNothing_data();
    void anEnvironmentChangesNothing();
};

void TestEnvironmentTest::drawsWithTheTestFontsAtScaleOne() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
    // The three of the test fonts, and the names the platform gives every machine.
    const QStringList families{QStringLiteral("DejaVu Sans"),  QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("DejaVu Serif"), QStringLiteral("Monospace"),
                               QStringLiteral("Sans Serif"),   QStringLiteral("Serif")};
    QCOMPARE(QFontDatabase::families(), families);
    QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), 12);
    QCOMPARE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
             QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Noto Sans Mono"))).family(),
             QStringLiteral("DejaVu Sans"));
}

void TestEnvironmentTest::anEnvironmentChangesNothing_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("another platform")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=:99")};
    QTest::newRow("a desktop theme") << QStringList{QStringLiteral("QT_QPA_PLATFORMTHEME=gtk3")};
    QTest::newRow("another scale") << QStringList{QStringLiteral("QT_SCALE_FACTOR=2"),
                                                  QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.5"),
                                                  QStringLiteral("QT_FONT_DPI=144")};
    QTest::newRow("the machine's fonts")
        << QStringList{QStringLiteral("FONTCONFIG_FILE=/etc/fonts/fonts.conf"),
                       QStringLiteral("FONTCONFIG_SYSROOT=/nonexistent")};
}

// The same test again, in a process of its own started in the environment given.
void TestEnvironmentTest::anEnvironmentChangesNothing() {
    QFETCH(QStringList, environment);
    QProcess test;
    test.setEnvironment(QProcess::systemEnvironment() + environment);
    test.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("drawsWithTheTestFontsAtScaleOne")});
    QVERIFY(test.waitForFinished(60000));
    QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0,
             test.readAllStandardOutput() + test.readAllStandardError());
}

QUORIN_TEST_MAIN(TestEnvironmentTest)
#include "TestEnvironmentTest.moc"
