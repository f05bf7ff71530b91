#include "platform/http/HttpClient.h"

#include "platform/http/HttpBodyDecoder.h"

#include <curl/curl.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QByteArray browserUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:72.0) Gecko/20100101 Firefox/72.0");
const QByteArray browserAccept =
    QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");

constexpr long connectTimeoutMs = 30000;
constexpr long maxRedirects = 10;
// The receive buffer of one transfer; larger than libcurl's 16 KiB default so that a
// big body costs fewer rounds of the transfer loop.
constexpr long receiveBufferSize = 256 * 1024;
// Without an idle callback the transfer loop still wakes this often (abortAll()
// wakes it at once anyway).
constexpr std::chrono::milliseconds plainPollSlice = 1000ms;

// ---------------------------------------------------------------------------------
// Running transfers, so that abortAll() can wake them.

std::atomic<bool> aborted{false};
std::mutex runningMutex;
std::vector<CURLM *> running; // guarded by runningMutex

class RunningRegistration {
public:
    explicit RunningRegistration(CURLM *multi) : multi_(multi) {
        std::lock_guard<std::mutex> lock(runningMutex);
        running.push_back(multi_);
    }
    ~RunningRegistration() {
        std::lock_guard<std::mutex> lock(runningMutex);
        running.erase(std::remove(running.begin(), running.end(), multi_), running.end());
    }
    RunningRegistration(const RunningRegistration &) = delete;
    RunningRegistration &operator=(const RunningRegistration &) = delete;

private:
    CURLM *multi_;
};

QString abortedMessage() {
    return QStringLiteral("The request was cancelled because the program is ending.");
}

} // namespace

// Ties a running transfer to its HttpCancel, so that cancel() can wake it.
class HttpCancelWatch {
public:
    HttpCancelWatch(HttpCancel *cancel, CURLM *multi) : cancel_(cancel) {
        if (cancel_ != nullptr) {
            std::lock_guard<std::mutex> lock(cancel_->mutex_);
            cancel_->transfer_ = multi;
        }
    }
    ~HttpCancelWatch() {
        if (cancel_ != nullptr) {
            std::lock_guard<std::mutex> lock(cancel_->mutex_);
            cancel_->transfer_ = nullptr;
        }
    }
    HttpCancelWatch(const HttpCancelWatch &) = delete;
    HttpCancelWatch &operator=(const HttpCancelWatch &) = delete;

    bool cancelled() const { return cancel_ != nullptr && cancel_->isCancelled(); }

private:
    HttpCancel *cancel_;
};

void HttpCancel::cancel() {
    cancelled_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (transfer_ != nullptr) {
        curl_multi_wakeup(static_cast<CURLM *>(transfer_));
    }
}

namespace {

QString cancelledMessage() {
    return QStringLiteral("The request was cancelled.");
}

// ---------------------------------------------------------------------------------
// One transfer: its handles and what it collects.

struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

struct Transfer {
    // Of the current response, from its header lines.
    QByteArray statusText;
    QByteArray contentType;
    qint64 contentLength = -1;
    // Decodes the current response's body as it arrives; made at its first byte.
    std::unique_ptr<HttpBodyDecoder> decoder;
    bool outOfMemory = false;
    // A connection stands and a request is about to go out on it.
    bool connected = false;
};

bool startsWithName(const char *line, size_t length, const char *name) {
    const size_t nameLength = std::strlen(name);
    return length > nameLength && QByteArrayView(line, qsizetype(nameLength))
                                          .compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

size_t onHeader(char *data, size_t size, size_t count, void *userData) {
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t length = size * count;
    try {
        if (startsWithName(data, length, "HTTP/")) {
            // A response of its own (a redirect, an interim 1xx): its body replaces
            // whatever an earlier response of the same GET delivered.
            const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
            const qsizetype afterVersion = line.indexOf(' ');
            transfer->statusText = afterVersion < 0 ? QByteArray() : line.mid(afterVersion + 1);
            transfer->contentType.clear();
            transfer->contentLength = -1;
            transfer->decoder.reset();
        } else if (startsWithName(data, length, "Content-Type:")) {
            transfer->contentType = QByteArray(data + 13, qsizetype(length - 13)).trimmed();
        } else if (startsWithName(data, length, "Content-Length:")) {
            bool ok = false;
            const qint64 value =
                QByteArray(data + 15, qsizetype(length - 15)).trimmed().toLongLong(&ok);
            transfer->contentLength = ok && value >= 0 ? value : -1;
        }
    } catch (const std::bad_alloc &) {
        transfer->outOfMemory = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *userData) {
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t length = size * count;
    try {
        if (!transfer->decoder) {
            transfer->decoder =
                std::make_unique<HttpBodyDecoder>(transfer->contentType, transfer->contentLength);
        }
        transfer->decoder->feed(data, qsizetype(length));
    } catch (const std::bad_alloc &) {
        transfer->outOfMemory = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    return length;
}

int onConnectionReady(void *userData, char *, char *, int, int) {
    static_cast<Transfer *>(userData)->connected = true;
    return CURL_PREREQFUNC_OK;
}

// The client is told outside libcurl's callbacks, where it may call into libcurl again.
void tellConnected(const HttpSettings &settings, const Transfer &transfer, bool &told) {
    if (transfer.connected && !told && settings.onConnected) {
        told = true;
        settings.onConnected();
    }
}

// What went wrong, in words a user can act on, for the failures a user meets;
// libcurl's own text for the rest.
QString generalText(CURLcode code, TlsVersions tls) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Malformed address");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Unknown host");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Could not connect to the server");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The server did not answer in time");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The server's certificate is not trusted");
    case CURLE_SSL_CONNECT_ERROR:
        return tls == TlsVersions::Only12
                   ? QStringLiteral("TLS handshake failed (this request speaks TLS 1.2 only)")
                   : QStringLiteral("TLS handshake failed (this request speaks TLS 1.2 or newer)");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("The CA certificates could not be read");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("Too many redirects");
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The address itself was http or https: it was a redirect that left them.
        return QStringLiteral("Redirected to an address that is not http:// or https://");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without an answer");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The response was cut off");
    case CURLE_RECV_ERROR:
        return QStringLiteral("The connection broke while receiving");
    case CURLE_SEND_ERROR:
        return QStringLiteral("The connection broke while sending");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("The server's answer is not HTTP");
    default:
        return QString::fromUtf8(curl_easy_strerror(code));
    }
}

