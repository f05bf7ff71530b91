#include "platform/http/HttpClient.h"

#include "platform/http/HttpBodyDecoder.h"
#include "platform/http/ProcessResources.h"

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
    // Where the current response is: no status line yet, its head, its body (and the
    // trailer fields that may follow a chunked body).
    enum class Phase { Waiting, Head, Body };

    // Of the current response, from the fields of its head.
    Phase phase = Phase::Waiting;
    QByteArray statusText;
    QByteArray contentType;
    QByteArray contentCoding; // the Content-Encoding fields, joined by ", "
    qint64 contentLength = -1;
    qint64 bodyBytes = 0; // received so far
    // Decodes the current response's body as it arrives; made at its first byte.
    std::unique_ptr<HttpBodyDecoder> decoder;
    bool outOfMemory = false;
    // A connection stands and a request is about to go out on it.
    bool connected = false;
    bool tooLarge = false;    // the body grew past HttpClient::maxBodyBytes
    bool textTooLong = false; // its text grew past HttpBodyDecoder::maxTextUnits
};

bool startsWithName(const char *line, size_t length, const char *name) {
    const size_t nameLength = std::strlen(name);
    return length > nameLength && QByteArrayView(line, qsizetype(nameLength))
                                          .compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

// A response of its own (a redirect, an interim 1xx): its body replaces whatever an
// earlier response of the same GET delivered.
void startResponse(Transfer &transfer, const char *line, size_t length) {
    const QByteArray statusLine = QByteArray(line, qsizetype(length)).trimmed();
    const qsizetype afterVersion = statusLine.indexOf(' ');
    transfer.phase = Transfer::Phase::Head;
    transfer.statusText = afterVersion < 0 ? QByteArray() : statusLine.mid(afterVersion + 1);
    transfer.contentType.clear();
    transfer.contentCoding.clear();
    transfer.contentLength = -1;
    transfer.bodyBytes = 0;
    transfer.decoder.reset();
}

QByteArray fieldValue(const char *line, size_t length, const char *name) {
    const size_t nameLength = std::strlen(name);
    return QByteArray(line + nameLength, qsizetype(length - nameLength)).trimmed();
}

void takeHeadLine(Transfer &transfer, const char *line, size_t length) {
    if (QByteArrayView(line, qsizetype(length)).trimmed().isEmpty()) {
        // The empty line that ends the head: after an interim answer the next line is
        // the status line of another one.
        const bool interim = transfer.statusText.startsWith('1');
        transfer.phase = interim ? Transfer::Phase::Waiting : Transfer::Phase::Body;
    } else if (startsWithName(line, length, "Content-Type:")) {
        transfer.contentType = fieldValue(line, length, "Content-Type:");
    } else if (startsWithName(line, length, "Content-Length:")) {
        bool ok = false;
        const qint64 value = fieldValue(line, length, "Content-Length:").toLongLong(&ok);
        transfer.contentLength = ok && value >= 0 ? value : -1;
    } else if (startsWithName(line, length, "Content-Encoding:")) {
        const QByteArray coding = fieldValue(line, length, "Content-Encoding:");
        transfer.contentCoding += transfer.contentCoding.isEmpty() ? coding : ", " + coding;
    }
}

// libcurl passes the lines of every head of the GET here, and the trailer fields of a
// chunked body too. A status line can only be the first line of an answer; a field
// whose name happens to begin with "HTTP/" is a field like any other, and trailers
// change nothing of the response they follow.
size_t onHeader(char *data, size_t size, size_t count, void *userData) {
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t length = size * count;
    try {
        if (transfer->phase == Transfer::Phase::Waiting) {
            if (startsWithName(data, length, "HTTP/")) {
                startResponse(*transfer, data, length);
            }
        } else if (transfer->phase == Transfer::Phase::Head) {
            takeHeadLine(*transfer, data, length);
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
    transfer->bodyBytes += qint64(length);
    if (transfer->bodyBytes > HttpClient::maxBodyBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    try {
        if (!transfer->decoder) {
            transfer->decoder =
                std::make_unique<HttpBodyDecoder>(transfer->contentType, transfer->contentLength);
        }
        transfer->decoder->feed(data, qsizetype(length));
    } catch (const HttpBodyDecoder::TextTooLong &) {
        transfer->textTooLong = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    } catch (const std::bad_alloc &) {
        transfer->outOfMemory = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    return length;
}

// Called before each request of the GET goes out, the first and each redirect's.
int onConnectionReady(void *userData, char *, char *, int, int) {
    auto *transfer = static_cast<Transfer *>(userData);
    transfer->connected = true;
    transfer->phase = Transfer::Phase::Waiting; // the next line is the answer's status line
    return CURL_PREREQFUNC_OK;
}

// The client is told outside libcurl's callbacks, where it may call into libcurl again.
void tellConnected(const HttpSettings &settings, const Transfer &transfer, bool &told) {
    if (transfer.connected && !told && settings.onConnected) {
        told = true;
        settings.onConnected();
    }
}

// What is known of a failed transfer beyond libcurl's code: libcurl reports some
// causes under codes that name others.
struct Circumstances {
    Transfer::Phase phase = Transfer::Phase::Waiting;
    QByteArray statusText;    // of the last response, if one came
    QByteArray contentCoding; // of the last response
    bool requestSent = false;
    bool leftHttp = false; // the address it ended at is neither http nor https
    qsizetype addressBytes = 0;
};

Circumstances circumstancesOf(CURL *easy, const Transfer &transfer, const QByteArray &url) {
    Circumstances circumstances;
    circumstances.phase = transfer.phase;
    circumstances.statusText = transfer.statusText;
    circumstances.contentCoding = transfer.contentCoding;
    circumstances.addressBytes = url.size();
    long requestSize = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
    circumstances.requestSent = requestSize > 0;
    const char *effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    const QByteArrayView address = effective != nullptr ? QByteArrayView(effective) : url;
    const QByteArray scheme =
        address.first(std::max<qsizetype>(address.indexOf(':'), 0)).toByteArray().toLower();
    circumstances.leftHttp = scheme != "http" && scheme != "https";
    return circumstances;
}

// A cause in words a user can act on, and whether libcurl's detail adds to it.
struct Cause {
    QString text;
    bool withDetail = true;
};

// libcurl's buffers for the request and for each header line have fixed sizes, and it
// reports either overflowing as running out of memory.
Cause outOfMemoryCause(const Circumstances &circumstances) {
    if (circumstances.phase == Transfer::Phase::Body) {
        return {QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY))};
    }
    if (!circumstances.requestSent) {
        return {QStringLiteral("The request is too large to send (the address is %1 bytes long)")
                    .arg(circumstances.addressBytes)};
    }
    return {QStringLiteral("The server sent a header line longer than %1 KiB")
                .arg(CURL_MAX_HTTP_HEADER / 1024)};
}

// libcurl refuses a trailer field it cannot parse as a bad argument of its own.
Cause badArgumentCause(const Circumstances &circumstances) {
    if (circumstances.phase == Transfer::Phase::Body) {
        return {QStringLiteral("The server sent a malformed trailer field after the body")};
    }
    return {QString::fromUtf8(curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT))};
}

Cause contentCodingCause(const Circumstances &circumstances) {
    if (circumstances.contentCoding.isEmpty()) {
        return {QString::fromUtf8(curl_easy_strerror(CURLE_BAD_CONTENT_ENCODING))};
    }
    return {QStringLiteral("The response's content coding \"%1\" could not be decoded")
                .arg(QString::fromLatin1(circumstances.contentCoding))};
}

QString notValidHttp() {
    return QStringLiteral("The server's answer is not valid HTTP");
}

// What went wrong, in words a user can act on, for the failures a user meets;
// libcurl's own text for the rest.
Cause causeOf(CURLcode code, const Circumstances &circumstances, TlsVersions tls) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return {QStringLiteral("Malformed address")};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {QStringLiteral("Unknown host")};
    case CURLE_COULDNT_CONNECT:
        return {QStringLiteral("Could not connect to the server")};
    case CURLE_OPERATION_TIMEDOUT:
        return {QStringLiteral("The server did not answer in time")};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {QStringLiteral("The server's certificate is not trusted")};
    case CURLE_SSL_CONNECT_ERROR:
        return {
            tls == TlsVersions::Only12
                ? QStringLiteral("TLS handshake failed (this request speaks TLS 1.2 only)")
                : QStringLiteral("TLS handshake failed (this request speaks TLS 1.2 or newer)")};
    case CURLE_SSL_CACERT_BADFILE:
        return {QStringLiteral("The CA certificates could not be read")};
    case CURLE_TOO_MANY_REDIRECTS:
        return {QStringLiteral("Too many redirects")};
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Only http and https are enabled and the address was checked to be one of them:
        // either a redirect left them, or the answer has no HTTP/1.x status line.
        return {circumstances.leftHttp
                    ? QStringLiteral("Redirected to an address that is not http:// or https://")
                    : notValidHttp()};
    case CURLE_WEIRD_SERVER_REPLY:
        return {notValidHttp()};
    case CURLE_OUT_OF_MEMORY:
        return outOfMemoryCause(circumstances);
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return badArgumentCause(circumstances);
    case CURLE_BAD_CONTENT_ENCODING:
        return contentCodingCause(circumstances);
    case CURLE_GOT_NOTHING:
        if (circumstances.statusText.startsWith('1')) {
            return {QStringLiteral("The server closed the connection after an interim answer "
                                   "(%1) without the final one")
                        .arg(QString::fromLatin1(circumstances.statusText)),
                    false};
        }
        return {QStringLiteral("The server closed the connection without an answer")};
    case CURLE_PARTIAL_FILE:
        return {QStringLiteral("The response was cut off")};
    case CURLE_RECV_ERROR:
        return {QStringLiteral("Receiving the answer failed")};
    case CURLE_SEND_ERROR:
        return {QStringLiteral("The connection broke while sending")};
    default:
        return {QString::fromUtf8(curl_easy_strerror(code))};
    }
}

