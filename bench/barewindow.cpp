// The floor for the reader's start-up: a plain Qt Widgets window of the reader's
// size that paints comparable content (the two tab headers and the eleven
// entries as push buttons, at the reader's places) and does nothing else.
// Built three times:
// - bare_widgets: just that;
// - bare_gl (BARE_GL): the floor for any window that is to hold a web view
//   without being re-created: the program shares OpenGL contexts
//   (Qt::AA_ShareOpenGLContexts, which Qt WebEngine needs, set before the
//   application object as Qt WebEngine sets it), and the window holds a
//   hidden QOpenGLWidget child, as the reader's does, so that its native
//   window is made GL-capable from the start; the web engine is not linked;
// - bare_webengine, which also links Qt WebEngine (Widgets) without using it,
//   so that it pays for loading those libraries and for what they do at
//   start-up, but not for the engine itself.

#include <QApplication>
#ifdef BARE_GL
#include <QOpenGLWidget>
#endif
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

int main(int argc, char *argv[])
{
#ifdef BARE_GL
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(320, 480);

    auto *headers = new QTabBar(&window);
    headers->setExpanding(false);
    headers->addTab(QStringLiteral("Оглавление"));
    headers->addTab(QStringLiteral("Содержание"));
    headers->setGeometry(0, 0, 320, 28);

    static const char *const captions[] = {
        "Об авторе",
        "Краткая история",
        "Классификация съемки рельефа дна",
        "Способы выполнения съемки рельефа дна",
        "Масштабы съемки рельефа дна",
        "Подготовка к съемке рельефа дна",
        "Создание плановой и высотной основ съемки рельефа дна",
        "Выполнение съемки рельефа дна",
        "Измерение глубин",
        "Документирование во время выполнения съемки рельефа дна",
        "Обработка материалов съемки рельефа дна",
    };
    int y = 28;
    for (const char *caption : captions) {
        auto *button = new QPushButton(QString::fromUtf8(caption), &window);
        button->setGeometry(0, y, 320, 40);
        y += 40;
    }

#ifdef BARE_GL
    auto *gpuSurface = new QOpenGLWidget(&window);
    gpuSurface->hide();
#endif

    window.show();
    return application.exec();
}
