/*
 * Holds a settings tree in memory in the text format of a registry export, under one fixed root
 * key, and reads and writes it as a file. Keys are a flat vector of full paths with a case-folded
 * index, and each key keeps its values in insertion order with its own case-folded index. Lookups
 * therefore ignore case while the stored spelling is kept. Public accessors take paths relative to
 * rootKey and go through absolute(), and edits stay in memory until save(). load() resets
 * everything, checks what is at the path and lets parse() rebuild the tree. save() writes a
 * per-process temporary file, syncs it and renames it over the settings file, unless saving is
 * deferred.
 */
#include "platform/store/RegistryStore.h"

#include "platform/catalogue/Translation.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

const QString RegistryStore::rootKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Brennix\\Tarnwick");

namespace {

const QString header5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString header4 = QStringLiteral("REGEDIT4");

// Every index key, for key paths and value names alike, goes through this case folding, which is
// what makes lookups case-insensitive.
QString lower(const QString &s)
{
    return s.toCaseFolded();
}

// The encoding is chosen by byte order mark: UTF-16 little or big endian, otherwise UTF-8 with an
// optional mark. Text that is not valid UTF-8 falls back to Latin-1, which maps each byte to
// exactly one character.
QString decodeFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    // Older exports (REGEDIT4) are in the Windows code page; keep every byte readable.
    return QString::fromLatin1(body);
}

// Reads a quoted text starting at pos (which holds the opening quote). Returns the position after
// the closing quote, or -1 when the text is not closed.
qsizetype readQuoted(const QString &line, qsizetype pos, QString &out)
{
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size()) {
            out += line.at(++i);
        } else if (c == u'"') {
            return i + 1;
        } else {
            out += c;
        }
    }
    return -1;
}

// Empty text gives no bytes and ok true. Each comma-separated item must be one or two hex digits,
// so "01, ff" gives two bytes, while "100" or an empty item after a trailing comma sets ok false.
QByteArray parseHexBytes(const QString &text, bool *ok)
{
    QByteArray out;
    *ok = true;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return out;
    for (const QString &part : trimmed.split(u',')) {
        const QString p = part.trimmed();
        bool okByte = false;
        const uint b = p.toUInt(&okByte, 16);
        if (!okByte || p.size() > 2 || b > 0xFF) {
            *ok = false;
            return {};
        }
        out.append(char(b));
    }
    return out;
}

// This is the inverse of readQuoted: only backslash and double quote get a backslash in front.
QString escaped(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out;
}

// Hex data wrapped like the registry editor does, so long binary values stay readable.
QString hexLines(const QString &prefix, const QByteArray &bytes)
{
    // column tracks the width of the current output line. For example, a prefix "x"=hex: starts it
    // at 8, and each byte with its comma adds 3. Once it passes 76 after a comma, the line ends
    // with a backslash, and the next line starts with a two-space indent, which parse() joins
    // back.
    QString out = prefix;
    qsizetype column = prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString byte = QStringLiteral("%1").arg(uchar(bytes.at(i)), 2, 16, QChar(u'0'));
        out += byte;
        column += 2;
        if (i + 1 < bytes.size()) {
            out += u',';
            ++column;
            if (column > 76) {
                out += QStringLiteral("\\\n  ");
                column = 2;
            }
        }
    }
    return out;
}

// A short write only advances the pointer, and EINTR retries. Any other error throws with the
// path, leaving whatever was already written in the file.
void writeAll(int fd, const QByteArray &data, const QString &path)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(Tr::tr("Datoteka %1 ne može da se upiše: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        p += n;
        left -= n;
    }
}

} // namespace

QString RegistryStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Brennix/Tarnwick.reg");
}

RegistryStore::RegistryStore(const QString &filePath) : m_filePath(filePath) {}

QString RegistryStore::normalizeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == u'\\' && (out.isEmpty() || out.endsWith(u'\\')))
            continue;
        out += c;
    }
    while (out.endsWith(u'\\'))
        out.chop(1);
    return out;
}

