#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

// Which TLS versions a client offers and accepts on https addresses.
enum class TlsVersions {
    Only12, // exactly TLS 1.2
    From12, // TLS 1.2 or newer
};

// The settings of one kind of use of the client.
struct HttpSettings {
    QByteArray userAgent;
    QByteArray accept; // empty: no Accept header of ours
    TlsVersions tls = TlsVersions::From12;
    // The CA certificates that server chains are verified against; empty means the
    // system's store. Only tests set it.
    QString caFile;
    // Called on the thread of the GET, from inside get(), once the connection to the
    // server stands (after the TLS handshake on https) and before the request goes
    // out; at most once per GET. It must not destroy the client.
    std::function<void()> onConnected;

    // The request worker's settings: the browser user agent, exactly TLS 1.2.
    static HttpSettings forSend();
    // The "Save" fetch's settings: the browser user agent and Accept header, TLS 1.2 or newer.
    static HttpSettings forSave();
};

// The outcome of one GET: the decoded body of any HTTP response, whatever its
// status, or a one-line description of the failure (the transport's, an address that
// cannot be sent, an answer that is not valid HTTP, a content coding that cannot be
// undone, or a body over the size limit), written as one sentence.
struct HttpResult {
    QString body;
    QString error;
    // The final response's status code and its status line after the protocol
    // version ("404 Not Found"); 0 and empty when no response came.
    int status = 0;
    QString statusText;
    // The transfer was ended by its HttpCancel (error then says so).
    bool cancelled = false;
    bool ok() const { return error.isNull(); }
};

// Ends one transfer early, from any thread: cancel() wakes the transfer at once and
// its get() returns a failure marked cancelled. A cancel that comes before the
// transfer starts ends it before anything is sent. Cancelling is for good: an object
// once cancelled cancels every transfer it is given.
class HttpCancel {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

private:
    friend class HttpCancelWatch;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    void *transfer_ = nullptr; // the running transfer's wake-up handle; guarded by mutex_
};

// A small blocking HTTP/HTTPS client over libcurl. Every call has its own handle and
// TLS state; one object may serve any number of calls, from one thread at a time.
// Requests ask for no content coding, but a body a server sends coded anyway (gzip,
// deflate, br, zstd) is decoded before it is turned into text.
class HttpClient {
public:
    // The largest response body accepted, counted in the body bytes as they arrive
    // (after chunked framing and any content coding, before decoding to text). A response that
    // announces more, or whose body grows past it, ends as a failure whose error is
    // bodyTooLargeText(). Memory follows what arrives, whatever a response announces: a transfer
    // holds at most about twice the body bytes received so far plus a fixed amount.
    static constexpr qint64 maxBodyBytes = qint64(256) * 1024 * 1024;
    // No transfer starts while the process runs this many threads or more. A transfer
    // ended during the lookup of its host name leaves the lookup to finish on its own
    // thread, which lives until the name server answers or the resolver gives up; this
    // bounds how many such threads clicks can pile up. A transfer also leaves a
    // reserve of file descriptors to the rest of the program. Either shortage makes
    // the GET fail at once with a one-line error.
    static constexpr int maxProcessThreads = 512;
    // "The response is larger than 256 MiB."
    static QString bodyTooLargeText();

    explicit HttpClient(HttpSettings settings);

    // libcurl's global set-up; runs once, before any worker thread may start.
    static void initGlobal();

    // GET of the address; blocks the calling thread until the result is there.
    // cancel, when given, may end the transfer early from another thread.
    HttpResult get(const QString &url, HttpCancel *cancel = nullptr) const;

    // The same GET, waiting for the result while calling idle() at least every
    // idleEvery (the UI thread's anti-freeze passes the processing of window events).
    // idle() itself may cancel the transfer.
    HttpResult get(const QString &url, const std::function<void()> &idle,
                   std::chrono::milliseconds idleEvery, HttpCancel *cancel = nullptr) const;

    // Ends every transfer still running in the process, at once, as a failure; used
    // when the program ends with requests in flight. Later calls fail at once too.
    static void abortAll();

private:
    HttpSettings settings_;
};
