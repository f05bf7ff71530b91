#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: real sockets, plain
// or TLS (OpenSSL), its own threads (one accepting, one per connection, keep-alive
// supported), a handler that maps each request to a response, and a record of what
// it received. It listens from construction to destruction (or stop()).
//
//     LoopbackServer server([](const LoopbackRequest &request) {
//         return LoopbackResponse::text("hello");
//     });
//     HttpClient(HttpSettings::forSend()).get(server.url("/path"));
//     QCOMPARE(server.requests().size(), 1);
//
// The handler runs on the connection's thread, so concurrent requests call it
// concurrently: it must be thread-safe. The server ignores SIGPIPE in the whole
// process (a client that goes away must not kill the test).

using LoopbackHeaders = QList<QPair<QByteArray, QByteArray>>;

struct LoopbackRequest {
    QByteArray method;       // "GET"
    QByteArray target;       // the request target as sent: "/path?query"
    QByteArray version;      // "HTTP/1.1"
    LoopbackHeaders headers; // in the order received, names as sent
    QByteArray body;         // as far as Content-Length says
    QByteArray tlsVersion;   // the negotiated protocol, "TLSv1.2", "TLSv1.3"; empty on plain HTTP

    // The value of the first header of that name (any letter case); null if none.
    QByteArray header(const QByteArray &name) const;
};

struct LoopbackResponse {
    int status = 200;
    LoopbackHeaders headers; // sent as given, in order
    QByteArray body;
    bool contentLength = true;          // add a Content-Length (unless headers has one); without
                                        // it the body ends when the connection closes
    std::chrono::milliseconds delay{0}; // wait this long before answering (stop() cuts it)
    qint64 cutAfter = -1;               // >= 0: close the connection after this many body bytes
    bool noAnswer = false;              // close the connection without sending anything
    bool reset = false;                 // close abruptly (TCP reset) where the connection is closed
                                        // early (noAnswer, cutAfter)
    // Answers that no well-behaved server gives, for the client's limits and errors:
    QByteArray raw; // not empty: sent as the whole answer, exactly, then the connection closes
    // A body without end: after the head (no Content-Length) the body is sent again and
    // again, repeatEvery apart, until the client goes away or the server stops. The body
    // must not be empty.
    bool endless = false;
    std::chrono::milliseconds repeatEvery{0};
    std::chrono::milliseconds holdAfterBody{0}; // keep the connection open this long after the
                                                // body (stop() cuts it), then close it
    // Not empty: the answer waits until release() opens this gate (or stop() comes), so
    // that a test holds it exactly as long as it needs; delay, when also given, then
    // bounds the wait against a hang instead of adding to it.
    QByteArray gate;

    // A response with the body and, when contentType is not empty, that Content-Type.
    static LoopbackResponse text(const QByteArray &body,
                                 const QByteArray &contentType = "text/plain; charset=utf-8",
                                 int status = 200);
    // A redirect to the location.
    static LoopbackResponse redirect(const QByteArray &location, int status = 302);
};

enum class LoopbackTlsVersion { Tls1_0, Tls1_1, Tls1_2, Tls1_3 };

struct LoopbackTls {
    QString certificateFile; // PEM: the server certificate, optionally followed by its chain
    QString keyFile;         // PEM
    LoopbackTlsVersion minVersion = LoopbackTlsVersion::Tls1_2;
    LoopbackTlsVersion maxVersion = LoopbackTlsVersion::Tls1_3;
};

class LoopbackServer {
public:
    using Handler = std::function<LoopbackResponse(const LoopbackRequest &)>;

    // Plain HTTP.
    explicit LoopbackServer(Handler handler);
    // HTTPS with the certificate, key and protocol versions given. Versions below TLS 1.2
    // are enabled with OpenSSL's security level 0.
    LoopbackServer(Handler handler, const LoopbackTls &tls);
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // False when the server could not start; errorString() says why.
    bool isListening() const;
    QString errorString() const;

    quint16 port() const;
    // "http://127.0.0.1:PORT/path" (https for a TLS server); host may be "localhost".
    QString url(const QString &path = QStringLiteral("/"),
                const QString &host = QStringLiteral("127.0.0.1")) const;

    // The requests received so far, in the order they were read.
    QList<LoopbackRequest> requests() const;
    // The TCP connections accepted so far (also those that failed the TLS handshake or
    // sent nothing): 0 means no traffic at all.
    int connectionCount() const;
    // The TCP connections open now: those accepted that neither side has closed yet.
    int openConnectionCount() const;
    // The body bytes sent so far, over every connection.
    qint64 bodyBytesSent() const;

    // Lets every answer waiting at the gate go, now and later.
    void release(const QByteArray &gate);
    // Blocks the calling thread until count requests have come, or the bound has passed
    // (against a hang): true when they came.
    bool waitForRequests(int count,
                         std::chrono::milliseconds bound = std::chrono::minutes(1)) const;

    // Closes every connection, ends every delay, joins every thread. Idempotent; the
    // destructor calls it.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A port on 127.0.0.1 that refuses every connection while this object lives: a socket
// bound to it that never listens, so that no other process can take the port meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();

    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT/path"
    QString url(const QString &path = QStringLiteral("/")) const;

private:
    int fd_ = -1;
    quint16 port_ = 0;
};
