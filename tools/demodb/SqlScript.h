#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "platform/dataset/SqlScript.h"

struct sqlite3;

namespace tarnwick::demo {

// The program's script splitter, under the name the demo's callers and tests know.
using tarnwick::scriptStatements;

// Creates the access-control tables, view and indexes of the compiled-in schema of the dialect
// (resources/sql/<dialect>/schema.sql) on an open connection. Throws Error naming the statement
// that failed.
void createSchema(QSqlDatabase &db, const QString &dialect);

// The same for a connection of the sqlite3 C API.
void createSchema(sqlite3 *db);

} // namespace tarnwick::demo
