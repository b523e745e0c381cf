#include "form.h"

#include "accessible.h"
#include "align.h"
#include "look.h"

#include <QOpenGLWidget>
#include <QShowEvent>

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    Controls::InstallAccessibility();
    new TAlignBox(this);
    // The window is drawn in the reader's look from its first frame.
    TLook::instance()->watch(this);

    // A never-shown GL child, so that the window is made for GPU drawing at
    // once: a window getting its first one later is made anew, and flickers.
    auto *gpuSurface = new QOpenGLWidget(this);
    gpuSurface->setObjectName(QStringLiteral("gpuSurface"));
    gpuSurface->hide();
}

void TForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Q_EMIT Show();
}
