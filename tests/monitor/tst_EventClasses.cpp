/*
 * Checks how controller and card events are named, sorted into event classes, coloured and turned
 * into alarms. A table of codes 127 to 178 for both message formats feeds one data row per code.
 * Each row compares the name lookup, the sound-and-alert class, and the colour classes computed
 * from a live row and from a report row. Further tests pin the setting names tied to each class
 * and the default row colours, and check how Styles stores a colour and signals a change. They
 * then follow a TRegistration through decodeRegistration, classifyEvent and alarmOf, in that
 * order. The last test checks that AlarmSinks passes an alarm to its sinks in the order they were
 * added, skipping a sink that was destroyed or removed.
 */
#include "monitor/AlarmSinks.h"
#include "monitor/EventClass.h"
#include "monitor/EventDecoding.h"
#include "monitor/EventReaction.h"
#include "monitor/NonIDEventNames.h"
#include "monitor/RowColourRules.h"
#include "monitor/Styles.h"
#include "platform/core/Error.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

using namespace tarnwick;

// These declarations let the three types serve as QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(tarnwick::EventClass)
Q_DECLARE_METATYPE(tarnwick::MessageFormat)
Q_DECLARE_METATYPE(tarnwick::TRegistration)

namespace tarnwick {
// QtTest calls this overload to print EventClass values in failed comparisons. The text is copied
// with qstrdup because QtTest frees the returned string with delete[].
char *toString(EventClass cls)
{
    return qstrdup(eventClassName(cls).toLatin1().constData());
}
} // namespace tarnwick

