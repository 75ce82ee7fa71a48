#include "db/ADOConnectionMSSQL.h"

#include "db/ConnectionString.h"
#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/QueryDataset.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>

namespace tarnwick {
namespace {
std::atomic<int> connectionSerial{0};
} // namespace

QString providerMessage(const QSqlError &error)
{
    const QString text = providerText(error);
    return text.isEmpty() ? Tr::tr("Nepoznata greška baze podataka.") : text;
}

TADOConnectionMSSQL::TADOConnectionMSSQL(QObject *parent)
    : QObject(parent), m_name(QStringLiteral("tarnwick.connection.%1").arg(++connectionSerial)),
      m_transactionName(QStringLiteral("RZTrans") +
                        Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz")))
{}

TADOConnectionMSSQL::~TADOConnectionMSSQL()
{
    close();
    if (!m_driver.isEmpty())
        QSqlDatabase::removeDatabase(m_name);
}

void TADOConnectionMSSQL::setConnectionString(const QString &connectionString)
{
    if (isOpen())
        close();
    m_connectionString = connectionString;
}

QSqlDatabase TADOConnectionMSSQL::database() const
{
    if (m_driver.isEmpty())
        return {};
    return QSqlDatabase::database(m_name, false);
}

bool TADOConnectionMSSQL::isOpen() const
{
    if (m_driver.isEmpty())
        return false;
    return QSqlDatabase::database(m_name, false).isOpen();
}

void TADOConnectionMSSQL::close()
{
    const bool wasOpen = isOpen();
    if (wasOpen)
        Q_EMIT aboutToClose();
    if (!m_driver.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    // The server forgets the transactions of a closed session, and so does the count.
    m_transactionCount = 0;
    m_inTransaction = false;
    m_dialect.clear();
    if (wasOpen)
        Q_EMIT closed();
}

void TADOConnectionMSSQL::open()
{
    close();
    const ConnectionTarget target = resolveConnection(m_connectionString, m_loginTimeout);

    if (m_driver != target.driver) {
        if (!m_driver.isEmpty())
            QSqlDatabase::removeDatabase(m_name);
        m_driver.clear();
        QSqlDatabase::addDatabase(target.driver, m_name);
        m_driver = target.driver;
    }
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isValid() || !db.driver())
        throw Error(
            Tr::tr("Upravljački program baze podataka %1 nije dostupan.").arg(target.driver));
    db.setDatabaseName(target.databaseName);
    QString options = target.connectOptions;
    if (target.dialect == QLatin1String("sqlite"))
        options.replace(
            QRegularExpression(QStringLiteral("QSQLITE_BUSY_TIMEOUT=\\d+")),
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, m_busyTimeoutMs)));
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString message = providerMessage(db.lastError());
        db.close();
        throw Error(Tr::tr("Baza podataka ne može da se otvori. Proverite da li server radi i "
                           "podatke za prijavu u Fajl → Baza podataka..."),
                    message);
    }
    if (target.dialect == QLatin1String("sqlite")) {
        // Write-ahead logging, so that a long report read blocks neither the lookups nor a
        // journal write, and they do not block it. The mode stays with the file. A file that
        // cannot take it (a read-only folder, a connection elsewhere in a transaction) stays as
        // it is: it still works, with readers and writers waiting for each other.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            trace(QStringLiteral("%1 stays without write-ahead logging: %2")
                      .arg(target.sqliteFile, providerMessage(q.lastError())));
    }
    if (target.dialect == QLatin1String("mssql")) {
        // The server's default is to wait for a lock for ever: a settings dialog open on another
        // workstation with a changed service row would freeze this window, and with it the
        // live list and the alarms, until that dialog closed. Bounded like the file's wait, the
        // statement fails with the server's lock time-out message instead.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(std::max(0, m_busyTimeoutMs))))
            trace(QStringLiteral("The server's lock wait stays unbounded: %1")
                      .arg(providerMessage(q.lastError())));
    }
    if (target.dialect == QLatin1String("sqlite")) {
        // SQLite opens any file and reads it at the first statement; reading its schema here
        // makes a file that is no database fail now, under its own name.
        for (const QString &statement : {QStringLiteral("PRAGMA foreign_keys = ON"),
                                         QStringLiteral("SELECT count(*) FROM sqlite_master")}) {
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                const QSqlError error = q.lastError();
                q.finish();
                q = QSqlQuery();
                db.close();
                constexpr int notADatabase = 26; // SQLITE_NOTADB
                throw Error(error.nativeErrorCode().toInt() == notADatabase
                                ? Tr::tr("Datoteka %1 nije baza podataka.").arg(target.sqliteFile)
                                : Tr::tr("Datoteka baze podataka %1 ne može da se pročita: %2")
                                      .arg(target.sqliteFile, providerMessage(error)));
            }
        }
    }
    m_dialect = target.dialect;
    Q_EMIT opened();
}

