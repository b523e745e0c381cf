#include "maillinks.h"

#include "environment.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace {

// Mail links go to xdg-open as Qt would send them, but in the user's own
// environment. Inside a Flatpak or Snap sandbox, and without xdg-open, Qt's
// own way is taken (which asks the desktop portal there).
class MailLinks final : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void open(const QUrl &url)
    {
        const bool sandboxed = QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (sandboxed || opener.isEmpty()) {
            // Called from within this handler, QDesktopServices takes Qt's own way.
            QDesktopServices::openUrl(url);
            return;
        }
        QProcess process;
        process.setProgram(opener);
        process.setArguments({QString::fromLatin1(url.toEncoded())});
        process.setProcessEnvironment(Startup::programsEnvironment());
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached())
            qWarning().noquote() << "The mail program could not be started:" << opener << process.errorString();
    }
};

} // namespace

namespace Startup {

void handleMailLinks()
{
    // Made before the application object, it lives in this, the main,
    // thread, for as long as the program (Qt's registry of handlers, made
    // after it, goes before it).
    static MailLinks mailLinks;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailLinks, "open");
}

} // namespace Startup

#include "maillinks.moc"
