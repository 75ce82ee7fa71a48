#include "monitor/LiveMonitor.h"

#include "db/ADOConnectionMSSQL.h"
#include "monitor/EventReaction.h"
#include "monitor/LiveList.h"
#include "monitor/NonIDEventNames.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/dataset/MemDataset.h"
#include "platform/dataset/QueryDataset.h"
#include "platform/grid/DataGrid.h"
#include "resources/ResourcesInit.h"
#include "settings/FormStorage.h"
#include "settings/MainWindowValues.h"

#include <QEvent>

#include <array>
#include <climits>
#include <exception>

namespace tarnwick {

namespace decoding {

namespace {

[[noreturn]] void notAnInteger(const QString &text)
{
    throw FrameError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int decimal(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        notAnInteger(text);
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            notAnInteger(text);
        value = value * 10 + (c - '0');
        if (value > qint64(INT_MAX) + 1)
            notAnInteger(text);
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        notAnInteger(text);
    return int(value);
}

int hexadecimal(const QString &text)
{
    if (text.isEmpty())
        notAnInteger(text);
    qint64 value = 0;
    for (const QChar c : text) {
        const int d = hexDigit(c.unicode());
        if (d < 0)
            notAnInteger(text);
        value = value * 16 + d;
        // A code beyond the integer range is no code of a controller: refused, never wrapped.
        if (value > INT_MAX)
            notAnInteger(text);
    }
    return int(value);
}

QString hexText(int value)
{
    return QStringLiteral("%1").arg(uint(value), 2, 16, QLatin1Char('0')).toUpper();
}

bool isReg2Event(const QString &eventCode)
{
    // By UTF-16 code units, a prefix before the longer text: 7F is below, 80, 8A, 9 and a0 not.
    return QString::compare(eventCode, QLatin1String("80"), Qt::CaseSensitive) >= 0;
}

QDateTime eventDateTime(const QString &regDate, const QString &regTime)
{
    const QStringList date = regDate.split(u'.');
    const QStringList time = regTime.split(u':');
    if (date.size() < 3)
        throw FrameError(QStringLiteral("'%1' is not a valid date").arg(regDate));
    if (time.size() < 3)
        throw FrameError(QStringLiteral("'%1' is not a valid time").arg(regTime));
    const int day = decimal(date[0]);
    const int month = decimal(date[1]);
    const qint64 year = qint64(decimal(date[2])) + 2000;
    const int hours = decimal(time[0]);
    const int minutes = decimal(time[1]);
    const int seconds = decimal(time[2]);
    const QDate d = year >= 1 && year <= 9999 ? QDate(int(year), month, day) : QDate();
    if (!d.isValid())
        throw FrameError(QStringLiteral("'%1' is not a valid date").arg(regDate));
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        throw FrameError(QStringLiteral("'%1' is not a valid time").arg(regTime));
    // A wall-clock time of the controller: kept without a zone, so that an hour skipped by a
    // daylight-saving change is still the time the controller gave.
    return QDateTime(d, QTime(hours, minutes, seconds), Qt::UTC);
}

QString eventDateTimeText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

} // namespace decoding

namespace {

// The fields of adsRegs, in the order of liveListFields().
enum Field
{
    fMediaID,
    fDate,
    fTime,
    fEventID,
    fEventName,
    fEventDescription,
    fTermID,
    fTermName,
    fComPort,
    fRemoteComputerName,
    fRemoteComputerIP,
    fDoorID,
    fDoorName,
    fLogActID,
    fLogActName,
    fEmpID,
    fLastName,
    fFirstName,
    fNonID,
    fNonIDCode,
    fRegType,
    fieldTotal
};

// The columns of qryReg, in the order of lookupFields().
enum LookupColumn
{
    qIDZaposlenog,
    qPrezime,
    qIme,
    qIDLogickeAktivnosti,
    qOpisLogAkt,
    qOpisTerminala,
    qIDVrata,
    qNazivVrata,
    qEventName,
    lookupTotal
};

QList<FieldDef> lookupFields()
{
    using T = FieldType;
    return {
        {QStringLiteral("IDZaposlenog"), T::Text, 50},
        {QStringLiteral("Prezime"), T::Text, 50},
        {QStringLiteral("Ime"), T::Text, 50},
        {QStringLiteral("IDLogickeAktivnosti"), T::Text, 10},
        {QStringLiteral("OpisLogAkt"), T::Text, 50},
        {QStringLiteral("OpisTerminala"), T::Text, 30},
        {QStringLiteral("IDVrata"), T::Text, 50},
        {QStringLiteral("NazivVrata"), T::Text, 100},
        {QStringLiteral("EventName"), T::Text, 100, true},
    };
}

const QString closedConnection =
    QStringLiteral("Operation is not allowed when the object is closed.");

// An empty text is an empty field: the list does not tell a missing value from a blank one.
QVariant textOrEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// The row being built; committed whole at the end, whatever happened meanwhile.
class LiveMonitor::PendingRow
{
public:
    PendingRow() : m_values(fieldTotal) {}
    QVariant &operator[](int field) { return m_values[field]; }
    const QList<QVariant> &values() const { return m_values; }
    QString text(int field) const { return m_values[field].toString(); }

private:
    QList<QVariant> m_values;
};

LiveMonitor::LiveMonitor(const FormStorage &storage, const Styles &styles, WavePlayer &player,
                         AlertTarget &alert, ConnectionProvider connection, QObject *parent)
    : QObject(parent), m_storage(storage), m_styles(styles), m_player(player), m_alert(alert),
      m_connection(std::move(connection))
{
    m_adsRegs = new MemDataset(liveListFields(), this);
    m_adsRegs->setObjectName(QStringLiteral("adsRegs"));
    Q_ASSERT(m_adsRegs->fieldCount() == fieldTotal);
    Q_ASSERT(m_adsRegs->fieldIndex(QStringLiteral("RegType")) == fRegType);
    m_adsRegs->open();

    m_qryReg = new QueryDataset(lookupFields(), this);
    m_qryReg->setObjectName(QStringLiteral("qryReg"));
}

LiveMonitor::~LiveMonitor() = default;

void LiveMonitor::attachView(DataGrid *grid)
{
    if (m_grid)
        m_grid->removeEventFilter(this);
    m_grid = grid;
    if (!grid)
        return;
    setUpLiveListGrid(*grid, m_styles);
    grid->setModel(m_adsRegs);
    grid->installEventFilter(this);
    m_focusWhenShown = m_adsRegs->recordCount() > 0;
}

void LiveMonitor::prepareLookup(TADOConnectionMSSQL *conn)
{
    if (!conn || !conn->isOpen())
        throw Error(closedConnection);
    const QString dialect = conn->dialect();
    if (dialect != m_dialect) {
        m_qryReg->setSql(sqlText(dialect, QStringLiteral("lookup")));
        m_dialect = dialect;
    }
    if (conn != m_preparedOn) {
        if (m_preparedOn)
            disconnect(m_preparedOn, nullptr, m_qryReg, nullptr);
        // The statement stays prepared between registrations; it must go before its
        // connection closes (SQLite refuses to close under it), and is prepared anew on the
        // connection that "Baza podataka..." opens next.
        connect(conn, &TADOConnectionMSSQL::aboutToClose, m_qryReg, &QueryDataset::releasePrepared);
        m_qryReg->releasePrepared();
        m_qryReg->setConnection([conn] { return conn->database(); });
        m_preparedOn = conn;
    }
}

void LiveMonitor::beginRow()
{
    if (m_grid)
        m_grid->beginUpdate();
}

int LiveMonitor::maxListItems() const
{
    bool ok = false;
    const int stored = m_storage.readValue(storedvalues::MaxListItems).toInt(&ok);
    if (!ok)
        return storedvalues::defaultMaxListItems;
    // Below one the list would lose the registration just listed.
    return std::max(1, stored);
}

void LiveMonitor::commitRow(PendingRow &row)
{
    struct Resume
    {
        DataGrid *grid;
        ~Resume()
        {
            if (grid)
                grid->endUpdate();
        }
    } resume{m_grid.data()};

    m_adsRegs->appendValues(row.values());
    // The oldest go first; the limit is read anew for each comparison, so a change in the
    // settings applies at once.
    while (m_adsRegs->recordCount() > maxListItems())
        m_adsRegs->removeFirst(1);
    const int newest = m_adsRegs->recordCount() - 1;
    m_adsRegs->setCurrentRow(newest);
    if (!m_grid)
        return;
    // Scrolling a hidden view to its newest row lays out the whole view each time, which would
    // cost more than the rest of the registration; a hidden grid is focused when it is shown.
    if (m_grid->isVisible())
        m_grid->focusSourceRow(newest);
    else
        m_focusWhenShown = true;
}

bool LiveMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: the grid's own destruction still sends events through here, and
    // looking at m_grid then would treat a half-destroyed widget as a grid.
    if (event->type() == QEvent::Show && m_focusWhenShown && watched == m_grid) {
        m_focusWhenShown = false;
        // After the grid's own handling of its showing.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_grid && m_adsRegs->currentRow() >= 0)
                    m_grid->focusSourceRow(m_adsRegs->currentRow());
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void LiveMonitor::process(const TRegistration &reg)
{
    using namespace decoding;

    // 2. The row begins with the display held back.
    beginRow();
    PendingRow row;
    std::exception_ptr lookupFailure;
    try {
        // 3.-5. The frame's own texts first: should a number fail to read, the row still shows
        // what arrived.
        row[fMediaID] = textOrEmpty(reg.mediaId);
        row[fDate] = textOrEmpty(reg.regDate);
        row[fTime] = textOrEmpty(reg.regTime);
        row[fRemoteComputerName] = textOrEmpty(reg.remoteComputerName);
        row[fRemoteComputerIP] = textOrEmpty(reg.remoteComputerIp);
        m_eventDateTime = {};

        // 4.
        const MessageFormat format = messageFormatOf(reg.messageFormat);
        QString eventText;
        QString terminalText;
        switch (format) {
        case MessageFormat::Reg1:
            row[fRegType] = 0;
            m_qryReg->setParameter(QStringLiteral("pRegType"), 0);
            m_qryReg->setParameter(QStringLiteral("pIDHACTHex"), hexText(decimal(reg.eventCode)));
            eventText = reg.eventCode;
            terminalText = reg.terminalId;
            break;
        case MessageFormat::Reg2:
            row[fRegType] = 1;
            m_qryReg->setParameter(QStringLiteral("pRegType"), 1);
            m_qryReg->setParameter(QStringLiteral("pIDHACTHex"), reg.eventCode);
            eventText = QString::number(hexadecimal(reg.eventCode));
            terminalText = QString::number(hexadecimal(reg.terminalId));
            break;
        case MessageFormat::Other:
            // pIDHACTHex keeps the value of the registration before; the lookup ignores it.
            eventText = QStringLiteral("-1");
            terminalText = QStringLiteral("-1");
            row[fRegType] = -1;
            m_qryReg->setParameter(QStringLiteral("pRegType"), -1);
            break;
        }

        // 5.
        const int eventId = decimal(eventText);
        const int termId = decimal(terminalText);
        row[fEventID] = eventId;
        row[fTermID] = termId;
        if (!reg.comPort.isEmpty())
            row[fComPort] = decimal(reg.comPort);

        // 6.
        m_qryReg->setParameter(QStringLiteral("pMediaID"), reg.mediaId);
        m_qryReg->setParameter(QStringLiteral("pIDHACT"), eventId);
        m_qryReg->setParameter(QStringLiteral("pTermID"), termId);

        // 7.
        m_eventDateTime = eventDateTime(reg.regDate, reg.regTime);
        m_qryReg->setParameter(QStringLiteral("pDateTime"), eventDateTimeText(m_eventDateTime));

        // 8. A database that is closed or fails leaves the looked-up fields empty; what the frame
        // tells is still listed, and a controller event still alerts. The error is raised once
        // the row is in the list.
        try {
            prepareLookup(m_connection ? m_connection() : nullptr);
            m_qryReg->open();
        } catch (const std::exception &) {
            lookupFailure = std::current_exception();
            m_qryReg->close();
        }

        // 9. The first row only; none reads as empty texts.
        std::array<QString, lookupTotal> found;
        if (m_qryReg->isOpen() && m_qryReg->recordCount() > 0) {
            for (int c = 0; c < lookupTotal; ++c)
                found[size_t(c)] = m_qryReg->value(0, c).toString();
        }
        m_qryReg->close(); // 12., early: nothing more is read from it
        const QString &eventName = found[qEventName];
        row[fEventName] = textOrEmpty(eventName);
        row[fTermName] = textOrEmpty(found[qOpisTerminala]);
        row[fDoorID] = textOrEmpty(found[qIDVrata]);
        row[fDoorName] = textOrEmpty(found[qNazivVrata]);
        row[fEmpID] = textOrEmpty(found[qIDZaposlenog]);
        row[fLastName] = textOrEmpty(found[qPrezime]);
        row[fFirstName] = textOrEmpty(found[qIme]);

        // 10.
        trace(QStringLiteral("Media ads: %1").arg(row.text(fMediaID)));
        trace(QStringLiteral("Ime qry: %1 %2").arg(row.text(fLastName), row.text(fFirstName)));
        trace(QStringLiteral("Ime ads: %1 %2").arg(row.text(fLastName), row.text(fFirstName)));

        // 11.
        const bool reg1Event = format == MessageFormat::Reg1 && reg.eventCode == u"15";
        const bool reg2Event = format == MessageFormat::Reg2 && isReg2Event(reg.eventCode);
        if (reg1Event || reg2Event) {
            const int code = reg1Event ? hexadecimal(reg.mediaId) : eventId;
            const QString name = nonIdEventName(format, code);
            row[fNonID] = true;
            row[fNonIDCode] = code;
            row[fLogActID] = textOrEmpty(reg1Event ? reg.mediaId.right(2) : reg.eventCode);
            row[fLogActName] = textOrEmpty(name);
            row[fEventDescription] = textOrEmpty(eventName);
            reactToClass(soundAlertClass(format, code), name, eventName, m_eventDateTime, m_storage,
                         m_player, m_alert);
        } else if (format != MessageFormat::Other) {
            row[fNonID] = false;
            row[fNonIDCode] = 0;
            row[fLogActID] = textOrEmpty(found[qIDLogickeAktivnosti]);
            row[fLogActName] = textOrEmpty(found[qOpisLogAkt]);
            // Without the lookup nobody can tell a stranger from a known person: no alert then.
            if (!lookupFailure)
                reactToClass(identificationClass(format, found[qIDZaposlenog]), QString(),
                             QString(), m_eventDateTime, m_storage, m_player, m_alert);
        }
    } catch (...) {
        m_qryReg->close();
        commitRow(row);
        throw;
    }
    // 13.
    commitRow(row);
    if (lookupFailure)
        std::rethrow_exception(lookupFailure);
}

} // namespace tarnwick
