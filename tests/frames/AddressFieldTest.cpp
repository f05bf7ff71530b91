/*
 * Checks that the address fields of the REST, GraphQL and Realtime panels hold at most
 * AddressField::longestText characters. Text put in at once by Ctrl+V, by the context menu's Paste
 * or by a drop is taken whole if it fits. Otherwise it is refused whole with exactly one error
 * report, and the field keeps its old text. Typing simply stops at the limit. Each row builds a
 * fresh panel from a PanelMaker, shows it and finds the field by object name. init swaps in an
 * ErrorReport presenter that collects report texts, and cleanup puts the earlier one back.
 */
#include "frames/AddressField.h"
#include "frames/GraphqlFrameUnit.h"
#include "frames/RealtimeFrameUnit.h"
#include "frames/RestFrameUnit.h"
#include "platform/runtime/ErrorReport.h"
#include "tests/frames/FrameProbeUnit.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <functional>
#include <memory>

using namespace frameProbe;

namespace {

using PanelMaker = std::function<std::unique_ptr<QWidget>()>;

// Returns a factory rather than a panel, so the data table can name each panel type while the
// panel itself is built and shown inside the test function.
template <typename Panel> PanelMaker maker() {
    return [] { return std::make_unique<Panel>(); };
}

// The ways a user puts text into the field in one go.
enum class Way { PasteKey, MenuPaste, Drop };

} // namespace

// Needed so PanelMaker and Way can be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(PanelMaker)
Q_DECLARE_METATYPE(Way)

