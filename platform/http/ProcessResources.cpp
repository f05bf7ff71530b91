#include "platform/http/ProcessResources.h"

#include <dirent.h>
#include <sys/resource.h>

#include <QFile>

#include <algorithm>

namespace {

// The descriptors a transfer may not take: the toolkit aborts the program when it
// cannot have one for a thread it starts, so transfers leave a reserve for it.
constexpr rlim_t reservedDescriptorsMin = 64;
constexpr rlim_t reservedDescriptorsShare = 8; // of the limit

rlim_t openDescriptorCount() {
    DIR *directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return 0;
    }
    rlim_t count = 0;
    while (const dirent *entry = readdir(directory)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(directory);
    return count - 1; // the directory's own
}

// Empty while the process has descriptors to spare for one more transfer.
QString descriptorShortage() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return {};
    }
    const rlim_t reserve =
        std::max(reservedDescriptorsMin, limit.rlim_cur / reservedDescriptorsShare);
    const rlim_t open = openDescriptorCount();
    if (open + reserve < limit.rlim_cur) {
        return {};
    }
    return QStringLiteral("Too many open files: the request was not started (%1 of %2 file "
                          "descriptors in use)")
        .arg(open)
        .arg(limit.rlim_cur);
}

// The threads of the process now, from the kernel's status of it; 0 if unknown.
int processThreadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray field = QByteArrayLiteral("Threads:");
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().toInt();
        }
    }
    return 0;
}

QString threadShortage(int maxThreads) {
    const int threads = processThreadCount();
    if (threads < maxThreads) {
        return {};
    }
    return QStringLiteral("Too many threads: the request was not started (%1 threads running)")
        .arg(threads);
}

} // namespace

QString processResourceShortage(int maxThreads) {
    QString shortage = descriptorShortage();
    return shortage.isEmpty() ? threadShortage(maxThreads) : shortage;
}
