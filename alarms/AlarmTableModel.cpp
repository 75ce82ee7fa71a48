#include "alarms/AlarmTableModel.h"

#include "alarms/AlarmQueue.h"
#include "monitor/EventClass.h"
#include "monitor/Styles.h"
#include "platform/catalogue/Translation.h"

#include <QColor>
#include <QFont>
#include <algorithm>

namespace tarnwick {

namespace {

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
    connect(&queue, &AlarmQueue::changed, this, &AlarmTableModel::refresh);
    if (m_styles)
        connect(m_styles, &Styles::colourChanged, this, [this] {
            if (!m_keys.isEmpty())
                Q_EMIT dataChanged(index(0, 0), index(int(m_keys.size()) - 1, ColumnCount - 1),
                                   {Qt::BackgroundRole});
        });
    refresh();
}

void AlarmTableModel::setShowHandled(bool show)
{
    if (show == m_showHandled)
        return;
    m_showHandled = show;
    refresh();
}

void AlarmTableModel::refresh()
{
    QList<qint64> open;
    QList<qint64> handled;
    const auto &entries = m_queue.entries();
    open.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (m_queue.isHidden(*it))
            continue;
        if (it->alarm.state == AlarmState::Cleared) {
            if (m_showHandled)
                handled << it.key();
        } else {
            open << it.key();
        }
    }
    auto openOrder = [&entries](qint64 a, qint64 b) {
        const Alarm &x = entries.find(a)->alarm;
        const Alarm &y = entries.find(b)->alarm;
        if (x.priority != y.priority)
            return x.priority < y.priority;
        if (x.raisedAt != y.raisedAt)
            return x.raisedAt > y.raisedAt;
        return a > b;
    };
    auto handledOrder = [&entries](qint64 a, qint64 b) {
        const Alarm &x = entries.find(a)->alarm;
        const Alarm &y = entries.find(b)->alarm;
        if (x.clearedAt != y.clearedAt)
            return x.clearedAt > y.clearedAt;
        return a > b;
    };
    std::sort(open.begin(), open.end(), openOrder);
    std::sort(handled.begin(), handled.end(), handledOrder);
    beginResetModel();
    m_keys = std::move(open);
    m_keys += handled;
    endResetModel();
}

const AlarmEntry *AlarmTableModel::entryAt(int row) const
{
    if (row < 0 || row >= m_keys.size())
        return nullptr;
    return m_queue.entry(m_keys[row]);
}

int AlarmTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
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
    const QString person = QString(a.lastName + QLatin1Char(' ') + a.firstName).trimmed();
    return person.isEmpty() ? a.mediaId : person;
}

QVariant AlarmTableModel::data(const QModelIndex &index, int role) const
{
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
        if (!a.ackBy.isEmpty())
            return QString(
                Tr::tr("Potvrdio %1 u %2")
                    .arg(a.ackBy, a.ackAt.toString(QStringLiteral("dd.MM.yyyy. HH:mm:ss"))) +
                (a.ackNote.isEmpty() ? QString() : QStringLiteral("\n") + a.ackNote));
        return {};
    case KeyRole:
        return e->key();
    default:
        return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