// One line: our general text and libcurl's detail from its error buffer.
QString failureText(CURLcode code, const char *errorBuffer, TlsVersions tls) {
    const QString general = generalText(code, tls);
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    QString text = detail.isEmpty() ? general : general + QStringLiteral(": ") + detail;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// Only http:// and https:// addresses are fetched; the scheme is checked here so that
// anything else fails with a clear line before libcurl sees it, and the rest of the
// address with libcurl's own parser, to name what is wrong with it.
QString addressProblem(const QString &url) {
    if (url.isEmpty()) {
        return QStringLiteral("No address given: enter an http:// or https:// address.");
    }
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const qsizetype colon = url.indexOf(QLatin1Char(':'));
        const QString scheme = colon > 0 ? url.left(colon) : QString();
        static const QRegularExpression schemeSyntax(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
        if (!scheme.isEmpty() && schemeSyntax.match(scheme).hasMatch() &&
            url.mid(colon + 1).startsWith(QLatin1String("//"))) {
            return QStringLiteral("Unsupported address scheme \"%1\": only http:// and https:// "
                                  "addresses can be fetched.")
                .arg(scheme);
        }
        return QStringLiteral("Not an http:// or https:// address: \"%1\".").arg(url);
    }
    CURLU *parsed = curl_url();
    if (parsed == nullptr) {
        return QStringLiteral("The HTTP client could not be set up (out of memory).");
    }
    const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.toUtf8().constData(), 0);
    curl_url_cleanup(parsed);
    if (code != CURLUE_OK) {
        return QStringLiteral("Malformed address: %1.")
            .arg(QString::fromUtf8(curl_url_strerror(code)));
    }
    return {};
}

bool setUp(CURL *easy, const HttpSettings &settings, const QByteArray &url, Transfer &transfer,
           curl_slist *headers, char *errorBuffer) {
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer));
    set(curl_easy_setopt(easy, CURLOPT_URL, url.constData()));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
#if LIBCURL_VERSION_NUM >= 0x075500
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
#else
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)));
#endif
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs));
    set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L));
    // No proxy, whatever the environment says: the program reads no configuration.
    set(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
    set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.constData()));
    if (headers != nullptr) {
        set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers));
    }

    // TLS: the server's chain and host name are verified on every https call.
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    const long versions = settings.tls == TlsVersions::Only12
                              ? long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2)
                              : long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_DEFAULT);
    set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, versions));
    if (!settings.caFile.isEmpty()) {
        const QByteArray caFile = settings.caFile.toLocal8Bit();
        set(curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData())); // copied by libcurl
        set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
    }

    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &onConnectionReady));
    set(curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer));
    return ok;
}

HttpResult failure(const QString &text) {
    HttpResult result;
    result.error = text;
    return result;
}

HttpResult cancelledFailure() {
    HttpResult result = failure(cancelledMessage());
    result.cancelled = true;
    return result;
}

