/*
 * Keeps the text blocks in the Firebird table Textbausteine, together with a working block
 * (ABaustein), the current selection (ASammlungID, ABereich, AWertung) and cached lists of
 * collections and areas. Lookups find a block by its code ignoring case, prefer the exact
 * spelling, and may be limited to one collection. Writes go through writeBlock inside
 * FbRunWithRetry, and each import row is turned into a block by importedBlock. That block then
 * updates the row importTarget finds, or is inserted as a new one. Imports read a whole file into
 * memory before storing anything, and exports pick their writer by file suffix. Many changing
 * methods reload the cached lists afterwards so that they follow the table.
 */
#include "domain/textblocks/textblockstore.h"

#include "base/delimitedtext.h"
#include "base/qvfile.h"
#include "base/qvtext.h"
#include "domain/dataerror.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "domain/textblocks/textblocksqlite.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "resources/resources.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace kx::db;

TQVTextbausteine *TextBlockStore = nullptr;

namespace {

// The width of the code column: a longer code matches no block.
constexpr int kMaxCode = 40;
// The length of ListeLetzteBausteine: ListeLetzteBausteineAdd drops the oldest entries beyond 20.
constexpr int kRecentMax = 20;

// The order of Rows: by area, then code, then Pos. ID comes last, so rows that tie on the rest
// still keep a fixed order.
const QString &orderBy()
{
    static const QString s = QStringLiteral("ORDER BY Fachbereich, KZ, Pos, ID");
    return s;
}

bool codeUsable(const QString &code)
{
    // An empty code or one longer than the column never reaches the database; codeLookup returns
    // an invalid value for it. An empty code therefore never finds a block whose KZ is empty.
    return !code.isEmpty() && code.size() <= kMaxCode;
}

// The condition of a code compared with the engine's UPPER on both sides.
const QString &codeCondition()
{
    static const QString s = QStringLiteral("UPPER(KZ) = UPPER(CAST(:KZ AS VARCHAR(40)))");
    return s;
}

// Names and engine texts go into HTML messages, so they are escaped.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// The first block of the code (the exact spelling first), in the collection when it is 0 or
// more; its value of `column` ("ID" or "Text"), or an invalid value.
QVariant codeLookup(FbConnection &db, const QString &column, const QString &code, int collection)
{
    if (!codeUsable(code))
        return QVariant();
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT FIRST 1 ") + column + QStringLiteral(" FROM Textbausteine WHERE ") + codeCondition());
    // A negative collection searches every collection. 0 or more limits the search to exactly that
    // value.
    if (collection >= 0)
        q.addSql(QStringLiteral("AND SammlungID = :SammlungID"));
    // The exact spelling sorts first, then the lowest ID. For example, with block 3 "ABC" and
    // block 7 "abc", looking up "abc" returns 7, but looking up "Abc" returns 3.
    q.addSql(QStringLiteral("ORDER BY IIF(KZ = CAST(:KZ AS VARCHAR(40)), 0, 1), ID"));
    q.setParam(QStringLiteral("KZ"), code);
    if (collection >= 0)
        q.setParam(QStringLiteral("SammlungID"), collection);
    q.open();
    if (q.eof())
        return QVariant();
    // A NULL field comes back as a valid empty string, so callers can tell a block found with an
    // empty value from no block at all.
    return q.field(0).isNull() ? QVariant(QString()) : q.field(0).variant();
}

// Inserts (id < 0) or updates the block; the row's ID. Format is written only with withFormat.
int writeBlock(FbConnection &db, int id, const TQVTextbaustein &b, bool withMark, bool withFormat)
{
    // One column list serves both INSERT and UPDATE, so both write the same fields. M is written
    // only with withMark, so imports leave an existing mark as it was. Nummer, Titel and Pos are
    // never written here.
    QStringList columns{QStringLiteral("SammlungID"), QStringLiteral("GruppeID")};
    if (withMark)
        columns << QStringLiteral("M");
    columns << QStringLiteral("Fachbereich") << QStringLiteral("KZ") << QStringLiteral("Text");
    if (withFormat)
        columns << QStringLiteral("Format");
    columns << QStringLiteral("Wertung");
    FbQuery q(db);
    if (id < 0) {
        QStringList params;
        for (const QString &c : columns)
            params << (u':' + c);
        // For example, with mark and format this builds INSERT INTO Textbausteine (SammlungID,
        // GruppeID, M, Fachbereich, KZ, Text, Format, Wertung) VALUES (:SammlungID, …, :Wertung)
        // RETURNING ID.
        q.setSql(QStringLiteral("INSERT INTO Textbausteine (") + columns.join(QStringLiteral(", ")) +
                 QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING ID"));
    } else {
        QStringList sets;
        for (const QString &c : columns)
            sets << (c + QStringLiteral(" = :") + c);
        q.setSql(QStringLiteral("UPDATE Textbausteine SET ") + sets.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE ID = :ID"));
        q.setParam(QStringLiteral("ID"), id);
    }
    q.setParam(QStringLiteral("SammlungID"), b.SammlungID);
    q.setParam(QStringLiteral("GruppeID"), b.GruppeID);
    if (withMark)
        q.setParam(QStringLiteral("M"), b.M);
    q.setParam(QStringLiteral("Fachbereich"), b.Bereich);
    q.setParam(QStringLiteral("KZ"), b.Code);
    q.setParam(QStringLiteral("Text"), b.Text);
    if (withFormat)
        q.setParam(QStringLiteral("Format"), b.Format);
    q.setParam(QStringLiteral("Wertung"), b.Wertung);
    q.exec();
    // An insert returns the ID the engine gave; an update returns the id it was given.
    return id < 0 ? q.field(0).asInt() : id;
}

// The row an imported block updates: the same code ignoring case, or the same text when the
// code is empty, in the block's collection; -1 when none.
int importTarget(FbConnection &db, const TQVTextbaustein &b)
{
    // With a code, the match ignores case inside the block's collection, so an imported "abc"
    // overwrites an existing "ABC" there. Without a code, the text must be equal, and the lowest
    // ID wins.
    if (!b.Code.isEmpty()) {
        const QVariant id = codeLookup(db, QStringLiteral("ID"), b.Code, b.SammlungID);
        return id.isValid() ? id.toInt() : -1;
    }
    FbQuery q(db, QStringLiteral("SELECT FIRST 1 ID FROM Textbausteine WHERE SammlungID = :SammlungID AND Text = :Text"
                                 " ORDER BY ID"));
    q.setParam(QStringLiteral("SammlungID"), b.SammlungID);
    q.setParam(QStringLiteral("Text"), b.Text);
    q.open();
    return q.eof() ? -1 : q.field(0).asInt();
}

int rowInt(const TQVImportRow &row, const QString &name)
{
    // A missing key or a value that is not a number gives 0.
    return row.value(name).toInt();
}

// A row of a reader as the block it stores, with the target's replacements.
TQVTextbaustein importedBlock(const TQVImportRow &row, const TQVTextBlockImportTarget &target)
{
    TQVTextbaustein b;
    // Code and area are trimmed; the text is kept exactly as read.
    b.Code = row.value(TextBlockColumn::Code()).toString().trimmed();
    b.Text = row.value(TextBlockColumn::Text()).toString();
    b.Bereich = row.value(TextBlockColumn::Area()).toString().trimmed();
    // The rating is clamped to 0..9. For example, 12 becomes 9 and -1 becomes 0.
    b.Wertung = qBound(0, rowInt(row, TextBlockColumn::Rating()), 9);
    b.Format = row.contains(TextBlockColumn::Format()) ? row.value(TextBlockColumn::Format()).toString().trimmed()
                                                       : QString();
    // A block with no format whose text holds an RTF header is stored as RTF.
    if (b.Format.isEmpty() && b.Text.contains(QLatin1String("{\\rtf1")))
        b.Format = QStringLiteral("RTF");
    // The target's collection wins when it is positive. Otherwise the row's is used, and 0 or less
    // becomes 1. The group takes the target's value when positive, else the row's, which is not
    // adjusted.
    b.SammlungID = target.collection > 0 ? target.collection : rowInt(row, TextBlockColumn::Collection());
    if (b.SammlungID <= 0)
        b.SammlungID = 1;
    b.GruppeID = target.group > 0 ? target.group : rowInt(row, TextBlockColumn::Group());
    if (!target.area.isEmpty())
        b.Bereich = target.area;
    return b;
}

// Thrown from inside the retried work when the user cancels, so that the loop ends; ImportRows
// catches it apart from FbError.
struct ImportCancelled
{
};

// Keeps the rows a reader hands over.
class StagingSink : public IImportSink
{
public:
    // Accepts every row, so a reader never stops early because of the sink.
    bool AppendRow(const TQVImportRow &row) override
    {
        rows << row;
        return true;
    }
    QList<TQVImportRow> rows;
};

void showReaderMessage(const TQVImportMessage &m, const QString &heading)
{
    // A plain text without its own heading is shown in a simple box, with Information for kind "I"
    // and Warning otherwise. A heading, or a text containing '<', goes to Message with the heading
    // given here as fallback.
    if (m.heading.isEmpty() && !m.text.contains(u'<'))
        Prompts().Box(m.text, m.kind == QLatin1String("I") ? TQVBoxIcon::Information : TQVBoxIcon::Warning);
    else
        Prompts().Message(m.heading.isEmpty() ? heading : m.heading, m.text, m.kind);
}

TQVTextBlockRecord recordOf(const TQVTextBlockRow &r)
{
    // A field-by-field copy for the file writers; the row's id is not copied.
    TQVTextBlockRecord b;
    b.mark = r.mark;
    b.collection = r.collection;
    b.group = r.group;
    b.number = r.number;
    b.code = r.code;
    b.text = r.text;
    b.format = r.format;
    b.area = r.area;
    b.title = r.title;
    b.rating = r.rating;
    return b;
}

// The store's rows of one reader, read into memory first: nothing is stored from a damaged file.
bool readRows(const QString &fileName, std::function<QString(const QString &)> password, StagingSink &sink,
              TQVImportRun &run)
{
    // The readers list is local, so the chosen reader exists only for this call. The password
    // callback reaches only the SQLite reader.
    const TQVImportReaders readers = TextBlockImportReaders(std::move(password));
    IImportReader *reader = TextBlockReaderForFile(readers, fileName);
    return reader->Read(fileName, sink, run);
}

} // namespace

// ---- readers ---------------------------------------------------------------------------

TQVImportReaders TextBlockImportReaders(std::function<QString(const QString &fileName)> sqlitePassword)
{
    TQVImportReaders readers;
    // The SQLite reader must stay first, because TextBlockReaderForFile falls back to the front
    // entry for unknown extensions.
    readers.push_back(std::make_unique<TQVTextBlockSQLiteReader>(std::move(sqlitePassword)));
    readers.push_back(std::make_unique<TQVTextBlockTbsReader>());
    readers.push_back(std::make_unique<TQVTextBlockDbfReader>());
    readers.push_back(std::make_unique<TQVTextBlockXlsxReader>());
    readers.push_back(std::make_unique<TQVTextBlockCsvReader>());
    return readers;
}

IImportReader *TextBlockReaderForFile(const TQVImportReaders &readers, const QString &fileName)
{
    if (IImportReader *r = ImportReaderForFile(readers, fileName))
        return r;
    return readers.front().get(); // any other extension: a collection file
}

QList<TQVImportRow> SampleTextBlockRows()
{
    QList<TQVImportRow> rows;
    const QList<QStringList> table =
        SplitDelimitedText(DecodeText(ReadResource(QStringLiteral(":/lists/TXT_Mustertextbausteine"))),
                           QStringLiteral("\t"));
    // The first line of the resource is a header and is skipped. Lines with fewer than four fields
    // are skipped. The fields are code, area, rating and text, and a rating that is not a number
    // becomes 0. Every sample block goes to collection 1.
    for (qsizetype i = 1; i < table.size(); ++i) {
        const QStringList &r = table.at(i);
        if (r.size() < 4)
            continue;
        TQVImportRow row;
        row.insert(TextBlockColumn::Code(), r.at(0));
        row.insert(TextBlockColumn::Area(), r.at(1));
        row.insert(TextBlockColumn::Rating(), r.at(2).toInt());
        row.insert(TextBlockColumn::Text(), r.at(3));
        row.insert(TextBlockColumn::Collection(), 1);
        rows << row;
    }
    return rows;
}

// ---- the store -------------------------------------------------------------------------

TQVTextbausteine::TQVTextbausteine() = default;

void TQVTextbausteine::SetConnectionProvider(std::function<FbConnection *()> provider)
{
    m_provider = std::move(provider);
}

FbConnection &TQVTextbausteine::Connection() const
{
    // Without a provider the work connection is used. A provider that returns null raises FbError,
    // so callers see the same exception type as for engine failures.
    if (!m_provider)
        return WorkConnection();
    if (FbConnection *c = m_provider())
        return *c;
    throw FbError(FbErrorKind::NotConnected, QStringLiteral("Es ist keine Datenbank geöffnet."));
}

bool TQVTextbausteine::TableExists() const
{
    return Connection().tableExists(QStringLiteral("Textbausteine"));
}

bool TQVTextbausteine::Setup(const QString &sampleFile)
{
    FbConnection &db = Connection();
    // A missing table is created only when the program is not read-only. In read-only mode a
    // missing table makes Setup return false.
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    bool ok = db.tableExists(QStringLiteral("Textbausteine"));
    try {
        if (!ok && !readOnly) {
            SchemaManager(db).createMissing({QStringLiteral("Textbausteine")});
            ok = db.tableExists(QStringLiteral("Textbausteine"));
        }
        if (ok) {
            SetSammlungen();
            SetFachbereiche();
        }
    } catch (const FbError &e) {
        Prompts().Message(QStringLiteral("Fehler beim Einrichten der Textbausteintabellen"), DataErrorContent(e),
                          QStringLiteral("I"));
        return false;
    }
    // A table that already has rows, or read-only mode, ends setup here without filling. A missing
    // table returns false.
    if (!ok || readOnly || TBAnzahl() > 0)
        return ok;

    // an empty table: the blocks of an earlier program version beside the database, else the
    // sample collection
    auto fill = [this](const QList<TQVImportRow> &rows, const TQVTextBlockImportTarget &target) {
        for (const TQVImportRow &row : rows) {
            ABaustein = importedBlock(row, target);
            AddTBABaustein();
        }
    };
    // Older blocks are looked for only beside a local database, in the folder of db.target(), and
    // all of them go into collection 1.
    if (!db.isRemote()) {
        const QString tbs = JoinPath(QFileInfo(db.target()).absolutePath(), QStringLiteral("Textbausteine.tbs"));
        if (QFileInfo::exists(tbs)) {
            StagingSink sink;
            TQVImportRun run;
            QString why;
            try {
                // The file is read completely first. If it cannot be read, only the first message
                // of the reader is shown.
                if (TQVTextBlockTbsReader().Read(tbs, sink, run)) {
                    TQVTextBlockImportTarget target;
                    target.collection = 1;
                    FbRunWithRetry(db, [&] { fill(sink.rows, target); });
                } else if (!run.messages.isEmpty()) {
                    why = run.messages.first().text;
                }
            } catch (const FbError &e) {
                why = esc(e.message());
            }
            if (!why.isEmpty())
                Prompts().Message(QStringLiteral("Fehler Übernahme der Textbausteine"),
                                  why + QStringLiteral("<br><br>") + esc(QDir::toNativeSeparators(tbs)),
                                  QStringLiteral("I"));
        }
    }
    // Blocks taken from the older file end setup here; the sample is then not added. On this path
    // ABaustein still holds the last block written.
    if (TBAnzahl() > 0) {
        SetSammlungen();
        SetFachbereiche();
        return true;
    }
    QList<TQVImportRow> rows;
    QString why;
    // A given sample file that exists is read as an SQLite collection without a password callback.
    // A missing or empty name falls back to the built-in list.
    if (!sampleFile.isEmpty() && QFileInfo::exists(sampleFile)) {
        StagingSink sink;
        TQVImportRun run;
        if (TQVTextBlockSQLiteReader().Read(sampleFile, sink, run))
            rows = sink.rows;
        else if (!run.messages.isEmpty())
            why = run.messages.first().text;
    } else {
        rows = SampleTextBlockRows();
    }
    try {
        FbRunWithRetry(db, [&] { fill(rows, TQVTextBlockImportTarget()); });
    } catch (const FbError &e) {
        why = esc(e.message());
    }
    if (!why.isEmpty())
        Prompts().Message(QStringLiteral("Fehler Übernahme der Mustertextbausteine"),
                          why + QStringLiteral("<br><br>") + esc(QDir::toNativeSeparators(sampleFile)),
                          QStringLiteral("I"));
    // Setup returns true after a fill attempt even when the fill failed, since the table itself
    // exists; the failure was already shown.
    ABaustein.Clear();
    SetSammlungen();
    SetFachbereiche();
    return true;
}

void TQVTextbausteine::ABausteinLoadID(int id)
{
    // The working block is prefilled with the current selection, so an id with no row leaves a new
    // block carrying that collection, group, area and rating.
    ABaustein.Clear();
    ABaustein.SammlungID = ASammlungID;
    ABaustein.GruppeID = AGruppeID;
    ABaustein.Bereich = ABereich;
    ABaustein.Wertung = AWertung;
    FbQuery q(Connection(), QStringLiteral("SELECT ID, SammlungID, GruppeID, M, KZ, Text, Format, Fachbereich, Wertung"
                                           " FROM Textbausteine WHERE ID = :TBID"));
    q.setParam(QStringLiteral("TBID"), id);
    q.open();
    if (!q.eof()) {
        ABaustein.ID = q.field(0).asInt();
        ABaustein.SammlungID = q.field(1).asInt();
        ABaustein.GruppeID = q.field(2).asInt();
        ABaustein.M = q.field(3).asBool();
        ABaustein.Code = q.field(4).asString();
        ABaustein.Text = q.field(5).asString();
        ABaustein.Format = q.field(6).asString();
        ABaustein.Bereich = q.field(7).asString();
        ABaustein.Wertung = q.field(8).asInt();
    }
    // The selected area and rating follow the loaded block. When no row was found they keep their
    // own values, since the block took them above.
    ABereich = ABaustein.Bereich;
    AWertung = ABaustein.Wertung;
}

bool TQVTextbausteine::ABausteinSaveID(int id)
{
    // An empty text writes nothing and returns false.
    if (ABaustein.Text.isEmpty())
        return false;
    if (ABaustein.SammlungID <= 0)
        ABaustein.SammlungID = 1;
    FbConnection &db = Connection();
    int stored = -1;
    // The target is the given id when that row exists, otherwise the block with the same code in
    // its collection, otherwise a new row. Saving with id -1 and an existing code therefore
    // updates that block. The mark and the format are both written.
    FbRunWithRetry(db, [&] {
        int target = -1;
        if (id >= 0 && db.selectValue(QStringLiteral("SELECT ID FROM Textbausteine WHERE ID = :TBID"),
                                      {{QStringLiteral("TBID"), id}})
                           .isValid())
            target = id;
        else if (!ABaustein.Code.isEmpty()) {
            const QVariant found = codeLookup(db, QStringLiteral("ID"), ABaustein.Code, ABaustein.SammlungID);
            target = found.isValid() ? found.toInt() : -1;
        }
        stored = writeBlock(db, target, ABaustein, true, true);
    });
    ABaustein.ID = stored;
    // A new area is added to the cached list directly, without reloading it from the table.
    if (!ABaustein.Bereich.isEmpty() && !Bereiche.contains(ABaustein.Bereich))
        Bereiche << ABaustein.Bereich;
    return true;
}

int TQVTextbausteine::AddTBABaustein()
{
    // Returns 1 for a written block, whether it was inserted or updated, and 0 for an empty text.
    // The mark is not written.
    if (ABaustein.Text.isEmpty())
        return 0;
    if (ABaustein.SammlungID <= 0)
        ABaustein.SammlungID = 1;
    FbConnection &db = Connection();
    FbRunWithRetry(db, [&] { ABaustein.ID = writeBlock(db, importTarget(db, ABaustein), ABaustein, false, true); });
    return 1;
}

void TQVTextbausteine::AddTBString(const QString &code, const QString &text, const QString &area, int rating)
{
    // The new block takes the current collection and group. Its code, text, area and rating come
    // from the arguments.
    ABaustein.Clear();
    ABaustein.SammlungID = ASammlungID;
    ABaustein.GruppeID = AGruppeID;
    ABaustein.Code = code;
    ABaustein.Text = text;
    ABaustein.Bereich = area;
    ABaustein.Wertung = rating;
    AddTBABaustein();
}

int TQVTextbausteine::TBAnzahl() const
{
    // An empty result counts as 0.
    const QVariant n =
        Connection().selectValue(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Textbausteine WHERE ID IS NOT NULL"));
    return n.isValid() ? n.toInt() : 0;
}

int TQVTextbausteine::GetBausteinIDFromCode(const QString &code, int collection) const
{
    // -1 when the code is unusable or no block matches. A negative collection searches them all.
    const QVariant id = codeLookup(Connection(), QStringLiteral("ID"), code, collection);
    return id.isValid() ? id.toInt() : -1;
}

bool TQVTextbausteine::TBExists(const QString &code) const
{
    // codeLookup limits the search to ASammlungID whenever that is 0 or more.
    return GetBausteinIDFromCode(code, ASammlungID) >= 0;
}

QString TQVTextbausteine::GetTBText(const QString &code) const
{
    // An unknown code gives an empty string, the same as a block whose text is empty.
    return codeLookup(Connection(), QStringLiteral("Text"), code, ASammlungID).toString();
}

QString TQVTextbausteine::GetTBTexts(const QString &codes) const
{
    // Codes are separated by '+', and each one is trimmed. For example, "A + B" gives A's text,
    // then "#" when NeueZeile is set or a blank otherwise, then B's text. The tokens are counted
    // from 1.
    const QString separator = NeueZeile ? QStringLiteral("#") : QStringLiteral(" ");
    QString result;
    const int n = TokenCount(codes, u'+');
    for (int i = 1; i <= n; ++i)
        result = JoinTexts(result, GetTBText(GetToken(codes, u'+', i).trimmed()), separator);
    return result;
}

QString TQVTextbausteine::TrimTBString(const QString &text) const
{
    // Without a Values callback, a default-constructed TQVTextBlockValues is used.
    return ResolveTextBlockText(text, Values ? Values() : TQVTextBlockValues());
}

QString TQVTextbausteine::GetTBFromCode(const QString &code)
{
    const QString raw = GetTBTexts(code);
    // The recent list keeps the text as stored; only the returned text is resolved.
    ListeLetzteBausteineAdd(raw);
    return TrimTBString(raw);
}

void TQVTextbausteine::SetSammlungen()
{
    // The distinct collection IDs in ascending order, kept as strings.
    Sammlungen.clear();
    FbQuery q(Connection(), QStringLiteral("SELECT SammlungID FROM Textbausteine WHERE SammlungID IS NOT NULL"
                                           " GROUP BY SammlungID ORDER BY SammlungID"));
    q.open();
    for (; !q.eof(); q.next())
        Sammlungen << QString::number(q.field(0).asInt());
}

void TQVTextbausteine::SetFachbereiche()
{
    // The distinct non-empty areas of the current collection, or of all collections when
    // ASammlungID is 0 or less.
    Bereiche.clear();
    FbQuery q(Connection());
    q.addSql(QStringLiteral("SELECT Fachbereich FROM Textbausteine WHERE Fachbereich IS NOT NULL AND Fachbereich <> ''"));
    if (ASammlungID > 0)
        q.addSql(QStringLiteral("AND SammlungID = :SammlungID"));
    q.addSql(QStringLiteral("GROUP BY Fachbereich ORDER BY Fachbereich"));
    if (ASammlungID > 0)
        q.setParam(QStringLiteral("SammlungID"), ASammlungID);
    q.open();
    for (; !q.eof(); q.next())
        Bereiche << q.field(0).asString();
}

void TQVTextbausteine::ListeLetzteBausteineAdd(const QString &text)
{
    if (text.isEmpty())
        return;
    // Earlier entries equal to the text ignoring case are removed before it is put first. For
    // example, ["b", "A"] plus "a" becomes ["a", "b"].
    for (qsizetype i = ListeLetzteBausteine.size() - 1; i >= 0; --i) {
        if (ListeLetzteBausteine.at(i).compare(text, Qt::CaseInsensitive) == 0)
            ListeLetzteBausteine.removeAt(i);
    }
    ListeLetzteBausteine.prepend(text);
    while (ListeLetzteBausteine.size() > kRecentMax)
        ListeLetzteBausteine.removeLast();
}

TQVTextBlockFilter TQVTextbausteine::CurrentFilter() const
{
    // markedOnly keeps its default value.
    TQVTextBlockFilter filter;
    filter.collection = ASammlungID;
    filter.area = ABereich;
    filter.rating = AWertung;
    return filter;
}

QList<TQVTextBlockRow> TQVTextbausteine::Rows(const TQVTextBlockFilter &filter) const
{
    FbQuery q(Connection());
    q.addSql(QStringLiteral("SELECT ID, M, SammlungID, GruppeID, Nummer, KZ, Text, Format, Fachbereich, Titel, Wertung"
                            " FROM Textbausteine WHERE ID IS NOT NULL"));
    // Every filter field is optional: a collection or rating of 0 or less, or an empty area, puts
    // no limit on that field.
    if (filter.collection > 0)
        q.addSql(QStringLiteral("AND SammlungID = :SammlungID"));
    if (!filter.area.isEmpty())
        q.addSql(QStringLiteral("AND Fachbereich = :Fachbereich"));
    if (filter.rating > 0)
        q.addSql(QStringLiteral("AND Wertung = :Wertung"));
    if (filter.markedOnly)
        q.addSql(QStringLiteral("AND M = :Mark"));
    q.addSql(orderBy());
    if (filter.collection > 0)
        q.setParam(QStringLiteral("SammlungID"), filter.collection);
    if (!filter.area.isEmpty())
        q.setParam(QStringLiteral("Fachbereich"), filter.area);
    if (filter.rating > 0)
        q.setParam(QStringLiteral("Wertung"), filter.rating);
    if (filter.markedOnly)
        q.setParam(QStringLiteral("Mark"), true);
    q.open();
    QList<TQVTextBlockRow> rows;
    for (; !q.eof(); q.next()) {
        TQVTextBlockRow r;
        r.id = q.field(0).asInt();
        r.mark = q.field(1).asBool();
        r.collection = q.field(2).asInt();
        r.group = q.field(3).asInt();
        r.number = q.field(4).asInt();
        r.code = q.field(5).asString();
        r.text = q.field(6).asString();
        r.format = q.field(7).asString();
        r.area = q.field(8).asString();
        r.title = q.field(9).asString();
        r.rating = q.field(10).asInt();
        rows << r;
    }
    return rows;
}

void TQVTextbausteine::BausteinMarkID(int id, bool mark)
{
    FbConnection &db = Connection();
    // Only the mark of the row changes; the cached lists stay as they are.
    FbRunWithRetry(db, [&] {
        db.execute(QStringLiteral("UPDATE Textbausteine SET M = :Mark WHERE ID = :ID"),
                   {{QStringLiteral("Mark"), mark}, {QStringLiteral("ID"), id}});
    });
}

void TQVTextbausteine::BausteinMoveFachbereichMark(const QString &newArea)
{
    FbConnection &db = Connection();
    // Only marked blocks of the current collection move to the new area, and their marks stay set.
    FbRunWithRetry(db, [&] {
        db.execute(QStringLiteral("UPDATE Textbausteine SET Fachbereich = :Fachbereich"
                                  " WHERE M = :MarkTrue AND SammlungID = :SammlungID"),
                   {{QStringLiteral("Fachbereich"), newArea},
                    {QStringLiteral("MarkTrue"), true},
                    {QStringLiteral("SammlungID"), ASammlungID}});
    });
    SetFachbereiche();
    // The selected area becomes the working block's area, not the new one.
    ABereich = ABaustein.Bereich;
}

int TQVTextbausteine::BereichRename(const QString &oldName, const QString &newName)
{
    // Both names are trimmed. An empty new name changes no row, but the lists are still reloaded
    // and the selected area becomes empty. Only the current collection is renamed, and the number
    // of changed rows is returned.
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    int changed = 0;
    if (!to.isEmpty()) {
        FbConnection &db = Connection();
        FbRunWithRetry(db, [&] {
            changed = int(db.execute(QStringLiteral("UPDATE Textbausteine SET Fachbereich = :FachbereichNeu"
                                                    " WHERE SammlungID = :SammlungID AND Fachbereich = :FachbereichAlt"),
                                     {{QStringLiteral("FachbereichNeu"), to},
                                      {QStringLiteral("SammlungID"), ASammlungID},
                                      {QStringLiteral("FachbereichAlt"), from}}));
        });
    }
    SetFachbereiche();
    ABereich = to;
    return changed;
}

namespace {

// The condition must begin with a blank, since it is appended to the statement directly; an empty
// condition deletes every row. Returns the number of rows the engine deleted.
int deleteWhere(FbConnection &db, const QString &condition, const QVariantMap &params)
{
    int n = 0;
    FbRunWithRetry(db, [&] { n = int(db.execute(QStringLiteral("DELETE FROM Textbausteine") + condition, params)); });
    return n;
}

} // namespace

int TQVTextbausteine::DeleteAll(int collection)
{
    // A negative collection empties the whole table. Afterwards both cached lists are reloaded.
    const int n = collection < 0
                      ? deleteWhere(Connection(), QString(), {})
                      : deleteWhere(Connection(), QStringLiteral(" WHERE SammlungID = :SammlungID"),
                                    {{QStringLiteral("SammlungID"), collection}});
    SetSammlungen();
    SetFachbereiche();
    return n;
}

int TQVTextbausteine::DeleteBausteineSammlung(int collection)
{
    // Unlike DeleteAll, this leaves the cached collections and areas as they were; so do the group
    // and single-block deletes below.
    return deleteWhere(Connection(), QStringLiteral(" WHERE SammlungID = :SammlungID"),
                       {{QStringLiteral("SammlungID"), collection}});
}

int TQVTextbausteine::DeleteBausteineGruppe(int group)
{
    return deleteWhere(Connection(), QStringLiteral(" WHERE GruppeID = :GruppeID"), {{QStringLiteral("GruppeID"), group}});
}

int TQVTextbausteine::DeleteBaustein(int id)
{
    return deleteWhere(Connection(), QStringLiteral(" WHERE ID = :TBID"), {{QStringLiteral("TBID"), id}});
}

int TQVTextbausteine::DeleteBausteinAllMark()
{
    // Marked blocks of every collection are deleted. Only the area list is reloaded.
    const int n = deleteWhere(Connection(), QStringLiteral(" WHERE M = :MarkTrue"), {{QStringLiteral("MarkTrue"), true}});
    SetFachbereiche();
    return n;
}

int TQVTextbausteine::DeleteBausteinFachbereich(int collection, const QString &area)
{
    Q_UNUSED(collection); // the callers pass the current collection
    const int n = deleteWhere(Connection(), QStringLiteral(" WHERE SammlungID = :SammlungID AND Fachbereich = :Fachbereich"),
                              {{QStringLiteral("SammlungID"), ASammlungID}, {QStringLiteral("Fachbereich"), area}});
    SetFachbereiche();
    return n;
}

// ---- files -----------------------------------------------------------------------------

TQVTextBlockImportResult TQVTextbausteine::ImportFile(const QString &fileName, const TQVTextBlockImportTarget &target,
                                                      std::function<QString(const QString &fileName)> sqlitePassword)
{
    TQVTextBlockImportResult result;
    if (!QFileInfo::exists(fileName)) {
        Prompts().Message(QStringLiteral("Textbausteine importieren"),
                          QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(esc(fileName)), QStringLiteral("W"));
        return result;
    }
    StagingSink sink;
    TQVImportRun run;
    bool read = false;
    {
        TQVWaitWindow wait(QStringLiteral("Textbausteindatei lesen"), true);
        // The progress callback returns false once the user cancels the wait window, which tells
        // the reader to stop.
        run.progress = [](qint64 done, qint64 total) {
            Prompts().WaitProgress(int(done), int(total));
            return !Prompts().WaitCancelled();
        };
        // The wait window closes at the end of this block, before ImportRows opens its own.
        read = readRows(fileName, std::move(sqlitePassword), sink, run);
    }
    result.messages = run.messages;
    if (run.cancelled) {
        // A cancelled read shows nothing, and the messages are only passed on.
        result.cancelled = true; // a cancelled password prompt or "Abbrechen": nothing happens
        return result;
    }
    // A failed read shows every message of the reader and stores nothing.
    if (!read) {
        for (const TQVImportMessage &m : run.messages)
            showReaderMessage(m, QStringLiteral("Textbausteine importieren"));
        return result;
    }
    const TQVTextBlockImportResult stored = ImportRows(sink.rows, target);
    TQVTextBlockImportResult out = stored;
    // The result of ImportRows is kept, but its messages are replaced by the reader's.
    out.messages = run.messages;
    return out;
}

TQVTextBlockImportResult TQVTextbausteine::ImportRows(const QList<TQVImportRow> &rows,
                                                      const TQVTextBlockImportTarget &target)
{
    TQVTextBlockImportResult result;
    FbConnection &db = Connection();
    QList<TQVTextbaustein> blocks;
    QList<int> collections;
    // Blocks with an empty text are only counted. The collections the blocks go to are gathered
    // for deleteFirst.
    for (const TQVImportRow &row : rows) {
        const TQVTextbaustein b = importedBlock(row, target);
        if (b.Text.isEmpty()) {
            ++result.emptyTexts;
            continue;
        }
        blocks << b;
        if (!collections.contains(b.SammlungID))
            collections << b.SammlungID;
    }
    bool userCancelled = false;
    try {
        TQVWaitWindow wait(QStringLiteral("Textbausteine übernehmen"), true);
        FbRunWithRetry(db, [&] {
            // The retry may run this work again, so the counts start over on each attempt.
            result.written = 0;
            result.failed = 0;
            // deleteFirst empties every collection the imported blocks go to. With a target
            // collection that is that one collection alone.
            if (target.deleteFirst) {
                for (int c : collections)
                    db.execute(QStringLiteral("DELETE FROM Textbausteine WHERE SammlungID = :SammlungID"),
                               {{QStringLiteral("SammlungID"), c}});
            }
            const int total = int(blocks.size());
            for (int i = 0; i < total; ++i) {
                const TQVTextbaustein &b = blocks.at(i);
                Prompts().WaitText(QStringLiteral("Textbaustein ") + b.Code);
                Prompts().WaitProgress(i, total);
                if (Prompts().WaitCancelled())
                    throw ImportCancelled();
                // a block the database refuses is undone alone; the others go on
                FbTransaction one(db);
                try {
                    writeBlock(db, importTarget(db, b), b, false, true);
                    one.commit();
                    ++result.written;
                } catch (const FbError &e) {
                    // Lock and connection errors leave the loop to the retry and to the handlers
                    // below. Any other refused block is rolled back and counted as failed.
                    if (e.isLockError() || e.isConnectionError())
                        throw;
                    one.rollback();
                    ++result.failed;
                }
            }
        });
        result.ok = true;
    } catch (const ImportCancelled &) {
        // After a cancel the counts are reported as 0, and the message below is shown once the
        // lists are reloaded.
        result.cancelled = true;
        userCancelled = true;
        result.written = 0;
        result.failed = 0;
    } catch (const FbError &e) {
        result.written = 0;
        ShowDataError(e, QStringLiteral("Die Textbausteine konnten nicht übernommen werden."));
    }
    Prompts().Beep();
    // The selection moves to the target collection, which is 0 when the target set none, so the
    // area list then covers all collections. The area and rating filters are reset.
    ASammlungID = target.collection;
    ABereich.clear();
    AWertung = 0;
    try {
        SetSammlungen();
        SetFachbereiche();
    } catch (const FbError &) {
        // the lists follow with the next reload
    }
    if (userCancelled)
        Prompts().Message(QStringLiteral("Textbausteine importieren"),
                          QStringLiteral("Der Import wurde abgebrochen. Es wurden keine Textbausteine übernommen."),
                          QStringLiteral("I"));
    else if (result.ok && result.failed > 0)
        Prompts().Message(QStringLiteral("Textbausteine importieren"),
                          CountText(result.written, QStringLiteral("Textbaustein wurde"),
                                    QStringLiteral("Textbausteine wurden")) +
                              QStringLiteral(" übernommen.<br><br>") +
                              CountText(result.failed, QStringLiteral("Textbaustein konnte"),
                                        QStringLiteral("Textbausteine konnten")) +
                              QStringLiteral(" nicht gespeichert werden."),
                          QStringLiteral("W"));
    return result;
}

TQVTextBlockExportResult TQVTextbausteine::ExportFile(const QString &fileName, const TQVTextBlockFilter &filter)
{
    TQVTextBlockExportResult result;
    // The export's collection also becomes the current selection.
    ASammlungID = filter.collection;
    QList<TQVTextBlockRecord> blocks;
    try {
        // Read errors are shown and returned in result.error. No blocks gives a note and a result
        // that is not ok.
        for (const TQVTextBlockRow &r : Rows(filter))
            blocks << recordOf(r);
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Die Textbausteine konnten nicht gelesen werden."));
        result.error = e.message();
        return result;
    }
    if (blocks.isEmpty()) {
        Prompts().Message(QStringLiteral("Textbausteine exportieren"),
                          QStringLiteral("Es wurden keine Textbausteine für den Export gefunden."), QStringLiteral("I"));
        return result;
    }
    QString file = fileName;
    // The suffix is compared in upper case and chooses the writer. Any suffix not listed below
    // writes an SQLite collection file.
    const QString suffix = QFileInfo(file).suffix().toUpper();
    TQVBusy busy;
    if (suffix == QLatin1String("TBS")) {
        result.ok = WriteTbsFile(file, blocks, &result.error);
        if (!result.ok)
            Prompts().Message(QStringLiteral("Fehler"),
                              QStringLiteral("Die Textbausteindatei konnte nicht gespeichert werden!<br><br>Vermutlich "
                                             "besitzen Sie nicht die erforderlichen Zugriffsrechte.<br><br>Wenden Sie "
                                             "sich an den Administrator."),
                              QStringLiteral("W"), QString(), result.error);
    } else if (suffix == QLatin1String("XLSX") || suffix == QLatin1String("XLS")) {
        // An .xls name is written as .xlsx. For example, "Liste.xls" becomes "Liste.xlsx", and
        // messages show the changed name.
        if (suffix == QLatin1String("XLS"))
            file += u'x';
        result.ok = WriteTextBlocksXlsx(file, blocks, &result.error);
    } else if (suffix == QLatin1String("CSV") || suffix == QLatin1String("TXT")) {
        result.ok = WriteTextBlocksCsv(file, blocks, &result.error);
    } else if (suffix == QLatin1String("DBF")) {
        result.ok = WriteTextBlocksDbf(file, blocks, &result.error, &result.truncated, &result.skipped);
        if (!result.ok)
            Prompts().Box(QStringLiteral("Fehler beim Anlegen der DBF-Datei"), TQVBoxIcon::Warning);
    } else {
        result.ok = WriteTextBlocksSQLite(file, blocks, &result.error);
        if (!result.ok) {
            Prompts().Box(QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung"), TQVBoxIcon::Warning);
            Prompts().Beep();
        }
    }
    // Failures of the spreadsheet and text writers share one message naming the file. The other
    // formats showed their own messages above.
    if (!result.ok && (suffix == QLatin1String("XLSX") || suffix == QLatin1String("XLS") ||
                       suffix == QLatin1String("CSV") || suffix == QLatin1String("TXT")))
        Prompts().Message(QStringLiteral("Textbausteine exportieren"),
                          QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.")
                              .arg(esc(QDir::toNativeSeparators(file))),
                          QStringLiteral("W"), QString(), result.error);
    if (result.ok) {
        // Only the DBF writer sets skipped and truncated. For example, 50 blocks with 2 skipped
        // and 3 truncated give a count of 48 and a warning naming both.
        result.count = int(blocks.size()) - int(result.skipped);
        if (result.skipped > 0 || result.truncated > 0)
            Prompts().Message(QStringLiteral("Textbausteine exportieren"),
                              CountText(result.count, QStringLiteral("Textbaustein wurde"),
                                        QStringLiteral("Textbausteine wurden")) +
                                  QStringLiteral(" gespeichert.") +
                                  (result.truncated > 0
                                       ? QStringLiteral("<br><br>%1 Einträge waren länger als ihr Feld in der "
                                                        "DBF-Datei und wurden gekürzt.")
                                             .arg(result.truncated)
                                       : QString()) +
                                  (result.skipped > 0
                                       ? QStringLiteral("<br><br>%1 Textbausteine konnten nicht gespeichert werden.")
                                             .arg(result.skipped)
                                       : QString()),
                              QStringLiteral("W"));
        Prompts().Beep();
    }
    return result;
}

void TQVTextbausteine::PrintTBListe()
{
    // Without a PrintList callback, nothing happens.
    if (PrintList)
        PrintList();
}
