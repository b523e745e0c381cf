#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <optional>

// The environment of the programs the reader starts: the user's, without what
// the reader set for itself (a program built on the same web engine would
// otherwise run with the reader's settings for it).
namespace Startup {

// Sets (or, with none, unsets) a variable of this process, keeping the user's
// value for programsEnvironment(). Only while the process has one thread.
void setVariable(const char *name, const std::optional<QByteArray> &value);

// The environment for a program the reader starts: the process's own, with
// every variable setVariable() changed back as the user had it.
QProcessEnvironment programsEnvironment();

} // namespace Startup
