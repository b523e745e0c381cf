// The chapter view's web module: the program finds it from its own place, in
// the build tree as where it is installed; when it is missing or broken the
// chapter view says so (and standard error too), nothing crashes, and the
// rest of the window works on.
//
// The module is looked for relative to the executable, so each case copies
// this test program into a fresh directory laid out like the build tree (the
// program in bin/, the module at its place from there), puts in the module's
// place what the case needs, and starts the copy as a child ("--open"): it
// starts up as the reader does, opens chapter 1, goes back to the table of
// contents, opens chapter 2, and prints what it saw.

#include "Unit2.h"
#include "buildconfig.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char *ChildOption = "--open";

// The web engine's view in the chapter view that shows the page titled title,
// found as the engine's class by name: this program, as the reader, does not
// link the engine (and reaches it only through its web module).
QWidget *viewShowing(const TForm2 &form, const QString &title)
{
    const auto widgets = form.WebBrowser1->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (w->inherits("QWebEngineView") && w->property("title").toString() == title)
            return w;
    }
    return nullptr;
}

// The child. Prints "key: value" lines; exit status 0 when the window
// behaved whatever became of the view, else the step that failed.
int openChapters(int argc, char *argv[])
{
    Reader::TestApplication application(argc, argv);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);

    TestSite site;
    site.addChapters();
    if (!site.start())
        return 2;
    TForm2 form(site.baseUrl());
    if (!Reader::showExposed(&form))
        return 3;

    // At once: the engine may not be up yet, and comes up after the slide.
    form.Button1->click(); // returns once the slide is over
    if (form.TabControl1->TabIndex() != 1 || form.Button1->isVisible())
        return 4;
    const auto fault = [&form] { return form.WebBrowser1->findChild<QLabel *>(QStringLiteral("fault")); };
    if (!QTest::qWaitFor([&] { return form.WebBrowser1->View() || fault(); }, Reader::EngineTimeout))
        return 8;
    const bool view = form.WebBrowser1->View();
    out << "view: " << (view ? "yes" : "no") << '\n';
    // Chapter 1, loaded and titled.
    if (view && !QTest::qWaitFor([&] { return viewShowing(form, QStringLiteral("Глава 1")); }, Reader::EngineTimeout))
        return 5;
    if (const QLabel *label = fault()) {
        const QRect shown = label->geometry();
        out << "fault shown: " << (label->isVisible() && shown == form.WebBrowser1->rect() ? "yes" : "no") << '\n';
        out << "fault: " << QString(label->text()).replace(u'\n', u' ') << '\n';
    }

    Reader::pressHeader(form, 0);
    if (form.TabControl1->TabIndex() != 0)
        return 6;
    form.Button2->click();
    if (form.TabControl1->TabIndex() != 1 || form.Button2->isVisible())
        return 7;
    out << "second chapter: " << form.WebBrowser1->URL().path() << '\n';
    if (view && !QTest::qWaitFor([&] { return viewShowing(form, QStringLiteral("Глава 2")); }, Reader::EngineTimeout))
        return 8;
    return 0;
}

struct Run
{
    int exitCode = -1;
    QMap<QString, QString> seen;
    QString errors;
};

} // namespace

class tst_WebModule final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withTheModule_data();
    void withTheModule();
};

void tst_WebModule::withTheModule_data()
{
    QTest::addColumn<QString>("module");   // what lies in the module's place
    QTest::addColumn<QString>("reason");   // in the message, or empty: the view works
    QTest::addRow("this build's module") << QStringLiteral(TALMENO_WEB_MODULE_FILE) << QString();
    // The loader's reason, in the language of the locale it runs in.
    QTest::addRow("missing") << QString() << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::addRow("not a library") << QStringLiteral(":text") << QFileInfo(QLatin1String(BuildConfig::WebModule)).fileName();
    QTest::addRow("a library without the entry points") << QStringLiteral(TALMENO_FOREIGN_MODULE_FILE)
                                                       << QStringLiteral("is not the web module of this build");
    // The same source and version, built elsewhere.
    QTest::addRow("another build's module") << QStringLiteral(TALMENO_OTHER_BUILD_MODULE_FILE)
                                            << QStringLiteral("is not the web module of this build");
}

void tst_WebModule::withTheModule()
{
    QFETCH(QString, module);
    QFETCH(QString, reason);

    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QString program = tree.filePath(QStringLiteral("bin/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const QString place = QDir::cleanPath(tree.filePath(QStringLiteral("bin/") + QLatin1String(BuildConfig::WebModule)));
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    QVERIFY(QDir().mkpath(QFileInfo(place).path()));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    if (module == u":text") {
        QFile file(place);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no library\n");
    } else if (!module.isEmpty()) {
        QVERIFY(QFile::copy(module, place));
    }

    QProcess child;
    child.start(program, {QString::fromLatin1(ChildOption)});
    QVERIFY(child.waitForStarted());
    // The child waits for the engine at most EngineTimeout per step.
    QVERIFY(child.waitForFinished(Reader::EngineTimeout * 4));
    Run run;
    run.exitCode = child.exitCode();
    const auto lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        run.seen.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
    run.errors = QString::fromUtf8(child.readAllStandardError());

    // A wrong ending says why, as the child's standard error has it (a
    // sanitizer's report, the engine's last words): its last 8000 characters.
    if (child.exitStatus() != QProcess::NormalExit || run.exitCode != 0)
        qWarning().noquote() << "the child's standard error ends:\n" << run.errors.right(8000);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.seen.value(QStringLiteral("second chapter")), Reader::pagePath(2));
    const QString warning = QStringLiteral("The web view cannot be shown:");
    if (reason.isEmpty()) {
        QCOMPARE(run.seen.value(QStringLiteral("view")), QStringLiteral("yes"));
        QVERIFY(!run.seen.contains(QStringLiteral("fault")));
        QVERIFY2(!run.errors.contains(warning), qPrintable(run.errors));
        return;
    }
    QCOMPARE(run.seen.value(QStringLiteral("view")), QStringLiteral("no"));
    QCOMPARE(run.seen.value(QStringLiteral("fault shown")), QStringLiteral("yes"));
    const QString fault = run.seen.value(QStringLiteral("fault"));
    QVERIFY2(fault.startsWith(QStringLiteral("Страницы учебника не могут быть показаны")), qPrintable(fault));
    QVERIFY2(fault.contains(reason), qPrintable(fault));
    // Said once, on standard error, with the same reason.
    QCOMPARE(run.errors.count(warning), 1);
    QVERIFY2(run.errors.section(warning, 1).contains(reason), qPrintable(run.errors));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], ChildOption) == 0)
        return openChapters(argc, argv);
    QCoreApplication application(argc, argv);
    tst_WebModule test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webmodule.moc"
