/*
 * Serves the queue's listable alarms as a table. m_rows holds them as Place values kept sorted,
 * and m_placed maps each listed key to its Place. refresh rebuilds both when the queue resets.
 * update applies changed keys, one by one with insert, move and remove signals for up to 100 keys,
 * or by a merge and a reset above that. Every row lookup is a lower_bound over the Place order. So
 * m_rows must stay sorted, and m_placed must hold exactly the Place each listed key has in m_rows.
 * data fetches the entry from the queue by key on each call.
 */
#include "alarms/AlarmTableModel.h"

#include "alarms/AlarmQueue.h"
#include "monitor/EventClass.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"

#include <QColor>
#include <QFont>
#include <QSet>
#include <algorithm>
#include <limits>

namespace tarnwick {

namespace {

// A linear search over the class names. An unknown name gives nullopt, and then the row has no
// background colour.
std::optional<EventClass> classOf(const QString &name)
{
    for (int i = 0; i < eventClassCount; ++i)
        if (eventClassName(EventClass(i)) == name)
            return EventClass(i);
    return std::nullopt;
}

} // namespace

AlarmTableModel::AlarmTableModel(const AlarmQueue &queue, const Styles *styles, QObject *parent)
    : QAbstractTableModel(parent), m_queue(queue), m_styles(styles)
{
    connect(&queue, &AlarmQueue::entriesReset, this, &AlarmTableModel::refresh);
    connect(&queue, &AlarmQueue::entriesChanged, this, &AlarmTableModel::update);
    if (m_styles)
        connect(m_styles, &Styles::colourChanged, this, [this] {
            if (!m_rows.empty())
                Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1),
                                   {Qt::BackgroundRole});
        });
    refresh();
}

void AlarmTableModel::setShowHandled(bool show)
{
    // The same value again does not trigger a rebuild.
    if (show == m_showHandled)
        return;
    m_showHandled = show;
    refresh();
}

// Group 0 comes before group 1, then priority 1 before 2, then a larger time (newer) first, then a
// larger key first. Because keys differ, no two Places are equivalent.
bool AlarmTableModel::Place::operator<(const Place &o) const
{
    if (group != o.group)
        return group < o.group;
    if (priority != o.priority)
        return priority < o.priority;
    if (time != o.time)
        return time > o.time;
    return key > o.key;
}

