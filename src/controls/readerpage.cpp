#include "readerpage.h"

#include "pagegraphics.h"
#include "pagelook.h"

#include <QAction>
#include <QAuthenticator>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace Controls {

namespace {

// Schemes the view loads and shows itself: web pages, the pages a page makes
// (data:, blob:, about:blank) and the engine's own (its error page). Any other
// address would go to the desktop's URL opener; the reader shows no local
// files either.
bool isShownByTheEngine(const QUrl &url)
{
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("data"),         QStringLiteral("blob"),
        QStringLiteral("about"), QStringLiteral("chrome"), QStringLiteral("chrome-error"),
    };
    return schemes.contains(url.scheme());
}

} // namespace

// Marks a page's document request as loaded ahead of its choice. The header
// goes on the request only: the history entry it makes keeps none, so a
// reload or a step back to it is an ordinary visit.
class AheadMark final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            info.setHttpHeader(QByteArrayLiteral("Sec-Purpose"), QByteArrayLiteral("prefetch;prerender"));
    }
};

namespace {

// The profile made by startReaderProfile(), until a session takes it.
QPointer<QWebEngineProfile> g_startedProfile;

QWebEngineProfile *newReaderProfile(QObject *parent)
{
    // Before the first profile, which starts the engine.
    choosePageGraphics();
    // Without a storage name the profile is off the record: cache and
    // cookies live in memory only.
    auto *profile = new QWebEngineProfile(parent);
    QWebEngineSettings *settings = profile->settings();
    // Pop-ups no click asked for are blocked by the engine itself.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Other schemes go to the desktop only from a user's click, and
    // ReaderPage::acceptNavigationRequest narrows that to mail links.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    // The page stays inside the view.
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // A reader keeps nothing: downloads are refused before anything is written.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    PageLook::follow(profile);
    return profile;
}

} // namespace

QWebEngineProfile *makeReaderProfile(QObject *parent)
{
    if (QWebEngineProfile *started = std::exchange(g_startedProfile, nullptr)) {
        started->setParent(parent);
        return started;
    }
    return newReaderProfile(parent);
}

void startReaderProfile(QObject *owner)
{
    if (!g_startedProfile)
        g_startedProfile = newReaderProfile(owner);
}

void showContextMenu(QWebEngineView *view, const QPoint &position, bool canGoBack, bool canGoForward, QAction *print,
                     const std::function<void()> &readAloud)
{
    // Saving (downloads are refused), second windows (a click opens links
    // here), the page's source and the inspector have no place in the reader.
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
    view->pageAction(QWebEnginePage::Back)->setEnabled(canGoBack);
    view->pageAction(QWebEnginePage::Forward)->setEnabled(canGoForward);
    // Reading aloud and printing are for the page, not in a text field's menu of editing.
    const QWebEngineContextMenuRequest *request = view->lastContextMenuRequest();
    if (!request || !request->isContentEditable()) {
        menu->addSeparator();
        if (readAloud)
            QObject::connect(menu->addAction(QStringLiteral("Читать вслух")), &QAction::triggered, view, readAloud);
        if (print)
            menu->addAction(print);
    }
    const auto left = menu->actions();
    if (std::all_of(left.begin(), left.end(), [](const QAction *a) { return a->isSeparator() || !a->isVisible(); })) {
        delete menu;
        return;
    }
    menu->popup(view->mapToGlobal(position));
}

// New windows open in this page; dialogs, file choosers, permissions and
// passwords are answered at once (declined), so the page never waits; a mail
// link the user clicked goes to the desktop.
ReaderPage::ReaderPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Silent until it is shown: a page may be loaded before it is chosen.
    setAudioMuted(true);
    PageLook::follow(this);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status) {
        // Out of the engine's notification before loading anything.
        if (status != NormalTerminationStatus)
            QTimer::singleShot(0, this, &ReaderPage::recover);
    });
    // A load's end is taken from loadFinished (below); only a failure is told here.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_starting = info.url();
            m_unstarted = false;
            m_failed = false;
            m_loaded.invalidate();
            m_foundText.clear();
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            m_failed = true;
        }
    });
    // The engine ends a load (isLoading() false) and tells its signals on the
    // next turn of the event loop, loadFinished first: the load counts as on
    // its way until then, and as ended for every later loadFinished handler.
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_starting.clear();
        if (ok) {
            m_loaded.start();
            m_reloaded = false;
        }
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
    // No password: the engine then shows the site's answer to a refused one.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator, const QString &) { *authenticator = QAuthenticator(); });
}

