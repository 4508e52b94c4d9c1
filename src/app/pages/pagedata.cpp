/*
 * Helpers behind the main window's pages, working on the shared FbTable objects and on one
 * FbQuery. Each filter built from a TQVPageFilter goes through ApplyPageFilter, which falls back
 * to an unfiltered table when the database refuses the clause, and the title search reuses that
 * path. The bookings of a year are opened as a date range on the bookings table. The lending log
 * is read with one joined query into rows of seven texts for the grid. Apart from a refused
 * filter, database errors are not caught here and reach the caller as FbError.
 */
#include "app/pages/pagedata.h"

#include "base/qvtext.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"

using kx::db::FbError;
using kx::db::FbQuery;
using kx::db::FbTable;

namespace {
// The quote character that wraps the SID or the title in the not-found texts.
const QString Q = QStringLiteral("\"");
}

bool HasPageFilter(const FbTable &table, const TQVPageFilter &filter)
{
    // An inactive table never matches. The parameters count only when the trimmed clause is
    // non-empty, so an empty filter matches an unfiltered table whatever parameters are left over.
    return table.isActive() && table.filter() == filter.where.trimmed() &&
           (filter.where.trimmed().isEmpty() || table.filterParams() == filter.params);
}

bool ApplyPageFilter(FbTable &table, const TQVPageFilter &filter, QString *error)
{
    try {
        // An empty clause clears the filter instead of setting an empty WHERE.
        if (filter.isEmpty())
            table.clearFilter();
        else
            table.setFilter(filter.where, filter.params);
        return true;
    } catch (const FbError &e) {
        if (error)
            *error = e.message();
    }
    // Refused: the table is shown unfiltered. A table that cannot be read even so (the
    // connection broke, the table is gone) is an error of its own for the caller.
    table.clearFilter();
    // Only the setFilter call is guarded; an FbError from the clearFilter above is not caught and
    // reaches the caller.
    return false;
}

const QList<TQVSortItem> &TitelSortItems()
{
    // A function-local static, built on the first call, so the returned reference stays valid. The
    // menu items are matched through the object names given here.
    static const QList<TQVSortItem> items{
        {"mnuSortSystematik", "ixSystematik"},
        {"mnuSortTitelNr", ""},
        {"mnuSortTitel", "ixTitel"},
        {"mnuSortVerlag", "ixVerlag"},
        {"mnuSortJahrgangstufe", "ixJahrgangstufe"},
    };
    return items;
}

const QList<TQVSortItem> &SchuelerSortItems()
{
    static const QList<TQVSortItem> items{
        {"mnuSchuelerSortID", ""},
        {"mnuSchuelerSortName", "ixName"},
        {"mnuSchuelerSortKlasse", "ixKlasse"},
    };
    return items;
}

QString TitelAnzahlText(int count)
{
    return QString::number(count) + QStringLiteral(" Lernmitteltitel");
}

QString SchuelerAnzahlText(int count)
{
    return QString::number(count) + QStringLiteral(" Schüler");
}

QString BuchungenAnzahlText(int count)
{
    return QString::number(count) + QStringLiteral(" Buchungen");
}

TQVLernmittelSuche LernmittelSuche(const QString &lmNr, const QString &serienNr, const QString &titel,
                                   const BarcodeKennung &kennung)
{
    TQVLernmittelSuche s;
    // Only emptiness is tested on the trimmed text. The copy number and title texts keep their
    // spaces, and the serial number is stored trimmed. Example: lmNr "  " and serienNr "A12 " give
    // Seriennummer with text "A12". With all three empty the result stays Keine with exemplarID
    // -1.
    if (!lmNr.trimmed().isEmpty()) {
        s.art = TQVLernmittelSuche::Art::Exemplar;
        s.exemplarID = LMBarcodeStrToNr(lmNr, kennung);
        s.text = lmNr;
    } else if (!serienNr.trimmed().isEmpty()) {
        s.art = TQVLernmittelSuche::Art::Seriennummer;
        s.text = serienNr.trimmed();
    } else if (!titel.trimmed().isEmpty()) {
        s.art = TQVLernmittelSuche::Art::Titel;
        s.text = titel;
    }
    return s;
}

bool SucheSchueler(FbTable &benutzer, int sid)
{
    // An inactive table returns false without reading anything.
    if (!benutzer.isActive())
        return false;
    // A filter could hide the pupil, so it is cleared before locating. A negative SID still clears
    // the filter before false is returned.
    if (!benutzer.filter().isEmpty())
        benutzer.clearFilter();
    return sid >= 0 && benutzer.locateKey(sid);
}

bool SucheTitel(FbTable &titel, const QString &text, const TQVTitelAuswahl &auswahl)
{
    if (!titel.isActive())
        return false;
    // The result of ApplyPageFilter is ignored: a refused filter leaves the table unfiltered and
    // the search still runs. An empty text returns false only after the filter has been applied.
    ApplyPageFilter(titel, TitelFilter(AlleText(), -1, auswahl));
    return !text.isEmpty() && titel.locatePrefix(QStringLiteral("Titel"), text);
}

QString SchuelerNichtGefundenText(int sid)
{
    return QStringLiteral("Schüler SID ") + Q + QString::number(sid) + Q + QStringLiteral(" nicht gefunden");
}

QString TitelNichtGefundenText(const QString &text)
{
    // The title text is HTML-escaped. The SID text is a formatted number and needs no escaping.
    return QStringLiteral("Lernmittel-Titel ") + Q + text.toHtmlEscaped() + Q +
           QStringLiteral(" nicht gefunden");
}

