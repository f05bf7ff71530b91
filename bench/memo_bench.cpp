// Speed and memory of the memo on large response bodies, against QPlainTextEdit where
// that finishes in reasonable time, and on hostile bodies (huge clusters, tabs only,
// line feeds only, right-to-left text) beside the figures of the first memo that
// froze on them. Run by hand: build/bench/memo_bench [--quick] [--hostile [NAME]]
// [--no-hostile] (--quick leaves out the 100 MB bodies, --hostile runs only the
// hostile bodies, or only those whose name holds NAME, --no-hostile all but them).
// Figures go to standard output.

#include "platform/memo/Memo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Used both as a count of bytes (for the memory figures) and as a count of UTF-16 characters (for
// the body sizes): 1,048,576 either way.
constexpr qsizetype megabyte = 1 << 20;
const QSize viewSize(800, 600);

// Reads nanoseconds, not milliseconds, so sub-millisecond repaints and keys keep their fractions.
double millisecondsSince(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A line of /proc/self/status, in megabytes.
double statusMegabytes(const char *field) {
    // Linux reports these fields in kB, hence the division by 1024 below; for example "VmHWM:
    // 51200 kB" gives 50.0 MB. An unreadable file or a missing field yields 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

// Starts a new high-water mark of resident memory from what is resident now.
void resetHighWater() {
    // On Linux, writing 5 to clear_refs resets the peak resident size that VmHWM reports, so a
    // later reading of VmHWM covers only what follows.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Resident memory of this process, from the kernel's own count.
double residentMegabytes() {
    // The second field of statm is resident pages; multiplying by the page size and dividing by a
    // megabyte turns it into MB.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1
               ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / megabyte
               : 0;
}

// Builds a JSON array with no line feed at all, so the whole body is one line. QString::arg fills
// every %1, so the id appears in both id and name; score cycles through 0 to 96.
QString oneLineBody(qsizetype size) {
    QString text;
    text.reserve(size + 100);
    text += u'[';
    for (int record = 0; text.size() < size - 2; ++record)
        text += QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"alpha\",\"beta\"],"
                               "\"score\":%2},")
                    .arg(record)
                    .arg(record % 97);
    // The loop overshoots by up to one record, so the text is cut back before the closing bracket
    // is appended.
    text.truncate(size - 2);
    text += QStringLiteral("]");
    return text;
}

// One short JSON-like line per record, cut to exactly size characters, so the last line is usually
// partial.
QString manyLinesBody(qsizetype size) {
    QString text;
    text.reserve(size + 100);
    for (int record = 0; text.size() < size; ++record)
        text += QStringLiteral("  {\"id\": %1, \"name\": \"item %1\", \"score\": %2},\n")
                    .arg(record)
                    .arg(record % 97);
    text.truncate(size);
    return text;
}

// Two views, because every benchmark here measures the pair. Each is 800 x 600 and shown, and we
// wait until it is exposed, so the later grabs and repaints do real painting. The caller owns the
// views through the returned vector.
template <typename View> std::vector<std::unique_ptr<View>> shownViews() {
    std::vector<std::unique_ptr<View>> views;
    for (int i = 0; i < 2; ++i) {
        auto view = std::make_unique<View>();
        view->resize(viewSize);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            std::printf("(a view was not exposed; figures may lack painting)\n");
        views.push_back(std::move(view));
    }
    return views;
}

// The delivery: the same string into both views, then both painted.
template <typename View>
double deliverInto(const std::vector<std::unique_ptr<View>> &views, const QString &body) {
    // Timing covers both setPlainText calls and both grabs. grab() renders the widget into a
    // pixmap, which forces layout and painting of what is visible.
    QElapsedTimer timer;
    timer.start();
    for (auto &view : views)
        view->setPlainText(body);
    for (auto &view : views)
        view->grab();
    return millisecondsSince(timer);
}

template <typename View> double deliverAndPaint(const QString &body) {
    // The vector of views is a temporary that lives until the end of this statement, so the views
    // are destroyed after the timing and their teardown is not counted.
    return deliverInto(shownViews<View>(), body);
}

// A zero-interval timer ticks whenever the event loop is idle, so the time between ticks is the
// longest stretch that background work held the loop. The loop runs until every memo reports its
// layout settled. longestGap keeps whatever larger value the caller passed in, and settledAfter is
// measured from the caller's timer, not from this call.
void settle(const std::vector<std::unique_ptr<Memo>> &memos, double &longestGap,
            double &settledAfter, const QElapsedTimer &since) {
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(0);
    QElapsedTimer gap;
    gap.start();
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        longestGap = std::max(longestGap, millisecondsSince(gap));
        gap.restart();
        if (std::all_of(memos.begin(), memos.end(),
                        [](const auto &memo) { return memo->isLayoutSettled(); }))
            loop.quit();
    });
    probe.start();
    loop.exec();
    settledAfter = millisecondsSince(since);
}

