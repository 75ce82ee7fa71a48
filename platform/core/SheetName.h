#pragma once

#include <QString>

#include <functional>

namespace tarnwick {

// The name for a workbook's next sheet of a table: the table's name, or, once a sheet has it,
// "Name (2)", "Name (3)" and so on, with the name cut to keep within the 31 characters a sheet
// name may have (never between the halves of a surrogate pair).
QString nextSheetName(const QString &base, const std::function<bool(const QString &)> &taken);

} // namespace tarnwick
