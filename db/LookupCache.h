#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

class QSqlDatabase;

namespace tarnwick {

// A load given up on request.
struct LoadCancelled
{
};

// The parameters of the registration lookup, as the lookup statement takes them (the monitor's
// decoding gives them as LookupParameters, monitor/LiveEvent.h).
struct LookupQuery
{
    QString mediaId;   // pMediaID, as received
    QString dateTime;  // pDateTime, "yyyy-mm-dd HH:MM:SS"
    int idHact = -1;   // pIDHACT
    int termId = -1;   // pTermID
    QString idHactHex; // pIDHACTHex
    int regType = -1;  // pRegType
};

// What the lookup statement gives for one registration, read as the monitor reads its first row:
// each column a text cut to the column's width, empty for a null value or when there is no row.
struct LookupRow
{
    enum Column
    {
        IDZaposlenog,
        Prezime,
        Ime,
        IDLogickeAktivnosti,
        OpisLogAkt,
        OpisTerminala,
        IDVrata,
        NazivVrata,
        EventName,
        Count
    };
    std::array<QString, Count> values;
    bool found = false; // the terminal is known, so the statement gave a row
    const QString &operator[](Column c) const { return values[size_t(c)]; }
    bool operator==(const LookupRow &) const = default;
};

// The tables of the registration lookup held in memory: the cards in force with their holders,
// the controllers, every door assignment with its door and logical activities, and the configured
// event names. lookup() gives what the lookup statement (resources/sql/<dialect>/lookup.sql)
// gives for the same data without a round trip to the database, however the database is indexed.
//
// Matching follows the embedded database's rules, which the statement's SQL Server text shares
// for the data an installation holds: identifiers compared without regard to ASCII case, card
// numbers trimmed of blanks, the card match on the eight characters before the last two of the
// card number, the door assignment with the greatest VaziOd not later than the registration, the
// first card and the first logical activity in the order the statement meets them.
//
// Memory: about 16 bytes per card in force and, per holder, the UTF-8 texts of the identifier and
// the two names plus 12 bytes (bytes() tells); the small tables beside them are a few kilobytes
// in an installation of a hundred doors.
//
// Immutable once loaded: one loaded cache can be read from any number of threads.
class LookupCache
{
public:
    // Reads the tables through the statements resources/sql/<dialect>/cache_*.sql. Throws Error
    // with the provider's message, or LoadCancelled soon after *cancel became true (the program
    // is ending and will not wait for a whole load).
    static LookupCache load(QSqlDatabase &db, const QString &dialect,
                            const std::atomic<bool> *cancel = nullptr);

    LookupRow lookup(const LookupQuery &p) const;

    int cards() const { return int(m_cards.size() + m_wideCards.size()); }
    int holders() const { return int(m_holderStarts.size() / 3); }
    qint64 bytes() const;
    QDate loadedOn() const { return m_loadedOn; }
    // The local date, read without Qt's time zone code: that calls tzset() at every use, whose
    // lock inside the C library ThreadSanitizer cannot see, and the cache is loaded on a worker.
    static QDate today();

    // The instant of a date-time text in the forms the database stores ("yyyy-mm-dd",
    // "yyyy-mm-dd hh:mm", "yyyy-mm-dd hh:mm:ss" and with a fraction; a "T" may stand for the
    // blank) as milliseconds of the Julian day count, computed as SQLite's julianday() does,
    // days 29 to 31 of a shorter month included; nothing for any other text.
    static std::optional<qint64> julianMs(const QString &text);
    // The card match key of a card number, or the probe of a registration's card identifier:
    // both compared without regard to ASCII case.
    static QString matchKey(const QString &cardNumber);
    static QString probeKey(const QString &mediaId);

private:
    struct Card
    {
        quint64 key; // up to eight 7-bit characters, case-folded, and the length
        quint32 holder;
    };
    struct Assignment
    {
        qint64 from; // VaziOd, julianMs
        qint64 uid;
        QString doorId; // of tblDoors: empty when the door is not there
        QString doorName;
    };
    struct Activity
    {
        QString id;
        QString name;
    };

    static std::optional<quint64> packKey(const QString &foldedKey);
    QString holderText(quint32 holder, int part) const;

    std::vector<Card> m_cards;           // sorted by key, one per key (the first met)
    QHash<QString, quint32> m_wideCards; // keys with a character beyond ASCII
    std::string m_holderTexts;           // UTF-8: identifier, last name, first name, ...
    std::vector<quint32> m_holderStarts; // three per holder, into m_holderTexts
    QHash<int, QString> m_terminals;
    QHash<quint64, std::vector<Assignment>> m_assignments; // terminal and code
    QHash<qint64, Activity> m_activities;                  // the first of each assignment
    QHash<QString, QString> m_eventNames;                  // kind, terminal and folded event
    QDate m_loadedOn;
};

} // namespace tarnwick