struct Spread {
    double median;
    double worst;
};

// Runs action times times, passing the index, and returns the median (index size / 2, the upper
// middle for even counts) and the largest sample. times must be at least one, since both figures
// index into the samples.
template <typename Action> Spread timeRepeated(int times, Action action) {
    std::vector<double> samples;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        action(i);
        samples.push_back(millisecondsSince(timer));
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

void benchDelivery(const char *name, const QString &body) {
    const double memos = deliverAndPaint<Memo>(body);
    const double plain = deliverAndPaint<QPlainTextEdit>(body);
    // The last column is the QPlainTextEdit time divided by the memo time; 900 ms against 9 ms
    // prints 100x.
    std::printf("%-22s two memos %8.1f ms | two QPlainTextEdits %9.1f ms | %7.0fx faster"
                "   (target: <= 100 ms, >= 50x)\n",
                name, memos, plain, plain / memos);
    std::fflush(stdout);
}

// A huge body: how soon it shows, how soon its scroll range is exact, the longest
// stall of the event loop on the way, and then keystrokes and page scrolls.
void benchHuge(const char *name, const QString &body) {
    auto memos = shownViews<Memo>();
    double longestGap = 0;
    double settledAfter = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto &memo : memos)
        memo->setPlainText(body);
    for (auto &memo : memos)
        memo->grab();
    const double visibleAfter = millisecondsSince(timer);
    // The delivery itself held the event loop for this long, so it seeds the longest stall before
    // settle looks for longer gaps.
    longestGap = visibleAfter;
    settle(memos, longestGap, settledAfter, timer);
    std::printf("%-22s visible after %6.1f ms, scroll range exact after %7.1f ms, "
                "longest stall %5.1f ms   (target: <= 1000 ms, stall <= 50 ms)\n",
                name, visibleAfter, settledAfter, longestGap);

    Memo &memo = *memos.front();
    QScrollBar *bar = memo.verticalScrollBar();
    // Starting mid-document leaves room for the scroll steps below in both directions.
    bar->setValue(bar->maximum() / 2);
    memo.viewport()->repaint();
    const Spread pages = timeRepeated(40, [&](int i) {
        // Even steps go two pages down and odd steps one page up, a net one page per pair, so 40
        // steps drift about 20 pages down from the middle.
        bar->setValue(bar->value() + (i % 2 ? -1 : 2) * bar->pageStep());
        memo.viewport()->repaint();
    });
    // A collapsed cursor in the middle of the body, so typing lands far from both ends.
    memo.setSelection(body.size() / 2, body.size() / 2);
    memo.viewport()->repaint();
    const Spread keys = timeRepeated(40, [&](int i) {
        // Four X's then one Backspace in every five clicks, so 40 clicks leave 24 more characters
        // than before.
        QTest::keyClick(&memo, i % 5 == 4 ? Qt::Key_Backspace : Qt::Key_X);
        memo.viewport()->repaint();
    });
    std::printf("%-22s page scroll + repaint median %5.2f ms, worst %5.2f ms; "
                "keystroke + repaint median %5.2f ms, worst %5.2f ms   (target: <= 16 ms)\n",
                name, pages.median, pages.worst, keys.median, keys.worst);
    // Moves to the end first so the resizes below re-lay out at the end of a huge text.
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    memo.viewport()->repaint();
    const Spread resizes = timeRepeated(10, [&](int i) {
        // Width alternates between 760 (even i) and 720 (odd i), so every step changes the
        // wrapping width.
        memo.resize(viewSize.width() - 40 * (i % 2 + 1), viewSize.height());
        memo.viewport()->repaint();
    });
    const auto timedKey = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(&memo, key, modifiers);
        memo.viewport()->repaint();
        return millisecondsSince(timer);
    };
    // The order matters: Delete removes the selection made by Ctrl+A, and Ctrl+Z restores it, so
    // the memo ends holding the whole text again.
    const double selectAll = timedKey(Qt::Key_A, Qt::ControlModifier);
    const double removeAll = timedKey(Qt::Key_Delete, Qt::NoModifier);
    const double undoRemove = timedKey(Qt::Key_Z, Qt::ControlModifier);
    std::printf("%-22s select all %5.1f ms, delete it %5.1f ms, undo that %5.1f ms "
                "(each + repaint)\n",
                name, selectAll, removeAll, undoRemove);
    memo.setSelection(0, 0);
    // A width unlike any used above, so the Ctrl+End that follows runs right after a fresh width
    // change.
    memo.resize(viewSize.width() - 100, viewSize.height());
    QElapsedTimer toEnd;
    toEnd.start();
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    memo.viewport()->repaint();
    std::printf("%-22s resize at the end of the text + repaint median %5.2f ms, worst %5.2f ms; "
                "Ctrl+End right after a resize + repaint %5.1f ms\n",
                name, resizes.median, resizes.worst, millisecondsSince(toEnd));
    std::fflush(stdout);
}

