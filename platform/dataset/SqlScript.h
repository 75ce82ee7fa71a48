#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// The statements of a script, one per entry, for a connection that takes one statement at a
// time: an SQLite script ("sqlite") is cut where a statement ends (as sqlite3_complete judges
// it, so semicolons inside strings or triggers do not cut), a T-SQL script ("mssql") at the
// lines that hold only GO. Pieces holding nothing but comments are dropped. Throws Error for
// another dialect.
QStringList scriptStatements(const QString &dialect, const QString &script);

} // namespace tarnwick
