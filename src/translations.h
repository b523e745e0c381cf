#pragma once

class QCoreApplication;

namespace Translations {

// Installs Qt's own translations (Qt base and Qt WebEngine) for the system's
// locale, so that what Qt shows by itself, such as the web view's context
// menu, follows the desktop's language. A catalogue that is not there is
// skipped: those texts stay English. The window's own captions are not
// touched.
void install(QCoreApplication &application);

} // namespace Translations