// Repeated backslashes collapse first. The last segment is the value name and the rest the key, so
// Grid\Width gives (Grid, Width), a bare Width gives the root key, and a trailing backslash gives
// an empty name, which is the default value.
std::pair<QString, QString> RegistryStore::splitPath(const QString &path)
{
    QString p;
    p.reserve(path.size());
    for (QChar c : path) {
        if (c == u'\\' && p.endsWith(u'\\'))
            continue;
        p += c;
    }
    const qsizetype cut = p.lastIndexOf(u'\\');
    if (cut < 0)
        return {QString(), p};
    return {normalizeKey(p.left(cut)), p.mid(cut + 1)};
}

QString RegistryStore::absolute(const QString &relativeKey) const
{
    const QString rel = normalizeKey(relativeKey);
    return rel.isEmpty() ? rootKey : rootKey + u'\\' + rel;
}

RegistryStore::Key *RegistryStore::findKey(const QString &absolutePath)
{
    auto it = m_index.constFind(lower(absolutePath));
    // The index holds positions in m_keys. Any push_back may reallocate, so Key pointers and
    // references last only until the next key is added.
    return it == m_index.cend() ? nullptr : &m_keys[*it];
}

const RegistryStore::Key *RegistryStore::findKey(const QString &absolutePath) const
{
    auto it = m_index.constFind(lower(absolutePath));
    return it == m_index.cend() ? nullptr : &m_keys[*it];
}

RegistryStore::Key &RegistryStore::ensureKey(const QString &absolutePath)
{
    if (Key *k = findKey(absolutePath))
        return *k;
    // A new key keeps the caller's spelling; only its index entry is folded.
    m_keys.push_back(Key{absolutePath, {}, {}});
    m_index.insert(lower(absolutePath), m_keys.size() - 1);
    return m_keys.back();
}

// Needed after every erase from m_keys, since the positions of the keys behind it shift.
void RegistryStore::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_index.insert(lower(m_keys[i].path), i);
}

RegistryStore::Value *RegistryStore::Key::find(const QString &name)
{
    auto it = valueIndex.constFind(lower(name));
    return it == valueIndex.cend() ? nullptr : &values[*it];
}

const RegistryStore::Value *RegistryStore::Key::find(const QString &name) const
{
    auto it = valueIndex.constFind(lower(name));
    return it == valueIndex.cend() ? nullptr : &values[*it];
}

void RegistryStore::Key::set(const QString &name, const RegValue &data)
{
    // Replacing a value keeps the first spelling of its name and its place in the order.
    if (Value *v = find(name)) {
        v->data = data;
        return;
    }
    values.push_back(Value{name, data});
    valueIndex.insert(lower(name), values.size() - 1);
}

void RegistryStore::Key::remove(const QString &name)
{
    auto it = valueIndex.constFind(lower(name));
    if (it == valueIndex.cend())
        return;
    values.erase(values.begin() + qsizetype(*it));
    // The erase shifts every later value down by one, so the whole value index is rebuilt.
    valueIndex.clear();
    for (size_t i = 0; i < values.size(); ++i)
        valueIndex.insert(lower(values[i].name), i);
}

std::optional<RegValue> RegistryStore::value(const QString &key, const QString &name) const
{
    const Key *k = findKey(absolute(key));
    if (!k)
        return std::nullopt;
    if (const Value *v = k->find(name))
        return v->data;
    return std::nullopt;
}

void RegistryStore::setValue(const QString &key, const QString &name, const RegValue &value)
{
    ensureKey(absolute(key)).set(name, value);
}

void RegistryStore::removeValue(const QString &key, const QString &name)
{
    if (Key *k = findKey(absolute(key)))
        k->remove(name);
}

QStringList RegistryStore::valueNames(const QString &key) const
{
    QStringList names;
    if (const Key *k = findKey(absolute(key))) {
        for (const Value &v : k->values)
            names << v.name;
    }
    return names;
}