namespace {

using C = EventClass;

// One code of one format as the table lists it. An empty name marks a code with no name, and None
// means no class.
struct CodeRow
{
    int format; // 1 REG1, 2 REG2
    int code;
    const char *name;
    // The three classes can differ for the same code. For example, REG1 166 to 169 have no sound
    // class but are coloured as direct commands, while REG1 174 to 177 have a sound class but no
    // colour in either list.
    EventClass sound;
    EventClass liveColour;
    EventClass reportColour;
};

// Every code from 127 to 178 of both formats: the event's name, its sound-and-alert class and the
// colour class of its row in the live list and in the report.
const CodeRow codeRows[] = {
    {1, 127, "", C::None, C::None, C::None},
    {1, 128, "Senzor1 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 129, "Senzor1 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 130, "Senzor2 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 131, "Senzor2 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 132, "Senzor3 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 133, "Senzor3 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 134, "Senzor4 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 135, "Senzor4 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {1, 136, "Egres1 otvoren", C::Egress, C::Egress, C::Egress},
    {1, 137, "Egres1 zatvoren", C::Egress, C::Egress, C::Egress},
    {1, 138, "Egres2 otvoren", C::Egress, C::Egress, C::Egress},
    {1, 139, "Egres2 zatvoren", C::Egress, C::Egress, C::Egress},
    {1, 140, "Egres3 otvoren", C::Egress, C::Egress, C::Egress},
    {1, 141, "Egres3 zatvoren", C::Egress, C::Egress, C::Egress},
    {1, 142, "Egres4 otvoren", C::Egress, C::Egress, C::Egress},
    {1, 143, "Egres4 zatvoren", C::Egress, C::Egress, C::Egress},
    {1, 144, "Nestanak napona 1", C::VoltageFail, C::VoltageFail, C::VoltageFail},
    {1, 145, "Dolazak napona 1", C::VoltageOK, C::VoltageOK, C::VoltageOK},
    {1, 146, "Nestanak napona 2", C::VoltageFail, C::VoltageFail, C::VoltageFail},
    {1, 147, "Dolazak napona 2", C::VoltageOK, C::VoltageOK, C::VoltageOK},
    {1, 148, "Otvorena kutija", C::CoverOpen, C::CoverOpen, C::CoverOpen},
    {1, 149, "Zatvorena kutija", C::CoverOpen, C::CoverOpen, C::CoverOpen},
    {1, 150, "Nasilan ulazak 1", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {1, 151, "Nasilan ulazak 2", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {1, 152, "Nasilan ulazak 3", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {1, 153, "Nasilan ulazak 4", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {1, 154, "Predugo otvorena vrata 1", C::DOTL, C::DOTL, C::DOTL},
    {1, 155, "Predugo otvorena vrata 2", C::DOTL, C::DOTL, C::DOTL},
    {1, 156, "Predugo otvorena vrata 3", C::DOTL, C::DOTL, C::DOTL},
    {1, 157, "Predugo otvorena vrata 4", C::DOTL, C::DOTL, C::DOTL},
    {1, 158, "Vremenski događaj 1", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 159, "Vremenski događaj 2", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 160, "Vremenski događaj 3", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 161, "Vremenski događaj 4", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 162, "Vremenski događaj 5", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 163, "Vremenski događaj 6", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 164, "Vremenski događaj 7", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 165, "Vremenski događaj 8", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {1, 166, "Slučajan događaj 1", C::None, C::DirCmd, C::DirCmd},
    {1, 167, "Slučajan događaj 2", C::None, C::DirCmd, C::DirCmd},
    {1, 168, "Slučajan događaj 3", C::None, C::DirCmd, C::DirCmd},
    {1, 169, "Slučajan događaj 4", C::None, C::DirCmd, C::DirCmd},
    {1, 170, "Direktna komanda 1", C::DirCmd, C::DirCmd, C::DirCmd},
    {1, 171, "Direktna komanda 2", C::DirCmd, C::DirCmd, C::DirCmd},
    {1, 172, "Direktna komanda 3", C::DirCmd, C::DirCmd, C::DirCmd},
    {1, 173, "Direktna komanda 4", C::DirCmd, C::DirCmd, C::DirCmd},
    {1, 174, "Direktna komanda 5", C::DirCmd, C::None, C::None},
    {1, 175, "Direktna komanda 6", C::DirCmd, C::None, C::None},
    {1, 176, "Direktna komanda 7", C::DirCmd, C::None, C::None},
    {1, 177, "Direktna komanda 8", C::DirCmd, C::None, C::None},
    {1, 178, "", C::None, C::None, C::None},
    {2, 127, "", C::None, C::None, C::None},
    {2, 128, "Senzor1 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 129, "Senzor1 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 130, "Senzor2 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 131, "Senzor2 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 132, "Senzor3 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 133, "Senzor3 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 134, "Senzor4 otvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 135, "Senzor4 zatvoren", C::Sensor, C::Sensor, C::Sensor},
    {2, 136, "Egres1 otvoren", C::Egress, C::Egress, C::Egress},
    {2, 137, "Egres1 zatvoren", C::Egress, C::Egress, C::Egress},
    {2, 138, "Egres2 otvoren", C::Egress, C::Egress, C::Egress},
    {2, 139, "Egres2 zatvoren", C::Egress, C::Egress, C::Egress},
    {2, 140, "Egres3 otvoren", C::Egress, C::Egress, C::Egress},
    {2, 141, "Egres3 zatvoren", C::Egress, C::Egress, C::Egress},
    {2, 142, "Egres4 otvoren", C::Egress, C::Egress, C::Egress},
    {2, 143, "Egres4 zatvoren", C::Egress, C::Egress, C::Egress},
    {2, 144, "Nestanak napona 1", C::VoltageFail, C::VoltageFail, C::VoltageFail},
    {2, 145, "Dolazak napona 1", C::VoltageOK, C::VoltageOK, C::VoltageOK},
    {2, 146, "Nestanak napona 2", C::VoltageFail, C::VoltageFail, C::VoltageFail},
    {2, 147, "Dolazak napona 2", C::VoltageOK, C::VoltageOK, C::VoltageOK},
    {2, 148, "Otvorena kutija", C::CoverOpen, C::CoverOpen, C::CoverOpen},
    {2, 149, "Zatvorena kutija", C::CoverOpen, C::CoverOpen, C::CoverOpen},
    {2, 150, "Nasilan ulazak 1", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {2, 151, "Nasilan ulazak 2", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {2, 152, "Nasilan ulazak 3", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {2, 153, "Nasilan ulazak 4", C::ForcedEntry, C::ForcedEntry, C::ForcedEntry},
    {2, 154, "Predugo otvorena vrata 1", C::DOTL, C::DOTL, C::DOTL},
    {2, 155, "Predugo otvorena vrata 2", C::DOTL, C::DOTL, C::DOTL},
    {2, 156, "Predugo otvorena vrata 3", C::DOTL, C::DOTL, C::DOTL},
    {2, 157, "Predugo otvorena vrata 4", C::DOTL, C::DOTL, C::DOTL},
    {2, 158, "Vremenski događaj 1", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 159, "Vremenski događaj 2", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 160, "Vremenski događaj 3", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 161, "Vremenski događaj 4", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 162, "Vremenski događaj 5", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 163, "Vremenski događaj 6", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 164, "Vremenski događaj 7", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 165, "Vremenski događaj 8", C::TimeEvent, C::TimeEvent, C::TimeEvent},
    {2, 166, "Direktna komanda 1", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 167, "Direktna komanda 2", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 168, "Direktna komanda 3", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 169, "Direktna komanda 4", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 170, "Direktna komanda 5", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 171, "Direktna komanda 6", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 172, "Direktna komanda 7", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 173, "Direktna komanda 8", C::DirCmd, C::DirCmd, C::DirCmd},
    {2, 174, "Alarm otvoren", C::Alarm, C::Alarm, C::Alarm},
    {2, 175, "Alarm zatvoren", C::Alarm, C::Alarm, C::Alarm},
    {2, 176, "", C::None, C::None, C::None},
    {2, 177, "", C::None, C::None, C::None},
    {2, 178, "", C::None, C::None, C::None},
};

} // namespace

// Each _data slot fills the rows for the test slot of the same name, which QtTest then runs once
// per row.
class TestEventClasses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codeTable_data();
    void codeTable();
    void otherFormatHasNoNameOrClass();
    void classNames_data();
    void classNames();
    void identification_data();
    void identification();
    void liveRowSpecialRows_data();
    void liveRowSpecialRows();
    void reportRowSpecialRows_data();
    void reportRowSpecialRows();
    void hexEventCode_data();
    void hexEventCode();
    void styleDefaults_data();
    void styleDefaults();
    void classStyleLookup();
    void colourChanges();
    void storedStyles();
    void decodeStage_data();
    void decodeStage();
    void classifyStage_data();
    void classifyStage();
    void alarmOfAClassifiedEvent_data();
    void alarmOfAClassifiedEvent();
    void alarmPriorities();
    void alarmSinks();
};

// Turns each table entry into a data row tagged like "REG2 174", mapping the format number 1 or 2
// to the enum.
void TestEventClasses::codeTable_data()
{
    QTest::addColumn<MessageFormat>("format");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<EventClass>("sound");
    QTest::addColumn<EventClass>("liveColour");
    QTest::addColumn<EventClass>("reportColour");
    for (const CodeRow &r : codeRows) {
        const MessageFormat format = r.format == 1 ? MessageFormat::Reg1 : MessageFormat::Reg2;
        QTest::addRow("REG%d %d", r.format, r.code) << format << r.code << QString::fromUtf8(r.name)
                                                    << r.sound << r.liveColour << r.reportColour;
    }
}

void TestEventClasses::codeTable()
{
    QFETCH(MessageFormat, format);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(EventClass, sound);
    QFETCH(EventClass, liveColour);
    QFETCH(EventClass, reportColour);

    // The name lookup must match the table for every code, including the empty names of 127, 178
    // and REG2 176 to 178.
    QCOMPARE(nonIdEventName(format, code), name);
    if (!name.isEmpty()) {
        // NonIDEventNames lists the REG1 names for 128 to 177 at indices 0 to 49, followed by the
        // REG2 names. For example, REG2 174 sits at 50 + 174 - 128 = 96.
        const int index = (format == MessageFormat::Reg1 ? 0 : 50) + code - 128;
        QCOMPARE(NonIDEventNames().at(index), name);
    }
    QCOMPARE(soundAlertClass(format, code), sound);

    // A row stores the format as RegType 0 for REG1 and 1 for REG2.
    const int regType = format == MessageFormat::Reg1 ? 0 : 1;
    // The live row holds the code as a number; EmpID is empty, as for every controller event.
    QCOMPARE(liveRowColourClass(QVariant(true), QVariant(regType), QVariant(code), QVariant()),
             liveColour);
    // Repeats the call with plain values converted to QVariant. Here EmpID is true rather than
    // null, and a controller event must still get the same colour class.
    QCOMPARE(liveRowColourClass(true, regType, code, true), liveColour);

    // The report holds it as two hexadecimal digits; both letter cases are read.
    const QString hex = QString::number(code, 16).rightJustified(2, u'0');
    // REG1 rows are written in upper case and REG2 rows in lower case here, so both spellings pass
    // through the report reader.
    const QString hexText = format == MessageFormat::Reg1 ? hex.toUpper() : hex.toLower();
    // NonID given as the integer 1 marks a controller event in the report.
    QCOMPARE(reportRowColourClass(QVariant(1), QVariant(regType), QVariant(hexText), QVariant()),
             reportColour);
}

void TestEventClasses::otherFormatHasNoNameOrClass()
{
    // 98 names in total: 50 REG1 names (128 to 177) plus 48 REG2 names (128 to 175).
    QCOMPARE(NonIDEventNames().size(), 98);
    // Format Other has neither a name nor a class for any byte value from 0 to 255.
    for (int code = 0; code < 256; ++code) {
        QVERIFY2(nonIdEventName(MessageFormat::Other, code).isEmpty(),
                 qPrintable(QString::number(code)));
        QCOMPARE(soundAlertClass(MessageFormat::Other, code), EventClass::None);
    }
    // In a known format, a code below 128 has no name or class either.
    QVERIFY(nonIdEventName(MessageFormat::Reg2, 9).isEmpty());
    QCOMPARE(soundAlertClass(MessageFormat::Reg2, 9), EventClass::None);
    // messageFormatOf maps the stored format number: 1 and 2 go to the two formats, and any other
    // value, such as 3, goes to Other.
    QCOMPARE(messageFormatOf(1), MessageFormat::Reg1);
    QCOMPARE(messageFormatOf(2), MessageFormat::Reg2);
    QCOMPARE(messageFormatOf(3), MessageFormat::Other);
}

void TestEventClasses::classNames_data()
{
    QTest::addColumn<EventClass>("cls");
    QTest::addColumn<QString>("alertSwitch");
    QTest::addColumn<QString>("soundFile");
    QTest::addColumn<QString>("rowStyle");
    // Adds one row tagged with the class name, along with the three setting names expected for
    // that class.
    const auto row = [](const char *tag, EventClass cls, const char *alertSwitch,
                        const char *soundFile, const char *style) {
        QTest::newRow(tag) << cls << QString::fromLatin1(alertSwitch)
                           << QString::fromLatin1(soundFile) << QString::fromLatin1(style);
    };
    // The style name does not always follow the class name. CoverOpen uses stBoxCover, DOTL uses
    // stDoorTooLong, DirCmd uses stDirectCmd and Unknown uses stUnknownPerson.
    row("Unknown", C::Unknown, "chkAlertUnknown", "edtSoundFileUnknown", "stUnknownPerson");
    row("Sensor", C::Sensor, "chkAlertSensor", "edtSoundFileSensor", "stSensor");
    row("Egress", C::Egress, "chkAlertEgress", "edtSoundFileEgress", "stEgress");
    row("VoltageFail", C::VoltageFail, "chkAlertVoltageFail", "edtSoundFileVoltageFail",
        "stVoltageFail");
    row("VoltageOK", C::VoltageOK, "chkAlertVoltageOK", "edtSoundFileVoltageOK", "stVoltageOK");
    row("CoverOpen", C::CoverOpen, "chkAlertCoverOpen", "edtSoundFileCoverOpen", "stBoxCover");
    row("ForcedEntry", C::ForcedEntry, "chkAlertForcedEntry", "edtSoundFileForcedEntry",
        "stForcedEntry");
    row("DOTL", C::DOTL, "chkAlertDOTL", "edtSoundFileDOTL", "stDoorTooLong");
    row("TimeEvent", C::TimeEvent, "chkAlertTimeEvent", "edtSoundFileTimeEvent", "stTimeEvent");
    row("DirCmd", C::DirCmd, "chkAlertDirCmd", "edtSoundFileDirCmd", "stDirectCmd");
    row("Alarm", C::Alarm, "chkAlertAlarm", "edtSoundFileAlarm", "stAlarm");
    // None has no settings, so all three of its names are empty.
    row("None", C::None, "", "", "");
}

void TestEventClasses::classNames()
{
    QFETCH(EventClass, cls);
    QFETCH(QString, alertSwitch);
    QFETCH(QString, soundFile);
    QFETCH(QString, rowStyle);
    QCOMPARE(alertSwitchName(cls), alertSwitch);
    QCOMPARE(soundFileName(cls), soundFile);
    QCOMPARE(rowStyleName(cls), rowStyle);
}

void TestEventClasses::identification_data()
{
    QTest::addColumn<MessageFormat>("format");
    QTest::addColumn<QString>("empId");
    QTest::addColumn<EventClass>("expected");
    // An identification without an EmpID is an unknown card in either known format.
    QTest::newRow("REG1 unknown card") << MessageFormat::Reg1 << QString() << C::Unknown;
    QTest::newRow("REG2 unknown card") << MessageFormat::Reg2 << QString() << C::Unknown;
    QTest::newRow("REG1 known person") << MessageFormat::Reg1 << QStringLiteral("0042") << C::None;
    QTest::newRow("REG2 known person") << MessageFormat::Reg2 << QStringLiteral("0042") << C::None;
    // Format Other never yields Unknown here, even without an EmpID. By contrast,
    // liveRowColourClass colours a row of another format that has no EmpID as Unknown.
    QTest::newRow("other format never") << MessageFormat::Other << QString() << C::None;
}

void TestEventClasses::identification()
{
    QFETCH(MessageFormat, format);
    QFETCH(QString, empId);
    QFETCH(EventClass, expected);
    QCOMPARE(identificationClass(format, empId), expected);
}

void TestEventClasses::liveRowSpecialRows_data()
{
    QTest::addColumn<QVariant>("nonId");
    QTest::addColumn<QVariant>("regType");
    QTest::addColumn<QVariant>("nonIdCode");
    QTest::addColumn<QVariant>("empId");
    QTest::addColumn<EventClass>("expected");
    // A QVariant with no type, as for a missing value.
    const QVariant null;
    // A null QVariant that still carries the QString type.
    const QVariant nullText = QVariant(QMetaType::fromType<QString>());
    // NonID false marks a card identification. With no EmpID of any kind (missing, empty or null
    // text) the row is coloured Unknown, while any EmpID text gives None.
    QTest::newRow("REG1 identification, no EmpID")
        << QVariant(false) << QVariant(0) << QVariant(0) << null << C::Unknown;
    QTest::newRow("REG2 identification, empty EmpID")
        << QVariant(false) << QVariant(1) << QVariant(0) << QVariant(QString()) << C::Unknown;
    QTest::newRow("identification, null text EmpID")
        << QVariant(false) << QVariant(1) << QVariant(0) << nullText << C::Unknown;
    QTest::newRow("identification, known person") << QVariant(false) << QVariant(0) << QVariant(0)
                                                  << QVariant(QStringLiteral("17")) << C::None;
    // RegType -1 with a null NonID is a row of another format. It is still coloured by its EmpID
    // alone.
    QTest::newRow("other format, no EmpID") << null << QVariant(-1) << null << null << C::Unknown;
    QTest::newRow("other format, known person")
        << null << QVariant(-1) << null << QVariant(QStringLiteral("17")) << C::None;
    // Code 174 with RegType -1 is expected to be Alarm, so the live colour for this code does not
    // depend on RegType being 1.
    QTest::newRow("other format event 174 is an alarm")
        << QVariant(true) << QVariant(-1) << QVariant(174) << null << C::Alarm;
    // A controller row whose code is missing, or is text rather than a number, gets None rather
    // than an error.
    QTest::newRow("event without code") << QVariant(true) << QVariant(1) << null << null << C::None;
    QTest::newRow("code not a number")
        << QVariant(true) << QVariant(1) << QVariant(QStringLiteral("AE")) << null << C::None;
    // A RegType that does not read as a number gives None even for a named code such as 130.
    QTest::newRow("RegType not a number")
        << QVariant(true) << QVariant(QStringLiteral("x")) << QVariant(130) << null << C::None;
    // Without a RegType, even an identification gets no colour.
    QTest::newRow("RegType missing") << QVariant(false) << null << QVariant(0) << null << C::None;
}

void TestEventClasses::liveRowSpecialRows()
{
    QFETCH(QVariant, nonId);
    QFETCH(QVariant, regType);
    QFETCH(QVariant, nonIdCode);
    QFETCH(QVariant, empId);
    QFETCH(EventClass, expected);
    QCOMPARE(liveRowColourClass(nonId, regType, nonIdCode, empId), expected);
}

void TestEventClasses::reportRowSpecialRows_data()
{
    QTest::addColumn<QVariant>("nonId");
    QTest::addColumn<QVariant>("regType");
    QTest::addColumn<QVariant>("nonIdCode");
    QTest::addColumn<QVariant>("empId");
    QTest::addColumn<EventClass>("expected");
    const QVariant null;
    const QVariant nullText =
        QVariant(QMetaType::fromType<QString>()); // a NULL as the database gives it
    // Wraps a Latin-1 literal as a QString QVariant, the form in which the report gives text
    // columns.
    const auto text = [](const char *s) { return QVariant(QString::fromLatin1(s)); };
    // NonID 0 marks an identification. When EmpID is a null text, the card matched no medium and
    // the row is coloured Unknown.
    QTest::newRow("identification, card matched no medium")
        << QVariant(0) << QVariant(0) << nullText << nullText << C::Unknown;
    QTest::newRow("identification, matched card")
        << QVariant(0) << QVariant(1) << nullText << text("0042") << C::None;
    // Unlike the live row, an empty but non-null EmpID counts as a match here, so the row gets no
    // colour.
    QTest::newRow("identification, empty but not null EmpID")
        << QVariant(0) << QVariant(0) << nullText << text("") << C::None;
    QTest::newRow("REG2 AE alarm")
        << QVariant(1) << QVariant(1) << text("AE") << nullText << C::Alarm;
    // SQLite returns integers as qlonglong, and these must read the same as int. "af" is 175,
    // which REG2 colours as Alarm.
    QTest::newRow("NonID from SQLite as 64-bit")
        << QVariant(qlonglong(1)) << QVariant(qlonglong(1)) << text("af") << nullText << C::Alarm;
    // The code may also come as a QByteArray: "8a" is 138, which is coloured Egress.
    QTest::newRow("code as bytes")
        << QVariant(1) << QVariant(1) << QVariant(QByteArray("8a")) << nullText << C::Egress;
    // REG1 B0 (176) and AE (174) have no report colour, matching the table entries whose
    // reportColour is None.
    QTest::newRow("REG1 B0 uncoloured")
        << QVariant(1) << QVariant(0) << text("B0") << nullText << C::None;
    QTest::newRow("REG1 AE uncoloured")
        << QVariant(1) << QVariant(0) << text("AE") << nullText << C::None;
    // 0x7F is 127, one below the first named code.
    QTest::newRow("code 7F below 128")
        << QVariant(1) << QVariant(1) << text("7F") << nullText << C::None;
    // "15" is read as hexadecimal, giving 21. That is below 128, so the row gets no colour.
    QTest::newRow("REG1 code 15") << QVariant(1) << QVariant(0) << text("15") << nullText
                                  << C::None;
    QTest::newRow("code not hexadecimal")
        << QVariant(1) << QVariant(1) << text("ZZ") << nullText << C::None;
    // A leading blank makes the code unreadable rather than being trimmed away.
    QTest::newRow("code with a blank")
        << QVariant(1) << QVariant(1) << text(" A") << nullText << C::None;
    QTest::newRow("code empty") << QVariant(1) << QVariant(1) << text("") << nullText << C::None;
    QTest::newRow("code null") << QVariant(1) << QVariant(1) << nullText << nullText << C::None;
    // A null RegType is read as REG1, and REG1 AE has no report colour, so this row gets None
    // rather than Alarm.
    QTest::newRow("RegType null reads as not REG2")
        << QVariant(1) << null << text("AE") << nullText << C::None;
    // A RegType or NonID that is not a number leaves the row uncoloured, even for a named code
    // such as A6.
    QTest::newRow("RegType not a number")
        << QVariant(1) << text("x") << text("A6") << nullText << C::None;
    QTest::newRow("NonID not a number")
        << text("x") << QVariant(1) << text("A6") << nullText << C::None;
    // NonID 2 is taken as an identification. The code is therefore ignored, and the missing EmpID
    // gives Unknown.
    QTest::newRow("NonID 2 is an identification")
        << QVariant(2) << QVariant(1) << text("A6") << null << C::Unknown;
}

void TestEventClasses::reportRowSpecialRows()
{
    QFETCH(QVariant, nonId);
    QFETCH(QVariant, regType);
    QFETCH(QVariant, nonIdCode);
    QFETCH(QVariant, empId);
    QFETCH(EventClass, expected);
    QCOMPARE(reportRowColourClass(nonId, regType, nonIdCode, empId), expected);
}

void TestEventClasses::hexEventCode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("code");
    QTest::newRow("upper") << QVariant(QStringLiteral("AE")) << true << 0xAE;
    QTest::newRow("lower") << QVariant(QStringLiteral("0f")) << true << 0x0F;
    QTest::newRow("one digit") << QVariant(QStringLiteral("9")) << true << 9;
    QTest::newRow("bytes") << QVariant(QByteArray("8C")) << true << 0x8C;
    // An integer is read through its decimal text as hexadecimal, so 16 gives 0x16, which is 22.
    QTest::newRow("number as text") << QVariant(16) << true << 0x16;
    // Up to seven hex digits are read. Eight are refused whatever their value.
    QTest::newRow("seven digits") << QVariant(QStringLiteral("FFFFFFF")) << true << 0xFFFFFFF;
    QTest::newRow("eight digits") << QVariant(QStringLiteral("10000000")) << false << -1;
    QTest::newRow("not hex") << QVariant(QStringLiteral("G1")) << false << -1;
    QTest::newRow("space") << QVariant(QStringLiteral(" 1")) << false << -1;
    QTest::newRow("empty") << QVariant(QString()) << false << -1;
    QTest::newRow("null") << QVariant() << false << -1;
}

void TestEventClasses::hexEventCode()
{
    QFETCH(QVariant, value);
    QFETCH(bool, read);
    QFETCH(int, code);
    // out starts at -1, so a row that reads nothing can expect -1 afterwards.
    int out = -1;
    QCOMPARE(readHexEventCode(value, out), read);
    QCOMPARE(out, code); // untouched when nothing was read
}

void TestEventClasses::styleDefaults_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<uint>("stored");
    QTest::addColumn<QColor>("colour");
    // Adds a row tagged with the style name, holding the stored integer and the colour that
    // integer stands for.
    const auto row = [](const char *name, uint stored, int r, int g, int b) {
        QTest::newRow(name) << QString::fromLatin1(name) << stored << QColor(r, g, b);
    };
    // The stored value packs blue in the high byte and red in the low byte, as colourChanges
    // confirms. For example, 8421504 is 0x808080 and gives (128, 128, 128); 47031 is 0x00B7B7 and
    // gives red 183, green 183, blue 0; and 255 gives pure red.
    row("stUnknownPerson", 8421504, 128, 128, 128);
    row("stSensor", 8454143, 255, 255, 128);
    row("stEgress", 10469119, 255, 190, 159);
    row("stVoltageFail", 15172079, 239, 129, 231);
    row("stVoltageOK", 15172079, 239, 129, 231);
    row("stBoxCover", 47031, 183, 183, 0);
    row("stForcedEntry", 255, 255, 0, 0);
    row("stDoorTooLong", 11263149, 173, 220, 171);
    row("stTimeEvent", 16777147, 187, 255, 255);
    row("stDirectCmd", 16760704, 128, 191, 255);
    row("stAlarm", 255, 255, 0, 0);
    // stEven and stOdd belong to no event class but still have stored defaults.
    row("stEven", 0xFFFFFF, 255, 255, 255);
    row("stOdd", 15790320, 240, 240, 240);
}

void TestEventClasses::styleDefaults()
{
    QFETCH(QString, style);
    QFETCH(uint, stored);
    QFETCH(QColor, colour);
    // A fresh Styles starts from the defaults. The instance lookup, the static default and both
    // conversion directions must all agree.
    Styles styles;
    QCOMPARE(styles.colour(style), colour);
    QCOMPARE(styles.storedColour(style), stored);
    QCOMPARE(Styles::defaultColour(style), colour);
    QCOMPARE(Styles::toStoredColour(colour), stored);
    QCOMPARE(Styles::fromStoredColour(stored), colour);
}

void TestEventClasses::classStyleLookup()
{
    Styles styles;
    // Every class except None takes the colour of its row style. EventClass(i) relies on the
    // classes being numbered from 0 to eventClassCount - 1.
    for (int i = 0; i < eventClassCount; ++i) {
        const auto cls = EventClass(i);
        const std::optional<QColor> c = styles.classColour(cls);
        if (cls == EventClass::None) {
            QVERIFY(!c);
            continue;
        }
        QVERIFY(c);
        QCOMPARE(*c, styles.colour(rowStyleName(cls)));
    }
    // Spot checks that the class lookup reaches the default colours of two styles whose names
    // differ from their classes.
    QCOMPARE(*styles.classColour(EventClass::CoverOpen), QColor(183, 183, 0));
    QCOMPARE(*styles.classColour(EventClass::DirCmd), QColor(128, 191, 255));
    // The selection style follows the system's tooltip background.
    QCOMPARE(styles.colour(QStringLiteral("stSelected")),
             QGuiApplication::palette().color(QPalette::Active, QPalette::ToolTipBase));
}

void TestEventClasses::colourChanges()
{
    Styles styles;
    QSignalSpy spy(&styles, &Styles::colourChanged);
    // Style names are matched without regard to case, and the signal reports the canonical
    // spelling.
    styles.setStoredColour(QStringLiteral("STBOXCOVER"), 0x123456);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("stBoxCover"));
    // 0x123456 unpacks to red 0x56, green 0x34 and blue 0x12, the reverse of the byte order as
    // written.
    QCOMPARE(spy.at(0).at(1).value<QColor>(), QColor(0x56, 0x34, 0x12));
    QCOMPARE(styles.storedColour(QStringLiteral("stBoxCover")), 0x123456u);
    QCOMPARE(*styles.classColour(EventClass::CoverOpen), QColor(0x56, 0x34, 0x12));

    // The same colour again changes nothing and repaints nothing.
    styles.setColour(QStringLiteral("stBoxCover"), QColor(0x56, 0x34, 0x12));
    QCOMPARE(spy.size(), 1);

    // Changing the alarm colour leaves the forced-entry colour (same default) alone.
    styles.setColour(QStringLiteral("stAlarm"), QColor(Qt::blue));
    QCOMPARE(*styles.classColour(EventClass::Alarm), QColor(Qt::blue));
    QCOMPARE(*styles.classColour(EventClass::ForcedEntry), QColor(Qt::red));
    // Only the alarm change emitted a second signal, so the count is now 2.
    QCOMPARE(spy.size(), 2);

    // An unknown style name throws Error, both when reading and when setting.
    QVERIFY_THROWS_EXCEPTION(Error, styles.colour(QStringLiteral("stNoSuch")));
    QVERIFY_THROWS_EXCEPTION(Error, styles.setColour(QStringLiteral("stNoSuch"), Qt::red));
}

void TestEventClasses::storedStyles()
{
    const QStringList stored = Styles::storedStyleNames();
    // 13 matches the 13 styles that have stored defaults in styleDefaults_data. stSelected is not
    // stored, because it follows the palette.
    QCOMPARE(stored.size(), 13);
    QVERIFY(stored.contains(QStringLiteral("stAlarm")));
    QVERIFY(!stored.contains(QStringLiteral("stSelected")));
    QVERIFY(stored.contains(QStringLiteral("stEven")) && stored.contains(QStringLiteral("stOdd")));
    for (const QString &name : stored)
        QVERIFY2(Styles().hasStyle(name), qPrintable(name));
    // The settings value name is the style name with "_Color" appended.
    QCOMPARE(Styles::storedValueName(QStringLiteral("stBoxCover")),
             QStringLiteral("stBoxCover_Color"));
    // One more style name exists than there are stored styles.
    QCOMPARE(Styles::styleNames().size(), 14);
}

namespace {

// Builds a registration as it arrives from a remote computer, with date, time, codes and port
// given as text. The port defaults to "3", and the computer name and IP are fixed.
TRegistration frame(quint8 format, const char *mediaId, const char *date, const char *time,
                    const char *eventCode, const char *terminal, const char *comPort = "3")
{
    TRegistration r;
    r.sourceKind = 1;
    r.messageFormat = format;
    r.mediaId = QString::fromLatin1(mediaId);
    r.regDate = QString::fromLatin1(date);
    r.regTime = QString::fromLatin1(time);
    r.eventCode = QString::fromLatin1(eventCode);
    r.terminalId = QString::fromLatin1(terminal);
    r.comPort = QString::fromLatin1(comPort);
    r.remoteComputerName = QStringLiteral("PORVIK-1");
    r.remoteComputerIp = QStringLiteral("10.0.0.5");
    return r;
}

// What decoding gave, in one line: numbers, the lookup's parameters (hex "-" when none), the
// controller-event mark and the error.
QString decodedText(const LiveEvent &e)
{
    // Prints "-" for an optional number that is absent.
    auto number = [](const std::optional<int> &n) {
        return n ? QString::number(*n) : QStringLiteral("-");
    };
    // For example, REG2 event "8A" at terminal "0C" prints as "type 1 event 138 term 12 port 3 |
    // ..." followed by the lookup fields and the controller mark.
    return QStringLiteral("type %1 event %2 term %3 port %4 | %5 %6 %7 %8 %9 %10 | %11 | %12")
        .arg(QString::number(e.regType), number(e.eventId), number(e.termId), number(e.comPort),
             e.lookup.mediaId, e.lookup.dateTime, QString::number(e.lookup.eventId),
             QString::number(e.lookup.termId), e.lookup.eventHex.value_or(QStringLiteral("-")),
             QString::number(e.lookup.regType))
        .arg(e.controllerEvent ? QStringLiteral("controller") : QStringLiteral("card"),
             e.decodeError);
}

} // namespace

void TestEventClasses::decodeStage_data()
{
    QTest::addColumn<TRegistration>("reg");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<bool>("timeRead");

    auto row = [](const char *name, const TRegistration &r, const char *decoded, bool timeRead) {
        QTest::newRow(name) << r << QString::fromUtf8(decoded) << timeRead;
    };
    // REG1 codes and terminals are decimal text. The lookup's hex is two upper-case digits, so 15
    // becomes "0F", and the date 05.03.24 becomes 2024-03-05.
    row("REG1 event 15", frame(1, "000000A6", "05.03.24", "14:07:09", "15", "1"),
        "type 0 event 15 term 1 port 3 | 000000A6 2024-03-05 14:07:09 15 1 0F 0 | controller | ",
        true);
    // An empty port text leaves comPort absent without raising an error.
    row("REG1 card read, no port", frame(1, "12345678", "15.03.24", "16:30:00", "2", "1", ""),
        "type 0 event 2 term 1 port - | 12345678 2024-03-15 16:30:00 2 1 02 0 | card | ", true);
    // In REG1, event 15 is expected as a controller event, while 2 and 138 are card reads. For
    // event 15, classifyStage takes the controller code from the media ID.
    row("REG1 138 is a card read", frame(1, "12345678", "15.03.24", "16:30:00", "138", "1"),
        "type 0 event 138 term 1 port 3 | 12345678 2024-03-15 16:30:00 138 1 8A 0 | card | ", true);
    // REG2 codes and terminals are hexadecimal, so 8A is 138 and 0C is 12. The lookup's regType is
    // 1.
    row("REG2 8A at 0C", frame(2, "00000000", "25.03.24", "22:10:00", "8A", "0C"),
        "type 1 event 138 term 12 port 3 | 00000000 2024-03-25 22:10:00 138 12 8A 1 | "
        "controller | ",
        true);
    // REG2 7F (127) is expected as a card read.
    row("REG2 7F is a card read", frame(2, "12345678", "26.03.24", "08:05:00", "7F", "0C"),
        "type 1 event 127 term 12 port 3 | 12345678 2024-03-26 08:05:00 127 12 7F 1 | card | ",
        true);
    // REG2 "9" is expected as a controller event, and the tag names the text ordering that puts it
    // above "80". The lookup keeps the hex as given, "9", without padding.
    row("REG2 9 sorts above 80", frame(2, "00000000", "25.03.24", "22:10:00", "9", "0C"),
        "type 1 event 9 term 12 port 3 | 00000000 2024-03-25 22:10:00 9 12 9 1 | controller | ",
        true);
    // Format 0 gives -1 for the type and every code, and no hex. The port is still read and no
    // error is raised.
    row("another format keeps no hex", frame(0, "12345678", "05.03.24", "14:07:09", "zz", "x1"),
        "type -1 event -1 term -1 port 3 | 12345678 2024-03-05 14:07:09 -1 -1 - -1 | card | ",
        true);
    // Decoding stops at the first text that does not read; what was read before stays.
    row("REG1 code not decimal", frame(1, "12345678", "05.03.24", "14:07:09", "1A", "1"),
        "type 0 event - term - port - |   0 0 - -1 | card | '1A' is not a valid integer value",
        false);
    row("REG2 terminal not hexadecimal", frame(2, "12345678", "05.03.24", "14:07:09", "81", "0X"),
        "type 1 event - term - port - |   0 0 - -1 | card | '0X' is not a valid integer value",
        false);
    row("port not a number", frame(1, "12345678", "05.03.24", "14:07:09", "1", "1", "COM1"),
        "type 0 event 1 term 1 port - |   0 0 - -1 | card | "
        "'COM1' is not a valid integer value",
        false);
    // An impossible date is also an error. The port was read before the date, so it stays 3.
    row("31 February", frame(1, "12345678", "31.02.24", "14:07:09", "1", "1"),
        "type 0 event 1 term 1 port 3 |   0 0 - -1 | card | '31.02.24' is not a valid date", false);
}

void TestEventClasses::decodeStage()
{
    QFETCH(TRegistration, reg);
    QFETCH(QString, decoded);
    QFETCH(bool, timeRead);
    const LiveEvent event = decodeRegistration(reg);
    QCOMPARE(decodedText(event), decoded);
    // The event time is valid exactly when decoding reached the end, and decoded() agrees with it.
    QCOMPARE(event.eventDateTime.isValid(), timeRead);
    QCOMPARE(event.decoded(), timeRead);
    // The registration is kept inside the event unchanged.
    QCOMPARE(event.registration.mediaId, reg.mediaId);
    // Decoding never classifies and never looks up.
    QVERIFY(!event.classification);
    QVERIFY(event.found.eventName.isEmpty() && !event.lookupFailed);
}

void TestEventClasses::classifyStage_data()
{
    QTest::addColumn<TRegistration>("reg");
    QTest::addColumn<QString>("empId");     // looked up
    QTest::addColumn<QString>("eventName"); // looked up
    QTest::addColumn<bool>("lookupFailed");
    QTest::addColumn<QString>("classified"); // nonId code logActId logActName class title text

    auto row = [](const char *name, const TRegistration &r, const char *empId,
                  const char *eventName, bool failed, const char *classified) {
        QTest::newRow(name) << r << QString::fromUtf8(empId) << QString::fromUtf8(eventName)
                            << failed << QString::fromUtf8(classified);
    };
    // REG1 event 15 takes the code from the last two characters of the media ID. "ae" is 174, kept
    // in its letter case. REG1 174 is DirCmd, so the title is the table name and the text is the
    // looked-up event name.
    row("REG1 event 15 AE: direct command named by the card",
        frame(1, "000000ae", "12.03.24", "12:00:00", "15", "1"), "", "Otključavanje", false,
        "1 174 ae|Direktna komanda 5|DirCmd|Direktna komanda 5|Otključavanje");
    // A6 is 166: it has a name but no sound class, so the event is still classified, with class
    // None.
    row("REG1 event 15 A6: random event, no class",
        frame(1, "000000A6", "05.03.24", "14:07:09", "15", "1"), "", "", false,
        "1 166 A6|Slučajan događaj 1|None|Slučajan događaj 1|");
    row("REG2 AE alarm", frame(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"), "",
        "Alarm na kapiji", false, "1 174 AE|Alarm otvoren|Alarm|Alarm otvoren|Alarm na kapiji");
    // When the lookup fails, the controller class is still given and only the text stays empty.
    row("REG2 AE alarm without the database",
        frame(2, "00000000", "25.03.24", "22:10:00", "AE", "0C"), "", "", true,
        "1 174 AE|Alarm otvoren|Alarm|Alarm otvoren|");
    row("REG2 94 box opened", frame(2, "00000000", "25.03.24", "22:10:00", "94", "0C"), "", "",
        false, "1 148 94|Otvorena kutija|CoverOpen|Otvorena kutija|");
    // Card events carry nonId 0, code 0, and the activity found by the lookup. A known card gets
    // no class.
    row("known card", frame(1, "12345678", "15.03.24", "16:30:00", "2", "1"), "E001", "", false,
        "0 0 ODL|Odlazak|None||");
    // An empty EmpID gives Unknown only when the lookup succeeded. After a failed lookup the class
    // is None.
    row("unknown card", frame(1, "999999A6", "21.03.24", "10:00:00", "1", "1"), "", "", false,
        "0 0 ODL|Odlazak|Unknown||");
    row("unknown card without the database", frame(1, "999999A6", "21.03.24", "10:00:00", "1", "1"),
        "", "", true, "0 0 ODL|Odlazak|None||");
    // Another format yields no classification at all.
    row("another format", frame(0, "12345678", "05.03.24", "14:07:09", "1", "1"), "", "", false,
        "none");
}

void TestEventClasses::classifyStage()
{
    QFETCH(TRegistration, reg);
    QFETCH(QString, empId);
    QFETCH(QString, eventName);
    QFETCH(bool, lookupFailed);
    QFETCH(QString, classified);
    LiveEvent event = decodeRegistration(reg);
    QVERIFY(event.decoded());
    // Fills in what the lookup stage would set. The activity is the same for every row.
    event.found.empId = empId;
    event.found.eventName = eventName;
    event.found.logActId = QStringLiteral("ODL");
    event.found.logActName = QStringLiteral("Odlazak");
    event.lookupFailed = lookupFailed;
    const std::optional<EventClassification> c = classifyEvent(event);
    const QString seen = c ? QStringLiteral("%1 %2 %3|%4|%5|%6|%7")
                                 .arg(int(c->nonId))
                                 .arg(c->nonIdCode)
                                 .arg(c->logActId, c->logActName, eventClassName(c->eventClass),
                                      c->alarmTitle, c->alarmText)
                           : QStringLiteral("none");
    QCOMPARE(seen, classified);
    // For controller events, eventDescription is the looked-up event name.
    if (c && c->nonId)
        QCOMPARE(c->eventDescription, eventName);
}

void TestEventClasses::alarmOfAClassifiedEvent_data()
{
    QTest::addColumn<TRegistration>("reg");
    QTest::addColumn<QString>("alarm"); // class priority code closes|title|text
    auto row = [](const char *name, const TRegistration &r, const char *alarm) {
        QTest::newRow(name) << r << QString::fromUtf8(alarm);
    };
    const char *d = "25.03.24";
    // One date and time for every row, so the event-time checks below can be fixed.
    const char *t = "22:10:00";
    // The priority follows alarmPriorities and the "closes" mark follows closesPair. In REG2, AE
    // opens and AF closes.
    row("REG2 AE alarm opened", frame(2, "00000000", d, t, "AE", "0C"),
        "Alarm 1 174 open|Alarm otvoren|Vrata");
    row("REG2 AF alarm closed", frame(2, "00000000", d, t, "AF", "0C"),
        "Alarm 1 175 closes|Alarm zatvoren|Vrata");
    // REG1 event 15 with media ending "AF" is DirCmd with priority 3. REG1 175 does not close a
    // pair.
    row("REG1 AF is a direct command", frame(1, "000000AF", d, t, "15", "1"),
        "DirCmd 3 175 open|Direktna komanda 6|Vrata");
    row("sensor opened", frame(2, "00000000", d, t, "80", "0C"),
        "Sensor 3 128 open|Senzor1 otvoren|Vrata");
    row("sensor closed", frame(2, "00000000", d, t, "81", "0C"),
        "Sensor 3 129 closes|Senzor1 zatvoren|Vrata");
    row("egress closed", frame(1, "0000008F", d, t, "15", "1"),
        "Egress 3 143 closes|Egres4 zatvoren|Vrata");
    row("voltage failed", frame(2, "00000000", d, t, "90", "0C"),
        "VoltageFail 2 144 open|Nestanak napona 1|Vrata");
    row("voltage back", frame(2, "00000000", d, t, "93", "0C"),
        "VoltageOK 3 147 closes|Dolazak napona 2|Vrata");
    row("box opened", frame(2, "00000000", d, t, "94", "0C"),
        "CoverOpen 2 148 open|Otvorena kutija|Vrata");
    row("box closed", frame(2, "00000000", d, t, "95", "0C"),
        "CoverOpen 2 149 closes|Zatvorena kutija|Vrata");
    row("forced entry", frame(2, "00000000", d, t, "96", "0C"),
        "ForcedEntry 1 150 open|Nasilan ulazak 1|Vrata");
    row("door open too long", frame(2, "00000000", d, t, "9A", "0C"),
        "DOTL 2 154 open|Predugo otvorena vrata 1|Vrata");
    row("time event", frame(2, "00000000", d, t, "9E", "0C"),
        "TimeEvent 3 158 open|Vremenski događaj 1|Vrata");
    // For an unknown person, title and text are the same fixed text, and the code is the decimal
    // card event 1.
    row("unknown person", frame(1, "999999A6", d, t, "1", "1"),
        "Unknown 2 1 open|Nepoznata osoba|Nepoznata osoba");
}

void TestEventClasses::alarmOfAClassifiedEvent()
{
    QFETCH(TRegistration, reg);
    QFETCH(QString, alarm);
    LiveEvent event = decodeRegistration(reg);
    // Only controller events get an event name, so the text of a card alarm does not come from the
    // lookup.
    event.found.eventName = event.controllerEvent ? QStringLiteral("Vrata") : QString();
    event.found.termName = QStringLiteral("Kapija");
    event.found.doorId = QStringLiteral("V3");
    event.found.doorName = QStringLiteral("Kapija sever");
    event.classification = classifyEvent(event);
    // Two seconds after the event: raisedAt keeps this value, while eventDateTime comes from the
    // registration.
    const QDateTime raised(QDate(2024, 3, 25), QTime(22, 10, 2));
    const Alarm a = alarmOf(event, raised);
    QCOMPARE(
        QStringLiteral("%1 %2 %3 %4|%5|%6")
            .arg(a.eventClass)
            .arg(a.priority)
            .arg(a.eventCode)
            .arg(a.closesPair ? QStringLiteral("closes") : QStringLiteral("open"), a.title, a.text),
        alarm);
    // The registration's date and time are read as UTC.
    QCOMPARE(a.eventDateTime, QDateTime(QDate(2024, 3, 25), QTime(22, 10, 0), Qt::UTC));
    // A new alarm's last time equals its event time. It starts in state New with one occurrence.
    QCOMPARE(a.lastAt, a.eventDateTime);
    QCOMPARE(a.raisedAt, raised);
    QCOMPARE(a.termId, *event.termId);
    QCOMPARE(a.termName, QStringLiteral("Kapija"));
    QCOMPARE(a.doorIdText, QStringLiteral("V3"));
    // "V3" is not a number, so doorId is -1 while doorIdText keeps the text.
    QCOMPARE(a.doorId, -1); // not a number
    QCOMPARE(a.doorName, QStringLiteral("Kapija sever"));
    QCOMPARE(a.mediaId, reg.mediaId);
    // The source is the remote computer's IP, not its name.
    QCOMPARE(a.source, QStringLiteral("10.0.0.5"));
    QVERIFY(!a.workstation.isEmpty());
    QCOMPARE(a.state, AlarmState::New);
    QCOMPARE(a.occurrences, 1);
}

void TestEventClasses::alarmPriorities()
{
    // Every class except None has a default priority from 1 to 3.
    const QList<std::pair<EventClass, int>> expected{
        {EventClass::Alarm, 1},     {EventClass::ForcedEntry, 1}, {EventClass::Unknown, 2},
        {EventClass::DOTL, 2},      {EventClass::CoverOpen, 2},   {EventClass::VoltageFail, 2},
        {EventClass::Sensor, 3},    {EventClass::Egress, 3},      {EventClass::VoltageOK, 3},
        {EventClass::TimeEvent, 3}, {EventClass::DirCmd, 3},
    };
    // Every class but None must be listed, so adding a class without a priority here fails this
    // test.
    QCOMPARE(expected.size(), eventClassCount - 1);
    for (const auto &[cls, priority] : expected)
        QCOMPARE(defaultAlarmPriority(cls), priority);
    // Only controller codes of the two formats close a pair; no code of another format does.
    QVERIFY(closesPair(MessageFormat::Reg1, 149) && !closesPair(MessageFormat::Other, 149));
    // REG1 175 and REG2 174 do not close a pair, and neither do REG2 151 and 155.
    QVERIFY(!closesPair(MessageFormat::Reg1, 175) && !closesPair(MessageFormat::Reg2, 174));
    QVERIFY(!closesPair(MessageFormat::Reg2, 151) && !closesPair(MessageFormat::Reg2, 155));
}

namespace {

// Writes "name:title" into a shared log, so the order of calls across several sinks is visible.
class RecordingSink : public AlarmSink
{
public:
    explicit RecordingSink(QStringList *log, QString name) : m_log(log), m_name(std::move(name)) {}
    void raiseAlarm(const Alarm &alarm) override { *m_log << m_name + u':' + alarm.title; }

private:
    QStringList *m_log;
    QString m_name;
};

// The same sink, but also a QObject. It is the sink destroyed in the test, and after that it must
// get nothing more.
class WindowSink : public QObject, public RecordingSink
{
public:
    using RecordingSink::RecordingSink;
};

} // namespace

void TestEventClasses::alarmSinks()
{
    QStringList log;
    RecordingSink journal(&log, QStringLiteral("journal"));
    auto window = std::make_unique<WindowSink>(&log, QStringLiteral("window"));
    // The window sink is added first, so its entry must come first in the log.
    AlarmSinks sinks;
    sinks.addSink(window.get());
    sinks.addSink(&journal);
    Alarm a;
    a.title = QStringLiteral("A");
    sinks.raiseAlarm(a);
    // A window closed for good is skipped; a sink taken away gets nothing more.
    window.reset();
    a.title = QStringLiteral("B");
    sinks.raiseAlarm(a);
    // After removeSink, alarm C reaches no sink.
    sinks.removeSink(&journal);
    a.title = QStringLiteral("C");
    sinks.raiseAlarm(a);
    QCOMPARE(log, (QStringList{"window:A", "journal:A", "journal:B"}));
}

// QTEST_MAIN provides a GUI application object, which the palette read in classStyleLookup needs.
QTEST_MAIN(TestEventClasses)
#include "tst_EventClasses.moc"
