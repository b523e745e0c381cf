#pragma once

#include <QByteArray>

namespace Controls {

// How the engine draws the pages. Where the only OpenGL is a software
// rasterizer (no graphics hardware, as in a virtual machine), Qt Quick's
// software renderer draws them, which the engine then composits without
// OpenGL: that costs less memory and time than OpenGL run on the processor.
// A backend the user chose (QT_QUICK_BACKEND) stands. Called before the
// engine starts; once.
void choosePageGraphics();

// Whether an OpenGL renderer's name (GL_RENDERER) is a software rasterizer's.
bool isSoftwareRasterizer(const QByteArray &renderer);

} // namespace Controls
