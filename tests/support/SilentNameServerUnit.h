#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Puts the calling process into a network and mount namespace of its own (and a user
// namespace when not root) in which the loopback interface is up, the name service
// asks DNS only and the one name server is 127.0.0.1 with a long time limit and many
// attempts. Call it first thing in main(), while the process has one thread. Empty on
// success, else what failed.
QString enterNamespaceWithLocalNameServer();

// The name server of that namespace: it reads every query on UDP and TCP port 53 of
// 127.0.0.1 and answers none until told, so a lookup there waits for the resolver's
// own time limit. Its thread tells each name asked, once, through onFirstAsked.
class SilentNameServer {
public:
    explicit SilentNameServer(std::function<void(const QString &name)> onFirstAsked);
    ~SilentNameServer();

    SilentNameServer(const SilentNameServer &) = delete;
    SilentNameServer &operator=(const SilentNameServer &) = delete;

    // From now on, every query on UDP, those waiting included, is answered at once:
    // the name does not exist.
    void answerEveryQuery();

    // Empty while listening, else why it does not.
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
