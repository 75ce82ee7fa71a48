// bench_xlsx_export: the .xls benchmark's 100,000 report-like rows of 19 columns written by our
// .xlsx writer and by python3-xlsxwriter side by side, then both files read back completely by
// openpyxl and compared cell by cell.
//
//   bench_xlsx_export [--rows N] [--keep DIR] [--ours-only] [--no-readback]
//                     [--python-default-mode]
//
// The rows are built first and held in memory, as the grid's dataset holds them. Our time covers
// copying each row's 19 values into a fresh QVariantList (as an export through the grid's model
// does), the table writer and close(); xlsxwriter's covers its writing and close() only (loading
// its input is not timed either); both on the clock and in CPU time, which shared cores disturb
// less. Memory: the growth of the peak resident size over the size once the rows are built,
// which is what the writer costs. --python-default-mode runs xlsxwriter without its
// constant-memory mode, for a labelled extra figure only.

#include "bench/ProcessTools.h"
#include "bench/xls/ReportRows.h"
#include "platform/xlsx/XlsxTableWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <vector>

using namespace tarnwick;
using benchrows::captions;
using benchrows::reportRow;
using benchtools::memoryKiB;

namespace {

QJsonObject runPython(const QString &script, const QStringList &args)
{
    return benchtools::runPython(QStringLiteral(TARNWICK_XLSX_BENCH_DIR "/") + script, args,
                                 3600000);
}

void writeTsv(const QString &path, const std::vector<QVariantList> &dataset)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    QTextStream s(&out);
    s.setEncoding(QStringConverter::Utf8);
    s << captions.join(QLatin1Char('\t')) << '\n';
    QStringList types;
    for (int c = 0; c < captions.size(); ++c) {
        QString t = QStringLiteral("s");
        for (const QVariantList &record : dataset) {
            if (record.at(c).isNull())
                continue;
            const int id = record.at(c).typeId();
            t = id == QMetaType::QDateTime ? QStringLiteral("d")
                : id == QMetaType::Int     ? QStringLiteral("i")
                                           : QStringLiteral("s");
            break;
        }
        types << t;
    }
    s << types.join(QLatin1Char('\t')) << '\n';
    for (const QVariantList &record : dataset) {
        QStringList fields;
        for (const QVariant &v : record) {
            if (v.isNull())
                fields << QString();
            else if (v.typeId() == QMetaType::QDateTime)
                fields << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else
                fields << v.toString();
        }
        s << fields.join(QLatin1Char('\t')) << '\n';
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rows = 100000;
    QString keep;
    const bool oursOnly = args.contains(QLatin1String("--ours-only"));
    const bool readBack = !args.contains(QLatin1String("--no-readback"));
    const bool pythonDefault = args.contains(QLatin1String("--python-default-mode"));
    for (int a = 1; a < args.size(); ++a) {
        if (args.at(a) == QLatin1String("--rows") && a + 1 < args.size())
            rows = args.at(++a).toInt();
        else if (args.at(a) == QLatin1String("--keep") && a + 1 < args.size())
            keep = args.at(++a);
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    const QString ours = dir + QStringLiteral("/tarnwick.xlsx");
    const QString theirs = dir + QStringLiteral("/xlsxwriter.xlsx");
    const QString tsv = dir + QStringLiteral("/rows.tsv");

    std::vector<QVariantList> dataset;
    dataset.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        dataset.push_back(reportRow(i));

    const auto before = memoryKiB();
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = benchtools::cpuSeconds();
    qint64 closeMs = 0;
    int sheets = 0;
    {
        xlsx::Workbook book(ours);
        xlsx::TableWriter table(book, QStringLiteral("Tarnwick"), captions);
        QVariantList row;
        for (const QVariantList &record : dataset) {
            row.clear();
            for (const QVariant &value : record)
                row.append(value);
            table.addRow(row);
        }
        sheets = table.sheetCount();
        QElapsedTimer closing;
        closing.start();
        book.close();
        closeMs = closing.elapsed();
    }
    const double oursSeconds = clock.nsecsElapsed() / 1e9;
    const double oursCpu = benchtools::cpuSeconds() - cpuBefore;
    const auto after = memoryKiB();
    const qint64 oursSize = QFileInfo(ours).size();
    std::printf("rows: %d x %lld columns, %d sheet(s)\n", rows, qlonglong(captions.size()), sheets);
    std::printf("tarnwick_xlsx: %.3f s (close %.3f s, CPU %.3f s), %.1f MB, peak RSS %.1f MB over "
                "%.1f MB once the rows were built (+%.1f MB)\n",
                oursSeconds, closeMs / 1000.0, oursCpu, oursSize / 1e6, after.first / 1024.0,
                before.second / 1024.0, (after.first - before.second) / 1024.0);
    if (oursOnly)
        return 0;

    writeTsv(tsv, dataset);
    QStringList pythonArgs{tsv, theirs};
    if (pythonDefault)
        pythonArgs << QStringLiteral("--default-mode");
    const QJsonObject them = runPython(QStringLiteral("xlsxwriter_export.py"), pythonArgs);
    const double theirSeconds = them.value(QLatin1String("seconds")).toDouble();
    const double theirCpu = them.value(QLatin1String("cpuSeconds")).toDouble();
    std::printf("xlsxwriter%s: %.3f s (CPU %.3f s), %.1f MB, peak RSS %.1f MB (input loaded)\n",
                pythonDefault ? " (default mode, NOT constant memory)" : "   ", theirSeconds,
                theirCpu, QFileInfo(theirs).size() / 1e6,
                them.value(QLatin1String("maxRssKiB")).toDouble() / 1024.0);
    std::printf("speed-up:      %.1fx, in CPU time %.1fx %s\n",
                oursSeconds > 0 ? theirSeconds / oursSeconds : 0.0,
                oursCpu > 0 ? theirCpu / oursCpu : 0.0,
                pythonDefault ? "(over its default mode; the goal is over constant memory)"
                              : "(goal: at least 5x)");

    if (!readBack)
        return 0;
    const QJsonObject back = runPython(QStringLiteral("openpyxl_readback.py"), {ours, theirs});
    const QJsonArray files = back.value(QLatin1String("files")).toArray();
    for (const QJsonValue &f : files) {
        const QJsonObject o = f.toObject();
        std::printf(
            "openpyxl read %-16s %.3f s, %d sheet(s), %d rows, %d cells\n",
            qPrintable(QFileInfo(o.value(QLatin1String("path")).toString()).fileName()),
            o.value(QLatin1String("seconds")).toDouble(), o.value(QLatin1String("sheets")).toInt(),
            o.value(QLatin1String("rows")).toInt(), o.value(QLatin1String("cells")).toInt());
    }
    const QJsonArray differences = back.value(QLatin1String("differences")).toArray();
    std::printf("cells compared: %s\n", files.size() == 2 && differences.isEmpty()
                                            ? "identical types and values"
                                            : "DIFFERENT");
    for (const QJsonValue &d : differences)
        std::printf("  %s\n", qPrintable(d.toString()));
    return files.size() == 2 && differences.isEmpty() ? 0 : 1;
}
