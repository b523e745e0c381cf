#include "webpane.h"

#include "accessiblepage.h"
#include "buildconfig.h"
#include "findbar.h"
#include "loadingline.h"
#include "pagelook.h"
#include "pageinput.h"
#include "pagekeys.h"
#include "pagesession.h"
#include "printing.h"
#include "readaloud.h"
#include "readaloudbar.h"
#include "readerpage.h"
#include "zoom.h"

#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <utility>

namespace {

using namespace Controls;

// How long the next ready page waits at most for the load of the page coming in (ms).
constexpr int ReadyAfterLoadAtMost = 1000;

// The view that TWebBrowser shows, with the keys every reader expects and a
// find bar along its bottom; its pages come from a PageSession.
class ReaderPane final : public TWebPane
{
public:
    explicit ReaderPane(QWidget *parent);
    ~ReaderPane() override;

    void load(const QUrl &url) override { m_session->open(url); }
    void anticipate(const QUrl &url, const QString &find) override;
    void holdStill(const QUrl &url) override { m_session->holdStill(url); }
    void settle() override;
    void setAheadLifetime(int ms) override { m_session->setAheadLifetime(ms); }
    void setClient(Client *client) override { m_client = client; }
    void readText(const QUrl &url) override { m_session->readText(url); }
    void findText(const QString &text) override;
    QWebEngineView *view() const override { return m_view; }
    void setColorScheme(ColorScheme shown, ColorScheme engine) override { PageLook::setScheme(shown, engine); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FindBar *findBar();
    ReadAloud *readAloud();
    void stopReading();
    void takePage(ReaderPage *page);
    void act(PageKey key);
    void setZoom(qreal zoom);
    bool readingKey(const QKeyEvent *event);
    void placeAside();

    PageSession *m_session = nullptr;
    QWebEngineView *m_view = nullptr;
    FindBar *m_find = nullptr; // made on first use
    ReadAloudBar *m_readAloudBar = nullptr; // made on first use, with m_readAloud
    ReadAloud *m_readAloud = nullptr;
    ZoomIndicator *m_zoom = nullptr;
    LoadingLine *m_loading = nullptr;
    PagePrinting *m_printing = nullptr;
    PageFocusAnnouncer *m_announcer = nullptr;
    Client *m_client = nullptr;
    QString m_toFind; // text to find once the page in sight has loaded
    int m_asideBelow = 0; // what will be below the page loaded ahead in sight: the find bar, or nothing
};

ReaderPane::ReaderPane(QWidget *parent)
    : TWebPane(parent)
    , m_session(new PageSession(window(), this))
{
    // First: it sets up how this pane presents itself to assistive technology.
    m_loading = new LoadingLine(this);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_session->shown());
    m_loading->setPage(m_session->shown());
    m_printing = new PagePrinting(m_view, this);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        showContextMenu(m_view, position, m_session->canGoBack(), m_session->canGoForward(), m_printing->action(),
                        [this] { act(PageKey::ReadAloud); });
    });
    // Focus given to the pane goes to the page in sight.
    setFocusProxy(m_view);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_view, 1);

    m_zoom = new ZoomIndicator(this);
    m_announcer = new PageFocusAnnouncer(m_view, this);
    connect(m_session, &PageSession::shownChanged, this, &ReaderPane::takePage);
    connect(m_session, &PageSession::textRead, this, [this](const QUrl &url, const QString &text, bool ok) {
        if (m_client)
            m_client->textRead(url, text, ok);
    });
    // Reading aloud stops when the page in sight goes: a link, a reload, a
    // step back or forward, or another page coming into sight.
    connect(m_view, &QWebEngineView::loadStarted, this, &ReaderPane::stopReading);
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        const QString text = std::exchange(m_toFind, QString());
        if (ok && !text.isEmpty())
            findBar()->open(text);
    });

    // The reader's input before the page's: reading aloud's keys while it is
    // on, then a page may ask to print; the wheel's zoom; the mouse's back
    // and forward through the history across pages.
    auto *input = new PageInput(m_view, this);
    input->setKeyHandler([this](const QKeyEvent *event) { return readingKey(event); });
    connect(input, &PageInput::input, m_printing, &PagePrinting::noteInput);
    connect(input, &PageInput::zoomStepped, this, [this](int steps) { setZoom(steppedZoom(m_session->zoom(), steps)); });
    connect(input, &PageInput::backPressed, m_session, &PageSession::back);
    connect(input, &PageInput::forwardPressed, m_session, &PageSession::forward);
}

