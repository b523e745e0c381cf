#include "webpane.h"

#include "buildconfig.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QAuthenticator>
#include <QEvent>
#include <QList>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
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
        connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status) {
            // Out of the engine's notification before loading anything.
            if (status != NormalTerminationStatus)
                QTimer::singleShot(0, this, &ReaderPage::recover);
        });
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            m_starting = info.status() == QWebEngineLoadingInfo::LoadStartedStatus ? info.url() : QUrl();
        });
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (ok)
                m_reloaded = false;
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
};

// Has the engine set up the page's side now, renderer process included, so
// that the page's first address does not wait for that. Running a script
// needs that side and sets it up; a script, unlike loading a blank page,
// leaves the history empty (no "back" to a blank page).
void startRenderer(QWebEnginePage *page)
{
    page->runJavaScript(QStringLiteral("0"));
}

// After an address was assigned: how long to let the new page load and show
// before the control tidies up, and how long at most (a page may never finish).
constexpr int TidyAfterLoad = 300;
constexpr int TidyAtMost = 3000;

} // namespace

// The pane that TWebBrowser shows: the engine's view, its pages and their
// profile, with the behaviour TWebBrowser promises (see webbrowser.h).
class ReaderPane final : public Controls::TWebPane
{
public:
    explicit ReaderPane(QWidget *parent);
    ~ReaderPane() override;

    void load(const QUrl &url) override;
    QWebEngineView *view() const override { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWebEnginePage *takeReadyPage();
    void tidy();
    void startAnnouncing();
    void announceFocus();

    // The pages are this pane's children, never the view's: the view only
    // shows them (setPage() leaves a page that is not its child alone), and
    // the pane deletes them, always before the profile they were made with.
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    // Under m_view and covered by it, out of input and focus: shows the ready
    // page (and the page last replaced, until tidy()), once there is one.
    QWebEngineView *m_under = nullptr;
    QWebEnginePage *m_ready = nullptr;    // the next address's page, renderer started
    QList<QWebEnginePage *> m_replaced;   // shown before, waiting to be deleted
    QTimer m_tidy;                        // deletes those and makes the ready page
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
    // The first page waits for the first address with its renderer started.
    auto *page = new ReaderPage(m_profile, this);
    m_view->setPage(page);
    startRenderer(page);
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        if (m_tidy.isActive())
            m_tidy.start(TidyAfterLoad);
    });
    m_view->setGeometry(rect());
    m_view->show();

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
    delete m_under;
    m_under = nullptr;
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

// The page for the next address: the one kept ready, or else a new one.
QWebEnginePage *ReaderPane::takeReadyPage()
{
    if (QWebEnginePage *page = std::exchange(m_ready, nullptr))
        return page;
    return new ReaderPage(m_profile, this);
}

// Once the last address has had its time: keeps a page ready for the next
// address, and deletes the pages shown before (deleting one ends its renderer
// process, which is work best kept away from the press and the slide).
//
// The ready page waits in a second view, under the one in sight. Each page
// is drawn in a widget of its own, which sets up its drawing the first time
// it is shown (tens of milliseconds on the GUI thread, which would hold up
// the slide); shown under the chapter while that is read, the ready page's
// widget is set up before the next address comes, and load() only moves it
// to the view in sight.
void ReaderPane::tidy()
{
    if (!m_ready) {
        m_ready = new ReaderPage(m_profile, this);
        if (!m_under) {
            m_under = new QWebEngineView(this);
            // Nothing reaches it: it is covered, and out of the focus chain.
            m_under->setEnabled(false);
            m_under->setGeometry(rect());
            m_under->stackUnder(m_view);
            m_under->show();
        }
        m_under->setPage(m_ready);
        startRenderer(m_ready);
    }
    // The page that went under in the ready page's place leaves it now.
    qDeleteAll(std::exchange(m_replaced, {}));
}

void ReaderPane::load(const QUrl &url)
{
    // Every address gets a fresh page, and with it a renderer process of its
    // own. A page whose script never ends holds its renderer for good, and
    // the next address of the same site, loaded into that page, would wait
    // for it for good too; the old page and its renderer go instead.
    // The page made with the pane, which has never loaded anything, serves
    // the first address as it is.
    QWebEnginePage *previous = m_view->page();
    if (!previous->url().isEmpty() || previous->isLoading()) {
        m_view->setPage(takeReadyPage());
        // The view under is never left without a page (asked for its page,
        // a view without one makes one, with the engine's default profile,
        // which keeps things on disk): the old page takes the ready page's
        // place there until tidy().
        if (m_under)
            m_under->setPage(previous);
        // Out of sight and silent; deleted by tidy(), later (this may run
        // inside one of its own signals).
        previous->blockSignals(true);
        m_replaced.append(previous);
    }
    m_view->load(url);
    m_tidy.start(TidyAtMost);
}

void ReaderPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    if (m_under)
        m_under->setGeometry(rect());
}

extern "C" Q_DECL_EXPORT const char *talmeno_web_module_identity()
{
    return BuildConfig::WebModuleIdentity;
}

extern "C" Q_DECL_EXPORT Controls::TWebPane *talmeno_make_web_pane(QWidget *parent)
{
    return new ReaderPane(parent);
}
