#include "Unit2.h"

#include <QList>
#include <QPointer>

#include <iterator>

namespace {

// Chapter n's entry in the table of contents.
TButton *entryOf(const TForm2 &form, int chapter)
{
    static TButton *Ui::TForm2::*const entries[] = {
        &Ui::TForm2::Button1, &Ui::TForm2::Button2, &Ui::TForm2::Button3, &Ui::TForm2::Button4,
        &Ui::TForm2::Button5, &Ui::TForm2::Button6, &Ui::TForm2::Button7, &Ui::TForm2::Button8,
        &Ui::TForm2::Button9, &Ui::TForm2::Button10, &Ui::TForm2::Button11,
    };
    static_assert(std::size(entries) == Catalogue::ChapterCount);
    return form.*entries[chapter - 1];
}

// Opening chapter n: load its page (finding `find` in it, if given), slide
// over to the chapter view, and take the chapter out of the table of
// contents. The steps do not depend on each other's outcome: the slide and
// the hiding happen whether the page loads or not.
void openChapter(TForm2 &form, int chapter, TButton *entry, const QString &find = QString())
{
    const QPointer<TButton> entryAlive(entry);
    form.WebBrowser1->setURL(Catalogue::chapterUrl(form.site(), chapter));
    if (!find.isEmpty())
        form.WebBrowser1->FindText(find);
    form.TabControl1->Next(Controls::TTabTransition::Slide, Controls::TTabTransitionDirection::Normal);
    // Next() lets other events run while it slides; the window may be gone now.
    if (entryAlive)
        entryAlive->hide();
}

// The user is about to open chapter n (finding `find` in it, if given): its
// page may start loading now, so that it is there when the click comes.
void anticipateChapter(TForm2 &form, int chapter, const QString &find = QString())
{
    form.WebBrowser1->Anticipate(Catalogue::chapterUrl(form.site(), chapter), find);
}

// The user's intent has left chapter n's entry: its page loaded ahead, if
// any, holds still until it is chosen.
void holdChapterStill(TForm2 &form, int chapter)
{
    form.WebBrowser1->HoldStill(Catalogue::chapterUrl(form.site(), chapter));
}

// The chapters the textbook's search looks in: every one, by its caption.
void offerChapters(TForm2 &form)
{
    QList<TBookSearch::Chapter> chapters;
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        chapters.append({entryOf(form, n)->text(), Catalogue::chapterUrl(form.site(), n)});
    form.SearchBox1->setChapters(chapters);
}

// The search of the whole textbook, for text, on the table of contents.
void findInTextbook(TForm2 &form, const QString &text)
{
    form.TabControl1->setActiveTab(form.TabItem1);
    form.SearchBox1->Open(text);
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
void TForm2::Button1Intent() { anticipateChapter(*this, 1); }
void TForm2::Button2Intent() { anticipateChapter(*this, 2); }
void TForm2::Button3Intent() { anticipateChapter(*this, 3); }
void TForm2::Button4Intent() { anticipateChapter(*this, 4); }
void TForm2::Button5Intent() { anticipateChapter(*this, 5); }
void TForm2::Button6Intent() { anticipateChapter(*this, 6); }
void TForm2::Button7Intent() { anticipateChapter(*this, 7); }
void TForm2::Button8Intent() { anticipateChapter(*this, 8); }
void TForm2::Button9Intent() { anticipateChapter(*this, 9); }
void TForm2::Button10Intent() { anticipateChapter(*this, 10); }
void TForm2::Button11Intent() { anticipateChapter(*this, 11); }
void TForm2::Button1IntentLeft() { holdChapterStill(*this, 1); }
void TForm2::Button2IntentLeft() { holdChapterStill(*this, 2); }
void TForm2::Button3IntentLeft() { holdChapterStill(*this, 3); }
void TForm2::Button4IntentLeft() { holdChapterStill(*this, 4); }
void TForm2::Button5IntentLeft() { holdChapterStill(*this, 5); }
void TForm2::Button6IntentLeft() { holdChapterStill(*this, 6); }
void TForm2::Button7IntentLeft() { holdChapterStill(*this, 7); }
void TForm2::Button8IntentLeft() { holdChapterStill(*this, 8); }
void TForm2::Button9IntentLeft() { holdChapterStill(*this, 9); }
void TForm2::Button10IntentLeft() { holdChapterStill(*this, 10); }
void TForm2::Button11IntentLeft() { holdChapterStill(*this, 11); }
void TForm2::SearchBox1Opening() { offerChapters(*this); }
void TForm2::SearchBox1PlaceChosen(int index, const QString &text) { openChapter(*this, index + 1, entryOf(*this, index + 1), text); }
void TForm2::SearchBox1PlaceIntent(int index, const QString &text) { anticipateChapter(*this, index + 1, text); }
void TForm2::SearchBox1PlaceIntentLeft(int index) { holdChapterStill(*this, index + 1); }
void TForm2::WebBrowser1FindInTextbook(const QString &text) { findInTextbook(*this, text); }
