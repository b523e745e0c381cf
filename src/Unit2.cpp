#include "Unit2.h"

#include <QPointer>

namespace {

// Opening chapter n: load its page, slide over to the chapter view, and take
// the chapter out of the table of contents. The steps do not depend on each
// other's outcome: the slide and the hiding happen whether the page loads or not.
void openChapter(TForm2 &form, int chapter, TButton *entry)
{
    const QPointer<TButton> entryAlive(entry);
    form.WebBrowser1->setURL(Catalogue::chapterUrl(form.site(), chapter));
    form.TabControl1->Next(Controls::TTabTransition::Slide, Controls::TTabTransitionDirection::Normal);
    // Next() lets other events run while it slides; the window may be gone now.
    if (entryAlive)
        entryAlive->hide();
}

} // namespace

TForm2::TForm2(const QUrl &site, QWidget *parent)
    : TForm(parent)
    , m_site(site)
{
    setupUi(this);
}

void TForm2::FormShow()
{
    TabControl1->setActiveTab(TabItem1);
}

void TForm2::Button1Click() { openChapter(*this, 1, Button1); }
void TForm2::Button2Click() { openChapter(*this, 2, Button2); }
void TForm2::Button3Click() { openChapter(*this, 3, Button3); }
void TForm2::Button4Click() { openChapter(*this, 4, Button4); }
void TForm2::Button5Click() { openChapter(*this, 5, Button5); }
void TForm2::Button6Click() { openChapter(*this, 6, Button6); }
void TForm2::Button7Click() { openChapter(*this, 7, Button7); }
void TForm2::Button8Click() { openChapter(*this, 8, Button8); }
void TForm2::Button9Click() { openChapter(*this, 9, Button9); }
void TForm2::Button10Click() { openChapter(*this, 10, Button10); }
void TForm2::Button11Click() { openChapter(*this, 11, Button11); }
