#pragma once

#include <QString>

namespace tarnwick::bench {

// Writes `open` alarms not handled (new, a third acknowledged; six classes, one a second from two
// days ago on) straight into the journal of the SQLite file, creating its tables when missing,
// then `handled` ones cleared from 13 hours to 90 days ago, which a queue does not load.
void fillJournal(const QString &file, int open, int handled);

} // namespace tarnwick::bench
