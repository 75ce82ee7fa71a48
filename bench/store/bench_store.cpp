// Reading and writing a settings file that has grown large: N extra values in the main window's
// key beside the usual ones, as left behind by older versions or by hand edits. Prints the time
// of load() and of save() for each N given (default 10000 40000 600000).
#include "platform/store/RegistryStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tarnwick;

namespace {
QByteArray makeFile(int extra)
{
    QByteArray out = "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick]\r\n"
                     "\"Language\"=\"sr\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick\\fTarnwick]\r\n"
                     "\"MaxListItems\"=dword:0000012c\r\n"
                     "\"ConnectionString\"=\"Provider=SQLite;Data Source=/tmp/x.db\"\r\n";
    out.reserve(out.size() + qsizetype(extra) * 40);
    for (int i = 0; i < extra; ++i)
        out += "\"Extra" + QByteArray::number(i) +
               "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\r\n";
    return out + "\r\n";
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 40000, 600000};
    QTemporaryDir dir;
    std::printf("%10s %12s %10s %10s\n", "values", "file bytes", "load s", "save s");
    for (int n : sizes) {
        const QString path = dir.filePath(QStringLiteral("Tarnwick.reg"));
        const QByteArray content = makeFile(n);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            f.write(content);
        }
        RegistryStore store(path);
        QElapsedTimer t;
        t.start();
        if (store.load() != RegistryStore::LoadResult::Loaded) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(store.loadError()));
            return 1;
        }
        const double load = t.nsecsElapsed() / 1e9;
        // What an exit does to the store: the main window's values written back, then the file.
        t.restart();
        store.setValue(QStringLiteral("fTarnwick"), QStringLiteral("MaxListItems"),
                       RegValue::number(500));
        store.save();
        const double save = t.nsecsElapsed() / 1e9;
        std::printf("%10d %12lld %10.3f %10.3f\n", n, qlonglong(content.size()), load, save);
    }
    return 0;
}
