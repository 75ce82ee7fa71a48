// The path of an alarm through the program as an operator runs it: the main window shown
// (offscreen) with its listener, live monitor and alarm console on a copy of a demo database,
// fed by alarm_sender over 127.0.0.1 at a steady rate, a share of the frames raising alarms. For
// each alarm, from the moment its frame was sent (carried in its card field): until it is in the
// journal and the console's list (the sink after the console's queue has it), until the list has
// painted after that, and until its sound plays (for the alarms that sound). See bench/README.md,
// "Alarm path".
//
// bench_alarm_path DEMO.db [--frames N] [--rate N] [--percent N] [--open N]
#include "alarms/AlarmConsoleSetup.h"
#include "alarms/AlarmQueue.h"
#include "alarms/AlarmTableModel.h"
#include "app/TarnwickApplication.h"
#include "bench/alarms/JournalFill.h"
#include "bench/live/OperatorWindow.h"
#include "settings/MainWindowValues.h"
#include "settings/StoredEncodings.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tarnwick;

namespace {

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void report(const char *what, std::vector<qint64> v, qint64 of)
{
    if (v.empty()) {
        std::printf("%-44s none of %lld\n", what, of);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return double(v[std::min(v.size() - 1, size_t(q * double(v.size())))]) / 1000.0;
    };
    std::printf("%-44s %6zu of %6lld: median %7.2f ms, p90 %7.2f ms, p99 %7.2f ms, max %7.2f ms\n",
                what, v.size(), of, at(0.5), at(0.9), at(0.99), at(1.0));
}

// The last sink: the console's queue (and the alert window) had each alarm before it.
class Probe : public AlarmSink
{
public:
    void raiseAlarm(const Alarm &alarm) override
    {
        bool ok = false;
        const qint64 sentAt = alarm.mediaId.toLongLong(&ok, 16);
        if (!ok)
            return;
        const qint64 now = nowMicros();
        inJournal.push_back(now - sentAt);
        waitingForPaint.push_back(sentAt);
        lastSentAt = sentAt;
    }
    std::vector<qint64> inJournal;
    std::vector<qint64> waitingForPaint;
    qint64 lastSentAt = 0;
};

class PaintProbe : public QObject
{
public:
    explicit PaintProbe(Probe &probe) : m_probe(probe) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 now = nowMicros();
            for (qint64 sentAt : m_probe.waitingForPaint)
                painted.push_back(now - sentAt);
            m_probe.waitingForPaint.clear();
        }
        return false;
    }
    std::vector<qint64> painted;

private:
    Probe &m_probe;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The local journal goes to the user's data folder: a scratch one here.
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    TarnwickApplication app(argc, argv);
    QCommandLineParser parser;
    const QString demo = tarnwick::bench::parseDemoCommandLine(
        parser, {{"frames", "frames to send", "10000"},
                 {"rate", "frames a second", "500"},
                 {"percent", "share of the frames that raise alarms, in percent", "20"},
                 {"open", "open alarms in the journal before the start", "0"}});
    const int frames = parser.value(QStringLiteral("frames")).toInt();
    const int rate = parser.value(QStringLiteral("rate")).toInt();
    const int percent = parser.value(QStringLiteral("percent")).toInt();
    const int open = parser.value(QStringLiteral("open")).toInt();

    // The journal is written into the database: into a copy of it.
    const QString database = scratch.filePath(QStringLiteral("demo.db"));
    if (!QFile::copy(demo, database)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(demo));
        return 1;
    }
    if (open > 0)
        bench::fillJournal(database, open, 0);

    bench::OperatorWindow op(database, 300);
    for (const char *cls : {"Unknown", "ForcedEntry", "Alarm"}) {
        const QString name = QString::fromLatin1(cls);
        op.store().setValue(QStringLiteral("fTarnwick"), storedvalues::alertSwitchValue(name),
                            encodings::writeSwitch(true));
        op.store().setValue(QStringLiteral("fTarnwick"), storedvalues::soundFileValue(name),
                            RegValue::string(QStringLiteral("/bench/%1.wav").arg(name)));
    }
    if (!op.start())
        return 1;
    auto *console = op.window().findChild<AlarmConsole *>();
    if (!console) {
        std::fprintf(stderr, "no alarm console in the window\n");
        return 1;
    }
    QElapsedTimer loading;
    loading.start();
    while (console->queue()->loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    console->panel()->showAndFocus();
    std::printf("demo database %s, %d open alarms in the journal (loaded in %.0f ms), port %d\n",
                qPrintable(demo), console->panel()->model()->rowCount(),
                double(loading.nsecsElapsed()) / 1e6, op.port());

    Probe probe;
    op.window().alarmSinks().addSink(&probe);
    PaintProbe paints(probe);
    console->panel()->list()->viewport()->installEventFilter(&paints);
    std::vector<qint64> sounded;
    op.setOnSound([&] {
        if (probe.lastSentAt) {
            sounded.push_back(nowMicros() - probe.lastSentAt);
            probe.lastSentAt = 0;
        }
    });
    qint64 recorded = 0;
    QObject::connect(console->queue(), &AlarmQueue::alarmRecorded, [&] { ++recorded; });

    QProcess sender;
    sender.start(QStringLiteral(TARNWICK_ALARM_SENDER),
                 {QString::number(op.port()), QString::number(frames), QString::number(rate),
                  QString::number(percent), database});
    if (!sender.waitForStarted()) {
        std::fprintf(stderr, "alarm_sender did not start\n");
        return 1;
    }
    while (sender.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QString said = QString::fromLatin1(sender.readAllStandardOutput()).trimmed();
    std::printf("sender: %s\n", qPrintable(said));
    const auto m = QRegularExpression(QStringLiteral("sent (\\d+) alarms (\\d+)")).match(said);
    const qint64 alarms = m.hasMatch() ? m.captured(2).toLongLong() : -1;
    // The tail: every alarm sent in the journal and painted, or 10 s.
    QElapsedTimer tail;
    tail.start();
    while ((qint64(probe.inJournal.size()) < alarms || !probe.waitingForPaint.empty()) &&
           tail.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::printf("alarms journaled by the queue %lld (of %lld frames that raise one), list rows "
                "%d, flood %s, error boxes %d\n",
                recorded, alarms, console->panel()->model()->rowCount(),
                console->queue()->flooding() ? "yes" : "no", op.boxes());
    report("frame sent -> in the journal and the list", probe.inJournal, alarms);
    report("frame sent -> the list painted after it", paints.painted, alarms);
    report("frame sent -> its sound (those that sound)", sounded, alarms);
    std::printf("(goal: p99 under 1 s)\n");
    return qint64(probe.inJournal.size()) == alarms && recorded == alarms ? 0 : 1;
}
