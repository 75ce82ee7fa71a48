// bench_report_view: the program's report run (query, fetch, calculated texts, grid filled and
// painted) and the plain sqlite3 C API fetching the same SQL text, side by side in one run,
// alternating, on the same database and range; then the export of the result.
//
//   bench_report_view DATABASE [--rows N] [--repeat N] [--export FILE]

#include "bench/reportsql/CApiFetch.h"
#include "db/ADOConnectionMSSQL.h"
#include "db/uDMMain.h"
#include "monitor/Styles.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/grid/DataGrid.h"
#include "platform/store/RegistryStore.h"
#include "reports/ReportView.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace tarnwick;

namespace {

// Reads the process's resident set size from the Linux /proc/self/status line "VmRSS:", taking the
// first number after the label, in kB; returns 0 when the file cannot be opened or has no such
// line.
long rssKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Runs a one-value query and returns the first column of its first row as text, or an empty string
// when no row comes back; the statement is finalized on every path.
QString scalar(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    QString out;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// Takes the vector by value so the caller's order stays as it is; for an even count it returns the
// upper middle value, e.g. {3, 1, 4, 2} sorts to 1, 2, 3, 4 and gives index 2, the 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is chosen unless the environment already names one, so the window
    // lays out and paints without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_report_view DATABASE [--rows N] [--repeat N] [--export FILE]\n");
        return 2;
    }
    const QString path = args.takeFirst();
    int rows = 100000, repeat = 5;
    QString exportPath;
    // Options come in pairs; an unknown option is skipped together with its value, and a last word
    // without a value is left unread. --repeat is held to at least 1 so the medians below always
    // have a sample.
    while (args.size() >= 2) {
        const QString option = args.takeFirst(), value = args.takeFirst();
        if (option == QLatin1String("--rows"))
            rows = value.toInt();
        else if (option == QLatin1String("--repeat"))
            repeat = std::max(1, value.toInt());
        else if (option == QLatin1String("--export"))
            exportPath = value;
    }