HttpResult run(const HttpSettings &settings, const QString &url, const std::function<void()> *idle,
               std::chrono::milliseconds idleEvery, HttpCancel *cancel) {
    HttpClient::initGlobal();
    if (aborted.load()) {
        return failure(abortedMessage());
    }
    if (cancel != nullptr && cancel->isCancelled()) {
        return cancelledFailure();
    }
    if (QString problem = addressProblem(url); !problem.isEmpty()) {
        return failure(problem);
    }

    // Declared before the handles, so that they outlive them.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (!settings.accept.isEmpty()) {
        headers.reset(curl_slist_append(nullptr, ("Accept: " + settings.accept).constData()));
        if (!headers) {
            return failure(QStringLiteral("The HTTP client could not be set up (out of memory)."));
        }
    }
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy || !multi) {
        return failure(QStringLiteral("The HTTP client could not be set up (out of memory)."));
    }
    if (!setUp(easy.get(), settings, url.toUtf8(), transfer, headers.get(), errorBuffer)) {
        return failure(QStringLiteral("The HTTP client could not be set up: %1")
                           .arg(QString::fromUtf8(errorBuffer)));
    }

    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
        return failure(QStringLiteral("The HTTP client could not start the request."));
    }
    struct Remover {
        CURLM *multi;
        CURL *easy;
        ~Remover() { curl_multi_remove_handle(multi, easy); }
    } remover{multi.get(), easy.get()};

    // Registered before the first check of the flag, so that abortAll() either finds
    // this transfer to wake or has set the flag before that check.
    const RunningRegistration registration(multi.get());
    const HttpCancelWatch watch(cancel, multi.get());

    using Clock = std::chrono::steady_clock;
    // idle() is called at least every idleEvery: the loop aims at a quarter of it, so
    // that the work of a round and idle() itself never stretch a gap past idleEvery.
    const auto idleSlice = std::max<std::chrono::milliseconds>(1ms, idleEvery / 4);
    auto lastIdle = Clock::now();

    int stillRunning = 1;
    bool connectedTold = false;
    for (;;) {
        if (aborted.load()) {
            return failure(abortedMessage());
        }
        if (watch.cancelled()) {
            return cancelledFailure();
        }
        const CURLMcode performed = curl_multi_perform(multi.get(), &stillRunning);
        if (performed != CURLM_OK) {
            return failure(QStringLiteral("The transfer failed: %1")
                               .arg(QString::fromUtf8(curl_multi_strerror(performed))));
        }
        tellConnected(settings, transfer, connectedTold);
        if (stillRunning == 0) {
            break;
        }
        std::chrono::milliseconds wait = plainPollSlice;
        if (idle != nullptr) {
            if (Clock::now() - lastIdle >= idleSlice) {
                (*idle)();
                lastIdle = Clock::now();
                if (aborted.load() || watch.cancelled()) {
                    continue;
                }
            }
            const auto sinceIdle =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastIdle);
            wait = std::max<std::chrono::milliseconds>(0ms, idleSlice - sinceIdle);
        }
        const CURLMcode polled =
            curl_multi_poll(multi.get(), nullptr, 0, int(wait.count()), nullptr);
        if (polled != CURLM_OK) {
            return failure(QStringLiteral("The transfer failed: %1")
                               .arg(QString::fromUtf8(curl_multi_strerror(polled))));
        }
    }

    CURLcode code = CURLE_OK;
    int queued = 0;
    bool finished = false;
    while (CURLMsg *message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
            code = message->data.result;
            finished = true;
        }
    }
    if (!finished) {
        return failure(QStringLiteral("The transfer ended without a result."));
    }
    if (transfer.outOfMemory) {
        return failure(QStringLiteral("The response is too large to hold in memory."));
    }
    if (code != CURLE_OK) {
        return failure(failureText(code, errorBuffer, settings.tls));
    }

    HttpResult result;
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    result.statusText = QString::fromLatin1(transfer.statusText);
    try {
        result.body = transfer.decoder ? transfer.decoder->finish() : QString();
    } catch (const std::bad_alloc &) {
        return failure(QStringLiteral("The response is too large to hold in memory."));
    }
    return result;
}

} // namespace

HttpSettings HttpSettings::forSend() {
    HttpSettings settings;
    settings.userAgent = browserUserAgent;
    settings.tls = TlsVersions::Only12;
    return settings;
}

HttpSettings HttpSettings::forSave() {
    HttpSettings settings;
    settings.userAgent = browserUserAgent;
    settings.accept = browserAccept;
    settings.tls = TlsVersions::From12;
    return settings;
}

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {}

void HttpClient::initGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResult HttpClient::get(const QString &url, HttpCancel *cancel) const {
    return run(settings_, url, nullptr, plainPollSlice, cancel);
}

HttpResult HttpClient::get(const QString &url, const std::function<void()> &idle,
                           std::chrono::milliseconds idleEvery, HttpCancel *cancel) const {
    if (!idle) {
        return get(url, cancel);
    }
    return run(settings_, url, &idle, idleEvery, cancel);
}

void HttpClient::abortAll() {
    aborted.store(true);
    std::lock_guard<std::mutex> lock(runningMutex);
    for (CURLM *multi : running) {
        curl_multi_wakeup(multi);
    }
}
