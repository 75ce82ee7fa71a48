#pragma once

#include <QString>

namespace tarnwick::xlsx {

// Whether the .xlsx file at path was written whole: the zip's end record ends the file, its
// central directory lies just before it and points at local headers, and every worksheet part
// inflates to a document that ends with its closing tag. libxlsxwriter does not see writes that
// failed (a full disk), neither into the file nor into its temporary files; what they leave is a
// file cut short or a worksheet cut short inside a sound archive, and both fail this.
bool xlsxLooksWhole(const QString &path);

} // namespace tarnwick::xlsx
