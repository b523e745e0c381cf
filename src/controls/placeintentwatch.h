#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace Controls {

class PointerRest;

// Which places of the textbook's search the reader is about to choose, by
// the same rules as an entry: the place the pointer rests on or a button
// goes down on, and the keyboard's selection (the current place while the
// list has the focus, the first place while the field has it and the reader
// has typed there) once it has stayed there 0.1 s.
class PlaceIntentWatch final : public QObject
{
    Q_OBJECT

public:
    PlaceIntentWatch(QLineEdit *field, QListWidget *places, QObject *parent);

    // The list has been searched anew: an intent on a place gone leaves.
    void placesChanged();
    // The search has closed: every intent leaves.
    void clear();
    // The chapters of the places the intent is on.
    QList<int> held() const;

Q_SIGNALS:
    // The reader is about to choose chapter's place. May come more than once.
    void intent(int chapter);
    // What told intent has left the place (or it is gone).
    void left(int chapter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Held { Pointer, Keys };

    int chapterAt(const QPoint &inViewport) const;
    int selected() const;
    bool isListed(int chapter) const;
    void followSelection();
    void hold(Held by, int chapter);
    void release(Held by);

    QLineEdit *m_field;
    QListWidget *m_places;
    PointerRest *m_rest = nullptr;
    QTimer m_selectionKept;
    int m_selecting = -1;    // the chapter of the keyboard's selection being kept
    bool m_typed = false;    // the reader has typed in the field since the search opened
    int m_pointerHeld = -1;  // the chapter the pointer's intent is on
    int m_keysHeld = -1;     // the chapter the keyboard's intent is on
};

} // namespace Controls
