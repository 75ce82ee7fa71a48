// The live monitor on the report fixture (a real SQLite file): one registration from the slot to
// the committed row, the lookup's parameters and plan, failures, trimming, colours and alerts.

#include "app/uTarnwick.h"
#include "db/ADOConnectionMSSQL.h"
#include "monitor/EventClass.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveList.h"
#include "monitor/LiveMonitor.h"
#include "monitor/Styles.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/MessageBoxes.h"
#include "platform/grid/DataGrid.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/ReportFixture.h"
#include "tests/fixtures/WindowServices.h"
#include "tests/intake/IntakeTestSupport.h"

#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <algorithm>

using namespace tarnwick;
using fixtures::ReportFixture;

// Registers TRegistration with Qt's meta-type system, so QTest::addColumn and QFETCH can carry a
// whole registration as one column in the data-driven tests below.
Q_DECLARE_METATYPE(tarnwick::TRegistration)

namespace {

// Remembers every alert, and whether the list's display was held back when it came.
class RecordingAlert : public AlarmSink
{
public:
    // The monitor calls this once for each alert. It keeps a text form and the whole value, and
    // when a grid is attached it also records whether that grid was mid-update.
    // oneRepaintPerRegistration uses that record to show that the alert came before the row was
    // displayed.
    void raiseAlarm(const Alarm &alarm) override
    {
        // Title, text and event time are joined by '|', for example "Alarm otvoren|Alarm na
        // kapiji|2024-03-25 22:10:00". An empty title or text leaves nothing between two bars,
        // which closedDatabaseStillLists expects when the lookup could not supply the event name.
        shown << alarm.title + u'|' + alarm.text + u'|' +
                     alarm.eventDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        alarms << alarm;
        // heldBack only grows while a grid is set. Tests that never set one leave it empty even
        // when alerts come.
        if (grid)
            heldBack << grid->isUpdating();
    }
    // Alerts in text form, in the order they arrived. init clears this before each test because
    // one RecordingAlert member serves every test.
    QStringList shown;
    // The full alert values, so oneValueToTheListAndTheAlarm can check fields the text form does
    // not carry.
    QList<Alarm> alarms;
    // One entry per alert, true when the grid was updating at that moment. It is only filled while
    // grid is set.
    QList<bool> heldBack;
    // Not owned. init sets it back to null, so an alert never touches a grid from an earlier test
    // after that grid has been destroyed.
    DataGrid *grid = nullptr;
};

// Builds a registration with its text fields as a received frame would hold them. Every one has
// source kind 1 and the same remote computer name and IP, which each expected row repeats. Format
// 1 gives the REG1 rows and format 2 the REG2 rows; 0 is the other format. comPort defaults to
// "3", and an empty port keeps ComPort out of the expected row.
TRegistration slot(quint8 format, const char *mediaId, const char *date, const char *time,
                   const char *eventCode, const char *terminal, const char *comPort = "3")
{
    TRegistration r;
    r.sourceKind = 1;
    r.messageFormat = format;
    r.mediaId = QString::fromUtf8(mediaId);
    r.regDate = QString::fromUtf8(date);
    r.regTime = QString::fromUtf8(time);
    r.eventCode = QString::fromUtf8(eventCode);
    r.terminalId = QString::fromUtf8(terminal);
    r.comPort = QString::fromUtf8(comPort);
    r.remoteComputerName = QStringLiteral("PORVIK-1");
    r.remoteComputerIp = QStringLiteral("10.0.0.5");
    return r;
}

// Column names in the order of the values liveListRow returns. fieldsOf maps values by position
// and rowAt reads the list by name, so the comparison in oneValueToTheListAndTheAlarm only holds
// while this order matches that row.
const QStringList rowFields{"MediaID",
                            "Date",
                            "Time",
                            "EventID",
                            "EventName",
                            "EventDescription",
                            "TermID",
                            "TermName",
                            "ComPort",
                            "RemoteComputerName",
                            "RemoteComputerIP",
                            "DoorID",
                            "DoorName",
                            "LogActID",
                            "LogActName",
                            "EmpID",
                            "LastName",
                            "FirstName",
                            "NonID",
                            "NonIDCode",
                            "RegType"};

// A row as rowAt() reads it back from the list: the fields that hold a value.
QVariantHash fieldsOf(const QList<QVariant> &row)
{
    // Same shape as rowAt's result: name to value, with null fields left out.
    QVariantHash values;
    for (int i = 0; i < row.size(); ++i) {
        // A null value is skipped, so two hashes compare equal when the same fields hold the same
        // values. For a position past the end, QList::value gives an empty name.
        if (!row[i].isNull())
            values.insert(rowFields.value(i), row[i]);
    }
    return values;
}

} // namespace

// Each test gets fresh settings, styles, a connection and a monitor from init. The SQLite fixture
// file is built once in initTestCase and shared by every test.
class TestLiveMonitor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void decodingToRowAndParameters_data();
    void decodingToRowAndParameters();
    void otherFormatKeepsHexParameter();
    void traceLines();
    void longTextsCutToTheirWidth();
    void failureEndsOneRegistration_data();
    void failureEndsOneRegistration();
    void closedDatabaseStillLists();
    void trimming_data();
    void trimming();
    void oneRepaintPerRegistration();
    void liveColoursThroughTheGrid();
    void alertWindowTexts();
    void lookupSearchesAnIndexForEveryJoin();
    void decodingRules();
    void oneValueToTheListAndTheAlarm();
    void mainWindowKeepsTheList();
    void sqlServerGivesTheSameRows_data();
    void sqlServerGivesTheSameRows();

private:
    // Reads one row of the monitor's list back as a hash from field name to value. Null fields are
    // left out.
    QVariantHash rowAt(int row) const;
    // Turns on every class alert and gives each class a sound file, so the expected alerts depend
    // only on the class that was found.
    void setAllAlertsOn();

    // Owns the directory that holds the fixture database, the settings file and exported files.
    // All of them go when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_fixture;
    std::unique_ptr<RegistryStore> m_store;
    std::unique_ptr<FormStorage> m_settings;
    std::unique_ptr<Styles> m_styles;
    // The connection the monitor's provider returns. closedDatabaseStillLists closes and reopens
    // it.
    std::unique_ptr<TADOConnectionMSSQL> m_conn;
    // Records each sound file name the monitor asks it to play.
    fixtures::RecordingPlayer m_player;
    RecordingAlert m_alert;
    // Declared last, so it is destroyed first. The monitor holds references to the settings,
    // styles, player and alert, and a provider that returns m_conn.
    std::unique_ptr<LiveMonitor> m_monitor;
};

void TestLiveMonitor::initTestCase()
{
    // The fixture lives in the temporary directory, so each run starts from a freshly built
    // database.
    m_fixture = m_dir.filePath(QStringLiteral("fixture.db"));
    ReportFixture::createSqlite(m_fixture);
    // Two more configured names: a REG2 egress at the gate, and a REG1 direct command.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("extra"));
    db.setDatabaseName(m_fixture);
    QVERIFY(db.open());
    QSqlQuery q(db);
    // Adds the two configured event names that the expected rows for REG2 "8A" at terminal 12 and
    // REG1 "AE" at terminal 1 rely on. sqlServerGivesTheSameRows inserts the same two rows, so
    // both databases hold the same names.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO tblNonIDEvents2 (TermID, EventID, EventName) "
                                  "VALUES (12, '8A', 'Izlazni taster kapije')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO tblNonIDEvents (TermID, EventID, EventName) "
                                  "VALUES (1, 'AE', 'Otključavanje sa pulta')")));
    // The query and the database handle are released before removeDatabase. Qt warns when a
    // connection is removed while handles to it are still alive.
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("extra"));
}

