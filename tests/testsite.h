#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small web site on 127.0.0.1 for the tests: serves the pages it is given,
// answers 404 for anything else and records the path of every request.
class TestSite final : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // extra header lines
    };

    explicit TestSite(QObject *parent = nullptr);

    // Listens on a free loopback port; false if that failed.
    bool start();
    // Stops listening and drops every open connection: the site is gone.
    void stop();

    QUrl baseUrl() const;
    QUrl url(const QString &path) const;

    void setPage(const QString &path, const QByteArray &html);
    void setResponse(const QString &path, const Response &response);
    // Serves "/Talm1.html" … "/Talm11.html", each naming its chapter and
    // linking to the next one.
    void addChapters();

    QStringList requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requested(const QString &path);

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
};
