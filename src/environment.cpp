/*
 * Changes variables of this process while remembering what they held before, so that child
 * programs can be given the earlier values. Both functions share one table, filled by the first
 * and read by the second.
 */
#include "environment.h"

#include <QHash>

namespace {

// The variables setVariable() changed, with the value each had before (none: unset).
QHash<QByteArray, std::optional<QByteArray>> &changedVariables()
{
    static QHash<QByteArray, std::optional<QByteArray>> changed;
    return changed;
}

} // namespace

namespace Startup {

void setVariable(const char *name, const std::optional<QByteArray> &value)
{
    auto &changed = changedVariables();
    // Only the first change is recorded: with a variable set from A to B and then to C, the table
    // keeps A, where a second record would pass B off as the user's value.
    if (!changed.contains(name))
        changed.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

QProcessEnvironment programsEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto &changed = changedVariables();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const QString name = QString::fromLatin1(it.key());
        if (it.value())
            environment.insert(name, QString::fromLocal8Bit(*it.value()));
        else
            environment.remove(name);
    }
    return environment;
}

} // namespace Startup
