// The web engine's floor for what the reader does with it: a window of the
// reader's size, GL-capable from the start as the reader's is, painted first
// with nothing in it. On the turn of the event loop after its first paint
// the engine starts (an off-the-record profile, as the reader's), and on the
// next a web view filling the window loads the address given. Alt+Left goes
// Back in the view's own history. Nothing else: no page loaded ahead, no
// page kept for Back, no slide. Once painted, it prints "painted <ns>" on
// CLOCK_MONOTONIC (the benchmark's clock) to standard output.

#include <QApplication>
#include <QKeySequence>
#include <QOpenGLWidget>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

// A window that starts the engine once it has been painted.
class Window final : public QWidget
{
public:
    explicit Window(const QUrl &url)
        : m_url(url)
    {
        setWindowTitle(QStringLiteral("Bare view"));
        resize(320, 480);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Hidden, it makes the native window GL-capable before it is shown.
        auto *gl = new QOpenGLWidget(this);
        gl->hide();
        auto *back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
        connect(back, &QShortcut::activated, this, [this] {
            if (m_view)
                m_view->back();
        });
    }

    // The view and its page go before the profile they use.
    ~Window() override { delete m_view; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_painted)
            return;
        m_painted = true;
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("painted %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        std::fflush(stdout);
        QTimer::singleShot(0, this, [this] {
            m_profile = new QWebEngineProfile(this);
            QTimer::singleShot(0, this, [this] {
                m_view = new QWebEngineView(this);
                m_view->setPage(new QWebEnginePage(m_profile, m_view));
                layout()->addWidget(m_view);
                m_view->load(m_url);
            });
        });
    }

private:
    const QUrl m_url;
    bool m_painted = false;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEngineView> m_view;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    Window window(QUrl(arguments.at(1)));
    window.show();
    return QApplication::exec();
}
