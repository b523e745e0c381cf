#include "Unit2.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TForm2 Form2;
    Form2.show();
    return application.exec();
}
