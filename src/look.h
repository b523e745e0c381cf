#pragma once

#include "controls/webpane.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPalette>

#ifdef TALMENO_DESKTOP_PORTAL
#include <QDBusVariant>
#endif

class QWidget;

// Whether the reader is light or dark: as the desktop prefers (the desktop
// portal's color-scheme, read as the program starts and followed while it
// runs), or as the reader's key switched it for the run. Dark, the window is
// drawn with darkPalette(); the pages follow through TWebBrowser.
class TLook final : public QObject
{
    Q_OBJECT

public:
    // Called by Startup::prepare(), before the application object: the look
    // the desktop prefers at start, and the one the engine is started in.
    static void startIn(Controls::ColorScheme desktop, Controls::ColorScheme engine);
    // The engine's flags for the look it is started in.
    static QByteArray engineFlags(Controls::ColorScheme scheme);
    // The look the desktop preferred at start.
    static Controls::ColorScheme desktopAtStart();

    // The one look of the application, made with its first window (the
    // application object must exist).
    static TLook *instance();

    Controls::ColorScheme scheme() const { return m_scheme; }
    // The look the engine was started in, for the run.
    static Controls::ColorScheme engineScheme();
    void setScheme(Controls::ColorScheme scheme);
    // Light to dark or back, for the run.
    void switchScheme();

    // The key that switches the look, in window (both tabs).
    void watch(QWidget *window);

    // The window's colours in the dark look.
    static QPalette darkPalette();
    // A page's colour where it draws nothing yet.
    static QColor blankPage(Controls::ColorScheme scheme);

Q_SIGNALS:
    void schemeChanged(Controls::ColorScheme scheme);

#ifdef TALMENO_DESKTOP_PORTAL
private Q_SLOTS:
    // The portal's signal.
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);
#endif

private:
    explicit TLook(QObject *parent);
    void followDesktop();
    void applyPalette();

    Controls::ColorScheme m_scheme;
    QPalette m_light;
};
