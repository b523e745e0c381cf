#include "maillinks.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace {

// The variables setVariable() changed, with the value each had before (none: unset).
QHash<QByteArray, std::optional<QByteArray>> &changedVariables()
{
    static QHash<QByteArray, std::optional<QByteArray>> changed;
    return changed;
}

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

void setVariable(const char *name, const std::optional<QByteArray> &value)
{
    auto &changed = changedVariables();
    if (!changed.contains(name))
        changed.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

QProcessEnvironment programsEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto &changed = changedVariables();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const QString name = QString::fromLatin1(it.key());
        if (it.value())
            environment.insert(name, QString::fromLocal8Bit(*it.value()));
        else
            environment.remove(name);
    }
    return environment;
}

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
