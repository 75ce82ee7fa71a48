/*
 * Tests the alert window and the reaction that shows it and plays a sound for a classified
 * registration. Before each test, init builds a fresh temporary directory, a registry store in it,
 * the main window's stored values declared on that store, and a hidden TfAlert on the same store;
 * cleanup tears them down again. reactToClass reads the class's alert switch and sound file from
 * those stored values at each call. It sends the sound to a recording player and the texts to the
 * alert window. Other tests cover the window's designed look, its placement kept in the settings
 * file across a restart, and the date format used in the alert header.
 */
#include "monitor/EventClass.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveEvent.h"
#include "monitor/NonIDEventNames.h"
#include "monitor/TextDateTimeFormat.h"
#include "monitor/uAlertForm.h"
#include "platform/core/Error.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"
#include "tests/fixtures/Checked.h"
#include "tests/fixtures/RecordingPlayer.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

// Lets QTest::addColumn<EventClass> and QFETCH carry an EventClass in reaction's data rows.
Q_DECLARE_METATYPE(tarnwick::EventClass)

namespace {

// A registration as the classification leaves it: its class, the alarm's texts and its time.
LiveEvent classified(EventClass cls, const QString &title, const QString &text,
                     const QDateTime &when)
{
    // Only the time and the classification are set; every other field keeps its default, since the
    // reaction reads just these.
    LiveEvent event;
    event.eventDateTime = when;
    EventClassification c;
    c.eventClass = cls;
    c.alarmTitle = title;
    c.alarmText = text;
    event.classification = c;
    return event;
}

// Two seconds apart on the same day, so a header built from whenB (14:07:11) can be told apart
// from one built from whenA (14:07:09).
const QDateTime whenA(QDate(2024, 3, 5), QTime(14, 7, 9));
const QDateTime whenB(QDate(2024, 3, 5), QTime(14, 7, 11));

} // namespace

class TestAlertWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void windowAsDesigned();
    void headerAndTexts_data();
    void headerAndTexts();
    void reaction_data();
    void reaction();
    void settingsReadAtEveryRegistration();
    void everyClassHasItsStoredValues();
    void undeclaredSwitchFailsLoudly();
    void twoAlarmsInARow();
    void longTextWrapsWithoutResizing();
    void closeHidesAndNextAlertShows();
    void placementSurvivesRestart();
    void storedMinimisedStateDoesNotHideAlerts();
    void dateFormats_data();
    void dateFormats();

private:
    // The one path shared by m_store and by stores opened again from the file, so a fresh
    // RegistryStore sees what closing the window wrote.
    QString storePath() const { return m_dir->filePath(QStringLiteral("Tarnwick.reg")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryStore> m_store;
    std::unique_ptr<FormStorage> m_settings; // the main window's stored values
    std::unique_ptr<TfAlert> m_alert;
    // A member that outlives each test, unlike the objects held by pointer, so init has to empty
    // its played list.
    fixtures::RecordingPlayer m_player;
};

// Runs before every test function and every data row, so no setting or stored placement leaks from
// one test into the next.
void TestAlertWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<RegistryStore>(storePath());
    m_settings =
        std::make_unique<FormStorage>(m_store.get(), QStringLiteral("fTarnwick\\"), nullptr);
    // Declares the main window's value names. reactToClass needs them, since an undeclared switch
    // makes it throw (see undeclaredSwitchFailsLoudly).
    storedvalues::declare(*m_settings);
    // The window gets the store pointer and keeps its own values under "fAlert"; it stays hidden
    // until the first ShowAlert.
    m_alert = std::make_unique<TfAlert>(m_store.get());
    m_player.played.clear();
}

// Resets in reverse order of init, so the window and the settings go before the store they were
// given, and the directory holding the file goes last.
void TestAlertWindow::cleanup()
{
    m_alert.reset();
    m_settings.reset();
    m_store.reset();
    m_dir.reset();
}

