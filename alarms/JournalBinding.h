#pragma once

// How the journal's statements take their values; for the journal's own source files only.

#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace tarnwick::journalbinding {

inline QVariant nullableText(const QString &text)
{
    return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// T-SQL texts name a value used twice a second time with "2" after it, as ODBC binds by
// position; SQLite names it once. Binding both covers either.
inline void bind(QSqlQuery &q, const QString &name, const QVariant &value)
{
    const QString placeholder = QLatin1Char(':') + name;
    q.bindValue(placeholder, value);
    const QString second = placeholder + QLatin1Char('2');
    if (q.lastQuery().contains(second))
        q.bindValue(second, value);
}

} // namespace tarnwick::journalbinding
