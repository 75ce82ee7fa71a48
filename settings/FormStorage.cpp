/*
 * Keeps a window's settings in memory and moves them to and from a RegistryStore key derived from
 * storagePath(). Named values live in m_values behind a read-write lock so that other threads can
 * read them. Component properties are getter and setter closures that only restore() and save()
 * call. restore() applies the placement, then the properties, then the values, recording
 * RestoreNotices for unusable values, and runs the after-restore handler. save() writes
 * FormVersion and the store's file every time, but writes placement, properties and values only
 * once restore() has run.
 */
#include "settings/FormStorage.h"

#include "platform/core/Error.h"
#include "platform/store/RegistryStore.h"
#include "settings/StoredEncodings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// The system's show commands as stored in the placement.
enum ShowCmd
{
    // Only the commands this code writes; restorePlacement also accepts several other numbers.
    ShowNormal = 1,
    ShowMinimized = 2,
    ShowMaximized = 3
};

// Rounds the logical DPI of the widget's screen, falling back to the primary screen, and to 96
// when there is no screen at all.
int currentPixelsPerInch(const QWidget *w)
{
    const QScreen *screen = w ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

// Only a DWORD counts; a string of digits reads as absent. The unsigned dword is reinterpreted as
// signed, so 0xFFFFFFFF gives -1.
std::optional<qint32> readInt(const std::optional<RegValue> &v)
{
    if (v && v->isDWord())
        return qint32(v->dword);
    return std::nullopt;
}

// " 10, 20,30 ,40" gives {10,20,30,40}. Three or five parts, or any part that is not a whole
// number, give nothing.
std::optional<QList<int>> readFour(const std::optional<RegValue> &v)
{
    if (!v || !v->isString())
        return std::nullopt;
    const QStringList parts = v->text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    QList<int> out;
    for (const QString &p : parts) {
        bool ok = false;
        out << p.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return out;
}

// A stored rectangle (left, top, right, bottom) brought onto the screen the window is on: an
// edited or foreign file may hold any numbers, and a window larger than the screen or out of
// reach helps nobody. The arithmetic is done in 64 bits so that extreme values cannot overflow.
QRect onScreen(qint64 left, qint64 top, qint64 right, qint64 bottom, const QWidget *w)
{
    const QScreen *screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // On a 1920-wide area starting at 0, a stored left of 1800 and right of 3000 give a width of
    // 1200, and x is then clamped to at most 1920-1200 = 720.
    const qint64 width = std::clamp<qint64>(right - left, 1, area.width());
    const qint64 height = std::clamp<qint64>(bottom - top, 1, area.height());
    const qint64 x = std::clamp<qint64>(left, area.left(), area.left() + area.width() - width);
    const qint64 y = std::clamp<qint64>(top, area.top(), area.top() + area.height() - height);
    return QRect(int(x), int(y), int(width), int(height));
}

// A stored value as the operator would find it in the settings file.
QString shownAsStored(const RegValue &v)
{
    if (v.isString())
        return v.text;
    if (v.isDWord())
        return QString::number(qint32(v.dword));
    // Binary bytes as comma-separated hex: bytes 0x0a and 0xff show as "0a,ff".
    return QString::fromLatin1(v.bytes.toHex(','));
}

} // namespace

FormStorage::FormStorage(RegistryStore *store, const QString &storagePath, QWidget *form,
                         bool applicationMainWindow, QObject *parent)
    : QObject(parent), m_store(store), m_rawPath(storagePath), m_form(form),
      m_mainWindow(applicationMainWindow)
{}

// Resolved at each call, so the key follows the window's current objectName. Without a form,
// %FORM_NAME% stays in the path as written.
QString FormStorage::storagePath() const
{
    QString path = m_rawPath;
    if (m_form)
        path.replace(QStringLiteral("%FORM_NAME%"), m_form->objectName(), Qt::CaseInsensitive);
    return RegistryStore::normalizeKey(path);
}

// A linear, case-insensitive search: "Alert" and "ALERT" are the same value.
qsizetype FormStorage::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        if (m_values[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Declaring an existing name overwrites its current value, and the default's type then decides how
// restore() reads it.
void FormStorage::addStoredValue(const QString &name, const QVariant &defaultValue)
{
    // Declaring a value is writing its default: its kind is the default's.
    writeValue(name, defaultValue);
}

// An unknown name is ignored, so the range must follow addStoredValue. The range is applied only
// when restore() reads an Int value.
void FormStorage::setValueRange(const QString &name, int lowest, int highest)
{
    QWriteLocker lock(&m_lock);
    const qsizetype i = indexOf(name);
    if (i >= 0)
        m_values[i].range = std::make_pair(lowest, highest);
}

// Kept in declaration order, which is the order in which restore() calls the setters and save()
// calls the getters.
void FormStorage::addStoredProperty(const QString &valueName, Kind kind,
                                    std::function<QVariant()> get,
                                    std::function<void(const QVariant &)> set)
{
    m_properties.append({valueName, kind, std::move(get), std::move(set)});
}

QVariant FormStorage::readValue(const QString &name) const
{
    QReadLocker lock(&m_lock);
    const qsizetype i = indexOf(name);
    return i >= 0 ? m_values[i].value : QVariant();
}

QVariant FormStorage::requireValue(const QString &name) const
{
    QReadLocker lock(&m_lock);
    const qsizetype i = indexOf(name);
    if (i < 0)
        throw Error(QStringLiteral("No stored value named %1").arg(name));
    return m_values[i].value;
}

// A new name is appended without a range.
void FormStorage::writeValue(const QString &name, const QVariant &value)
{
    QWriteLocker lock(&m_lock);
    const qsizetype i = indexOf(name);
    if (i >= 0)
        m_values[i].value = value;
    else
        m_values.append({name, value});
}

QStringList FormStorage::valueNames() const
{
    QReadLocker lock(&m_lock);
    QStringList names;
    for (const StoredValue &v : m_values)
        names << v.name;
    return names;
}

void FormStorage::restore()
{
    const QString key = storagePath();
    // A missing or non-DWORD FormVersion reads as 0, so the window restores.
    const std::optional<qint32> version =
        readInt(m_store->value(key, QStringLiteral("FormVersion")));
    // m_restored then stays false, so save() writes only FormVersion 0, and the next start
    // restores the values stored earlier.
    if (version.value_or(0) < 0)
        return; // a negative settings version means: leave this window as designed
    m_restored = true;

    restorePlacement();
    for (const StoredProperty &p : m_properties)
        restoreProperty(p);

    {
        QWriteLocker lock(&m_lock);
        // Notices describe only the latest restore.
        m_notices.clear();
        for (StoredValue &v : m_values) {
            const std::optional<RegValue> stored = m_store->value(key, v.name);
            // A value absent from the store keeps its current (default) value, with no notice.
            if (!stored)
                continue;
            auto wrongType = [&] {
                m_notices.append(
                    {RestoreNotice::What::WrongType, v.name, shownAsStored(*stored), v.value});
            };
            // The branch is chosen by the in-memory value's type, that is, the default's. Every
            // type other than Int and Bool takes a stored string.
            switch (v.value.typeId()) {
            case QMetaType::Int:
                if (!stored->isDWord()) {
                    wrongType();
                    break;
                }
                v.value = int(qint32(stored->dword));
                // With range 1..10, a stored 25 becomes 10, and a notice records stored "25", used
                // 10, limits 1 and 10.
                if (v.range) {
                    const auto [lowest, highest] = *v.range;
                    const int read = v.value.toInt();
                    const int kept = std::clamp(read, lowest, highest);
                    if (kept != read) {
                        v.value = kept;
                        m_notices.append({RestoreNotice::What::OutOfRange, v.name,
                                          QString::number(read), kept, lowest, highest});
                    }
                }
                break;
            case QMetaType::Bool:
                if (const std::optional<bool> b = encodings::readSwitch(*stored))
                    v.value = *b;
                else
                    wrongType();
                break;
            default:
                if (stored->isString())
                    v.value = stored->text;
                else
                    wrongType();
                break;
            }
        }
    }

    // Called after the values, so the handler sees them restored. If it throws, restored() is not
    // emitted.
    if (m_afterRestore)
        m_afterRestore();
    Q_EMIT restored();
}

void FormStorage::restorePlacement()
{
    if (!m_form)
        return;
    const QString key = storagePath();
    const std::optional<QList<int>> norm = readFour(m_store->value(key, QStringLiteral("NormPos")));
    const std::optional<qint32> ppi = readInt(m_store->value(key, QStringLiteral("PixelsPerInch")));
    // The geometry is used only when left < right and the stored DPI equals the current one.
    // Otherwise the window keeps its designed geometry. A top below the bottom is not rejected,
    // but onScreen makes the height at least 1.
    if (norm && (*norm)[0] < (*norm)[2] && ppi && *ppi == currentPixelsPerInch(m_form)) {
        const QList<int> &r = *norm;
        m_form->setGeometry(onScreen(r[0], r[1], r[2], r[3], m_form));
        // An explicit position wins over the window system's placement.
        m_form->setAttribute(Qt::WA_Moved);
    }

    const std::optional<qint32> showCmd = readInt(m_store->value(key, QStringLiteral("ShowCmd")));
    Qt::WindowStates state = Qt::WindowNoState;
    // A missing ShowCmd reads as -1: a main window opens maximised, any other window opens in the
    // normal state.
    switch (showCmd.value_or(-1)) {
    case 1:
    case 5:
    case 9:
        break;
    case 2:
    case 6:
    case 7:
        state = Qt::WindowMinimized;
        break;
    case 3:
        state = Qt::WindowMaximized;
        break;
    default:
        if (m_mainWindow)
            state = Qt::WindowMaximized;
        break;
    }
    // Always set, so any state the window had before is replaced.
    m_form->setWindowState(state);
}

void FormStorage::restoreProperty(const StoredProperty &p)
{
    const std::optional<RegValue> stored = m_store->value(storagePath(), p.valueName);
    // Unlike named values, a property of the wrong type or with an unreadable value is skipped
    // silently, without a notice.
    if (!stored)
        return;
    QVariant value;
    switch (p.kind) {
    case Kind::Integer:
        if (stored->isDWord())
            value = int(qint32(stored->dword));
        break;
    case Kind::Text:
        if (stored->isString())
            value = stored->text;
        break;
    case Kind::Switch:
        if (const std::optional<bool> b = encodings::readSwitch(*stored))
            value = *b;
        break;
    case Kind::Colour:
        if (const std::optional<quint32> c = encodings::readColour(*stored))
            value = uint(*c);
        break;
    case Kind::PickerDate:
    case Kind::PickerTime:
        if (stored->isBinary()) {
            if (const std::optional<double> days = encodings::decodeExtended(stored->bytes)) {
                if (std::fabs(*days) < 3.0e6) // within the years 1 to 9999
                    value = p.kind == Kind::PickerDate ? QVariant(encodings::dateOfDays(*days))
                                                       : QVariant(encodings::timeOfDays(*days));
            }
        }
        break;
    }
    if (value.isValid() && p.set)
        p.set(value);
}

void FormStorage::save()
{
    const QString key = storagePath();
    // Written on every save, which clears a negative FormVersion that had kept the window as
    // designed.
    m_store->setValue(key, QStringLiteral("FormVersion"), RegValue::number(0));
    if (m_restored) {
        savePlacement();
        for (const StoredProperty &p : m_properties)
            saveProperty(p);
        // Only the values are read under the lock; properties and placement are not guarded.
        QReadLocker lock(&m_lock);
        for (const StoredValue &v : m_values) {
            switch (v.value.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                // Truncated to 32 bits: -1 is stored as 0xFFFFFFFF, and restore reads it back as
                // -1.
                m_store->setValue(key, v.name, RegValue::number(quint32(v.value.toLongLong())));
                break;
            case QMetaType::Bool:
                m_store->setValue(key, v.name, encodings::writeSwitch(v.value.toBool()));
                break;
            default:
                m_store->setValue(key, v.name, RegValue::string(v.value.toString()));
                break;
            }
        }
    }
    // Set before the file is written, so hasSaved() is already true when m_store->save() throws.
    m_saved = true;
    m_store->save();
}

void FormStorage::savePlacement()
{
    if (!m_form)
        return;
    const QString key = storagePath();
    int showCmd = ShowNormal;
    // A main window of an application that is hidden saves as minimised.
    if (m_form->isMinimized() ||
        (m_mainWindow && QGuiApplication::applicationState() == Qt::ApplicationHidden))
        showCmd = ShowMinimized;
    else if (m_form->isMaximized())
        showCmd = ShowMaximized;
    // The placement flag that says "restore to maximised" when a maximised window is minimised.
    const int flags =
        (m_form->isMinimized() && (m_form->windowState() & Qt::WindowMaximized)) ? 2 : 0;
    QRect normal = m_form->normalGeometry();
    // A window whose normal geometry is not valid stores its current geometry instead.
    if (!normal.isValid())
        normal = m_form->geometry();
    m_store->setValue(key, QStringLiteral("ShowCmd"), RegValue::number(quint32(showCmd)));
    m_store->setValue(key, QStringLiteral("Flags"), RegValue::number(quint32(flags)));
    m_store->setValue(key, QStringLiteral("PixelsPerInch"),
                      RegValue::number(quint32(currentPixelsPerInch(m_form))));
    // Written with fixed values; restorePlacement never reads MinMaxPos.
    m_store->setValue(key, QStringLiteral("MinMaxPos"),
                      RegValue::string(QStringLiteral("-1,-1,-1,-1")));
    // Right is left plus width, one past QRect::right(), matching the width that restore takes as
    // right minus left. Left 100 and width 800 store as 100,…,900, which reads back as width 800.
    m_store->setValue(key, QStringLiteral("NormPos"),
                      RegValue::string(QStringLiteral("%1,%2,%3,%4")
                                           .arg(normal.left())
                                           .arg(normal.top())
                                           .arg(normal.left() + normal.width())
                                           .arg(normal.top() + normal.height())));
}

void FormStorage::saveProperty(const StoredProperty &p)
{
    // A property without a getter is restore-only and is never written.
    if (!p.get)
        return;
    const QVariant v = p.get();
    const QString key = storagePath();
    switch (p.kind) {
    case Kind::Integer:
        m_store->setValue(key, p.valueName, RegValue::number(quint32(v.toLongLong())));
        break;
    case Kind::Text:
        m_store->setValue(key, p.valueName, RegValue::string(v.toString()));
        break;
    case Kind::Switch:
        m_store->setValue(key, p.valueName, encodings::writeSwitch(v.toBool()));
        break;
    case Kind::Colour:
        m_store->setValue(key, p.valueName, encodings::writeColour(v.toUInt()));
        break;
    case Kind::PickerDate:
        m_store->setValue(key, p.valueName,
                          RegValue::binary(encodings::encodeExtended(
                              encodings::dateTimeToDays(v.toDate(), QTime()))));
        break;
    case Kind::PickerTime:
        // A time alone is stored on the fixed date 1899-12-30; restore reads only its time part
        // through timeOfDays.
        m_store->setValue(key, p.valueName,
                          RegValue::binary(encodings::encodeExtended(
                              encodings::dateTimeToDays(QDate(1899, 12, 30), v.toTime()))));
        break;
    }
}

} // namespace tarnwick
