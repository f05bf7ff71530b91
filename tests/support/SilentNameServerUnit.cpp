#include "tests/support/SilentNameServerUnit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr quint16 dnsPort = 53;
// The longest time limit and the most attempts the resolver takes: a lookup that waits
// for them lasts minutes.
const QByteArray resolverConfiguration = "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
// Lookups try /etc/hosts before DNS, so only names missing from the hosts file reach the server.
const QByteArray nameServiceConfiguration = "hosts: files dns\n";

// Reads errno, so it must run right after the call that failed, before anything else can change
// errno.
QString systemError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

// True only when the open succeeds and every byte is written; the file closes when it goes out of
// scope.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// As root in the user namespace: the one id mapped is the caller's.
QString mapCallerToRoot(uid_t uid, gid_t gid) {
    // "deny" goes to setgroups before gid_map is written, as Linux requires of an unprivileged
    // writer. Each map sends inside id 0 to the caller's id, for one id: uid 1000 gives "0 1000
    // 1".
    if (!writeFile(QStringLiteral("/proc/self/setgroups"), "deny") ||
        !writeFile(QStringLiteral("/proc/self/uid_map"),
                   QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
        !writeFile(QStringLiteral("/proc/self/gid_map"),
                   QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
        return QStringLiteral("cannot map the user into the new user namespace");
    }
    return {};
}

// Bind-mounts a file of that content over the path; the mount keeps the file.
QString mountOver(const char *path, const QByteArray &content) {
    const QTemporaryDir directory;
    const QString source = directory.filePath(QStringLiteral("file"));
    if (!directory.isValid() || !writeFile(source, content)) {
        return QStringLiteral("cannot write a file for %1").arg(QLatin1String(path));
    }
    // With MS_BIND the filesystem type and data arguments are ignored.
    if (::mount(QFile::encodeName(source).constData(), path, nullptr, MS_BIND, nullptr) != 0) {
        return systemError(path);
    }
    return {};
}

QString bringLoopbackUp() {
    // Any AF_INET socket can serve as the handle for interface ioctls.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return systemError("bringing lo up");
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting IFF_UP keeps the others; if the read fails,
    // the set is skipped.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    const QString error = up ? QString() : systemError("bringing lo up");
    ::close(fd);
    return error;
}

// The name asked in a query: the labels of its question, joined by dots.
QString questionName(const unsigned char *packet, ssize_t size) {
    constexpr ssize_t headerSize = 12;
    QStringList labels;
    // Each label is a length byte followed by that many bytes, and a zero byte ends the name. The
    // bytes 3 'f' 'o' 'o' 3 'c' 'o' 'm' 0 give "foo.com".
    for (ssize_t at = headerSize; at < size && packet[at] != 0; at += packet[at] + 1) {
        const int length = packet[at];
        // A label that runs past the packet ends the walk; the labels read before it are kept.
        if (at + 1 + length > size) {
            break;
        }
        labels << QString::fromLatin1(reinterpret_cast<const char *>(packet + at + 1), length);
    }
    return labels.join(QLatin1Char('.'));
}

int boundSocket(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(dnsPort);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, SOMAXCONN) != 0)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

} // namespace

QString enterNamespaceWithLocalNameServer() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root can unshare mount and network directly; other users get a user namespace as well, in
    // which they become root.
    const int flags = CLONE_NEWNS | CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER);
    if (::unshare(flags) != 0) {
        return systemError("unshare");
    }
    if (uid != 0) {
        if (QString error = mapCallerToRoot(uid, gid); !error.isEmpty()) {
            return error;
        }
    }
    // Our mounts stay in our namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return systemError("making / private");
    }
    // The initializer list evaluates all three steps before the loop runs, so a failed mount still
    // brings lo up. The first non-empty error is returned.
    for (const QString &error :
         {mountOver("/etc/resolv.conf", resolverConfiguration),
          mountOver("/etc/nsswitch.conf", nameServiceConfiguration), bringLoopbackUp()}) {
        if (!error.isEmpty()) {
            return error;
        }
    }
    return {};
}

// asked, unanswered and answering are touched only by the serving thread, and onFirstAsked also
// runs on that thread.
struct SilentNameServer::Impl {
    // What the wake-up pipe carries.
    static constexpr char quit = 'q';
    static constexpr char answer = 'a';

    struct Query {
        sockaddr_in from{};
        QByteArray packet;
    };

    std::function<void(const QString &)> onFirstAsked;
    int udpFd = -1;
    int tcpFd = -1;
    int wakePipe[2] = {-1, -1};
    QString error;
    std::thread thread;
    std::set<QString> asked;
    std::vector<Query> unanswered;
    // Stays false until the first 'a' arrives; after that no query is queued again.
    bool answering = false;

