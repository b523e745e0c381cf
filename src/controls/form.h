#pragma once

#include <QWidget>

// A top-level window whose controls align themselves (see TAlignBox) and which
// tells its handlers each time it is shown.
class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

Q_SIGNALS:
    // Raised each time the window is shown by the program (not when the window
    // system merely restores it from minimised).
    void Show();

protected:
    void showEvent(QShowEvent *event) override;
};