QStringList RegistryStore::subKeys(const QString &key) const
{
    // Only full paths are stored, so intermediate levels show up through their descendants. Each
    // child is the first segment after the prefix, deduplicated ignoring case in m_keys order.
    // Root\A\B and Root\a\C give the single child A.
    const QString prefix = lower(absolute(key)) + u'\\';
    QStringList names;
    QSet<QString> seen;
    for (const Key &k : m_keys) {
        const QString path = lower(k.path);
        if (!path.startsWith(prefix))
            continue;
        const QString rest = k.path.mid(prefix.size());
        const QString child = rest.section(u'\\', 0, 0);
        if (!child.isEmpty() && !seen.contains(lower(child))) {
            seen.insert(lower(child));
            names << child;
        }
    }
    return names;
}

bool RegistryStore::hasKey(const QString &key) const
{
    // A key counts as present when it is stored itself or when any stored key lies below it.
    const QString abs = lower(absolute(key));
    if (m_index.contains(abs))
        return true;
    const QString prefix = abs + u'\\';
    return std::any_of(m_keys.begin(), m_keys.end(),
                       [&](const Key &k) { return lower(k.path).startsWith(prefix); });
}

void RegistryStore::createKey(const QString &key)
{
    ensureKey(absolute(key));
}

void RegistryStore::removeKey(const QString &key)
{
    const QString abs = lower(absolute(key));
    const QString prefix = abs + u'\\';
    // The key and everything below it go, compared ignoring case, followed by a full reindex.
    std::erase_if(m_keys, [&](const Key &k) {
        const QString p = lower(k.path);
        return p == abs || p.startsWith(prefix);
    });
    reindex();
}

