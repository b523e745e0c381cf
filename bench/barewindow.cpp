// The floor for the reader's start-up: a plain Qt Widgets window of the reader's
// size that paints comparable content (the two tab headers and the eleven
// entries as push buttons, at the reader's places) and does nothing else.
// Built twice: bare_widgets, and bare_webengine, which also links Qt WebEngine
// (Widgets) without using it, so that it pays for loading those libraries and
// for what they do at start-up, but not for the engine itself.

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

int main(int argc, char *argv[])
{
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

    window.show();
    return application.exec();
}
