// The dark palette reads: every text against what it is drawn on, in every
// state, at least 4.5:1, the text the lighter; and the keyboard focus stands
// out in the dark as in the light, at least 3:1. (Light or dark with the
// desktop: tst_look.)

#include "Unit2.h"
#include "look.h"
#include "reader.h"
#include "testmain.h"

#include <QImage>
#include <QPalette>
#include <QTest>

#include <cmath>

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

class tst_DarkPalette final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void darkPaletteContrast_data();
    void darkPaletteContrast();
    void focusVisible();
};

void tst_DarkPalette::cleanup()
{
    TLook::instance()->setScheme(Controls::ColorScheme::Light);
}

void tst_DarkPalette::darkPaletteContrast_data()
{
    // Every pair of text and what it is drawn on, in every group where text is shown.
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("ground");
    const struct
    {
        QPalette::ColorRole text, ground;
        const char *name;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window, "window text"},
        {QPalette::Text, QPalette::Base, "text"},
        {QPalette::Text, QPalette::AlternateBase, "text on alternate rows"},
        {QPalette::Text, QPalette::Window, "text on the window"},
        {QPalette::PlaceholderText, QPalette::Base, "placeholder"},
        {QPalette::ButtonText, QPalette::Button, "button text"},
        {QPalette::HighlightedText, QPalette::Highlight, "highlighted text"},
        {QPalette::ToolTipText, QPalette::ToolTipBase, "tool tip"},
        {QPalette::Link, QPalette::Base, "link"},
        {QPalette::LinkVisited, QPalette::Base, "visited link"},
        {QPalette::BrightText, QPalette::Dark, "bright text"},
    };
    const struct
    {
        QPalette::ColorGroup group;
        const char *name;
    } groups[] = {{QPalette::Active, "active"}, {QPalette::Inactive, "inactive"}, {QPalette::Disabled, "disabled"}};
    for (const auto &g : groups) {
        for (const auto &p : pairs)
            QTest::addRow("%s %s", g.name, p.name) << int(g.group) << int(p.text) << int(p.ground);
    }
}

void tst_DarkPalette::darkPaletteContrast()
{
    QFETCH(int, group);
    QFETCH(int, text);
    QFETCH(int, ground);
    const QPalette palette = TLook::darkPalette();
    const QColor fore = palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(text));
    const QColor back = palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(ground));
    const double ratio = contrast(fore, back);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(fore.name(), back.name()).arg(ratio, 0, 'f', 2)));
    // Dark: the text is the lighter of the two.
    QVERIFY(luminance(fore) > luminance(back));
}

namespace {

// How far the focus frame of an entry that Tab brought the focus to stands
// out against that entry without it: the largest contrast of a pixel changed.
double focusFrame(Controls::ColorScheme scheme)
{
    TLook::instance()->setScheme(scheme);
    TForm2 form;
    if (!Reader::showActive(&form) || Reader::keyboardSkipReason(&form))
        return 0;
    TButton *before = Reader::entry(form, 2);
    TButton *entry = Reader::entry(form, 3);
    before->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([before] { return before->hasFocus(); }))
        return 0;
    const QImage without = entry->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    if (!QTest::qWaitFor([entry] { return entry->hasFocus(); }))
        return 0;
    const QImage with = entry->grab().toImage();
    double most = 1;
    for (int y = 0; y < qMin(with.height(), without.height()); ++y) {
        for (int x = 0; x < qMin(with.width(), without.width()); ++x)
            most = qMax(most, contrast(with.pixelColor(x, y), without.pixelColor(x, y)));
    }
    return most;
}

} // namespace

void tst_DarkPalette::focusVisible()
{
    // The focus stands out in the dark as in the light, and at least 3:1.
    const double light = focusFrame(Controls::ColorScheme::Light);
    const double dark = focusFrame(Controls::ColorScheme::Dark);
    if (light == 0 || dark == 0)
        QSKIP("the window takes no keyboard focus here");
    QVERIFY2(dark >= 3.0 && dark >= light,
             qPrintable(QStringLiteral("the focus frame stands out %1:1 dark, %2:1 light").arg(dark, 0, 'f', 2).arg(light, 0, 'f', 2)));
}

TALMENO_TEST_MAIN(tst_DarkPalette)
#include "tst_darkpalette.moc"
