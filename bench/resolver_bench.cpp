// Names that never resolve: runs the resolver probe (the program in a namespace whose
// name server never answers) several times per scenario and prints how long closing
// a tab whose "Save" waits for its name takes, how long the program takes to end
// after File > Exit with four Sends waiting for theirs, and what a burst of 1,100
// Sends to such names holds at most. Targets: the tab closes and the program ends
// within 1 s.
//
//     resolver_bench [runs]

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The probe's output of one run, empty when it did not end well.
QByteArray runProbe(const QString &scenario) {
    QProcess probe;
    probe.start(QStringLiteral(QUORIN_RESOLVER_PROBE), {scenario});
    if (!probe.waitForFinished(300000) || probe.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scenario),
                     probe.readAllStandardError().constData());
        return {};
    }
    return probe.readAllStandardOutput();
}

void reportMilliseconds(const char *what, std::vector<int> figures) {
    if (figures.empty()) {
        std::printf("%-40s no run ended well\n", what);
        return;
    }
    std::sort(figures.begin(), figures.end());
    std::printf("%-40s best %d ms, median %d ms, worst %d ms\n", what, figures.front(),
                figures[figures.size() / 2], figures.back());
}

// The figures of the pattern's first group over the runs.
void timeScenario(const QString &scenario, const QString &pattern, const char *what, int runs) {
    std::vector<int> figures;
    const QRegularExpression figure(pattern);
    for (int run = 0; run < runs; ++run) {
        const QRegularExpressionMatch match = figure.match(QString::fromUtf8(runProbe(scenario)));
        if (match.hasMatch()) {
            figures.push_back(match.captured(1).toInt());
        }
    }
    reportMilliseconds(what, figures);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    timeScenario(QStringLiteral("close-save"), QStringLiteral("tab closed (\\d+) ms"),
                 "close a tab whose Save resolves:", runs);
    timeScenario(QStringLiteral("exit-sends"), QStringLiteral("ended (\\d+) ms"),
                 "exit with four Sends resolving:", runs);
    const QByteArray burst = runProbe(QStringLiteral("burst-sends"));
    const qsizetype at = burst.indexOf("burst:");
    std::printf("%s\n", at < 0 ? "burst: did not end well"
                               : burst.mid(at, burst.indexOf('\n', at) - at).constData());
    return 0;
}
