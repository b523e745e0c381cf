// The reader's window against the loopback test site, for the checks made
// from outside the process through the accessibility bus (check.py). It
// starts as the program does, with the site's address given by the test
// instead of the build's, and prints that address once the window is shown.
// It ends, as when its window is closed, once its standard input is closed.

#include "Unit2.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char *argv[])
{
    Reader::TestApplication application(argc, argv);
    TestSite site;
    // Each chapter: a heading and a paragraph that a screen reader reads out,
    // and a link to the next chapter.
    for (int n = 1; n <= Catalogue::ChapterCount; ++n) {
        const QByteArray number = QByteArray::number(n);
        site.setPage(Catalogue::pagePath(n),
                     "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Глава " + number
                         + "</title></head><body><h1>Глава " + number + "</h1><p>Текст главы " + number
                         + ".</p><p><a href=\"" + Catalogue::pagePath(n % Catalogue::ChapterCount + 1).toUtf8()
                         + "\">дальше</a></p></body></html>");
    }
    // Chapter 4 arrives seconds after the slide has ended.
    site.setFault(Catalogue::pagePath(4), TestSite::Fault::Slow);
    if (!site.start())
        return 2;
    TForm2 Form2(site.baseUrl());
    Form2.show();
    // Xvfb has no window manager to make the new window the active one, as a
    // desktop would: the window asks for it itself.
    Form2.activateWindow();
    QTextStream(stdout) << site.baseUrl().toString() << Qt::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return application.exec();
}
