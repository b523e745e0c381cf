#include "pagelook.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace Controls {

namespace {

constexpr char ScriptName[] = "talmeno-look";

// In the pages' world of the reader's own: talmenoLook(shown, engine) brings
// the document into the look shown. A page dark by itself (its own ground, or
// its declared dark scheme where the engine prefers dark) is turned only to
// be light, any other only to be dark, with a style sheet that turns the page
// to the other lightness and its pictures back. The page is judged again as
// its head and style sheets come in.
constexpr char LookScript[] = R"(
globalThis.talmenoLook = globalThis.talmenoLook || (function () {
    const sheet = document.createElement('style');
    sheet.id = 'talmeno-look';
    let shown = 'light';
    let engine = 'light';
    // Whether a computed colour is dark; null when mostly transparent.
    const isDark = (colour) => {
        const c = (colour.match(/[\d.]+/g) || []).map(Number);
        if (c.length < 3 || (c.length > 3 && c[3] < 0.5))
            return null;
        return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2] < 102;
    };
    const darkByItself = () => {
        const root = document.documentElement;
        const placed = sheet.isConnected;
        if (placed)
            sheet.remove();
        let dark = null;
        for (const element of [document.body, root]) {
            if (element && dark === null)
                dark = isDark(getComputedStyle(element).backgroundColor);
        }
        if (dark === null) {
            const meta = document.querySelector('meta[name="color-scheme"]');
            const schemes = (getComputedStyle(root).colorScheme + ' ' + (meta ? meta.content : '')).split(/\s+/);
            dark = schemes.includes('dark') && (engine === 'dark' || !schemes.includes('light'));
        }
        if (placed)
            root.appendChild(sheet);
        return dark;
    };
    const update = () => {
        const root = document.documentElement;
        if (!root)
            return;
        const own = darkByItself();
        if (shown === 'dark' ? own : !(engine === 'dark' && own)) {
            sheet.remove();
            return;
        }
        // The ground of a page that leaves it to the browser, before it turns.
        const ground = own ? '#121212' : '#ededed';
        const text = '@media screen {'
            + ':where(html) { background-color: ' + ground + '; }'
            + 'html { filter: invert(1) hue-rotate(180deg) !important; }'
            + 'img, video, canvas, svg, iframe, embed, object { filter: invert(1) hue-rotate(180deg) !important; }'
            + ':is(svg, object, embed) :is(img, video, canvas, svg, iframe, embed, object) { filter: none !important; }'
            + '}';
        if (sheet.textContent !== text)
            sheet.textContent = text;
        if (sheet.parentNode !== root)
            root.appendChild(sheet);
    };
    // Until the document is parsed: its root, its head's declarations and
    // style sheets, and its body.
    const watch = new MutationObserver((records) => {
        const added = (n) => n !== sheet && /^(HTML|HEAD|BODY|META|LINK|STYLE)$/.test(n.nodeName);
        if (records.some((r) => Array.from(r.addedNodes).some(added)))
            update();
    });
    if (document.readyState === 'loading') {
        watch.observe(document, {childList: true, subtree: true});
        document.addEventListener('DOMContentLoaded', () => { watch.disconnect(); update(); });
    }
    document.addEventListener('load', (event) => {
        if (event.target !== sheet && /^(LINK|STYLE)$/.test(event.target.nodeName))
            update();
    }, true);
    addEventListener('load', update);
    return (s, e) => { shown = s; engine = e; update(); };
})();
)";

struct State
{
    ColorScheme shown = ColorScheme::Light;
    ColorScheme engine = ColorScheme::Light;
    QList<QPointer<QWebEngineProfile>> profiles;
    QList<QPointer<QWebEnginePage>> pages;
};

State &state()
{
    static State s;
    return s;
}

// Whether a page may be shown otherwise than the engine draws it by itself.
bool mayTurn()
{
    return state().shown == ColorScheme::Dark || state().engine == ColorScheme::Dark;
}

// The call that brings a document into the look in force.
QString lookCall()
{
    const auto name = [](ColorScheme scheme) {
        return scheme == ColorScheme::Dark ? QStringLiteral("'dark'") : QStringLiteral("'light'");
    };
    return QStringLiteral("talmenoLook(%1, %2);").arg(name(state().shown), name(state().engine));
}

// What a page shows where it draws nothing, and before its first frame.
QColor blankColour()
{
    return state().shown == ColorScheme::Dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white);
}

// New documents get a script of the profile's while they may be turned;
// otherwise they run none.
void dress(QWebEngineProfile *profile)
{
    QWebEngineScriptCollection *scripts = profile->scripts();
    const QList<QWebEngineScript> old = scripts->find(QLatin1String(ScriptName));
    for (const QWebEngineScript &script : old)
        scripts->remove(script);
    if (!mayTurn())
        return;
    QWebEngineScript script;
    script.setName(QLatin1String(ScriptName));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QLatin1String(LookScript) + lookCall());
    scripts->insert(script);
}

void dress(QWebEnginePage *page)
{
    page->setBackgroundColor(blankColour());
    // A page with no renderer yet, or discarded, has no document to turn (a
    // script would start a renderer): its next one is made with the profile's script.
    if (page->renderProcessPid() <= 0 || page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded)
        return;
    page->runJavaScript(QLatin1String(LookScript) + lookCall(), QWebEngineScript::ApplicationWorld);
}

} // namespace

namespace PageLook {

void setScheme(ColorScheme shown, ColorScheme engine)
{
    State &s = state();
    if (s.shown == shown && s.engine == engine)
        return;
    s.shown = shown;
    s.engine = engine;
    s.profiles.removeAll(nullptr);
    s.pages.removeAll(nullptr);
    for (QWebEngineProfile *profile : std::as_const(s.profiles))
        dress(profile);
    for (QWebEnginePage *page : std::as_const(s.pages))
        dress(page);
}

void follow(QWebEngineProfile *profile)
{
    state().profiles.removeAll(nullptr);
    state().profiles.append(profile);
    dress(profile);
}

void follow(QWebEnginePage *page)
{
    state().pages.removeAll(nullptr);
    state().pages.append(page);
    page->setBackgroundColor(blankColour());
}

} // namespace PageLook

} // namespace Controls
