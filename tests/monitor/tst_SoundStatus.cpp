// The status bar's sound indicator: shown with the real reason while sounds cannot play, once
// per cause, gone when a sound plays again. No sound card runs here, so a player double answers
// as the sound library does without one.

#include "monitor/SoundStatusLabel.h"
#include "platform/sound/SoundHealth.h"
#include "platform/sound/WavePlayer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarnwick;

Q_DECLARE_METATYPE(tarnwick::SoundHealth::Problem)

namespace {
// Plays into a device that is there or not; reports as the real player does.
class DevicePlayer : public WavePlayer
{
public:
    bool deviceThere = false;
    void play(const QString &file) override
    {
        if (deviceThere)
            reportSound(SoundHealth::Problem::None);
        else
            reportSound(SoundHealth::Problem::DeviceUnavailable, file,
                        QStringLiteral("File or data not found"));
    }
};
} // namespace

class TestSoundStatus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noDeviceShowsOnceAndGoesWhenSoundPlays();
    void reasons_data();
    void reasons();
};

void TestSoundStatus::noDeviceShowsOnceAndGoesWhenSoundPlays()
{
    SoundHealth health;
    DevicePlayer player;
    player.setHealth(&health);
    QWidget bar;
    auto *label = new SoundStatusLabel(&health, &bar);
    bar.show();
    QVERIFY(!label->isVisible());

    QSignalSpy changed(&health, &SoundHealth::changed);
    player.play(QStringLiteral("/demo/sounds/alarm.wav"));
    player.play(QStringLiteral("/demo/sounds/unknown.wav"));
    QCOMPARE(changed.size(), 1);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Zvuk ne radi"));
    // The cause is the device, and the file that tried it is named: not "file not found".
    QVERIFY2(label->toolTip().startsWith(QStringLiteral("Nema zvučnog uređaja")),
             qPrintable(label->toolTip()));
    QVERIFY(label->toolTip().contains(QStringLiteral("/demo/sounds/alarm.wav")));

    player.deviceThere = true;
    player.play(QStringLiteral("/demo/sounds/alarm.wav"));
    QVERIFY(!label->isVisible());
    QVERIFY(label->toolTip().isEmpty());
}

void TestSoundStatus::reasons_data()
{
    QTest::addColumn<SoundHealth::Problem>("problem");
    QTest::addColumn<QString>("start");
    QTest::newRow("missing") << SoundHealth::Problem::FileMissing
                             << QStringLiteral("Zvučni fajl /s/a.wav ne postoji");
    QTest::newRow("unreadable") << SoundHealth::Problem::FileUnreadable
                                << QStringLiteral("Zvučni fajl /s/a.wav nije moguće pročitati");
    QTest::newRow("not a sound") << SoundHealth::Problem::PlaybackFailed
                                 << QStringLiteral("Zvučni fajl /s/a.wav nije moguće pustiti");
    QTest::newRow("no sound system") << SoundHealth::Problem::NoSoundSystem
                                     << QStringLiteral("Zvučni sistem nije moguće pokrenuti");
}

void TestSoundStatus::reasons()
{
    QFETCH(SoundHealth::Problem, problem);
    QFETCH(QString, start);
    SoundHealth health;
    health.report(problem, QStringLiteral("/s/a.wav"));
    QVERIFY2(SoundStatusLabel::reasonText(health).startsWith(start),
             qPrintable(SoundStatusLabel::reasonText(health)));
}

QTEST_MAIN(TestSoundStatus)
#include "tst_SoundStatus.moc"
