#pragma once

#include <QLocale>
#include <QString>

namespace tarnwick {

// How the grids show a date-time: the regional short date with a four-digit year, then the
// regional time with seconds and without a time zone, e.g. "11.12.2026. 21:53:07" under a
// Serbian format, "12/11/2026 9:53:07 PM" under an American one. Registrations are told apart
// by the second, and a two-digit year is ambiguous in a report that may span decades.
QString gridDateTimeFormat(const QLocale &locale);

// The collation of the grids' texts: Serbian Latin (C < Č < Ć, Dž after D, Đ, S < Š, Z < Ž),
// the language of the interface and of the names in the data, whatever the process locale.
QLocale gridCollationLocale();

} // namespace tarnwick
