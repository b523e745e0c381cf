#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small web site on 127.0.0.1 for the tests: serves the pages it is given,
// answers 404 for anything else and records the path of every request. A path
// can also be made to misbehave in one of the ways a real site does (Fault).
class TestSite final : public QObject
{
    Q_OBJECT

public:
    // The ways a page can go wrong. Every page a fault serves carries Marker.
    enum class Fault {
        Silent,        // accepts the connection, reads the request, never answers
        Reset,         // reads the request and resets the connection
        Slow,          // answers with a page after SlowDelay ms
        RedirectLoop,  // redirects to itself, forever
        Huge,          // a page of HugeSize bytes
        PasswordAsked, // 401 asking for a password (Basic); its body says PasswordBody
        NewWindows,    // opens a window by itself, and has a link and a button that open windows
        Download,      // an attachment (Content-Disposition), named DownloadName
        Garbage,       // random bytes served as HTML
        EndlessScript, // a script that never returns
        Dialogs,       // calls alert(), confirm() and prompt() and shows their answers in its title
        Refused,       // not served: nothing listens at refusingUrl()
    };
    Q_ENUM(Fault)

    static constexpr int SlowDelay = 3000;
    static constexpr qsizetype HugeSize = 20 * 1024 * 1024;
    static constexpr const char *Marker = "tAlMeNo-TeSt-MaRkEr";
    static constexpr const char *PasswordBody = "This chapter is for members only";
    static constexpr const char *DownloadName = "talmeno-attachment.bin";
    // A script for a page: window.painted turns true once the page has been
    // drawn on the screen (two frames after it ran), when it can take a click
    // (Reader::waitUntilPainted). Every page a fault serves has it.
    static constexpr const char *PaintedScript =
        "<script>requestAnimationFrame(() => requestAnimationFrame(() => { window.painted = true; }));</script>";
    // The pages a NewWindows page opens: by its link with a target, by its
    // button's window.open, and by its own window.open on load (which no
    // click asked for). Each has its own path as its title.
    static QString openedByLink() { return QStringLiteral("/opened-by-link.html"); }
    static QString openedByClick() { return QStringLiteral("/opened-by-click.html"); }
    static QString openedByScript() { return QStringLiteral("/opened-by-script.html"); }
    // Where a NewWindows page puts its link and its button, in CSS pixels
    // from the page's top left corner.
    static QRect linkArea() { return {0, 0, 200, 80}; }
    static QRect buttonArea() { return {0, 100, 200, 80}; }
    // The CSS that puts an element into the box r, in CSS pixels from the
    // page's top left corner, with nothing around it.
    static QByteArray cssBox(const QRect &r);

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
    // Makes path misbehave (any Fault but Refused).
    void setFault(const QString &path, Fault fault);
    // Makes chapter n's page misbehave in the n-th way (chapterOf()).
    void addFaults();
    // The chapter addFaults() gives fault; the refused connection is chapter 1
    // at refusingUrl().
    static int chapterOf(Fault fault) { return fault == Fault::Refused ? 1 : int(fault) + 1; }

    // A loopback address where nothing listens: connections to it are refused.
    static QUrl refusingUrl();

    QStringList requests() const { return m_requests; }
    // The head (request line and header lines) of every request, in order.
    QList<QByteArray> requestHeads() const { return m_heads; }
    // The head of the last request for path, in lower case; empty if none.
    QByteArray lastHead(const QString &path) const
    {
        const qsizetype at = m_requests.lastIndexOf(path);
        return at < 0 ? QByteArray() : m_heads.value(at).toLower();
    }
    void clearRequests()
    {
        m_requests.clear();
        m_heads.clear();
    }

private:
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &r);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QHash<QString, Fault> m_faults; // only those not served as a plain Response
    QStringList m_requests;
    QList<QByteArray> m_heads;
};
