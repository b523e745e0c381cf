#pragma once

#include "align.h"

#include <QPushButton>

// A push button whose caption wraps onto further lines when it is wider than
// the button (WordWrap), instead of being cut off; the button never grows for
// it. Enter, Return and Space without modifiers click it when it has focus.
class TButton final : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)

public:
    explicit TButton(QWidget *parent = nullptr);

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    bool m_wordWrap = false;
};