void RegistryStore::parse(const QByteArray &fileBytes)
{
    // The tree is built in locals; the store's members are replaced only at the end, after the
    // whole text was read without a thrown Error.
    std::vector<Key> keys;
    QHash<QString, size_t> index;
    QStringList damage;
    const QString text = decodeFile(fileBytes);
    const QStringList lines = text.split(u'\n');
    // A file the program wrote ends with a line end; one whose last line has none was cut short
    // (a full disk, a copy broken off), and that line cannot be trusted even where it parses.
    qsizetype cutLine = -1;
    // The text "A\nB" splits into two lines and marks line index 1 as cut. Text ending in a line
    // end has an empty last element instead.
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        cutLine = lines.size() - 1;

    const QString rootPrefix = lower(rootKey) + u'\\';
    // Names a value for the damage list relative to the root. A value Width in Root\Grid becomes
    // Grid\Width, one directly in the root just Width, and one with no key its line name.
    auto describe = [&](const Key *key, const QString &name) {
        if (!key)
            return name;
        QString path = key->path;
        if (lower(path).startsWith(rootPrefix))
            path = path.mid(rootPrefix.size());
        else if (lower(path) == lower(rootKey))
            path.clear();
        return path.isEmpty() ? name : path + u'\\' + name;
    };

    bool headerSeen = false;
    bool truncated = false;
    Key *current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype lineNo = i + 1;
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A value may continue over several lines, each ending in a backslash.
        while (line.endsWith(u'\\') && !line.trimmed().startsWith(u'[') && i + 1 < lines.size()) {
            line.chop(1);
            QString next = lines.at(++i);
            if (next.endsWith(u'\r'))
                next.chop(1);
            line += next.trimmed();
        }
        const bool cut = i == cutLine;
        const QString trimmed = line.trimmed();
        // Blank lines and ';' comments are skipped, even before the header.
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (!headerSeen) {
            // The first meaningful line must be one of the two headers; otherwise the whole file
            // is rejected.
            if (trimmed != header5 && trimmed != header4)
                throw Error(Tr::tr("red %1: nije izvoz registra (nema zaglavlja „%2“)")
                                .arg(lineNo)
                                .arg(header5));
            headerSeen = true;
            continue;
        }
        const QString lineName = Tr::tr("red %1").arg(lineNo);
        if (trimmed.startsWith(u'[')) {
            if (cut || !trimmed.endsWith(u']')) {
                // The values that follow have no key to go to: each is reported as it comes.
                if (cut)
                    truncated = true;
                else
                    damage << lineName;
                // With no current key, the value lines that follow are reported instead of landing
                // in the previous key.
                current = nullptr;
                continue;
            }
            QString path = trimmed.mid(1, trimmed.size() - 2);
            if (path.startsWith(u'-')) {
                // A deletion entry: forget what was read for that key and below it.
                const QString gone = lower(normalizeKey(path.mid(1)));
                // This only forgets keys read earlier in this file; a key section that appears
                // again after the deletion is read anew. The local index is rebuilt because
                // positions shift.
                std::erase_if(keys, [&](const Key &k) {
                    const QString p = lower(k.path);
                    return p == gone || p.startsWith(gone + u'\\');
                });
                index.clear();
                for (size_t n = 0; n < keys.size(); ++n)
                    index.insert(lower(keys[n].path), n);
                current = nullptr;
                continue;
            }
            path = normalizeKey(path);
            // A key line holding only backslashes normalises to nothing and is damage.
            if (path.isEmpty()) {
                damage << lineName;
                current = nullptr;
                continue;
            }
            // A key section that repeats merges into the existing key, so its later values
            // override earlier ones.
            auto it = index.constFind(lower(path));
            if (it == index.cend()) {
                keys.push_back(Key{path, {}, {}});
                index.insert(lower(path), keys.size() - 1);
                // current is reassigned on every key line and cleared on every deletion, the only
                // places keys grows or shrinks, so it never points into a reallocated vector.
                current = &keys.back();
            } else {
                current = &keys[*it];
            }
            continue;
        }

        QString name;
        qsizetype pos = 0;
        bool named = true;
        // '@' is the default value, stored under an empty name.
        if (trimmed.startsWith(u'@')) {
            pos = 1;
        } else if (trimmed.startsWith(u'"')) {
            pos = readQuoted(trimmed, 0, name);
            named = pos >= 0;
        } else {
            named = false;
        }
        if (!named) {
            if (cut)
                truncated = true;
            damage << lineName;
            continue;
        }
        const QString described = describe(current, name.isEmpty() ? QStringLiteral("@") : name);
        if (!current || cut) {
            // A value whose key line was damaged, or the line the file was cut in.
            if (cut)
                truncated = true;
            damage << (current ? described : lineName);
            continue;
        }
        while (pos < trimmed.size() && trimmed.at(pos).isSpace())
            ++pos;
        // The name must be followed, after optional spaces, by '='.
        if (pos >= trimmed.size() || trimmed.at(pos) != u'=') {
            damage << described;
            continue;
        }
        const QString data = trimmed.mid(pos + 1).trimmed();

        RegValue value;
        bool remove = false;
        bool ok = true;
        // "-" as data deletes the value instead of setting it.
        if (data == u"-") {
            remove = true;
        } else if (data.startsWith(u'"')) {
            QString s;
            const qsizetype end = readQuoted(data, 0, s);
            // Only spaces may follow the closing quote.
            ok = end >= 0 && data.mid(end).trimmed().isEmpty();
            value = RegValue::string(s);
        } else if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
            // The registry editor always writes all eight digits: fewer means a cut or an edit
            // that went wrong, not a small number.
            const QString digits = data.mid(6).trimmed();
            const quint32 n = digits.toUInt(&ok, 16);
            // For example dword:0000002a gives 42, while dword:2a is rejected.
            ok = ok && digits.size() == 8;
            value = RegValue::number(n);
        } else if (data.startsWith(QStringLiteral("hex:"), Qt::CaseInsensitive)) {
            const QByteArray bytes = parseHexBytes(data.mid(4), &ok);
            value = RegValue::binary(bytes);
        } else if (data.startsWith(QStringLiteral("hex("), Qt::CaseInsensitive)) {
            const qsizetype close = data.indexOf(QStringLiteral("):"));
            bool okType = false;
            // N is read as hex and needs at least one digit before "):". Type 4 with exactly four
            // bytes becomes a number in little-endian order, so 2a,00,00,00 gives 42. Type 3
            // becomes binary, and anything else is kept raw.
            const int type = close > 4 ? data.mid(4, close - 4).toInt(&okType, 16) : 0;
            const QByteArray bytes =
                okType ? parseHexBytes(data.mid(close + 2), &ok) : QByteArray();
            ok = ok && okType;
            if (type == 4 && bytes.size() == 4) {
                value = RegValue::number(quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8 |
                                         quint32(uchar(bytes[2])) << 16 |
                                         quint32(uchar(bytes[3])) << 24);
            } else if (type == 3) {
                value = RegValue::binary(bytes);
            } else {
                value = RegValue::raw(type, bytes);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            // Left out alone: whoever reads it gets its default, and the rest of the file stands.
            current->remove(name);
            damage << described;
            continue;
        }
        if (remove)
            current->remove(name);
        else
            current->set(name, value);
    }
    // A file of only blank lines and comments has no header.
    if (!headerSeen)
        throw Error(Tr::tr("datoteka je prazna"));
    m_keys = std::move(keys);
    reindex();
    m_damage = damage;
    m_truncated = truncated;
}

