// The window as assistive technology sees it, through Qt's accessibility
// interfaces in the process: what the controls say they are, the selected tab
// and the events that tell of it, where the keyboard focus goes when a tab
// comes to the front, and the find bar's field. (The pages' own objects:
// tst_accessiblepages; tests/atspi/ checks the same from outside, over the
// accessibility bus.)

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using Reader::entry;
using Reader::headers;

// An accessibility event as it was sent: its kind, and the role and name of
// the object it was about at that moment.
struct Sent
{
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    bool selected;
    QString description;
};

QList<Sent> sent;

// What reaches the accessibility bus, past the window's own handling.
void record(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    sent.append({event->type(), iface ? iface->role() : QAccessible::NoRole,
                 iface ? iface->text(QAccessible::Name) : QString(), iface && iface->state().selected,
                 iface ? iface->text(QAccessible::Description) : QString()});
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The names of the page tabs that carry "selected".
QStringList selectedTabs(const TForm2 &form)
{
    QStringList names;
    QAccessibleInterface *list = accessible(headers(form));
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->state().selected)
            names.append(list->child(i)->text(QAccessible::Name));
    }
    return names;
}

// The name of the last object the focus was said to go to.
QString lastFocus()
{
    for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
        if (it->type == QAccessible::Focus)
            return it->name;
    }
    return {};
}

// How a test switches tabs; a slide goes from the table of contents to the
// chapter view by opening chapter 3.
enum class Way { Header, CtrlTab, PressAction, Slide };

const QString Contents = QStringLiteral("Оглавление");
const QString Chapter = QStringLiteral("Содержание");

} // namespace

Q_DECLARE_METATYPE(Way)

class tst_Accessibility final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void controlsSayWhatTheyAre();
    void selectedFollowsEverySwitch_data();
    void selectedFollowsEverySwitch();
    void focusFollowsTheTab_data();
    void focusFollowsTheTab();
    void keysActOnTheChapterAtOnce_data();
    void keysActOnTheChapterAtOnce();
    void findFieldIsNamedAndCountAnnounced();

private:
    void switchTo(int index, Way way);

    TestSite m_site;
};

void tst_Accessibility::initTestCase()
{
    // The events come here instead of going to the accessibility bus.
    QAccessible::installUpdateHandler(record);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("Needs a screen reader's flag on the accessibility bus: run it through atspi/session.sh");
    m_site.addChapters();
    // Chapter 2 is taller than the view.
    m_site.setPage(Reader::pagePath(2),
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава 2</title></head><body>"
                   "<h1>Глава 2</h1><div style=\"height: 5000px\">Текст</div></body></html>");
    QVERIFY(m_site.start());
}

void tst_Accessibility::init()
{
    // The tests wait for the engine where they need it.
    openWindow(m_site.baseUrl(), Wait::WindowShown);
    // A screen reader listens (atspi/session.sh): Qt has found it on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), Reader::EngineTimeout);
    sent.clear();
}

void tst_Accessibility::cleanup()
{
    closeWindow();
}

