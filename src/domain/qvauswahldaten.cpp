// The selection-list operations of the settings store.
#include "base/qvdate.h"
#include "domain/prompts.h"
#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QLocale>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbErrorKind;
using kx::db::FbQuery;
using kx::db::FbTransaction;

namespace {

// The category is cut to its column width here, so every query in this file compares the same text
// that writeList stores.
QVariantMap kategorieParam(const QString &kategorie)
{
    return {{QStringLiteral("Kategorie"), TQVOptions::CutText(kategorie, TQVOptions::KategorieWidth)}};
}

// A text that is longer than its column can never be stored there: no lookup finds it.
bool fits(const QString &text, int width)
{
    // With a width of 3, for example, "abcd" is cut to "abc"; the sizes differ, and the callers
    // return the text unchanged without querying.
    return TQVOptions::CutText(text, width).size() == text.size();
}

} // namespace

// Turns a row's typed value into the text of its listing: the column that TYP names, or VS when
// TYP is missing, NULL, not a number or an unknown code.
QString EinstellungBezeichnungText(const TQVEinstellungRow &row)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    bool known = false;
    // For a missing TYP, typ stays -1 and known stays false, so the next test falls back to VS.
    const int typ = row.typ.isValid() && !row.typ.isNull() ? row.typ.toInt(&known) : -1;
    if (!known)
        return row.vs;
    switch (typ) {
    case TQVOptions::TypString:
        return row.vs;
    case TQVOptions::TypInteger:
        return row.vi.isValid() && !row.vi.isNull() ? QString::number(row.vi.toInt()) : QString();
    case TQVOptions::TypBool:
        return row.vb.toBool() ? QStringLiteral("X") : QString();
    case TQVOptions::TypFloat:
        // Uses the German locale with up to 15 significant digits, so 2.5 shows as "2,5".
        return row.vf.isValid() && !row.vf.isNull() ? german.toString(row.vf.toDouble(), 'g', 15) : QString();
    case TQVOptions::TypDateTime: {
        const QDateTime dt = row.vdt.toDateTime();
        // the zero of the old date serials (30.12.1899) and anything before it is no date
        if (!dt.isValid() || !IsDateSet(dt.date()))
            return QString();
        // A value at midnight shows its date alone; any other time adds HH:mm:ss.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case TQVOptions::TypTXT:
        // Only a mark that a text exists; the VTXT column is not read here.
        return QStringLiteral("X");
    default:
        return row.vs;
    }
}

// The first row's column of a lookup; nullopt when there is no row.
std::optional<QString> TQVOptions::lookupList(const QString &kategorie, const char *keyColumn,
                                              const QString &key, const char *resultColumn)
{
    // The column names enter the SQL text through arg and the key enters as a parameter; FIRST 1
    // with ORDER BY ID picks the lowest ID when a category holds the same key twice.
    FbQuery q(*Connection(),
              QStringLiteral("SELECT FIRST 1 %1 FROM Einstellungen WHERE Kategorie = :Kategorie"
                             " AND %2 = :Schluessel ORDER BY ID")
                  .arg(QLatin1String(resultColumn), QLatin1String(keyColumn)));
    q.setParams(kategorieParam(kategorie));
    q.setParam(QStringLiteral("Schluessel"), key);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return q.field(0).asString();
}

QString TQVOptions::GetBezeichnungFromName(const QString &AKategorie, const QString &AName)
{
    // The name comes back unchanged when the database is closed, the name is empty or too long for
    // its column, or no row matches.
    if (!IsDBOpen() || AName.isEmpty() || !fits(AName, NameWidth))
        return AName;
    return lookupList(AKategorie, "Name", AName, "VS").value_or(AName);
}

QString TQVOptions::GetNameFromBezeichnung(const QString &AKategorie, const QString &ABezeichnung)
{
    // The same lookup in the other direction: VS is searched and Name returned, with the input
    // given back when nothing matches.
    if (!IsDBOpen() || ABezeichnung.isEmpty() || !fits(ABezeichnung, VSWidth))
        return ABezeichnung;
    return lookupList(AKategorie, "VS", ABezeichnung, "Name").value_or(ABezeichnung);
}

QList<ListEntry> TQVOptions::AuswahldatenEntries(const QString &AKategorie)
{
    QList<ListEntry> entries;
    if (!IsDBOpen())
        return entries;
    FbQuery q(*Connection(), QStringLiteral("SELECT POS, Name, VS, Statistik FROM Einstellungen"
                                            " WHERE Kategorie = :Kategorie ORDER BY POS, Name, ID"));
    q.setParams(kategorieParam(AKategorie));
    q.open();
    for (; !q.eof(); q.next()) {
        ListEntry e;
        e.pos = q.field(0).asInt();
        e.code = q.field(1).asString();
        e.label = q.field(2).asString();
        e.statistik = q.field(3).asInt();
        entries.append(e);
    }
    return entries;
}

bool TQVOptions::AuswahldatenSetStringsKZ(QStringList &AStrings, const QString &AKategorie,
                                          const QString &ALeerString)
{
    AStrings.clear();
    for (const ListEntry &e : AuswahldatenEntries(AKategorie))
        AStrings.append(e.code);
    // The empty entry goes first unless it is the KeinLeerstring() marker or is already one of the
    // codes, so it never appears twice. The result is true in every case, an empty category
    // included.
    if (ALeerString != KeinLeerstring() && !AStrings.contains(ALeerString))
        AStrings.prepend(ALeerString);
    return true;
}

