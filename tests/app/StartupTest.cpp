#include "app/AppDelegateUnit.h"
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "tests/support/MainFormDriverUnit.h"
#include "tests/support/TestSupport.h"

#include <QMenuBar>
#include <QSignalSpy>

class StartupTest : public QuorinTest {
    Q_OBJECT
private slots:
    void mainFormHoldsTheWindow();
    void exitClosesTheWindow();
};

void StartupTest::mainFormHoldsTheWindow() {
    createMainForm();
    QVERIFY(mainForm != nullptr);
    QCOMPARE(mainForm->windowTitle(), QStringLiteral("Quorin"));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("quorin"));
    destroyMainForm();
    QVERIFY(mainForm == nullptr);
}

void StartupTest::exitClosesTheWindow() {
    QVERIFY(mainFormDriver::showNewMainForm());
    auto *exit = mainForm->findChild<QAction *>(QStringLiteral("MenuItem12"));
    QVERIFY(exit != nullptr);
    exit->trigger();
    QVERIFY(!mainForm->isVisible());
    destroyMainForm();
}

QUORIN_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
