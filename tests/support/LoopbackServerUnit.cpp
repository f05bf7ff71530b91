/*
 * Serves HTTP/1.1 on the loopback address from its own threads. start() builds the TLS context
 * when asked, opens the wake pipe and a listening socket on a port the kernel picks, then launches
 * acceptLoop(). acceptLoop() registers each accepted socket in openFds and hands it to a worker
 * thread running serve(), which does the TLS handshake and runs serveStream(). serveStream() reads
 * each request, records it, asks the handler and writes the answer as the response's flags say,
 * looping while the connection stays open. stop() sets stopping under the mutex, shuts every open
 * socket, wakes the accept thread through the pipe and joins all threads.
 */
#include "tests/support/LoopbackServerUnit.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Large enough for request lines with addresses of megabytes.
constexpr qsizetype maxHeadSize = 16 * 1024 * 1024;

// Only the phrase depends on this table; an unlisted status keeps its number, so 418 goes out as
// "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The trailing return is reached only by a value outside the enumerators, which then falls back to
// TLS 1.2.
int opensslVersion(LoopbackTlsVersion version) {
    switch (version) {
    case LoopbackTlsVersion::Tls1_0:
        return TLS1_VERSION;
    case LoopbackTlsVersion::Tls1_1:
        return TLS1_1_VERSION;
    case LoopbackTlsVersion::Tls1_2:
        return TLS1_2_VERSION;
    case LoopbackTlsVersion::Tls1_3:
        return TLS1_3_VERSION;
    }
    return TLS1_2_VERSION;
}

// Drains this thread's OpenSSL error queue, joining messages with "; "; ERR_get_error returns 0
// once the queue is empty, ending the loop, and each message is cut to the 256-byte buffer.
QString opensslErrors() {
    QString text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty()) {
            text += QLatin1String("; ");
        }
        text += QString::fromLatin1(buffer);
    }
    return text;
}

// One accepted connection: the socket and, on a TLS server, its TLS state.
class Stream {
public:
    // The Stream owns ssl (freed in the destructor) but not fd; serve() closes the socket after
    // the Stream is gone.
    Stream(int fd, SSL *ssl) : fd_(fd), ssl_(ssl) {}
    ~Stream() {
        if (ssl_ != nullptr) {
            SSL_free(ssl_);
        }
    }
    // Copying would free the same SSL twice.
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Bytes read into buffer, 0 at the end of the stream or on an error.
    qsizetype read(char *buffer, qsizetype size) {
        if (ssl_ != nullptr) {
            // SSL_read takes an int, so the request is capped at 2^30 bytes; any non-positive
            // result, close or error, reads as 0.
            const int n = SSL_read(ssl_, buffer, int(std::min<qsizetype>(size, 1 << 30)));
            return n > 0 ? n : 0;
        }
        // A plain socket retries only on EINTR; an orderly close and every other error both give
        // 0.
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size_t(size), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n > 0 ? qsizetype(n) : 0;
        }
    }

    // Writes at most 1 MiB per call so the SSL_write length fits an int, advancing past partial
    // writes; false at the first failed write, after which earlier bytes stay sent. MSG_NOSIGNAL
    // keeps a closed peer from raising SIGPIPE.
    bool writeAll(const char *data, qsizetype size) {
        while (size > 0) {
            const qsizetype chunk = std::min<qsizetype>(size, 1 << 20);
            qsizetype n;
            if (ssl_ != nullptr) {
                const int written = SSL_write(ssl_, data, int(chunk));
                n = written > 0 ? written : -1;
            } else {
                const ssize_t written = ::send(fd_, data, size_t(chunk), MSG_NOSIGNAL);
                if (written < 0 && errno == EINTR) {
                    continue;
                }
                n = written;
            }
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    // Sends the TLS close_notify alert; nothing on plain HTTP, and the socket itself is closed by
    // serve().
    void closeNotify() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
        }
    }

private:
    int fd_;
    SSL *ssl_;
};

