#include "tools/testservice/RegistrationStore.h"

#include <QDate>
#include <QFile>
#include <QList>

#include <sqlite3.h>

namespace testservice {

namespace {
// The logical activity of a card read is the one of the door assignment in force for the
// terminal and code, as the monitor's lookup finds it; a controller event has none.
const char insertSql[] =
    "INSERT INTO tblReg (IDNo, TerminalskoVremeRegistracije, IDHACT, IDHACTHex, RegType, "
    "IDTerminala, IDLogickeAktivnosti) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, CASE WHEN ?7 THEN ("
    " SELECT t.IDLogickeAktivnosti FROM tblDoorsDet AS d"
    " JOIN tblDoorsDetTime AS t ON t.FKUID = d.UID"
    " WHERE d.IDTerminala = ?6 AND d.IDHACT = ?3 AND julianday(d.VaziOd) <= julianday(?2)"
    " ORDER BY julianday(d.VaziOd) DESC LIMIT 1) END)";
} // namespace

RegistrationStore::~RegistrationStore()
{
    sqlite3_finalize(m_insert);
    sqlite3_close(m_db);
}

bool RegistrationStore::open(const QString &databaseFile)
{
    std::lock_guard lock(m_mutex);
    const QByteArray path = QFile::encodeName(databaseFile);
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // The monitor reads the same file meanwhile: WAL keeps its reads and these writes apart.
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(m_db, insertSql, -1, &m_insert, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

QString RegistrationStore::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool RegistrationStore::add(const FrameParts &parts)
{
    const QList<QByteArray> f = parts.data.split(',');
    const bool reg2 = parts.format == "REG2";
    if (f.size() < 5 || (!reg2 && parts.format != "REG1")) {
        std::lock_guard lock(m_mutex);
        m_error = QStringLiteral("not a registration: %1").arg(QString::fromLatin1(parts.data));
        return false;
    }
    bool codeOk = false, terminalOk = false;
    const int code = f[3].toInt(&codeOk, reg2 ? 16 : 10);
    const int terminal = f[4].toInt(&terminalOk, reg2 ? 16 : 10);
    const QDate day = QDate::fromString(QString::fromLatin1(f[1]), QStringLiteral("dd.MM.yy"));
    if (!codeOk || !terminalOk || !day.isValid()) {
        std::lock_guard lock(m_mutex);
        m_error = QStringLiteral("not a registration: %1").arg(QString::fromLatin1(parts.data));
        return false;
    }
    // Two-digit years are this century's, as the monitor reads them.
    const QByteArray when =
        QDate(2000 + day.year() % 100, day.month(), day.day()).toString(Qt::ISODate).toLatin1() +
        ' ' + f[2];
    const QByteArray hex =
        reg2 ? f[3] : QByteArray::number(code, 16).toUpper().rightJustified(2, '0');
    const bool identification = reg2 ? code < 0x80 : code != 15;

    std::lock_guard lock(m_mutex);
    sqlite3_reset(m_insert);
    sqlite3_bind_text(m_insert, 1, f[0].constData(), int(f[0].size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(m_insert, 3, code);
    sqlite3_bind_text(m_insert, 4, hex.constData(), int(hex.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(m_insert, 5, reg2 ? 1 : 0);
    sqlite3_bind_int(m_insert, 6, terminal);
    sqlite3_bind_int(m_insert, 7, identification ? 1 : 0);
    if (sqlite3_step(m_insert) != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

} // namespace testservice