    void serve();
    void take(const Query &query);
    void sayNoSuchName(const Query &query) const;
    // The (void)! discards the write result without a warn_unused_result warning.
    void wake(char why) const { (void)!::write(wakePipe[1], &why, 1); }
};

void SilentNameServer::Impl::serve() {
    pollfd watched[2] = {{wakePipe[0], POLLIN, 0}, {udpFd, POLLIN, 0}};
    for (;;) {
        // A poll interrupted by a signal loops again; any other poll error ends the thread.
        if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        char why = 0;
        // The pipe is handled before the socket. On 'a', the exchange empties unanswered and
        // replies to each held query.
        if ((watched[0].revents & POLLIN) != 0 && ::read(wakePipe[0], &why, 1) == 1) {
            if (why == quit) {
                return;
            }
            answering = true;
            for (const Query &query : std::exchange(unanswered, {})) {
                sayNoSuchName(query);
            }
        }
        Query query;
        // 512 bytes is the classic UDP DNS limit, and recvfrom truncates longer datagrams.
        // MSG_DONTWAIT keeps the call from blocking when only the pipe woke poll. One datagram is
        // read per wake-up, and poll fires again while more are pending.
        query.packet.resize(512);
        socklen_t fromLength = sizeof query.from;
        const ssize_t size =
            ::recvfrom(udpFd, query.packet.data(), query.packet.size(), MSG_DONTWAIT,
                       reinterpret_cast<sockaddr *>(&query.from), &fromLength);
        if (size > 0) {
            query.packet.truncate(size);
            take(query);
        }
    }
}

void SilentNameServer::Impl::take(const Query &query) {
    const QString name = questionName(
        reinterpret_cast<const unsigned char *>(query.packet.constData()), query.packet.size());
    // insert's second is true only for a name not seen before, so each name is reported once. An
    // empty name is never reported, but its query is still held or answered.
    if (!name.isEmpty() && asked.insert(name).second) {
        onFirstAsked(name);
    }
    if (answering) {
        sayNoSuchName(query);
    } else {
        unanswered.push_back(query);
    }
}

// The query itself, turned into an answer that says the name does not exist.
void SilentNameServer::Impl::sayNoSuchName(const Query &query) const {
    // A packet shorter than the 12-byte header gets no reply at all.
    constexpr int headerSize = 12;
    if (query.packet.size() < headerSize) {
        return;
    }
    // The reply keeps the query's ID and question, so the resolver matches it to its request.
    QByteArray reply = query.packet;
    constexpr char isResponse = char(0x80);
    constexpr char recursionAvailable = char(0x80);
    constexpr char nameError = 3;
    // The response bit is ORed into byte 2, which keeps the opcode and recursion-desired bits.
    // Byte 3 becomes recursion-available plus rcode 3, so bytes 2–3 of 0x01 0x00 become 0x81 0x83.
    reply[2] = char(reply[2] | isResponse);
    reply[3] = char(recursionAvailable | nameError);
    ::sendto(udpFd, reply.constData(), size_t(reply.size()), 0,
             reinterpret_cast<const sockaddr *>(&query.from), sizeof query.from);
}

SilentNameServer::SilentNameServer(std::function<void(const QString &)> onFirstAsked)
    : d(std::make_unique<Impl>()) {
    d->onFirstAsked = std::move(onFirstAsked);
    d->udpFd = boundSocket(SOCK_DGRAM);
    // Connections to it wait in its backlog: never accepted, never answered.
    d->tcpFd = boundSocket(SOCK_STREAM);
    // pipe2 runs only if both sockets opened. On any failure no thread starts, and the destructor
    // closes whatever did open.
    if (d->udpFd < 0 || d->tcpFd < 0 || ::pipe2(d->wakePipe, O_CLOEXEC) != 0) {
        d->error = systemError("name server on 127.0.0.1:53");
        return;
    }
    d->thread = std::thread([this] { d->serve(); });
}

SilentNameServer::~SilentNameServer() {
    // The quit byte and the join come before the descriptors close, so the thread never polls a
    // closed descriptor.
    if (d->thread.joinable()) {
        d->wake(Impl::quit);
        d->thread.join();
    }
    for (int fd : {d->udpFd, d->tcpFd, d->wakePipe[0], d->wakePipe[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void SilentNameServer::answerEveryQuery() {
    // Only writes a byte; the serving thread starts answering on its next wake-up.
    d->wake(Impl::answer);
}

QString SilentNameServer::error() const {
    return d->error;
}
