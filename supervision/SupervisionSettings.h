#pragma once

#include <QHash>
#include <QString>

namespace tarnwick {

class FormStorage;

namespace supervisionsettings {

// The silence limits of the services, per sender address in minutes, stored among the main
// window's values as "192.168.1.7=5;10.0.0.2=0" (0 or no entry: never silent).
inline const QString SilenceLimits = QStringLiteral("SilenceLimits");

// Declares SilenceLimits (empty: every limit off) unless the storage has it already.
void declare(FormStorage &storage);
// The stored text read as minutes by address: a pair that does not read (no "=", minutes not
// a whole number from 0) is left out.
QHash<QString, int> silenceLimits(const QString &stored);
QHash<QString, int> silenceLimits(const FormStorage &storage);

} // namespace supervisionsettings

} // namespace tarnwick