// The third parameter is not used, so no empty entry is added here.
bool TQVOptions::AuswahldatenSetStringsName(QStringList &AStrings, const QString &AKategorie, const QString &)
{
    AStrings.clear();
    for (const ListEntry &e : AuswahldatenEntries(AKategorie))
        AStrings.append(e.label);
    return true;
}

bool TQVOptions::AuswahldatenSetStringsKZName(QStringList &AStrings, const QString &AKategorie,
                                              const QString &)
{
    AStrings.clear();
    for (const ListEntry &e : AuswahldatenEntries(AKategorie))
        AStrings.append(e.code + u'=' + e.label);
    return true;
}

// Replaces a whole category: the delete and all inserts share one transaction, and the commit
// comes only after the last insert. Every entry is stored as active; without withStatistik its
// Statistik is 0. Returns the number of entries given, not a row count from the engine.
int TQVOptions::writeList(const QString &kategorie, const QList<ListEntry> &entries, bool withStatistik)
{
    FbConnection &c = requireConnection();
    FbTransaction tx(c);
    c.execute(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = :Kategorie"),
              kategorieParam(kategorie));
    FbQuery q(c, QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, VS, Aktiv, Statistik, POS)"
                                " VALUES (:Kategorie, :Name, :VS, :Aktiv, :Statistik, :Pos)"));
    for (const ListEntry &e : entries) {
        q.setParams(kategorieParam(kategorie));
        q.setParam(QStringLiteral("Name"), e.code);
        q.setParam(QStringLiteral("VS"), e.label);
        q.setParam(QStringLiteral("Aktiv"), true);
        q.setParam(QStringLiteral("Statistik"), withStatistik ? e.statistik : 0);
        q.setParam(QStringLiteral("Pos"), e.pos);
        q.exec();
    }
    tx.commit();
    return int(entries.size());
}

int TQVOptions::AuswahldatenImportFromResTXT(const QString &AResName, const QString &AKategorie,
                                             int AMaxLengthKZ)
{
    // The hourglass stays for the whole import and is taken away again when the import throws.
    TQVBusy busy;
    if (!DefaultListExists(AResName))
        throw FbError(FbErrorKind::Other,
                      QStringLiteral("Die Vorgabeliste „%1“ fehlt im Programm.").arg(AResName));
    // Entries of a default list keep their Statistik values, unlike the string-list import below.
    const int written = writeList(AKategorie, DefaultList(AResName, AMaxLengthKZ), true);
    // Beeps only when at least one entry was written.
    if (written > 0)
        Prompts().Beep();
    return written;
}

int TQVOptions::AuswahldatenImportFromStringList(const QStringList &AStrings, const QString &AKategorie,
                                                 int AMaxLengthKZ)
{
    // The wait window stays up for the write and is hidden again if the write throws.
    TQVWaitWindow wait(QStringLiteral("Auswahldaten einfügen ") + AKategorie);
    return writeList(AKategorie, ParseListStrings(AStrings, AMaxLengthKZ), false);
}

QList<TQVEinstellungRow> TQVOptions::AuswahldatenPrintRows(const QString &AKategorie)
{
    FbConnection &c = requireConnection();
    // IS DISTINCT FROM keeps rows with a NULL category, and UPPER excludes the files category
    // however it is cased.
    QString sql = QStringLiteral("SELECT Kategorie, Name, TYP, VS, VI, VB, VF, VDT FROM Einstellungen"
                                 " WHERE UPPER(Kategorie) IS DISTINCT FROM :KatDatei");
    QVariantMap params{{QStringLiteral("KatDatei"), QStringLiteral("DATEI")}};
    // An empty category lists every category except the files one, ordered by category first.
    if (!AKategorie.isEmpty()) {
        sql += QStringLiteral(" AND Kategorie = :Kategorie");
        params.insert(kategorieParam(AKategorie));
    }
    sql += QStringLiteral(" ORDER BY Kategorie, POS, Name, ID");
    FbQuery q(c, sql);
    q.setParams(params);
    q.open();
    QList<TQVEinstellungRow> rows;
    for (; !q.eof(); q.next()) {
        TQVEinstellungRow r;
        r.kategorie = q.field(0).asString();
        r.name = q.field(1).asString();
        r.typ = q.field(2).variant();
        r.vs = q.field(3).asString();
        r.vi = q.field(4).variant();
        r.vb = q.field(5).variant();
        r.vf = q.field(6).variant();
        r.vdt = q.field(7).variant();
        rows.append(r);
    }
    return rows;
}

bool TQVOptions::AuswahldatenPrint(const QString &AKategorie)
{
    QList<TQVEinstellungRow> rows;
    try {
        rows = AuswahldatenPrintRows(AKategorie);
    } catch (const FbError &) {
        // A read error returns false, and the preview is not called.
        return false;
    }
    // An empty result, or a missing preview hook, still counts as success.
    if (!rows.isEmpty() && PrintPreview)
        PrintPreview(rows);
    return true;
}
