#pragma once

class QCoreApplication;

namespace Translations {

// Installs Qt's own translations (Qt base and Qt WebEngine) for the system's
// locale, where installed; the window's own captions stay as they are.
void install(QCoreApplication &application);

} // namespace Translations