// Switches to tab index the given way.
void tst_Accessibility::switchTo(int index, Way way)
{
    switch (way) {
    case Way::Header:
        Reader::pressHeader(*m_form, index);
        break;
    case Way::CtrlTab:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        break;
    case Way::PressAction: {
        QAccessibleInterface *tab = accessible(headers(*m_form))->child(index);
        QVERIFY(tab->actionInterface());
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    case Way::Slide:
        QCOMPARE(index, 1);
        Reader::openChapter(*m_form, 3);
        break;
    }
    // From inside a page, Ctrl+Tab comes back from the engine unhandled.
    QTRY_COMPARE_WITH_TIMEOUT(m_form->TabControl1->TabIndex(), index, Reader::EngineTimeout);
}

void tst_Accessibility::controlsSayWhatTheyAre()
{
    QAccessibleInterface *window = accessible(m_form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Talmeno"));

    // The headers: two page tabs, and not the bar's scroll buttons.
    QTabBar *bar = headers(*m_form);
    QVERIFY(!bar->findChildren<QToolButton *>().isEmpty());
    QAccessibleInterface *list = accessible(bar);
    QCOMPARE(list->role(), QAccessible::PageTabList);
    QCOMPARE(list->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *tab = list->child(i);
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->parent(), list);
        QCOMPARE(list->indexOfChild(tab), i);
        QCOMPARE(tab->rect(), QRect(bar->mapToGlobal(bar->tabRect(i).topLeft()), bar->tabRect(i).size()));
        QCOMPARE(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        QVERIFY(!tab->state().focusable);
    }
    QCOMPARE(list->child(0)->text(QAccessible::Name), Contents);
    QCOMPARE(list->child(1)->text(QAccessible::Name), Chapter);
    QCOMPARE(selectedTabs(*m_form), QStringList{Contents});

    // The contents: panels named after their tabs.
    for (TTabItem *item : {m_form->TabItem1, m_form->TabItem2}) {
        QCOMPARE(accessible(item)->role(), QAccessible::Pane);
        QCOMPARE(accessible(item)->text(QAccessible::Name), item->Text());
    }

    // Whatever takes the focus in the window is an entry or inside the page.
    QTRY_VERIFY(m_form->WebBrowser1->View());
    QList<QAccessibleInterface *> todo{window};
    int entries = 0;
    while (!todo.isEmpty()) {
        QAccessibleInterface *iface = todo.takeLast();
        if (iface->object() == m_form->WebBrowser1->View())
            continue;
        if (iface->state().focusable) {
            QVERIFY2(qobject_cast<TButton *>(iface->object()), qPrintable(iface->text(QAccessible::Name)));
            ++entries;
        }
        for (int i = 0; i < iface->childCount(); ++i)
            todo.append(iface->child(i));
    }
    QCOMPARE(entries, 11);
}

void tst_Accessibility::selectedFollowsEverySwitch_data()
{
    QTest::addColumn<Way>("there");
    QTest::addColumn<Way>("back");
    QTest::addRow("header press") << Way::Header << Way::Header;
    QTest::addRow("Ctrl+Tab") << Way::CtrlTab << Way::CtrlTab;
    QTest::addRow("Press action") << Way::PressAction << Way::PressAction;
    QTest::addRow("slide, header back") << Way::Slide << Way::Header;
}

void tst_Accessibility::selectedFollowsEverySwitch()
{
    QFETCH(Way, there);
    QFETCH(Way, back);
    entry(*m_form, 1)->setFocus();
    QTRY_VERIFY(entry(*m_form, 1)->hasFocus());
    const QList<std::pair<Way, int>> steps{{there, 1}, {back, 0}};
    for (const auto &[way, index] : steps) {
        sent.clear();
        switchTo(index, way);
        const QString now = index == 0 ? Contents : Chapter;
        const QString before = index == 0 ? Chapter : Contents;
        QCOMPARE(selectedTabs(*m_form), QStringList{now});
        // Both page tabs are told of: the one that gained "selected" and the
        // one that lost it.
        QStringList gained;
        QStringList lost;
        for (const Sent &s : std::as_const(sent)) {
            if (s.type == QAccessible::Selection && s.role == QAccessible::PageTab)
                (s.selected ? gained : lost).append(s.name);
        }
        QCOMPARE(gained, QStringList{now});
        QCOMPARE(lost, QStringList{before});
    }
}

void tst_Accessibility::focusFollowsTheTab_data()
{
    QTest::addColumn<Way>("way");
    QTest::addRow("header press") << Way::Header;
    QTest::addRow("Ctrl+Tab") << Way::CtrlTab;
    QTest::addRow("Press action") << Way::PressAction;
}

void tst_Accessibility::focusFollowsTheTab()
{
    QFETCH(Way, way);
    // A chapter opened: once the slide is over, the focus is in its page, and
    // a screen reader is told it is on the chapter's document.
    switchTo(1, Way::Slide);
    QWebEngineView *view = m_form->WebBrowser1->View();
    QVERIFY(view->focusProxy());
    QCOMPARE(QApplication::focusWidget(), view->focusProxy());
    QTRY_COMPARE_WITH_TIMEOUT(lastFocus(), QStringLiteral("Глава 3"), Reader::EngineTimeout);

    // Back: the entry pressed is gone, so the first visible entry.
    switchTo(0, way);
    QCOMPARE(QApplication::focusWidget(), entry(*m_form, 1));
    QCOMPARE(lastFocus(), entry(*m_form, 1)->text());

    // The user moves on to entry 5: after a visit to the chapter, back there.
    entry(*m_form, 5)->setFocus(Qt::TabFocusReason);
    switchTo(1, way);
    QCOMPARE(QApplication::focusWidget(), view->focusProxy());
    QTRY_COMPARE(lastFocus(), QStringLiteral("Глава 3"));
    switchTo(0, way);
    QCOMPARE(QApplication::focusWidget(), entry(*m_form, 5));
}

void tst_Accessibility::keysActOnTheChapterAtOnce_data()
{
    QTest::addColumn<bool>("later");
    QTest::addRow("first chapter") << false;
    QTest::addRow("a later chapter (a new page)") << true;
}

void tst_Accessibility::keysActOnTheChapterAtOnce()
{
    QFETCH(bool, later);
    if (later) {
        switchTo(1, Way::Slide);
        switchTo(0, Way::Header);
    }
    // The tall chapter's entry pressed through its accessible action, as a
    // screen reader does, with the keyboard focus nowhere in the window.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    QAccessibleInterface *button = accessible(entry(*m_form, 2));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press comes a moment later (the button shows itself pressed first).
    QTRY_VERIFY(m_form->TabControl1->TabIndex() == 1 && !m_form->TabControl1->IsSliding());
    QWebEngineView *view = m_form->WebBrowser1->View();
    QTRY_VERIFY_WITH_TIMEOUT(view->url() == m_site.url(Reader::pagePath(2)) && !view->page()->isLoading(),
                             Reader::EngineTimeout);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    const auto scrolled = [view] { return view->page()->scrollPosition().y(); };
    QTRY_VERIFY_WITH_TIMEOUT(scrolled() > 0, Reader::EngineTimeout);
}

void tst_Accessibility::findFieldIsNamedAndCountAnnounced()
{
    switchTo(1, Way::Slide);
    QWebEngineView *view = m_form->WebBrowser1->View();
    QTRY_VERIFY_WITH_TIMEOUT(view->url() == m_site.url(Reader::pagePath(3)) && !view->page()->isLoading(),
                             Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view->focusProxy()->hasFocus(), Reader::EngineTimeout);
    sent.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    // The find bar is made then.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit *>(QApplication::focusWidget()), Reader::EngineTimeout);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QCOMPARE(field->objectName(), QStringLiteral("findField"));
    // A named text field, and the focus is said to be on it.
    QCOMPARE(accessible(field)->role(), QAccessible::EditableText);
    QCOMPARE(accessible(field)->text(QAccessible::Name), QStringLiteral("Найти"));
    QCOMPARE(lastFocus(), QStringLiteral("Найти"));
    // Each count, as it changes, is told as the focused field's description.
    const auto told = [] {
        QStringList counts;
        for (const Sent &s : std::as_const(sent)) {
            if (s.type == QAccessible::DescriptionChanged && s.name == QStringLiteral("Найти"))
                counts.append(s.description);
        }
        return counts;
    };
    field->setText(QStringLiteral("глава"));
    QTRY_COMPARE_WITH_TIMEOUT(told(), QStringList{QStringLiteral("1 из 1")}, Reader::EngineTimeout);
    field->setText(QStringLiteral("главы"));
    QTRY_COMPARE_WITH_TIMEOUT(told(), (QStringList{QStringLiteral("1 из 1"), QStringLiteral("Не найдено")}),
                              Reader::EngineTimeout);
}

TALMENO_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
