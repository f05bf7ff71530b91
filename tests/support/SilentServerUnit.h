#pragma once

#include <QString>

#include <memory>

// A TCP server on 127.0.0.1 that accepts every connection, reads whatever comes and
// never answers; it closes a connection only once the client has closed it, so the
// connections it holds are those its clients still hold. One thread of its own
// serves every connection. It listens from construction to destruction.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();

    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    // False when the server could not start.
    bool isListening() const;
    // "http://127.0.0.1:PORT/path"
    QString url(const QString &path = QStringLiteral("/")) const;

    // The connections accepted so far, and those open now.
    int connectionCount() const;
    int openConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
