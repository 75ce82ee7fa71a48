// tarnwick-demo-db: builds the demo access-control database (see --help).

#include "platform/core/Error.h"
#include "tools/demodb/DemoDatabase.h"
#include "tools/demodb/DemoSetup.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <optional>

using namespace tarnwick;

namespace {

// Exit code 2 marks a usage error, distinct from 1 for a failed build and 0 for success.
int usageError(const QString &message)
{
    QTextStream(stderr) << "tarnwick-demo-db: " << message << "\n"
                        << "Try tarnwick-demo-db --help\n";
    return 2;
}

// The value of a numeric option, or an error text.
std::optional<qint64> number(const QCommandLineParser &parser, const QString &name, qint64 lowest,
                             qint64 highest, QString *error)
{
    // A failing call overwrites *error, so when several options are bad only the last message is
    // reported. For example, --months 0 yields "--months wants a whole number in 1..120, not "0"".
    bool ok = false;
    const QString text = parser.value(name);
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < lowest || value > highest) {
        *error = QStringLiteral("--%1 wants a whole number in %2..%3, not \"%4\"")
                     .arg(name)
                     .arg(lowest)
                     .arg(highest)
                     .arg(text);
        return std::nullopt;
    }
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    // The pictures are drawn with QPainter, which needs a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarnwick-demo-db"));

