#pragma once

// A test program's start, as the program's own (src/Talmeno.cpp): the
// start-up settings before the application object and before any thread,
// the accessibility watch right after it.

#include "startup.h"
#include "controls/accessible.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace Reader {

namespace Detail {
// The arguments as Startup::prepare() leaves them, made before the
// application object that is given them.
struct PreparedArguments
{
    PreparedArguments(int count, char **values)
        : argc(count)
        , argv(values)
    {
        Startup::prepare(argc, argv);
    }
    int argc;
    char **argv;
};
} // namespace Detail

// The application object of a program that builds the reader's window.
class TestApplication final : private Detail::PreparedArguments, public QApplication
{
public:
    TestApplication(int argc, char **argv)
        : Detail::PreparedArguments(argc, argv)
        , QApplication(Detail::PreparedArguments::argc, Detail::PreparedArguments::argv)
    {
        Controls::FollowAssistiveTechnology();
    }
};

// Puts a stand-in for the desktop's URL opener (xdg-open), a shell script
// running script, into bin, first on PATH. For main(), before the
// application object and any thread (the environment is changed). False if
// it could not be written.
inline bool putOpenerStandIn(const QTemporaryDir &bin, const QByteArray &script)
{
    if (!bin.isValid())
        return false;
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    if (!opener.open(QIODevice::WriteOnly) || opener.write("#!/bin/sh\n" + script) < 0)
        return false;
    opener.close();
    if (!opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    return true;
}

} // namespace Reader

// QTEST_MAIN for the reader's tests: the same, with the program's start. The
// test itself is given the arguments as they came (the ones added for the
// web engine are no test options).
#define TALMENO_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        Reader::TestApplication application(argc, argv);                                                               \
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
