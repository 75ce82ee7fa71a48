#include "platform/catalogue/Translation.h"

#include "platform/core/Trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/message.hpp>

#include <locale>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarnwick {

namespace i18n {

namespace {

using Messages = boost::locale::message_format<char>;

struct Service
{
    QString root;          // set by tests; empty: the program's folder
    QString file;          // the catalogue in use
    std::locale catalogue; // holds the Messages facet while translating
    bool translating = false;
    QString warning;
    QSet<QPair<QString, QString>> ignored;
};

Service &service()
{
    static Service s;
    return s;
}

QString programFolder()
{
    // The service starts before the application object exists; the kernel knows the program
    // file all the same.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

quint32 word(const std::vector<char> &mo, size_t at, bool bigEndian)
{
    if (at + 4 > mo.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(mo.data() + at);
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

// The charset that the catalogue's header entry (the one with the empty identifier) declares
// in its Content-Type; nothing when the file has no header. Only this check is ours: the
// catalogue itself is read by Boost.Locale.
std::optional<QByteArray> declaredCharset(const std::vector<char> &mo)
{
    const quint32 magic = word(mo, 0, false);
    bool big;
    if (magic == 0x950412deu)
        big = false;
    else if (magic == 0xde120495u)
        big = true;
    else
        return std::nullopt;
    const quint32 count = word(mo, 8, big);
    const quint32 originals = word(mo, 12, big);
    const quint32 translations = word(mo, 16, big);
    for (quint32 i = 0; i < count; ++i) {
        if (word(mo, originals + 8 * size_t(i), big) != 0)
            continue;
        const quint32 length = word(mo, translations + 8 * size_t(i), big);
        const quint32 offset = word(mo, translations + 8 * size_t(i) + 4, big);
        if (size_t(offset) + length > mo.size())
            return std::nullopt;
        const QByteArray header(mo.data() + offset, qsizetype(length));
        for (const QByteArray &line : header.split('\n')) {
            if (!line.trimmed().toLower().startsWith("content-type:"))
                continue;
            const qsizetype at = line.toLower().indexOf("charset=");
            if (at < 0)
                return QByteArray();
            QByteArray charset = line.mid(at + 8).trimmed();
            const qsizetype end = charset.indexOf(';');
            return (end < 0 ? charset : charset.left(end)).trimmed();
        }
        return QByteArray();
    }
    return std::nullopt;
}

// Whether every table and string of the catalogue lies inside the file. Boost.Locale trusts the
// offsets it reads at each lookup, so a damaged or hostile file would otherwise send it reading
// past its buffer long after the catalogue was accepted.
bool wellFormed(const std::vector<char> &mo)
{
    const bool big = word(mo, 0, false) != 0x950412deu;
    if (mo.size() < 28 || (big && word(mo, 0, false) != 0xde120495u))
        return false;
    const quint64 size = mo.size();
    const quint64 count = word(mo, 8, big);
    const quint64 originals = word(mo, 12, big);
    const quint64 translations = word(mo, 16, big);
    const quint64 hashSize = word(mo, 20, big);
    const quint64 hashes = word(mo, 24, big);
    if (originals + 8 * count > size || translations + 8 * count > size ||
        (hashSize > 0 && hashes + 4 * hashSize > size))
        return false;
    for (const quint64 table : {originals, translations}) {
        for (quint64 i = 0; i < count; ++i) {
            const quint64 length = word(mo, table + 8 * i, big);
            const quint64 offset = word(mo, table + 8 * i + 4, big);
            // Each string is followed by its terminating zero, which lookups compare up to.
            if (offset + length >= size || mo[offset + length] != 0)
                return false;
        }
    }
    for (quint64 i = 0; i < hashSize; ++i) {
        if (word(mo, hashes + 4 * i, big) > count) // 0 is an empty bucket, else index + 1
            return false;
    }
    return true;
}

bool isUtf8(const QByteArray &charset)
{
    const QByteArray c = charset.toLower();
    return c == "utf-8" || c == "utf8";
}

const Messages *messages()
{
    Service &s = service();
    if (!s.translating)
        return nullptr;
    return &std::use_facet<Messages>(s.catalogue);
}

} // namespace

void setCatalogueRoot(const QString &folder)
{
    service().root = folder;
}

QString catalogueRoot()
{
    return service().root.isEmpty() ? programFolder() : service().root;
}

void start(const QString &languageCode)
{
    stop();
    Service &s = service();
    s.warning.clear();
    const QString localeDir = QDir(catalogueRoot()).filePath(QStringLiteral("locale"));
    auto fileOf = [&](const QString &language) -> QString {
        return localeDir + u'/' + language + QStringLiteral("/LC_MESSAGES/default.mo");
    };
    QString language = languageCode.section(u'.', 0, 0);
    if (language.isEmpty() || !QFileInfo(fileOf(language)).isFile()) {
        language = languageCode.left(2);
        if (language.isEmpty() || !QFileInfo(fileOf(language)).isFile())
            return; // no catalogue: the interface stays Serbian, without a word
    }
    const QString file = fileOf(language);

    // Boost.Locale builds the same path from these settings; the file is handed over by our
    // loader so that a catalogue in another charset is refused rather than converted.
    boost::locale::gnu_gettext::messages_info info;
    info.language = QFile::encodeName(language).toStdString();
    info.encoding = "UTF-8";
    info.paths.push_back(QFile::encodeName(localeDir).toStdString());
    info.domains.push_back(boost::locale::gnu_gettext::messages_info::domain("default"));
    bool refused = false;
    bool damaged = false;
    info.callback = [&](const std::string &name, const std::string &) {
        QFile mo(QFile::decodeName(QByteArray::fromStdString(name)));
        if (!mo.open(QIODevice::ReadOnly))
            return std::vector<char>();
        const QByteArray bytes = mo.readAll();
        std::vector<char> content(bytes.begin(), bytes.end());
        const std::optional<QByteArray> charset = declaredCharset(content);
        if (!charset || !isUtf8(*charset)) {
            refused = true;
            return std::vector<char>();
        }
        if (!wellFormed(content)) {
            damaged = true;
            return std::vector<char>();
        }
        return content;
    };
    try {
        // The locale owns the facet from here on, also when it is refused.
        std::locale loaded(std::locale::classic(),
                           boost::locale::gnu_gettext::create_messages_facet<char>(info));
        if (damaged)
            throw std::runtime_error("bad mo-file format");
        if (refused || !std::has_facet<Messages>(loaded)) {
            s.warning = QStringLiteral("Katalog prevoda za jezik „%1“ (%2) ne navodi kodni "
                                       "raspored UTF-8. Program se prikazuje na srpskom.")
                            .arg(languageCode, QDir::toNativeSeparators(file));
            trace(s.warning);
            return;
        }
        s.catalogue = loaded;
    } catch (const std::exception &e) {
        s.warning = QStringLiteral("Katalog prevoda za jezik „%1“ (%2) ne može da se pročita: "
                                   "%3. Program se prikazuje na srpskom.")
                        .arg(languageCode, QDir::toNativeSeparators(file),
                             QString::fromLocal8Bit(e.what()));
        trace(s.warning);
        return;
    }
    s.file = file;
    s.translating = true;
}

void stop()
{
    Service &s = service();
    s.translating = false;
    s.file.clear();
    s.catalogue = std::locale::classic();
}

QString catalogueFile()
{
    return service().file;
}

bool isTranslating()
{
    return service().translating;
}

QLocale interfaceLocale()
{
    const Service &s = service();
    if (s.translating) {
        const QLocale locale(s.file.section(u'/', -3, -3));
        if (locale.language() != QLocale::C)
            return locale;
    }
    return QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia);
}

QString takeStartWarning()
{
    return std::exchange(service().warning, QString());
}

QString translate(const QString &serbian)
{
    const Messages *m = messages();
    if (!m || serbian.isEmpty())
        return serbian;
    const QByteArray id = serbian.toUtf8();
    try {
        const char *found = m->get(0, nullptr, id.constData());
        return found && *found ? QString::fromUtf8(found) : serbian;
    } catch (const std::exception &) {
        // The catalogue was checked whole when it was loaded; should a lookup still fail, the
        // operator reads the Serbian text rather than losing the window.
        return serbian;
    }
}

void ignoreProperty(const QString &className, const QString &propertyName)
{
    service().ignored.insert({className, propertyName});
}

bool isIgnoredProperty(const QStringList &classChain, const QString &propertyName)
{
    // The names of components, and the property names that collection items carry, are keys
    // that code and stored settings look things up by.
    if (propertyName == QLatin1String("objectName") ||
        propertyName == QLatin1String("propertyName"))
        return true;
    const auto &ignored = service().ignored;
    for (const QString &cls : classChain) {
        if (ignored.contains({cls, propertyName}))
            return true;
    }
    return false;
}

} // namespace i18n

QString Tr::tr(const char *serbian)
{
    const QString text = QString::fromUtf8(serbian);
    return i18n::translate(text);
}

} // namespace tarnwick
