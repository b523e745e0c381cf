#pragma once

#include <QByteArray>

#include <optional>

// What the program settles as it starts, before the application object and
// before any thread: environment variables are set only here, as glibc's
// environment may only be changed while the process has a single thread.
namespace Startup {

// The flags the program gives the web engine's Chromium: its script engine
// favours memory over speed (a renderer that has followed a hundred links
// holds some 25 MB less), and no second zygote, which serves only unsandboxed
// helpers the reader has none of (the engine is up some 80 ms sooner).
inline constexpr char ChromiumFlags[] = "--js-flags=--optimize-for-size --no-unsandboxed-zygote";

// The first call in main() (and in the tests' mains); the application object
// is made with the argc and argv it leaves. It sets the engine's arguments
// (ChromiumFlags and the flags of the desktop's light or dark, read within
// the bus's second, before the user's), every environment variable the
// program sets, the logging rules, and how mail links are handed on.
void prepare(int &argc, char **&argv);

// What QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set to (none: unset), given
// the user's value, which is kept ("0": left unset, which keeps it off before
// Qt 6.6); without one it is set, for the pages to reach a screen reader.
std::optional<QByteArray> pageAccessibility(const std::optional<QByteArray> &user);

} // namespace Startup
