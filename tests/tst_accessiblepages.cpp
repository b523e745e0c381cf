// The pages' own objects as assistive technology meets them, through Qt's
// accessibility interfaces in the process: where the web engine places them,
// the setting that has the engine build them, and that a page loaded ahead
// out of sight tells assistive technology nothing. (The window's controls:
// tst_accessibility.)

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "startup.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>

namespace {

using Reader::entry;

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The web view that object is, or lies inside, if any.
QWebEngineView *viewOf(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *view = qobject_cast<QWebEngineView *>(o))
            return view;
    }
    return nullptr;
}

// An accessibility event with the web views it comes from: the one its
// object lies in as assistive technology finds it, through the accessible
// parents (a page's objects lead to the view showing the page), and the one
// its object's QObject lies in (a page's objects keep the view they were made
// in, even after the page has moved to another).
struct FromView
{
    QAccessible::Event type;
    QString name;
    QPointer<QWebEngineView> view;
    QPointer<QWebEngineView> madeIn;
};

QList<FromView> fromViews;

void recordFromView(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    QWebEngineView *view = nullptr;
    int depth = 0;
    for (QAccessibleInterface *i = iface; i && i->isValid() && !view && depth < 100; i = i->parent(), ++depth) {
        if (i->object() && i->object()->isWidgetType())
            view = viewOf(i->object());
    }
    fromViews.append({event->type(), iface && iface->isValid() ? iface->text(QAccessible::Name) : QString(), view,
                      viewOf(event->object())});
}

QString describe(const FromView &e)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Event>().valueToKey(e.type)) + u' ' + e.name;
}

// A page's accessible object of the given role and name, looked for below root.
QAccessibleInterface *findBelow(QAccessibleInterface *root, QAccessible::Role role, const QString &name)
{
    QList<QAccessibleInterface *> todo{root};
    while (!todo.isEmpty()) {
        QAccessibleInterface *iface = todo.takeLast();
        if (!iface || !iface->isValid())
            continue;
        if (iface->role() == role && iface->text(QAccessible::Name) == name)
            return iface;
        for (int i = 0; i < iface->childCount(); ++i)
            todo.append(iface->child(i));
    }
    return nullptr;
}

} // namespace

class tst_AccessiblePages final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pagePositionsFollowTheView_data();
    void pagePositionsFollowTheView();
    void pageAccessibilitySetting_data();
    void pageAccessibilitySetting();
    void pageLoadedAheadTellsNothing();

private:
    QAccessibleInterface *page(int chapter) const;

    TestSite m_site;
};

void tst_AccessiblePages::initTestCase()
{
    // The events come here instead of going to the accessibility bus.
    QAccessible::installUpdateHandler(recordFromView);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("Needs a screen reader's flag on the accessibility bus: run it through atspi/session.sh");
    m_site.addChapters();
    QVERIFY(m_site.start());
}

void tst_AccessiblePages::init()
{
    openWindow(m_site.baseUrl());
    // A screen reader listens (atspi/session.sh): Qt has found it on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), Reader::EngineTimeout);
}

void tst_AccessiblePages::cleanup()
{
    closeWindow();
}

// The page of chapter n as the engine presents it, once it is there.
QAccessibleInterface *tst_AccessiblePages::page(int chapter) const
{
    QWebEngineView *view = m_form->WebBrowser1->View();
    QAccessibleInterface *document = view ? accessible(view)->child(0) : nullptr;
    if (!document || document->text(QAccessible::Name) != QStringLiteral("Глава %1").arg(chapter))
        return nullptr;
    return document;
}

void tst_AccessiblePages::pagePositionsFollowTheView_data()
{
    QTest::addColumn<QSize>("resizeTo");
    QTest::addRow("after the slide") << QSize();
    QTest::addRow("after a resize") << QSize(500, 400);
}

void tst_AccessiblePages::pagePositionsFollowTheView()
{
    QFETCH(QSize, resizeTo);
    Reader::openChapter(*m_form, 3);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    if (resizeTo.isValid())
        m_form->resize(resizeTo);
    QWebEngineView *view = m_form->WebBrowser1->View();
    const auto onScreen = [view] { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); };
    QTRY_VERIFY_WITH_TIMEOUT(page(3), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(page(3)->rect(), onScreen(), Reader::EngineTimeout);
    // The heading: inside the view, at the page's left margin.
    QAccessibleInterface *heading = page(3)->child(0);
    QVERIFY(heading);
    QCOMPARE(heading->role(), QAccessible::Heading);
    QVERIFY2(onScreen().contains(heading->rect()), qPrintable(QStringLiteral("%1,%2").arg(heading->rect().x()).arg(heading->rect().y())));
    QVERIFY(heading->rect().left() - onScreen().left() < 40);
}

