#pragma once
// Where the report runner and its variables get what is not in the report's data set: the
// global pupil and school records with their placeholder texts, the lending parameters, and
// the few database look-ups of the variables (lent copies, supplier address, account balance,
// package fee, the titles of a package).
//
// The objects that own these values register themselves here when they are created (the pupil
// and school records, the lending parameters); until then the variables answer as the records
// would without data: the placeholder routines give back the incoming text, and the lending
// parameters have their default values. The database look-ups run on the school database's
// connection (by default the one the settings store is bound to).

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace kx::db {
class FbConnection;
}
namespace kxreport {
class ReportDataSource;
}
class TQVReportSource;
class TQVKornalis;

// The placeholder texts of a record.
class IReportPlaceholderSource
{
public:
    virtual ~IReportPlaceholderSource();
    // The text of one placeholder of the loaded record; a name the record does not know gives
    // oldText. lineBreak separates the lines of texts of several lines.
    virtual QString GetFieldText(const QString &fieldName, const QString &oldText,
                                 const QString &lineBreak) = 0;
};

// The global pupil record: cleared before every report, loaded from each row of a pupil list.
class IReportPupilRecord : public IReportPlaceholderSource
{
public:
    virtual void Clear() = 0;
    // Fills the record from the current row, field by field where the row has the field
    // (names compared without regard to case).
    virtual void LoadFromDataSet(const kxreport::ReportDataSource &row) = 0;
};

// The fields of the global school record that the variables read directly.
struct TQVReportSchoolFields
{
    QString schulname1, schulname2, strasse, plz, ort;
    QString Schuljahr;
    int Halbjahr = 0;
};

class IReportSchoolRecord : public IReportPlaceholderSource
{
public:
    virtual TQVReportSchoolFields Fields() const = 0;
};

// The lending parameters the variables and the barcode columns read.
struct TQVReportLendingValues
{
    QString LMASchuljahr;   // school year of the coming lending, "2024/2025"
    QDate LMABeginn;        // start of the booking period; invalid: not set
    QDate LMAAnmeldetermin; // deadlines; invalid: not set
    QDate LMAZahlungstermin;
    QDate LMARueckgabetermin;
    bool LMAEntgeltverwaltungAUS = false; // fee management switched off
    int KennungSchule = 0;                // two-digit school code of the barcodes
    int KennungSL = 3;                    // kind digit of pupil barcodes
    int KennungLM = 4;                    // kind digit of copy barcodes
    int Abschreibungssatz = 25;           // depreciation per lending, percent
    int AusleihArt = 0;                   // 0 single lending, 1 package lending
    QString LMKontoInhaber, LMKontoNr, LMKontoBLZ, LMKontoBank, LMKontoIBAN, LMKontoBIC;
    bool LMBemerkungImLeihschein = true;    // copy remark on loan slips
    bool LMAusleihdatumImLeihschein = true; // lending date on loan slips
    QString BezeichnungLeihpreis = QStringLiteral("Ausleihentgelt");
    // The order loaded for an order form.
    QDate Bestelldatum;
    QDate Liefertermin;
    QString LieferantID;
    int BestellscheinNr = 0;
    double BestellungRabatt = 0; // discount in percent
    int LMAHaushaltsjahr = 0;
    QString BestellSchuljahr; // the order's school year; empty: LMASchuljahr

    // The values of a school database that never stored them; the school year is the one of
    // `today`.
    static TQVReportLendingValues Defaults(const QDate &today);
    // The values of the lending parameters (dates on or before 30.12.1899 count as not set).
    static TQVReportLendingValues From(const TQVKornalis &params);
};

// The database look-ups of the variables and the runner. Errors are thrown (kx::db::FbError);
// the variables turn them into an empty text.
class IReportDataServices
{
public:
    virtual ~IReportDataServices();
    // The copies lent to the pupil: "Systematikgruppe (copy number)" joined with ", ", ordered
    // by Systematikgruppe and copy number; empty when none.
    virtual QString LentCopiesText(int pupilID) = 0;
    // The supplier's postal address, empty when there is no such supplier.
    virtual QString GetLieferantAnschrift(const QString &lieferantID) = 0;
    // Bookings of kind "E" minus those of kind "A" up to and including the date; a negative
    // account means all accounts.
    virtual Money GetKontostand(int konto, const QDate &date) = 0;
    // The package's fee at a payment percentage (LPreis unchanged at 100); 0 without package.
    virtual Money GetLMPaketEntgelt(int paket, int prozent) = 0;
    // The titles of a package (the package-title query), ordered by package and kind.
    virtual std::unique_ptr<TQVReportSource> LMPaketTiteldaten(int paket) = 0;
    // The distinct non-empty classes of the pupils, sorted.
    virtual QStringList Klassen() = 0;
};

// The look-ups on a connection (by default the school database's, see below).
class TQVReportDbServices : public IReportDataServices
{
public:
    using ConnectionProvider = std::function<kx::db::FbConnection *()>;
    explicit TQVReportDbServices(ConnectionProvider provider);

    QString LentCopiesText(int pupilID) override;
    QString GetLieferantAnschrift(const QString &lieferantID) override;
    Money GetKontostand(int konto, const QDate &date) override;
    Money GetLMPaketEntgelt(int paket, int prozent) override;
    std::unique_ptr<TQVReportSource> LMPaketTiteldaten(int paket) override;
    QStringList Klassen() override;

    // The statement of the package-title query.
    static QStringList LMPaketTiteldatenSql();
    // The statement of LentCopiesText (parameters :SID and :Status).
    static QStringList LentCopiesSql();

private:
    kx::db::FbConnection &connection() const;
    ConnectionProvider m_provider;
};

class TQVReportSources
{
public:
    // The records are not owned; their owners unregister them (nullptr) before they go.
    static IReportPupilRecord *Pupil();
    static void SetPupil(IReportPupilRecord *pupil);
    static IReportSchoolRecord *School();
    static void SetSchool(IReportSchoolRecord *school);

    // The current lending parameters (the defaults until a provider is registered; the
    // start-up registers the program's LendingParams).
    static TQVReportLendingValues LendingValues();
    static void SetLendingValuesProvider(std::function<TQVReportLendingValues()> provider);
    static bool HasLendingValuesProvider();

    // The database look-ups; by default TQVReportDbServices on Connection().
    static IReportDataServices &Data();
    static void SetData(std::unique_ptr<IReportDataServices> services);

    // The school database's connection (nullptr when none is open). By default the data
    // module's connection, else the one the settings store works on.
    static kx::db::FbConnection *Connection();
    static void SetConnectionProvider(std::function<kx::db::FbConnection *()> provider);

    // Everything back to the defaults (tests, end of the program).
    static void ResetAll();
};
