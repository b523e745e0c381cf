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

// In the pages' world of the reader's own: turn(on, canvas) adds the style
// sheet that turns the page over (canvas: the colour the page's own
// background is taken for before it turns) or takes it away.
constexpr char TurnScript[] = R"(
globalThis.talmenoTurn = function (on, canvas) {
    const id = 'talmeno-look';
    const sheet = '@media screen {'
        + ':where(html) { background-color: ' + canvas + '; }'
        + 'html { filter: invert(1) hue-rotate(180deg) !important; }'
        + 'img, video, canvas, svg, iframe, embed, object { filter: invert(1) hue-rotate(180deg) !important; }'
        + ':is(svg, object, embed) :is(img, video, canvas, svg, iframe, embed, object) { filter: none !important; }'
        + '}';
    let style = document.getElementById(id);
    if (!on) {
        if (style)
            style.remove();
        return;
    }
    if (!style) {
        style = document.createElement('style');
        style.id = id;
    }
    style.textContent = sheet;
    const place = () => {
        if (!document.documentElement)
            return false;
        if (style.parentNode !== document.documentElement)
            document.documentElement.appendChild(style);
        return true;
    };
    // A document just made may have no element yet.
    if (!place()) {
        const watch = new MutationObserver(() => { if (place()) watch.disconnect(); });
        watch.observe(document, {childList: true});
    }
};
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

bool turned()
{
    return state().shown != state().engine;
}

// The call that brings a document into the look in force.
QString turnCall()
{
    // Lightening a page the engine darkened, its own dark canvas is white
    // to the engine; darkening, a light grey turns to the engine's own dark.
    const QString canvas = state().engine == ColorScheme::Dark ? QStringLiteral("#ffffff") : QStringLiteral("#ededed");
    return QStringLiteral("talmenoTurn(%1, '%2');").arg(turned() ? QStringLiteral("true") : QStringLiteral("false"), canvas);
}

// What a page shows where it draws nothing, and before its first frame.
QColor blankColour()
{
    return state().shown == ColorScheme::Dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white);
}

// New documents are turned by a script of the profile's while the look is
// not the engine's; otherwise they run none.
void dress(QWebEngineProfile *profile)
{
    QWebEngineScriptCollection *scripts = profile->scripts();
    const QList<QWebEngineScript> old = scripts->find(QLatin1String(ScriptName));
    for (const QWebEngineScript &script : old)
        scripts->remove(script);
    if (!turned())
        return;
    QWebEngineScript script;
    script.setName(QLatin1String(ScriptName));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QLatin1String(TurnScript) + turnCall());
    scripts->insert(script);
}

void dress(QWebEnginePage *page)
{
    page->setBackgroundColor(blankColour());
    // A page with no renderer yet, or discarded, has no document to turn (a
    // script would start a renderer): its next one is made with the profile's script.
    if (page->renderProcessPid() <= 0 || page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded)
        return;
    page->runJavaScript(QLatin1String(TurnScript) + turnCall(), QWebEngineScript::ApplicationWorld);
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
