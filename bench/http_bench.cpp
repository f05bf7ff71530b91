// The HTTP client against the curl command-line tool: one 100 MB body over loopback,
// fetched from the same server in the same run; the client's time includes decoding
// the body to text, while curl drops it (--output /dev/null). Target: the client within
// 1.5x of curl for the UTF-8 body (dense non-ASCII text) and the ASCII JSON body, and
// every single-byte charset within 2x. Also shown: HTTPS (TLS 1.3, certificates made at
// run time), and as references the bare libcurl transfer in this process and the
// decoding alone. The single-byte charsets are those that web pages declare (the
// windows, ISO-8859, KOI8, IBM866 and Macintosh families); windows-1255 and
// windows-1258 combine letters with marks and stay with iconv.
//
// Runs on all cores, then again on two (the machines it is made for) unless cores is
// given, in which case it runs on the first that many of the cores it may use (so that
// `taskset` chooses which). Large bodies decode on helper threads only from four cores
// up; on two, everything decodes on the transfer's thread. Beside each ratio stands the
// ratio measured before the single-byte tables.
//
//     http_bench [megabytes] [rounds] [cores]

#include "platform/http/HttpBodyDecoder.h"
#include "platform/http/HttpClient.h"
#include "platform/http/SingleByteCharset.h"
#include "tests/support/LoopbackServerUnit.h"
#include "tests/support/TestCertificatesUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <curl/curl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern char **environ;

