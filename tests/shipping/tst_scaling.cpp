// The window on a screen scaled twice over (CTest runs this test with
// QT_SCALE_FACTOR=2): it takes twice the device pixels each way, keeps its
// logical layout, and draws the captions at the full device resolution
// instead of blowing up a 1x picture of them.

#include "Unit2.h"
#include "reader.h"
#include "testmain.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

using Reader::entry;
using Reader::isInk;
using Reader::textLines;

// Of the 2x2 blocks of device pixels (one logical pixel each) that hold ink,
// the share whose four pixels are not all the same. A caption drawn at 1x and
// then doubled has none: every logical pixel is a flat 2x2 block.
double detailFinerThanLogicalPixels(const QImage &image)
{
    int inked = 0;
    int detailed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb block[] = {image.pixel(x, y), image.pixel(x + 1, y),
                                  image.pixel(x, y + 1), image.pixel(x + 1, y + 1)};
            if (!std::any_of(std::begin(block), std::end(block), isInk))
                continue;
            ++inked;
            if (!std::all_of(std::begin(block), std::end(block), [&](QRgb p) { return p == block[0]; }))
                ++detailed;
        }
    }
    return inked ? double(detailed) / inked : 0.0;
}

} // namespace

class tst_Scaling final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowTakesTwiceTheDevicePixels();
    void entriesKeepTheirLogicalPlaces_data();
    void entriesKeepTheirLogicalPlaces();
    void captionsAreDrawnAtDeviceResolution_data();
    void captionsAreDrawnAtDeviceResolution();

private:
    std::unique_ptr<TForm2> m_form;
};

void tst_Scaling::initTestCase()
{
    QVERIFY2(qFuzzyCompare(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0),
             "the screen is not scaled 2x: run this test with QT_SCALE_FACTOR=2");
}

void tst_Scaling::init()
{
    // Nothing listens there; the window fetches nothing until a chapter is opened.
    m_form = std::make_unique<TForm2>(QUrl(QStringLiteral("http://127.0.0.1:9")));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void tst_Scaling::cleanup()
{
    m_form.reset();
}

void tst_Scaling::windowTakesTwiceTheDevicePixels()
{
    QWindow *window = m_form->windowHandle();
    QVERIFY(window);
    QCOMPARE(window->devicePixelRatio(), 2.0);
    QCOMPARE(m_form->size(), QSize(320, 480));

    // The native window, as the window system holds it, in device pixels.
    const QPixmap native = window->screen()->grabWindow(m_form->winId());
    QCOMPARE(native.size(), QSize(640, 960));
    QCOMPARE(native.devicePixelRatio(), 2.0);
    // What the window paints fills all of it.
    const QPixmap painted = m_form->grab();
    QCOMPARE(painted.size(), QSize(640, 960));
    QCOMPARE(painted.devicePixelRatio(), 2.0);

    // The layout in logical pixels is that of an unscaled screen.
    QCOMPARE(m_form->TabControl1->geometry(), QRect(0, 0, 320, 480));
    const auto *headers = Reader::headers(*m_form);
    QVERIFY(headers);
    QCOMPARE(headers->tabRect(0), QRect(0, 0, 92, 28));
    QCOMPARE(headers->tabRect(1), QRect(92, 0, 96, 28));
    QCOMPARE(m_form->TabItem1->geometry(), QRect(0, 28, 320, 452));
    QCOMPARE(m_form->WebBrowser1->geometry(), QRect(0, 0, 320, 452));
}

void tst_Scaling::entriesKeepTheirLogicalPlaces_data()
{
    QTest::addColumn<int>("chapter");
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QTest::addRow("%d", n) << n;
}

void tst_Scaling::entriesKeepTheirLogicalPlaces()
{
    QFETCH(int, chapter);
    TButton *button = entry(*m_form, chapter);
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->geometry(), QRect(0, 40 * (chapter - 1), 320, 40));
    // 40 logical pixels high, 80 device pixels.
    const QPixmap grabbed = button->grab();
    QCOMPARE(grabbed.devicePixelRatio(), 2.0);
    QCOMPARE(grabbed.size(), QSize(640, 80));
}

void tst_Scaling::captionsAreDrawnAtDeviceResolution_data()
{
    // The same wrapping as on an unscaled screen (tst_window).
    Reader::addCaptionLineRows();
}

void tst_Scaling::captionsAreDrawnAtDeviceResolution()
{
    QFETCH(int, chapter);
    QFETCH(int, lines);
    TButton *button = entry(*m_form, chapter);

    const QImage sharp = button->grab().toImage();
    QCOMPARE(sharp.size(), QSize(640, 80));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QRect inked;
    QCOMPARE(textLines(sharp, &inked), lines);
    QVERIFY2(inked.left() > 2 && inked.right() < sharp.width() - 3, qPrintable(QString::number(inked.width())));

    // The same caption drawn at 1x: its text takes the same logical room.
    QImage plain(button->size(), QImage::Format_ARGB32_Premultiplied);
    plain.setDevicePixelRatio(1.0);
    plain.fill(Qt::white);
    button->render(&plain);
    QRect plainInked;
    QCOMPARE(textLines(plain, &plainInked), lines);
    const QRectF logicalInk(QPointF(inked.topLeft()) / 2, QSizeF(inked.size()) / 2);
    QVERIFY2(qAbs(logicalInk.center().x() - plainInked.center().x()) <= 2
                 && qAbs(logicalInk.center().y() - plainInked.center().y()) <= 2
                 && qAbs(logicalInk.width() - plainInked.width()) <= 0.1 * plainInked.width() + 2,
             qPrintable(QStringLiteral("2x ink %1,%2 %3x%4 (logical), 1x ink %5,%6 %7x%8")
                            .arg(logicalInk.x()).arg(logicalInk.y())
                            .arg(logicalInk.width()).arg(logicalInk.height())
                            .arg(plainInked.x()).arg(plainInked.y())
                            .arg(plainInked.width()).arg(plainInked.height())));

    // Sharp: the glyphs have detail finer than a logical pixel, which the 1x
    // picture blown up to the same size has not.
    const QImage blownUp = plain.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QCOMPARE(detailFinerThanLogicalPixels(blownUp), 0.0);
    const double detail = detailFinerThanLogicalPixels(sharp);
    QVERIFY2(detail > 0.5, qPrintable(QString::number(detail)));
}

TALMENO_TEST_MAIN(tst_Scaling)
#include "tst_scaling.moc"
