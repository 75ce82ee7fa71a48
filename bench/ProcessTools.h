#pragma once

// What the export benchmarks need of their own process and of the Python writers they compare
// with.

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <ctime>

namespace benchtools {

// Peak and current resident memory of this process in KiB (VmHWM, VmRSS).
inline QPair<qint64, qint64> memoryKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    qint64 peak = 0, now = 0;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            else if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return {peak, now};
}

// CPU time this process has used, user and system: unlike the clock on the wall it does not
// count the time other programs on shared cores take from it.
inline double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Runs a Python script and reads the JSON object it prints; an empty object when it fails.
inline QJsonObject runPython(const QString &script, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(script));
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace benchtools
