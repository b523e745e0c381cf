/*
 * Picks Qt Quick's software renderer when the shared OpenGL context turns out to run on the
 * processor. It makes that context current for a moment to read its renderer's name, and leaves
 * the default wherever it can't find out.
 */
#include "pagegraphics.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <utility>

namespace Controls {

bool isSoftwareRasterizer(const QByteArray &renderer)
{
    // Mesa's, and the one Chromium and ANGLE bring.
    static const char *const rasterizers[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"};
    // The name may stand anywhere in the string, in exactly this case.
    for (const char *name : rasterizers) {
        if (renderer.contains(name))
            return true;
    }
    return false;
}

void choosePageGraphics()
{
    static bool chosen = false;
    // Set before the checks below, so a first call that returns early is also the last to look.
    if (std::exchange(chosen, true))
        return;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        return;
    // The context shared with the engine (Qt::AA_ShareOpenGLContexts) names its renderer.
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared)
        return;
    // The name can be read only while the context is current, which takes a surface of a matching
    // format.
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface))
        return;
    const QByteArray renderer(reinterpret_cast<const char *>(shared->functions()->glGetString(GL_RENDERER)));
    shared->doneCurrent();
    if (isSoftwareRasterizer(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace Controls
