/*
 * Parses a connection string into an ordered list of key/value entries and rebuilds it after
 * edits. Each entry keeps the raw text it was parsed from, so parts that were never changed keep
 * their spelling, and an unedited string comes back verbatim. fields() and setFields() map the
 * string to and from form fields of one of three kinds: ODBC, SQLite file or SQL Server.
 * resolveConnection() turns a string into a Qt driver name, database name and connect options.
 * ODBC strings pass through unchanged, a SQLite file gets a read-write URI, and SQL Server OLE DB
 * keys are rewritten as a FreeTDS ODBC string. Key lookups are case-insensitive, ignore
 * surrounding blanks and take the last matching entry.
 */
#include "db/ConnectionString.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Error.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tarnwick {
namespace {

bool isBlank(QChar c)
{
    // Only space, tab, CR and LF count as blank; any other whitespace is part of a key or value.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool sameKey(const QString &a, const QString &b)
{
    // Comparing trimmed and case-insensitive makes " user id" match "User ID".
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString invalid(const QString &why)
{
    return Tr::tr("Niska veze sa bazom podataka nije ispravna: %1").arg(why);
}

// The string usually carries the password, and a malformed one may have cut it anywhere (a ";"
// in an unquoted password makes the rest of it look like a key). So messages name a key only
// when it is one the program knows, spelt the program's way, and otherwise the part's position.
QString knownKeyName(const QString &key)
{
    // These keys are known to the program but belong to no synonym list, so error messages may
    // name them too.
    static const QStringList extra{
        QStringLiteral("Driver"), QStringLiteral("Persist Security Info"),
        QStringLiteral("Application Name"), QStringLiteral("Workstation ID")};
    for (const QStringList *list :
         {&ConnectionString::providerKeys(), &ConnectionString::dataSourceKeys(),
          &ConnectionString::catalogKeys(), &ConnectionString::userKeys(),
          &ConnectionString::passwordKeys(), &ConnectionString::integratedKeys(), &extra}) {
        for (const QString &known : *list) {
            // The list's own spelling is returned, so a part keyed "uid" is named "UID" in a
            // message.
            if (sameKey(known, key))
                return known;
        }
    }
    // An empty result makes callers name the part by its number instead.
    return {};
}

QString unclosedQuote(const QString &key, int part)
{
    const QString known = knownKeyName(key);
    return known.isEmpty() ? Tr::tr("navodnik u delu br. %1 nije zatvoren").arg(part)
                           : Tr::tr("navodnik u vrednosti ključa „%1“ nije zatvoren").arg(known);
}

QString textAfterQuote(const QString &key, int part)
{
    const QString known = knownKeyName(key);
    return known.isEmpty() ? Tr::tr("višak teksta posle navodnika u delu br. %1").arg(part)
                           : Tr::tr("višak teksta posle vrednosti ključa „%1“").arg(known);
}

// "host\instance,port" (the OLE DB form; "tcp:" is the protocol prefix some tools write).
struct ServerAddress
{
    QString server;
    QString portText;
};

// Splits at the last comma, so "tcp:srv\inst,1433" gives server "srv\inst" and port text "1433".
// The port text is not checked here; callers decide what a bad one means.
ServerAddress splitDataSource(QString dataSource)
{
    dataSource = dataSource.trimmed();
    if (dataSource.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        dataSource = dataSource.mid(4).trimmed();
    ServerAddress a;
    const qsizetype comma = dataSource.lastIndexOf(u',');
    if (comma < 0) {
        a.server = dataSource;
    } else {
        a.server = dataSource.left(comma).trimmed();
        a.portText = dataSource.mid(comma + 1).trimmed();
    }
    return a;
}

bool isTrue(const QString &value)
{
    // Only these four words count as true, in any case; "false", "no" or any other text counts as
    // false.
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("sspi") || v == QLatin1String("true") || v == QLatin1String("yes") ||
           v == QLatin1String("1");
}

} // namespace

// The first spelling in each list is the one setFields() writes when no synonym is present yet.
const QStringList &ConnectionString::providerKeys()
{
    static const QStringList k{QStringLiteral("Provider")};
    return k;
}
const QStringList &ConnectionString::dataSourceKeys()
{
    static const QStringList k{QStringLiteral("Data Source"), QStringLiteral("Server"),
                               QStringLiteral("Address"), QStringLiteral("Addr"),
                               QStringLiteral("Network Address")};
    return k;
}
const QStringList &ConnectionString::catalogKeys()
{
    static const QStringList k{QStringLiteral("Initial Catalog"), QStringLiteral("Database")};
    return k;
}
const QStringList &ConnectionString::userKeys()
{
    static const QStringList k{QStringLiteral("User ID"), QStringLiteral("UID"),
                               QStringLiteral("User")};
    return k;
}
const QStringList &ConnectionString::passwordKeys()
{
    static const QStringList k{QStringLiteral("Password"), QStringLiteral("PWD")};
    return k;
}
const QStringList &ConnectionString::integratedKeys()
{
    static const QStringList k{QStringLiteral("Integrated Security"),
                               QStringLiteral("Trusted_Connection")};
    return k;
}

bool ConnectionString::isSqlServerProvider(const QString &provider)
{
    // A numeric version may follow the provider name once: "SQLOLEDB.1" and "msoledbsql" match,
    // but "SQLOLEDB.1.2" does not.
    static const QRegularExpression re(
        QStringLiteral("^(SQLOLEDB|SQLNCLI11|MSOLEDBSQL)(\\.\\d+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(provider.trimmed()).hasMatch();
}

bool ConnectionString::isSqliteProvider(const QString &provider)
{
    return provider.trimmed().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

// Each part is a key, a single "=", and a value that is either plain (running to the next ";" and
// trimmed), quoted with " or ' (a doubled quote standing for one), or in braces. Parts are
// numbered from 1 for error messages. Duplicate keys are all kept.
ConnectionString ConnectionString::parse(const QString &text)
{
    ConnectionString cs;
    cs.m_original = text;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int part = 0;
    while (pos < n) {
        // Leading blanks and empty parts such as ";;" are skipped and do not count as parts.
        while (pos < n && (isBlank(text[pos]) || text[pos] == u';'))
            ++pos;
        if (pos >= n)
            break;
        const qsizetype start = pos;
        ++part;

        // The key runs to the first single "="; "==" stands for an "=" inside the key.
        QString key;
        bool haveEquals = false;
        while (pos < n) {
            const QChar c = text[pos];
            if (c == u'=') {
                // For example, "a==b=c" gives the key "a=b" and the value "c".
                if (pos + 1 < n && text[pos + 1] == u'=') {
                    key += u'=';
                    pos += 2;
                    continue;
                }
                haveEquals = true;
                ++pos;
                break;
            }
            // A ";" before any single "=" ends the part, which is then rejected below for having
            // no "=".
            if (c == u';')
                break;
            key += c;
            ++pos;
        }
        if (!haveEquals)
            throw Error(invalid(Tr::tr("deo br. %1 nema znak =").arg(part)));
        key = key.trimmed();
        if (key.isEmpty())
            throw Error(invalid(Tr::tr("deo br. %1 je vrednost bez ključa").arg(part)));

        // Skipping blanks first lets Password = "x" be read as a quoted value.
        while (pos < n && isBlank(text[pos]) && text[pos] != u';')
            ++pos;

        QString value;
        bool quotedValue = false;
        if (pos < n && (text[pos] == u'"' || text[pos] == u'\'')) {
            const QChar q = text[pos++];
            bool closed = false;
            while (pos < n) {
                if (text[pos] == q) {
                    // For example, 'it''s' gives the value it's.
                    if (pos + 1 < n && text[pos + 1] == q) {
                        value += q;
                        pos += 2;
                        continue;
                    }
                    closed = true;
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            // An unclosed quote may have swallowed the rest of the string, password included, so
            // the message names the key only if the program knows it.
            if (!closed)
                throw Error(invalid(unclosedQuote(key, part)));
            quotedValue = true;
        } else if (pos < n && text[pos] == u'{') {
            // ODBC's braces, "}}" standing for "}". Without a closing brace the value is plain.
            qsizetype p = pos + 1;
            QString inner;
            bool closed = false;
            while (p < n) {
                if (text[p] == u'}') {
                    if (p + 1 < n && text[p + 1] == u'}') {
                        inner += u'}';
                        p += 2;
                        continue;
                    }
                    closed = true;
                    ++p;
                    break;
                }
                inner += text[p++];
            }
            // An unclosed brace is not an error: the value is read as plain text from the "{"
            // onward, so "{abc" stays "{abc".
            if (closed) {
                value = inner;
                pos = p;
                quotedValue = true;
            }
        }
        if (quotedValue) {
            while (pos < n && isBlank(text[pos]))
                ++pos;
            // After the closing quote only blanks may come before the ";", so "x" y is rejected.
            if (pos < n && text[pos] != u';')
                throw Error(invalid(textAfterQuote(key, part)));
        } else {
            const qsizetype end = text.indexOf(u';', pos);
            const qsizetype stop = end < 0 ? n : end;
            // A plain value may be empty: "Key=" gives an empty value, not an error.
            value = text.mid(pos, stop - pos).trimmed();
            pos = stop;
        }
        // The raw text runs from the part's first character up to its ";" or the end of the
        // string, and toString() reuses it for unchanged entries.
        cs.m_entries.append({key, value, text.mid(start, pos - start)});
    }
    return cs;
}

QString ConnectionString::quoted(const QString &value)
{
    // A value is quoted only when it holds a ";", starts with a quote or "{", or has blanks at
    // either end; an empty value is written as nothing.
    const bool needs = value.contains(u';') || value.startsWith(u'"') || value.startsWith(u'\'') ||
                       value.startsWith(u'{') ||
                       (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back())));
    if (!needs)
        return value;
    // Single quotes are chosen only when the value holds a " and no '. For example, a;"b becomes
    // 'a;"b'. Otherwise double quotes are used and any " inside is doubled.
    const QChar q = value.contains(u'"') && !value.contains(u'\'') ? u'\'' : u'"';
    QString out = q;
    for (QChar c : value) {
        out += c;
        if (c == q)
            out += c;
    }
    out += q;
    return out;
}

QString ConnectionString::toString() const
{
    // Returning the original text keeps its separators and blanks, which the entries do not store.
    if (!m_changed)
        return m_original;
    QStringList parts;
    for (const Entry &e : m_entries) {
        // An entry with raw text was never changed and keeps its spelling. A changed or added
        // entry is rebuilt, with any "=" in its key doubled to match parse().
        if (!e.raw.isEmpty()) {
            parts << e.raw;
        } else {
            QString key = e.key;
            key.replace(u'=', QStringLiteral("=="));
            parts << key + u'=' + quoted(e.value);
        }
    }
    return parts.join(u';');
}

QStringList ConnectionString::keys() const
{
    QStringList k;
    for (const Entry &e : m_entries)
        k << e.key;
    return k;
}

qsizetype ConnectionString::lastIndexOf(const QString &key) const
{
    // Scanning from the end makes the last of duplicate keys win.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (sameKey(m_entries[i].key, key))
            return i;
    }
    return -1;
}

bool ConnectionString::contains(const QString &key) const
{
    return lastIndexOf(key) >= 0;
}

QString ConnectionString::value(const QString &key) const
{
    const qsizetype i = lastIndexOf(key);
    return i < 0 ? QString() : m_entries[i].value;
}

// Synonyms are tried in list order, not by position in the string, so "Data Source" anywhere wins
// over a later "Server".
QString ConnectionString::value(const QStringList &synonyms) const
{
    for (const QString &k : synonyms) {
        const qsizetype i = lastIndexOf(k);
        if (i >= 0)
            return m_entries[i].value;
    }
    return {};
}

void ConnectionString::setValue(const QString &key, const QString &value)
{
    const qsizetype i = lastIndexOf(key);
    if (i >= 0) {
        // An unchanged value leaves both raw and m_changed alone, so toString() can still return
        // the original text.
        if (m_entries[i].value == value)
            return;
        m_entries[i].value = value;
        // The entry keeps its key as spelt in the string; clearing raw makes toString() rebuild
        // this part from that key and the new value.
        m_entries[i].raw.clear();
    } else {
        m_entries.append({key, value, QString()});
    }
    m_changed = true;
}

void ConnectionString::remove(const QString &key)
{
    // Every duplicate is removed. Walking backwards keeps removeAt from skipping the entry that
    // moves into the freed index.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (sameKey(m_entries[i].key, key)) {
            m_entries.removeAt(i);
            m_changed = true;
        }
    }
}

void ConnectionString::remove(const QStringList &synonyms)
{
    for (const QString &k : synonyms)
        remove(k);
}

DataSourceFields ConnectionString::fields() const
{
    DataSourceFields f;
    // Any Driver key makes the whole string ODBC, edited only as text.
    if (contains(QStringLiteral("Driver"))) {
        f.kind = DataSourceFields::Kind::Odbc;
        f.odbcString = toString();
        return f;
    }
    if (isSqliteProvider(value(providerKeys()))) {
        f.kind = DataSourceFields::Kind::SqliteFile;
        f.file = value(dataSourceKeys());
        return f;
    }
    f.kind = DataSourceFields::Kind::SqlServer;
    const ServerAddress a = splitDataSource(value(dataSourceKeys()));
    f.server = a.server;
    bool ok = false;
    const int port = a.portText.toInt(&ok);
    // A missing, unparsable or out-of-range port becomes 0: "srv,abc" shows server "srv" and no
    // port.
    f.port = ok && port > 0 && port <= 65535 ? port : 0;
    f.database = value(catalogKeys());
    f.user = value(userKeys());
    f.password = value(passwordKeys());
    return f;
}

void ConnectionString::setFields(const DataSourceFields &f)
{
    // parse() throws on malformed text. The new object is unchanged, so toString() returns
    // odbcString exactly as typed.
    if (f.kind == DataSourceFields::Kind::Odbc) {
        *this = parse(f.odbcString);
        return;
    }
    // The current values are compared field by field below, so only the fields that differ are
    // written.
    const DataSourceFields now = fields();
    // Only what the operator changed is rewritten, so untouched values keep their spelling.
    auto put = [this](const QStringList &synonyms, const QString &value) {
        // The value goes to the first synonym already present, in list order. A missing key is
        // added under the list's first spelling, but only for a non-empty value; a present key set
        // to empty stays as "Key=".
        for (const QString &k : synonyms) {
            if (contains(k)) {
                setValue(k, value);
                return;
            }
        }
        if (!value.isEmpty())
            setValue(synonyms.front(), value);
    };
    // A Driver key left behind would make fields() read the result as ODBC again.
    remove(QStringLiteral("Driver"));

    if (f.kind == DataSourceFields::Kind::SqliteFile) {
        // A provider already naming SQLite keeps its own spelling.
        if (!isSqliteProvider(value(providerKeys())))
            setValue(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        // Switching to SQLite drops the SQL Server login keys, which mean nothing for a file.
        if (now.kind != f.kind) {
            remove(catalogKeys());
            remove(userKeys());
            remove(passwordKeys());
            remove(integratedKeys());
            remove(QStringLiteral("Persist Security Info"));
        }
        if (now.kind != f.kind || now.file != f.file)
            put(dataSourceKeys(), f.file);
        return;
    }

    // "SQLOLEDB.1" is written only when the provider is not already one of the SQL Server names,
    // for example after a switch from SQLite.
    if (!isSqlServerProvider(value(providerKeys())))
        setValue(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB.1"));
    const bool kindChanged = now.kind != f.kind;
    if (kindChanged || now.server != f.server || now.port != f.port)
        put(dataSourceKeys(), f.port > 0 ? f.server + u',' + QString::number(f.port) : f.server);
    if (kindChanged || now.database != f.database)
        put(catalogKeys(), f.database);
    if (kindChanged || now.user != f.user) {
        put(userKeys(), f.user);
        // Naming a SQL Server login is choosing it over the Windows login.
        if (!f.user.isEmpty())
            remove(integratedKeys());
    }
    if (kindChanged || now.password != f.password)
        put(passwordKeys(), f.password);
}

// The value is braced when it holds ";", "{" or "}", or has blanks at either end, with "}" doubled
// inside: "a;b}" becomes "{a;b}}}".
QString odbcValue(const QString &value)
{
    const bool needs = value.contains(u';') || value.contains(u'{') || value.contains(u'}') ||
                       (!value.isEmpty() && (isBlank(value.front()) || isBlank(value.back())));
    if (!needs)
        return value;
    QString v = value;
    v.replace(u'}', QStringLiteral("}}"));
    return u'{' + v + u'}';
}

ConnectionTarget resolveConnection(const QString &connectionString, int loginTimeoutSeconds)
{
    // A string of blanks is rejected here; parse() errors reach the caller as they are.
    if (connectionString.trimmed().isEmpty())
        throw Error(Tr::tr("Niska veze sa bazom podataka je prazna."));
    const ConnectionString cs = ConnectionString::parse(connectionString);
    // Time-outs below 1 are raised to 1, so 0 gives "SQL_ATTR_LOGIN_TIMEOUT=1".
    const QString loginTimeout =
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(qMax(1, loginTimeoutSeconds));

    ConnectionTarget t;
    if (cs.contains(QStringLiteral("Driver"))) {
        // Someone who wrote an ODBC string meant exactly that string.
        t.driver = QStringLiteral("QODBC");
        t.databaseName = connectionString;
        t.connectOptions = loginTimeout;
        t.dialect = QStringLiteral("mssql");
        return t;
    }

    // No default provider is assumed; a string without one is rejected.
    const QString provider = cs.value(ConnectionString::providerKeys()).trimmed();
    if (provider.isEmpty())
        throw Error(
            Tr::tr("Niska veze sa bazom podataka ne navodi dobavljača podataka (Provider=...)."));

    if (ConnectionString::isSqliteProvider(provider)) {
        const QString file = cs.value(ConnectionString::dataSourceKeys()).trimmed();
        if (file.isEmpty())
            throw Error(
                Tr::tr("Niska veze sa bazom podataka ne navodi datoteku baze (Data Source=...)."));
        // A relative path is checked and made absolute against the process's current directory.
        const QFileInfo fi(file);
        // SQLite would quietly create an empty database, which the program cannot work with.
        if (!fi.exists())
            throw Error(Tr::tr("Datoteka baze podataka ne postoji: %1").arg(file));
        if (!fi.isFile())
            throw Error(Tr::tr("Datoteka baze podataka nije obična datoteka: %1").arg(file));
        t.driver = QStringLiteral("QSQLITE");
        // mode=rw keeps SQLite from creating the file should it vanish before the open.
        t.databaseName = QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                         QStringLiteral("?mode=rw");
        t.connectOptions = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000");
        t.dialect = QStringLiteral("sqlite");
        t.sqliteFile = file;
        return t;
    }

    if (!ConnectionString::isSqlServerProvider(provider))
        throw Error(
            Tr::tr("Dobavljač podataka (Provider) nije podržan. Podržani su SQLOLEDB, SQLNCLI11 i "
                   "MSOLEDBSQL za SQL Server i SQLite za datoteku baze."));

    // Only a true value is rejected, so "Integrated Security=False" passes.
    for (const QString &k : ConnectionString::integratedKeys()) {
        if (cs.contains(k) && isTrue(cs.value(k)))
            throw Error(
                Tr::tr("Windows prijava (%1) ovde nije moguća: SQL Server se otvara preko "
                       "upravljačkog programa FreeTDS, koji traži korisničko ime i lozinku SQL "
                       "Servera. Upišite ih u podešavanje baze podataka.")
                    .arg(k));
    }

    const ServerAddress a = splitDataSource(cs.value(ConnectionString::dataSourceKeys()));
    if (a.server.isEmpty())
        throw Error(Tr::tr("Niska veze sa bazom podataka ne navodi server (Data Source=...)."));
    int port = 0;
    if (!a.portText.isEmpty()) {
        bool ok = false;
        port = a.portText.toInt(&ok);
        // Unlike fields(), which shows a bad port as 0, a bad port here stops the connection.
        if (!ok || port <= 0 || port > 65535)
            throw Error(Tr::tr("Port servera u ključu Data Source nije ispravan."));
    }
    QString server = a.server;
    if (port > 0) {
        // An explicit port makes the instance name irrelevant, as it does for the OLE DB provider.
        const qsizetype slash = server.indexOf(u'\\');
        if (slash >= 0)
            server = server.left(slash);
    }
    // Checking the driver file first gives a missing driver its own message instead of an ODBC
    // error at open time.
    if (!QFileInfo::exists(QString::fromLatin1(freeTdsDriverPath)))
        throw Error(Tr::tr("Upravljački program FreeTDS ODBC nije instaliran (%1).")
                        .arg(QString::fromLatin1(freeTdsDriverPath)));

    // Only keys with non-empty values are written, and every value goes through odbcValue() so a
    // ";" in a password cannot split the string.
    QStringList parts;
    parts << QStringLiteral("DRIVER={%1}").arg(QString::fromLatin1(freeTdsDriverPath));
    parts << QStringLiteral("Server=") + odbcValue(server);
    if (port > 0)
        parts << QStringLiteral("Port=%1").arg(port);
    const QString database = cs.value(ConnectionString::catalogKeys());
    if (!database.isEmpty())
        parts << QStringLiteral("Database=") + odbcValue(database);
    const QString user = cs.value(ConnectionString::userKeys());
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + odbcValue(user);
    const QString password = cs.value(ConnectionString::passwordKeys());
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + odbcValue(password);
    const QString app = cs.value(QStringLiteral("Application Name"));
    if (!app.isEmpty())
        parts << QStringLiteral("APP=") + odbcValue(app);
    const QString wsid = cs.value(QStringLiteral("Workstation ID"));
    if (!wsid.isEmpty())
        parts << QStringLiteral("WSID=") + odbcValue(wsid);
    parts << QStringLiteral("TDS_Version=%1").arg(QString::fromLatin1(freeTdsProtocolVersion));
    // TDS_Version and ClientCharset are always added, whatever the source string holds.
    parts << QStringLiteral("ClientCharset=UTF-8");

    t.driver = QStringLiteral("QODBC");
    t.databaseName = parts.join(u';');
    t.connectOptions = loginTimeout;
    t.dialect = QStringLiteral("mssql");
    return t;
}

} // namespace tarnwick
