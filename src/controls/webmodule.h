#pragma once

#include <QLibrary>
#include <QObject>
#include <QString>

#include "webpane.h"

class QThread;

namespace Controls {

// The web module, loaded on a thread once and never unloaded, only from its
// place beside the program (BuildConfig::WebModule); used on the GUI thread.
class WebModule final : public QObject
{
    Q_OBJECT

public:
    // The application's module (it goes with the application object).
    static WebModule *instance();

    // Starts loading the module, if that has not started yet.
    void startLoading();
    // Loads the module now, or waits until its loading is done.
    void waitLoaded();
    bool isLoaded() const { return m_done; }

    // With the application object, at the latest: a loading still under way
    // is waited for.
    ~WebModule() override;

    // The module's entry points, or null (with the reason in fault) once loaded.
    StartWebEngine start = nullptr;
    MakeWebPane make = nullptr;
    QString fault;

Q_SIGNALS:
    void loaded();

private:
    explicit WebModule(QObject *parent);
    void finish();

    QLibrary m_library;
    QThread *m_thread = nullptr;
    bool m_linked = false; // written by the loading thread, read once it has finished
    bool m_done = false;
};

} // namespace Controls
