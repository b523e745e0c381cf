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

// How long to wait before connecting again to a bus with no room for the
// connection.
constexpr int RetryPause = 10; // ms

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

// Whether socket is ready for events (or its other end has hung up) before
// the deadline.
bool ready(int socket, short events, const QDeadlineTimer &deadline)
{
    pollfd wait{socket, events, 0};
    for (;;) {
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        const int result = ::poll(&wait, 1, left);
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Whether the socket's other end says anything (or hangs up) before the
// deadline, after the first word of a D-Bus client: a nul byte and a request
// for the server's ways of authentication, which any bus answers at once.
bool answers(int socket, const QDeadlineTimer &deadline)
{
    static const char Hello[] = "\0AUTH\r\n";
    if (::send(socket, Hello, sizeof Hello - 1, MSG_NOSIGNAL) != qsizetype(sizeof Hello - 1))
        return true; // the other end is gone: a client fails at once there
    return ready(socket, POLLIN, deadline);
}

enum class Verdict { Silent, Answers, Unreachable };

// What a client meets at one address before the deadline. Unreachable: the
// connection fails at once, and a client tries the next address.
Verdict probe(const sockaddr_un &address, socklen_t length, const QDeadlineTimer &deadline)
{
    for (;;) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0)
            return Verdict::Answers; // nothing to tell: leave the bus to Qt
        int error = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), length) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            // Taken, or refused, once the socket can be written to.
            if (!ready(socket, POLLOUT, deadline)) {
                ::close(socket);
                return Verdict::Silent;
            }
            socklen_t size = sizeof error;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        if (error == 0) {
            const bool answered = answers(socket, deadline);
            ::close(socket);
            return answered ? Verdict::Answers : Verdict::Silent;
        }
        ::close(socket);
        if (error != EAGAIN && error != EINTR)
            return Verdict::Unreachable;
        // A full backlog (as at log-in, when every program connects at once):
        // a client's connect waits for room, so try again until the deadline.
        if (deadline.hasExpired())
            return Verdict::Silent;
        ::poll(nullptr, 0, int(qMin<qint64>(RetryPause, deadline.remainingTime())));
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
        const Verdict verdict = probe(address, length, deadline);
        if (verdict != Verdict::Unreachable)
            return verdict == Verdict::Silent;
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