ReaderPane::~ReaderPane()
{
    // Its speech stopped, and no answer from the pages that follow comes to it.
    delete m_readAloud;
    m_readAloud = nullptr;
    delete m_announcer;
    // The view before the pages, which the session deletes before their profile.
    delete m_view;
    m_view = nullptr;
    delete m_session;
}

// The find bar, made on first use, below the view.
FindBar *ReaderPane::findBar()
{
    if (m_find)
        return m_find;
    m_find = new FindBar(this);
    m_find->setPage(m_view->page());
    connect(m_find, &FindBar::dismissed, this, [this] {
        if (m_find->isAncestorOf(QApplication::focusWidget()))
            m_view->setFocus(Qt::OtherFocusReason);
    });
    connect(m_find, &FindBar::widened, this, [this] { act(PageKey::FindInTextbook); });
    // What the bar found was in the document before.
    connect(m_view, &QWebEngineView::loadStarted, m_find, &FindBar::dismiss);
    layout()->addWidget(m_find);
    return m_find;
}

// Reading aloud, made on first use, with its bar below the view.
ReadAloud *ReaderPane::readAloud()
{
    if (m_readAloud)
        return m_readAloud;
    m_readAloudBar = new ReadAloudBar(this);
    layout()->addWidget(m_readAloudBar);
    m_readAloud = new ReadAloud(m_readAloudBar, this);
    // The bar's focus goes back to the page as it closes.
    connect(m_readAloud, &ReadAloud::stopped, this, [this] {
        if (m_readAloudBar->isAncestorOf(QApplication::focusWidget()))
            m_view->setFocus(Qt::OtherFocusReason);
    });
    return m_readAloud;
}

void ReaderPane::stopReading()
{
    if (m_readAloud)
        m_readAloud->stop();
}

// The page coming into sight takes the view. A page drawn aside stays drawn:
// the view is usually still hidden now, its tab about to slide in, and a page
// hidden, even for a moment, has to be drawn anew (blank meanwhile).
void ReaderPane::takePage(ReaderPage *page)
{
    const bool focused = m_view->isAncestorOf(QApplication::focusWidget());
    const bool drawn = page->isVisible();
    stopReading();
    m_view->setPage(page);
    if (drawn && !page->isVisible())
        page->setVisible(true);
    m_loading->setPage(page);
    m_toFind.clear();
    if (std::exchange(m_asideBelow, 0))
        placeAside();
    if (m_find) {
        m_find->dismiss();
        m_find->setPage(page);
    }
    // The keyboard focus, if in the view, goes along to the page coming in.
    if (focused)
        m_view->setFocus(Qt::OtherFocusReason);
}

// A page loaded ahead to find text comes into sight above the find bar: it is
// laid out at that height (the bar made now, hidden).
void ReaderPane::anticipate(const QUrl &url, const QString &find)
{
    const int below = find.isEmpty() ? 0 : findBar()->sizeHint().height();
    if (std::exchange(m_asideBelow, below) != below)
        placeAside();
    m_session->anticipate(url, find);
}

void ReaderPane::findText(const QString &text)
{
    // In a chapter view still out of sight the keyboard focus stays where it
    // is, and comes along with the view. A page loaded ahead may have found
    // the text already: the bar takes what it found.
    auto *page = static_cast<ReaderPage *>(m_view->page());
    if (!text.isEmpty() && page->foundText() == text) {
        findBar()->showFound(text, page->found());
        layout()->activate(); // the page keeps the size it was laid out at
    } else if (page->loadedFor() >= 0) {
        findBar()->open(text);
    } else {
        m_toFind = text;
    }
}

void ReaderPane::settle()
{
    // A page brought in drawn into a view that did not come into sight.
    if (!m_view->isVisible())
        m_view->page()->setVisible(false);
    // The next page's renderer would start beside the page coming in: it is
    // made once that page's load has ended (or a while after, if it never does).
    ReaderPage *shown = m_session->shown();
    if (shown->isOnItsWay()) {
        const auto prepare = [this] { m_session->prepareNextPage(); };
        connect(shown, &QWebEnginePage::loadFinished, this, prepare, Qt::SingleShotConnection);
        QTimer::singleShot(ReadyAfterLoadAtMost, this, prepare);
        return;
    }
    m_session->prepareNextPage();
}

