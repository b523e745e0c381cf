/*
 * Serves prepared pages and deliberate faults over HTTP on the loopback address, from within the
 * test's own event loop. The set and add methods file what a path answers in m_responses and how
 * it misbehaves in m_faults. A new connection is wired to serve(), which gathers the request's
 * head, records it, and looks the path up in m_faults first, then in m_responses, with a 404 for
 * the rest. answer() writes the reply and closes the connection. Nothing is answered while the
 * event loop stands still.
 */
#include "testsite.h"

#include "catalogue.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

// Title and body go in as they are, without escaping, so callers pass finished markup. The marker
// stands after the body: a script in the body that does not end keeps the parser from reaching it.
QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>"
           + "<body style=\"margin:0\">" + body + "<p>" + TestSite::Marker + "</p>" + TestSite::PaintedScript
           + "</body></html>";
}

// Bytes that are no HTML at all, the same every time.
QByteArray garbage(qsizetype size)
{
    QRandomGenerator random(20240229);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

QByteArray TestSite::cssBox(const QRect &r)
{
    // With no margin, padding or border the box covers exactly r: QRect(10, 20, 100, 30) gives
    // left 10, top 20, width 100 and height 30 in CSS pixels.
    return QByteArrayLiteral("position:absolute;display:block;margin:0;padding:0;border:0;")
           + "left:" + QByteArray::number(r.x()) + "px;top:" + QByteArray::number(r.y())
           + "px;width:" + QByteArray::number(r.width()) + "px;height:" + QByteArray::number(r.height()) + "px";
}

TestSite::TestSite(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Takes all connections waiting, as several may have come in by now. The sockets are
        // children of m_server; deleteLater() frees them on disconnection instead of when the
        // server goes.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TestSite::start()
{
    // Port 0 lets the system pick a free port, so baseUrl() is of use only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void TestSite::stop()
{
    m_server.close();
    // close() only ends the listening; accepted connections, such as those of Fault::Silent, live
    // on as children of the server and are dropped here.
    const auto sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

QUrl TestSite::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QUrl TestSite::url(const QString &path) const
{
    QUrl u = baseUrl();
    u.setPath(path);
    return u;
}

void TestSite::setPage(const QString &path, const QByteArray &html)
{
    Response r;
    r.body = html;
    setResponse(path, r);
}

void TestSite::setResponse(const QString &path, const Response &response)
{
    // serve() looks at the faults first, so one left on this path would hide or delay the new
    // response.
    m_faults.remove(path);
    m_responses.insert(path, response);
}

void TestSite::addChapters()
{
    for (int n = 1; n <= Catalogue::ChapterCount; ++n) {
        // The links form a ring: chapter 3 leads to 4, and the last one, whose remainder is 0, to
        // chapter 1.
        const QByteArray next = Catalogue::pagePath(n % Catalogue::ChapterCount + 1).toUtf8();
        setPage(Catalogue::pagePath(n),
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава " + QByteArray::number(n)
                    + "</title></head><body><h1>Глава " + QByteArray::number(n) + "</h1>"
                    + "<p><a id=\"next\" href=\"" + next + "\">дальше</a></p></body></html>");
    }
}

void TestSite::addFaults()
{
    // Runs up to Refused but not to it, so the order of the enumerators matters: one placed after
    // Refused would get no page here.
    for (int f = int(Fault::Silent); f < int(Fault::Refused); ++f)
        setFault(Catalogue::pagePath(chapterOf(Fault(f))), Fault(f));
}

void TestSite::setFault(const QString &path, Fault fault)
{
    m_faults.remove(path);
    m_responses.remove(path);
    Response r;
    switch (fault) {
    case Fault::Silent:
    case Fault::Reset:
    case Fault::Refused:
        m_faults.insert(path, fault);
        return;
    case Fault::Slow:
        // Slow needs both entries: the fault makes serve() wait, the response is what it sends
        // afterwards.
        m_faults.insert(path, fault);
        r.body = page("Slow", "<h1>Slow</h1>");
        break;
    case Fault::RedirectLoop:
        r.status = 302;
        // The target is the path itself, so following the redirect brings the same 302 again.
        r.headers.append({QByteArrayLiteral("Location"), path.toUtf8()});
        r.body = page("Moved", "<h1>Moved</h1>");
        break;
    case Fault::Huge: {
        const QByteArray paragraph = "<p>Съемка рельефа дна выполняется промерными галсами. " + QByteArray(Marker) + "</p>\n";
        r.body.reserve(HugeSize);
        r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Huge</title></head><body>";
        // The 14 is the length in bytes of the closing tags. If HugeSize were 1000, the head 90
        // and a paragraph 100, the loop would stop at 890; the tags make it 904 and 96 spaces fill
        // it to exactly 1000.
        while (r.body.size() + paragraph.size() < HugeSize - 14)
            r.body += paragraph;
        r.body += "</body></html>";
        r.body += QByteArray(HugeSize - r.body.size(), ' ');
        break;
    }
    case Fault::PasswordAsked:
        // serve() does not look at credentials, so a request that carries some gets the same 401.
        r.status = 401;
        r.headers.append({QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Basic realm=\"Talmeno members\"")});
        r.body = page("Members only", "<h1>" + QByteArray(PasswordBody) + "</h1>");
        break;
    case Fault::NewWindows:
        // The windows' own pages are stored as ordinary responses, so one that does open loads and
        // shows up among the requests. The page tries three ways: a link, a click handler, and a
        // script that runs on loading without any user's action.
        for (const QString &opened : {openedByLink(), openedByClick(), openedByScript()})
            setPage(opened, page(opened.toUtf8(), "<h1>" + opened.toUtf8() + "</h1>"));
        r.body = page("New windows",
                      "<a id=\"link\" target=\"_blank\" href=\"" + openedByLink().toUtf8() + "\" style=\""
                          + cssBox(linkArea()) + "\">link</a>"
                          + "<button id=\"button\" onclick=\"window.open('" + openedByClick().toUtf8() + "')\" style=\""
                          + cssBox(buttonArea()) + "\">button</button>"
                          + "<script>window.open('" + openedByScript().toUtf8() + "');</script>");
        break;
    case Fault::Download:
        r.contentType = "application/octet-stream";
        r.headers.append({QByteArrayLiteral("Content-Disposition"), "attachment; filename=\"" + QByteArray(DownloadName) + "\""});
        r.body = Marker + garbage(64 * 1024) + Marker;
        break;
    case Fault::Garbage:
        r.body = garbage(256 * 1024);
        // The marker goes in at byte 131072, the middle of the garbage.
        r.body.insert(r.body.size() / 2, Marker);
        break;
    case Fault::EndlessScript:
        r.body = page("Endless", "<h1>Endless</h1><script>for (;;) {}</script>");
        break;
    case Fault::Dialogs:
        // Each dialog holds the script until it is closed, so the title changes only after all
        // three. Accepting them unchanged gives "confirm=true prompt=proposed", dismissing them
        // "confirm=false prompt=null".
        r.body = page("Dialogs",
                      "<input type=\"file\" id=\"file\" style=\"" + cssBox(buttonArea()) + "\">"
                      "<script>alert('Alert');"
                      "const confirmed = confirm('Confirm?');"
                      "const answer = prompt('Prompt?', 'proposed');"
                      "document.title = 'confirm=' + confirmed + ' prompt=' + answer;</script>");
        break;
    }
    m_responses.insert(path, r);
}

QUrl TestSite::refusingUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(), which forgets it. Once closed, nothing listens there
    // and a connection is refused.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void TestSite::serve(QTcpSocket *socket)
{
    // One request per connection: read the head, answer, close.
    if (socket->property("answered").toBool())
        return;
    // A head may arrive in pieces over several readyRead signals; the part so far is kept on the
    // socket until the blank line that ends it.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    // Set before the fault is looked up, as Silent and Slow leave the socket open and more bytes
    // would otherwise be taken for a second request.
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // The path is taken as sent, any query included, and must equal the stored key. A malformed
    // line gives an empty path but is still recorded, so m_requests and m_heads keep matching
    // indexes.
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    m_requests.append(path);
    m_heads.append(head);

    if (const auto fault = m_faults.constFind(path); fault != m_faults.constEnd()) {
        switch (fault.value()) {
        case Fault::Silent:
            return; // the connection stays open until the browser or stop() drops it
        case Fault::Reset: {
            // Closing with a zero linger time sends a reset instead of an orderly close.
            const linger abortive{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            socket->abort();
            return;
        }
        case Fault::Slow: {
            const Response r = m_responses.value(path);
            // The response is copied now, so changes to the path during the wait do not touch it.
            // With the socket as context, the call is dropped if the browser leaves and the socket
            // is deleted first.
            QTimer::singleShot(SlowDelay, socket, [this, socket, r] { answer(socket, r); });
            return;
        }
        default:
            break;
        }
    }

    Response r;
    if (auto found = m_responses.constFind(path); found != m_responses.constEnd()) {
        r = found.value();
    } else {
        r.status = 404;
        r.body = "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>";
    }
    answer(socket, r);
}

void TestSite::answer(QTcpSocket *socket, const Response &r)
{
    // Content-Length counts bytes, not characters, which differ for the Cyrillic pages.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.status) + " Status\r\n"
                        + "Content-Type: " + r.contentType + "\r\n"
                        + "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n"
                        + "Connection: close\r\n";
    for (const auto &[name, value] : std::as_const(r.headers))
        reply += name + ": " + value + "\r\n";
    reply += "\r\n" + r.body;
    socket->write(reply);
    // Unlike abort(), this lets the written data go out before closing, so a large body is not cut
    // off.
    socket->disconnectFromHost();
}
