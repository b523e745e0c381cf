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

    // A web view draws through the GPU, and a top-level window that gets its
    // first GPU-drawn child after it was created is torn down and created
    // again (it flickers and, on X11, changes its window id). A never-shown
    // GL child declares that need before the native window exists; it costs
    // no GL work until something is drawn.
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