ReaderPage::~ReaderPage()
{
    setUrlRequestInterceptor(nullptr);
}

void ReaderPage::navigate(const QUrl &url)
{
    // Given again while its first load is on its way (a double click): should
    // that load commit before this one starts, both would be entries.
    m_again = url == m_given && isOnItsWay();
    m_given = url;
    // A load running now takes the new address and the engine tells no new
    // start; from idle, the load starts a moment after load() returns.
    m_unstarted = !isLoading();
    if (isLoading())
        m_starting = url;
    m_failed = false;
    m_loaded.invalidate();
    if (history()->currentItem().url() == url) {
        QWebEnginePage::triggerAction(Reload);
        return;
    }
    load(url);
}

void ReaderPage::setAhead(bool ahead)
{
    if (ahead == m_ahead)
        return;
    m_ahead = ahead;
    if (ahead && !m_mark)
        m_mark = new AheadMark(this);
    setUrlRequestInterceptor(ahead ? m_mark : nullptr);
}

void ReaderPage::stepOwnHistory(int offset)
{
    QWebEnginePage::triggerAction(offset < 0 ? Back : Forward);
}

void ReaderPage::freeze()
{
    if (lifecycleState() != LifecycleState::Active)
        return;
    setVisible(false);
    setLifecycleState(LifecycleState::Frozen);
}

void ReaderPage::discard()
{
    if (lifecycleState() == LifecycleState::Discarded)
        return;
    setVisible(false);
    setLifecycleState(LifecycleState::Discarded);
}

void ReaderPage::findAhead(const QString &text, std::function<void()> then)
{
    m_finding = true;
    m_foundText.clear();
    const QPointer<ReaderPage> self(this);
    const unsigned request = ++m_findRequest;
    findText(text, {}, [self, request, text, then = std::move(then)](const QWebEngineFindTextResult &result) {
        if (!self || request != self->m_findRequest)
            return;
        self->m_finding = false;
        self->m_foundText = text;
        self->m_found = result;
        then();
    });
}

bool ReaderPage::isUnused() const
{
    return m_given.isEmpty() && url().isEmpty() && !isLoading();
}

bool ReaderPage::hasCommittedNothing() const
{
    return history()->count() == 0;
}

qint64 ReaderPage::loadedFor() const
{
    return m_loaded.isValid() && !m_failed && !isLoading() ? m_loaded.elapsed() : -1;
}

void ReaderPage::triggerAction(WebAction action, bool checked)
{
    if (m_route && (action == Back || action == Forward)) {
        m_route(action == Back ? -1 : 1);
        return;
    }
    QWebEnginePage::triggerAction(action, checked);
}

// Asked for every navigation the page starts, and once more before an
// address the engine does not show goes to the desktop. A refused address
// leaves the page where it is.
bool ReaderPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isShownByTheEngine(url)) {
        if (isMainFrame && type != NavigationTypeBackForward && type != NavigationTypeReload
            && type != NavigationTypeRedirect)
            Q_EMIT newEntryStarted();
        return true;
    }
    // A mail address that comes while another address is on its way in came
    // from that address's server (a redirect), not from the user's click.
    const bool redirected = !m_starting.isEmpty() && m_starting != url && m_starting != this->url();
    return url.scheme() == QLatin1String("mailto") && type == NavigationTypeLinkClicked && !redirected;
}

// After an address given twice: entries of that address before the one in
// sight are dropped, so that Back does not go to it again. The page holds
// nothing else then, so its history is emptied but for the entry in sight.
void ReaderPage::dropRepeats()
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

// A renderer that died is replaced once; dying again before that load is
// done, the page says so in a short message of its own.
void ReaderPage::recover()
{
    if (!m_reloaded) {
        m_reloaded = true;
        QWebEnginePage::triggerAction(Reload);
        return;
    }
    setHtml(QStringLiteral("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
                           "<title>Страница не показана</title></head><body>"
                           "<h1>Страница не может быть показана</h1>"
                           "<p>Её обработка прервалась с ошибкой.</p></body></html>"));
}

} // namespace Controls
