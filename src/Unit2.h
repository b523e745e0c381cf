#pragma once

#include "catalogue.h"
#include "controls/form.h"
#include "ui_Unit2.h"

#include <QUrl>

// The reader's main window. Its controls, their places and captions, and which
// handler each event calls, come from the window description (Unit2.ui); this
// class holds only the handlers.
class TForm2 final : public TForm, public Ui::TForm2
{
    Q_OBJECT

public:
    // The window reads its chapters from site (the build's textbook site unless told otherwise).
    explicit TForm2(const QUrl &site = Catalogue::siteUrl(), QWidget *parent = nullptr);

    QUrl site() const { return m_site; }

public Q_SLOTS:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button1Intent();
    void Button2Intent();
    void Button3Intent();
    void Button4Intent();
    void Button5Intent();
    void Button6Intent();
    void Button7Intent();
    void Button8Intent();
    void Button9Intent();
    void Button10Intent();
    void Button11Intent();
    void Button1IntentLeft();
    void Button2IntentLeft();
    void Button3IntentLeft();
    void Button4IntentLeft();
    void Button5IntentLeft();
    void Button6IntentLeft();
    void Button7IntentLeft();
    void Button8IntentLeft();
    void Button9IntentLeft();
    void Button10IntentLeft();
    void Button11IntentLeft();
    void SearchBox1Opening();
    void SearchBox1PlaceChosen(int index, const QString &text);
    void SearchBox1PlaceIntent(int index, const QString &text);
    void SearchBox1PlaceIntentLeft(int index);
    void WebBrowser1FindInTextbook(const QString &text);

private:
    const QUrl m_site;
};