// The head of a request from the start of buffer, which holds at least the whole head.
bool parseHead(const QByteArray &head, LoopbackRequest &request) {
    // Lines are trimmed, so a CRLF head splits on '\n' and the '\r' goes. A request line needs
    // exactly three space-separated parts: "GET /a b HTTP/1.1" or a doubled space fails, and
    // serveStream answers 400.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) {
        return false;
    }
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
        return false;
    }
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // -1 means no colon and 0 an empty name; either rejects the whole head.
        if (colon <= 0) {
            return false;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

// Lets serveStream skip adding Content-Length or Connection when the handler already set one, in
// any letter case.
bool hasHeader(const LoopbackHeaders &headers, const QByteArray &name) {
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Linear search; with no match the null result makes toLongLong report failure, so a missing
// Content-Length means no body.
QByteArray LoopbackRequest::header(const QByteArray &name) const {
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return entry.second;
        }
    }
    return {};
}

// An empty contentType sends no Content-Type header at all.
LoopbackResponse LoopbackResponse::text(const QByteArray &body, const QByteArray &contentType,
                                        int status) {
    LoopbackResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty()) {
        response.headers.append({"Content-Type", contentType});
    }
    return response;
}

// The short body gives the redirect a non-zero Content-Length.
LoopbackResponse LoopbackResponse::redirect(const QByteArray &location, int status) {
    LoopbackResponse response;
    response.status = status;
    response.headers.append({"Location", location});
    response.body = "redirected";
    return response;
}

struct LoopbackServer::Impl {
    Handler handler;
    bool tls = false;
    SSL_CTX *context = nullptr;
    int listenFd = -1;
    // acceptLoop polls the read end beside the listening socket; stop() writes one byte to the
    // write end to end the otherwise unbounded poll.
    int wakePipe[2] = {-1, -1};
    quint16 port = 0;
    QString error;
    bool listening = false;
    std::thread acceptThread;

    mutable std::mutex mutex;
    std::condition_variable changed; // notified when stopping turns true or a gate opens
    mutable std::condition_variable requestArrived;
    bool stopping = false;           // guarded by mutex
    QList<LoopbackRequest> requests; // guarded by mutex
    std::set<QByteArray> openGates;  // guarded by mutex
    int connections = 0;             // guarded by mutex
    // Atomic because every worker adds to it without taking the mutex.
    std::atomic<qint64> bodyBytesSent{0};
    std::set<int> openFds; // guarded by mutex: the sockets of live connections
    // done is shared between the thread's lambda and this entry; it is set after serve() returns,
    // so reapWorkers joins only threads that are finishing.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers; // touched by the accept thread and, after it, by stop()

