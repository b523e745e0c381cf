#include "webpane.h"

#include "buildconfig.h"
#include "pagekeys.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QAuthenticator>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace {

// Schemes whose addresses the view loads and shows: web pages, the pages a
// page makes itself (data:, blob:, about:blank) and the engine's own (its
// error page, chrome:). Any other address is no web page: the engine would
// hand it to the desktop's URL opener, which starts whatever program is
// registered for its scheme. The reader shows no local files (file:) either.
bool isShownByTheEngine(const QUrl &url)
{
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("data"),         QStringLiteral("blob"),
        QStringLiteral("about"), QStringLiteral("chrome"), QStringLiteral("chrome-error"),
    };
    return schemes.contains(url.scheme());
}

// What every page of the view may do, said once on the profile, whose
// settings are those of all its pages.
void setUpProfile(QWebEngineProfile *profile)
{
    QWebEngineSettings *settings = profile->settings();
    // Pop-ups that no click asked for are blocked by the engine itself.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // An address the engine does not show itself (mailto:, tel:, a custom
    // scheme) goes to the desktop only when the user's click asked for it;
    // ReaderPage::acceptNavigationRequest narrows that down to mail links.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    // The page stays inside the view: no full screen, no capture of the
    // screen, no reading the clipboard, no raising the window.
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // A reader keeps nothing: downloads are refused before anything is written.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
}

// The context menu of a one-view reader that keeps nothing: the engine's
// own menu without the items that would save a file (which downloads
// refuse), open a link in a second window or tab (a click does the same,
// in this view), show the page's source (another window's business) or
// inspect the page (there is no developer tools window).
void showContextMenu(QWebEngineView *view, const QPoint &position)
{
    static constexpr QWebEnginePage::WebAction unwanted[] = {
        QWebEnginePage::SavePage,           QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
        QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::ViewSource,
        QWebEnginePage::InspectElement,
    };
    QMenu *menu = view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QWebEnginePage::WebAction action : unwanted)
        menu->removeAction(view->pageAction(action));
    // Separators around removed items collapse by themselves; a menu with
    // nothing left is not shown.
    const auto left = menu->actions();
    if (std::all_of(left.begin(), left.end(), [](const QAction *a) { return a->isSeparator() || !a->isVisible(); })) {
        delete menu;
        return;
    }
    menu->popup(view->mapToGlobal(position));
}

// The page of a one-view reader: whatever asks for another window (a link
// with a target, window.open from a click) opens in this same page, and
// nothing the page does puts up a window of its own. JavaScript dialogs and
// file choosers, which the engine would show as Qt dialogs, are answered at
// once: an alert is dismissed, a confirm or a prompt declined, no file chosen.
//
// Addresses that are no web page are refused, but for a mail link the user
// clicked, which goes to the desktop's mail program. Requests for the
// page's permissions (location, notifications, camera, microphone, the
// screen, the mouse pointer) are refused at once, so that the page hears
// its answer instead of waiting for one; so are its requests to become the
// desktop's handler of a scheme and to get at files.
//
// When the page's renderer process crashes or is killed the view goes blank;
// the page is then loaded again, once. Should the renderer die again before
// that load is done, a short message takes the page's place.
class ReaderPage final : public QWebEnginePage
{
public:
    ReaderPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
        // Silent until it is shown: a page may be loaded before it is chosen.
        setAudioMuted(true);
        connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status) {
            // Out of the engine's notification before loading anything.
            if (status != NormalTerminationStatus)
                QTimer::singleShot(0, this, &ReaderPage::recover);
        });
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            m_starting = info.status() == QWebEngineLoadingInfo::LoadStartedStatus ? info.url() : QUrl();
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                m_failed = false;
            else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                m_failed = true;
        });
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (ok)
                m_reloaded = false;
            if (m_again)
                dropRepeats();
        });
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        // A site that asks for a password gets none: the engine then shows
        // the site's own answer to a refused password.
        connect(this, &QWebEnginePage::authenticationRequired, this,
                [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
        connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
                [](const QUrl &, QAuthenticator *authenticator, const QString &) { *authenticator = QAuthenticator(); });
    }

    // Starts a navigation to url, the address this page is given; ahead:
    // before the address is chosen, which the request tells the site (as
    // browsers tell of a page they load before it is asked for).
    void navigate(const QUrl &url, bool ahead = false)
    {
        // Given again while its first load is on its way (a double click):
        // should that load commit before this one starts, the engine keeps
        // both as entries of their own.
        m_again = url == m_given && isLoading();
        m_given = url;
        m_givenAt.start();
        m_failed = false;
        // The address it shows already (a double click, a page loaded ahead
        // long ago or whose load failed) is loaded again as a reload: a
        // history of the same address twice would make "back" go nowhere.
        if (history()->currentItem().url() == url) {
            triggerAction(Reload);
            return;
        }
        if (!ahead) {
            load(url);
            return;
        }
        QWebEngineHttpRequest request(url);
        request.setHeader(QByteArrayLiteral("Sec-Purpose"), QByteArrayLiteral("prefetch;prerender"));
        load(request);
    }

    // Whether this page was given url less than `within` ms ago and its load
    // is under way or has succeeded: what it shows, or soon will, is url as
    // the site has it now.
    bool holds(const QUrl &url, int within) const
    {
        return m_given == url && m_givenAt.isValid() && m_givenAt.elapsed() < within && !m_failed;
    }

    // Given nothing yet.
    bool isUnused() const { return m_given.isEmpty() && this->url().isEmpty() && !isLoading(); }

    QUrl given() const { return m_given; }
    bool hasFailed() const { return m_failed; }

