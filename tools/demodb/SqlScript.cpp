/*
 * Runs the compiled-in schema script of a dialect against a new database. The script runs either
 * through Qt SQL, one split statement at a time, or through the sqlite3 C API as one text. Both
 * paths stop at the first failing statement and throw Error.
 */
#include "tools/demodb/SqlScript.h"

#include "platform/core/Error.h"
#include "platform/dataset/SqlScript.h"
#include "resources/ResourcesInit.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace tarnwick::demo {

namespace {

// Picks the first line that is neither blank nor an SQL comment, so that an error message names
// the statement. If every line is blank or a comment, it falls back to the first 60 characters.
QString firstLine(const QString &statement)
{
    const QStringList lines = statement.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("--")))
            return t;
    }
    return statement.left(60);
}

} // namespace

void createSchema(QSqlDatabase &db, const QString &dialect)
{
    const QStringList statements =
        scriptStatements(dialect, sqlText(dialect, QStringLiteral("schema")));
    // Statements run in script order, each in its own QSqlQuery. On a failure, the statements that
    // already ran stay applied and the rest are skipped.
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw Error(QStringLiteral("Creating the database failed at \"%1\": %2")
                            .arg(firstLine(statement), query.lastError().text()));
    }
}

void createSchema(sqlite3 *db)
{
    const QByteArray script = sqlText(QStringLiteral("sqlite"), QStringLiteral("schema")).toUtf8();
    char *message = nullptr;
    // sqlite3_exec runs the statements of the text in order and stops at the first error. SQLite
    // allocates the error message, so it is freed with sqlite3_free, which accepts null.
    if (sqlite3_exec(db, script.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw Error(QStringLiteral("Creating the database failed: %1").arg(text));
    }
}

} // namespace tarnwick::demo