void TestAlertWindow::windowAsDesigned()
{
    TfAlert &w = *m_alert;
    QCOMPARE(w.objectName(), QStringLiteral("fAlert"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tarnwick obaveštenje"));
    QVERIFY(w.windowFlags().testFlag(Qt::Tool));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.isVisible()); // hidden until the first alert
    QCOMPARE(w.size(), QSize(384, 279));
    QCOMPARE(w.storage()->storagePath(), QStringLiteral("fAlert"));

    auto *top = w.findChild<QLabel *>(QStringLiteral("lblTop"));
    auto *client = w.findChild<QLabel *>(QStringLiteral("lblClient"));
    QVERIFY(top && client);
    QCOMPARE(top->maximumHeight(), 31);
    QCOMPARE(top->minimumHeight(), 31);
    QCOMPARE(top->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(top->wordWrap());
    QVERIFY(top->font().bold());
    QCOMPARE(top->font().pointSize(), 8);
    QCOMPARE(top->font().family(), QStringLiteral("Tahoma"));

    QCOMPARE(client->alignment(), Qt::AlignCenter);
    QVERIFY(client->wordWrap());
    QVERIFY(client->font().bold());
    QCOMPARE(client->font().pixelSize(), 48);
    QCOMPARE(client->font().family(), QStringLiteral("Arial"));
    QCOMPARE(client->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    // Arial itself is not installed here; its metric twin stands in.
    QCOMPARE(QFontInfo(client->font()).family(), QStringLiteral("Liberation Sans"));
}

// The second row leaves the text empty: the header still carries the title, and the client label
// shows the empty text.
void TestAlertWindow::headerAndTexts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("header");
    QTest::newRow("unknown person")
        << QStringLiteral("Nepoznata osoba") << QStringLiteral("Nepoznata osoba")
        << QStringLiteral("05.03.2024. 14:07:09 - Nepoznata osoba");
    QTest::newRow("alarm without configured name")
        << QStringLiteral("Alarm otvoren") << QString()
        << QStringLiteral("05.03.2024. 14:07:09 - Alarm otvoren");
}

void TestAlertWindow::headerAndTexts()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, header);
    // The header is the time in the "dd.mm.yyyy. hh:nn:ss" form, then " - ", then the title, e.g.
    // "05.03.2024. 14:07:09 - Nepoznata osoba".
    m_alert->ShowAlert(title, text, whenA);
    QVERIFY(m_alert->isVisible());
    FIND_CHILD(lblTop, m_alert, QLabel, QStringLiteral("lblTop"));
    FIND_CHILD(lblClient, m_alert, QLabel, QStringLiteral("lblClient"));
    QCOMPARE(lblTop->text(), header);
    QCOMPARE(lblClient->text(), text);
    // Polled because activation reaches the window through events after it is shown, not within
    // ShowAlert.
    QTRY_VERIFY(m_alert->isActiveWindow());
}

// Each row pairs one class and one setting of its switch and sound file with what must follow. The
// switch and the file act on their own: a switch that is off still lets the sound play. Some
// classes never react.
void TestAlertWindow::reaction_data()
{
    QTest::addColumn<EventClass>("cls");
    QTest::addColumn<bool>("alertOn");
    QTest::addColumn<QString>("soundFile");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("alertShown");
    QTest::addColumn<QString>("shownHeader");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QStringList>("played");

    // The path is only recorded by the player, so it need not exist on disk.
    const QString wav = QStringLiteral("/sounds/alarm.wav");
    const QString header = QStringLiteral("05.03.2024. 14:07:09 - ");
    QTest::newRow("switch on, file empty: alert alone")
        << soundAlertClass(MessageFormat::Reg1, 170) << true << QString()
        << QStringLiteral("Direktna komanda 1") << QStringLiteral("Kapija") << true
        << header + QStringLiteral("Direktna komanda 1") << QStringLiteral("Kapija")
        << QStringList();
    QTest::newRow("switch off, file set: sound alone")
        << soundAlertClass(MessageFormat::Reg2, 174) << false << wav
        << QStringLiteral("Alarm otvoren") << QStringLiteral("Magacin") << false << QString()
        << QString() << QStringList{wav};
    QTest::newRow("REG2 174 alarm and sound")
        << soundAlertClass(MessageFormat::Reg2, 174) << true << wav
        << QStringLiteral("Alarm otvoren") << QStringLiteral("Magacin") << true
        << header + QStringLiteral("Alarm otvoren") << QStringLiteral("Magacin")
        << QStringList{wav};
    // An identification with an empty ID takes its own title and text, "Nepoznata osoba", even
    // though the row passes empty ones.
    QTest::newRow("unknown person: its own title and text")
        << identificationClass(MessageFormat::Reg1, QString()) << true << wav << QString()
        << QString() << true << header + QStringLiteral("Nepoznata osoba")
        << QStringLiteral("Nepoznata osoba") << QStringList{wav};
    // A known holder gets no reaction even with the switch on and a file set.
    QTest::newRow("known person: nothing")
        << identificationClass(MessageFormat::Reg2, QStringLiteral("0042")) << true << wav
        << QString() << QString() << false << QString() << QString() << QStringList();
    QTest::newRow("REG1 167 random event: nothing")
        << soundAlertClass(MessageFormat::Reg1, 167) << true << wav
        << QStringLiteral("Slučajan događaj 2") << QString() << false << QString() << QString()
        << QStringList();
}