void tst_AccessiblePages::pageAccessibilitySetting_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("expectedUnset");
    QTest::addRow("not set: on") << QByteArray() << true << QByteArray("1") << false;
    QTest::addRow("1: kept") << QByteArray("1") << false << QByteArray("1") << false;
    QTest::addRow("other value: kept") << QByteArray("yes") << false << QByteArray("yes") << false;
#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    QTest::addRow("0: off (unset)") << QByteArray("0") << false << QByteArray() << true;
#else
    QTest::addRow("0: kept (off)") << QByteArray("0") << false << QByteArray("0") << false;
#endif
}

void tst_AccessiblePages::pageAccessibilitySetting()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, unset);
    QFETCH(QByteArray, expected);
    QFETCH(bool, expectedUnset);
    const std::optional<QByteArray> value = Startup::pageAccessibility(unset ? std::nullopt : std::optional(given));
    QCOMPARE(!value, expectedUnset);
    QCOMPARE(value.value_or(QByteArray()), expected);
    // The program started with it so (this test as it does): the engine
    // builds the pages' trees for the screen reader.
    QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
}

void tst_AccessiblePages::pageLoadedAheadTellsNothing()
{
    // A chapter that, once loaded, puts the focus into a field of its own,
    // writes into it and changes its title: what a screen reader is told of
    // for a page in sight.
    m_site.setPage(Reader::pagePath(6),
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава 6</title></head><body>"
                   "<h1>Глава 6</h1><p>Текст главы.</p><input id=\"field\" aria-label=\"Поле\">"
                   "<script>function change(text) {"
                   "  const field = document.getElementById('field');"
                   "  field.focus(); field.value = text; field.setSelectionRange(1, 1);"
                   "  document.title = 'Глава 6: ' + text; }"
                   "addEventListener('load', () => change('загружена'));</script></body></html>");
    const QString field = QStringLiteral("Поле");
    QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->View(), Reader::EngineTimeout);
    QWebEngineView *inSight = m_form->WebBrowser1->View();
    QTRY_VERIFY_WITH_TIMEOUT(Reader::pageOutOfSight(*m_form), Reader::EngineTimeout);

    fromViews.clear();
    // The pointer comes to rest on the entry: the chapter loads out of sight.
    TButton *button = entry(*m_form, 6);
    QVERIFY(Reader::restOn(*m_form, 6));
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = Reader::pageOutOfSight(*m_form, QStringLiteral("Глава 6: загружена")))
                                 && !ahead->isLoading(),
                             Reader::EngineTimeout);
    QPointer<QWebEngineView> aside = QWebEngineView::forPage(ahead);
    QVERIFY(aside);
    QVERIFY(aside != inSight);
    // The engine builds the accessible objects of a page out of sight as of
    // any: once they show the page as its script left it, whatever the engine
    // tells of that has been told.
    const auto settled = [&aside, &field] {
        QAccessibleInterface *document = aside ? accessible(aside)->child(0) : nullptr;
        QAccessibleInterface *input = document ? findBelow(document, QAccessible::EditableText, field) : nullptr;
        return input && input->state().focused && document->text(QAccessible::Name) == QStringLiteral("Глава 6: загружена");
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), Reader::EngineTimeout);
    QStringList told;
    for (const FromView &e : std::as_const(fromViews)) {
        if (e.view == aside || e.madeIn == aside)
            told.append(describe(e));
    }
    QVERIFY2(told.isEmpty(), qPrintable(told.join(u", ")));

    // Chosen, the page comes into sight, and the same change in it is told,
    // from the view in sight: the events of a page reach the recorder.
    button->click();
    QCOMPARE(inSight->page(), ahead.data());
    const qsizetype chosen = fromViews.size();
    ahead->runJavaScript(QStringLiteral("change('показана')"));
    const auto toldInSight = [chosen, inSight, &field] {
        for (qsizetype i = chosen; i < fromViews.size(); ++i) {
            const FromView &e = fromViews.at(i);
            if (e.view == inSight && e.name == field
                && (e.type == QAccessible::TextUpdated || e.type == QAccessible::TextCaretMoved))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(toldInSight(), Reader::EngineTimeout);
}

TALMENO_TEST_MAIN(tst_AccessiblePages)
#include "tst_accessiblepages.moc"
