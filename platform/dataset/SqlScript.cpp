/*
 * Splits a script into single statements by dialect, adding lines to a buffer and flushing it as a
 * trimmed piece whenever a statement ends. Whatever remains after the last line is flushed as a
 * final piece.
 */
#include "platform/dataset/SqlScript.h"

#include "platform/core/Error.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tarnwick {

namespace {

bool onlyComments(const QString &text)
{
    // A piece counts as comments only when every non-blank line starts with "--"; a block comment
    // keeps it.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1String("--")))
            return false;
    }
    return true;
}

} // namespace

QStringList scriptStatements(const QString &dialect, const QString &script)
{
    QStringList statements;
    QString current;
    auto flush = [&] {
        const QString piece = current.trimmed();
        if (!piece.isEmpty() && !onlyComments(piece))
            statements << piece;
        current.clear();
    };

    const QStringList lines = script.split(QLatin1Char('\n'));
    // The dialect name is compared exactly, case included.
    if (dialect == QLatin1String("mssql")) {
        static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
        for (const QString &line : lines) {
            // Only a line holding GO alone, in any case and with surrounding blanks, cuts; the GO
            // line itself is not kept.
            if (go.match(line).hasMatch())
                flush();
            else
                current += line + QLatin1Char('\n');
        }
    } else if (dialect == QLatin1String("sqlite")) {
        for (const QString &line : lines) {
            current += line + QLatin1Char('\n');
            // The accumulated text is checked after each whole line, so two statements sharing a
            // line stay in one piece.
            if (sqlite3_complete(current.toUtf8().constData()))
                flush();
        }
    } else {
        throw Error(QStringLiteral("Unknown SQL dialect %1").arg(dialect));
    }
    flush();
    return statements;
}

} // namespace tarnwick