void TestAlertWindow::reaction()
{
    QFETCH(EventClass, cls);
    QFETCH(bool, alertOn);
    QFETCH(QString, soundFile);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, alertShown);
    QFETCH(QString, shownHeader);
    QFETCH(QString, shownText);
    QFETCH(QStringList, played);

    // Every class is switched on the same way, so that a row of class None proves that nothing
    // reacts to it whatever the settings say.
    for (int i = 0; i < eventClassCount - 1; ++i) {
        // Both names come from the class. These are the names everyClassHasItsStoredValues checks
        // are declared.
        m_settings->writeValue(alertSwitchName(EventClass(i)), alertOn);
        m_settings->writeValue(soundFileName(EventClass(i)), soundFile);
    }

    // One call decides both outputs, the window shown or not and the sound played or not, from the
    // class's two stored values.
    reactToClass(classified(cls, title, text, whenA), *m_settings, m_player, *m_alert);

    QCOMPARE(m_alert->isVisible(), alertShown);
    // The texts are only compared when the window was shown, since a hidden window's labels are
    // not part of the outcome.
    if (alertShown) {
        QCOMPARE(m_alert->lblTop()->text(), shownHeader);
        QCOMPARE(m_alert->lblClient()->text(), shownText);
    }
    QCOMPARE(m_player.played, played);
}

// Proves no value is cached: the second reaction follows the switch and file written after the
// first.
void TestAlertWindow::settingsReadAtEveryRegistration()
{
    const QString sound = soundFileName(EventClass::Sensor);
    m_settings->writeValue(alertSwitchName(EventClass::Sensor), true);
    m_settings->writeValue(sound, QStringLiteral("/a.wav"));
    reactToClass(
        classified(EventClass::Sensor, QStringLiteral("Senzor1 otvoren"), QString(), whenA),
        *m_settings, m_player, *m_alert);
    QVERIFY(m_alert->isVisible());
    // Hidden so that the later isVisible check reflects only the second reaction.
    m_alert->hide();

    // Changed between two registrations, as the settings dialog does.
    m_settings->writeValue(alertSwitchName(EventClass::Sensor), false);
    m_settings->writeValue(sound, QStringLiteral("/b.wav"));
    reactToClass(
        classified(EventClass::Sensor, QStringLiteral("Senzor1 zatvoren"), QString(), whenB),
        *m_settings, m_player, *m_alert);
    QVERIFY(!m_alert->isVisible());
    // The switch was off for the second event, yet "/b.wav" played, matching the "sound alone" row
    // of reaction.
    QCOMPARE(m_player.played, (QStringList{QStringLiteral("/a.wav"), QStringLiteral("/b.wav")}));
}

void TestAlertWindow::everyClassHasItsStoredValues()
{
    // The names the monitor reads are the names the settings declare.
    const QStringList declared = m_settings->valueNames();
    for (int i = 0; i < eventClassCount - 1; ++i) {
        QVERIFY2(declared.contains(alertSwitchName(EventClass(i))),
                 qPrintable(alertSwitchName(EventClass(i))));
        QVERIFY2(declared.contains(soundFileName(EventClass(i))),
                 qPrintable(soundFileName(EventClass(i))));
    }
    // One suffix per class except the last, the same count the loops above walk.
    QCOMPARE(storedvalues::classSuffixes().size(), eventClassCount - 1);
}

