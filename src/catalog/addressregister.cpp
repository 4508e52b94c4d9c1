/*
 * Builds the two register kinds, writes a register table out as an XML exchange file and reads
 * such a file back into the table. Export walks the table's rows into the file writer, which puts
 * the file in place only on commit. Import first parses the whole file into maps keyed by
 * lowercased element names. It then refreshes the table and saves each entry inside one outer
 * transaction, with a nested transaction per row, matching existing rows through FindId. DeleteAll
 * and JumpToLetter work on the same table, and DeleteAll relies on the kinds being the fixed
 * objects returned by Suppliers() and Publishers().
 */
#include "catalog/addressregister.h"
#include "base/errortexts.h"

#include "base/filewriter.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "firebird/fbvalue.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

using kx::db::FbError;
using kx::db::FbTable;
using kx::db::FbTransaction;

// The kind is a function-local static built on the first call, so every call returns the same
// object, and DeleteAll tells the kinds apart by that address. Each pair maps an XML element name
// to a table field. Most pairs are equal, but the element Telefon fills the field Telefon1 and
// EMail fills Email. Suppliers have 19 pairs, in the file's order.
const TQVAddressRegisterKind &TQVAddressRegisterKind::Suppliers()
{
    static const TQVAddressRegisterKind k{
        QStringLiteral("Lieferanten"),
        QStringLiteral("QVS-Lernmittellieferanten"),
        QStringLiteral("Lieferanten"),
        QStringLiteral("Lieferant"),
        QStringLiteral("Lernmittellieferanten.xml"),
        {{QStringLiteral("ID"), QStringLiteral("ID")},
         {QStringLiteral("Name1"), QStringLiteral("Name1")},
         {QStringLiteral("Name2"), QStringLiteral("Name2")},
         {QStringLiteral("Name3"), QStringLiteral("Name3")},
         {QStringLiteral("Strasse"), QStringLiteral("Strasse")},
         {QStringLiteral("HausNr"), QStringLiteral("HausNr")},
         {QStringLiteral("PLZ"), QStringLiteral("PLZ")},
         {QStringLiteral("Ort"), QStringLiteral("Ort")},
         {QStringLiteral("Telefon"), QStringLiteral("Telefon1")},
         {QStringLiteral("Fax"), QStringLiteral("Fax")},
         {QStringLiteral("EMail"), QStringLiteral("Email")},
         {QStringLiteral("Internet"), QStringLiteral("Internet")},
         {QStringLiteral("Bank"), QStringLiteral("Bank")},
         {QStringLiteral("BLZ"), QStringLiteral("BLZ")},
         {QStringLiteral("KontoNr"), QStringLiteral("KontoNr")},
         {QStringLiteral("IBAN"), QStringLiteral("IBAN")},
         {QStringLiteral("BIC"), QStringLiteral("BIC")},
         {QStringLiteral("KundenNr"), QStringLiteral("KundenNr")},
         {QStringLiteral("Kategorie"), QStringLiteral("Kategorie")}}};
    return k;
}

// Same layout as Suppliers(), with the 11 pairs a publisher has; here every element name matches
// its field name.
const TQVAddressRegisterKind &TQVAddressRegisterKind::Publishers()
{
    static const TQVAddressRegisterKind k{
        QStringLiteral("Verlage"),
        QStringLiteral("QVS-Lernmittelverlage"),
        QStringLiteral("Verlage"),
        QStringLiteral("Verlag"),
        QStringLiteral("Lernmittelverlage.xml"),
        {{QStringLiteral("ID"), QStringLiteral("ID")},
         {QStringLiteral("Name1"), QStringLiteral("Name1")},
         {QStringLiteral("Name2"), QStringLiteral("Name2")},
         {QStringLiteral("Name3"), QStringLiteral("Name3")},
         {QStringLiteral("Strasse"), QStringLiteral("Strasse")},
         {QStringLiteral("PLZ"), QStringLiteral("PLZ")},
         {QStringLiteral("Ort"), QStringLiteral("Ort")},
         {QStringLiteral("Telefon"), QStringLiteral("Telefon")},
         {QStringLiteral("Fax"), QStringLiteral("Fax")},
         {QStringLiteral("EMail"), QStringLiteral("EMail")},
         {QStringLiteral("Internet"), QStringLiteral("Internet")}}};
    return k;
}