QByteArray RegistryStore::serialize() const
{
    std::vector<const Key *> sorted;
    sorted.reserve(m_keys.size());
    for (const Key &k : m_keys)
        sorted.push_back(&k);
    // Parents before children, siblings by name: the order the registry editor exports in.
    std::sort(sorted.begin(), sorted.end(), [](const Key *a, const Key *b) {
        return QString::compare(a->path, b->path, Qt::CaseInsensitive) < 0;
    });

    // Output uses plain \n line ends and is written as UTF-8 without a byte order mark.
    QString out = header5 + QStringLiteral("\n\n");
    for (const Key *k : sorted) {
        out += u'[' + k->path + QStringLiteral("]\n");
        for (const Value &v : k->values) {
            const QString name =
                v.name.isEmpty() ? QStringLiteral("@") : u'"' + escaped(v.name) + u'"';
            switch (v.data.type) {
            case RegValue::Type::String:
                out += name + QStringLiteral("=\"") + escaped(v.data.text) + QStringLiteral("\"\n");
                break;
            case RegValue::Type::DWord:
                // Always eight zero-padded hex digits, the form parse() requires.
                out += name + QStringLiteral("=dword:%1\n").arg(v.data.dword, 8, 16, QChar(u'0'));
                break;
            case RegValue::Type::Binary:
                out += hexLines(name + QStringLiteral("=hex:"), v.data.bytes) + u'\n';
                break;
            case RegValue::Type::Raw:
                // The type number is written in hex without padding, as parse() reads it back in
                // base 16.
                out += hexLines(name + QStringLiteral("=hex(%1):").arg(v.data.rawType, 0, 16),
                                v.data.bytes) +
                       u'\n';
                break;
            }
        }
        out += u'\n';
    }
    return out.toUtf8();
}