// The engine hands the pane the keys that the page did not take.
void ReaderPane::keyPressEvent(QKeyEvent *event)
{
    const PageKey key = isVisible() ? pageKey(event) : PageKey::None;
    if (key != PageKey::None) {
        act(key);
        return;
    }
    // While the page is read aloud: the reading's keys, and F6 between the page and the bar.
    if (readingKey(event))
        return;
    if (m_readAloud && m_readAloud->isActive() && event->key() == Qt::Key_F6 && event->modifiers() == Qt::NoModifier) {
        if (m_readAloudBar->isAncestorOf(QApplication::focusWidget()))
            m_view->setFocus(Qt::ShortcutFocusReason);
        else
            m_readAloudBar->takeFocus();
        return;
    }
    TWebPane::keyPressEvent(event);
}

void ReaderPane::act(PageKey key)
{
    switch (key) {
    case PageKey::None:
        break;
    case PageKey::Find:
        findBar()->open();
        break;
    case PageKey::FindNext:
    case PageKey::FindPrevious:
        if (!findBar()->isSearching())
            m_find->open();
        else if (key == PageKey::FindPrevious)
            m_find->findPrevious();
        else
            m_find->findNext();
        break;
    case PageKey::FindInTextbook:
        if (m_client)
            m_client->findInTextbook(m_find && m_find->isVisible() && !m_find->text().isEmpty()
                                         ? m_find->text()
                                         : m_view->page()->selectedText());
        break;
    case PageKey::ZoomIn:
        setZoom(steppedZoom(m_session->zoom(), 1));
        break;
    case PageKey::ZoomOut:
        setZoom(steppedZoom(m_session->zoom(), -1));
        break;
    case PageKey::ZoomReset:
        setZoom(1.0);
        break;
    case PageKey::Back:
        m_session->back();
        break;
    case PageKey::Forward:
        m_session->forward();
        break;
    case PageKey::Reload:
        m_view->page()->triggerAction(QWebEnginePage::Reload);
        break;
    case PageKey::ReloadBypassingCache:
        m_view->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        break;
    case PageKey::Print:
        m_printing->ask();
        break;
    case PageKey::ReadAloud:
        readAloud()->toggle(m_view->page());
        break;
    }
}

void ReaderPane::setZoom(qreal zoom)
{
    m_session->setZoom(zoom);
    m_zoom->showLevel(zoom);
    if (m_client)
        m_client->zoomChanged(zoom);
}

// A key of reading aloud, while it is on: taken.
bool ReaderPane::readingKey(const QKeyEvent *event)
{
    if (!m_readAloud || !m_readAloud->isActive())
        return false;
    const ReadAloudBar::Action action = ReadAloudBar::keyFor(event);
    if (action == ReadAloudBar::Action::None)
        return false;
    m_readAloud->act(action);
    return true;
}

// The ready page is laid out aside at the size and place of the view in sight.
void ReaderPane::placeAside()
{
    m_session->placeAside(QRect(mapTo(window(), QPoint()), size() - QSize(0, m_asideBelow)));
}

void ReaderPane::resizeEvent(QResizeEvent *event)
{
    TWebPane::resizeEvent(event);
    placeAside();
}

void ReaderPane::showEvent(QShowEvent *event)
{
    TWebPane::showEvent(event);
    placeAside();
}

// Hidden by the program (the table of contents brought to the front, the
// window closed), not by the desktop (minimized): reading aloud stops.
void ReaderPane::hideEvent(QHideEvent *event)
{
    TWebPane::hideEvent(event);
    if (!event->spontaneous())
        stopReading();
}

} // namespace

extern "C" Q_DECL_EXPORT const char *talmeno_web_module_identity()
{
    return BuildConfig::WebModuleIdentity;
}

extern "C" Q_DECL_EXPORT void talmeno_start_web_engine(QObject *owner)
{
    Controls::startReaderProfile(owner);
}

extern "C" Q_DECL_EXPORT Controls::TWebPane *talmeno_make_web_pane(QWidget *parent)
{
    return new ReaderPane(parent);
}
