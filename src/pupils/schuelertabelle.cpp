/*
 * Cleans a pasted grid of text cells into pupil import rows and hands them to the shared pupil
 * take-over. Column positions come from TQVTabelleColumn, so the headers, the grid and
 * SchuelerTabelleRows must keep one order. SchuelerTabelleRows filters and converts the rows, and
 * SchuelerTabelleTakeOver then writes them in one call.
 */
#include "pupils/schuelertabelle.h"

#include "base/qvdate.h"
#include "base/qvtext.h"

QStringList SchuelerTabelleHeaders()
{
    return {QStringLiteral("Schulform"), QStringLiteral("Stufe"),     QStringLiteral("Klasse"),
            QStringLiteral("Name *"),    QStringLiteral("Vorname *"), QStringLiteral("Geschlecht *\n(m oder w)"),
            QStringLiteral("Geburtsdatum *\n(TT.MM.JJJJ)"),
            QStringLiteral("Geburtsort"), QStringLiteral("Staat"),    QStringLiteral("Religion"),
            QStringLiteral("SNR"),        QStringLiteral("Strasse"),  QStringLiteral("PLZ"),
            QStringLiteral("Ort"),        QStringLiteral("Telefon"),  QStringLiteral("Fax"),
            QStringLiteral("EMail")};
}

QString TabelleGender(const QString &cell)
{
    // A blank cell stays empty instead of being passed to GenderToMW.
    return cell.trimmed().isEmpty() ? QString() : GenderToMW(cell);
}

QString TabelleDate(const QString &cell)
{
    if (cell.trimmed().isEmpty())
        return QString();
    return DateToText(ParseDateInput(cell.trimmed()), QStringLiteral("dd.mm.yyyy"));
}

QList<TQVImportRow> SchuelerTabelleRows(const QList<QStringList> &grid, QList<int> *used)
{
    QList<TQVImportRow> rows;
    for (int r = 0; r < grid.size(); ++r) {
        // value(c) yields an empty string past the end of a short row, so missing cells count as
        // empty instead of failing.
        auto cell = [&](int c) { return grid.at(r).value(c).trimmed(); };
        const QDate geb = TextToDate(cell(TabGeburtsdatum));
        // Rows lacking name, first name or gender, or with a birth date on or before 9 January
        // 1900, are skipped silently: 09.01.1900 is dropped, 10.01.1900 is kept.
        if (cell(TabName).isEmpty() || cell(TabVorname).isEmpty() || cell(TabGeschlecht).isEmpty() ||
            !geb.isValid() || geb <= QDate(1900, 1, 9))
            continue;
        TQVImportRow row;
        auto text = [&](const char *column, int c) {
            // An empty cell becomes a null value, not an empty string.
            row.insert(QLatin1String(column), cell(c).isEmpty() ? QVariant() : QVariant(cell(c)));
        };
        text("Schulform", TabSchulform);
        bool ok = false;
        const int stufe = cell(TabStufe).toInt(&ok);
        // Only a positive whole number is kept: "0" or "5a" gives null.
        row.insert(QStringLiteral("Stufe"), ok && stufe > 0 ? QVariant(stufe) : QVariant());
        text("Klasse", TabKlasse);
        text("Name", TabName);
        text("Vorname", TabVorname);
        // The gender is stored as typed, only upper-cased; TabelleGender is not applied here.
        row.insert(QStringLiteral("Geschlecht"), cell(TabGeschlecht).toUpper());
        row.insert(QStringLiteral("Geburtsdatum"), geb);
        text("Geburtsort", TabGeburtsort);
        text("Staat", TabStaat);
        text("Religion", TabReligion);
        const qint64 snr = cell(TabSNR).toLongLong(&ok);
        // This runs only when the whole cell parses as a non-negative number; otherwise the SNR
        // key is left out of the row, unlike other empty columns. Leading zeros go: "007" is
        // stored as "7".
        if (ok && snr >= 0)
            row.insert(QStringLiteral("SNR"), QString::number(snr)); // letters leave the stored number
        text("Strasse", TabStrasse);
        text("PLZ", TabPLZ);
        text("Ort", TabOrt);
        text("Telefon", TabTelefon);
        text("Fax", TabFax);
        text("EMail", TabEMail);
        row.insert(QStringLiteral("NV"), false);
        rows << row;
        if (used)
            *used << r;
    }
    return rows;
}

TQVPupilTakeOverResult SchuelerTabelleTakeOver(kx::db::FbConnection &db, const QList<TQVImportRow> &rows,
                                               const QString &programCode)
{
    TQVPupilTakeOverOptions options;
    options.copy = TQVPupilTakeOverOptions::Copy::All;
    options.importDefaults = false;
    options.matchByNameFallback = true;
    options.programCode = programCode;
    // Name, Vorname and Geburtsdatum are in every row but not in this list of copied columns.
    options.columns = QStringList{QStringLiteral("NV"),      QStringLiteral("Geschlecht"), QStringLiteral("Geburtsort"),
                                  QStringLiteral("Religion"), QStringLiteral("Staat"),     QStringLiteral("Schulform"),
                                  QStringLiteral("Stufe"),   QStringLiteral("Klasse"),     QStringLiteral("Strasse"),
                                  QStringLiteral("PLZ"),     QStringLiteral("Ort"),        QStringLiteral("Telefon"),
                                  QStringLiteral("Fax"),     QStringLiteral("EMail"),      QStringLiteral("SNR")};
    return TakeOverPupils(db, options, int(rows.size()), [&rows](int i) { return rows.at(i); });
}