    bool start(const LoopbackTls *tlsSettings);
    void acceptLoop();
    void serve(int fd);
    void serveStream(Stream &stream, const QByteArray &tlsVersion, int fd);
    void abortiveClose(int fd);
    bool sendBody(Stream &stream, const char *data, qsizetype size);
    void sendEndlessly(Stream &stream, const LoopbackResponse &response);
    // Waits for the delay; false when the server stops meanwhile.
    bool waitFor(std::chrono::milliseconds delay) {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate returns the predicate, true when stopping; e.g. a 200 ms delay
        // with no stop returns false there and true here.
        return !changed.wait_for(lock, delay, [this] { return stopping; });
    }
    // Waits until the gate opens, or the bound (when there is one) passes; false when the
    // server stops meanwhile.
    bool waitAtGate(const QByteArray &gate, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto stopsOrOpens = [this, &gate] { return stopping || openGates.count(gate) > 0; };
        // The result of the bounded wait is ignored: a timeout counts like an opened gate, so a
        // gate with a 5 s delay answers after 5 s even if release() never comes; only stopping
        // gives false.
        if (bound.count() > 0) {
            changed.wait_for(lock, bound, stopsOrOpens);
        } else {
            changed.wait(lock, stopsOrOpens);
        }
        return !stopping;
    }
    void record(const LoopbackRequest &request);
    // A gate takes precedence and turns delay into its bound; without a gate a delay of zero or
    // less answers at once without locking.
    bool answerWhenDue(const LoopbackResponse &response) {
        if (!response.gate.isEmpty()) {
            return waitAtGate(response.gate, response.delay);
        }
        return response.delay.count() <= 0 || waitFor(response.delay);
    }
    // Called only on the accept thread, so the vector does not grow with every finished connection
    // over a long run.
    void reapWorkers() {
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

bool LoopbackServer::Impl::start(const LoopbackTls *tlsSettings) {
    // Process-wide: a write to a vanished client must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (tlsSettings != nullptr) {
        tls = true;
        context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr) {
            error = QStringLiteral("SSL_CTX_new: ") + opensslErrors();
            return false;
        }
        const int minVersion = opensslVersion(tlsSettings->minVersion);
        const int maxVersion = opensslVersion(tlsSettings->maxVersion);
        if (minVersion < TLS1_2_VERSION) {
            // OpenSSL 3 refuses TLS 1.0 and 1.1 above security level 0.
            SSL_CTX_set_security_level(context, 0);
            SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
        }
        // The first failing step ends the chain and its OpenSSL errors go into error; the context
        // stays allocated and the destructor frees it.
        if (SSL_CTX_set_min_proto_version(context, minVersion) != 1 ||
            SSL_CTX_set_max_proto_version(context, maxVersion) != 1 ||
            SSL_CTX_use_certificate_chain_file(
                context, tlsSettings->certificateFile.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, tlsSettings->keyFile.toLocal8Bit().constData(),
                                        SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(context) != 1) {
            error = QStringLiteral("TLS set-up: ") + opensslErrors();
            return false;
        }
    }

    // On any failure below, listening stays false and the destructor closes whatever was already
    // opened.
    if (::pipe(wakePipe) != 0) {
        error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        error = QStringLiteral("socket: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads it back into address, in
    // network byte order until ntohs below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 128) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error = QStringLiteral("bind/listen: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    port = ntohs(address.sin_port);
    // The thread starts only once everything above has succeeded, so a failed start leaves nothing
    // to join and stop() finds it not joinable.
    acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void LoopbackServer::Impl::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Any poll error other than EINTR also ends the loop, like a wake from stop().
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        // A failed accept is retried at the next poll.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            // Checking stopping under the same lock that registers the fd means stop() either sees
            // this fd in openFds or the loop sees stopping and closes it, so no connection escapes
            // the shutdown.
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                ::close(fd);
                return;
            }
            ++connections;
            openFds.insert(fd);
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        reapWorkers();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The lambda captures fd and done by value; the Worker entry keeps the other reference to
        // done.
        workers.push_back({std::thread([this, fd, done] {
                               serve(fd);
                               done->store(true);
                           }),
                           done});
    }
}

// The notify is outside the lock, so woken waiters can take the mutex at once to check the count.
void LoopbackServer::Impl::record(const LoopbackRequest &request) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.append(request);
    }
    requestArrived.notify_all();
}

