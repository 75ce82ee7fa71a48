/*
 * Prepares the files the demo needs around its database. It checks whether an existing database is
 * current, synthesizes three alert sounds as WAV files and writes the demo's values into the
 * settings file. A sound flows from a list of Tone segments through render, which yields 16-bit
 * samples at sampleRate, into wave, which prepends a RIFF header. writeIfMissing then stores the
 * result through QSaveFile. isFreshToday opens the database read-only and compares the date prefix
 * of its newest registration time with today's ISO date.
 */
#include "tools/demodb/DemoSetup.h"

#include "platform/core/Error.h"
#include "platform/store/RegistryStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <sqlite3.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tarnwick::demo {

bool isFreshToday(const QString &databaseFile)
{
    if (!QFileInfo::exists(databaseFile))
        return false;
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(databaseFile);
    bool fresh = false;
    // The database is opened read-only, so the check can never change the file it inspects.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // A damaged or foreign file simply counts as stale: it is built again.
        if (sqlite3_prepare_v2(
                db, "SELECT substr(max(TerminalskoVremeRegistracije), 1, 10) FROM tblReg", -1, &st,
                nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            // max() over an empty table is NULL, which fails the SQLITE_TEXT test above, so an
            // empty database counts as stale. substr(…, 1, 10) keeps the yyyy-MM-dd prefix of a
            // stored timestamp, which is compared with today's date in the same format.
            fresh = QString::fromUtf8(text) == QDate::currentDate().toString(Qt::ISODate);
        }
        sqlite3_finalize(st);
    }
    // sqlite3_close runs even when the open failed, because sqlite3_open_v2 can still hand back a
    // handle that must be released. sqlite3_close(nullptr) does nothing.
    sqlite3_close(db);
    return fresh;
}

namespace {

constexpr int sampleRate = 22050;

struct Tone
{
    enum Shape
    {
        Sine,
        Square,
        Sawtooth,
        Silence
    } shape;
    double seconds;
    double hertz;
};

std::vector<qint16> render(const std::vector<Tone> &tones)
{
    std::vector<qint16> samples;
    // Scaling to 60% of the qint16 range keeps the ±1 peaks of the square and sawtooth shapes well
    // inside the sample range.
    const double volume = 0.6 * 32767;
    for (const Tone &t : tones) {
        // The length is truncated to whole samples, so 0.3 s gives 6615 samples.
        const int n = int(t.seconds * sampleRate);
        for (int i = 0; i < n; ++i) {
            // i restarts at zero for each tone, so every segment begins at phase 0. For 988 Hz at
            // i=100, 988·100/22050 ≈ 4.48, which fmod reduces to a phase of about 0.48.
            const double phase = std::fmod(t.hertz * i / sampleRate, 1.0);
            double v = 0;
            switch (t.shape) {
            case Tone::Sine:
                v = std::sin(2 * std::numbers::pi * phase);
                break;
            case Tone::Square:
                v = phase < 0.5 ? 1 : -1;
                break;
            case Tone::Sawtooth:
                v = 2 * phase - 1;
                break;
            // Silence leaves v at 0 and ignores hertz, giving n zero samples.
            case Tone::Silence:
                break;
            }
            samples.push_back(qint16(std::lround(v * volume)));
        }
    }
    return samples;
}

QByteArray wave(const std::vector<qint16> &samples)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size counts the bytes after this field: 4 for "WAVE", 24 for the fmt chunk with its
    // header, 8 for the data header, then the samples.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(sampleRate);
    // Byte rate is the sample rate times the 2-byte block of one mono 16-bit sample. The next two
    // fields are that block size and the bit depth.
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (qint16 s : samples)
        u16(quint16(s));
    return out;
}

void writeIfMissing(const QString &file, const std::vector<Tone> &tones)
{
    // An existing file is left as it is, even if its content differs, so a sound the operator
    // replaced survives a rerun.
    if (QFileInfo::exists(file))
        return;
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial file under this name.
    if (!out.open(QIODevice::WriteOnly) || out.write(wave(render(tones))) < 0 || !out.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
}

} // namespace

void writeDemoSounds(const QString &dir)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(dir));
    const QDir d(dir);
    writeIfMissing(d.filePath(QStringLiteral("forced-entry.wav")), {{Tone::Sine, 0.3, 988},
                                                                    {Tone::Sine, 0.3, 740},
                                                                    {Tone::Sine, 0.3, 988},
                                                                    {Tone::Sine, 0.3, 740}});
    writeIfMissing(d.filePath(QStringLiteral("alarm.wav")), {{Tone::Square, 0.12, 1320},
                                                             {Tone::Silence, 0.08, 0},
                                                             {Tone::Square, 0.12, 1320},
                                                             {Tone::Silence, 0.08, 0},
                                                             {Tone::Square, 0.12, 1320}});
    writeIfMissing(
        d.filePath(QStringLiteral("unknown.wav")),
        {{Tone::Sawtooth, 0.25, 220}, {Tone::Silence, 0.1, 0}, {Tone::Sawtooth, 0.25, 220}});
}

void writeDemoProfile(const DemoProfile &profile)
{
    const QString dir = QFileInfo(profile.settingsFile).absolutePath();
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(dir));
    // load is called first so the values set below are merged into the file's existing content
    // instead of replacing it.
    RegistryStore store(profile.settingsFile);
    // A damaged file keeps what still reads; one that is no settings file at all is set aside,
    // as the program itself would do.
    if (store.load() == RegistryStore::LoadResult::Corrupt)
        store.setAsideCorruptFile();
    // Every demo value is stored under this one key.
    const QString key = QStringLiteral("fTarnwick");
    const auto text = [&](const char *name, const QString &value) {
        store.setValue(key, QString::fromLatin1(name), RegValue::string(value));
    };
    text("ConnectionString", QStringLiteral("Provider=SQLite;Data Source=") + profile.databaseFile);
    text("DirImages", profile.photoDir);
    store.setValue(key, QStringLiteral("LocalIPPort"), RegValue::number(quint32(profile.port)));
    // The demo's service sends from this computer several times a second: a minute without a
    // frame is worth an alarm. Kept as the operator changes it.
    if (!store.value(key, QStringLiteral("SilenceLimits")))
        text("SilenceLimits", QStringLiteral("127.0.0.1=1"));
    const QDir sounds(profile.soundDir);
    // Each entry pairs an alert class with its sound file. The class forms the setting names, such
    // as chkAlertForcedEntry and edtSoundFileForcedEntry.
    const struct
    {
        const char *cls;
        const char *file;
    } alerts[] = {
        {"ForcedEntry", "forced-entry.wav"}, {"Alarm", "alarm.wav"}, {"Unknown", "unknown.wav"}};
    for (const auto &a : alerts) {
        const QString cls = QString::fromLatin1(a.cls);
        store.setValue(key, QStringLiteral("chkAlert") + cls,
                       RegValue::string(QStringLiteral("TRUE")));
        store.setValue(key, QStringLiteral("edtSoundFile") + cls,
                       RegValue::string(sounds.filePath(QString::fromLatin1(a.file))));
    }
    // The changes made above stay in the store until this call writes them to the file.
    store.save();
}

} // namespace tarnwick::demo
