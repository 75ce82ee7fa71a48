/*
 * Builds a fixed in-memory table of report-like registrations, the report's column layout and a
 * per-row colour rule for them. makeReportSample draws every value from a generator with a fixed
 * seed, so the same row count always yields the same rows. reportColumns names most columns
 * "vwRep" plus the field name, and reportRowColour reads rows back through the grid by those
 * names, so it only works on a grid given these columns.
 */
#include "bench/grid/ReportSample.h"

#include "platform/grid/DataGrid.h"

#include <QDateTime>
#include <random>

namespace tarnwick {

// A zero or negative count gives an opened, empty dataset.
std::unique_ptr<MemDataset> makeReportSample(int rows)
{
    // The field names here must match the keys inserted below and the fields named in
    // reportColumns.
    const QList<FieldDef> fields{
        {"TerminalskoVremeRegistracije", FieldType::DateTime},
        {"LastName", FieldType::Text, 50},
        {"FirstName", FieldType::Text, 50},
        {"LogActNameMix", FieldType::Text, 50},
        {"MediaID", FieldType::Text, 50},
        {"EventID", FieldType::Integer},
        {"EventName", FieldType::Text, 50},
        {"TermID", FieldType::Integer},
        {"TermName", FieldType::Text, 50},
        {"DoorID", FieldType::Integer},
        {"LogActID", FieldType::Text, 10},
        {"EmpID", FieldType::Text, 50},
        {"RegType", FieldType::Integer},
        {"NonID", FieldType::Integer},
        {"NonIDCode", FieldType::Text, 2},
        {"EventDescription", FieldType::Text, 100},
        {"DoorName", FieldType::Text, 100},
        {"NazivSektora", FieldType::Text, 100},
        {"NazivZone", FieldType::Text, 100},
    };
    auto ds = std::make_unique<MemDataset>(fields);
    ds->open();

    const QStringList first{"Ana",    "Bojan",   "Čedomir", "Dragana", "Đorđe",
                            "Jelena", "Marko",   "Milica",  "Nikola",  "Ognjen",
                            "Petar",  "Snežana", "Vesna",   "Željko"};
    const QStringList roots{"Petrov", "Jovanov",   "Nikol",   "Marković", "Ilić",
                            "Đurić",  "Stanković", "Pavlov",  "Kostić",   "Lukić",
                            "Šarac",  "Živković",  "Tomić",   "Vasić",    "Popov",
                            "Savić",  "Babić",     "Milošev", "Ristić",   "Čolić"};
    const QStringList suffix{"",       "ić", "ski", "ac",         "ović", "in", "ev",
                             "ljević", "ar", "ek",  "ović-Babić", "ov",   "ak", "anin",
                             "ica",    "ko", "ač",  "ović-Ilić",  "ušić", "ean"};
    const QStringList activities{"Ulaz",           "Izlaz", "Službeni izlaz", "Pauza",
                                 "Privatni izlaz", "Lekar", "Teren"};
    const QStringList zones{"Zgrada A",     "Zgrada B", "Magacin", "Parking",
                            "Laboratorija", "Uprava",   "Kapija",  "Restoran"};
    const QStringList sectors{
        "Prodaja",       "Nabavka",   "Računovodstvo", "Proizvodnja", "Održavanje",
        "Obezbeđenje",   "IT",        "Uprava",        "Logistika",   "Kvalitet",
        "Pravna služba", "Marketing", "Razvoj",        "Kadrovska",   "Magacin"};
    // With a fixed seed, benchmark figures compare across runs; the order of rng() calls below
    // fixes every value, so adding or moving a call changes all later rows.
    std::mt19937 rng(42);
    auto pick = [&](const QStringList &l) { return l[int(rng() % uint(l.size()))]; };
    const QDateTime newest(QDate(2024, 6, 30), QTime(18, 0, 0));

    for (int i = 0; i < rows; ++i) {
        const bool event = rng() % 10 == 0; // a controller event, not a card
        // The && skips the rng() call for events, so about 1 row in 10 is an event and about 1 in
        // 25 of the rest is an unknown card.
        const bool unknown = !event && rng() % 25 == 0;
        const int door = int(rng() % 60);
        // Two doors share a controller: doors 0 to 59 map to controllers 1 to 30, e.g. door 7
        // gives 7/2+1 = 4.
        const int term = door / 2 + 1;
        const int person = int(rng() % 400);
        QVariantHash r;
        // Row i lies 30·i seconds before the newest time, so row 0 is the newest and 100,000 rows
        // span about 34.7 days.
        r.insert("TerminalskoVremeRegistracije", newest.addSecs(-30 * qint64(i)));
        r.insert("TermID", term);
        r.insert("TermName", QString("Kontroler %1").arg(term));
        r.insert("DoorID", door);
        // The zone cycles over the 8 zones by door, e.g. door 13 gives zones[5], "Uprava - vrata
        // 13".
        r.insert("DoorName", QString("%1 - vrata %2").arg(zones[door % zones.size()]).arg(door));
        r.insert("NazivZone", zones[door % zones.size()]);
        r.insert("RegType", int(rng() % 2));
        if (event) {
            // Codes run from 128 to 175 and are stored as two upper-case hex digits ("80" to
            // "AF"), which is what reportRowColour parses back.
            const int code = 128 + int(rng() % 48);
            r.insert("NonID", 1);
            r.insert("NonIDCode", QString::number(code, 16).toUpper());
            r.insert("EventID", code);
            r.insert("EventName", "Događaj kontrolera");
            r.insert("EventDescription", QString("Događaj %1").arg(code));
            r.insert("LogActNameMix", QString("Događaj %1").arg(code));
        } else {
            const QString act = pick(activities);
            r.insert("NonID", 0);
            // Card rows get 0 to 15, padded to two hex digits ("00" to "0F").
            r.insert("NonIDCode",
                     QString::number(int(rng() % 16), 16).toUpper().rightJustified(2, '0'));
            r.insert("EventID", 1);
            r.insert("EventName", "Registracija");
            // Five media per person, so at most 2,000 distinct values; person 0 gives 10000000 to
            // 10000004.
            r.insert("MediaID", QString::number(10000000 + person * 37 + int(rng() % 5)));
            // A one-based position in the activity list.
            r.insert("LogActID", QString::number(activities.indexOf(act) + 1));
            r.insert("LogActNameMix", act);
            r.insert("EventDescription", unknown ? "Nepoznata kartica" : "Prolaz");
            // Unknown cards leave the employee, name and sector fields unset; reportRowColour
            // colours such rows by their null EmpID.
            if (!unknown) {
                r.insert("EmpID", QString::number(1000 + person));
                // 20 roots times 20 suffixes give each of the 400 people a distinct surname, e.g.
                // person 45 gives roots[5] + suffix[2], "Đurićski".
                r.insert("LastName",
                         QString(roots[person % roots.size()] + suffix[person / roots.size()]));
                r.insert("FirstName", first[(person * 5 + person / 14) % first.size()]);
                r.insert("NazivSektora", sectors[person % sectors.size()]);
            }
        }
        ds->appendRecord(r);
    }
    return ds;
}

QList<GridColumn> reportColumns()
{
    // Hidden columns pass width 0, except NonIDCode at 87.
    auto col = [](const char *field, const QString &caption, bool shown, int width) {
        return GridColumn::make(QString("vwRep") + field, field, caption, shown, width);
    };
    return {col("TerminalskoVremeRegistracije", "Datum i vreme", true, 128),
            col("LastName", "Prezime ", true, 80),
            col("FirstName", "Ime ", true, 80),
            col("LogActNameMix", "Aktivnost", true, 96),
            col("MediaID", "", false, 0),
            col("EventID", "ID događaja", false, 0),
            col("EventName", "Događaj", false, 0),
            col("TermID", "ID kontrolera", false, 0),
            col("TermName", "Kontroler", false, 0),
            col("DoorID", "ID vrata", false, 0),
            col("LogActID", "ID aktivnosti", false, 0),
            col("EmpID", "ID zaposlenog", false, 0),
            col("RegType", "Tip", false, 0),
            col("NonID", "", false, 0),
            col("NonIDCode", "", false, 87),
            col("EventDescription", "Opis aktivnosti", true, 120),
            col("DoorName", "Vrata", true, 96),
            GridColumn::make("vwRepColumnDep", "NazivSektora", "Department", false, 120),
            GridColumn::make("vwRepColumnZone", "NazivZone", "Zone", false, 120)};
}

std::optional<QColor> reportRowColour(const DataGrid &grid, int sourceRow)
{
    // Event rows: the code is parsed as hex and must lie from 128 up to 175 when RegType is 1, or
    // 173 otherwise; else no colour.
    if (grid.value(sourceRow, "vwRepNonID").toInt() == 1) {
        bool ok = false;
        const int code = grid.value(sourceRow, "vwRepNonIDCode").toString().toInt(&ok, 16);
        const int regType = grid.value(sourceRow, "vwRepRegType").toInt();
        if (!ok || code < 128 || code > (regType == 1 ? 175 : 173))
            return std::nullopt;
        static const QColor colours[] = {QColor(255, 255, 160), QColor(190, 230, 255),
                                         QColor(255, 200, 150), QColor(200, 255, 200),
                                         QColor(230, 200, 255), QColor(255, 170, 170)};
        // Each block of 8 codes shares a colour: "A0" is 160, (160-128)/8 = 4, the fifth colour;
        // 175 reaches index 5, the last.
        return colours[(code - 128) / 8];
    }
    // Card rows with no employee, the sample's unknown cards, are drawn red.
    if (grid.value(sourceRow, "vwRepEmpID").isNull())
        return QColor(255, 120, 120); // a card that matched nobody
    return std::nullopt;
}

} // namespace tarnwick
