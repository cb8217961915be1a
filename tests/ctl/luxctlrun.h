#pragma once

#include "loopback.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// luxctl as the tests run it: beside the test program, to its end, its output kept.
inline QString luxctl()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/luxctl");
}

struct LuxctlRun
{
    int status = -1;
    QString out;
    QString err;
};

// The environment of an operator whose locale is lang alone, whatever the locale the tests run in
// (the languages themselves: tst_ctllanguage).
inline QProcessEnvironment localeOf(const QString &lang)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    return environment;
}

// A Chinese operator: luxctl's messages as the window's source texts.
inline QProcessEnvironment chineseLocale()
{
    return localeOf(QStringLiteral("zh_CN.UTF-8"));
}

inline QProcessEnvironment englishLocale()
{
    return localeOf(QStringLiteral("en_US.UTF-8"));
}

// What a started luxctl said once it ended; a run that does not end within a minute is a failure
// of its own.
inline LuxctlRun finishLuxctl(QProcess &process)
{
    LuxctlRun run;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("luxctl did not end");
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs luxctl to its end with the event loop turning, so a server in the test's own process can
// answer it; a run that does not end within a minute is a failure of its own.
inline LuxctlRun runLuxctl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(chineseLocale());
    process.start(luxctl(), arguments);
    return finishLuxctl(process);
}


// /bin/sh's arguments that start program with arguments given as bytes: a QProcess argument is a
// QString, which cannot carry a byte that is not UTF-8; printf makes each one from octal escapes.
inline QStringList byteArguments(const QString &program, const QList<QByteArray> &arguments)
{
    QStringList shell{ QStringLiteral("-c"),
                       QStringLiteral("p=$0; n=$#; for a; do set -- \"$@\" \"$(printf \"$a\")\"; done; shift $n; exec \"$p\" \"$@\""),
                       program };
    for (const QByteArray &argument : arguments) {
        QString escaped;
        for (const char byte : argument)
            escaped += QStringLiteral("\\%1").arg(uint(quint8(byte)), 3, 8, QLatin1Char('0'));
        shell << escaped;
    }
    return shell;
}

// runLuxctl() with arguments as bytes, in dir.
inline LuxctlRun runLuxctlBytes(const QList<QByteArray> &arguments, const QString &dir)
{
    QProcess process;
    process.setProcessEnvironment(chineseLocale());
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("/bin/sh"), byteArguments(luxctl(), arguments));
    return finishLuxctl(process);
}
