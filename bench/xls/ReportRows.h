/*
 * Builds the benchmark rows from the row index alone. Each column picks from a fixed pool below
 * with its own stride or divisor, so neighbouring columns repeat on different periods and the same
 * index always gives the same row. That lets a writer in this program and a separate writer fed
 * from a text copy produce files whose cells can be compared one by one. The values come in the
 * order of captions, one per caption.
 */
#pragma once
// The benchmarks' report-like rows: 19 columns (a date-time, ten short texts with Serbian
// letters, seven integers, a note that is empty in 9 rows of 10 and a number empty in 1 of 20),
// shared by the .xls and .xlsx export benchmarks so that both write the same cells.

#include <QDateTime>
#include <QStringList>
#include <QVariantList>

namespace benchrows {

// Nineteen headers, in the order of the values reportRow returns; the benchmarks also take their
// count as the column count.
inline const QStringList captions{
    QStringLiteral("Vreme"),     QStringLiteral("Ime"),       QStringLiteral("Prezime"),
    QStringLiteral("Odeljenje"), QStringLiteral("Vrata"),     QStringLiteral("Zona"),
    QStringLiteral("Aktivnost"), QStringLiteral("Događaj"),   QStringLiteral("Kartica"),
    QStringLiteral("Terminal"),  QStringLiteral("Kontroler"), QStringLiteral("COM port"),
    QStringLiteral("Računar"),   QStringLiteral("IP adresa"), QStringLiteral("Izvor"),
    QStringLiteral("ID"),        QStringLiteral("Napomena"),  QStringLiteral("Kod događaja"),
    QStringLiteral("Broj osobe")};

// The pools have 12, 10, 6, 6, 4, 5 and 5 entries, so the picks below cycle on different lengths.
inline const QStringList firstNames{
    QStringLiteral("Đorđe"),   QStringLiteral("Milica"), QStringLiteral("Dušan"),
    QStringLiteral("Jelena"),  QStringLiteral("Živko"),  QStringLiteral("Ljiljana"),
    QStringLiteral("Nikola"),  QStringLiteral("Tamara"), QStringLiteral("Čedomir"),
    QStringLiteral("Snežana"), QStringLiteral("Marko"),  QStringLiteral("Ana")};
inline const QStringList lastNames{QStringLiteral("Petrović"),  QStringLiteral("Đukić"),
                                   QStringLiteral("Živković"),  QStringLiteral("Šarić"),
                                   QStringLiteral("Jovanović"), QStringLiteral("Čolić"),
                                   QStringLiteral("Nikolić"),   QStringLiteral("Ćosić"),
                                   QStringLiteral("Marković"),  QStringLiteral("Lukić")};
inline const QStringList departments{QStringLiteral("Računovodstvo"), QStringLiteral("Održavanje"),
                                     QStringLiteral("Proizvodnja"),   QStringLiteral("Uprava"),
                                     QStringLiteral("Obezbeđenje"),   QStringLiteral("Magacin")};
inline const QStringList doors{QStringLiteral("Glavni ulaz"),    QStringLiteral("Magacin - istok"),
                               QStringLiteral("Kancelarija 12"), QStringLiteral("Garaža"),
                               QStringLiteral("Server soba"),    QStringLiteral("Zadnji izlaz")};
inline const QStringList zones{QStringLiteral("Prizemlje"), QStringLiteral("Sprat 1"),
                               QStringLiteral("Sprat 2"), QStringLiteral("Dvorište")};
inline const QStringList activities{QStringLiteral("Ulaz"), QStringLiteral("Izlaz"),
                                    QStringLiteral("Službeni izlaz"), QStringLiteral("Pauza"),
                                    QStringLiteral("Privatni izlaz")};
inline const QStringList events{QStringLiteral("Registracija kartice"),
                                QStringLiteral("Nepoznata kartica"),
                                QStringLiteral("Vrata otvorena predugo"),
                                QStringLiteral("Nasilan ulaz"), QStringLiteral("Izlazni taster")};

// Row i steps back 37 seconds per index from a fixed newest moment, so row 0 is the latest and row
// 100 is 3700 seconds earlier.
inline QVariantList reportRow(int i)
{
    // A fixed moment, so the output never depends on the current clock.
    static const QDateTime newest(QDate(2010, 2, 19), QTime(9, 57, 54));
    // k is wrapped by the pool size; it must not be negative, as a negative remainder would index
    // outside the pool.
    auto pick = [](const QStringList &pool, int k) { return pool.at(k % pool.size()); };
    // Card number for i = 1: 1000000 + 7919 % 5000 = 1002919, padded to ten digits as
    // "0001002919". At i = 20 the note holds text (20 % 10 == 0) while the last value is null (20
    // % 20 == 0).
    return {newest.addSecs(-37 * qint64(i)),
            pick(firstNames, i * 7),
            pick(lastNames, i * 3 + i / 11),
            pick(departments, i / 5),
            pick(doors, i),
            pick(zones, i / 2),
            pick(activities, i * 5 / 3),
            pick(events, i / 7),
            QStringLiteral("%1").arg(1000000 + (i * 7919) % 5000, 10, 10, QLatin1Char('0')),
            1 + i % 64,
            i % 16,
            1 + i % 4,
            QStringLiteral("RAČUNAR-%1").arg(i % 5),
            QStringLiteral("192.168.1.%1").arg(10 + i % 40),
            i % 3,
            i + 1,
            i % 10 == 0 ? QVariant(QStringLiteral("Proveriti – ćšž")) : QVariant(),
            (i * 13) % 98,
            i % 20 == 0 ? QVariant() : QVariant(1000 + i % 5000)};
}

} // namespace benchrows
