/*
 * Reads title records from dBase files into staging rows for TQVTitleImport, and writes the title
 * table to a dBase file. On import, each title column takes the first of its field names that the
 * file has, and valueOf converts that field by the column's Kind. Small numbers and prices are
 * then emptied, and the rows go to TQVTitleImport::Run with fixed options; a file that cannot be
 * read in full changes nothing. On export, a fixed field list gives the dBase layout and each
 * field's source column. Records are written row by row, with a progress call every 50 rows, and
 * Export wraps this in a save dialog, a wait window and a final report.
 */
#include "catalog/titledbase.h"

#include "base/dbase/dbasefile.h"
#include "base/money.h"
#include "domain/prompts.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

// Chosen per title column in mappings(); decides how valueOf turns a dBase field into a value.
enum class Kind
{
    Text,        // as stored
    Trimmed,     // without leading and trailing blanks
    IntOfText,   // the text as a whole number, 0 when it is none
    PriceOfText, // the text as an amount (a number field: its value)
    Money,       // the field's numeric value as money
    Int,         // the field's whole-number value
};

// One title column with the dBase field names that can feed it, in order of preference.
struct Mapping
{
    QString column;
    QStringList names;
    Kind kind;
    // small values mean nothing: whole numbers below 1 and prices below 0,10 are set empty
    bool clearSmall = false;
};

const QList<Mapping> &mappings()
{
    // Built once on the first call; read() keeps pointers into this list, which stay valid because
    // the static outlives every call.
    static const QList<Mapping> m{
        {QStringLiteral("Titel"), {QStringLiteral("Titel"), QStringLiteral("IB_BEZ")}, Kind::Text},
        {QStringLiteral("Bestellnummer"),
         {QStringLiteral("BestellNr"), QStringLiteral("Best_Nr"), QStringLiteral("IB_ISBN")},
         Kind::Trimmed},
        {QStringLiteral("Untertitel"), {QStringLiteral("Untertitel")}, Kind::Text},
        {QStringLiteral("Reihe"), {QStringLiteral("Reihe")}, Kind::Text},
        {QStringLiteral("VerlagID"), {QStringLiteral("Verlag"), QStringLiteral("IB_VERL")}, Kind::Text},
        {QStringLiteral("Verfasser"), {QStringLiteral("Verfasser"), QStringLiteral("IB_AU")}, Kind::Text},
        {QStringLiteral("Auflage"), {QStringLiteral("Auflage"), QStringLiteral("IB_AUFL")}, Kind::IntOfText, true},
        {QStringLiteral("Erscheinungsjahr"), {QStringLiteral("Jahr"), QStringLiteral("IB_EJAHR")}, Kind::IntOfText, true},
        {QStringLiteral("Erscheinungsort"), {QStringLiteral("Ort")}, Kind::Text},
        {QStringLiteral("Medienart"), {QStringLiteral("Medienart")}, Kind::Text},
        {QStringLiteral("Sprache"), {QStringLiteral("Sprache")}, Kind::Text},
        {QStringLiteral("Systematikgruppe"), {QStringLiteral("Systematik"), QStringLiteral("INV_NR")}, Kind::Trimmed},
        {QStringLiteral("Fachbereich"), {QStringLiteral("Fach"), QStringLiteral("IB_BEM")}, Kind::Text},
        {QStringLiteral("Kaufpreis"),
         {QStringLiteral("Kaufpreis"), QStringLiteral("E_PREISNEU"), QStringLiteral("IB_PREIS")},
         Kind::PriceOfText, true},
        {QStringLiteral("Verleihpreis"), {QStringLiteral("Leihpreis")}, Kind::Money, true},
        {QStringLiteral("Schulform"), {QStringLiteral("Schulform")}, Kind::Text},
        {QStringLiteral("Jahrgang_Von"), {QStringLiteral("Stufe_Von"), QStringLiteral("JAHRGANG")}, Kind::Int, true},
        {QStringLiteral("Jahrgang_Bis"), {QStringLiteral("Stufe_Bis")}, Kind::Int, true},
        {QStringLiteral("Alter_Von"), {QStringLiteral("Alter_Von")}, Kind::Int, true},
        {QStringLiteral("Alter_Bis"), {QStringLiteral("Alter_Bis")}, Kind::Int, true},
    };
    return m;
}