RegistryStore::LoadResult RegistryStore::load()
{
    // Everything is reset first, so after Missing or Corrupt the store is empty and after Damaged
    // it holds what could be read.
    m_loadError.clear();
    m_damage.clear();
    m_truncated = false;
    m_keys.clear();
    m_index.clear();
    // A regular file is read, and a named pipe as one (whatever writes it decides what is read).
    // Anything else at the path (a directory, a link loop, a file where the folder should be)
    // is no settings file, and is reported, so that it is not silently replaced.
    struct stat st = {};
    if (::stat(QFile::encodeName(m_filePath).constData(), &st) != 0) {
        // A missing file is not an error: the caller starts from an empty store.
        if (errno == ENOENT)
            return LoadResult::Missing;
        m_loadError = QString::fromLocal8Bit(std::strerror(errno));
        return LoadResult::Corrupt;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        m_loadError = S_ISDIR(st.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                          : Tr::tr("nije obična datoteka");
        return LoadResult::Corrupt;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = file.errorString();
        return LoadResult::Corrupt;
    }
    try {
        // parse() throws only for a missing header or an empty file. Other bad lines are recorded
        // as damage and skipped.
        parse(file.readAll());
    } catch (const Error &e) {
        m_keys.clear();
        m_index.clear();
        m_damage.clear();
        m_loadError = e.message();
        return LoadResult::Corrupt;
    }
    return m_damage.isEmpty() && !m_truncated ? LoadResult::Loaded : LoadResult::Damaged;
}

namespace {
QString asideName(const QString &filePath)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = filePath + QStringLiteral(".bad-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = filePath + QStringLiteral(".bad-") + stamp + QStringLiteral("-%1").arg(n);
    return target;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Temporary files are named "<file>.tmp-<pid>". One whose process is gone was left by a crash or
// a kill during a save; it holds a full copy of the settings, password included.
void removeStaleTemporaries(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QString prefix = info.fileName() + QStringLiteral(".tmp-");
    const QStringList names =
        QDir(info.absolutePath()).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&ok);
        // Skipped are names without a number, numbers out of the pid_t range, and this process's
        // own file.
        if (!ok || pid <= 0 || pid == ::getpid() || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Signal 0 only checks that the process exists. Only ESRCH proves it gone; EPERM means it
        // exists under another user.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // still running, or not ours to judge
        ::unlink(QFile::encodeName(info.absolutePath() + u'/' + name).constData());
    }
}
} // namespace

QString RegistryStore::setAsideCorruptFile()
{
    const QString target = asideName(m_filePath);
    // The rename moves the original away, so the next save starts a fresh file at the path.
    if (::rename(QFile::encodeName(m_filePath).constData(),
                 QFile::encodeName(target).constData()) != 0)
        throw Error(Tr::tr("Datoteka %1 ne može da se premesti u %2: %3")
                        .arg(m_filePath, target, systemError(errno)));
    return target;
}

QString RegistryStore::keepCopyAside() const
{
    QFile source(m_filePath);
    if (!source.open(QIODevice::ReadOnly))
        throw Error(
            Tr::tr("Datoteka %1 ne može da se pročita: %2").arg(m_filePath, source.errorString()));
    const QByteArray bytes = source.readAll();
    const QString target = asideName(m_filePath);
    const QByteArray native = QFile::encodeName(target);
    // O_EXCL never overwrites an existing file, and a partly written copy is unlinked before the
    // error is rethrown.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error(
            Tr::tr("Datoteka %1 ne može da se napravi: %2").arg(target, systemError(errno)));
    try {
        writeAll(fd, bytes, target);
    } catch (...) {
        ::close(fd);
        ::unlink(native.constData());
        throw;
    }
    ::close(fd);
    return target;
}

void RegistryStore::save()
{
    if (m_deferred) {
        // While deferred, a save only marks itself pending and writes nothing.
        m_savePending = true;
        return;
    }
    const QFileInfo info(m_filePath);
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir))
        throw Error(Tr::tr("Fascikla %1 ne može da se napravi").arg(dir));
    removeStaleTemporaries(m_filePath);

    const QByteArray data = serialize();
    // The pid in the name keeps processes apart and is what removeStaleTemporaries checks.
    const QString tmpPath = m_filePath + QStringLiteral(".tmp-%1").arg(::getpid());
    const QByteArray tmpNative = QFile::encodeName(tmpPath);
    ::unlink(tmpNative.constData());
    const int fd = ::open(tmpNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error(
            Tr::tr("Datoteka %1 ne može da se napravi: %2").arg(tmpPath, systemError(errno)));
    try {
        ::fchmod(fd, 0600); // whatever the umask says
        writeAll(fd, data, tmpPath);
        // The data must be on disk before the rename; otherwise a crash could leave an empty
        // settings file under the real name.
        if (::fsync(fd) != 0)
            throw Error(Tr::tr("Datoteka %1 ne može da se upiše na disk: %2")
                            .arg(tmpPath, systemError(errno)));
    } catch (...) {
        ::close(fd);
        ::unlink(tmpNative.constData());
        throw;
    }
    ::close(fd);
    // rename replaces the file in one step, so a reader sees either the old or the new settings.
    // On failure the temporary copy, password included, is removed.
    if (::rename(tmpNative.constData(), QFile::encodeName(m_filePath).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpNative.constData());
        throw Error(
            Tr::tr("Datoteka %1 ne može da se zameni: %2").arg(m_filePath, systemError(err)));
    }
    // Pending is cleared only once the new file is in place; a throw before that leaves it set.
    m_savePending = false;
    // The rename itself must survive a power cut too.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed directory sync is ignored: the new file is already in place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace tarnwick
