#pragma once

// A fresh, empty home for a test program, made in main() before anything
// starts, and what the program wrote into it.

#include "testmain.h"
#include "testsite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <type_traits>

// HOME, the XDG directories and TMPDIR all point into it.
class FreshHome final
{
public:
    FreshHome()
    {
        const QString root = m_dir.path();
        const auto use = [&root](const char *variable, const QString &sub, QFile::Permissions permissions = {}) {
            const QString path = sub.isEmpty() ? root : root + u'/' + sub;
            QDir().mkpath(path);
            if (permissions)
                QFile::setPermissions(path, permissions);
            qputenv(variable, QFile::encodeName(path));
        };
        use("HOME", {});
        use("XDG_CONFIG_HOME", QStringLiteral(".config"));
        use("XDG_CACHE_HOME", QStringLiteral(".cache"));
        use("XDG_DATA_HOME", QStringLiteral(".local/share"));
        use("XDG_STATE_HOME", QStringLiteral(".local/state"));
        use("XDG_RUNTIME_DIR", QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        use("TMPDIR", QStringLiteral("tmp"));
        m_made = everything();
    }

    bool isValid() const { return m_dir.isValid(); }

    // What appeared in the home that should not have: anything but the GPU
    // shader caches that the graphics driver (Mesa) and Qt's renderer keep and
    // the address of the session's message bus (written by D-Bus when it
    // starts a session bus for a display that has none), and anywhere, even
    // there, a file with a served page's content or a download.
    QStringList written() const
    {
        QStringList wrong;
        const QDir root(m_dir.path());
        const QStringList now = everything();
        for (const QString &path : now) {
            if (m_made.contains(path))
                continue;
            const QString relative = root.relativeFilePath(path);
            const bool shaderCache = relative == QStringLiteral(".cache/mesa_shader_cache")
                                     || relative.startsWith(QStringLiteral(".cache/mesa_shader_cache/"))
                                     || relative.startsWith(QStringLiteral(".cache/qtshadercache-"));
            const bool sessionBus = relative == QStringLiteral(".dbus") || relative.startsWith(QStringLiteral(".dbus/session-bus"))
                                    || relative.startsWith(QStringLiteral("runtime/dbus-1"));
            if (!(shaderCache || sessionBus) || relative.contains(QLatin1String(TestSite::DownloadName)))
                wrong.append(relative);
            else if (QFileInfo(path).isFile() && holdsMarker(path))
                wrong.append(relative + QStringLiteral(" (holds a served page)"));
        }
        return wrong;
    }

private:
    QStringList everything() const
    {
        QStringList paths;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        return paths;
    }

    static bool holdsMarker(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(TestSite::Marker);
    }

    QTemporaryDir m_dir;
    QStringList m_made;
};

// main() of a test program run in a fresh home: Test is made with the home
// if it takes one, and anything written there, also on the way out once the
// web engine has shut down, fails the run.
template <class Test>
int execInFreshHome(int argc, char *argv[])
{
    const FreshHome home;
    if (!home.isValid())
        return 1;
    int status = 0;
    {
        Reader::TestApplication application(argc, argv);
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
        const auto run = [argc, argv](Test &test) { return QTest::qExec(&test, argc, argv); };
        if constexpr (std::is_constructible_v<Test, const FreshHome &>) {
            Test test(home);
            status = run(test);
        } else {
            Test test;
            status = run(test);
        }
    }
    const QStringList written = home.written();
    if (!written.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : written at exit into the home directory: %s\n", qPrintable(written.join(u", ")));
        return status ? status : 1;
    }
    return status;
}
