#include "testsite.h"

#include <QTcpSocket>

TestSite::TestSite(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TestSite::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void TestSite::stop()
{
    m_server.close();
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
    m_responses.insert(path, r);
}

void TestSite::setResponse(const QString &path, const Response &response)
{
    m_responses.insert(path, response);
}

void TestSite::addChapters()
{
    for (int n = 1; n <= 11; ++n) {
        const QByteArray next = QByteArray::number(n % 11 + 1);
        setPage(QStringLiteral("/Talm%1.html").arg(n),
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава " + QByteArray::number(n)
                    + "</title></head><body><h1>Глава " + QByteArray::number(n) + "</h1>"
                    + "<p><a id=\"next\" href=\"/Talm" + next + ".html\">дальше</a></p></body></html>");
    }
}

void TestSite::serve(QTcpSocket *socket)
{
    // One request per connection: read the head, answer, close.
    if (socket->property("answered").toBool())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    m_requests.append(path);
    Q_EMIT requested(path);

    Response r;
    if (auto found = m_responses.constFind(path); found != m_responses.constEnd()) {
        r = found.value();
    } else {
        r.status = 404;
        r.body = "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>";
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(r.status) + " Status\r\n"
                        + "Content-Type: " + r.contentType + "\r\n"
                        + "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n"
                        + "Connection: close\r\n";
    for (const auto &[name, value] : std::as_const(r.headers))
        answer += name + ": " + value + "\r\n";
    answer += "\r\n" + r.body;
    socket->write(answer);
    socket->disconnectFromHost();
}