// One line: the cause and libcurl's detail from its error buffer.
QString failureText(const Cause &cause, const char *errorBuffer) {
    const QString detail = cause.withDetail ? QString::fromUtf8(errorBuffer).trimmed() : QString();
    QString text = detail.isEmpty() ? cause.text : cause.text + QStringLiteral(": ") + detail;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// A control character is never part of an address, and libcurl would take a NUL for
// the address's end: refused, so that what is sent is what the address field shows.
QString controlCharacterProblem(const QString &url) {
    const auto isControl = [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    };
    const auto found = std::find_if(url.cbegin(), url.cend(), isControl);
    if (found == url.cend()) {
        return {};
    }
    return QStringLiteral("The address contains a control character (U+%1) at position %2; "
                          "it cannot be sent.")
        .arg(found->unicode(), 4, 16, QLatin1Char('0'))
        .arg(found - url.cbegin() + 1);
}

// Only http:// and https:// addresses are fetched; the scheme is checked here so that
// anything else fails with a clear line before libcurl sees it, and the rest of the
// address with libcurl's own parser, to name what is wrong with it.
QString addressProblem(const QString &url) {
    if (url.isEmpty()) {
        return QStringLiteral("No address given: enter an http:// or https:// address.");
    }
    if (QString problem = controlCharacterProblem(url); !problem.isEmpty()) {
        return problem;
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
    const QByteArray address = url.toUtf8();
    const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, address.constData(), 0);
    curl_url_cleanup(parsed);
    if (code == CURLUE_MALFORMED_INPUT) {
        // Also what libcurl says of an address past its length limit.
        return QStringLiteral("Malformed address: %1 (the address is %2 bytes long).")
            .arg(QString::fromUtf8(curl_url_strerror(code)))
            .arg(address.size());
    }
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
    // A transfer ended while its host name is being looked up leaves the lookup to
    // finish on its own thread, which then frees what it holds, instead of waiting for
    // it: a name server that never answers must not hold the window or the exit.
    set(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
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
    // Refuses a body announced larger than the limit before it comes; onBody() counts
    // the bytes of those that announce nothing or less.
    set(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(HttpClient::maxBodyBytes)));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.constData()));
    // Every content coding libcurl knows is decoded, should a server send one unasked;
    // the Accept-Encoding header this would add is removed by requestHeaders().
    set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""));
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers));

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

