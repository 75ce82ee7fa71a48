#pragma once

#include "alarms/AlarmSettings.h"
#include "monitor/Alarm.h"
#include "platform/sound/WavePlayer.h"
#include "platform/store/RegistryStore.h"
#include "settings/FormStorage.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

namespace tarnwick::test {

// A database file for a journal; the connection refuses files that do not exist.
inline QString sqliteConnection(const QString &path)
{
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }
    return QStringLiteral("Provider=SQLite;Data Source=") + path;
}

// A registration's alarm as the class reaction makes it.
inline Alarm makeAlarm(const QString &cls, int code, int term, int second,
                       const QString &card = QString())
{
    Alarm a;
    a.eventClass = cls;
    a.eventCode = code;
    a.termId = term;
    a.termName = QStringLiteral("Kontroler %1").arg(term);
    a.doorId = term * 10;
    a.doorName = QStringLiteral("Vrata %1").arg(term);
    a.mediaId = card;
    a.title = cls;
    a.text = QStringLiteral("Tekst %1").arg(cls);
    a.eventDateTime = QDateTime(QDate(2026, 12, 13), QTime(6, 0, 0)).addSecs(second);
    return a;
}

// The stored values of one user, in a settings file of its own.
struct TestSettings
{
    explicit TestSettings(const QString &dir)
        : store(std::make_unique<RegistryStore>(dir + QStringLiteral("/Tarnwick.reg"))),
          storage(
              std::make_unique<FormStorage>(store.get(), QStringLiteral("fTarnwick\\"), nullptr))
    {
        storedvalues::declare(*storage);
        for (const QString &cls : alarmsettings::alarmClasses())
            storage->addStoredValue(QStringLiteral("edtSoundFile") + cls,
                                    QStringLiteral("/sounds/%1.wav").arg(cls));
    }
    std::unique_ptr<RegistryStore> store;
    std::unique_ptr<FormStorage> storage;
};

// Stands in for the sound card.
class RecordingPlayer : public WavePlayer
{
public:
    void play(const QString &fileName) override { played << fileName; }
    QStringList played;
};

} // namespace tarnwick::test
