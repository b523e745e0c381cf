#pragma once

#include "align.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// A push button whose caption wraps onto further lines when it is wider than
// the button (WordWrap), instead of being cut off; the button never grows for
// it. Enter, Return and Space without modifiers click it when it has focus.
//
// It also tells when the user is about to click it (Intent), so that what the
// click will fetch can be fetched ahead: when the pointer comes to rest on it,
// when the primary button goes down on it, when Space (which clicks as it
// comes up) goes down, and when the keyboard focus is moved onto it (Tab,
// Shift+Tab) and stays for a moment. A button out of sight, disabled, or moving under a
// still pointer (say, while its tab slides away) tells nothing.
class TButton final : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)

public:
    // How long the pointer has to rest (within RestSlack pixels) before that
    // counts as intent, and how long the focus has to stay. A pointer sweeping
    // down the column at a reading pace never rests this long on one entry.
    // While it goes from entry to entry resting on each (it rested on
    // another entry less than ScanWindow ms ago), a rest counts after
    // ScanRestDelay: a reader scanning the captions fetches little.
    static constexpr int RestDelay = 60;
    static constexpr int ScanRestDelay = 250;
    static constexpr int ScanWindow = 1000;
    static constexpr int RestSlack = 3;
    static constexpr int FocusDelay = 100;

    explicit TButton(QWidget *parent = nullptr);

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);

Q_SIGNALS:
    // The user is about to click this button. May come more than once.
    void Intent();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool canIntend() const;
    void tellIntent();
    void restEnded();

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    bool m_wordWrap = false;
    // The pointer's rest: where it came to rest (on the screen), where the
    // button was in its window then, and the wait.
    QTimer m_rest;
    bool m_restTold = false; // the rest at m_restAt has been told
    QPoint m_restAt;
    QPoint m_restPlace;
    QTimer m_focusKept;
    QElapsedTimer m_restStarted; // since the pointer first rested on it
    // The entry the pointer last stayed on (RestDelay ms at least), and when
    // it left it: shared by all entries.
    static QPointer<TButton> s_lastRested;
    static QElapsedTimer s_lastRestedAt;
};
