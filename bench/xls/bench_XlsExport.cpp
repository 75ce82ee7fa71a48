// bench_xls_export: 100,000 report-like rows of 19 columns written by our .xls writer and by
// python3-xlwt side by side, then both files read back completely by xlrd and compared.
//
//   bench_xls_export [--rows N] [--keep DIR] [--ours-only]
//
// The rows are built first and held in memory, as the grid's dataset holds them. Our time covers
// copying each row's 19 values into a fresh QVariantList (as an export through the grid's model
// does), the table writer and save(); xlwt's covers its writing and save() only (loading its
// input is not timed either).

#include "bench/ProcessTools.h"
#include "bench/xls/ReportRows.h"
#include "platform/xls/TableWriter.h"
#include "platform/xls/Workbook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <vector>

using namespace tarnwick::xls;
using benchrows::captions;
using benchrows::reportRow;
using benchtools::memoryKiB;

namespace {

// Resolves the script against TARNWICK_XLS_BENCH_DIR and returns the JSON object that
// benchtools::runPython gives back for it.
QJsonObject runPython(const QString &script, const QStringList &args)
{
    return benchtools::runPython(QStringLiteral(TARNWICK_XLS_BENCH_DIR "/") + script, args,
                                 1800000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rows = 100000;
    QString keep;
    const bool oursOnly = args.contains(QLatin1String("--ours-only"));
    // --rows and --keep take the next argument; either one given last, with no value, is ignored.
    // A non-numeric --rows makes toInt return 0, so no rows are written. --ours-only counts
    // wherever it appears.
    for (int a = 1; a < args.size(); ++a) {
        if (args.at(a) == QLatin1String("--rows") && a + 1 < args.size())
            rows = args.at(++a).toInt();
        else if (args.at(a) == QLatin1String("--keep") && a + 1 < args.size())
            keep = args.at(++a);
    }
    QTemporaryDir temp;
    // With --keep the files stay in that folder; otherwise they go with the temporary folder when
    // temp is destroyed at the end of main.
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    const QString ours = dir + QStringLiteral("/tarnwick.xls");
    const QString theirs = dir + QStringLiteral("/xlwt.xls");
    const QString tsv = dir + QStringLiteral("/rows.tsv");

    // Built before the clock and the memory snapshot, so the cost of the rows themselves is left
    // out of both.
    std::vector<QVariantList> dataset;
    dataset.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        dataset.push_back(reportRow(i));

    const auto before = memoryKiB();
    QElapsedTimer clock;
    clock.start();
    qint64 saveMs = 0;
    int sheets = 0;
    {
        // The enclosing block makes the workbook and table writer be destroyed before oursSeconds
        // is read, so their teardown is timed as well.
        Workbook book;
        TableWriter table(book, QStringLiteral("Tarnwick"), captions);
        QVariantList row;
        for (const QVariantList &record : dataset) {
            row.clear();
            for (const QVariant &value : record)
                row.append(value);
            table.addRow(row);
        }
        // Read while the writer still exists, before the block ends.
        sheets = table.sheetCount();
        QElapsedTimer saving;
        saving.start();
        book.save(ours);
        saveMs = saving.elapsed();
    }
    // Covers the row copying, addRow and save together; saveMs is the save part alone.
    const double oursSeconds = clock.nsecsElapsed() / 1e9;
    const auto after = memoryKiB();
    const qint64 oursSize = QFileInfo(ours).size();
    // Returns before the text copy and both Python runs, so this mode always exits with 0.
    if (oursOnly) {
        std::printf("tarnwick_xls: %.3f s (save %.3f s), %.1f MB, peak RSS +%.1f MB\n", oursSeconds,
                    saveMs / 1000.0, oursSize / 1e6, (after.first - before.second) / 1024.0);
        return 0;
    }

    {
        QFile out(tsv);
        out.open(QIODevice::WriteOnly);
        QTextStream s(&out);
        s.setEncoding(QStringConverter::Utf8);
        s << captions.join(QLatin1Char('\t')) << '\n';
        // d: date-time, s: text, i: integer, after the first value of the column that is not null
        QStringList types;
        // A column that is null in every row keeps "s", as does any type other than a date-time or
        // an int. The last column is null in row 0, so its letter comes from row 1, an int, giving
        // "i".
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
        // Nulls become empty fields, and date-times lose only milliseconds, which rows stepping by
        // whole seconds do not have. Fields are not escaped, so no value may contain a tab or a
        // newline.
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
    // The script reads the text copy, writes its own file to theirs and reports its time under
    // "seconds".
    const QJsonObject xlwt = runPython(QStringLiteral("xlwt_export.py"), {tsv, theirs});
    const double xlwtSeconds = xlwt.value(QLatin1String("seconds")).toDouble();
    const qint64 xlwtSize = QFileInfo(theirs).size();

    // Both files go to one script, which reports each file read under "files" and the mismatches
    // under "differences".
    const QJsonObject back = runPython(QStringLiteral("xlrd_readback.py"), {ours, theirs});
    const QJsonArray files = back.value(QLatin1String("files")).toArray();

    std::printf("rows: %d x %lld columns, %d sheet(s)\n", rows, qlonglong(captions.size()), sheets);
    std::printf("tarnwick_xls: %.3f s (save %.3f s), %.1f MB, peak RSS %.1f MB over %.1f MB "
                "before (+%.1f MB)\n",
                oursSeconds, saveMs / 1000.0, oursSize / 1e6, after.first / 1024.0,
                before.second / 1024.0, (after.first - before.second) / 1024.0);
    std::printf("xlwt:         %.3f s, %.1f MB, peak RSS %.1f MB (input loaded)\n", xlwtSeconds,
                xlwtSize / 1e6, xlwt.value(QLatin1String("maxRssKiB")).toDouble() / 1024.0);
    // The guard keeps a zero time from dividing; the ratio then prints as 0.
    std::printf("speed-up:     %.1fx (requirement: at least 5x)\n",
                oursSeconds > 0 ? xlwtSeconds / oursSeconds : 0.0);
    for (const QJsonValue &f : files) {
        const QJsonObject o = f.toObject();
        std::printf(
            "xlrd read %-14s %.3f s, %d sheet(s), %d rows, %d cells\n",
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
    // Fails unless both files were read back and no difference was reported, so a file that could
    // not be read counts as a failure too.
    return files.size() == 2 && differences.isEmpty() ? 0 : 1;
}
