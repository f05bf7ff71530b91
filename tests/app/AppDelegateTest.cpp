/*
 * Checks that TappDelegate has a single instance kept in the global appDelegateInstance.
 * getInstance creates it on the first request and returns that same pointer afterwards. Deleting
 * it sets the global back to null. The main form fetches the instance when it is created and
 * leaves it alive when it is destroyed. Each test deletes the instance it used, so the next test
 * begins with the global null.
 */
#include "app/AppDelegateUnit.h"
#include "app/MainformUnit.h"
#include "app/ProgramUnit.h"
#include "tests/support/TestSupport.h"

#include <type_traits>

// Nothing but getInstance can make one: a second instance cannot even be written.
static_assert(!std::is_default_constructible_v<TappDelegate>);
static_assert(!std::is_copy_constructible_v<TappDelegate>);

class AppDelegateTest : public QuorinTest {
    Q_OBJECT
private slots:
    void everyRequestYieldsTheOneInstance();
    void releaseEmptiesTheGlobalAndTheNextRequestCreatesAnew();
    void theMainWindowFetchesItOnceAndNeverReleasesIt();
};

void AppDelegateTest::everyRequestYieldsTheOneInstance() {
    QVERIFY(appDelegateInstance == nullptr);
    TappDelegate *first = TappDelegate::getInstance();
    QVERIFY(first != nullptr);
    QCOMPARE(appDelegateInstance, first);
    QCOMPARE(TappDelegate::getInstance(), first);
    QCOMPARE(TappDelegate::getInstance(), first);
    // Deleting the instance is how it is released, which lets the next test begin from a null
    // global.
    delete first;
}

void AppDelegateTest::releaseEmptiesTheGlobalAndTheNextRequestCreatesAnew() {
    // This request creates a fresh instance only to release it at once, so the test also holds
    // when it runs first.
    delete TappDelegate::getInstance();
    QVERIFY(appDelegateInstance == nullptr);
    TappDelegate *renewed = TappDelegate::getInstance();
    QVERIFY(renewed != nullptr);
    QCOMPARE(appDelegateInstance, renewed);
    delete renewed;
    QVERIFY(appDelegateInstance == nullptr);
}

void AppDelegateTest::theMainWindowFetchesItOnceAndNeverReleasesIt() {
    QVERIFY(appDelegateInstance == nullptr);
    createMainForm();
    TappDelegate *held = appDelegateInstance;
    QVERIFY(held != nullptr);
    destroyMainForm();
    QCOMPARE(appDelegateInstance, held);
    // The test deletes the instance itself, since destroying the form leaves it alive.
    delete held;
}

QUORIN_TEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
