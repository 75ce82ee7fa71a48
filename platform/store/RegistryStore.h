#pragma once

#include "platform/store/RegValue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tarnwick {

// The per-user settings store: the registry branch HKEY_CURRENT_USER\Software\Brennix\Tarnwick
// kept in a file in the registry export text format, so that settings exported from a Windows
// installation can be dropped in. Keys and value names compare without regard to case, as in the
// registry. Keys and values the program does not know are kept when the file is rewritten.
//
// Key arguments are relative to the program's root key: "" is the root itself, "fTarnwick" or
// "Grids\GridEvents\vwRep" its subkeys. Repeated backslashes collapse to one.
class RegistryStore
{
public:
    static const QString rootKey; // HKEY_CURRENT_USER\Software\Brennix\Tarnwick

    // $XDG_CONFIG_HOME/Brennix/Tarnwick.reg (~/.config when XDG_CONFIG_HOME is not set).
    static QString defaultPath();

    explicit RegistryStore(const QString &filePath = defaultPath());

    const QString &filePath() const { return m_filePath; }

    enum class LoadResult
    {
        Loaded,
        Missing,
        Corrupt, // not a registry export at all: the store is empty
        Damaged // read, but some values were dropped or the file was cut short: damage() lists them
    };
    // Reads the file. A file that is no registry export leaves the store empty; loadError() says
    // why. A value that does not read is left out alone, so that it takes its default while every
    // other value is kept; a last line without its line end is taken as cut and left out too.
    LoadResult load();
    QString loadError() const { return m_loadError; }
    // What the last load or parse left out: "fTarnwick\LocalIPPort" for a value (key relative to
    // the root, or absolute when outside it), "line N" where not even a name could be read.
    QStringList damage() const { return m_damage; }
    bool truncated() const { return m_truncated; }
    // Moves a file that did not parse out of the way ("<name>.bad-yyyyMMdd-hhmmss") and returns
    // where it went. Throws Error when it cannot be moved.
    QString setAsideCorruptFile();
    // Copies a damaged file to the same kind of name, mode 0600, leaving it in place; returns the
    // copy's path. Throws Error when it cannot be copied.
    QString keepCopyAside() const;

    // Writes the whole store: a temporary file beside the target, flushed to disk, renamed over
    // it; mode 0600 because it holds the database password. Temporary files that processes which
    // no longer run left beside it are removed. Throws Error on failure.
    void save();
    // While deferred, save() only notes that the file is due: a run's windows save as they close,
    // and the file is written once at the end (setDeferred(false), then save()).
    void setDeferred(bool deferred) { m_deferred = deferred; }
    bool savePending() const { return m_savePending; }

    std::optional<RegValue> value(const QString &key, const QString &name) const;
    void setValue(const QString &key, const QString &name, const RegValue &value);
    void removeValue(const QString &key, const QString &name);
    QStringList valueNames(const QString &key) const;
    QStringList subKeys(const QString &key) const; // names of the immediate subkeys
    bool hasKey(const QString &key) const;
    void createKey(const QString &key);
    void removeKey(const QString &key); // with everything below it

    // "fTarnwick\\MaxListItems" -> ("fTarnwick", "MaxListItems"): the value name is the part
    // after the last backslash.
    static std::pair<QString, QString> splitPath(const QString &path);
    static QString normalizeKey(const QString &key);

    // Parses registry export text (either header). Throws Error naming the line that fails.
    void parse(const QByteArray &fileBytes);
    QByteArray serialize() const;

private:
    struct Value
    {
        QString name;
        RegValue data;
    };
    struct Key
    {
        QString path; // absolute, as written
        std::vector<Value> values;
        QHash<QString, size_t> valueIndex; // case-folded name -> position in values

        Value *find(const QString &name);
        const Value *find(const QString &name) const;
        void set(const QString &name, const RegValue &data);
        void remove(const QString &name);
    };

    QString absolute(const QString &relativeKey) const;
    Key *findKey(const QString &absolutePath);
    const Key *findKey(const QString &absolutePath) const;
    Key &ensureKey(const QString &absolutePath);
    void reindex();

    QString m_filePath;
    QString m_loadError;
    QStringList m_damage;
    bool m_truncated = false;
    bool m_deferred = false;
    bool m_savePending = false;
    std::vector<Key> m_keys;
    QHash<QString, size_t> m_index; // lower-case absolute path -> position in m_keys
};

} // namespace tarnwick