int KontoJahr(const QString &chooserText)
{
    // Fallback 0: "<Auswählen>" or any other non-number gives year 0.
    return StufeFromText(chooserText, 0);
}

int OpenBuchungen(FbTable &konto, int jahr)
{
    // The year as a date range: the index on Datum serves it.
    const QDate von = jahr > 0 && jahr <= 9999 ? QDate(jahr, 1, 1) : QDate(1, 1, 1);
    const QDate bis = jahr > 0 && jahr <= 9999 ? von.addYears(1) : von;
    const QVariantMap params{{QStringLiteral("Von"), von}, {QStringLiteral("Bis"), bis}};
    const QString filter = QStringLiteral("DATUM >= :Von AND DATUM < :Bis");
    if (konto.isActive())
        konto.close(); // the new order and filter then cost one read, not two
    konto.setIndexName(QStringLiteral("ixBuchungsfolge"));
    konto.setFilter(filter, params);
    konto.open();
    // The last booking in ixBuchungsfolge order becomes the current row before the count is taken.
    konto.last();
    return konto.recordCount();
}

QString KontostandText(const QDate &day, Money balance)
{
    return QStringLiteral("Kontostand am ") + day.toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral(":     ") + CurrencyToText(balance, true, true);
}

QDate AusleihDatum(const QString &tag, const QString &jahr, const QDate &today)
{
    // Example: "05.03." and "2024" give 05.03.2024. "31.02." is no date and gives today.
    const QDate d = QDate::fromString(tag.trimmed() + jahr.trimmed(), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? d : today;
}

QList<QStringList> LoadAusleihprotokoll(FbQuery &query, const QDate &datum, const QString &vorgang)
{
    // The work query is shared, so its earlier statement is closed and cleared first.
    query.close();
    query.clearSql();
    // The inner joins drop log entries whose copy or title no longer exists. The LEFT JOIN keeps
    // entries without a pupil row; their name and class cells stay empty.
    for (const char *line :
         {"SELECT a.ID, a.Datum, a.Vorgang, a.BenutzerID, a.ExemplarID, a.TitelID",
          ", b.Zustand, b.ANZ_Ausleihen, b.SNR1", ", t.Titel, t.Systematikgruppe",
          ", s.Name, s.Vorname, s.Klasse", "FROM Ausleihe a", "JOIN Bestand b ON a.ExemplarID = b.ID",
          "JOIN Titel t ON b.TitelID = t.ID", "LEFT JOIN Benutzer s ON a.BenutzerID = s.ID",
          "WHERE (a.Datum = :Datum) AND (a.Vorgang = :Vorgang)", "ORDER BY a.ID"})
        query.addSql(QString::fromUtf8(line));
    query.setParam(QStringLiteral("Datum"), datum);
    query.setParam(QStringLiteral("Vorgang"), vorgang);
    QList<QStringList> rows;
    try {
        query.open();
        // the columns by their number, found once (a day has hundreds of rows)
        enum Column { Vorgang, ExemplarID, Zustand, Anzahl, BenutzerID, Titel, SNR1, Name, Vorname, Klasse, Count };
        // at[] is indexed by Column and holds each field's position. names[] must list the fields
        // in exactly the order of the enum.
        int at[Count];
        const char *const names[Count] = {"Vorgang", "ExemplarID", "Zustand", "ANZ_Ausleihen", "BenutzerID",
                                          "Titel",   "SNR1",       "Name",    "Vorname",       "Klasse"};
        for (int c = 0; c < Count; ++c)
            at[c] = query.fieldIndex(QLatin1String(names[c]));
        rows.reserve(query.recordCount());
        for (query.first(); !query.eof(); query.next()) {
            auto text = [&query, &at](Column c) { return query.field(at[c]).asString(); };
            // A NULL number shows as an empty cell, not "0".
            auto number = [&query, &at](Column c) {
                const auto v = query.field(at[c]);
                return v.isNull() ? QString() : QString::number(v.asInt64());
            };
            QString lernmittel = text(Titel);
            if (const QString snr = text(SNR1); !snr.isEmpty())
                lernmittel += QStringLiteral(" - ") + snr;
            // Example: Name "Meier", Vorname "Anna" and Klasse "5a" give "Meier, Anna  - 5a".
            // Empty parts are left out together with their separator.
            QString name = text(Name);
            if (const QString vorname = text(Vorname); !vorname.isEmpty())
                name += QStringLiteral(", ") + vorname;
            if (const QString klasse = text(Klasse); !klasse.isEmpty())
                name += QStringLiteral("  - ") + klasse;
            // The seven cells follow the column order of AusleiheColumns: VG, LM-Nr, Lernmittel,
            // Zust., Ausl., Schüler, Name - Klasse.
            rows << QStringList{text(Vorgang), number(ExemplarID), lernmittel,           text(Zustand),
                                number(Anzahl), number(BenutzerID), name};
        }
    } catch (...) {
        // Any exception closes the shared query before it is rethrown, so the query is not left
        // open for its next user.
        query.close();
        throw;
    }
    query.close();
    return rows;
}

QList<QStringList> AusleiheGridRows(const QList<QStringList> &rows)
{
    // Seven empty cells: one row per grid column.
    if (rows.isEmpty())
        return {QStringList(7, QString())};
    return rows;
}

int AusleiheExemplarNr(const QString &text)
{
    // Example: " 42 " gives 42. The empty cell of the placeholder row gives -1.
    bool ok = false;
    const int nr = text.trimmed().toInt(&ok);
    return ok ? nr : -1;
}