void TestAlertWindow::undeclaredSwitchFailsLoudly()
{
    // Storage under another prefix with nothing declared; reactToClass must throw Error before it
    // shows the window or plays anything.
    FormStorage bare(m_store.get(), QStringLiteral("other\\"), nullptr);
    QVERIFY_THROWS_EXCEPTION(
        Error,
        reactToClass(classified(EventClass::Sensor, QStringLiteral("Senzor1"), QString(), whenA),
                     bare, m_player, *m_alert));
    QVERIFY(!m_alert->isVisible());
    QVERIFY(m_player.played.isEmpty());
}

// REG2 174 and 175 both react through the alarm switch and sound file. The second replaces the
// first's texts in the same window, and it picks up the sound file changed in between.
void TestAlertWindow::twoAlarmsInARow()
{
    m_settings->writeValue(QStringLiteral("chkAlertAlarm"), true);
    m_settings->writeValue(QStringLiteral("edtSoundFileAlarm"),
                           QStringLiteral("/sounds/alarm.wav"));

    reactToClass(classified(soundAlertClass(MessageFormat::Reg2, 174),
                            nonIdEventName(MessageFormat::Reg2, 174), QStringLiteral("Ulaz sever"),
                            whenA),
                 *m_settings, m_player, *m_alert);
    m_settings->writeValue(QStringLiteral("edtSoundFileAlarm"),
                           QStringLiteral("/sounds/alarm2.wav"));
    reactToClass(classified(soundAlertClass(MessageFormat::Reg2, 175),
                            nonIdEventName(MessageFormat::Reg2, 175), QStringLiteral("Ulaz jug"),
                            whenB),
                 *m_settings, m_player, *m_alert);

    // The header takes whenB and the event name of 175, so nothing of the first alarm remains.
    QCOMPARE(m_alert->lblTop()->text(), QStringLiteral("05.03.2024. 14:07:11 - Alarm zatvoren"));
    QCOMPARE(m_alert->lblClient()->text(), QStringLiteral("Ulaz jug"));
    QCOMPARE(m_player.played.size(), 2);
    QCOMPARE(m_player.played.last(), QStringLiteral("/sounds/alarm2.wav"));
    QTRY_VERIFY(m_alert->isActiveWindow());

    // Still the one alert window.
    int alertWindows = 0;
    // Counts visible top-level widgets named "fAlert", which proves the second ShowAlert reused
    // the window instead of opening another.
    for (QWidget *w : QApplication::topLevelWidgets())
        alertWindows += w->objectName() == QStringLiteral("fAlert") && w->isVisible();
    QCOMPARE(alertWindows, 1);
}

void TestAlertWindow::longTextWrapsWithoutResizing()
{
    // A short first alert fixes the size that the long texts must not change.
    m_alert->ShowAlert(QStringLiteral("Alarm otvoren"), QStringLiteral("x"), whenA);
    const QSize before = m_alert->size();
    const QString longText = QStringLiteral("Protivpožarna vrata u podrumu zgrade B su otvorena");
    // A 200-character title and a long client text must fit by wrapping inside the labels, not by
    // growing the window.
    m_alert->ShowAlert(QStringLiteral("Alarm otvoren ") + QString(200, u'y'), longText, whenA);
    // Lets any pending layout or resize events run before the size is compared.
    QCoreApplication::processEvents();
    QCOMPARE(m_alert->size(), before);
    QCOMPARE(m_alert->lblClient()->text(), longText);
    const QFontMetrics fm(m_alert->lblClient()->font());
    // The text is wider than the label, so word wrap is what keeps it inside.
    QVERIFY(fm.horizontalAdvance(longText) > m_alert->lblClient()->width()); // it has to wrap
    QVERIFY(m_alert->lblClient()->wordWrap());
}