void benchMemory(const char *name, QString (*makeBody)(qsizetype), qsizetype size) {
    // Read before the body exists, so the first figure counts the body plus the views; withBody
    // isolates the views.
    const double before = residentMegabytes();
    QString body = makeBody(size);
    const double withBody = residentMegabytes();
    {
        // The views live only in this block, so they are gone before the function's body string is
        // released.
        auto memos = shownViews<Memo>();
        for (auto &memo : memos)
            memo->setPlainText(body);
        double gap = 0;
        double settled = 0;
        QElapsedTimer timer;
        timer.start();
        settle(memos, gap, settled, timer);
        const double after = residentMegabytes();
        // A QString holds two bytes per character, so this is the body's size in MB as the views
        // receive it.
        const double utf16 = static_cast<double>(body.size()) * 2 / megabyte;
        std::printf("%-22s UTF-16 size %6.1f MB; two settled memos add %6.1f MB (%.2fx) over "
                    "the process without the body, %5.1f MB (%.2fx) over the body alone   "
                    "(target: <= 1.5x)\n",
                    name, utf16, after - before, (after - before) / utf16, after - withBody,
                    (after - withBody) / utf16);
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- hostile bodies

QString repeatedClusters(int clusters, int marks) {
    QString text;
    text.reserve(static_cast<qsizetype>(clusters) * (marks + 1));
    for (int cluster = 0; cluster < clusters; ++cluster) {
        text += QChar(u'a' + cluster % 26);
        for (int mark = 0; mark < marks; ++mark)
            text += QChar(char16_t(0x0300 + mark % 0x70));
    }
    return text;
}

QString marksOnOneLetter() {
    // One cluster of 1,000,001 characters: a letter carrying a million combining acute accents.
    return QStringLiteral("a") + QString(1'000'000, QChar(0x0301));
}

QString tabsOnly() {
    // 1,048,576 tabs on a single line.
    return QString(megabyte, u'\t');
}

QString lineFeedsOnly() {
    // 104,857,600 line feeds, so the memo holds one more line than that, each of them empty.
    return QString(100 * megabyte, u'\n');
}

// Each record puts right-to-left letters, Latin words and digits on one line, so every line has
// mixed direction; the body is cut to exactly size characters.
QString arabicJson(qsizetype size) {
    QString text;
    text.reserve(size + 200);
    for (int record = 0; text.size() < size; ++record)
        text += QStringLiteral("  {\"id\": %1, \"name\": \"\u0645\u062d\u0645\u062f \u0627\u0644"
                               "\u0639\u0644\u064a item %1\", \"city\": \"\u0627\u0644\u0642"
                               "\u0627\u0647\u0631\u0629 (Cairo)\", \"note\": \"\u0645\u0631"
                               "\u062d\u0628\u0627 hello \u0639\u0627\u0644\u0645\"},\n")
                    .arg(record);
    text.truncate(size);
    return text;
}

// Lines of every kind: JSON, empty, right-to-left, wide characters, tabs, and now and
// then one of thousands of characters.
QString mixedBody(qsizetype size) {
    // Built once and reused; it is inserted on every 500th record, starting with the first.
    const QString longLine = oneLineBody(20000);
    QString text;
    // The reservation also covers the overshoot of the last record, which may carry the long line.
    text.reserve(size + longLine.size() + 200);
    for (int record = 0; text.size() < size; ++record) {
        text += QStringLiteral("  {\"id\": %1, \"name\": \"item %1\"},\n\n").arg(record);
        // Tabs at both ends, right-to-left letters, wide characters and an accented letter on one
        // line.
        text += QStringLiteral("\t\u0645\u0631\u062d\u0628\u0627 %1 \u4e16\u754c\t\u00e9\n")
                    .arg(record);
        if (record % 500 == 0)
            text += longLine + u'\n';
    }
    text.truncate(size);
    return text;
}

// A drag of the bar beside the views: both views narrower by 4 px a move, then back.
struct ResizeFigures {
    // Spread of the resize-and-repaint moves in ms, and resident MB gained over the whole drag.
    Spread moves{};
    double added = 0;
};

// What one hostile body costs: the longest of the keys that cross the text, pressed
// right after delivery; memory once both views have settled; then painting,
// scrolling and keys (moves, typing, deleting), each with a repaint.
struct HostileFigures {
    // Milliseconds of deliverInto: both setPlainText calls plus both grabs.
    double firstPaint = 0;
    Spread paint{};
    Spread scroll{};
    Spread keys{};
    // The slowest of the six long keys pressed before the layout settles.
    double longKey = 0;
    // Resident MB after settling minus resident MB with only the body built.
    double added = 0;
    // Peak resident MB since resetHighWater, minus the same baseline.
    double highWater = 0;
    // added divided by the body's UTF-16 size in MB.
    double ratio = 0;
};

struct HostileBody {
    const char *name;
    QString (*make)();
    // Figures of the memo that froze on these bodies, measured with this benchmark
    // (one body per run) before it was made to cope with them.
    HostileFigures today;
    // The drag on the layout that rescaled the count of every line at each move
    // (one body per run, the better of two on a loaded machine).
    ResizeFigures dragToday;
};

// Fifteen steps mixing moves, page moves, selection, typing and deleting. measureHostile cycles
// through them three times, giving 45 samples.
const char *const keySteps[] = {"Right", "Right", "Down",      "End",        "Left",
                                "Home",  "Down",  "PgDown",    "PgUp",       "Shift+Right",
                                "Up",    "x",     "Backspace", "Ctrl+Right", "Shift+End"};

double timedStep(Memo &memo, const QKeySequence &key) {
    QElapsedTimer timer;
    timer.start();
    // Only the first key combination of the sequence is clicked; every entry here parses to a
    // single combination.
    QTest::keyClick(&memo, key[0].key(), key[0].keyboardModifiers());
    memo.viewport()->repaint();
    return millisecondsSince(timer);
}

// The views stand side by side in one window that keeps its size, as they do when
// the bar moves in the program; a window of their own would be given a new backing
// store at each size, which the program never pays for.
ResizeFigures measureResizes(const std::vector<std::unique_ptr<Memo>> &memos) {
    // step rises 1 to 10 over the first ten moves, then falls 9 to 0. Widths go from 796 down to
    // 760 and back to the full 800.
    constexpr int moves = 20;
    QWidget window;
    // One window wide enough for every memo side by side: 1600 x 600 for the two.
    window.resize(viewSize.width() * static_cast<int>(memos.size()), viewSize.height());
    for (std::size_t i = 0; i < memos.size(); ++i) {
        memos[i]->setParent(&window);
        memos[i]->move(viewSize.width() * static_cast<int>(i), 0);
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("(the window of the drag was not exposed; figures may lack painting)\n");
    window.repaint();
    ResizeFigures figures;
    // Read after the window has painted once, so only growth caused by the moves counts.
    const double before = residentMegabytes();
    figures.moves = timeRepeated(moves, [&](int i) {
        const int step = i < moves / 2 ? i + 1 : moves - i - 1;
        for (const auto &memo : memos)
            memo->resize(viewSize.width() - 4 * step, viewSize.height());
        for (const auto &memo : memos)
            memo->viewport()->repaint();
    });
    figures.added = residentMegabytes() - before;
    for (const auto &memo : memos) {
        // Taken out of the window before it is destroyed at the end of this function. A widget
        // taken out of its parent is hidden, so each is shown and exposed again for the
        // measurements that follow.
        memo->setParent(nullptr);
        memo->show();
        if (!QTest::qWaitForWindowExposed(memo.get()))
            std::printf("(a view was not exposed again; figures may lack painting)\n");
    }
    return figures;
}

HostileFigures measureHostile(const QString &body, ResizeFigures &resizes) {
    HostileFigures figures;
    // Read while the body exists but before any view does, so added and highWater count the views
    // alone.
    const double withBody = residentMegabytes();
    resetHighWater();
    auto memos = shownViews<Memo>();
    QElapsedTimer timer;
    // The same timer feeds settle below, so the settle time counts from the start of delivery.
    timer.start();
    figures.firstPaint = deliverInto(memos, body);

    Memo &memo = *memos.front();
    // These keys cross the whole text, pressed right after delivery while background layout may
    // still be running. The maximum over the six is kept.
    for (const char *step : {"Ctrl+End", "Ctrl+Home", "PgDown", "Ctrl+End", "Ctrl+A", "Ctrl+Home"})
        figures.longKey =
            std::max(figures.longKey, timedStep(memo, QKeySequence::fromString(step)));
    double gap = 0;
    double settled = 0;
    settle(memos, gap, settled, timer);
    figures.added = residentMegabytes() - withBody;
    figures.highWater = statusMegabytes("VmHWM:") - withBody;
    figures.ratio = figures.added / (static_cast<double>(body.size()) * 2 / megabyte);
    // Dragged as a body usually is, right after it came: typing into it first would
    // already have touched all that a drag might touch.
    resizes = measureResizes(memos);

    // Repaints with nothing changed, so this measures painting alone.
    figures.paint = timeRepeated(15, [&](int) { memo.viewport()->repaint(); });
    QScrollBar *bar = memo.verticalScrollBar();
    figures.scroll = timeRepeated(15, [&](int i) {
        // Single-unit steps: two down, then one up, repeated, so the view creeps down one unit per
        // three steps.
        bar->setValue(bar->value() + (i % 3 == 2 ? -1 : 1));
        memo.viewport()->repaint();
    });
    // Returns the cursor to the start so the key steps begin at the same place for every body.
    memo.setSelection(0, 0);
    figures.keys = timeRepeated(3 * static_cast<int>(std::size(keySteps)), [&](int i) {
        timedStep(memo, QKeySequence::fromString(keySteps[i % std::size(keySteps)]));
    });
    return figures;
}

void printHostile(const char *name, const char *when, const HostileFigures &figures) {
    std::printf("%-28s %-6s first paint %7.1f ms; paint %7.1f / %7.1f ms; scroll step "
                "%7.1f / %7.1f ms; key %7.1f / %7.1f ms; longest of Ctrl+End, Ctrl+Home, "
                "Page Down, select all %7.1f ms; memory added %7.1f MB (%.2fx UTF-16), "
                "high-water %7.1f MB\n",
                name, when, figures.firstPaint, figures.paint.median, figures.paint.worst,
                figures.scroll.median, figures.scroll.worst, figures.keys.median,
                figures.keys.worst, figures.longKey, figures.added, figures.ratio,
                figures.highWater);
}

void printDrag(const char *when, const ResizeFigures &figures) {
    std::printf("%-28s %-6s resize both views + repaint %7.1f / %7.1f ms; memory added by "
                "the drag %7.1f MB   (target: <= 50 ms worst, nothing added)\n",
                "", when, figures.moves.median, figures.moves.worst, figures.added);
}

void benchHostile(const HostileBody &hostile) {
    ResizeFigures resizes;
    // The body comes from make() and lives only for the call to measureHostile.
    printHostile(hostile.name, "now:", measureHostile(hostile.make(), resizes));
    printHostile("", "today:", hostile.today);
    printDrag("drag:", resizes);
    printDrag("today:", hostile.dragToday);
    std::fflush(stdout);
}

// Each entry gives its figures in the field order of HostileFigures: first paint, paint, scroll
// and key spreads, longest long key, memory added, high-water and ratio. Then come the drag spread
// and the memory the drag added.
const HostileBody hostileBodies[] = {
    {"1 letter + 1,000,000 marks",
     marksOnOneLetter,
     {6926.7, {3642.5, 3956.3}, {3543.4, 3930.2}, {3673.0, 7750.6}, 7164.5, 45.7, 51.5, 23.95},
     {{12.7, 25.1}, 0.0}},
    {"1 MB of tabs",
     tabsOnly,
     {235.0, {44.8, 59.4}, {34.0, 44.8}, {97.3, 199.4}, 213.5, 11.1, 11.1, 5.54},
     {{19.6, 27.1}, 0.0}},
    {"3,000 x (letter + 300 marks)",
     [] { return repeatedClusters(3000, 300); },
     {1613.7, {734.2, 810.7}, {816.9, 1019.6}, {735.2, 1258.3}, 2398.3, 12.3, 12.3, 7.14},
     {{18.4, 29.5}, 0.0}},
    {"20,000 x 201-char clusters",
     [] { return repeatedClusters(20000, 200); },
     {1054.6, {581.5, 876.9}, {543.5, 909.1}, {559.4, 1001.8}, 703.8, 12.2, 12.2, 1.60},
     {{22.9, 25.4}, 0.0}},
    {"10 MB Arabic + Latin JSON",
     [] { return arabicJson(10 * megabyte); },
     {34.4, {2.5, 3.0}, {2.9, 3.7}, {2.6, 4.0}, 133.7, 13.4, 13.4, 0.67},
     {{15.5, 26.0}, 0.0}},
    {"100 MB of line feeds",
     lineFeedsOnly,
     {13.6, {0.1, 0.5}, {0.6, 0.9}, {0.2, 216.2}, 4414.3, 1651.2, 1763.0, 8.26},
     {{270.2, 328.0}, 0.0}},
    {"100 MB, one line",
     [] { return oneLineBody(100 * megabyte); },
     {6.6, {0.7, 1.3}, {1.2, 9.5}, {0.8, 12.1}, 206.4, 12.2, 12.2, 0.06},
     {{4.5, 8.9}, 0.0}},
    {"100 MB, short lines",
     [] { return manyLinesBody(100 * megabyte); },
     {31.7, {0.7, 1.1}, {1.2, 30.6}, {0.7, 5.1}, 352.1, 48.5, 48.5, 0.24},
     {{11.1, 18.9}, 0.0}},
    {"100 MB, mixed lines",
     [] { return mixedBody(100 * megabyte); },
     {24.4, {0.7, 1.0}, {1.4, 2.2}, {0.8, 7.4}, 961.4, 77.4, 77.4, 0.39},
     {{14.6, 39.3}, 0.0}},
};

} // namespace

int main(int argc, char **argv) {
    // Offscreen unless the caller chose a platform, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool quick = application.arguments().contains(QStringLiteral("--quick"));
    const QStringList arguments = application.arguments();
    const qsizetype hostileAt = arguments.indexOf(QStringLiteral("--hostile"));
    const bool hostileOnly = hostileAt >= 0;
    // When --hostile is absent, this reads the program path but is never consulted. When --hostile
    // is last, it is empty, and every name contains the empty string, so all hostile bodies run.
    const QString hostileName = arguments.value(hostileAt + 1);
    const bool hostileToo = !arguments.contains(QStringLiteral("--no-hostile"));

    std::printf("== hostile bodies, and 100 MB bodies of every shape (median / worst; targets: "
                "paint, scroll step and key <= 16 ms median and <= 50 ms worst, the long keys "
                "<= 100 ms, memory added by the two views <= 1.5x the UTF-16 size of a 100 MB "
                "body; on small bodies the memory figure is the views' fixed cost)\n");
    for (const HostileBody &hostile : hostileBodies) {
        const bool huge = QByteArray(hostile.name).startsWith("100 MB");
        // A following argument that starts with a dash is another option, not a name, so every
        // hostile body counts as named. For example, "--hostile tabs" runs only "1 MB of tabs".
        const bool named = !hostileOnly || hostileName.startsWith(u'-') ||
                           QString::fromUtf8(hostile.name).contains(hostileName);
        // With --quick, the bodies named "100 MB ..." are skipped. With --no-hostile, none run,
        // and combined with --hostile nothing runs at all.
        if (hostileToo && named && (!quick || !huge))
            benchHostile(hostile);
    }
    // --hostile stops here, so the memory, delivery and huge sections run only without it.
    if (hostileOnly)
        return 0;

    if (!quick) {
        std::printf("== memory (RSS from /proc/self/statm)\n");
        benchMemory("100 MB, many lines", manyLinesBody, 100 * megabyte);
        benchMemory("100 MB, one line", oneLineBody, 100 * megabyte);
    }

    std::printf("== delivery into both views and first paint\n");
    benchDelivery("1 MB, one line", oneLineBody(megabyte));
    benchDelivery("10 MB, one line", oneLineBody(10 * megabyte));
    benchDelivery("10 MB, many lines", manyLinesBody(10 * megabyte));

    // The 100 MB deliveries are skipped under --quick, like the 100 MB memory figures above.
    if (!quick) {
        std::printf("== 100 MB bodies (QPlainTextEdit left out: minutes and gigabytes)\n");
        benchHuge("100 MB, one line", oneLineBody(100 * megabyte));
        benchHuge("100 MB, many lines", manyLinesBody(100 * megabyte));
    }
    return 0;
}
