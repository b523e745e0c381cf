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

// The first call in main(), with main's argc and argv; the application object
// is then made with the argc and argv it leaves, and right after it comes
// Controls::FollowAssistiveTechnology(). Test programs that build the window
// start the same way. In this order it:
// - has Qt share OpenGL contexts, as the web engine needs;
// - sets QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY (see pageAccessibility());
// - keeps the engine's report of its graphics set-up off the terminal,
//   unless the user has logging rules of their own;
// - runs without a session bus that does not answer (sessionbus.h), saying
//   so in one line on standard error;
// - reads the desktop's light or dark (desktopscheme.h) in what is left of
//   the bus's second, and starts in it (look.h);
// - adds ChromiumFlags, and the flags of that look, to the arguments after
//   --webEngineArgs, before any of the user's, so that the user's own flags
//   win (arguments, unlike an environment variable, are not handed down to
//   the programs it starts);
// - hands mail links to the desktop's opener in the user's environment
//   (maillinks.h).
void prepare(int &argc, char **&argv);

// What QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set to, given the user's
// value (none: unset); none: left unset. Qt WebEngine 6.4 hands a page to
// assistive technology on Linux only with it set (and then only while one
// listens). The user's value is kept; "0" keeps it off, which before Qt 6.6
// means leaving it unset.
std::optional<QByteArray> pageAccessibility(const std::optional<QByteArray> &user);

} // namespace Startup