int TADOConnectionMSSQL::BeginNamedTransaction()
{
    return runNamedBatch(Batch::Begin);
}

int TADOConnectionMSSQL::RollbackNamedTransaction()
{
    return runNamedBatch(Batch::Rollback);
}

int TADOConnectionMSSQL::CommitNamedTransaction()
{
    return runNamedBatch(Batch::Commit);
}

int TADOConnectionMSSQL::runNamedBatch(Batch batch)
{
    const int count = runBatch(batch);
    m_transactionCount = count;
    // A begin opens the transaction from its first level on; a commit or a rollback ends it
    // only when no level is left.
    if (batch == Batch::Begin && count > 0)
        m_inTransaction = true;
    else if (batch != Batch::Begin && count == 0)
        m_inTransaction = false;
    return count;
}

int TADOConnectionMSSQL::runBatch(Batch batch)
{
    if (!isOpen())
        throw Error(Tr::tr("Veza sa bazom podataka nije otvorena."));
    // The name goes into the statement text, as transaction and save-point names cannot be
    // bound; it is made here of letters and digits only, which the check keeps true.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    Q_ASSERT(safeName.match(m_transactionName).hasMatch());

    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (m_dialect == QLatin1String("sqlite"))
        return runSqliteBatch(db, batch);

    QString sql;
    switch (batch) {
    case Batch::Begin:
        sql = QStringLiteral("BEGIN TRAN %1 SAVE TRAN %1_SAVED SELECT @@TRANCOUNT");
        break;
    case Batch::Rollback:
        sql = QStringLiteral("ROLLBACK TRAN %1_SAVED COMMIT TRAN %1 SELECT @@TRANCOUNT");
        break;
    case Batch::Commit:
        sql = QStringLiteral("COMMIT TRAN %1 SELECT @@TRANCOUNT");
        break;
    }
    return runServerBatch(db, sql.arg(m_transactionName));
}

int TADOConnectionMSSQL::runServerBatch(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw Error(providerMessage(q.lastError()));
    // Through ODBC the statements before the SELECT may each bring a result of their own, and an
    // error of a later statement shows only when its result is reached: walk them all.
    bool found = false;
    int count = 0;
    for (;;) {
        if (!found && q.isSelect() && q.next()) {
            count = q.value(0).toInt();
            found = true;
        }
        if (!q.nextResult())
            break;
    }
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid() && error.type() != QSqlError::NoError)
        throw Error(providerMessage(error));
    if (!found)
        throw Error(Tr::tr("Server nije vratio broj otvorenih transakcija."));
    return count;
}

int TADOConnectionMSSQL::runSqliteBatch(QSqlDatabase &db, Batch batch)
{
    const QString name = u'"' + m_transactionName + u'"';
    const QString saved = u'"' + m_transactionName + QStringLiteral("_SAVED\"");
    auto run = [&db](const QString &statement) -> QString {
        QSqlQuery q(db);
        if (q.exec(statement))
            return {};
        return providerMessage(q.lastError());
    };

    switch (batch) {
    case Batch::Begin: {
        if (const QString e = run(QStringLiteral("SAVEPOINT ") + name); !e.isEmpty())
            throw Error(e);
        if (const QString e = run(QStringLiteral("SAVEPOINT ") + saved); !e.isEmpty()) {
            // Half a begin would leave a transaction nobody counts.
            run(QStringLiteral("ROLLBACK TO ") + name);
            run(QStringLiteral("RELEASE ") + name);
            throw Error(e);
        }
        return m_transactionCount + 1;
    }
    case Batch::Rollback:
        if (const QString e = run(QStringLiteral("ROLLBACK TO ") + saved); !e.isEmpty())
            throw Error(e);
        if (const QString e = run(QStringLiteral("RELEASE ") + name); !e.isEmpty())
            throw Error(e);
        return m_transactionCount - 1;
    case Batch::Commit:
        if (const QString e = run(QStringLiteral("RELEASE ") + name); !e.isEmpty())
            throw Error(e);
        return m_transactionCount - 1;
    }
    return m_transactionCount;
}

} // namespace tarnwick