bool TQVAddressRegister::ExportXml(FbTable &table, const TQVAddressRegisterKind &kind, const QString &path,
                                   const TQVRegisterFileHeader &header, QString *error)
{
    // The writer writes into its own temporary file and replaces the file at path only when
    // commit() below succeeds, so an early return leaves any earlier file untouched.
    TQVFileWriter file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorText();
        return false;
    }
    QXmlStreamWriter w(&file);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(kind.root);
    w.writeTextElement(QStringLiteral("Programm"), header.program);
    w.writeTextElement(QStringLiteral("Programmversion"), header.version);
    w.writeTextElement(QStringLiteral("Schule"), header.school);
    // The date is written as yyyy-MM-dd followed by a fixed T00:00:00 time part.
    w.writeTextElement(QStringLiteral("Datum"), header.date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00"));
    w.writeStartElement(kind.listElement);
    // An inactive table still yields a complete file with an empty list element. Each row writes
    // every element of the kind in the kind's order, and a field the table lacks gives an empty
    // element rather than a missing one.
    if (table.isActive()) {
        for (int row = 0; row < table.recordCount(); ++row) {
            w.writeStartElement(kind.itemElement);
            for (const auto &[element, field] : kind.elements) {
                const int col = table.fieldIndex(field);
                const QString text = col >= 0 ? kx::db::FbValue(table.cell(row, col)).asString() : QString();
                w.writeTextElement(element, text);
            }
            w.writeEndElement();
        }
        // Leaves the cursor on the first row, as the header promises to callers.
        table.first();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // A stream error also counts as failure. The message then comes from the writer when the
    // writer itself failed, and otherwise from ErrorText for the path.
    if (w.hasError() || !file.commit()) {
        if (error)
            *error = file.failed() ? file.errorText() : TQVFileWriter::ErrorText(path, 0);
        return false;
    }
    return true;
}

// Scans the rows in table order and returns the first whose ID equals id without regard to case,
// so "abc" finds a row holding "ABC". The result is -1 when there is no ID column or no match.
int TQVAddressRegister::FindId(const FbTable &table, const QString &id)
{
    const int col = table.fieldIndex(QStringLiteral("ID"));
    if (col < 0)
        return -1;
    for (int row = 0; row < table.recordCount(); ++row) {
        if (table.cell(row, col).toString().compare(id, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

namespace {

// The text of the current element (mixed content ignored), leaving the reader on its end.
QString elementText(QXmlStreamReader &r)
{
    return r.readElementText(QXmlStreamReader::SkipChildElements);
}

// A value cut to the column's width (a text too long for its column would lose the row).
QVariant fitted(const FbTable &table, const QString &field, const QString &text)
{
    // An empty text becomes a null value, so an element that is empty or missing in the file
    // clears its field on import. Example: a Text column with charLength 5 turns "Schulbuch" into
    // "Schul". Other column types, and columns without a length, get the text unchanged.
    if (text.isEmpty())
        return QVariant();
    const int col = table.fieldIndex(field);
    if (col >= 0) {
        const int len = table.columns().at(col).charLength;
        if (len > 0 && table.columns().at(col).type == kx::db::FbType::Text && text.size() > len)
            return text.left(len);
    }
    return text;
}

} // namespace

TQVRegisterImportResult TQVAddressRegister::ImportXml(kx::db::FbConnection &connection, FbTable &table, const TQVAddressRegisterKind &kind,
                                                      const QString &path,
                                                      const std::function<void(const QString &)> &progress)
{
    TQVRegisterImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = TQVRegisterImportStatus::ReadError;
        result.error = file.errorString();
        return result;
    }
    // Read everything first: a file that is not well-formed changes nothing.
    QList<QHash<QString, QString>> items;
    QXmlStreamReader r(&file);
    // no DTD processing: entities of a DTD are never resolved
    r.setEntityResolver(nullptr);
    bool rootSeen = false;
    // The first start element is the root and must equal kind.root exactly, with case mattering
    // here. Any other root stops the import at once with WrongKind, before any data is read.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isDTD())
            continue;
        if (!r.isStartElement())
            continue;
        if (!rootSeen) {
            rootSeen = true;
            if (r.name() != kind.root) {
                result.status = TQVRegisterImportStatus::WrongKind;
                return result;
            }
            continue;
        }
        // below the root: the list element, other header elements are skipped
        if (r.name().compare(kind.listElement, Qt::CaseInsensitive) != 0) {
            r.skipCurrentElement();
            continue;
        }
        // Each child of the list is one entry, whatever its name, and its children become values
        // keyed by their lowercased names; a repeated name keeps the last text. The inner loops
        // stop at the end tags of the entry and of the list, and the outer loop then goes on after
        // the list.
        while (r.readNextStartElement()) {
            QHash<QString, QString> values;
            while (r.readNextStartElement())
                values.insert(r.name().toString().toLower(), elementText(r));
            items << values;
        }
    }
    // The error check comes before the root check, so a damaged file gives ReadError even when no
    // root was found. A well-formed file without any element gives WrongKind.
    if (r.hasError()) {
        result.status = TQVRegisterImportStatus::ReadError;
        result.error = XmlFailureText(r);
        return result;
    }
    if (!rootSeen) {
        result.status = TQVRegisterImportStatus::WrongKind;
        return result;
    }

    try {
        // the rows as they are now (another workstation may have changed the register)
        table.refresh();
        FbTransaction tx(connection);
        for (const QHash<QString, QString> &values : std::as_const(items)) {
            const QString id = values.value(QStringLiteral("id")).trimmed();
            // progress is called for every entry, including one with an empty short name that is
            // then skipped.
            if (progress)
                progress(id);
            if (id.isEmpty()) {
                ++result.skipped;
                continue;
            }
            // The match is looked up before the row is written. A row found without regard to case
            // is edited and takes the file's spelling; otherwise a new row is appended.
            const int row = FindId(table, id);
            FbTransaction rowTx(connection); // a row that cannot be saved leaves nothing behind
            bool ok = false;
            try {
                if (row >= 0) {
                    table.moveTo(row);
                    table.edit();
                } else {
                    ok = table.append();
                    if (!ok) {
                        ++result.skipped;
                        continue;
                    }
                }
                // Every field of the kind is set, looking the element up by its lowercased name.
                // An element the entry lacks gives an empty text and therefore a null field.
                for (const auto &[element, field] : kind.elements)
                    table.setValue(field, fitted(table, field, values.value(element.toLower())));
                ok = table.post();
            } catch (const FbError &e) {
                if (e.isConnectionError())
                    throw;
                result.error = e.message();
                ok = false;
            }
            // A failed row has its pending edit cancelled and its nested transaction rolled back
            // before the next entry, so the table is not left in edit state.
            if (!ok) {
                if (table.isEditing())
                    table.cancel();
                rowTx.rollback();
                ++result.skipped;
                continue;
            }
            rowTx.commit();
            // The row looked up before saving decides the counter: a row that already existed
            // counts as updated, an appended one as inserted.
            ++(row >= 0 ? result.updated : result.inserted);
        }
        tx.commit();
    } catch (const FbError &e) {
        // A failure reaching here reports WriteError and resets the inserted and updated counts to
        // 0; skipped keeps the count it had reached.
        if (table.isEditing())
            table.cancel();
        result.status = TQVRegisterImportStatus::WriteError;
        result.error = e.message();
        result.inserted = result.updated = 0;
    }
    // The table is read again whatever happened, so it shows the rows as stored. An error of this
    // refresh is dropped and does not change the result.
    try {
        table.refresh();
    } catch (const FbError &) {
    }
    return result;
}

void TQVAddressRegister::DeleteAll(kx::db::FbConnection &connection, FbTable &table, const TQVAddressRegisterKind &kind)
{
    // A pending edit is dropped first, so no edited record stays open on rows the DELETE removes.
    if (table.isEditing())
        table.cancel();
    // the table name comes from the fixed kinds above, never from outside
    const QString name = &kind == &TQVAddressRegisterKind::Suppliers() ? QStringLiteral("Lieferanten")
                                                                        : QStringLiteral("Verlage");
    connection.execute(QStringLiteral("DELETE FROM %1").arg(name));
    table.refresh();
}

bool TQVAddressRegister::JumpToLetter(FbTable &table, QChar letter)
{
    // An inactive table, a null character or a non-printable one give false without moving the
    // cursor. Otherwise the result of locatePrefix on the ID column decides.
    if (!table.isActive() || letter.isNull() || !letter.isPrint())
        return false;
    return table.locatePrefix(QStringLiteral("ID"), QString(letter));
}