// Linger on with a zero timeout makes the close() that serve() does afterwards send a TCP reset
// instead of a normal close.
void LoopbackServer::Impl::abortiveClose(int fd) {
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// Counted piece by piece, so that a test can follow a large body as it goes.
bool LoopbackServer::Impl::sendBody(Stream &stream, const char *data, qsizetype size) {
    // Pieces of 1 MiB are counted only once fully written; a piece that fails is not counted.
    while (size > 0) {
        const qsizetype piece = std::min<qsizetype>(size, 1 << 20);
        if (!stream.writeAll(data, piece)) {
            return false;
        }
        bodyBytesSent += piece;
        data += piece;
        size -= piece;
    }
    return true;
}

// Ends when a write fails: the client has gone, or stop() has shut the socket.
void LoopbackServer::Impl::sendEndlessly(Stream &stream, const LoopbackResponse &response) {
    // An empty body returns at once, so the connection closes right after the head.
    if (response.body.isEmpty()) {
        return;
    }
    // Paced sending waits repeatEvery between copies, and waitFor turning false on stop() ends the
    // loop; unpaced sending loops until a write fails.
    const bool paced = response.repeatEvery.count() > 0;
    while (sendBody(stream, response.body.constData(), response.body.size()) &&
           (!paced || waitFor(response.repeatEvery))) {
    }
}

// A failed handshake still builds the Stream so the SSL is freed, but serves nothing; clearing the
// queue keeps later opensslErrors() calls on this thread free of stale entries.
void LoopbackServer::Impl::serve(int fd) {
    SSL *ssl = nullptr;
    QByteArray tlsVersion;
    bool handshaken = true;
    if (tls) {
        ssl = SSL_new(context);
        handshaken = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
        if (handshaken) {
            tlsVersion = SSL_get_version(ssl);
        }
        ERR_clear_error();
    }
    {
        // The inner scope frees the SSL while the fd is still open, before close() below.
        Stream stream(fd, ssl);
        if (handshaken) {
            serveStream(stream, tlsVersion, fd);
        }
    }
    ERR_clear_error();
    // Erasing and closing under the mutex means stop(), which shuts sockets under that same lock,
    // never shuts a number already closed or reused.
    std::lock_guard<std::mutex> lock(mutex);
    openFds.erase(fd);
    ::close(fd);
}

// One pass of the loop serves one request; buffer keeps bytes read past it, so pipelined requests
// are served from it in order.
void LoopbackServer::Impl::serveStream(Stream &stream, const QByteArray &tlsVersion, int fd) {
    QByteArray buffer;
    char chunk[16 * 1024];
    for (;;) {
        // The head of the next request.
        qsizetype headEnd;
        // The size check comes before each read, so the buffer can pass maxHeadSize by up to one
        // 16 KiB chunk before the 431.
        while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
            if (buffer.size() > maxHeadSize) {
                const QByteArray tooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                            "Content-Length: 0\r\nConnection: close\r\n\r\n";
                stream.writeAll(tooLarge.constData(), tooLarge.size());
                return;
            }
            const qsizetype n = stream.read(chunk, sizeof chunk);
            if (n <= 0) {
                return; // the client closed, or stop() shut the socket
            }
            buffer.append(chunk, n);
        }
        LoopbackRequest request;
        request.tlsVersion = tlsVersion;
        if (!parseHead(buffer.left(headEnd), request)) {
            const QByteArray bad = "HTTP/1.1 400 Bad Request\r\n"
                                   "Content-Length: 0\r\nConnection: close\r\n\r\n";
            stream.writeAll(bad.constData(), bad.size());
            return;
        }
        // The 4 counts the blank line's CRLFCRLF.
        buffer.remove(0, headEnd + 4);
        bool lengthOk = false;
        // Without a valid positive Content-Length no body is read; any bytes after the head stay
        // in buffer and are parsed as the next head.
        const qsizetype bodyLength = request.header("Content-Length").toLongLong(&lengthOk);
        if (lengthOk && bodyLength > 0) {
            while (buffer.size() < bodyLength) {
                const qsizetype n = stream.read(chunk, sizeof chunk);
                if (n <= 0) {
                    return;
                }
                buffer.append(chunk, n);
            }
            request.body = buffer.left(bodyLength);
            buffer.remove(0, bodyLength);
        }
        // The whole Connection value must be "close"; HTTP/1.0 always closes.
        const bool clientCloses =
            request.header("Connection").toLower() == "close" || request.version == "HTTP/1.0";
        // Recorded before the handler and any delay or gate, so waitForRequests counts requests
        // whose answers are still held.
        record(request);

        const LoopbackResponse response = handler(request);
        // False only when stop() came meanwhile; the connection then closes unanswered.
        if (!answerWhenDue(response)) {
            return;
        }
        if (response.noAnswer) {
            if (response.reset) {
                abortiveClose(fd);
            }
            return;
        }
        // raw overrides every other response field and always ends the connection.
        if (!response.raw.isEmpty()) {
            stream.writeAll(response.raw.constData(), response.raw.size());
            stream.closeNotify();
            return;
        }
        // A cut needs cutAfter below the body size: a 10-byte body with cutAfter 4 sends 4 bytes
        // and closes; cutAfter 10 or more sends all and is no cut.
        const bool cut = response.cutAfter >= 0 && response.cutAfter < response.body.size();
        // Without a length the close marks the body's end, so closeAfter is always true then.
        const bool sendsLength = response.contentLength && !response.endless;
        const bool closeAfter = clientCloses || !sendsLength || cut;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                          reasonPhrase(response.status) + "\r\n";
        for (const auto &header : response.headers) {
            head += header.first + ": " + header.second + "\r\n";
        }
        // A handler's own Content-Length is sent as given, even if it differs from the body size.
        if (sendsLength && !hasHeader(response.headers, "Content-Length")) {
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        if (closeAfter && !hasHeader(response.headers, "Connection")) {
            head += "Connection: close\r\n";
        }
        head += "\r\n";
        if (!stream.writeAll(head.constData(), head.size())) {
            return;
        }
        if (response.endless) {
            sendEndlessly(stream, response);
            return;
        }
        // A HEAD answer keeps the full body's Content-Length in its head but sends no body bytes.
        const qsizetype bodyBytes = cut ? response.cutAfter : response.body.size();
        if (request.method != "HEAD" && !sendBody(stream, response.body.constData(), bodyBytes)) {
            return;
        }
        // After the hold the connection closes whatever keep-alive would allow, and a stop()
        // cutting the wait ends it the same way.
        if (response.holdAfterBody.count() > 0) {
            waitFor(response.holdAfterBody);
            return;
        }
        if (cut) {
            if (response.reset) {
                abortiveClose(fd);
            }
            return;
        }
        // Otherwise the loop reads the next request on this connection.
        if (closeAfter) {
            stream.closeNotify();
            return;
        }
    }
}

// listening records whether start() succeeded; resources it opened before failing are released by
// the destructor.
LoopbackServer::LoopbackServer(Handler handler) : d(std::make_unique<Impl>()) {
    d->handler = std::move(handler);
    d->listening = d->start(nullptr);
}

LoopbackServer::LoopbackServer(Handler handler, const LoopbackTls &tls)
    : d(std::make_unique<Impl>()) {
    d->handler = std::move(handler);
    d->listening = d->start(&tls);
}

// stop() comes first so no thread still polls the listening socket or pipe, or uses the context,
// when they are closed and freed.
LoopbackServer::~LoopbackServer() {
    stop();
    if (d->listenFd >= 0) {
        ::close(d->listenFd);
    }
    for (int fd : d->wakePipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (d->context != nullptr) {
        SSL_CTX_free(d->context);
    }
}

void LoopbackServer::stop() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->stopping) {
            return;
        }
        d->stopping = true;
        // shutdown() wakes workers blocked in read or write while keeping the fd number open;
        // serve() does the close.
        for (int fd : d->openFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // Wakes every waitFor and waitAtGate so held answers and pauses end at once.
    d->changed.notify_all();
    if (d->wakePipe[1] >= 0) {
        const char byte = 0;
        // One byte is enough, as acceptLoop returns on the first wake; the write's result does not
        // matter.
        [[maybe_unused]] const ssize_t written = ::write(d->wakePipe[1], &byte, 1);
    }
    if (d->acceptThread.joinable()) {
        d->acceptThread.join();
    }
    // No connection is added any more; shut the sockets of those that came meanwhile.
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (int fd : d->openFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // With the accept thread joined, nothing else touches workers, so joining them here needs no
    // lock.
    for (auto &worker : d->workers) {
        worker.thread.join();
    }
    d->workers.clear();
}

// Gates are never closed again, so answers that reach this gate later pass at once.
void LoopbackServer::release(const QByteArray &gate) {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->openGates.insert(gate);
    }
    d->changed.notify_all();
}

// True as soon as at least count requests are recorded (a count of 0 or less at once); false when
// the bound passes first.
bool LoopbackServer::waitForRequests(int count, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->requestArrived.wait_for(lock, bound,
                                      [this, count] { return d->requests.size() >= count; });
}

bool LoopbackServer::isListening() const {
    return d->listening;
}

QString LoopbackServer::errorString() const {
    return d->error;
}

quint16 LoopbackServer::port() const {
    return d->port;
}

QString LoopbackServer::url(const QString &path, const QString &host) const {
    return QStringLiteral("%1://%2:%3%4")
        .arg(d->tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(d->port)
        .arg(path);
}

QList<LoopbackRequest> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

// Only ever increases, unlike openConnectionCount(), which drops as serve() erases each closed
// socket.
int LoopbackServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->connections;
}

int LoopbackServer::openConnectionCount() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->openFds.size());
}

// Read without the mutex, since the counter is atomic.
qint64 LoopbackServer::bodyBytesSent() const {
    return d->bodyBytesSent.load();
}

// The bind to port 0 takes a free port that has no listener, so connections to it are refused; if
// socket or bind fails, port_ stays 0.
RefusingPort::RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

QString RefusingPort::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}
