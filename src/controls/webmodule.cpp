/*
 * Loads the web module's library on a worker thread and ends with either its two entry points or a
 * fault text. startLoading() starts the thread; finish(), reached from the thread's finished
 * signal or from waitLoaded(), checks the library's identity, resolves the entry points and emits
 * loaded(). The thread touches only m_library and m_linked, which finish() reads after the thread
 * has ended.
 */
#include "webmodule.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>

namespace Controls {

WebModule *WebModule::instance()
{
    // Turns null by itself when the application object deletes the module.
    static QPointer<WebModule> module;
    if (!module && QCoreApplication::instance())
        module = new WebModule(QCoreApplication::instance());
    return module;
}

WebModule::WebModule(QObject *parent)
    : QObject(parent)
    , m_library(QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                + QLatin1String(BuildConfig::WebModule)))
{
}

WebModule::~WebModule()
{
    // The thread's function uses members of this object, so they must outlive it.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void WebModule::startLoading()
{
    if (m_thread || m_done)
        return;
    m_thread = QThread::create([this] { m_linked = m_library.load(); });
    m_thread->setObjectName(QStringLiteral("Web module loader"));
    connect(m_thread, &QThread::finished, this, &WebModule::finish);
    m_thread->start();
}

void WebModule::waitLoaded()
{
    startLoading();
    if (m_thread)
        m_thread->wait();
    finish();
}

void WebModule::finish()
{
    // After waitLoaded() has finished the work, the thread's queued signal may still arrive:
    // m_done keeps loaded() to one emission.
    if (m_done || (m_thread && !m_thread->isFinished()))
        return;
    m_done = true;
    if (m_thread) {
        m_thread->deleteLater();
        m_thread = nullptr;
    }
    if (!m_linked) {
        fault = m_library.errorString();
    } else {
        // A module of another build may lay out its classes otherwise: only
        // one that names this build, and the interface this program calls, is used.
        using Identity = const char *(*)();
        const auto identity = reinterpret_cast<Identity>(m_library.resolve(WebModuleIdentitySymbol));
        const char *says = identity ? identity() : nullptr;
        if (!says || qstrcmp(says, BuildConfig::WebModuleIdentity) != 0) {
            fault = QStringLiteral("%1 is not the web module of this build of Talmeno %2 (it is: %3)")
                        .arg(m_library.fileName(), QLatin1String(BuildConfig::Version),
                             says ? QString::fromUtf8(says) : QStringLiteral("no Talmeno module"));
        } else {
            start = reinterpret_cast<StartWebEngine>(m_library.resolve(StartWebEngineSymbol));
            // Both entry points are set or neither, so testing make alone is enough.
            make = start ? reinterpret_cast<MakeWebPane>(m_library.resolve(MakeWebPaneSymbol)) : nullptr;
            if (!make) {
                start = nullptr;
                fault = m_library.errorString();
            }
        }
    }
    // Emitted after a failure too, with make null and fault set.
    Q_EMIT loaded();
}

} // namespace Controls
