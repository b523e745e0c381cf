// The chapter view's context menu offers only what works in a one-view
// reader: on the page, selected text, a link, an image and a text field, the
// engine's items that make sense there, and the reader's own items for
// reading the page aloud and printing it.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QMenu>
#include <QMetaEnum>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Where the context menu's page puts its text, link, image and text field.
const QRect textArea(0, 0, 300, 60);
const QRect linkArea(0, 80, 300, 60);
const QRect imageArea(0, 160, 300, 60);
const QRect fieldArea(0, 240, 300, 60);

// A one-pixel PNG, stretched.
const QByteArray Pixel = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNgYGAAAAAEAAH2FzhVAAAAAElFTkSuQmCC";

// The page the menu is opened on, drawn when it says so (Reader::waitUntilPainted).
QByteArray menuPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>menu</title></head><body style=\"margin:0\">"
           "<p id=\"text\" style=\"" + TestSite::cssBox(textArea) + "\">Съемка рельефа дна</p>"
           "<a href=\"/elsewhere.html\" style=\"" + TestSite::cssBox(linkArea) + "\">elsewhere</a>"
           "<img src=\"" + Pixel + "\" style=\"" + TestSite::cssBox(imageArea) + "\">"
           "<input type=\"text\" value=\"field\" style=\"" + TestSite::cssBox(fieldArea) + "\">"
           + TestSite::PaintedScript + "</body></html>";
}

QString webActionName(QWebEnginePage::WebAction action)
{
    return QString::fromLatin1(QMetaEnum::fromType<QWebEnginePage::WebAction>().valueToKey(action));
}

} // namespace

class tst_ContextMenu final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void contextMenuOffersWhatWorks_data();
    void contextMenuOffersWhatWorks();

private:
    TestSite m_site;
};

void tst_ContextMenu::initTestCase()
{
    m_site.setPage(QStringLiteral("/menu.html"), menuPage());
    QVERIFY(m_site.start());
}

void tst_ContextMenu::init()
{
    // The menu is a window of its own.
    openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
    Reader::pressHeader(*m_form, 1);
    const QUrl menu = m_site.url(QStringLiteral("/menu.html"));
    m_form->WebBrowser1->setURL(menu);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, menu), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view()));
}

void tst_ContextMenu::cleanup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    closeWindow();
}

void tst_ContextMenu::contextMenuOffersWhatWorks_data()
{
    // Where the user opens the menu, and its items (separators left out).
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QStringList>("items");
    // The reader's own items for reading the page aloud and printing it end
    // the menus but a text field's.
    const QString print = QStringLiteral("Печать…");
    const QString readAloud = QStringLiteral("Читать вслух");
    QTest::addRow("page") << textArea << false
                          << QStringList{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"), readAloud, print};
    QTest::addRow("selected text") << textArea << true << QStringList{QStringLiteral("Copy"), readAloud, print};
    QTest::addRow("link") << linkArea << false
                          << QStringList{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"),
                                         QStringLiteral("CopyLinkToClipboard"), readAloud, print};
    QTest::addRow("image") << imageArea << false
                           << QStringList{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"),
                                          QStringLiteral("CopyImageToClipboard"), QStringLiteral("CopyImageUrlToClipboard"),
                                          readAloud, print};
    QTest::addRow("text field") << fieldArea << false
                                << QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
                                               QStringLiteral("Copy"), QStringLiteral("Paste"),
                                               QStringLiteral("PasteAndMatchStyle"), QStringLiteral("SelectAll")};
}

void tst_ContextMenu::contextMenuOffersWhatWorks()
{
    QFETCH(QRect, area);
    QFETCH(bool, select);
    QFETCH(QStringList, items);
    QPoint at = area.center();
    if (select) {
        // The menu is opened on the selected text itself: a click in the
        // paragraph's empty part, below its line, is on no text, and the
        // engine may take it as one outside the selection.
        const QVariantList centre =
            Reader::evaluate(view()->page(),
                             QStringLiteral("getSelection().selectAllChildren(document.getElementById('text'));"
                                            "var r = getSelection().getRangeAt(0).getBoundingClientRect();"
                                            "[r.left + r.width / 2, r.top + r.height / 2]"))
                .toList();
        QCOMPARE(centre.size(), 2);
        at = QPointF(centre.at(0).toDouble(), centre.at(1).toDouble()).toPoint();
        QVERIFY(area.contains(at));
        QTRY_VERIFY_WITH_TIMEOUT(view()->hasSelection(), Reader::EngineTimeout);
    }

    QTest::mouseClick(view()->focusProxy(), Qt::RightButton, {}, at);
    QPointer<QMenu> menu;
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), Reader::EngineTimeout);
    QStringList shown;
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QString name = action->text();
        for (int a = 0; a < QWebEnginePage::WebActionCount; ++a) {
            if (view()->pageAction(QWebEnginePage::WebAction(a)) == action)
                name = webActionName(QWebEnginePage::WebAction(a));
        }
        shown.append(name);
    }
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(!menu, Reader::EngineTimeout);
    QCOMPARE(shown, items);
}

TALMENO_TEST_MAIN(tst_ContextMenu)
#include "tst_contextmenu.moc"
