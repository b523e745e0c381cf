#include "loadingline.h"

#include "readerpage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace Controls {

namespace {

// Set on the widget a loading line lies on: whether it is busy now.
constexpr char BusyProperty[] = "talmenoBusy";

// The accessible object of the widget a loading line lies on: the widget as
// Qt presents it, busy while the line shows.
class BusyAware final : public QAccessibleWidget
{
public:
    explicit BusyAware(QWidget *widget)
        : QAccessibleWidget(widget)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = widget()->property(BusyProperty).toBool();
        return state;
    }
};

QAccessibleInterface *busyAwareFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->property(BusyProperty).isValid())
        return new BusyAware(static_cast<QWidget *>(object));
    return nullptr;
}

bool isOnItsWay(const QWebEnginePage *page)
{
    const auto *reader = qobject_cast<const ReaderPage *>(page);
    return reader ? reader->isOnItsWay() : page->isLoading();
}

} // namespace

LoadingLine::LoadingLine(QWidget *parent)
    : QWidget(parent)
{
    // Before the parent's accessible object is first asked for.
    static const bool installed = [] {
        QAccessible::installFactory(busyAwareFactory);
        return true;
    }();
    Q_UNUSED(installed);
    parent->setProperty(BusyProperty, false);

    setObjectName(QStringLiteral("loadingLine"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_delay = new QTimer(this);
    m_delay->setObjectName(QStringLiteral("loadingDelay"));
    m_delay->setSingleShot(true);
    // Never before its time: a page that loads within it never shows the line.
    m_delay->setTimerType(Qt::PreciseTimer);
    m_delay->setInterval(ShowAfter);
    connect(m_delay, &QTimer::timeout, this, &LoadingLine::appear);
    parent->installEventFilter(this);
}

void LoadingLine::setPage(QWebEnginePage *page)
{
    if (page == m_page)
        return;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    end();
    m_page = page;
    if (!page)
        return;
    connect(page, &QWebEnginePage::loadStarted, this, &LoadingLine::begin);
    connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        m_progress = progress;
        if (isVisible())
            update();
    });
    connect(page, &QWebEnginePage::loadFinished, this, &LoadingLine::end);
    // A page loaded ahead comes in loaded; one still loading counts from now.
    if (isOnItsWay(page))
        begin();
}

void LoadingLine::begin()
{
    if (isVisible() || m_delay->isActive())
        return;
    m_progress = 0;
    m_delay->start();
}

void LoadingLine::end()
{
    m_delay->stop();
    hide();
    setBusy(false);
}

void LoadingLine::appear()
{
    if (!m_page || !isOnItsWay(m_page))
        return;
    setGeometry(0, 0, parentWidget()->width(), Thickness);
    raise();
    show();
    setBusy(true);
}

void LoadingLine::setBusy(bool busy)
{
    QWidget *view = parentWidget();
    if (view->property(BusyProperty).toBool() == busy)
        return;
    view->setProperty(BusyProperty, busy);
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
}

bool LoadingLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(0, 0, parentWidget()->width(), Thickness);
    return false;
}

// The part loaded in the highlight colour, the rest in a faint one.
void LoadingLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor highlight = palette().color(QPalette::Highlight);
    QColor track = highlight;
    track.setAlphaF(0.3f);
    const int loaded = width() * qBound(5, m_progress, 100) / 100;
    painter.fillRect(QRect(loaded, 0, width() - loaded, height()), track);
    painter.fillRect(QRect(0, 0, loaded, height()), highlight);
}

} // namespace Controls
