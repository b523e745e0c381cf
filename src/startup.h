#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <optional>

// What the program settles as it starts, before the application object is
// made and before any thread runs: the web engine's start-up settings, the
// logging rules, and whether the session bus answers. Environment variables
// are set only here, as glibc's environment may only be changed while the
// process has a single thread.
namespace Startup {

// The flags the program gives the web engine's Chromium:
// - its script engine favours memory over speed (the reader's pages are text
//   and pictures with little script; a renderer that has followed a hundred
//   links holds some 25 MB less);
// - no second zygote. As it starts, the engine starts its zygotes, the
//   processes its page renderers and helper processes are forked from, and
//   waits for each in turn, holding up the window. The second serves only
//   helper processes that run without the sandbox, which the reader has none
//   of (the network runs in the program's own process): without it the
//   engine is up some 80 ms sooner.
inline constexpr char ChromiumFlags[] = "--js-flags=--optimize-for-size --no-unsandboxed-zygote";

// The first call in main(), with main's argc and argv; the application object
// is then made with the argc and argv it leaves, and right after it comes
// Controls::FollowAssistiveTechnology(). Test programs that build the window
// start the same way. It:
// - has Qt share OpenGL contexts (Qt::AA_ShareOpenGLContexts), as the web
//   engine needs, which its library would ask for itself had the program
//   linked it rather than loading its web module later;
// - gives the engine ChromiumFlags as arguments after --webEngineArgs (added
//   to the ones the program was started with, after a --webEngineArgs of the
//   user's if there is one, so that the user's own flags come later and win).
//   Arguments stay with this process, where an environment variable would be
//   handed down to every program it starts; the engine reads the variable
//   QTWEBENGINE_CHROMIUM_FLAGS instead of the arguments when the user has set it;
// - lets the engine hand its pages to assistive technology on Linux
//   (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY, see pageAccessibility());
// - keeps the engine's report of its graphics set-up (logging category
//   qt.webenginecontext) off the terminal, unless the user has logging rules
//   of their own (QT_LOGGING_RULES, QT_LOGGING_CONF or a qtlogging.ini);
// - makes sure that a session bus that takes connections but does not
//   answer cannot hold the window back: Qt's accessibility bridge waits for
//   its answer without a limit. The bus has a second to answer a first word;
//   if it does not, the program runs without it, and says so on standard
//   error in one line;
// - hands mail links that the web engine passes to the desktop to the
//   desktop's opener itself, in the environment of programsEnvironment().
void prepare(int &argc, char **&argv);

// The environment for a program the reader starts (the desktop's mail
// program): the process's own, with every variable prepare() changed back as
// the user had it.
QProcessEnvironment programsEnvironment();

// What QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set to, given the user's
// value (none: not set); none: left unset. Qt WebEngine 6.4 keeps a page's
// content from assistive technology on Linux unless the variable is set when
// the engine starts; with it set, the engine builds a page's accessibility
// tree only while assistive technology listens, so a desktop without any pays
// nothing for it. A value the user set is kept; "0" keeps it off, as Qt
// WebEngine 6.6 and later read it (earlier versions only ask whether it is
// set, so there "0" leaves it unset).
std::optional<QByteArray> pageAccessibility(const std::optional<QByteArray> &user);

} // namespace Startup
