#pragma once

#include "align.h"
#include "pointerrest.h"

#include <QPushButton>
#include <QTimer>

// A push button whose caption wraps (WordWrap) instead of being cut off;
// Enter, Return and Space click it. Intent tells that a click is likely soon
// (the README's "What the textbook's site sees" says when), IntentLeft that
// the pointer and the keyboard focus that told it have both left the button.
class TButton final : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)

public:
    // How long the pointer rests before it counts as intent (longer when it
    // rested on another entry just before: see Controls::PointerRest), and how
    // long the focus stays.
    static constexpr int RestDelay = Controls::PointerRest::RestDelay;
    static constexpr int FocusDelay = 100;

    explicit TButton(QWidget *parent = nullptr);

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);

Q_SIGNALS:
    // The user is about to click this button. May come more than once.
    void Intent();
    // What told Intent has left the button, or the button was hidden.
    void IntentLeft();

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
    // What a click is expected from: the pointer on the button, or its keyboard focus.
    enum class Held { Pointer, Focus };

    bool canIntend() const;
    void tellIntent(Held by);
    void intentLeft(Held by);

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    bool m_wordWrap = false;
    Controls::PointerRest *m_rest = nullptr;
    QTimer m_focusKept;
    bool m_pointerIntent = false; // an Intent told by the pointer, which is still on the button
    bool m_focusIntent = false;   // one told by the focus, which is still on it
};