namespace {

// Wall time of one `curl` run, in milliseconds; -1 if it failed.
double curlMs(const QString &url, const QString &caFile) {
    std::vector<QByteArray> arguments = {
        "curl",      "--silent", "--show-error", "--fail-with-body",
        "--noproxy", "*",        "--output",     "/dev/null"};
    if (!caFile.isEmpty()) {
        arguments.push_back("--cacert");
        arguments.push_back(caFile.toLocal8Bit());
    }
    arguments.push_back(url.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Wall time of one client GET with decoding, in milliseconds; -1 if it failed.
double clientMs(const HttpClient &client, const QString &url, qsizetype expectedLength) {
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = client.get(url);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!result.ok()) {
        std::fprintf(stderr, "client failed: %s\n", qPrintable(result.error));
        return -1;
    }
    if (result.body.size() != expectedLength) {
        std::fprintf(stderr, "client got %lld characters, expected %lld\n",
                     qlonglong(result.body.size()), qlonglong(expectedLength));
        return -1;
    }
    return ms;
}

// Wall time of one plain libcurl GET that drops the body, in milliseconds: what the
// transfer alone costs in this process.
double rawLibcurlMs(const QString &url) {
    CURL *easy = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION,
        +[](char *, size_t size, size_t count, void *) { return size * count; });
    QElapsedTimer clock;
    clock.start();
    const CURLcode code = curl_easy_perform(easy);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    curl_easy_cleanup(easy);
    return code == CURLE_OK ? ms : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

struct Outcome {
    double client = -1;
    double curl = -1;
};

// The ratio to curl measured before, on all cores and on two.
struct Earlier {
    const char *allCores;
    const char *twoCores;
};

Outcome compare(const char *name, const QString &url, const HttpSettings &settings,
                qsizetype expectedLength, int rounds, const Earlier &earlier, bool twoCores) {
    const HttpClient client(settings);
    // One warm-up each (page cache, CPU frequency), then alternating rounds.
    clientMs(client, url, expectedLength);
    curlMs(url, settings.caFile);
    std::vector<double> clientTimes;
    std::vector<double> curlTimes;
    for (int round = 0; round < rounds; ++round) {
        const double c = clientMs(client, url, expectedLength);
        const double t = curlMs(url, settings.caFile);
        if (c < 0 || t < 0) {
            std::fprintf(stderr, "%s: a fetch failed\n", name);
            return {};
        }
        clientTimes.push_back(c);
        curlTimes.push_back(t);
    }
    Outcome outcome{median(clientTimes), median(curlTimes)};
    std::printf("%-28s client %8.1f ms   curl %8.1f ms   ratio %.2f   (earlier %s)\n", name,
                outcome.client, outcome.curl, outcome.client / outcome.curl,
                twoCores ? earlier.twoCores : earlier.allCores);
    std::fflush(stdout);
    return outcome;
}

} // namespace

namespace {

// Keeps this process on the first cores of those it may run on (taskset's choice
// stays respected); false if it cannot.
bool pinToCores(int cores) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < cores) {
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core = 0, kept = 0; core < CPU_SETSIZE && kept < cores; ++core) {
        if (CPU_ISSET(core, &allowed)) {
            CPU_SET(core, &set);
            ++kept;
        }
    }
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

// This benchmark again, with the same figures, on two cores.
int runOnTwoCores(char *program, const QByteArray &megabytes, const QByteArray &rounds) {
    QByteArray cores = "2";
    QByteArray mb = megabytes;
    QByteArray r = rounds;
    char *argv[] = {program, mb.data(), r.data(), cores.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
        return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The single-byte charsets shown, with the figure of windows-1252 before for all.
const char *const singleByteCharsets[] = {
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1257",
    "windows-874",  "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",
    "iso-8859-7",   "iso-8859-8",   "iso-8859-10",  "iso-8859-13",  "iso-8859-14",  "iso-8859-15",
    "iso-8859-16",  "koi8-r",       "koi8-u",       "ibm866",       "macintosh",    "mac-cyrillic",
    "windows-1255", "windows-1258"};

} // namespace

int main(int argc, char **argv) {
    const int cores = argc > 3 ? QByteArray(argv[3]).toInt() : 0;
    if (cores > 0 && !pinToCores(cores)) {
        std::fprintf(stderr, "cannot keep to %d cores\n", cores);
        return 1;
    }
    QCoreApplication application(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const bool twoCores = cores == 2;
    HttpClient::initGlobal();
    // A JSON-like UTF-8 text, mostly ASCII with some two- and three-byte characters.
    const QByteArray line =
        QStringLiteral("{\"id\": 12345, \"name\": \"Gr\u00fc\u00dfe aus K\u00f6ln\", "
                       "\"price\": \"12,50 \u20ac\", \"ok\": true},\n")
            .toUtf8();
    QByteArray utf8;
    utf8.reserve(megabytes * 1024 * 1024 + line.size());
    while (utf8.size() < megabytes * 1024 * 1024) {
        utf8.append(line);
    }
    utf8.truncate(megabytes * 1024 * 1024 - (megabytes * 1024 * 1024) % line.size());
    const qsizetype utf8Length = QString::fromUtf8(utf8).size();

    QByteArray ascii;
    {
        const QByteArray asciiLine = "{\"id\": 12345, \"name\": \"Example item\", \"tags\": "
                                     "[\"a\", \"b\"], \"price\": 12.5},\n";
        ascii.reserve(utf8.size());
        while (ascii.size() + asciiLine.size() <= utf8.size()) {
            ascii.append(asciiLine);
        }
    }
    QByteArray latin1(megabytes * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < latin1.size(); ++i) {
        latin1[i] = char(0x20 + i % 0xDF);
    }

    auto handler = [&](const LoopbackRequest &request) {
        if (request.target == "/ascii") {
            return LoopbackResponse::text(ascii, "application/json");
        }
        if (request.target.startsWith("/charset/")) {
            return LoopbackResponse::text(latin1, "text/plain; charset=" + request.target.mid(9));
        }
        if (request.target == "/latin1") {
            return LoopbackResponse::text(latin1, "text/plain; charset=iso-8859-1");
        }
        return LoopbackResponse::text(utf8, "application/json; charset=utf-8");
    };
    LoopbackServer plain(handler);
    if (!plain.isListening()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(plain.errorString()));
        return 1;
    }
    std::printf("body %lld MB, median of %d rounds, wall time per GET, %d cores, %d decoding "
                "helpers\n",
                qlonglong(megabytes), rounds, QThread::idealThreadCount(),
                ParallelTextDecoder::helpersForThisMachine());
    {
        std::vector<double> raw;
        for (int round = 0; round <= rounds; ++round) {
            raw.push_back(rawLibcurlMs(plain.url("/utf8")));
        }
        std::printf("%-28s libcurl in this process, body dropped: %8.1f ms\n", "reference",
                    median(raw));
    }
    {
        // What decoding costs by itself: the same bytes from memory into a new text.
        std::vector<double> decodeTimes;
        for (int round = 0; round <= rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            const QString text = HttpBodyDecoder::decode(utf8, "application/json; charset=utf-8");
            decodeTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("%-28s the UTF-8 body from memory to text:      %8.1f ms\n", "reference",
                    median(decodeTimes));
    }
    const Earlier qtBefore{"0.9-1.2x", "2.0-3.1x"};
    const Earlier iconvBefore{"8.2-9.7x", "9.1-11.6x"};
    const Outcome main = compare("http, UTF-8 (target)", plain.url("/utf8"),
                                 HttpSettings::forSend(), utf8Length, rounds, qtBefore, twoCores);
    const Outcome json = compare("http, ASCII JSON", plain.url("/ascii"), HttpSettings::forSend(),
                                 ascii.size(), rounds, qtBefore, twoCores);
    compare("http, ISO-8859-1", plain.url("/latin1"), HttpSettings::forSend(), latin1.size(),
            rounds, qtBefore, twoCores);
    double worstSingleByte = 0;
    for (const char *charset : singleByteCharsets) {
        const QByteArray type = QByteArray("text/plain; charset=") + charset;
        const QByteArray name = QByteArray("http, ") + charset;
        const Outcome outcome =
            compare(name.constData(), plain.url(QStringLiteral("/charset/%1").arg(charset)),
                    HttpSettings::forSend(), HttpBodyDecoder::decode(latin1, type).size(), rounds,
                    iconvBefore, twoCores);
        if (SingleByteCharset::forName(charset)) {
            worstSingleByte = std::max(worstSingleByte, outcome.client / outcome.curl);
        }
    }

    TestCertificates certificates;
    if (certificates.ok()) {
        LoopbackServer secure(handler, TestCertificates::tls(certificates.trusted()));
        HttpSettings settings = HttpSettings::forSave();
        settings.caFile = certificates.caFile();
        compare("https TLS 1.3, UTF-8", secure.url("/utf8"), settings, utf8Length, rounds,
                {"-", "-"}, twoCores);
    } else {
        std::printf("https skipped: %s\n", qPrintable(certificates.error()));
    }

    if (main.client < 0 || main.curl < 0 || json.client < 0 || json.curl < 0) {
        return 1;
    }
    const double ratio = main.client / main.curl;
    const double jsonRatio = json.client / json.curl;
    std::printf("target (client within 1.5x of curl, http UTF-8 and ASCII JSON): %s (%.2fx, "
                "%.2fx)\n",
                std::max(ratio, jsonRatio) <= 1.5 ? "met" : "NOT met", ratio, jsonRatio);
    std::printf("target (every single-byte charset within 2x of curl): %s (worst %.2fx)\n",
                worstSingleByte <= 2 ? "met" : "NOT met", worstSingleByte);
    std::fflush(stdout);
    if (cores == 0) {
        std::printf("\n== on two cores\n");
        std::fflush(stdout);
        return runOnTwoCores(argv[0], QByteArray::number(megabytes), QByteArray::number(rounds));
    }
    return 0;
}
