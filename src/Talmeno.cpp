#include "Unit2.h"
#include "startup.h"
#include "translations.h"
#include "controls/accessible.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before the application object and before any thread: the web engine's
    // settings, and a session bus that cannot hold the window back.
    Startup::prepare(argc, argv);
    QApplication application(argc, argv);
    // Before any window: the window and its pages are there for a screen
    // reader from the moment one runs, and cost nothing while none does.
    Controls::FollowAssistiveTechnology();
    Translations::install(application);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.talmeno.Talmeno"));
    TForm2 Form2;
    Form2.show();
    return application.exec();
}
