#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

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

    // The request worker's settings: the browser user agent, exactly TLS 1.2.
    static HttpSettings forSend();
    // The "Save" fetch's settings: the browser user agent and Accept header, TLS 1.2 or newer.
    static HttpSettings forSave();
};

// The outcome of one GET: the decoded body of any HTTP response, whatever its
// status, or a one-line description of the transport failure.
struct HttpResult {
    QString body;
    QString error;
    bool ok() const { return error.isNull(); }
};

// A small blocking HTTP/HTTPS client over libcurl. Every call has its own handle and
// TLS state; one object may serve any number of calls, from one thread at a time.
class HttpClient {
public:
    explicit HttpClient(HttpSettings settings);

    // libcurl's global set-up; runs once, before any worker thread may start.
    static void initGlobal();

    // GET of the address; blocks the calling thread until the result is there.
    HttpResult get(const QString &url) const;

    // The same GET, waiting for the result while calling idle() at least every
    // idleEvery (the UI thread's anti-freeze passes the processing of window events).
    HttpResult get(const QString &url, const std::function<void()> &idle,
                   std::chrono::milliseconds idleEvery) const;

    // Ends every transfer still running in the process, at once, as a failure; used
    // when the program ends with requests in flight. Later calls fail at once too.
    static void abortAll();

private:
    HttpSettings settings_;
};