std::optional<AlarmTableModel::Place> AlarmTableModel::placeOf(const AlarmEntry &entry) const
{
    // Entries the queue hides (a masked terminal) get no row.
    if (m_queue.isHidden(entry))
        return std::nullopt;
    const Alarm &a = entry.alarm;
    auto msecs = [](const QDateTime &t) {
        // An invalid time becomes the smallest value, so under the newest-first order it sorts
        // last within its group.
        return t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    if (a.state == AlarmState::Cleared) {
        if (!m_showHandled)
            return std::nullopt;
        // Every handled row has priority 0, so handled rows are ordered by clearedAt alone.
        return Place{1, 0, msecs(a.clearedAt), entry.key()};
    }
    return Place{0, a.priority, msecs(a.raisedAt), entry.key()};
}

int AlarmTableModel::indexOf(const Place &place) const
{
    // For a listed Place this is its exact row, since Places are unique. For an unlisted one it is
    // the row where it would be inserted.
    return int(std::lower_bound(m_rows.begin(), m_rows.end(), place) - m_rows.begin());
}

qint64 AlarmTableModel::keyAt(int row) const
{
    // Key 0 for a row out of range.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].key : 0;
}

int AlarmTableModel::rowOf(qint64 key) const
{
    auto it = m_placed.constFind(key);
    // The stored Place is found by a binary search, so the lookup costs a search, not a scan. -1
    // when the key is not listed.
    return it == m_placed.constEnd() ? -1 : indexOf(*it);
}

void AlarmTableModel::refresh()
{
    std::vector<Place> rows;
    QHash<qint64, Place> placed;
    const auto &entries = m_queue.entries();
    // Reserved for every entry, although hidden and unlisted ones add nothing.
    rows.reserve(size_t(entries.size()));
    placed.reserve(entries.size());
    for (const AlarmEntry &e : entries) {
        if (const std::optional<Place> place = placeOf(e)) {
            rows.push_back(*place);
            placed.insert(place->key, *place);
        }
    }
    // The sort runs before beginResetModel, so the view is reset only around the swap.
    std::sort(rows.begin(), rows.end());
    beginResetModel();
    m_rows = std::move(rows);
    m_placed = std::move(placed);
    endResetModel();
}

void AlarmTableModel::update(const QList<qint64> &keys)
{
    // Up to 100 keys, the view gets precise signals for each one.
    if (keys.size() <= oneByOneUpTo) {
        for (qint64 key : keys)
            updateOne(key);
        return;
    }
    // Many at once (a page of the load): one merge and a reset, not a signal per row. The
    // panel keeps its selection across a reset by the keys.
    const QSet<qint64> touched(keys.cbegin(), keys.cend());
    std::vector<Place> kept;
    // If none of the keys is listed yet, every current row stays as it is.
    if (std::none_of(touched.cbegin(), touched.cend(),
                     [this](qint64 key) { return m_placed.contains(key); })) {
        kept = m_rows; // a page of alarms not listed yet: nothing to take out
    } else {
        kept.reserve(m_rows.size());
        for (const Place &place : m_rows)
            if (!touched.contains(place.key))
                kept.push_back(place);
    }
    std::vector<Place> added;
    // m_placed is updated for each key: kept listed with its new Place, or removed when the entry
    // left the queue or is not listable.
    for (qint64 key : touched) {
        const AlarmEntry *entry = m_queue.entry(key);
        if (const std::optional<Place> place = entry ? placeOf(*entry) : std::nullopt) {
            added.push_back(*place);
            m_placed.insert(key, *place);
        } else {
            m_placed.remove(key);
        }
    }
    // kept is sorted as a subset of m_rows, and added is sorted here, so the merge is sorted. For
    // example, kept [A, C] and added [B] give [A, B, C].
    std::sort(added.begin(), added.end());
    // Sized to both inputs, because merge writes into existing elements.
    std::vector<Place> rows(kept.size() + added.size());
    std::merge(kept.begin(), kept.end(), added.begin(), added.end(), rows.begin());
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void AlarmTableModel::updateOne(qint64 key)
{
    // now is nullopt when the entry left the queue or is hidden, or when it is handled while
    // handled alarms are not shown.
    const AlarmEntry *entry = m_queue.entry(key);
    const std::optional<Place> now = entry ? placeOf(*entry) : std::nullopt;
    auto was = m_placed.find(key);
    if (was == m_placed.end()) {
        if (!now)
            return;
        // A key not listed before is inserted at its sorted position.
        const int row = indexOf(*now);
        beginInsertRows({}, row, row);
        m_rows.insert(m_rows.begin() + row, *now);
        m_placed.insert(key, *now);
        endInsertRows();
        return;
    }
    // The old row is found with the old Place, so this must run before the stored Place is
    // overwritten.
    const int from = indexOf(*was);
    if (!now) {
        beginRemoveRows({}, from, from);
        m_rows.erase(m_rows.begin() + from);
        m_placed.erase(was);
        endRemoveRows();
        return;
    }
    *was = *now;
    // Where it goes, counted in the rows as they stand (itself included).
    const int to = *now == m_rows[size_t(from)] ? from : indexOf(*now);
    int row = from;
    // Qt's destination counts rows before the move, and it rejects from or from + 1 as a no-op.
    // Example: from 5 to 2 rotates row 5 into row 2. From 2 to 6 means it goes before old row 6,
    // so after rotating it sits at row 5.
    if (to != from && to != from + 1) {
        beginMoveRows({}, from, from, {}, to);
        if (to < from) {
            std::rotate(m_rows.begin() + to, m_rows.begin() + from, m_rows.begin() + from + 1);
            row = to;
        } else {
            std::rotate(m_rows.begin() + from, m_rows.begin() + from + 1, m_rows.begin() + to);
            row = to - 1;
        }
        // After the rotate, the moved slot still holds the old Place and gets the new one.
        m_rows[size_t(row)] = *now;
        endMoveRows();
    } else {
        m_rows[size_t(row)] = *now;
    }
    // The whole row is announced as changed, whether it moved or not, since its text may have
    // changed.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

const AlarmEntry *AlarmTableModel::entryAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_queue.entry(m_rows[size_t(row)].key);
}

int AlarmTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: an item has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AlarmTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString AlarmTableModel::classLabel(const QString &eventClass)
{
    // The language is fixed for the run: the labels are translated once.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("Unknown"), Tr::tr("Nepoznata osoba")},
        {QStringLiteral("Sensor"), Tr::tr("Senzor")},
        {QStringLiteral("Egress"), Tr::tr("Egres")},
        {QStringLiteral("VoltageFail"), Tr::tr("Nestanak napona")},
        {QStringLiteral("VoltageOK"), Tr::tr("Dolazak napona")},
        {QStringLiteral("CoverOpen"), Tr::tr("Otvorena kutija")},
        {QStringLiteral("ForcedEntry"), Tr::tr("Nasilan ulazak")},
        {QStringLiteral("DOTL"), Tr::tr("Predugo otvorena vrata")},
        {QStringLiteral("TimeEvent"), Tr::tr("Vremenski događaj")},
        {QStringLiteral("DirCmd"), Tr::tr("Direktna komanda")},
        {QStringLiteral("Alarm"), Tr::tr("Alarm")},
        {QStringLiteral("Supervision"), Tr::tr("Nadzor servisa")},
    };
    // An unlisted class shows its raw name.
    return labels.value(eventClass, eventClass);
}

QString AlarmTableModel::stateLabel(const AlarmEntry &entry)
{
    QString text;
    switch (entry.alarm.state) {
    case AlarmState::New:
        text = Tr::tr("Novi");
        break;
    case AlarmState::Acknowledged:
        text = Tr::tr("Potvrđen");
        break;
    case AlarmState::Cleared:
        text = Tr::tr("Obrađen");
        break;
    }
    // The flags are appended as comma-separated suffixes after the state.
    if (entry.alarm.normal)
        text += QStringLiteral(", ") + Tr::tr("normalno stanje");
    if (entry.alarm.masked)
        text += QStringLiteral(", ") + Tr::tr("maskiran");
    if (entry.local)
        text += QStringLiteral(", ") + Tr::tr("lokalno");
    return text;
}

QString AlarmTableModel::personOrCard(const AlarmEntry &entry)
{
    const Alarm &a = entry.alarm;
    // The last name, then the first, trimmed. When both are empty, the card's mediaId is shown
    // instead.
    const QString person = QString(a.lastName + QLatin1Char(' ') + a.firstName).trimmed();
    return person.isEmpty() ? a.mediaId : person;
}

QVariant AlarmTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index (row -1) or an out-of-range row finds no entry and gives an empty value.
    const AlarmEntry *e = entryAt(index.row());
    if (!e || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    const Alarm &a = e->alarm;
    switch (role) {
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case ColPriority:
            return a.priority;
        case ColTime:
            return a.eventDateTime.toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss"));
        case ColClass:
            return classLabel(a.eventClass);
        case ColDoor:
            return a.doorName.isEmpty() ? a.termName : a.doorName;
        case ColPerson:
            return personOrCard(*e);
        case ColText:
            return a.text.isEmpty() ? a.title : a.text;
        case ColOccurrences:
            return a.occurrences;
        case ColState:
            return stateLabel(*e);
        case ColWorkstation:
            return a.workstation;
        case ColumnCount:
            break;
        }
        return {};
    case Qt::FontRole:
        if (a.state == AlarmState::New) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole:
        // Only rows not handled are coloured, and only when there are styles, the class is known
        // and the styles give it a colour.
        if (a.state != AlarmState::Cleared && m_styles)
            if (const std::optional<EventClass> cls = classOf(a.eventClass))
                if (const std::optional<QColor> colour = m_styles->classColour(*cls))
                    return *colour;
        return {};
    case Qt::ForegroundRole:
        if (a.state == AlarmState::Cleared)
            return QColor(Qt::gray);
        return {};
    case Qt::ToolTipRole:
        // Shown only when someone acknowledged the alarm; the note, if any, follows on a new line.
        if (!a.ackBy.isEmpty())
            return QString(
                Tr::tr("Potvrdio %1 u %2")
                    .arg(a.ackBy, a.ackAt.toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss"))) +
                (a.ackNote.isEmpty() ? QString() : QStringLiteral("\n") + a.ackNote));
        return {};
    case KeyRole:
        // The key lets the panel find the alarm again after a reset.
        return e->key();
    default:
        return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles keep the base class's answer.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case ColPriority:
        return Tr::tr("Prioritet");
    case ColTime:
        return Tr::tr("Vreme");
    case ColClass:
        return Tr::tr("Klasa");
    case ColDoor:
        return Tr::tr("Vrata");
    case ColPerson:
        return Tr::tr("Osoba ili kartica");
    case ColText:
        return Tr::tr("Tekst");
    case ColOccurrences:
        return Tr::tr("Ponavljanja");
    case ColState:
        return Tr::tr("Stanje");
    case ColWorkstation:
        return Tr::tr("Računar");
    case ColumnCount:
        break;
    }
    return {};
}

} // namespace tarnwick
