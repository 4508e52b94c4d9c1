#pragma once
// The merge vocabulary of letters: what each merge field "name@category" yields for the
// current row of the letter preview.
//
//   category "schueler"   the pupil record (CurrentPupil), line break "\n"
//   category "schule"     the school record (SchoolData), line break "\n"
//   category "brief"      the letter data object (LetterData)
//   category "lernmittel" the copy object (CurrentCopy); names compared exactly
//   category "kornalis"   lending parameters, packages, the current row and the school
//                         database; names compared exactly
//   any other             only "Datum" (today)
// The category is compared without regard to case. A name that is not answered keeps the
// field's text; so does a field whose value fails (database error, missing column). Names that
// need the row keep their text while the preview's query is closed.
//
// Some names give tables (package titles, overdue and retired copies), built on the side in a
// text of their own and merged as rich content.

#include "documents/qvbrief.h"
#include "wp/wpfields.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtGui/QTextDocumentFragment>

#include <functional>

class TQVSchueler;
class TQVSchule;
class TQVLernmittelexemplar;
class TQVKornalis;
class TQVLMPakete;
namespace kx::db {
class FbConnection;
}

class TQVMergeFields
{
public:
    // The sources are the program's global objects unless set otherwise.
    TQVMergeFields();

    // The preview's current row (its query's row); nullptr or closed: no row.
    const TQVBrief::Row *row = nullptr;

    TQVSchueler *pupil = nullptr;
    TQVSchule *school = nullptr;
    TQVBrief *letter = nullptr;
    TQVLernmittelexemplar *copy = nullptr;
    TQVKornalis *lending = nullptr;
    TQVLMPakete *packages = nullptr;
    // The school database of the lists and tables (default: the work connection).
    std::function<kx::db::FbConnection *()> connection;
    // Today (replaceable for tests).
    std::function<QDate()> Today;

    // The value of one field: the merge handler of the preview. Never throws; a failing value
    // leaves the value as Keep.
    void FieldValue(const QString &inspname, const QString &oldText, kxwp::MergeValue &value) const;
    // A handler for kxwp::MergeFields.
    kxwp::MergeHandler Handler() const;

    // ---- the parts (they throw kx::db::FbError on database errors)
    // "n." TAB title TAB lending date, one line per lent copy of the pupil (CR LF between).
    QString BuecherlisteMahnungText(int pupilID) const;
    // The pupil's retired copies: title (order number), price, lendings (condition), value.
    QString BuecherlisteErsatzText(int pupilID) const;
    // The sum of the current values of the pupil's retired copies, as money.
    QString ErsatzBetragText(int pupilID) const;

    enum class PaketTabelle
    {
        SE, // six columns, lending price at the percentage, purchase titles marked and shaded
        SP, // five columns: purchase and lending marks
        SK, // three columns
    };
    // The title table of a package; a text instead when the package is below 0 (empty) or
    // has no titles ("Lernmittelpaket n enthält keine Lernmittel.").
    kxwp::MergeValue PaketTabelleValue(PaketTabelle kind, int paket, int percent) const;
    // The overdue lent copies of the pupil (fixed return date passed, or lending date plus the
    // title's lending years passed).
    QTextDocumentFragment MahnungTabelle(int pupilID) const;
    // The pupil's retired copies with purchase price and current value; ni: with the multi-year
    // mark and the acquisition date.
    QTextDocumentFragment ErsatzpflichtTabelle(int pupilID, bool ni) const;

    // ---- the names the data-field dialog offers
    // "schule", "schueler", "zeugnis", "adressbuch", "adresse", "brief".
    static QStringList DataSources();
    static QStringList DataFieldNames(const QString &source);

private:
    QDate today() const;
    kx::db::FbConnection &db() const;
    bool rowOpen() const;
    QVariant rowValue(const QString &name) const; // throws when the row lacks the column
    bool lernmittelValue(const QString &name, QString &out) const;
    void kornalisValue(const QString &name, const QString &oldText, kxwp::MergeValue &value) const;
};