    // A default-constructed DemoOptions supplies both the defaults printed in the help and the
    // option default values, so the two cannot disagree.
    const demo::DemoOptions defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds a demo access-control database (SQLite) for Tarnwick: departments, employees "
        "with photos, cards, REG1 and REG2 controllers, doors, zones, door assignments, event "
        "names, communication services and stored registrations over the last months, with "
        "snapshot pictures. The same options and seed give the same content.\n\n"
        "OUTPUT.db must not exist unless --replace is given. The database is built in a "
        "temporary file beside it and renamed over it at the end, so a failed build leaves "
        "the old file (or none) in place. Snapshots are written as "
        "DIR/yyyy-MM-dd/yyyyMMdd-HHmmss-<card>.jpg; files of the same name are overwritten, "
        "other files in DIR are left alone."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("OUTPUT.db"),
                                 QStringLiteral("The database file to create."));
    parser.addOptions({
        {QStringLiteral("photos"),
         QStringLiteral("Folder for the snapshot pictures (default: none are drawn)."),
         QStringLiteral("DIR")},
        {QStringLiteral("people"),
         QStringLiteral("Number of employees (default %1).").arg(defaults.people),
         QStringLiteral("N"), QString::number(defaults.people)},
        {QStringLiteral("registrations"),
         QStringLiteral("Number of stored registrations (default %1).").arg(defaults.registrations),
         QStringLiteral("N"), QString::number(defaults.registrations)},
        {QStringLiteral("months"),
         QStringLiteral("Months of registrations before the end (default %1).")
             .arg(defaults.months),
         QStringLiteral("N"), QString::number(defaults.months)},
        {QStringLiteral("until"),
         QStringLiteral("Last day of registrations, YYYY-MM-DD (default: today, up to the "
                        "current time)."),
         QStringLiteral("YYYY-MM-DD")},
        {QStringLiteral("seed"),
         QStringLiteral("Seed of the generator (default %1).").arg(defaults.seed),
         QStringLiteral("N"), QString::number(defaults.seed)},
        {QStringLiteral("snapshots"),
         QStringLiteral("Percentage of registrations with a snapshot picture when --photos is "
                        "given (default %1).")
             .arg(defaults.snapshotPercent),
         QStringLiteral("PERCENT"), QString::number(defaults.snapshotPercent)},
        {QStringLiteral("replace"), QStringLiteral("Replace OUTPUT.db when it exists.")},
        {QStringLiteral("if-stale"),
         QStringLiteral("Build only when OUTPUT.db is missing or its newest registration is "
                        "older than today (implies --replace).")},
        {QStringLiteral("sounds"),
         QStringLiteral("Write the demo's three alert sounds into DIR (those missing)."),
         QStringLiteral("DIR")},
        {QStringLiteral("profile"),
         QStringLiteral("Write the demo's values (this database, --photos, --sounds, --port and "
                        "alerts for forced entry, alarm and unknown person) into the Tarnwick "
                        "settings file FILE, keeping every other value in it."),
         QStringLiteral("FILE")},
        {QStringLiteral("port"),
         QStringLiteral("The listening port written by --profile (default 1972)."),
         QStringLiteral("PORT"), QStringLiteral("1972")},
    });

    // parse is used instead of process, so a bad command line returns exit code 2 instead of Qt
    // exiting on its own.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no output file given"));
    if (positional.size() > 1)
        return usageError(QStringLiteral("one output file expected, got %1 arguments: %2")
                              .arg(positional.size())
                              .arg(positional.join(QLatin1Char(' '))));

    demo::DemoOptions options;
    options.outputFile = positional.first();
    options.photoDir = parser.value(QStringLiteral("photos"));
    const bool ifStale = parser.isSet(QStringLiteral("if-stale"));
    // --if-stale implies --replace because a stale database has to be overwritten.
    options.replace = parser.isSet(QStringLiteral("replace")) || ifStale;
    QString error;
    const auto people = number(parser, QStringLiteral("people"), 1, 100000, &error);
    const auto registrations = number(parser, QStringLiteral("registrations"), 1, 50000000, &error);
    const auto months = number(parser, QStringLiteral("months"), 1, 120, &error);
    const auto seed =
        number(parser, QStringLiteral("seed"), 0, std::numeric_limits<qint64>::max(), &error);
    const auto snapshots = number(parser, QStringLiteral("snapshots"), 0, 100, &error);
    const auto port = number(parser, QStringLiteral("port"), 1024, 65535, &error);
    // Every numeric option has a default value, and error stays empty only when every number call
    // returned a value. The dereferences below rely on that.
    if (!error.isEmpty())
        return usageError(error);
    options.people = int(*people);
    options.registrations = int(*registrations);
    options.months = int(*months);
    options.seed = std::uint64_t(*seed);
    options.snapshotPercent = int(*snapshots);
    // Without --until, options.until keeps its default, which the help describes as today.
    if (parser.isSet(QStringLiteral("until"))) {
        const QString text = parser.value(QStringLiteral("until"));
        // fromString gives an invalid date for malformed text or impossible values such as month
        // 13, and that is reported as a usage error.
        options.until = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!options.until.isValid())
            return usageError(
                QStringLiteral("--until wants a date as YYYY-MM-DD, not \"%1\"").arg(text));
    }

    // Sounds and the profile are written before the staleness check, so they are refreshed even
    // when the database build is skipped.
    try {
        if (parser.isSet(QStringLiteral("sounds")))
            demo::writeDemoSounds(parser.value(QStringLiteral("sounds")));
        if (parser.isSet(QStringLiteral("profile"))) {
            // Paths are made absolute so the settings file does not depend on the current folder
            // of whatever reads it. An empty path stays empty.
            const auto absolute = [](const QString &p) {
                return p.isEmpty() ? p : QFileInfo(p).absoluteFilePath();
            };
            demo::DemoProfile profile;
            profile.settingsFile = parser.value(QStringLiteral("profile"));
            profile.databaseFile = absolute(options.outputFile);
            profile.photoDir = absolute(options.photoDir);
            // Without --sounds this is empty, and the profile then records an empty sound folder.
            profile.soundDir = absolute(parser.value(QStringLiteral("sounds")));
            profile.port = int(*port);
            demo::writeDemoProfile(profile);
        }
        // A database whose newest registration is from today is left untouched, and the run ends
        // successfully.
        if (ifStale && demo::isFreshToday(options.outputFile))
            return 0;
        QElapsedTimer timer;
        timer.start();
        // The build works from options alone, and its summary is printed on one line together with
        // the elapsed seconds.
        const demo::DemoSummary s = demo::buildDemoDatabase(options);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        QTextStream(stdout) << options.outputFile << ": " << s.registrations
                            << " registrations from " << s.first.toString(format) << " to "
                            << s.last.toString(format) << ", " << s.people << " people, " << s.cards
                            << " cards, " << s.terminals << " controllers, " << s.doors
                            << " doors, " << s.zones << " zones, " << s.snapshots
                            << " snapshot pictures; "
                            << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s\n";
    } catch (const std::exception &e) {
        // Any exception from the sound, profile or build steps ends the run with exit code 1 and
        // its message on stderr.
        QTextStream(stderr) << "tarnwick-demo-db: " << messageOf(e) << "\n";
        return 1;
    }
    return 0;
}