void TestAlertWindow::closeHidesAndNextAlertShows()
{
    m_alert->ShowAlert(QStringLiteral("Alarm otvoren"), QStringLiteral("A"), whenA);
    // close returns true and only hides the window; the same object shows the next alert.
    QVERIFY(m_alert->close());
    QVERIFY(!m_alert->isVisible());
    // Closing wrote the placement to the settings file.
    RegistryStore fromFile(storePath());
    QCOMPARE(fromFile.load(), RegistryStore::LoadResult::Loaded);
    QVERIFY(fromFile.value(QStringLiteral("fAlert"), QStringLiteral("NormPos")).has_value());

    m_alert->ShowAlert(QStringLiteral("Alarm zatvoren"), QStringLiteral("B"), whenB);
    QVERIFY(m_alert->isVisible());
    QCOMPARE(m_alert->lblClient()->text(), QStringLiteral("B"));
}

void TestAlertWindow::placementSurvivesRestart()
{
    // A geometry unlike the designed 384×279, so restoring it can't pass by chance.
    const QRect placed(140, 90, 520, 330);
    m_alert->ShowAlert(QStringLiteral("Alarm otvoren"), QString(), whenA);
    m_alert->setGeometry(placed);
    // Polled because the geometry takes effect through window events.
    QTRY_COMPARE(m_alert->geometry(), placed);
    QVERIFY(m_alert->close());
    // The window, the settings and the store are dropped as at program end. cleanup's later resets
    // of these empty pointers do nothing.
    m_alert.reset();
    m_settings.reset();
    m_store.reset();

    // The next run: a new store read from the file, a new window.
    RegistryStore store(storePath());
    QCOMPARE(store.load(), RegistryStore::LoadResult::Loaded);
    TfAlert again(&store);
    QCOMPARE(again.size(), QSize(384, 279)); // nothing is restored before the first showing
    again.ShowAlert(QStringLiteral("Nepoznata osoba"), QStringLiteral("Nepoznata osoba"), whenB);
    // The placement is applied on the first ShowAlert, which also leaves the window in its normal
    // state.
    QCOMPARE(again.geometry(), placed);
    QCOMPARE(again.windowState(), Qt::WindowNoState);
}

void TestAlertWindow::storedMinimisedStateDoesNotHideAlerts()
{
    // Values written straight under "fAlert" stand for what an earlier run stored. They are
    // restored on the first ShowAlert, and the window must still end visible and not minimised.
    m_store->setValue(QStringLiteral("fAlert"), QStringLiteral("FormVersion"), RegValue::number(0));
    m_store->setValue(QStringLiteral("fAlert"), QStringLiteral("ShowCmd"), RegValue::number(2));
    m_alert->ShowAlert(QStringLiteral("Alarm otvoren"), QStringLiteral("A"), whenA);
    QVERIFY(m_alert->storage()->isRestored());
    QVERIFY(m_alert->isVisible());
    QVERIFY(!m_alert->isMinimized());
}

void TestAlertWindow::dateFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // "nn" is minutes, and "mm" is the month unless it follows an hour.
    QTest::newRow("alert header") << QStringLiteral("dd.mm.yyyy. hh:nn:ss")
                                  << QStringLiteral("05.03.2024. 14:07:09");
    QTest::newRow("unpadded") << QStringLiteral("d.m.yy h:n:s") << QStringLiteral("5.3.24 14:7:9");
    QTest::newRow("m after h is minutes") << QStringLiteral("hh:mm") << QStringLiteral("14:07");
    // AM/PM turns hour 14 into "02 PM", while "mm" before "/dd" stays the month, "03".
    QTest::newRow("twelve-hour") << QStringLiteral("mm/dd/yyyy hh:nn AM/PM")
                                 << QStringLiteral("03/05/2024 02:07 PM");
    // Text in single or double quotes is copied as is; the quotes are dropped.
    QTest::newRow("quoted text") << QStringLiteral("'dan' d, \"sat\" h")
                                 << QStringLiteral("dan 5, sat 14");
    // Upper-case letters mean the same as lower-case ones.
    QTest::newRow("upper case letters")
        << QStringLiteral("DD.MM.YYYY") << QStringLiteral("05.03.2024");
}

void TestAlertWindow::dateFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // Pins the default locale so the expected strings, AM/PM included, do not depend on the
    // machine's own locale.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(formatTextDateTime(whenA, format), expected);
}

QTEST_MAIN(TestAlertWindow)
#include "tst_AlertWindow.moc"
