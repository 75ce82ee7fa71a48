/*
 * Keeps the workstations' heartbeat table on a connection that each Heartbeat owns. open connects,
 * sets how long a write waits for a lock, and runs the schema script. beat, remove and read each
 * run one named SQL text through run, which binds the values and collects result rows. The texts
 * come from sqlText by the connection's dialect, so the same calls serve SQLite and SQL Server.
 */
#include "supervision/Heartbeat.h"

#include "db/ADOConnectionMSSQL.h"
#include "platform/core/Error.h"
#include "platform/dataset/SqlScript.h"
#include "resources/ResourcesInit.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tarnwick {

namespace {
// The BeatAt text that beat writes and the timestamp text that run parses use this one format.
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

Heartbeat::Heartbeat() : m_conn(std::make_unique<TADOConnectionMSSQL>()) {}

Heartbeat::~Heartbeat()
{
    close();
}

void Heartbeat::open(const QString &connectionString)
{
    // Closing first lets open be called again on an object already in use.
    close();
    m_conn->setConnectionString(connectionString);
    m_conn->open();
    try {
        // SQLite takes the lock wait through busy_timeout, and SQL Server through LOCK_TIMEOUT.
        // Both get writeWaitMs, that is 200 milliseconds.
        const bool sqlite = m_conn->dialect() == QLatin1String("sqlite");
        QSqlQuery q(m_conn->database());
        const QString wait = sqlite ? QStringLiteral("PRAGMA busy_timeout = %1")
                                    : QStringLiteral("SET LOCK_TIMEOUT %1");
        if (!q.exec(wait.arg(writeWaitMs)))
            throw Error(providerMessage(q.lastError()));
        for (const QString &statement :
             scriptStatements(m_conn->dialect(),
                              sqlText(m_conn->dialect(), QStringLiteral("heartbeat_schema")))) {
            if (statement.trimmed().isEmpty())
                continue;
            if (!q.exec(statement))
                throw Error(providerMessage(q.lastError()));
        }
    } catch (...) {
        close();
        throw;
    }
}

void Heartbeat::close()
{
    m_conn->close();
}

bool Heartbeat::isOpen() const
{
    return m_conn->isOpen();
}

void Heartbeat::run(const QString &name, const QList<std::pair<QString, QVariant>> &values,
                    QList<WorkstationBeat> *rows)
{
    if (!isOpen())
        throw Error(QStringLiteral("The heartbeat table is not open"));
    QSqlQuery q(m_conn->database());
    const QString text = sqlText(m_conn->dialect(), name);
    if (!q.prepare(text))
        throw Error(providerMessage(q.lastError()));
    for (const auto &[key, value] : values) {
        // A value used twice is named a second time with "2" after it on SQL Server, whose
        // driver binds by position.
        const QString placeholder = QLatin1Char(':') + key;
        q.bindValue(placeholder, value);
        // Example: a Workstation key whose text also holds :Workstation2 gets the same value bound
        // under both names.
        if (text.contains(placeholder + QLatin1Char('2')))
            q.bindValue(placeholder + QLatin1Char('2'), value);
    }
    if (!q.exec())
        throw Error(providerMessage(q.lastError()));
    // Rows are collected only when a list is given. Column 1 may arrive as a QDateTime or as text;
    // of the text, the first 19 characters (the length of timeFormat) are parsed, which drops any
    // fraction of a second.
    while (rows && q.next()) {
        WorkstationBeat b;
        b.workstation = q.value(0).toString();
        const QVariant at = q.value(1);
        b.beatAt = at.metaType() == QMetaType::fromType<QDateTime>()
                       ? at.toDateTime()
                       : QDateTime::fromString(at.toString().left(19), timeFormat);
        b.beats = q.value(2).toLongLong();
        *rows << b;
    }
}

void Heartbeat::beat(const QString &workstation, const QDateTime &at)
{
    run(QStringLiteral("heartbeat_beat"), {{QStringLiteral("Workstation"), workstation},
                                           {QStringLiteral("BeatAt"), at.toString(timeFormat)}});
}

void Heartbeat::remove(const QString &workstation)
{
    run(QStringLiteral("heartbeat_delete"), {{QStringLiteral("Workstation"), workstation}});
}

QList<WorkstationBeat> Heartbeat::read()
{
    QList<WorkstationBeat> rows;
    run(QStringLiteral("heartbeat_select"), {}, &rows);
    return rows;
}

} // namespace tarnwick