void TestLiveMonitor::init()
{
    // Deleting the settings file gives every test default values. Alert switches, sound files or
    // MaxListItems written by one test do not reach the next.
    QFile::remove(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Tarnwick.reg")));
    m_settings =
        std::make_unique<FormStorage>(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    storedvalues::declare(*m_settings);
    m_styles = std::make_unique<Styles>();
    m_conn = std::make_unique<TADOConnectionMSSQL>();
    // A SQLite provider string on the fixture file. sqlServerGivesTheSameRows checks that this
    // connection and SQL Server return the same lookup rows.
    m_conn->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + m_fixture);
    m_conn->open();
    // The recorders are cleared here instead of being rebuilt, because they are members passed by
    // reference to each monitor.
    m_player.played.clear();
    m_alert.shown.clear();
    m_alert.alarms.clear();
    m_alert.heldBack.clear();
    m_alert.grid = nullptr;
    // The provider captures the raw pointer by value and returns it on each call. It must not
    // outlive m_conn, so cleanup resets the monitor before the connection.
    TADOConnectionMSSQL *conn = m_conn.get();
    m_monitor = std::make_unique<LiveMonitor>(*m_settings, *m_styles, m_player, m_alert,
                                              [conn] { return conn; });
}

void TestLiveMonitor::cleanup()
{
    // Removes any trace listener a test installed. Those lambdas capture a local list that no
    // longer exists once the test returns.
    setTraceListener({});
    // Reset in dependency order: first the monitor, then the connection, styles and settings it
    // refers to, and the store the settings write to last.
    m_monitor.reset();
    m_conn.reset();
    m_styles.reset();
    m_settings.reset();
    m_store.reset();
}

QVariantHash TestLiveMonitor::rowAt(int row) const
{
    QVariantHash values;
    // adsRegs is the monitor's in-memory list. Values are read by column name, so the result does
    // not depend on column order.
    const MemDataset &ads = *m_monitor->adsRegs();
    for (const QString &f : rowFields) {
        const QVariant v = ads.value(row, f);
        // Null values are skipped, so an expected hash only names the fields that hold a value.
        if (!v.isNull())
            values.insert(f, v);
    }
    return values;
}

void TestLiveMonitor::setAllAlertsOn()
{
    // For every class suffix, turns its alert on and stores a sound file named after it. The
    // expected sounds are therefore "Alarm.wav", "DirCmd.wav", "Egress.wav" or "Unknown.wav".
    for (const QString &suffix : storedvalues::classSuffixes()) {
        m_settings->writeValue(storedvalues::alertSwitchValue(suffix), true);
        m_settings->writeValue(storedvalues::soundFileValue(suffix), QString(suffix + u".wav"));
    }
}

void TestLiveMonitor::decodingToRowAndParameters_data()
{
    // One registration per row, then what it should produce.
    QTest::addColumn<TRegistration>("reg");
    QTest::addColumn<QVariantHash>("row");    // the fields that hold a value
    QTest::addColumn<QVariantHash>("params"); // all six
    QTest::addColumn<QString>("alert");       // title|text|time, or empty
    QTest::addColumn<QString>("sound");

    // The fields copied straight from the frame before any decoding, present in every expected
    // row. ComPort is an integer, "3" gives 3, and it is only added when the port text is not
    // empty.
    auto frame = [](const TRegistration &r) {
        QVariantHash h{{"MediaID", r.mediaId},
                       {"Date", r.regDate},
                       {"Time", r.regTime},
                       {"RemoteComputerName", "PORVIK-1"},
                       {"RemoteComputerIP", "10.0.0.5"}};
        if (!r.comPort.isEmpty())
            h.insert("ComPort", r.comPort.toInt());
        return h;
    };
    // All six lookup parameters. pDateTime is the decoded moment in year-month-day order, for
    // example "05.03.24" and "14:07:09" give "2024-03-05 14:07:09".
    auto params = [](const TRegistration &r, const char *dateTime, int idhact, int termId,
                     const QVariant &hex, int regType) {
        return QVariantHash{{"pMediaID", r.mediaId}, {"pDateTime", QString::fromLatin1(dateTime)},
                            {"pIDHACT", idhact},     {"pTermID", termId},
                            {"pIDHACTHex", hex},     {"pRegType", regType}};
    };
    // Takes h by value and lays more over it, so each row's frame hash is independent of the
    // others.
    auto add = [](QVariantHash h, const QVariantHash &more) {
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            h.insert(it.key(), it.value());
        return h;
    };

    {
        // REG1 reads event and terminal as decimals: "15" gives 15, with pIDHACTHex "0F". The card
        // "000000A6" read as hexadecimal gives 166, which is NonIDCode, and LogActID is "A6". No
        // class alerts for this one.
        const TRegistration r = slot(1, "000000A6", "05.03.24", "14:07:09", "15", "1");
        QTest::newRow("REG1 event 15 with 000000A6")
            << r
            << add(frame(r), {{"EventID", 15},
                              {"TermID", 1},
                              {"TermName", "Glavni ulaz"},
                              {"EventName", "Taster portirnice"},
                              {"EventDescription", "Taster portirnice"},
                              {"NonID", true},
                              {"NonIDCode", 166},
                              {"LogActID", "A6"},
                              {"LogActName", QString::fromUtf8("Slučajan događaj 1")},
                              {"RegType", 0}})
            << params(r, "2024-03-05 14:07:09", 15, 1, "0F", 0) << QString() << QString();
    }
    {
        // REG1 code 174 is a direct command to the sound-and-alert rule.
        const TRegistration r = slot(1, "000000ae", "12.03.24", "12:00:00", "15", "1", "");
        // Lower-case "000000ae" still reads as 174 and keeps its case in LogActID. The empty port
        // leaves ComPort out of the row. The name configured in initTestCase becomes EventName.
        QTest::newRow("REG1 event AE, lower case, no port")
            << r
            << add(frame(r), {{"EventID", 15},
                              {"TermID", 1},
                              {"TermName", "Glavni ulaz"},
                              {"EventName", QString::fromUtf8("Otključavanje sa pulta")},
                              {"EventDescription", QString::fromUtf8("Otključavanje sa pulta")},
                              {"NonID", true},
                              {"NonIDCode", 174},
                              {"LogActID", "ae"},
                              {"LogActName", "Direktna komanda 5"},
                              {"RegType", 0}})
            << params(r, "2024-03-12 12:00:00", 15, 1, "0F", 0)
            << QString::fromUtf8("Direktna komanda 5|Otključavanje sa pulta|2024-03-12 12:00:00")
            << "DirCmd.wav";
    }
    {
        // A card held by a known person at terminal 1: the lookup supplies the door, activity and
        // name, NonID is false and NonIDCode is 0. No alert comes for it.
        const TRegistration r = slot(1, "12345678", "15.03.24", "16:30:00", "2", "1");
        QTest::newRow("REG1 card of a known person at a door")
            << r
            << add(frame(r), {{"EventID", 2},
                              {"TermID", 1},
                              {"TermName", "Glavni ulaz"},
                              {"DoorID", "V1"},
                              {"DoorName", "Glavna vrata"},
                              {"LogActID", "ODL"},
                              {"LogActName", "Odlazak"},
                              {"EmpID", "E001"},
                              {"LastName", QString::fromUtf8("Petrović")},
                              {"FirstName", "Ana"},
                              {"NonID", false},
                              {"NonIDCode", 0},
                              {"RegType", 0}})
            << params(r, "2024-03-15 16:30:00", 2, 1, "02", 0) << QString() << QString();
    }
    {
        // Decimal 138 gives hex text "8A". Unlike the REG2 "8A" row further down, this one is
        // treated as a card read and finds no door or activity, only the person.
        const TRegistration r = slot(1, "12345678", "15.03.24", "16:30:00", "138", "1");
        QTest::newRow("REG1 138 is a card read")
            << r
            << add(frame(r), {{"EventID", 138},
                              {"TermID", 1},
                              {"TermName", "Glavni ulaz"},
                              {"EmpID", "E001"},
                              {"LastName", QString::fromUtf8("Petrović")},
                              {"FirstName", "Ana"},
                              {"NonID", false},
                              {"NonIDCode", 0},
                              {"RegType", 0}})
            << params(r, "2024-03-15 16:30:00", 138, 1, "8A", 0) << QString() << QString();
    }
    {
        // REG2 reads code and terminal as hexadecimal: "7F" gives 127, "0C" gives 12, and RegType
        // is 1. decodingRules shows that "7F" is not a REG2 event, so the configured name is not
        // looked up.
        const TRegistration r = slot(2, "12345678", "26.03.24", "08:05:00", "7F", "0C");
        QTest::newRow("REG2 7F is a card read; its configured name is not shown")
            << r
            << add(frame(r), {{"EventID", 127},
                              {"TermID", 12},
                              {"TermName", "Kapija"},
                              {"EmpID", "E001"},
                              {"LastName", QString::fromUtf8("Petrović")},
                              {"FirstName", "Ana"},
                              {"NonID", false},
                              {"NonIDCode", 0},
                              {"RegType", 1}})
            << params(r, "2024-03-26 08:05:00", 127, 12, "7F", 1) << QString() << QString();
    }
    {
        // "8A" gives 138, which is a REG2 event: NonIDCode is 138 and LogActID is "8A". EventName
        // comes from the row inserted in initTestCase, and the Egress class alerts and plays its
        // sound.
        const TRegistration r = slot(2, "00000000", "25.03.24", "22:10:00", "8A", "0C");
        QTest::newRow("REG2 8A at terminal 0C")
            << r
            << add(frame(r), {{"EventID", 138},
                              {"TermID", 12},
                              {"TermName", "Kapija"},
                              {"EventName", "Izlazni taster kapije"},
                              {"EventDescription", "Izlazni taster kapije"},
                              {"NonID", true},
                              {"NonIDCode", 138},
                              {"LogActID", "8A"},
                              {"LogActName", "Egres2 otvoren"},
                              {"RegType", 1}})
            << params(r, "2024-03-25 22:10:00", 138, 12, "8A", 1)
            << "Egres2 otvoren|Izlazni taster kapije|2024-03-25 22:10:00"
            << "Egress.wav";
    }
    {
        // The same terminal with "AE" (174) also finds door V3 and raises the Alarm class.
        // oneValueToTheListAndTheAlarm inspects this alert field by field.
        const TRegistration r = slot(2, "00000000", "25.03.24", "22:10:00", "AE", "0C");
        QTest::newRow("REG2 AE alarm at a door")
            << r
            << add(frame(r), {{"EventID", 174},
                              {"TermID", 12},
                              {"TermName", "Kapija"},
                              {"DoorID", "V3"},
                              {"DoorName", "Kapija"},
                              {"EventName", "Alarm na kapiji"},
                              {"EventDescription", "Alarm na kapiji"},
                              {"NonID", true},
                              {"NonIDCode", 174},
                              {"LogActID", "AE"},
                              {"LogActName", "Alarm otvoren"},
                              {"RegType", 1}})
            << params(r, "2024-03-25 22:10:00", 174, 12, "AE", 1)
            << "Alarm otvoren|Alarm na kapiji|2024-03-25 22:10:00"
            << "Alarm.wav";
    }
    {
        // Code 9 is a REG2 event with no configured name and no class, so only the decoded numbers
        // are filled and nothing alerts. pIDHACTHex is "9" with no padding, the text as received.
        const TRegistration r = slot(2, "00000000", "25.03.24", "22:10:00", "9", "0C");
        QTest::newRow("REG2 9: an event without a name or class")
            << r
            << add(frame(r), {{"EventID", 9},
                              {"TermID", 12},
                              {"TermName", "Kapija"},
                              {"NonID", true},
                              {"NonIDCode", 9},
                              {"LogActID", "9"},
                              {"RegType", 1}})
            << params(r, "2024-03-25 22:10:00", 9, 12, "9", 1) << QString() << QString();
    }
    {
        // Format 0 is decoded by neither rule. EventID, TermID and RegType are -1 and pIDHACTHex
        // is null, so the texts "zz" and "x1" raise no error.
        const TRegistration r = slot(0, "12345678", "05.03.24", "14:07:09", "zz", "x1");
        QTest::newRow("another format")
            << r << add(frame(r), {{"EventID", -1}, {"TermID", -1}, {"RegType", -1}})
            << params(r, "2024-03-05 14:07:09", -1, -1, QVariant(), -1) << QString() << QString();
    }
    {
        // Terminal 99 is not in the fixture, so the row has no TermName and the card matches
        // nobody. The Unknown class then alerts with its own name as both title and text.
        const TRegistration r = slot(1, "12345678", "05.03.24", "14:07:09", "1", "99");
        QTest::newRow("unknown terminal: an unknown person")
            << r
            << add(frame(r), {{"EventID", 1},
                              {"TermID", 99},
                              {"NonID", false},
                              {"NonIDCode", 0},
                              {"RegType", 0}})
            << params(r, "2024-03-05 14:07:09", 1, 99, "01", 0)
            << "Nepoznata osoba|Nepoznata osoba|2024-03-05 14:07:09"
            << "Unknown.wav";
    }
    {
        // The card is in force nowhere, yet door V1 and activity DOL are still found from the
        // terminal and event. The person is unknown, so the Unknown class alerts.
        const TRegistration r = slot(1, "999999A6", "21.03.24", "10:00:00", "1", "1");
        QTest::newRow("card in force nowhere: door and activity still found")
            << r
            << add(frame(r), {{"EventID", 1},
                              {"TermID", 1},
                              {"TermName", "Glavni ulaz"},
                              {"DoorID", "V1"},
                              {"DoorName", "Glavna vrata"},
                              {"LogActID", "DOL"},
                              {"LogActName", "Dolazak"},
                              {"NonID", false},
                              {"NonIDCode", 0},
                              {"RegType", 0}})
            << params(r, "2024-03-21 10:00:00", 1, 1, "01", 0)
            << "Nepoznata osoba|Nepoznata osoba|2024-03-21 10:00:00"
            << "Unknown.wav";
    }
    {
        // Blanks around the card are trimmed for the match, kept in the row.
        const TRegistration r = slot(1, " c0ffee01 ", "06.03.24", "12:00:00", "2", "2");
        // " c0ffee01 " matches E003 at terminal 2, although it has blanks around it and is lower
        // case.
        QTest::newRow("10-character card, blanks and case")
            << r
            << add(frame(r), {{"EventID", 2},
                              {"TermID", 2},
                              {"TermName", "Magacin"},
                              {"EmpID", "E003"},
                              {"LastName", QString::fromUtf8("Šćekić")},
                              {"FirstName", QString::fromUtf8("Čedomir")},
                              {"NonID", false},
                              {"NonIDCode", 0},
                              {"RegType", 0}})
            << params(r, "2024-03-06 12:00:00", 2, 2, "02", 0) << QString() << QString();
    }
}

// For each row, one registration must give exactly one listed row, the six bound parameters, at
// most one alert and one sound, and a closed lookup query afterwards.
void TestLiveMonitor::decodingToRowAndParameters()
{
    QFETCH(TRegistration, reg);
    QFETCH(QVariantHash, row);
    QFETCH(QVariantHash, params);
    QFETCH(QString, alert);
    QFETCH(QString, sound);
    // With every alert on, an empty expected alert means the event's class raised none, not that
    // its switch was off.
    setAllAlertsOn();

    m_monitor->process(reg);

    QCOMPARE(m_monitor->adsRegs()->recordCount(), 1);
    QCOMPARE(rowAt(0), row);
    // Only the keys in params are checked, and params always lists all six.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        QCOMPARE(m_monitor->qryReg()->parameter(it.key()), it.value());
    QCOMPARE(m_alert.shown, alert.isEmpty() ? QStringList() : QStringList{alert});
    QCOMPARE(m_player.played, sound.isEmpty() ? QStringList() : QStringList{sound});
    // The lookup dataset is closed once the registration is done, so no result set stays open on
    // the connection.
    QVERIFY(!m_monitor->qryReg()->isOpen());
}

void TestLiveMonitor::otherFormatKeepsHexParameter()
{
    // A REG2 registration first sets pIDHACTHex to "AE" and pRegType to 1.
    m_monitor->process(slot(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"));
    m_monitor->process(slot(0, "12345678", "25.03.24", "22:10:01", "AE", "0C"));
    // The format-0 registration does not replace the hex text, so "AE" stays from the previous
    // registration while pRegType becomes -1.
    QCOMPARE(m_monitor->qryReg()->parameter(QStringLiteral("pIDHACTHex")), QVariant("AE"));
    QCOMPARE(m_monitor->qryReg()->parameter(QStringLiteral("pRegType")), QVariant(-1));
    // The kept text selects no configured name for the other format.
    QVERIFY(m_monitor->adsRegs()->value(1, QStringLiteral("EventName")).isNull());
    // Both registrations are listed, one row each.
    QCOMPARE(m_monitor->adsRegs()->recordCount(), 2);
}

void TestLiveMonitor::traceLines()
{
    QStringList lines;
    // The listener collects every trace line written while the registrations are processed.
    setTraceListener([&](const QString &line) { lines << line; });
    m_monitor->process(slot(1, "12345678", "15.03.24", "16:30:00", "2", "1"));
    m_monitor->process(slot(1, "999999A6", "21.03.24", "10:00:00", "1", "1"));
    // Three lines per registration: the media, then the name as the query returned it and as it
    // was listed. For the unmatched card both name parts are empty, which leaves only the
    // separating blank.
    QCOMPARE(lines, (QStringList{QStringLiteral("Media ads: 12345678"),
                                 QString::fromUtf8("Ime qry: Petrović Ana"),
                                 QString::fromUtf8("Ime ads: Petrović Ana"),
                                 QStringLiteral("Media ads: 999999A6"),
                                 QStringLiteral("Ime qry:  "), QStringLiteral("Ime ads:  ")}));
}

void TestLiveMonitor::longTextsCutToTheirWidth()
{
    // Format 0 with valid date and time pieces, so no decoding error can stop processing before
    // the widths are checked.
    TRegistration r = slot(0, "", "05.03.24", "14:07:09", "1", "1");
    r.mediaId = QString(60, u'7');
    r.remoteComputerName = QString(150, u'P');
    m_monitor->process(r);
    const MemDataset &ads = *m_monitor->adsRegs();
    // The list cuts MediaID from 60 to 50 characters and RemoteComputerName from 150 to 100.
    QCOMPARE(ads.value(0, QStringLiteral("MediaID")).toString(), QString(50, u'7'));
    QCOMPARE(ads.value(0, QStringLiteral("RemoteComputerName")).toString(), QString(100, u'P'));
    // The lookup gets the text as received; its own variables take the first 50 characters.
    QCOMPARE(m_monitor->qryReg()->parameter(QStringLiteral("pMediaID")).toString(), r.mediaId);
}

void TestLiveMonitor::failureEndsOneRegistration_data()
{
    // Each row is one malformed registration and the exact message its Error must carry.
    QTest::addColumn<TRegistration>("reg");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("looked"); // the lookup ran before the failure

    // Adds one named row. The message is read as UTF-8.
    auto row = [](const char *name, const TRegistration &r, const char *message, bool looked) {
        QTest::newRow(name) << r << QString::fromUtf8(message) << looked;
    };
    // Only the last row has looked set: its card text fails as hexadecimal after the lookup
    // already ran and wrote its three trace lines.
    row("REG1 code not decimal", slot(1, "12345678", "05.03.24", "14:07:09", "1A", "1"),
        "'1A' is not a valid integer value", false);
    row("REG1 terminal not decimal", slot(1, "12345678", "05.03.24", "14:07:09", "1", "0C"),
        "'0C' is not a valid integer value", false);
    row("REG2 code not hexadecimal", slot(2, "12345678", "05.03.24", "14:07:09", "8G", "0C"),
        "'8G' is not a valid integer value", false);
    row("REG2 terminal not hexadecimal", slot(2, "12345678", "05.03.24", "14:07:09", "81", "0X"),
        "'0X' is not a valid integer value", false);
    row("empty code", slot(2, "12345678", "05.03.24", "14:07:09", "", "0C"),
        "'' is not a valid integer value", false);
    row("port not a number", slot(1, "12345678", "05.03.24", "14:07:09", "1", "1", "COM1"),
        "'COM1' is not a valid integer value", false);
    // Nine hex digits are more than a 32-bit integer holds, so this fails as an integer, not as a
    // range check.
    row("code beyond the integers", slot(2, "12345678", "05.03.24", "14:07:09", "FFFFFFFFF", "1"),
        "'FFFFFFFFF' is not a valid integer value", false);
    // Date and time need three pieces each. Two pieces are reported against the whole text.
    row("two date pieces", slot(1, "12345678", "05.03", "14:07:09", "1", "1"),
        "'05.03' is not a valid date", false);
    row("two time pieces", slot(1, "12345678", "05.03.24", "14:07", "1", "1"),
        "'14:07' is not a valid time", false);
    // "05..24" has three pieces with an empty middle one, so the integer parse fails before any
    // date check.
    row("empty date piece", slot(1, "12345678", "05..24", "14:07:09", "1", "1"),
        "'' is not a valid integer value", false);
    // 31 February passes the piece parsing but is no calendar date.
    row("31 February", slot(1, "12345678", "31.02.24", "14:07:09", "1", "1"),
        "'31.02.24' is not a valid date", false);
    // Hour 24 is rejected; the day ends at 23:59:59.
    row("hour 24", slot(1, "12345678", "05.03.24", "24:00:00", "1", "1"),
        "'24:00:00' is not a valid time", false);
    row("REG1 event identifier not hexadecimal",
        slot(1, "0000ZZ", "05.03.24", "14:07:09", "15", "1"),
        "'0000ZZ' is not a valid integer value", true);
}

void TestLiveMonitor::failureEndsOneRegistration()
{
    QFETCH(TRegistration, reg);
    QFETCH(QString, message);
    QFETCH(bool, looked);
    setAllAlertsOn();
    DataGrid grid;
    // With a grid attached, the test can check that the update hold on the display is released
    // even when process throws.
    m_monitor->attachView(&grid);
    QStringList lines;
    setTraceListener([&](const QString &line) { lines << line; });

    try {
        m_monitor->process(reg);
        // Reached only if process returned normally, which no row allows.
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), message);
    }
    // The registration stays listed with what the frame gave; the display is live again.
    QCOMPARE(m_monitor->adsRegs()->recordCount(), 1);
    QCOMPARE(m_monitor->adsRegs()->value(0, QStringLiteral("MediaID")), QVariant(reg.mediaId));
    QCOMPARE(m_monitor->adsRegs()->value(0, QStringLiteral("Date")), QVariant(reg.regDate));
    QCOMPARE(m_monitor->adsRegs()->value(0, QStringLiteral("Time")), QVariant(reg.regTime));
    QCOMPARE(m_monitor->adsRegs()->value(0, QStringLiteral("RemoteComputerIP")),
             QVariant("10.0.0.5"));
    // The grid must be updating normally again after the exception, or later rows would never be
    // shown.
    QVERIFY(!grid.isUpdating());
    QVERIFY(!m_monitor->qryReg()->isOpen());
    // Three trace lines when the lookup ran before the failure, none otherwise.
    QCOMPARE(lines.size(), looked ? 3 : 0);
    // No alert is raised for a registration that failed.
    QVERIFY(m_alert.shown.isEmpty());

    // The next one is processed as usual.
    m_monitor->process(slot(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"));
    QCOMPARE(m_monitor->adsRegs()->recordCount(), 2);
    QCOMPARE(m_monitor->adsRegs()->value(1, QStringLiteral("DoorName")), QVariant("Kapija"));
    QCOMPARE(m_alert.shown.size(), 1);
    QCOMPARE(m_monitor->adsRegs()->currentRow(), 1);
}

void TestLiveMonitor::closedDatabaseStillLists()
{
    setAllAlertsOn();
    // This first registration runs while the connection is open, so the lookup has already worked
    // once before the connection is closed.
    m_monitor->process(slot(1, "12345678", "15.03.24", "16:30:00", "2", "1")); // prepared
    m_conn->close();
    QVERIFY(!m_conn->isOpen());

    // The frame's fields are listed, the error is raised; a controller alarm still alerts (its
    // class needs no lookup), a card read does not (nobody can tell whose card it is).
    for (const TRegistration &r : {slot(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"),
                                   slot(1, "12345678", "15.03.24", "16:31:00", "2", "1")}) {
        // Each call throws, but its row is still listed.
        QVERIFY_THROWS_EXCEPTION(Error, m_monitor->process(r));
    }
    // The row from before the close plus the two failed ones.
    QCOMPARE(m_monitor->adsRegs()->recordCount(), 3);
    const QVariantHash alarm = rowAt(1);
    QCOMPARE(alarm.value("LogActName"), QVariant("Alarm otvoren"));
    QCOMPARE(alarm.value("NonIDCode"), QVariant(174));
    // 174 and 12 are decoded from "AE" and "0C" without the database, so they are filled while the
    // names are not.
    QCOMPARE(alarm.value("TermID"), QVariant(12));
    // The terminal and door names come only from the lookup, so they are missing.
    QVERIFY(!alarm.contains("TermName") && !alarm.contains("DoorName"));
    QCOMPARE(rowAt(2).value("NonID"), QVariant(false));
    QVERIFY(!rowAt(2).contains("EmpID"));
    // The alert text is empty because the event name also comes from the lookup. The card read
    // gave no alert.
    QCOMPARE(m_alert.shown, QStringList{"Alarm otvoren||2024-03-25 22:10:00"});

    // Opened again (as "Baza podataka..." does), the lookup works.
    m_conn->open();
    // After reopening, the same monitor finds the door and the person again.
    m_monitor->process(slot(1, "12345678", "15.03.24", "16:32:00", "2", "1"));
    QCOMPARE(rowAt(3).value("DoorName"), QVariant("Glavna vrata"));
    QCOMPARE(rowAt(3).value("EmpID"), QVariant("E001"));

    // And on another connection object altogether.
    auto other = std::make_unique<TADOConnectionMSSQL>();
    other->setConnectionString(m_conn->ConnectionString());
    other->open();
    TADOConnectionMSSQL *current = other.get();
    // current is captured by reference, so assigning to it below changes what the provider
    // returns. The monitor is local and is destroyed before current.
    LiveMonitor monitor(*m_settings, *m_styles, m_player, m_alert, [&] { return current; });
    monitor.process(slot(1, "12345678", "15.03.24", "16:33:00", "2", "1"));
    current = m_conn.get();
    // The first connection is destroyed after the switch. The next call must use the provider's
    // new answer, not the connection it used before.
    other.reset();
    monitor.process(slot(1, "12345678", "15.03.24", "16:34:00", "2", "1"));
    // Row 1 of this monitor's own list, looked up on m_conn.
    QCOMPARE(monitor.adsRegs()->value(1, QStringLiteral("EmpID")), QVariant("E001"));
}

void TestLiveMonitor::trimming_data()
{
    // One limit per registration, written just before that registration is processed.
    QTest::addColumn<QList<int>>("limits"); // MaxListItems at each registration
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("oldest"); // MediaID of the first row kept

    // Four registrations with limit 3: the first, 00000001, is dropped, so 00000002 becomes the
    // oldest.
    QTest::newRow("3 of A B C D") << QList<int>(4, 3) << 3 << "00000002";
    QList<int> cut(300, 300);
    cut << 10;
    // 300 rows fit under limit 300. The 301st is processed with limit 10, which leaves rows
    // 00000292 to 00000301.
    QTest::newRow("300 listed, then 10") << cut << 10 << "00000292";
    // Limit 1 keeps only the newest of three.
    QTest::newRow("1 keeps the newest") << QList<int>(3, 1) << 1 << "00000003";
    // A stored 0 still keeps the newest row: one row, not an empty list.
    QTest::newRow("0 stored keeps the newest") << QList<int>(2, 0) << 1 << "00000002";
}

void TestLiveMonitor::trimming()
{
    QFETCH(QList<int>, limits);
    QFETCH(int, kept);
    QFETCH(QString, oldest);
    DataGrid grid;
    m_monitor->attachView(&grid);
    for (int i = 0; i < limits.size(); ++i) {
        m_settings->writeValue(storedvalues::MaxListItems, limits[i]);
        // Card number i + 1 padded to eight digits, for example i = 0 gives "00000001", so the
        // kept rows can be named.
        const QByteArray card = QByteArray::number(i + 1).rightJustified(8, '0');
        m_monitor->process(slot(1, card.constData(), "15.03.24", "16:30:00", "2", "1"));
    }
    const MemDataset &ads = *m_monitor->adsRegs();
    QCOMPARE(ads.recordCount(), kept);
    QCOMPARE(ads.value(0, QStringLiteral("MediaID")).toString(), oldest);
    // The newest card is the number of the last registration, for example 301 gives "00000301".
    const QString newest = QStringLiteral("%1").arg(limits.size(), 8, 10, QLatin1Char('0'));
    QCOMPARE(ads.value(kept - 1, QStringLiteral("MediaID")).toString(), newest);
    // The newest row is also the current one.
    QCOMPARE(ads.currentRow(), kept - 1);
    // The grid shows exactly the rows kept in the list.
    QCOMPARE(grid.displayedRowCount(), kept);
    // Hidden behind the report, the grid is focused on the newest row once it is shown.
    grid.show();
    // The focus is only checked once the grid is shown, so the test waits for it.
    QTRY_COMPARE(grid.focusedSourceRow(), kept - 1);
}

void TestLiveMonitor::oneRepaintPerRegistration()
{
    setAllAlertsOn();
    DataGrid grid;
    m_monitor->attachView(&grid);
    m_alert.grid = &grid;
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    int paints = 0;
    // Counts paint events on the grid's viewport. Returning false lets each paint go through.
    struct PaintCounter : QObject
    {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    grid.view()->viewport()->installEventFilter(&counter);
    // Limit 3 with four registrations, so the last one also drops a row, and it must still cause
    // just one repaint.
    m_settings->writeValue(storedvalues::MaxListItems, 3);
    for (const char *code : {"AE", "AF", "8A", "80"}) {
        // Runs any paints left over from the previous step before counting starts.
        QCoreApplication::processEvents();
        paints = 0;
        m_monitor->process(slot(2, "00000000", "25.03.24", "22:10:00", code, "0C"));
        // Waits for the repaint, then runs the event loop again so a second paint would be
        // counted.
        QTRY_VERIFY(paints >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(paints, 1);
    }
    // Each alert came while the row was still being built, with the display held back.
    QCOMPARE(m_alert.heldBack, (QList<bool>{true, true, true, true}));
    // After four rows with limit 3 the newest is at row 2, and the grid focuses it.
    QCOMPARE(grid.focusedSourceRow(), 2);
}

void TestLiveMonitor::liveColoursThroughTheGrid()
{
    DataGrid grid;
    m_monitor->attachView(&grid);
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    struct Case
    {
        TRegistration reg;
        // The class whose colour the row should show. An empty value means the plain base colour
        // of the view.
        std::optional<EventClass> colour;
    };
    const QList<Case> cases{
        {slot(1, "000000A7", "12.03.24", "12:00:00", "15", "1"), EventClass::DirCmd},
        {slot(1, "000000B0", "12.03.24", "12:00:00", "15", "1"), std::nullopt},
        {slot(2, "00000000", "25.03.24", "22:10:00", "AF", "0C"), EventClass::Alarm},
        {slot(2, "00000000", "25.03.24", "22:10:00", "94", "0C"), EventClass::CoverOpen},
        {slot(1, "999999A6", "21.03.24", "10:00:00", "1", "1"), EventClass::Unknown},
        {slot(1, "12345678", "15.03.24", "16:30:00", "2", "1"), std::nullopt},
        {slot(0, "12345678", "15.03.24", "16:30:00", "2", "1"), EventClass::Unknown},
        // The newest row is the focused one; it is not sampled.
        {slot(1, "12345678", "15.03.24", "16:30:00", "2", "1"), std::nullopt},
    };
    for (const Case &c : cases)
        m_monitor->process(c.reg);
    // Lets the grid paint every row before the viewport is grabbed.
    QCoreApplication::processEvents();
    const QImage image = grid.view()->viewport()->grab().toImage();
    const QColor plain = grid.view()->palette().color(QPalette::Base);
    // row + 1 < size leaves out the last row, which is focused and painted with the selection
    // colours.
    for (int row = 0; row + 1 < cases.size(); ++row) {
        const QModelIndex index =
            grid.view()->model()->index(row, grid.columnIndex(QStringLiteral("vwRegsDate")));
        const QRect rect = grid.view()->visualRect(index);
        QVERIFY(rect.isValid());
        // Far right of the date column, clear of its short text.
        const QColor seen = image.pixelColor(rect.right() - 2, rect.center().y());
        const QColor expected =
            cases[row].colour ? *m_styles->classColour(*cases[row].colour) : plain;
        QVERIFY2(seen == expected, qPrintable(QStringLiteral("row %1: %2 instead of %3")
                                                  .arg(row)
                                                  .arg(seen.name(), expected.name())));
    }
}

void TestLiveMonitor::alertWindowTexts()
{
    // The real alert window is the sink here, so the test reads its labels instead of a recorded
    // text.
    TfAlert window(m_store.get());
    LiveMonitor monitor(*m_settings, *m_styles, m_player, window, [this] { return m_conn.get(); });
    // Only the Alarm class gets a sound file. Unknown is switched on without one.
    m_settings->writeValue(storedvalues::alertSwitchValue(QStringLiteral("Alarm")), true);
    m_settings->writeValue(storedvalues::soundFileValue(QStringLiteral("Alarm")),
                           QStringLiteral("/usr/share/sounds/alarm.wav"));
    m_settings->writeValue(storedvalues::alertSwitchValue(QStringLiteral("Unknown")), true);

    monitor.process(slot(2, "00000000", "05.03.24", "14:07:09", "AE", "0C"));
    QVERIFY(window.isVisible());
    // The top label shows the date as dd.MM.yyyy. with a dot after the year, then the time and the
    // title after " - ". The client label shows the event name.
    QCOMPARE(window.lblTop()->text(), QStringLiteral("05.03.2024. 14:07:09 - Alarm otvoren"));
    QCOMPARE(window.lblClient()->text(), QStringLiteral("Alarm na kapiji"));
    QCOMPARE(m_player.played, QStringList{"/usr/share/sounds/alarm.wav"});

    monitor.process(slot(1, "999999A6", "21.03.24", "10:00:00", "1", "1"));
    QCOMPARE(window.lblTop()->text(), QStringLiteral("21.03.2024. 10:00:00 - Nepoznata osoba"));
    QCOMPARE(window.lblClient()->text(), QStringLiteral("Nepoznata osoba"));
    // The unknown person still opens the window but plays nothing, because the Unknown class has
    // no sound file.
    QCOMPARE(m_player.played.size(), 1); // no sound file for an unknown person
}

void TestLiveMonitor::lookupSearchesAnIndexForEveryJoin()
{
    // The monitor's own connection, the SQLite fixture with its indexes.
    QSqlDatabase db = m_conn->database();
    QSqlQuery query(db);
    // EXPLAIN QUERY PLAN placed before the lookup text makes SQLite return the plan steps instead
    // of rows. The bound values are those of the REG1 card "12345678" at terminal 1.
    QVERIFY(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") +
                          sqlText(QStringLiteral("sqlite"), QStringLiteral("lookup"))));
    query.bindValue(QStringLiteral(":pMediaID"), QStringLiteral("12345678"));
    query.bindValue(QStringLiteral(":pDateTime"), QStringLiteral("2024-03-15 16:30:00"));
    query.bindValue(QStringLiteral(":pIDHACT"), 2);
    query.bindValue(QStringLiteral(":pTermID"), 1);
    query.bindValue(QStringLiteral(":pIDHACTHex"), QStringLiteral("02"));
    query.bindValue(QStringLiteral(":pRegType"), 0);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    const QStringList plan = fixtures::queryPlanSteps(query);
    // Each text must appear among the plan steps: every joined table is reached through a key or
    // an index, not a full scan.
    const QStringList searched{
        QStringLiteral("Terminal USING INTEGER PRIMARY KEY"),
        QStringLiteral("tblDoorsDet USING INDEX ixDoorsDetInForce"),
        QStringLiteral("inForce USING INDEX ixDoorsDetInForce"),
        QStringLiteral("tblDoorsDetTime USING INDEX ixDoorsDetTimeFKUID"),
        QStringLiteral("tblDoors USING INDEX"),
        QStringLiteral("LogickaAktivnost USING INDEX"),
        QStringLiteral("tblNonIDEvents USING INDEX"),
        QStringLiteral("tblNonIDEvents2 USING INDEX"),
        QStringLiteral("activeMedia USING INDEX ixMediaIDMatch"),
        QStringLiteral("holder USING COVERING INDEX"),
        QStringLiteral("activeHolder USING INDEX"),
    };
    // An empty fault means the plan passed. Otherwise the fault and the whole plan are printed.
    const QString fault = fixtures::planFault(plan, searched);
    QVERIFY2(fault.isEmpty(), qPrintable(fault + u'\n' + plan.join(u'\n')));
}

void TestLiveMonitor::decodingRules()
{
    using namespace decoding;
    // hexadecimal reads "000000A6" as 166 and accepts lower case, so "8a" gives 138.
    QCOMPARE(hexadecimal(QStringLiteral("000000A6")), 166);
    QCOMPARE(hexadecimal(QStringLiteral("8a")), 138);
    // hexText pads to at least two digits, so 15 gives "0F", and does not cut longer values, so
    // 4096 gives "1000".
    QCOMPARE(hexText(15), QStringLiteral("0F"));
    QCOMPARE(hexText(138), QStringLiteral("8A"));
    QCOMPARE(hexText(4096), QStringLiteral("1000"));
    // decimal accepts a sign but not a leading blank. 2147483648 is one more than the largest
    // 32-bit int and is rejected.
    QCOMPARE(decimal(QStringLiteral("-1")), -1);
    QVERIFY_THROWS_EXCEPTION(Error, decimal(QStringLiteral(" 1")));
    QVERIFY_THROWS_EXCEPTION(Error, decimal(QStringLiteral("2147483648")));
    // These codes count as REG2 events, and the next list does not. The two lists fix the
    // boundary, including lower case and empty text.
    for (const char *event : {"80", "8A", "FF", "9", "a0", "800"})
        QVERIFY2(isReg2Event(QString::fromLatin1(event)), event);
    for (const char *card : {"7F", "0F", "", "8", "7FFF"})
        QVERIFY2(!isReg2Event(QString::fromLatin1(card)), card);
    const QDateTime when =
        eventDateTime(QStringLiteral("05.03.24.9"), QStringLiteral("14:07:09:5"));
    QCOMPARE(eventDateTimeText(when), QStringLiteral("2024-03-05 14:07:09"));
    // Single-digit pieces are accepted and a two-digit year counts from 2000, so "1.1.0" gives
    // 2000-01-01.
    QCOMPARE(eventDateTimeText(eventDateTime(QStringLiteral("1.1.0"), QStringLiteral("0:0:0"))),
             QStringLiteral("2000-01-01 00:00:00"));
    // 2023 is not a leap year, so 29 February is rejected.
    QVERIFY_THROWS_EXCEPTION(Error,
                             eventDateTime(QStringLiteral("29.02.23"), QStringLiteral("1:1:1")));
}

void TestLiveMonitor::oneValueToTheListAndTheAlarm()
{
    setAllAlertsOn();
    // The spy captures each LiveEvent the monitor emits, once per registration.
    QSignalSpy listed(m_monitor.get(), &LiveMonitor::eventListed);
    m_monitor->process(slot(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"));
    QCOMPARE(listed.size(), 1);
    const LiveEvent event = listed[0][0].value<LiveEvent>();
    // The row is the value as listed, and the alarm carries what the lookup found.
    QCOMPARE(fieldsOf(liveListRow(event)), rowAt(0));
    QCOMPARE(event.eventClass(), EventClass::Alarm);
    QCOMPARE(m_alert.alarms.size(), 1);
    const Alarm &alarm = m_alert.alarms[0];
    QCOMPARE(alarm.eventClass, QStringLiteral("Alarm"));
    QCOMPARE(alarm.priority, 1);
    // The alarm carries the decoded code 174 from "AE" and terminal 12 from "0C". The names and
    // door come from the lookup.
    QCOMPARE(alarm.eventCode, 174);
    QVERIFY(!alarm.closesPair);
    QCOMPARE(alarm.termId, 12);
    QCOMPARE(alarm.termName, QStringLiteral("Kapija"));
    QCOMPARE(alarm.doorIdText, QStringLiteral("V3"));
    QCOMPARE(alarm.doorName, QStringLiteral("Kapija"));
    QCOMPARE(alarm.mediaId, QStringLiteral("00000000"));
    // source is the remote computer's IP from the frame.
    QCOMPARE(alarm.source, QStringLiteral("10.0.0.5"));

    // A failing stage still lists what came before it, and says so in the value.
    try {
        // Terminal 1 is decoded before the date, so it reaches the listed value before the invalid
        // date stops processing.
        m_monitor->process(slot(1, "12345678", "31.02.24", "14:07:09", "1", "1"));
        QFAIL("no error");
    } catch (const Error &) {
    }
    QCOMPARE(listed.size(), 2);
    const LiveEvent failed = listed[1][0].value<LiveEvent>();
    // The value records the decoding error and has no classification, so no alert can come from
    // it.
    QCOMPARE(failed.decodeError, QStringLiteral("'31.02.24' is not a valid date"));
    QVERIFY(!failed.classification);
    QCOMPARE(fieldsOf(liveListRow(failed)), rowAt(1));
    // TermID is filled and later stages are not, which shows the stages before the failure still
    // ran.
    QCOMPARE(rowAt(1).value("TermID"), QVariant(1)); // read before the date
}

void TestLiveMonitor::mainWindowKeepsTheList()
{
    // The connection and port are stored before the window is built, so its first show reads them.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("ConnectionString"),
                      RegValue::string(QStringLiteral("Provider=SQLite;Data Source=") + m_fixture));
    // A free port: the default 1972 belongs to whichever test or program takes it first.
    m_store->setValue(QStringLiteral("fTarnwick"), QStringLiteral("LocalIPPort"),
                      RegValue::number(quint32(intaketest::freePort())));
    QStringList boxes;
    // Every message box text is collected instead of shown. The test expects none at the end.
    MessageBoxes::setInterceptor([&](const QString &, const QString &text, int) { boxes << text; });
    QString language = QStringLiteral("sr");
    {
        // The inner scope destroys the window before the interceptor is removed, so any box raised
        // while it closes is still collected.
        TfTarnwick w(m_store.get(), &language, fixtures::recordingServices());
        QSignalSpy done(&w, &TfTarnwick::firstShowDone);
        w.showFirstTime();
        // Waits until the first show has finished.
        QVERIFY(done.wait());
        auto *grid = w.findChild<DataGrid *>(QStringLiteral("gridRegs"));
        QVERIFY(grid && w.liveMonitor());
        // The grid and the main window show the monitor's own list, not a copy.
        QCOMPARE(grid->model(), w.liveMonitor()->adsRegs());
        QCOMPARE(w.liveList(), w.liveMonitor()->adsRegs());
        QVERIFY(grid->isVisible()); // the live view is the first start's view

        w.liveMonitor()->process(slot(1, "12345678", "15.03.24", "16:30:00", "2", "1"));
        w.liveMonitor()->process(slot(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"));
        QCOMPARE(grid->displayedRowCount(), 2);
        // The grid's own column names carry the "vwRegs" prefix.
        QCOMPARE(grid->value(0, QStringLiteral("vwRegsDoorName")), QVariant("Glavna vrata"));

        // "Izvoz u Excel..." of the live grid writes the live list.
        const QString path = m_dir.filePath(QStringLiteral("live.xls"));
        // The next save dialog returns this path without asking anyone.
        FileDialogs::answerNextSave(path);
        auto *exportLive = w.findChild<QAction *>(QStringLiteral("IzvozuExcel2"));
        QVERIFY(exportLive);
        exportLive->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The export holds both rows, the door name from the card and the event name from the
        // alarm.
        QVERIFY(bytes.contains("Glavna vrata"));
        QVERIFY(bytes.contains("Alarm na kapiji"));
        w.close();
    }
    MessageBoxes::setInterceptor({});
    QCOMPARE(boxes, QStringList());
}

namespace {

// The first row of the lookup text of the dialect, as texts (an empty text for null); nothing
// when there is no row.
QStringList lookupFirstRow(QSqlDatabase &db, const QString &dialect, const QueryDataset &bound)
{
    // Forward-only is enough, because only the first row is read.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // sqlText gives the lookup text of the dialect. A failing prepare or exec becomes an Error
    // carrying the database's message.
    if (!query.prepare(sqlText(dialect, QStringLiteral("lookup"))))
        throw Error(QStringLiteral("prepare: ") + query.lastError().text());
    // The six values the monitor bound to its own query are read from bound, so both dialects run
    // with identical inputs.
    for (const char *name :
         {"pMediaID", "pDateTime", "pIDHACT", "pTermID", "pIDHACTHex", "pRegType"}) {
        const QString p = QString::fromLatin1(name);
        // Named placeholders take a leading colon.
        query.bindValue(u':' + p, bound.parameter(p));
    }
    if (!query.exec())
        throw Error(QStringLiteral("exec: ") + query.lastError().text());
    QStringList row;
    if (query.next()) {
        // Only the first nine columns are read, each as text, so a null and an empty text compare
        // equal.
        for (int i = 0; i < 9; ++i)
            row << query.value(i).toString();
    }
    // An empty list when the lookup returned no row, which also compares equal across dialects.
    return row;
}

} // namespace

void TestLiveMonitor::sqlServerGivesTheSameRows_data()
{
    // The login language sets the session's date format: under a dmy language the registration
    // time must still be read as year, month, day (5 March, not 3 May; the 15th is no month).
    QTest::addColumn<QString>("language");
    // The row name gives the date order each login language sets.
    QTest::newRow("us_english, mdy") << QStringLiteral("us_english");
    QTest::newRow("British, dmy") << QStringLiteral("British");
    QTest::newRow("Deutsch, dmy") << QStringLiteral("Deutsch");
}

void TestLiveMonitor::sqlServerGivesTheSameRows()
{
    QFETCH(QString, language);
    // An ODBC connection string for a scratch SQL Server database. Without it the test is skipped,
    // not failed.
    const QString connection = qEnvironmentVariable("TARNWICK_TEST_MSSQL");
    if (connection.isEmpty())
        QSKIP("TARNWICK_TEST_MSSQL is not set (an ODBC connection string of a scratch SQL Server "
              "database): the T-SQL lookup text was not run");
    {
        // createSqlServer builds the same report data on the server and returns the handle.
        QSqlDatabase db = ReportFixture::createSqlServer(connection);
        QSqlQuery q(db);
        // SET LANGUAGE changes the session's date format. The lookup must still find the same
        // rows.
        QVERIFY2(q.exec(QStringLiteral("SET LANGUAGE ") + language),
                 qPrintable(q.lastError().text()));
        // The same two configured names that initTestCase adds to the SQLite file.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tblNonIDEvents2 (TermID, EventID, EventName) "
                                      "VALUES (12, '8A', 'Izlazni taster kapije')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tblNonIDEvents (TermID, EventID, EventName) "
                                      "VALUES (1, 'AE', 'Otključavanje sa pulta')")));
        // The SQLite side is the monitor's own connection.
        QSqlDatabase lite = m_conn->database();
        // Cards from the earlier rows plus others, such as a 12-character media text, a second
        // card and terminal 99, each compared on both servers.
        const QList<TRegistration> regs{
            slot(1, "000000A6", "05.03.24", "14:07:09", "15", "1"),
            slot(1, "12345678", "15.03.24", "16:30:00", "2", "1"),
            slot(1, "12345678", "05.03.24", "08:00:00", "1", "1"),
            slot(2, "12345678", "26.03.24", "08:05:00", "7F", "0C"),
            slot(2, "00000000", "25.03.24", "22:10:00", "8A", "0C"),
            slot(2, "00000000", "25.03.24", "22:10:00", "ae", "0C"),
            slot(1, " c0ffee01 ", "06.03.24", "12:00:00", "2", "2"),
            slot(1, "XX87654321YY", "20.03.24", "09:15:00", "1", "1"),
            slot(1, "87654321", "20.03.24", "09:15:00", "1", "1"),
            slot(0, "12345678", "05.03.24", "14:07:09", "1", "1"),
            slot(1, "12345678", "05.03.24", "14:07:09", "1", "99"),
        };
        for (const TRegistration &r : regs) {
            // process binds the six parameters into qryReg. Both lookup texts then run on those
            // same values.
            m_monitor->process(r);
            const QueryDataset &bound = *m_monitor->qryReg();
            QCOMPARE(lookupFirstRow(db, QStringLiteral("mssql"), bound),
                     lookupFirstRow(lite, QStringLiteral("sqlite"), bound));
        }
        // Closed inside the block, where the handles are still alive.
        db.close();
    }
    // Runs after the block, once db and q are gone, so removing the "mssql" connection raises no
    // warning about handles still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("mssql"));
}

// Builds the application object the widget tests need and runs each private slot with init and
// cleanup around it.
QTEST_MAIN(TestLiveMonitor)
#include "tst_LiveMonitor.moc"
