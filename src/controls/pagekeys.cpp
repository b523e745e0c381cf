#include "pagekeys.h"

#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Controls {

// The find bar: a text field, the count of matches and three small buttons
// (previous, next, close) that the mouse can press and the keyboard's Tab
// passes by (the keys do the same). A thin line parts it from the page.
class FindBar final : public QWidget
{
public:
    explicit FindBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("findBar"));
        setAutoFillBackground(true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 3);
        row->setSpacing(4);

        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("findField"));
        field->setPlaceholderText(QStringLiteral("Найти"));
        field->setAccessibleName(QStringLiteral("Найти"));
        field->setClearButtonEnabled(false);
        row->addWidget(field, 1);

        count = new QLabel(this);
        count->setObjectName(QStringLiteral("findCount"));
        count->setTextFormat(Qt::PlainText);
        row->addWidget(count);

        const auto button = [this, row](QStyle::StandardPixmap icon, const QString &name, const char *objectName) {
            auto *b = new QToolButton(this);
            b->setObjectName(QLatin1String(objectName));
            b->setIcon(style()->standardIcon(icon, nullptr, this));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setToolTip(name);
            b->setAccessibleName(name);
            row->addWidget(b);
            return b;
        };
        previous = button(QStyle::SP_ArrowUp, QStringLiteral("Предыдущее совпадение (Shift+F3)"), "findPrevious");
        next = button(QStyle::SP_ArrowDown, QStringLiteral("Следующее совпадение (F3)"), "findNext");
        close = button(QStyle::SP_TitleBarCloseButton, QStringLiteral("Закрыть поиск (Esc)"), "findClose");
        hide();
    }

    QLineEdit *field = nullptr;
    QLabel *count = nullptr;
    QToolButton *previous = nullptr;
    QToolButton *next = nullptr;
    QToolButton *close = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width() - 1, 0);
    }
};

namespace {

// How long the zoom level stays in sight after a change.
constexpr int ZoomShownFor = 1000;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int WheelNotch = 120;

QString percent(qreal zoom)
{
    return QString::number(qRound(zoom * 100)) + QChar(0x00A0) + u'%';
}

} // namespace

PageKeys::PageKeys(QWidget *pane, QWebEngineView *view, std::function<void()> layOut)
    : QObject(pane)
    , m_pane(pane)
    , m_view(view)
    , m_layOut(std::move(layOut))
{
    // Each page is drawn in a widget of its own, a child of the view; Ctrl+wheel
    // is taken there.
    view->installEventFilter(this);
    const auto children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->installEventFilter(this);
    // A new document in the page: what the bar found was in the old one.
    connect(view, &QWebEngineView::loadStarted, this, &PageKeys::closeFind);
    m_zoomShown.setSingleShot(true);
    connect(&m_zoomShown, &QTimer::timeout, this, [this] {
        if (m_zoomLabel)
            m_zoomLabel->hide();
    });
}

PageKeys::~PageKeys() = default;

const QList<qreal> &PageKeys::zoomLevels()
{
    static const QList<qreal> levels = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
    return levels;
}

void PageKeys::pageShown(QWebEnginePage *page)
{
    closeFind();
    if (page)
        page->setZoomFactor(m_zoom);
}

bool PageKeys::keyPressed(QKeyEvent *event)
{
    // Only while the chapter view is in sight (on the active tab).
    if (!m_view || !m_pane->isVisible())
        return false;
    QWebEnginePage *page = m_view->page();
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = held & Qt::ShiftModifier;
    const Qt::KeyboardModifiers others = held & ~Qt::ShiftModifier;
    const auto reload = [page, shift] {
        page->triggerAction(shift ? QWebEnginePage::ReloadAndBypassCache : QWebEnginePage::Reload);
    };

    if (others == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            stepZoom(1);
            return true;
        case Qt::Key_Minus:
            stepZoom(-1);
            return true;
        case Qt::Key_0:
            setZoom(1.0);
            return true;
        case Qt::Key_F:
            openFind();
            return true;
        case Qt::Key_R:
            reload();
            return true;
        default:
            return false;
        }
    }
    if (others == Qt::AltModifier && !shift && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        page->triggerAction(event->key() == Qt::Key_Left ? QWebEnginePage::Back : QWebEnginePage::Forward);
        return true;
    }
    if (others != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_F3:
        if (m_bar && m_bar->isVisible() && !m_bar->field->text().isEmpty())
            find(shift);
        else
            openFind();
        return true;
    case Qt::Key_F5:
    case Qt::Key_Reload:
    case Qt::Key_Refresh:
        reload();
        return true;
    case Qt::Key_Back:
        page->triggerAction(QWebEnginePage::Back);
        return true;
    case Qt::Key_Forward:
        page->triggerAction(QWebEnginePage::Forward);
        return true;
    default:
        return false;
    }
}

QRect PageKeys::layOut(const QRect &pane)
{
    QRect page = pane;
    if (m_bar && !m_bar->isHidden()) {
        const int height = qMin(m_bar->sizeHint().height(), pane.height());
        m_bar->setGeometry(pane.left(), pane.bottom() - height + 1, pane.width(), height);
        page.setBottom(pane.bottom() - height);
    }
    if (m_zoomLabel) {
        m_zoomLabel->adjustSize();
        m_zoomLabel->move(page.right() - m_zoomLabel->width() - 7, page.top() + 8);
    }
    return page;
}

