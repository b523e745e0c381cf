// The user's language: Qt's own texts (here the web view's context menu)
// follow the locale the program is started in; the window's captions do not.
//
// The system locale is read once per process, from the environment (LANG,
// LC_ALL, LC_MESSAGES, LANGUAGE), so each case starts this test program again
// as a child with the environment of the case ("--context-menu"): the child
// starts up as the reader does, opens a chapter, right-clicks the page and
// prints what its context menu and the tab headers say.

#include "Unit2.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"
#include "translations.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QWebEngineView>

#include <cstring>

namespace {

constexpr const char *ChildOption = "--context-menu";

// The child: prints one line per context menu item, then the two tab
// headers after a "tabs:" line. Exit status 0 when it got a menu.
int printContextMenu(int argc, char *argv[])
{
    Reader::TestApplication application(argc, argv);
    Translations::install(application);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);

    TestSite site;
    site.addChapters();
    if (!site.start())
        return 2;
    TForm2 form(site.baseUrl());
    if (!Reader::showExposed(&form))
        return 3;
    form.WebBrowser1->Prepare();
    QWebEngineView *view = form.WebBrowser1->View();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    form.Button1->click();
    if (!QTest::qWaitFor([&] { return loaded.count() > 0; }, Reader::EngineTimeout))
        return 4;

    // The engine hands the press to the page and shows the menu when the page
    // has answered; the menu is the one visible pop-up then.
    const auto visibleMenu = [] {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *w : widgets) {
            if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
                return menu;
        }
        return static_cast<QMenu *>(nullptr);
    };
    QMenu *menu = nullptr;
    // The page's input handler may not be ready for the first press.
    for (int attempt = 0; attempt < 5 && !menu; ++attempt) {
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        const QPoint inside(input->width() / 2, input->height() / 2);
        QTest::mouseClick(input, Qt::RightButton, {}, inside);
        if (QTest::qWaitFor([&] { return visibleMenu() != nullptr; }, Reader::EngineTimeout / 5))
            menu = visibleMenu();
    }
    if (!menu)
        return 5;
    const auto actions = menu->actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            out << action->text() << '\n';
    }
    menu->close();
    out << "tabs:\n" << form.TabItem1->Text() << '\n' << form.TabItem2->Text() << '\n';
    return 0;
}

} // namespace

class tst_Language final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contextMenuFollowsTheLocale_data();
    void contextMenuFollowsTheLocale();
};

void tst_Language::contextMenuFollowsTheLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("menu");
    // The reader's own items, reading aloud and printing, are in Russian whatever the language.
    const QString readAloud = QStringLiteral("Читать вслух");
    const QString print = QStringLiteral("Печать…");
    const QStringList english{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"), readAloud, print};
    QTest::addRow("C") << QStringLiteral("C") << english;
    QTest::addRow("ru_RU.UTF-8") << QStringLiteral("ru_RU.UTF-8")
                                 << QStringList{QStringLiteral("Назад"), QStringLiteral("Вперёд"),
                                                QStringLiteral("Перезагрузить"), readAloud, print};
    // Qt base has a French catalogue, Qt WebEngine none: the menu stays
    // English, and the missing catalogue is no error.
    QTest::addRow("fr_FR.UTF-8, no engine catalogue") << QStringLiteral("fr_FR.UTF-8") << english;
}

void tst_Language::contextMenuFollowsTheLocale()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, menu);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANG alone decides, as on a desktop that sets nothing else.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildOption)});
    QVERIFY(child.waitForStarted());
    // The child waits for the engine at most EngineTimeout per step.
    QVERIFY(child.waitForFinished(Reader::EngineTimeout * 4));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype tabs = lines.indexOf(QStringLiteral("tabs:"));
    QVERIFY(tabs >= 0);
    QCOMPARE(lines.mid(tabs + 1), (QStringList{QStringLiteral("Оглавление"), QStringLiteral("Содержание")}));
    lines.resize(tabs);
    QCOMPARE(lines, menu);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], ChildOption) == 0)
        return printContextMenu(argc, argv);
    QCoreApplication application(argc, argv);
    tst_Language test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
