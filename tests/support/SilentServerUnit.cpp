/*
 * A loopback TCP server that accepts every connection and throws away its input. start binds a
 * kernel-chosen port, reads the port back with getsockname and starts the thread. serve polls the
 * wake-up pipe, the listening socket and each accepted connection, and closes a connection once
 * its read returns end or error. The thread updates the two atomic counters, and the getters can
 * read them from any thread. The destructor writes one byte to the pipe and joins before it closes
 * the listening socket.
 */
#include "tests/support/SilentServerUnit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

struct SilentServer::Impl {
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    quint16 port = 0;
    std::atomic<int> connections{0};
    std::atomic<int> open{0};
    std::thread thread;

    bool start();
    void serve();
    void acceptOne(std::vector<pollfd> &watched);
    void readOrClose(pollfd &watched);
};

bool SilentServer::Impl::start() {
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        return false;
    }
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so bind takes any free port; getsockname then fills in the one
    // chosen.
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listenFd, SOMAXCONN) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return false;
    }
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
    return true;
}

// The first two entries watch the wake-up pipe and the listening socket; the rest
// are the open connections.
void SilentServer::Impl::serve() {
    std::vector<pollfd> watched{{wakePipe[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            // Any byte on the pipe ends the loop; the connections still open are closed below, and
            // open is left as it was.
            break;
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            readOrClose(watched[i]);
        }
        // Connections are read before closed entries are erased, and the first two entries always
        // have valid descriptors. The accept comes last, so a new entry starts with revents 0.
        std::erase_if(watched, [](const pollfd &entry) { return entry.fd < 0; });
        if ((watched[1].revents & POLLIN) != 0) {
            acceptOne(watched);
        }
    }
    for (size_t i = 2; i < watched.size(); ++i) {
        ::close(watched[i].fd);
    }
}

void SilentServer::Impl::acceptOne(std::vector<pollfd> &watched) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        ++connections;
        ++open;
        watched.push_back({fd, POLLIN, 0});
    }
}

void SilentServer::Impl::readOrClose(pollfd &watched) {
    if (watched.revents == 0) {
        return;
    }
    char discarded[4096];
    // A return of 0 means the client closed, and a negative one is an error; either closes the
    // socket. At most 4096 bytes are read per wake-up, and the rest waits for the next poll.
    if (::read(watched.fd, discarded, sizeof discarded) <= 0) {
        ::close(watched.fd);
        watched.fd = -1;
        --open;
    }
}

SilentServer::SilentServer() : d(std::make_unique<Impl>()) {
    // start's result is dropped; isListening tells it by whether the thread exists.
    d->start();
}

SilentServer::~SilentServer() {
    if (d->thread.joinable()) {
        const char wake = 0;
        (void)!::write(d->wakePipe[1], &wake, 1);
        d->thread.join();
    }
    for (int fd : {d->listenFd, d->wakePipe[0], d->wakePipe[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool SilentServer::isListening() const {
    // The thread is joinable only if start got as far as creating it.
    return d->thread.joinable();
}

QString SilentServer::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

int SilentServer::connectionCount() const {
    return d->connections.load();
}

int SilentServer::openConnectionCount() const {
    return d->open.load();
}
