#pragma once

// What the reading-aloud tests share: the chapters they read, the speech
// service of the test's own (speech/session.sh) whose output module writes
// down each text it is given, and the reading's bar.

#include "readerfixture.h"
#include "testsite.h"

#include <QRect>
#include <QString>
#include <QStringList>

class ReadAloudFixture : public ReaderFixture
{
    Q_OBJECT

protected:
    // What is read of chapter 1 (see readaloudfixture.cpp), sentence by
    // sentence: a heading, a link to chapter 2, paragraphs with abbreviations,
    // a figure's caption and a table; not its script, its style, its hidden
    // and invisible text. Its last paragraph is far down.
    static const QStringList ChapterOneSentences;
    // Chapter 2 links back to chapter 1; its first sentence.
    static const QString ChapterTwoFirst;

    // For initTestCase(): the site (chapter 3 in French, which the test's
    // service has no voice for). Skips the test when not run in a speech
    // session, and the caller then returns.
    void startSite();
    // For init() and cleanup(): the window on the site, nothing said yet; the
    // window gone, the service answering again.
    void openReader();
    void closeReader();

    // Opens chapter n from the table of contents; returns once it is drawn
    // and has the keys.
    void openChapter(int chapter);
    // Ctrl+Shift+U in the chapter view: read aloud, pause, resume.
    static void readAloudKey();
    // Reads the page in sight aloud, each sentence held as being spoken until
    // it is cut off; returns once the first is.
    void readHeld();

    QWidget *bar() const;
    bool barShown() const;
    // How many times the bar has been shown since the window was made.
    int barShows() const { return m_barShows; }
    QString barLine() const;
    // The box of what script finds (an element or a range), in the view's pixels.
    QRect rectOf(const QString &script) const;

    // The texts the service was asked to speak, in order.
    QStringList said() const;
    // While on, each text stays "being spoken" until it is cut off.
    void hold(bool on);
    QString speech(const QString &name) const;
    void killService();
    // Whether the service lists its voices to a client, started if need be.
    static bool serviceAnswers();

    bool eventFilter(QObject *watched, QEvent *event) override;

    TestSite m_site;

private:
    QString m_speech; // the test's speech-dispatcher's folder
    int m_barShows = 0;
};