protected:
    // Asked for every navigation the page starts, and once more before an
    // address the engine does not show itself goes to the desktop (which the
    // profile's policy already limits to those a user's click asked for). A
    // refused address leaves the page where it is.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override
    {
        if (isShownByTheEngine(url))
            return true;
        // A redirect is not asked about by itself: a mail address that comes
        // while another address is on its way in came from that address's
        // server, not from the user's click.
        const bool redirected = !m_starting.isEmpty() && m_starting != url && m_starting != this->url();
        return url.scheme() == QLatin1String("mailto") && type == NavigationTypeLinkClicked && !redirected;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return this; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    // The page's console is the page's business.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    // After an address given twice: an entry of that same address before
    // the one in sight is dropped, so that "back" does not go to it again.
    // The page holds nothing else then (it is given an address of its own
    // once, and again only while that loads), and the history is emptied
    // but for the entry in sight.
    void dropRepeats()
    {
        if (!isLoading())
            m_again = false;
        const QUrl current = history()->currentItem().url();
        const auto before = history()->backItems(history()->count());
        if (before.isEmpty() || history()->canGoForward())
            return;
        for (const QWebEngineHistoryItem &item : before) {
            if (item.url() != current)
                return;
        }
        history()->clear();
    }

    void recover()
    {
        if (!m_reloaded) {
            m_reloaded = true;
            triggerAction(Reload);
            return;
        }
        setHtml(QStringLiteral("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
                               "<title>Страница не показана</title></head><body>"
                               "<h1>Страница не может быть показана</h1>"
                               "<p>Её обработка прервалась с ошибкой.</p></body></html>"));
    }

    bool m_reloaded = false; // loaded again after its renderer died, not done yet
    QUrl m_starting;         // the address of a load started and not ended yet
    QUrl m_given;            // the address last given to navigate()
    QElapsedTimer m_givenAt; // since when
    bool m_failed = false;   // its last load failed (the engine's error page shows)
    bool m_again = false;    // given the same address again while it loaded
};

// The view aside (see ReaderPane): a view that may be left without a page
// for a while. A page moved from it into another view leaves it without one,
// and a plain view asked for its page then makes one, with the engine's
// default profile, which keeps things on disk; a view asks for its page each
// time it is shown or hidden. Deleted, it leaves its page alone.
class AsideView final : public QWebEngineView
{
public:
    explicit AsideView(QWidget *parent)
        : QWebEngineView(parent)
    {
    }

    // The page shown, or null.
    QWebEnginePage *shown() const { return m_shown; }
    void show(QWebEnginePage *page)
    {
        m_shown = page;
        setPage(page);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (holds())
            QWebEngineView::showEvent(event);
        else
            QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        if (holds())
            QWebEngineView::hideEvent(event);
        else
            QWidget::hideEvent(event);
    }

private:
    // Whether the page it was given is still its own (moved into another
    // view, a page leaves this one without any).
    bool holds() const { return m_shown && QWebEngineView::forPage(m_shown) == this; }

    QPointer<QWebEnginePage> m_shown;
};

// After an address was assigned: how long to let the new page load and show
// before the control tidies up, and how long at most (a page may never
// finish). A page that came into sight already loaded is given the time of
// the slide that brings it in.
constexpr int TidyAfterLoad = 300;
constexpr int TidyAfterShown = 600;
constexpr int TidyAtMost = 3000;