bool PageKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        return false;
    }
    if (m_bar && watched == m_bar->field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if ((held & ~Qt::ShiftModifier) != Qt::NoModifier)
                return false;
            find(held & Qt::ShiftModifier);
            return true;
        case Qt::Key_Escape:
            if (held != Qt::NoModifier)
                return false;
            closeFind();
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::Wheel && m_view && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->parentWidget() == m_view) {
        // Ctrl+wheel steps through the same levels as the keys, a notch a
        // step (a finer wheel adds its turns up to a notch).
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int turned = wheel->angleDelta().y();
        const Qt::KeyboardModifiers held = wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held != Qt::ControlModifier || turned == 0)
            return false;
        if ((m_wheel > 0) != (turned > 0))
            m_wheel = 0;
        m_wheel += turned;
        const int steps = m_wheel / WheelNotch;
        m_wheel -= steps * WheelNotch;
        if (steps)
            stepZoom(steps);
        return true;
    }
    return false;
}

// Moves the given number of levels up (or down, if negative) from the zoom
// in force, stopping at either end.
void PageKeys::stepZoom(int steps)
{
    const QList<qreal> &levels = zoomLevels();
    // A level within a ten-thousandth of the one in force counts as it.
    const auto same = [](qreal a, qreal b) { return std::abs(a - b) < 1e-4; };
    qreal zoom = m_zoom;
    for (; steps > 0; --steps) {
        const auto above = std::find_if(levels.cbegin(), levels.cend(),
                                        [zoom, same](qreal l) { return l > zoom && !same(l, zoom); });
        if (above == levels.cend())
            break;
        zoom = *above;
    }
    for (; steps < 0; ++steps) {
        const auto below = std::find_if(levels.crbegin(), levels.crend(),
                                         [zoom, same](qreal l) { return l < zoom && !same(l, zoom); });
        if (below == levels.crend())
            break;
        zoom = *below;
    }
    setZoom(zoom);
}

// Applies zoom to the page in sight (later pages get it in pageShown()) and
// shows the level for a moment, out of the way in the view's corner.
void PageKeys::setZoom(qreal zoom)
{
    m_zoom = zoom;
    if (m_view)
        m_view->page()->setZoomFactor(zoom);
    if (!m_zoomLabel) {
        m_zoomLabel = new QLabel(m_pane);
        m_zoomLabel->setObjectName(QStringLiteral("zoomLevel"));
        m_zoomLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_zoomLabel->setFocusPolicy(Qt::NoFocus);
        m_zoomLabel->setAutoFillBackground(true);
        m_zoomLabel->setBackgroundRole(QPalette::ToolTipBase);
        m_zoomLabel->setForegroundRole(QPalette::ToolTipText);
        m_zoomLabel->setFrameShape(QFrame::Box);
        m_zoomLabel->setMargin(3);
    }
    m_zoomLabel->setText(percent(zoom));
    m_zoomLabel->show();
    m_zoomLabel->raise();
    m_layOut();
    m_zoomShown.start(ZoomShownFor);
}

void PageKeys::openFind()
{
    if (!m_bar) {
        m_bar = new FindBar(m_pane);
        m_bar->field->installEventFilter(this);
        // Searches as the text changes (typed, pasted, or set by assistive
        // technology).
        connect(m_bar->field, &QLineEdit::textChanged, this, [this] { find(false); });
        connect(m_bar->previous, &QToolButton::clicked, this, [this] { find(true); });
        connect(m_bar->next, &QToolButton::clicked, this, [this] { find(false); });
        connect(m_bar->close, &QToolButton::clicked, this, &PageKeys::closeFind);
    }
    const bool opening = m_bar->isHidden();
    if (opening) {
        m_bar->show();
        m_bar->raise();
        m_layOut();
    }
    m_bar->field->setFocus(Qt::ShortcutFocusReason);
    m_bar->field->selectAll();
    // Opened again with the last text: its matches in this page.
    if (opening && !m_bar->field->text().isEmpty())
        find(false);
}

void PageKeys::closeFind()
{
    ++m_request;
    if (m_searched) {
        // An empty text ends the search and clears its highlights.
        m_searched->findText(QString());
        m_searched = nullptr;
    }
    if (!m_bar || m_bar->isHidden())
        return;
    // The focus goes back to the page, before the bar that holds it goes.
    if (m_bar->isAncestorOf(QApplication::focusWidget()) && m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    m_bar->hide();
    showCount(QString());
    m_layOut();
}

// Searches the page in sight for the bar's text, from the current match on
// (or back from it), and shows what was found. A search started while an
// earlier one is under way ends that one.
void PageKeys::find(bool backward)
{
    const unsigned request = ++m_request;
    QWebEnginePage *page = m_view ? m_view->page() : nullptr;
    const QString text = m_bar->field->text();
    if (!page || text.isEmpty()) {
        if (m_searched)
            m_searched->findText(QString());
        m_searched = nullptr;
        showCount(QString());
        return;
    }
    m_searched = page;
    const QPointer<PageKeys> self(this);
    page->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                   [self, request](const QWebEngineFindTextResult &result) {
                       if (!self || request != self->m_request)
                           return;
                       self->showCount(result.numberOfMatches() > 0 ? QStringLiteral("%1 из %2")
                                                                           .arg(result.activeMatch())
                                                                           .arg(result.numberOfMatches())
                                                                     : QStringLiteral("Не найдено"));
                   });
}

// Shows the count in the bar and tells assistive technology of it: as the
// field's description, which a screen reader reads out when it changes on
// the object that has the focus (Qt 6.4 has no event of its own for an
// announcement).
void PageKeys::showCount(const QString &count)
{
    if (!m_bar)
        return;
    m_bar->count->setText(count);
    m_bar->field->setAccessibleDescription(count);
}

} // namespace Controls