namespace {

// Opens the field's context menu with a mouse-reason event at its centre, waits for the popup,
// clicks the action whose text starts with "&Paste" and waits for the popup to close. A failing
// QVERIFY here only leaves this helper, which is why the test checks QTest::currentTestFailed
// after putIn.
void pasteByMenu(QLineEdit *field) {
    QContextMenuEvent request(QContextMenuEvent::Mouse, field->rect().center(),
                              field->mapToGlobal(field->rect().center()));
    QApplication::sendEvent(field, &request);
    QVERIFY(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    const QList<QAction *> actions = menu->actions();
    const auto paste = std::find_if(actions.begin(), actions.end(), [](const QAction *action) {
        return action->text().startsWith(QLatin1String("&Paste"));
    });
    QVERIFY(paste != actions.end());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(*paste).center());
    QVERIFY(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

// Sends a drag-enter and then a drop at the field's centre straight to the field, both with the
// copy action and the same stack-held mime data; no real drag session is started.
void drop(QLineEdit *field, const QString &text) {
    QMimeData data;
    data.setText(text);
    const QPointF at = field->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(field, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(field, &dropped);
}

// A drop carries the text itself; both paste ways go through the clipboard, which this overwrites.
void putIn(QLineEdit *field, Way way, const QString &text) {
    if (way == Way::Drop) {
        drop(field, text);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    if (way == Way::PasteKey) {
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
        pasteByMenu(field);
    }
}

// The exact report expected on refusal. The length is that of the whole offered text, not the
// excess, and the wording must match the field's message character for character.
QString refusal(qsizetype length) {
    return QStringLiteral("The text is not pasted: it is %1 characters long, and the address "
                          "field holds at most %2 characters.")
        .arg(length)
        .arg(AddressField::longestText);
}

} // namespace

class AddressFieldTest : public QuorinTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void longTextIsTakenWholeOrRefused_data();
    void longTextIsTakenWholeOrRefused();
    void typingStopsAtTheLimit_data();
    void typingStopsAtTheLimit();

private:
    QLineEdit *shownField(const PanelMaker &make, const char *fieldName);

    // Owns the shown panel so it outlives shownField; it is deleted in cleanup before the
    // presenter is restored.
    std::unique_ptr<QWidget> panel_;
    QStringList reports_;
    // The presenter in place before init, put back in cleanup so the collecting lambda, which
    // captures this, is not left behind.
    ErrorReport::Presenter previousPresenter_;
};

void AddressFieldTest::init() {
    QuorinTest::init();
    // Cleared per row so each row's comparison sees only its own reports.
    reports_.clear();
    previousPresenter_ = ErrorReport::setPresenter(
        [this](const QString &, const QString &text) { reports_ << text; });
}

void AddressFieldTest::cleanup() {
    panel_.reset();
    ErrorReport::setPresenter(previousPresenter_);
}

// Makes the panel, sizes it to 824 x 719 and waits until it is exposed. Returns null when it never
// is or when no line edit has that name; otherwise it focuses the field, as a user would before
// pasting or typing.
QLineEdit *AddressFieldTest::shownField(const PanelMaker &make, const char *fieldName) {
    panel_ = make();
    panel_->resize(824, 719);
    panel_->show();
    if (!QTest::qWaitForWindowExposed(panel_.get())) {
        return nullptr;
    }
    auto *field = qobject_cast<QLineEdit *>(component(panel_.get(), QLatin1String(fieldName)));
    if (field != nullptr) {
        field->setFocus();
    }
    return field;
}

// Crosses 3 panels, 3 ways and 5 texts. The one skipped combination leaves 3 × 3 × 5 − 3 = 42
// rows.
void AddressFieldTest::longTextIsTakenWholeOrRefused_data() {
    QTest::addColumn<PanelMaker>("make");
    QTest::addColumn<QByteArray>("fieldName");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("selectAll"); // the new text takes the place of the old
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("taken");
    const struct {
        const char *name;
        PanelMaker make;
        const char *field;
    } panels[] = {{"REST", maker<TrestFrame>(), "restApiEdit_"},
                  {"GraphQL", maker<TgraphqlFrame>(), "Edit1"},
                  {"Realtime", maker<TrealtimeFrame>(), "Edit1"}};
    const struct {
        const char *name;
        Way way;
    } ways[] = {{"paste key", Way::PasteKey}, {"menu", Way::MenuPaste}, {"drop", Way::Drop}};
    const qsizetype limit = AddressField::longestText;
    // With selectAll the length is the whole new text's length. Without it, the length is how far
    // the text goes past the room left: 0 fills the field exactly and 1 overflows by one. The 50
    // million row checks that a huge paste is refused like a small overflow.
    const struct {
        const char *name;
        bool selectAll;
        qsizetype length;
        bool taken;
    } texts[] = {{"fills the rest", false, 0, true},
                 {"one past the rest", false, 1, false},
                 {"replaces all, at the limit", true, limit, true},
                 {"replaces all, one past", true, limit + 1, false},
                 {"50 million characters", true, 50'000'000, false}};
    for (const auto &panel : panels) {
        for (const auto &way : ways) {
            for (const auto &text : texts) {
                // A drop goes in beside the text, whatever is selected.
                if (way.way == Way::Drop && text.selectAll && text.taken) {
                    continue;
                }
                QTest::addRow("%s, %s, %s", panel.name, way.name, text.name)
                    << panel.make << QByteArray(panel.field) << way.way << text.selectAll
                    << text.length << text.taken;
            }
        }
    }
}

// Text that fits goes in whole; text that does not is refused whole with one report,
// and the field keeps what it held.
void AddressFieldTest::longTextIsTakenWholeOrRefused() {
    QFETCH(PanelMaker, make);
    QFETCH(QByteArray, fieldName);
    QFETCH(Way, way);
    QFETCH(bool, selectAll);
    QFETCH(qsizetype, length);
    QFETCH(bool, taken);
    QLineEdit *field = shownField(make, fieldName.constData());
    QVERIFY(field != nullptr);
    // The field's own maximum length equals the limit, which is what makes plain typing stop
    // there.
    QCOMPARE(field->maxLength(), AddressField::longestText);
    const QString before = field->text();
    if (selectAll) {
        // Ctrl+A selects everything, so the put-in text replaces it. End puts the cursor after the
        // old text, so a taken text is appended and expected as before + text.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    } else {
        QTest::keyClick(field, Qt::Key_End);
    }
    // Without a selection the length counts past the room left.
    const qsizetype textLength =
        selectAll ? length : AddressField::longestText - before.size() + length;
    // Example: with 10 characters of room left, length 0 makes 10 q's, which exactly fill the
    // field, and length 1 makes 11, one too many.
    const QString text(textLength, QLatin1Char('q'));
    putIn(field, way, text);
    // Stops the row when a check inside pasteByMenu failed, since that failure only returned from
    // the helper.
    if (QTest::currentTestFailed()) {
        return;
    }
    if (taken) {
        QCOMPARE(field->text(), selectAll ? text : before + text);
        QCOMPARE(reports_, QStringList());
    } else {
        QCOMPARE(field->text(), before);
        // Exactly one report; a second report for the same refusal would fail this comparison.
        QCOMPARE(reports_, QStringList{refusal(textLength)});
    }
}

void AddressFieldTest::typingStopsAtTheLimit_data() {
    QTest::addColumn<PanelMaker>("make");
    QTest::addColumn<QByteArray>("fieldName");
    QTest::newRow("REST") << maker<TrestFrame>() << QByteArray("restApiEdit_");
    QTest::newRow("GraphQL") << maker<TgraphqlFrame>() << QByteArray("Edit1");
    QTest::newRow("Realtime") << maker<TrealtimeFrame>() << QByteArray("Edit1");
}

// A key typed into a full field changes nothing, and typing over a selection works.
void AddressFieldTest::typingStopsAtTheLimit() {
    QFETCH(PanelMaker, make);
    QFETCH(QByteArray, fieldName);
    QLineEdit *field = shownField(make, fieldName.constData());
    QVERIFY(field != nullptr);
    const QString full(AddressField::longestText, QLatin1Char('w'));
    QGuiApplication::clipboard()->setText(full);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), full);
    // Neither key fits, so the text stays as it was and no report is made.
    QTest::keyClicks(field, QStringLiteral("xy"));
    QCOMPARE(field->text(), full);
    QTest::keyClick(field, Qt::Key_Backspace);
    // Backspace frees one place: "x" takes it and "y" finds the field full again, leaving the
    // limit's length with x as the last character.
    QTest::keyClicks(field, QStringLiteral("xy"));
    QCOMPARE(field->text(), full.chopped(1) + QLatin1Char('x'));
    // With everything selected, typing replaces the whole text, so a full field never blocks
    // typing over a selection.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("http://b"));
    QCOMPARE(field->text(), QStringLiteral("http://b"));
    // None of the typing above produced a report; only refused text that is put in at once is
    // reported.
    QCOMPARE(reports_, QStringList());
}

QUORIN_TEST_MAIN(AddressFieldTest)
#include "AddressFieldTest.moc"