// A page loaded ahead of its address is shown as it is, with no second
// request, when the address is assigned within this many ms of the page being
// given it (and its load has not failed); an older one is loaded again.
constexpr int AheadFresh = 5000;

// How long after the engine's start the first ready page is made (ms).
constexpr int ReadyAfterStart = 16;

} // namespace

// The pane that TWebBrowser shows: the engine's view, its pages and their
// profile, with the behaviour TWebBrowser promises (see webbrowser.h).
//
// Besides the view in sight, the pane keeps a page ready for the next
// address, its renderer started, in a second view: the view aside. That view
// sits at the bottom of the window, under all of its controls, where it is
// covered by them, out of input, focus and the reach of assistive technology,
// but shown, so that the engine draws its page. A page drawn there has its
// drawing set up (a page's widget sets that up the first time it is shown,
// tens of milliseconds that would otherwise hold up the slide), and a page
// loaded there ahead of its address (anticipate()) is drawn and ready to be
// seen the moment it moves into the view in sight.
class ReaderPane final : public Controls::TWebPane
{
public:
    explicit ReaderPane(QWidget *parent);
    ~ReaderPane() override;

    void load(const QUrl &url) override;
    void anticipate(const QUrl &url) override;
    QWebEngineView *view() const override { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layOut();
    void fit();
    ReaderPage *shownPage() const;
    void makeReady();
    void putAway(ReaderPage *page);
    void placeAside();
    void tidy();
    void startAnnouncing();
    void announceFocus();

    // The pages are this pane's children, never the views': a view only
    // shows them (setPage() leaves a page that is not its child alone), and
    // the pane deletes them, always before the profile they were made with.
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    // The view aside, a child of the window: shows the ready page, once
    // there is one. At the bottom of the window's stack, it is the first of
    // the window's children, and goes first when the window is destroyed.
    QPointer<AsideView> m_aside;
    ReaderPage *m_ready = nullptr;        // the next address's page, renderer started, shown aside
    ReaderPage *m_spare = nullptr;        // a page that never showed anything, to be the next ready page
    QList<QWebEnginePage *> m_replaced;   // out of sight, waiting to be deleted
    QTimer m_tidy;                        // deletes those and makes the ready page
    QElapsedTimer m_shownSince;           // since the page in sight came into sight
    // Find in the page, zoom, back and forward, reload (pagekeys.h).
    Controls::PageKeys *m_keys = nullptr;
    // Telling assistive technology where the focus is in the view: what it
    // was last told (nothing once the focus has left the view), and the poll
    // that waits for a page's content after the page has loaded.
    struct Announced
    {
        unsigned id = 0;
        QString name;
        bool hasContent = false;
        bool operator!=(const Announced &o) const { return id != o.id || name != o.name || hasContent != o.hasContent; }
    };
    static constexpr int AnnouncePoll = 50;
    static constexpr int AnnounceTicks = 100;
    Announced m_announced;
    QTimer m_announce;
    int m_announceTicks = 0;
};

ReaderPane::ReaderPane(QWidget *parent)
    : TWebPane(parent)
{
    // A profile without a storage name is off the record: cache and cookies
    // live in memory only.
    m_profile = new QWebEngineProfile(this);
    setUpProfile(m_profile);
    m_view = new QWebEngineView(this);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, m_view,
            [view = m_view](const QPoint &position) { showContextMenu(view, position); });
    // Until the first address the view in sight shows an empty page, which
    // needs no renderer; the first address goes to the ready page.
    m_view->setPage(new ReaderPage(m_profile, this));
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        if (m_tidy.isActive())
            m_tidy.start(TidyAfterLoad);
    });
    m_view->setGeometry(rect());
    m_view->show();
    // Focus given to the pane goes to the page in sight.
    setFocusProxy(m_view);
    m_keys = new Controls::PageKeys(this, m_view, [this] { layOut(); });

    m_aside = new AsideView(window());
    m_aside->setProperty(Controls::OutOfReachProperty, true);
    m_aside->setEnabled(false);
    m_aside->setFocusPolicy(Qt::NoFocus);
    m_aside->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeAside();
    m_aside->lower();
    m_aside->QWidget::show();
    // The ready page, its renderer started, a step of its own after the
    // engine's start (another moment the window waits), unless an address
    // has come first: then once that has had its time. A frame's time
    // later rather than at once: a call posted for at once would run before
    // the window's timers (an animation's next frame) have had their turn.
    QTimer::singleShot(ReadyAfterStart, this, [this] {
        if (!m_ready && !m_tidy.isActive())
            makeReady();
    });

    m_tidy.setSingleShot(true);
    connect(&m_tidy, &QTimer::timeout, this, &ReaderPane::tidy);

    m_announce.setInterval(AnnouncePoll);
    connect(&m_announce, &QTimer::timeout, this, &ReaderPane::announceFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_view || !m_view->isAncestorOf(now)) {
            m_announced = {};
            m_announce.stop();
            return;
        }
        // After Qt has told of the focus widget itself.
        if (QAccessible::isActive())
            startAnnouncing();
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        if (QAccessible::isActive())
            startAnnouncing();
    });
}

