#include "sessionbus.h"

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)

#include <QDeadlineTimer>
#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One of the session bus's addresses (D-Bus's "transport:key=value,…"), as
// a local socket address; false if it is none.
bool socketAddress(const QByteArray &entry, sockaddr_un *address, socklen_t *length)
{
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0 || entry.left(colon) != "unix")
        return false;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        if (key == "path") {
            path = value;
        } else if (key == "abstract") {
            path = value;
            abstract = true;
        } else if (key == "runtime" && value == "yes") {
            path = qgetenv("XDG_RUNTIME_DIR") + "/bus";
        }
    }
    const std::size_t room = sizeof address->sun_path - (abstract ? 1 : 0);
    if (path.isEmpty() || std::size_t(path.size()) >= room)
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path + (abstract ? 1 : 0), path.constData(), std::size_t(path.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + std::size_t(path.size())
                        + (abstract ? 0 : 1));
    return true;
}

// Whether the socket's other end says anything (or hangs up) before the
// deadline, after the first word of a D-Bus client: a nul byte and a request
// for the server's ways of authentication, which any bus answers at once.
bool answers(int socket, const QDeadlineTimer &deadline)
{
    static const char Hello[] = "\0AUTH\r\n";
    if (::send(socket, Hello, sizeof Hello - 1, MSG_NOSIGNAL) != qsizetype(sizeof Hello - 1))
        return true; // the other end is gone: a client fails at once there
    pollfd wait{socket, POLLIN, 0};
    for (;;) {
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&wait, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

namespace SessionBus {

bool isSilent(const QByteArray &addresses, int limit)
{
    const QDeadlineTimer deadline(limit);
    // A client tries the addresses in turn, until one takes the connection.
    for (const QByteArray &entry : addresses.split(';')) {
        sockaddr_un address;
        socklen_t length = 0;
        if (entry.isEmpty())
            continue;
        if (!socketAddress(entry, &address, &length))
            return false;
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0)
            return false;
        const int connected = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), length);
        // A full backlog: the bus takes no connection, and a client's waits.
        const bool waiting = connected < 0 && (errno == EAGAIN || errno == EINPROGRESS);
        if (connected < 0 && !waiting) {
            ::close(socket);
            continue;
        }
        const bool silent = waiting || !answers(socket, deadline);
        ::close(socket);
        return silent;
    }
    return false;
}

} // namespace SessionBus

#else

namespace SessionBus {

bool isSilent(const QByteArray &, int)
{
    return false;
}

} // namespace SessionBus

#endif
