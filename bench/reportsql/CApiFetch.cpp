/*
 * Times one full pass of a prepared statement through the sqlite3 C API, reading every column of
 * every row, and returns the row count, a byte tally, the NULL count and the seconds. A step error
 * prints sqlite's message and ends the process; on success the statement is reset, which keeps its
 * bound parameters, so the caller can run it again.
 */
#include "bench/reportsql/CApiFetch.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace tarnwick::bench {

CApiFetch fetchAll(sqlite3 *db, sqlite3_stmt *st)
{
    CApiFetch f;
    QElapsedTimer timer;
    timer.start();
    const int columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++f.rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                f.bytes += sqlite3_column_int64(st, c) & 1;
                break;
            case SQLITE_TEXT:
                // Asking for the text first makes sqlite3_column_bytes report the length of that
                // UTF-8 text.
                sqlite3_column_text(st, c);
                f.bytes += sqlite3_column_bytes(st, c);
                break;
            case SQLITE_BLOB:
                sqlite3_column_blob(st, c);
                f.bytes += sqlite3_column_bytes(st, c);
                break;
            case SQLITE_NULL:
                ++f.nulls;
                break;
            default:
                f.bytes += sqlite3_column_bytes(st, c);
            }
        }
    }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_reset(st);
    f.seconds = timer.nsecsElapsed() / 1e9;
    return f;
}

} // namespace tarnwick::bench