// Every failure reads as a sentence, also where libcurl's detail ends it.
HttpResult failure(const QString &text) {
    HttpResult result;
    const bool ended = text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) ||
                       text.endsWith(QLatin1Char('!'));
    result.error = ended ? text : text + QLatin1Char('.');
    return result;
}

// The request's own headers: the Accept of the settings, and no Accept-Encoding, so
// that no coding is asked for. Null when the list could not be made.
std::unique_ptr<curl_slist, SlistDeleter> requestHeaders(const HttpSettings &settings) {
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Accept-Encoding:"));
    if (headers && !settings.accept.isEmpty()) {
        if (curl_slist_append(headers.get(), ("Accept: " + settings.accept).constData()) ==
            nullptr) {
            headers.reset();
        }
    }
    return headers;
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
    if (QString shortage = processResourceShortage(HttpClient::maxProcessThreads);
        !shortage.isEmpty()) {
        return failure(shortage);
    }

    // Declared before the handles, so that they outlive them.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    const std::unique_ptr<curl_slist, SlistDeleter> headers = requestHeaders(settings);
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!headers || !easy || !multi) {
        return failure(QStringLiteral("The HTTP client could not be set up (out of memory)."));
    }
    const QByteArray address = url.toUtf8();
    if (!setUp(easy.get(), settings, address, transfer, headers.get(), errorBuffer)) {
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
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return failure(HttpClient::bodyTooLargeText());
    }
    if (transfer.textTooLong) {
        return failure(HttpBodyDecoder::textTooLongText());
    }
    if (transfer.outOfMemory) {
        return failure(QStringLiteral("The response is too large to hold in memory."));
    }
    if (code != CURLE_OK) {
        const Circumstances circumstances = circumstancesOf(easy.get(), transfer, address);
        return failure(failureText(causeOf(code, circumstances, settings.tls), errorBuffer));
    }

    HttpResult result;
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    result.statusText = QString::fromLatin1(transfer.statusText);
    try {
        result.body = transfer.decoder ? transfer.decoder->finish() : QString();
    } catch (const HttpBodyDecoder::TextTooLong &) {
        return failure(HttpBodyDecoder::textTooLongText());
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

QString HttpClient::bodyTooLargeText() {
    return QStringLiteral("The response is larger than %1 MiB.").arg(maxBodyBytes / (1024 * 1024));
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
