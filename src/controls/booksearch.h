#pragma once

#include "align.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;

namespace Controls {
class PlaceIntentWatch;
}

// Find in the whole textbook: a field searched as it is typed and the places
// found, one a chapter, over its parent; hidden until Open(). It asks for each
// chapter's text once (TextWanted) and searches what has come (TextRead).
class TBookSearch final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)

public:
    struct Chapter
    {
        QString caption;
        QUrl url;
    };

    explicit TBookSearch(QWidget *parent = nullptr);
    ~TBookSearch() override;

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    // The chapters searched, in their order.
    void setChapters(const QList<Chapter> &chapters);

    // Open until closed, also while its tab is behind another.
    bool IsOpen() const { return !isHidden(); }
    QString Text() const;
    // Some chapter's text has been asked for and has not come yet.
    bool IsReading() const;

public Q_SLOTS:
    // Opens the search with the focus in its field, and searches text if given.
    void Open(const QString &text = QString());
    void Dismiss();
    // The text of url's page, or ok false if it could not be read.
    void TextRead(const QUrl &url, const QString &text, bool ok);
    // The text is drawn at this zoom (1.0: the desktop's size).
    void setZoom(double zoom);

Q_SIGNALS:
    // About to open: the chapters may be given now.
    void Opening();
    // The text of url's page is wanted.
    void TextWanted(const QUrl &url);
    // The reader chose the place in chapter `index` (of the chapters given)
    // of text.
    void PlaceChosen(int index, const QString &text);
    // The reader is about to choose that place (the pointer resting on it,
    // the keyboard's selection staying on it): told once every chapter has
    // been read, and again when text changes.
    void PlaceIntent(int index, const QString &text);
    // What told PlaceIntent for chapter `index` has left its place.
    void PlaceIntentLeft(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct ChapterText
    {
        enum State { None, Wanted, Done, Failed } state = None;
        QString text;
        QString folded;
    };

    void makeControls();
    void search();
    void choose(int row);
    void tellIntent(const QList<int> &chapters);

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    QList<Chapter> m_chapters;
    QList<ChapterText> m_read; // one a chapter
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    QListWidget *m_places = nullptr;
    Controls::PlaceIntentWatch *m_intent = nullptr;
    QString m_toldTerm; // the text the last PlaceIntent told
    QPointer<QWidget> m_focusBefore;
    qreal m_zoom = 1.0;
};