bool isNumberField(const TDbfField &f)
{
    // Only these types are read through the integer or money accessors; every other type counts as
    // text.
    switch (f.type) {
    case TDbfType::Numeric:
    case TDbfType::Float:
    case TDbfType::Integer:
    case TDbfType::Currency:
    case TDbfType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<int> wholeOf(const QString &text)
{
    bool ok = false;
    // " 3 " gives 3; "", "3,5" or "drei" give no value.
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QVariant valueOf(const TDbfReader &r, int index, Kind kind)
{
    const TDbfField &f = r.fields().at(index);
    switch (kind) {
    case Kind::Text:
        return r.text(index);
    case Kind::Trimmed:
        return r.text(index).trimmed();
    case Kind::IntOfText: {
        // A NULL number field gives 0, and so does a text such as "2. Aufl."; clearSmall later
        // empties these zeros.
        if (isNumberField(f)) {
            const std::optional<qint64> n = r.integer(index);
            return int(n.value_or(0));
        }
        return wholeOf(r.text(index)).value_or(0);
    }
    case Kind::PriceOfText: {
        std::optional<Money> m;
        if (isNumberField(f))
            m = r.money(index);
        else {
            // typed as German text ("12,50"); a plain number ("12.50") too
            const QString t = r.text(index).trimmed();
            // "12,50" is parsed as German text, and if that fails "12.50" is tried as a plain
            // number; when neither works a default Money is stored.
            m = Money::parse(t);
            if (!m)
                m = Money::parsePlain(t);
        }
        return QVariant::fromValue(m.value_or(Money()));
    }
    case Kind::Money: {
        std::optional<Money> m = r.money(index);
        // A number field without a money value stays empty; only text fields get a second try as
        // German text.
        if (!m && !isNumberField(f))
            m = Money::parse(r.text(index).trimmed());
        return m ? QVariant::fromValue(*m) : QVariant();
    }
    case Kind::Int: {
        // Unlike IntOfText, a NULL number field or a text that is no whole number leaves the value
        // empty instead of 0.
        std::optional<qint64> n = isNumberField(f) ? r.integer(index) : std::optional<qint64>();
        if (!n && !isNumberField(f)) {
            if (const std::optional<int> w = wholeOf(r.text(index)))
                n = *w;
        }
        return n ? QVariant(int(*n)) : QVariant();
    }
    }
    // Reached only by a value outside the enum.
    return QVariant();
}

} // namespace

QList<QPair<QString, QStringList>> TQVTitleDbfReader::FieldNames()
{
    QList<QPair<QString, QStringList>> out;
    // Same order as mappings(), so the list shows the preference order that read() uses.
    for (const Mapping &m : mappings())
        out << qMakePair(m.column, m.names);
    return out;
}

QString TQVTitleDbfReader::fileFilter() const
{
    return QStringLiteral("dBase IV (*.dbf)");
}

bool TQVTitleDbfReader::canRead(const QString &path) const
{
    // Only opening is checked; no record is read.
    TDbfReader r;
    return r.open(path);
}

bool TQVTitleDbfReader::read(const QString &path, QList<TQVTitleStagingRow> *rows, QStringList *messages,
                             const TQVImportProgress &progress)
{
    TDbfReader r;
    if (!r.open(path)) {
        messages->append(r.errorString());
        return false;
    }
    // m_oem picks code page 850 for DOS-style files, otherwise 1252 for Windows files; the help
    // text offers these as "OEM" and "ANSI".
    r.setCodePage(m_oem ? 850 : 1252);
    // per title column: the first of its names the file has
    QList<QPair<int, const Mapping *>> used;
    for (const Mapping &m : mappings()) {
        // A column whose names the file lacks stays out of `used`, so its key is missing from
        // every row; a field that is present but has no value is stored as an empty QVariant.
        const int index = r.firstFieldIndex(m.names);
        if (index >= 0)
            used << qMakePair(index, &m);
    }
    if (progress) {
        // The callback captures `progress` by reference, which holds because r and its callback
        // end with this function. The counts are narrowed to int, and the text is always "Datei
        // lesen".
        r.setProgress([&progress](qint64 done, qint64 total) {
            return progress(int(done), int(total), QStringLiteral("Datei lesen"));
        });
    }
    QList<TQVTitleStagingRow> out;
    out.reserve(int(r.recordCount()));
    int n = 0;
    while (r.next()) {
        TQVTitleStagingRow row;
        // The zero-based position of the record in the file.
        row.source = n++;
        for (const auto &[index, m] : used) {
            QVariant v = valueOf(r, index, m->kind);
            // Examples: Auflage 0 or -1 becomes empty and 1 stays; Kaufpreis 0,05 becomes empty
            // and 0,10 stays, since the test is below 10 cents; empty values are not tested.
            if (m->clearSmall && v.isValid() && !v.isNull()) {
                const bool price = m->kind == Kind::PriceOfText || m->kind == Kind::Money;
                if (price ? v.value<Money>() < Money::fromCents(10) : v.toInt() < 1)
                    v = QVariant();
            }
            row.values.insert(m->column, v);
        }
        out << row;
    }
    // next() also stops on an error or a cancel; then the rows read so far are dropped and *rows
    // is left as it was.
    if (!r.atEnd()) {
        messages->append(r.wasCancelled() ? QStringLiteral("Das Einlesen wurde abgebrochen.") : r.errorString());
        return false;
    }
    // Damaged memos do not refuse the file: their count is added as a message, and the rows are
    // still returned.
    if (r.damagedMemos() > 0)
        messages->append(QStringLiteral("%1 Memotexte der Datei waren beschädigt und wurden leer eingelesen.")
                             .arg(r.damagedMemos()));
    *rows = out;
    return true;
}

TQVTitleImportOptions TitleDbfImportOptions(const QDate &today)
{
    TQVTitleImportOptions o;
    // Titles are matched by their text; by the help text, case does not count.
    o.match = TQVTitleMatch::ByTitle;
    // Every imported title is marked as a lending title (Beschaffungsart "A") with today as its
    // introduction date. The stock counts sit only in onInsert, which matches the help text's
    // promise that existing titles keep their counts.
    o.always = {{QStringLiteral("Beschaffungsart"), QStringLiteral("A")},
                {QStringLiteral("Medienart"), QStringLiteral("Buch")},
                {QStringLiteral("Wahltitel"), false},
                {QStringLiteral("Einfuehrungsdatum"), today}};
    o.onInsert = {{QStringLiteral("ANZ_Bestand"), 0},
                  {QStringLiteral("ANZ_Ausleihe"), 0},
                  {QStringLiteral("ANZ_Bestellungen"), 0}};
    o.countUntitled = true;
    return o;
}

TQVTitleDbfImportResult TQVTitleDbfImport::Run(kx::db::FbConnection &db, const QString &path, bool convertOem,
                                               const TQVImportProgress &progress, const QDate &today)
{
    TQVTitleDbfImportResult r;
    QList<TQVTitleStagingRow> rows;
    TQVTitleDbfReader reader(convertOem);
    // A file that cannot be read is marked refused and never reaches the database; the reader's
    // messages stay in r.messages either way.
    if (!reader.read(path, &rows, &r.messages, progress)) {
        r.refused = true;
        return r;
    }
    r.import = TQVTitleImport::Run(db, rows, TitleDbfImportOptions(today), progress);
    return r;
}

QString TQVTitleDbfImport::SummaryText(const TQVTitleImportResult &result)
{
    // Example: 120 read, 100 inserted, 15 updated and 5 unusable give four lines; truncation and a
    // cancel each add a paragraph.
    QString s = QStringLiteral("%1  Datensätze bearbeitet<br>%2  Datensätze eingefügt<br>%3  Datensätze aktualisiert<br>"
                               "%4  unbrauchbare Datensätze ausgelassen")
                    .arg(result.read)
                    .arg(result.inserted)
                    .arg(result.updated)
                    .arg(result.unusable);
    if (result.truncated > 0)
        s += QStringLiteral("<br><br>%1 Texte waren länger als ihr Feld und wurden gekürzt.").arg(result.truncated);
    if (result.stopped)
        s += QStringLiteral("<br><br>Der Import wurde abgebrochen; die übrigen Datensätze wurden nicht eingelesen.");
    return s;
}

QString TQVTitleDbfImport::HelpText()
{
    return QStringLiteral(
        "Mit dieser Funktion lesen Sie Lernmitteltitel aus einer dBase-Datei (dBase IV, *.dbf) ein, z.B. aus "
        "einem Bibliotheks- oder Bestandsprogramm oder aus einer Datei \"LM_Titel.dbf\", die Kornalis selbst "
        "exportiert hat.<br><br>"
        "Gelesen werden die Felder Titel (oder IB_BEZ), BestellNr (Best_Nr, IB_ISBN), Untertitel, Reihe, Verlag "
        "(IB_VERL), Verfasser (IB_AU), Auflage (IB_AUFL), Jahr (IB_EJAHR), Ort, Medienart, Sprache, Systematik "
        "(INV_NR), Fach (IB_BEM), Kaufpreis (E_PREISNEU, IB_PREIS), Leihpreis, Schulform, Stufe_Von (JAHRGANG), "
        "Stufe_Bis, Alter_Von und Alter_Bis. Hat die Datei mehrere Namen eines Feldes, gilt der zuerst genannte."
        "<br><br>"
        "Ein Titel, der in der Schuldatenbank schon vorhanden ist (gleicher Titeltext, Groß- und Kleinschreibung "
        "zählen nicht), wird aktualisiert; alle anderen werden neu angelegt. Eingelesene Titel sind Ausleihtitel "
        "(Beschaffungsart A). Die Bestandszahlen vorhandener Titel bleiben erhalten.<br><br>"
        "Der Zeichensatz \"OEM\" passt zu Dateien aus DOS-Programmen und zu den Exporten von Kornalis, "
        "\"ANSI\" zu Dateien aus Windows-Programmen. Stimmen die Umlaute nach dem Einlesen nicht, lesen Sie die "
        "Datei mit dem anderen Zeichensatz noch einmal ein.<br><br>"
        "Eine beschädigte Datei wird nicht eingelesen; es wird dann nichts verändert.");
}

// ---------------------------------------------------------------------------------------------
// Export

namespace {

// One dBase field of the export, with its source title column and how its value is written.
struct ExportField
{
    TDbfField field;
    QString column;
    enum
    {
        Text,
        Whole,
        Amount
    } kind;
};

const QList<ExportField> &exportFields()
{
    // The order here is the field order of the file, and index i of this list is the writer's
    // field index i in Write.
    static const QList<ExportField> f{
        {TDbfField::character(QStringLiteral("Titel"), 250), QStringLiteral("Titel"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Untertitel"), 250), QStringLiteral("Untertitel"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Reihe"), 200), QStringLiteral("Reihe"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Systematik"), 16), QStringLiteral("Systematikgruppe"), ExportField::Text},
        {TDbfField::character(QStringLiteral("BestellNr"), 20), QStringLiteral("Bestellnummer"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Verfasser"), 200), QStringLiteral("Verfasser"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Verlag"), 80), QStringLiteral("VerlagID"), ExportField::Text},
        {TDbfField::numeric(QStringLiteral("Auflage")), QStringLiteral("Auflage"), ExportField::Whole},
        {TDbfField::numeric(QStringLiteral("Jahr")), QStringLiteral("Erscheinungsjahr"), ExportField::Whole},
        {TDbfField::character(QStringLiteral("Ort"), 80), QStringLiteral("Erscheinungsort"), ExportField::Text},
        {TDbfField::floating(QStringLiteral("Kaufpreis")), QStringLiteral("Kaufpreis"), ExportField::Amount},
        {TDbfField::floating(QStringLiteral("Leihpreis")), QStringLiteral("Verleihpreis"), ExportField::Amount},
        {TDbfField::character(QStringLiteral("BArt"), 3), QStringLiteral("Beschaffungsart"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Schulform"), 25), QStringLiteral("Schulform"), ExportField::Text},
        {TDbfField::numeric(QStringLiteral("Stufe_Von")), QStringLiteral("Jahrgang_Von"), ExportField::Whole},
        {TDbfField::numeric(QStringLiteral("Stufe_Bis")), QStringLiteral("Jahrgang_Bis"), ExportField::Whole},
        {TDbfField::numeric(QStringLiteral("Alter_Von")), QStringLiteral("Alter_Von"), ExportField::Whole},
        {TDbfField::numeric(QStringLiteral("Alter_Bis")), QStringLiteral("Alter_Bis"), ExportField::Whole},
        {TDbfField::numeric(QStringLiteral("Bestand")), QStringLiteral("ANZ_Bestand"), ExportField::Whole},
        {TDbfField::character(QStringLiteral("Sprache"), 10), QStringLiteral("Sprache"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Medienart"), 25), QStringLiteral("Medienart"), ExportField::Text},
        {TDbfField::character(QStringLiteral("Fach"), 25), QStringLiteral("Fachbereich"), ExportField::Text},
    };
    return f;
}

} // namespace

QList<QPair<QString, QString>> TQVTitleDbfExport::Columns()
{
    QList<QPair<QString, QString>> out;
    // Pairs of dBase field name and title column, in file order.
    for (const ExportField &f : exportFields())
        out << qMakePair(f.field.name, f.column);
    return out;
}

TQVTitleExportResult TQVTitleDbfExport::Write(const QString &fileName, FbTable &titles,
                                              const TQVImportProgress &progress)
{
    TQVTitleExportResult res;
    const QList<ExportField> &fields = exportFields();
    QList<TDbfField> layout;
    for (const ExportField &f : fields)
        layout << f.field;
    TDbfWriteOptions options;
    // Code page 850 is the "OEM" set that the help text names for these exports.
    options.codePage = 850;
    options.languageDriver = 0x10;
    TDbfWriter w;
    if (!w.create(fileName, layout, options)) {
        res.error = w.errorString();
        return res;
    }
    QList<int> columnOf;
    // One table index per field; a column the table lacks gives -1, and that field is written from
    // an empty value.
    for (const ExportField &f : fields)
        columnOf << titles.fieldIndex(f.column);
    try {
        // An inactive table gives a file without records.
        const int total = titles.isActive() ? titles.recordCount() : 0;
        for (int row = 0; row < total; ++row) {
            // The callback runs on rows 0, 50, 100 and so on; false aborts the writer and returns
            // with stopped set and no error text.
            if (progress && row % 50 == 0 &&
                !progress(row, total, QStringLiteral("Titeldaten exportieren: %1 von %2").arg(row).arg(total))) {
                w.abort();
                res.stopped = true;
                return res;
            }
            w.beginRecord();
            for (int i = 0; i < fields.size(); ++i) {
                const FbValue v(columnOf.at(i) >= 0 ? titles.cell(row, columnOf.at(i)) : QVariant());
                switch (fields.at(i).kind) {
                case ExportField::Text:
                    w.setText(i, v.asString());
                    break;
                case ExportField::Whole:
                    w.setNumber(i, v.isNull() ? 0 : v.asInt()); // a NULL number is written as 0
                    break;
                case ExportField::Amount:
                    // A NULL amount leaves the field unset in the record.
                    if (!v.isNull())
                        w.setMoney(i, v.asMoney());
                    break;
                }
            }
            // A postRecord that fails without an error text counts as a skipped record, and the
            // loop goes on; with an error text the loop stops.
            if (w.postRecord())
                ++res.written;
            else if (!w.errorString().isEmpty())
                break; // writing failed: the file is lost, reported below
        }
    } catch (const kx::db::FbError &e) {
        // A database error while reading cells aborts the file and returns the error text.
        w.abort();
        res.error = e.message();
        return res;
    }
    res.skipped = int(w.skippedRecords());
    res.truncated = int(w.truncatedValues());
    // Any writer error or a failed finish fails the whole export, and written is reset to 0, so
    // written counts records only in a complete file.
    if (!w.errorString().isEmpty() || !w.finish()) {
        res.error = w.errorString();
        res.written = 0;
        return res;
    }
    res.ok = true;
    return res;
}

QString TQVTitleDbfExport::DoneText(const QString &fileName)
{
    const QFileInfo fi(fileName);
    // CRLF breaks separate the file name from its absolute folder; e.g. "/x/LM_Titel.dbf" gives
    // 'LM_Titel.dbf' and '/x'.
    return QStringLiteral("Die Titeldaten wurden in die Datei\r\n\r\n'") + fi.fileName() + QStringLiteral("' im Ordner\r\n\r\n'") +
           fi.absolutePath() + QStringLiteral("'\r\n\r\nexportiert.");
}

bool TQVTitleDbfExport::Export(FbTable &titles, QString &startFolder)
{
    const QString file = Prompts().SaveFileName(QStringLiteral("Titeldaten speichern unter..."),
                                                QDir(startFolder).filePath(QStringLiteral("LM_Titel.dbf")),
                                                QStringLiteral("dBase IV-Datei (*.dbf)"), QStringLiteral("dbf"));
    // An empty name means the dialog was left; nothing is written.
    if (file.isEmpty())
        return false;
    // The chosen folder is kept for the next export even when writing then fails.
    startFolder = QFileInfo(file).absolutePath();
    TQVTitleExportResult r;
    {
        // The busy state and the wait window end with this block, so they are closed before any
        // message box below.
        TQVBusy busy;
        TQVWaitWindow wait(QStringLiteral("Titeldaten exportieren"), true);
        // The same progress pattern as the bulk actions: text, bar, and false once "Abbrechen" was
        // pressed.
        r = Write(file, titles, [](int done, int total, const QString &text) {
            Prompts().WaitText(text);
            Prompts().WaitProgress(done, total);
            return !Prompts().WaitCancelled();
        });
    }
    if (r.stopped) {
        Prompts().Box(QStringLiteral("Der Export wurde abgebrochen; es wurde keine Datei geschrieben."));
        return false;
    }
    if (!r.ok) {
        Prompts().Message(QStringLiteral("Titeldaten exportieren"),
                          QStringLiteral("Die Datei konnte nicht geschrieben werden."), QStringLiteral("E"), QString(),
                          r.error);
        return false;
    }
    QString text = DoneText(file);
    // Skipped titles and truncated texts are added to the success report; the file was written all
    // the same.
    if (r.skipped > 0)
        text += QStringLiteral("\r\n\r\n%1 Titel konnten nicht geschrieben werden.").arg(r.skipped);
    if (r.truncated > 0)
        text += QStringLiteral("\r\n\r\n%1 Texte waren länger als ihr Feld und wurden gekürzt.").arg(r.truncated);
    Prompts().Box(text);
    return true;
}
