#include <QTest>
class tst_Accessibility final : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