    // The plain C API side.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    // The range ends at the minute of the newest registration: substr keeps the first 16
    // characters of the stored time, the "yyyy-mm-dd hh:nn" part.
    const QString stop =
        scalar(db, "SELECT substr(max(TerminalskoVremeRegistracije), 1, 16) FROM tblReg");
    // The start is the minute of the rows-th newest registration, ordered by julianday so the rows
    // are sorted as times; with the default 100000 the offset is 99999.
    const QString start =
        scalar(db, QStringLiteral(
                       "SELECT substr(TerminalskoVremeRegistracije, 1, 16) FROM tblReg "
                       "ORDER BY julianday(TerminalskoVremeRegistracije) DESC LIMIT 1 OFFSET %1")
                       .arg(rows - 1)
                       .toUtf8());
    const QByteArray sql = sqlText(QStringLiteral("sqlite"), QStringLiteral("report")).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    const QByteArray startText = start.toUtf8(), stopText = stop.toUtf8();
    // SQLITE_STATIC makes sqlite keep pointing at these buffers, so startText and stopText must
    // live until the statement is finalized at the end of main, as they do.
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":pDTStart"), startText.constData(), -1,
                      SQLITE_STATIC);
    sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":pDTStop"), stopText.constData(), -1,
                      SQLITE_STATIC);

    // The program's side: the report view in a window on screen, as in the main window.
    RegistryStore store(QStringLiteral("/dev/null/unused.reg"));
    FormStorage storForm(&store, QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(storForm);
    Styles styles;
    TdmMain dm;
    // The program's side opens its own connection to the same file; the report view gets it
    // through the lambda, which reads dm.connMain each time it is called.
    dm.OpenConnection(QStringLiteral("Provider=SQLite;Data Source=") + path);
    QWidget window;
    window.resize(1280, 800);
    // The client area takes the stretch and the photo column keeps a fixed 185 pixels, so the grid
    // gets the rest of the 1280-pixel window.
    auto *layout = new QHBoxLayout(&window);
    auto *client = new QWidget(&window);
    client->setLayout(new QVBoxLayout);
    auto *photos = new QWidget(&window);
    photos->setFixedWidth(185);
    layout->addWidget(client, 1);
    layout->addWidget(photos);
    ReportView report(client, photos, &storForm, &styles, [&dm] { return dm.connMain; });
    client->layout()->addWidget(report.gridRep());
    window.show();
    // One event pass lets the shown window lay out before the first timed round, so layout is not
    // charged to run 1.
    QCoreApplication::processEvents();

    std::printf("range %s .. %s\n", startText.constData(), stopText.constData());
    // The baseline is taken after the window is shown and before any result is held, so the
    // difference printed below is what the rounds leave behind.
    const long rssBefore = rssKilobytes();
    std::vector<double> capi, program, firstPaint;
    long long count = 0;
    // Each round runs the C API fetch first and the program right after it, on the same range;
    // fetchAll resets the statement, so every round starts it again from the first row.
    for (int run = 0; run < repeat; ++run) {
        const bench::CApiFetch f = bench::fetchAll(db, st);
        capi.push_back(f.seconds);
        count = f.rows;

        QElapsedTimer timer;
        timer.start();
        // As "Kreiranje izveštaja" runs it: on the report's worker, with its own connection, the
        // window's event loop turning until the result is shown.
        QEventLoop wait;
        // shown and wait belong to this round only, and the lambda captures them by reference,
        // which is why the connection is dropped before the round ends.
        bool shown = false;
        const auto connection = QObject::connect(
            &report, &ReportView::runFinished, &wait, [&](bool ok, const QString &error) {
                shown = ok;
                if (!ok)
                    std::fprintf(stderr, "report: %s\n", qPrintable(error));
                wait.quit();
            });
        report.start(start, stop);
        wait.exec();
        // Without this, the next round's runFinished would also reach this round's lambda, whose
        // wait and shown no longer exist.
        QObject::disconnect(connection);
        if (!shown)
            return 1;
        // The report's time to a shown result; the forced repaint below adds the cost of painting
        // the first screen, and s is the two together.
        const double queried = timer.nsecsElapsed() / 1e9;
        QTreeView *view = report.gridRep()->view();
        view->viewport()->repaint(); // the first screenful painted, synchronously
        const double s = timer.nsecsElapsed() / 1e9;
        std::printf("   (run %.3f s, paint %.3f s)\n", queried, s - queried);
        program.push_back(s);
        std::printf("run %d: C API %lld rows %.3f s | program %d rows %.3f s | ratio %.2f\n",
                    run + 1, f.rows, f.seconds, report.qryRepTW()->rowCount(), s, s / f.seconds);
    }
    const long rssAfter = rssKilobytes();
    // A ratio above 1 means the program took longer; e.g. medians of 0.800 s and 0.920 s print
    // ratio 1.15, under the printed 1.20 limit.
    const double c = median(capi), p = median(program);
    std::printf("median: C API %.3f s, program %.3f s, ratio %.2f (limit 1.20)\n", c, p, p / c);
    // Each round's two runs follow each other, so their ratio moves less with the machine's
    // load than the medians taken apart.
    std::vector<double> ratios;
    // The pairs are taken by index: capi and program were filled together, one entry each per
    // round, so both hold repeat entries.
    for (size_t i = 0; i < capi.size(); ++i)
        ratios.push_back(program[i] / capi[i]);
    std::printf("median of the rounds' ratios: %.2f\n", median(ratios));

    // Memory of the result held by the program, per row.
    const int n = report.qryRepTW()->rowCount();
    // The RSS difference is spread over the rows of the last result, with at least 1 as divisor so
    // an empty result does not divide by zero; approximateBytes gives the dataset's own estimate
    // beside it.
    std::printf("memory: RSS %+ld kB after the runs (%.0f bytes per row); dataset about %.0f bytes "
                "per row\n",
                rssAfter - rssBefore, (rssAfter - rssBefore) * 1024.0 / std::max(1, n),
                double(report.qryRepTW()->approximateBytes()) / std::max(1, n));

    if (!exportPath.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        // The export works from the grid as it stands after the last round, and the path printed
        // is the one exportGridToXls returns.
        const QString written = exportGridToXls(*report.gridRep(), exportPath);
        std::printf("export: %d rows to %s in %.3f s\n", n, qPrintable(written),
                    timer.nsecsElapsed() / 1e9);
    }
    // The statement is finalized before the database is closed, since sqlite3_close refuses to
    // close while prepared statements remain.
    sqlite3_finalize(st);
    sqlite3_close(db);
    Q_UNUSED(count);
    return 0;
}