ReaderPane::~ReaderPane()
{
    // Deleting the view may move the focus: nothing more to tell of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_announce.stop();
    // The view first, then the pages (all children of this pane), then the
    // profile: a page must go before the profile it was made with.
    delete m_view;
    m_view = nullptr;
    delete m_aside.data();
    qDeleteAll(findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly));
    delete m_profile;
    m_profile = nullptr;
}

void ReaderPane::startAnnouncing()
{
    m_announceTicks = 0;
    m_announce.start();
}

void ReaderPane::announceFocus()
{
    ++m_announceTicks;
    if (!m_view || !QAccessible::isActive() || !m_view->hasFocus() || m_view->page()->isLoading()) {
        // Loading: the page is told of once it has loaded.
        m_announce.stop();
        return;
    }
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_view);
    QAccessibleInterface *focus = view ? view->focusChild() : nullptr;
    const Announced now = focus && focus != view
        ? Announced{QAccessible::uniqueId(focus), focus->text(QAccessible::Name), focus->childCount() > 0}
        : Announced{};
    // The engine sends a page's content over on its own time, after the page
    // has loaded: until then the page's document is the previous page's, or
    // empty. Told once it has changed, and once only while the focus stays.
    const bool last = m_announceTicks >= AnnounceTicks;
    const bool arrived = now.id && now != m_announced && (now.hasContent || last);
    if (arrived) {
        m_announced = now;
        QAccessibleEvent event(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
    if (arrived || last)
        m_announce.stop();
}

ReaderPage *ReaderPane::shownPage() const
{
    return static_cast<ReaderPage *>(m_view->page());
}

// Makes the ready page, of the spare page if there is one: shown aside, its
// renderer started. A page's renderer is started by running a script in it,
// which, unlike loading a blank page, leaves its history empty (no "back" to a
// blank page).
void ReaderPane::makeReady()
{
    fit();
    m_ready = m_spare ? std::exchange(m_spare, nullptr) : new ReaderPage(m_profile, this);
    // Laid out at the zoom in force, as it will be in sight.
    m_ready->setZoomFactor(m_keys->zoom());
    if (m_aside)
        m_aside->show(m_ready);
    m_ready->runJavaScript(QStringLiteral("0"));
}

// Takes a page out of sight for good: silent, telling nothing, in no view,
// deleted by tidy() (this may run inside one of its own signals). Its load,
// if any, is stopped.
void ReaderPane::putAway(ReaderPage *page)
{
    page->triggerAction(QWebEnginePage::Stop);
    page->setAudioMuted(true);
    page->blockSignals(true);
    if (QWebEngineView *view = QWebEngineView::forPage(page))
        view->setPage(nullptr);
    m_replaced.append(page);
    if (!m_tidy.isActive())
        m_tidy.start(TidyAtMost);
}

void ReaderPane::anticipate(const QUrl &url)
{
    // The window may have been resized since the ready page was made.
    fit();
    if (m_ready && m_ready->holds(url, AheadFresh))
        return; // on its way, or there already
    if (shownPage()->holds(url, AheadFresh))
        return; // in sight already
    // One page loaded ahead at a time. One given another address is put away
    // rather than loaded again: its history would keep that address, and its
    // renderer may be held by a script that never ends. The same address,
    // loaded long ago or failed, is loaded again in place unless it is still
    // loading (its script may never end).
    if (m_ready && !m_ready->isUnused() && (m_ready->given() != url || m_ready->isLoading())) {
        ReaderPage *abandoned = std::exchange(m_ready, nullptr);
        putAway(abandoned);
    }
    if (!m_ready)
        makeReady();
    m_ready->navigate(url, true);
}

void ReaderPane::load(const QUrl &url)
{
    ReaderPage *shown = shownPage();
    // The address in sight given again while it is still coming in, or
    // within a double click's time of coming into sight: loaded again in
    // place, as fast as the first time.
    if (shown->given() == url && !shown->hasFailed()
        && (shown->isLoading() || m_shownSince.elapsed() < QApplication::doubleClickInterval())) {
        shown->navigate(url);
        return;
    }
    // Every other address gets a page of its own, and with it a renderer
    // process of its own: a page whose script never ends holds its renderer
    // for good, and the next address of the same site, loaded into that page,
    // would wait for it for good too. That page is the ready page: loaded
    // ahead with this address and still fresh, it is shown as it is;
    // otherwise it is given the address now. Only without a ready page that
    // can take it is a page made now.
    ReaderPage *next = std::exchange(m_ready, nullptr);
    const bool ahead = next && next->holds(url, AheadFresh);
    if (next && !ahead && !next->isUnused() && (next->given() != url || next->isLoading())) {
        putAway(next);
        next = nullptr;
    }
    if (!next)
        next = m_spare ? std::exchange(m_spare, nullptr) : new ReaderPage(m_profile, this);
    // The view in sight is laid out before the page moves in, so that the
    // page keeps the size it was laid out at aside.
    fit();
    // The navigation first; the page then moves into sight, taking its widget
    // along (Qt moves a page's widget with the page and does not set it up
    // again).
    if (!ahead)
        next->navigate(url);
    // The keyboard focus, if in the view, goes along to the page coming in
    // (it would stay with the widget of the page going out, hidden).
    const bool focused = m_view->isAncestorOf(QApplication::focusWidget());
    // A page drawn aside stays drawn: the view in sight is usually still
    // hidden now, its tab about to slide in, and a page hidden, even for a
    // moment, has to be drawn anew once shown (blank meanwhile). tidy() hides
    // it if its view has not been shown by then.
    const bool drawn = next->isVisible();
    m_view->setPage(next);
    if (drawn && !next->isVisible())
        next->setVisible(true);
    m_keys->pageShown(next);
    if (focused)
        m_view->setFocus(Qt::OtherFocusReason);
    m_shownSince.start();
    next->setAudioMuted(false);
    // The page shown until now leaves all views: one that never showed
    // anything is kept to be the next ready page; any other is put away.
    if (shown->isUnused())
        m_spare = shown;
    else
        putAway(shown);
    m_tidy.start(next->isLoading() ? TidyAtMost : TidyAfterShown);
}

// Once the last address has had its time: keeps a page ready for the next
// address, and deletes the pages put away (deleting one ends its renderer
// process, which is work best kept away from the press and the slide).
void ReaderPane::tidy()
{
    if (!m_ready)
        makeReady();
    qDeleteAll(std::exchange(m_replaced, {}));
    if (!m_view->isVisible())
        shownPage()->setVisible(false);
}

// The view aside has the size of the view in sight, so that a page laid out
// there needs no new layout in sight, and lies where that view is (when its
// tab is in place), under everything else in the window.
void ReaderPane::placeAside()
{
    if (m_aside)
        m_aside->setGeometry(QRect(mapTo(window(), QPoint()), size()));
}

void ReaderPane::showEvent(QShowEvent *event)
{
    TWebPane::showEvent(event);
    placeAside();
}

void ReaderPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
    placeAside();
}

// While its tab is hidden the pane gets no resize events (Qt sends them once
// it is shown): the pane, its view in sight and the view aside take the size
// of the control that holds the pane now, so that a page laid out ahead is
// laid out at the size it is to be seen at.
void ReaderPane::fit()
{
    if (QWidget *holder = parentWidget(); holder && size() != holder->size())
        resize(holder->size());
    layOut();
    placeAside();
}

// The view in sight takes the pane but for the find bar, when that is open.
void ReaderPane::layOut()
{
    m_view->setGeometry(m_keys->layOut(rect()));
}

// The engine hands the pane the keys that the page did not take.
void ReaderPane::keyPressEvent(QKeyEvent *event)
{
    if (!m_keys->keyPressed(event))
        TWebPane::keyPressEvent(event);
}

extern "C" Q_DECL_EXPORT const char *talmeno_web_module_identity()
{
    return BuildConfig::WebModuleIdentity;
}

extern "C" Q_DECL_EXPORT Controls::TWebPane *talmeno_make_web_pane(QWidget *parent)
{
    return new ReaderPane(parent);
}
