/*
 * Turns the report templates' variables, written as "Category.Name" or as a bare name, into
 * values. resolve splits the variable at the dot, looks the category up in the category table and
 * the name in that category's table, and runs the entry's function on an Eval. The Eval holds the
 * context fixed by TQVReportVariableContext::Current and the two name parts. Entries read the
 * report's data set, the package-title data set, the lending values, the report state, the school
 * record and the data services. A missing data set, field or service throws VarError, which
 * resolve catches and answers with an empty text. Schule and Schueler names that are not in their
 * tables fall back to the school or pupil record's placeholder text.
 */
#include "reports/reportvariables.h"

#include "base/dateformat.h"
#include "base/lendingvalues.h"
#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/qvprog.h"
#include "reports/engine/reportdatasource.h"
#include "reports/qvreportsource.h"

#include <QtCore/QLocale>

using kxreport::ReportDataSource;
using kxreport::Value;

namespace kxreportvar {

// Formats the amount from its raw scaled value with the engine's German money format. The
// Schueler, TPreis2Z and Lernmitteltitel entries use it for amounts they print as text.
QString MoneyText(Money m)
{
    return kxreport::FormatMoneyGerman(m.raw());
}

// The amount as text through CurrencyToText. KLPreis treats an empty result as "no purchase price"
// and then drops its label.
QString AmountText(Money m)
{
    return CurrencyToText(m);
}

// Turns one field value into printed text. The checks run in order: no value, then Money, then the
// other types by their meta-type id. Any type not listed falls back to QVariant::toString.
QString FieldValueText(const QVariant &v)
{
    // Both an invalid and a null variant give empty text, so a field without a value prints
    // nothing rather than "0" or a date.
    if (!v.isValid() || v.isNull())
        return QString();
    // Money is a custom meta type, so it is tested before the switch on the built-in ids. It is
    // always printed with two decimals.
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(2);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case QMetaType::QDate:
        return DateToText(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A midnight time is read as a pure date and printed like a QDate. Any other time gets a
        // blank and "hh:mm:ss" appended, so 08:15 prints as "... 08:15:00".
        if (dt.time() == QTime(0, 0))
            return DateToText(dt.date());
        return DateToText(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // The 'g' format with 15 significant digits drops trailing zeros, and the German locale
        // gives a decimal comma: 2.5 prints as "2,5" and 3.0 as "3".
        return QLocale(QLocale::German, QLocale::Germany).toString(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        // Byte arrays are decoded as UTF-8 text.
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

} // namespace kxreportvar

using namespace kxreportvar;

namespace {

// The line break placed between the lines of multi-line texts such as Titelangabe and
// Schulstempel.
const QString kCRLF = QStringLiteral("\r\n");

// A value that cannot be computed: the variable prints empty.
struct VarError
{
};

// Reads a field as a whole number. Null gives 0. Money is divided by Money::Scale, and the integer
// division drops the fraction, so 12.99 gives 12.
qint64 VariantInt(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().raw() / Money::Scale;
    // Text is trimmed and then parsed, so " 42 " gives 42. Text that does not parse, such as
    // "abc", gives 0 rather than throwing.
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return v.toLongLong();
}

// Reads a field as Money. Null gives a default Money, and a Money value is taken as it is.
Money VariantMoney(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    switch (v.metaType().id()) {
    // Integer types count as whole currency units: 5 becomes 5.00 through fromUnits.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return Money::fromUnits(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // A double is first written with four decimals and then parsed as plain text, so 0.1 goes
        // in as "0.1000". A parse failure gives a default Money.
        return Money::parsePlain(QString::number(v.toDouble(), 'f', 4)).value_or(Money());
    default: {
        // For other types, the trimmed text is first parsed as a plain number. Only if that fails
        // is the untrimmed text given to Money::parse, and a second failure gives a default Money.
        const QString s = v.toString();
        if (auto m = Money::parsePlain(s.trimmed()))
            return *m;
        return Money::parse(s).value_or(Money());
    }
    }
}

// Reads a field as a date. Date-times keep only their date part, and text goes through TextToDate.
// Numbers and every other type give an invalid QDate.
QDate VariantDate(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QDate();
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::QString:
        return TextToDate(v.toString());
    default:
        return QDate();
    }
}

// One evaluation: the context, the variable's parts and the helpers of the tables.
class Eval
{
public:
    // Keeps the context by reference. resolve builds one Eval per call on its own context, so the
    // Eval never outlives the TQVReportVariables object that owns that context.
    Eval(const TQVReportVariableContext &ctx, QString category, QString name)
        : c(ctx), cat(std::move(category)), nm(std::move(name))
    {
    }

    const TQVReportVariableContext &c;
    // The variable's two parts; incoming() passes them to the context's callback.
    QString cat;
    QString nm;

    // --- data sets ---
    ReportDataSource &data() const
    {
        // Without a report data set, every field-based variable throws and so prints empty.
        if (!c.data)
            throw VarError();
        return *c.data;
    }
    ReportDataSource &titles() const
    {
        // The package-title data set; only the Lernmittelpaket entries that use tft, tnum or
        // tmoney read it.
        if (!c.titles)
            throw VarError();
        return *c.titles;
    }
    static QVariant raw(ReportDataSource &ds, const QString &field)
    {
        // A field the data set lacks throws instead of giving a null value. A template that names
        // a field of another report therefore prints empty, while a present but null field still
        // converts to 0, an empty text or an invalid date.
        if (!ds.hasField(field))
            throw VarError();
        return ds.value(field);
    }

    // field text, whole number, money, date of the report's data set
    QString ft(const QString &f) const { return FieldValueText(raw(data(), f)); }
    // "Name, Vorname  Klasse" of the row
    QString nameVornameKlasse() const
    {
        // Needs all three fields. If any one is missing, VarError makes the whole text empty, not
        // just that part.
        QString s = ft(QStringLiteral("Name"));
        s = JoinTexts(s, ft(QStringLiteral("Vorname")), QStringLiteral(", "));
        return JoinTexts(s, ft(QStringLiteral("Klasse")), QStringLiteral("  "));
    }
    // These go through VariantInt, VariantMoney and VariantDate, so null fields give 0, a default
    // Money or an invalid date. Only a missing field throws.
    qint64 num(const QString &f) const { return VariantInt(raw(data(), f)); }
    Money money(const QString &f) const { return VariantMoney(raw(data(), f)); }
    QDate date(const QString &f) const { return VariantDate(raw(data(), f)); }
    // number text: digits, empty for 0
    QString numberText(const QString &f) const
    {
        // 0 prints empty and 3 prints "3". digits below prints 0 as "0", which is why
        // AnzahlAusleihen and AnzahlBestellung differ on a zero count.
        const qint64 n = num(f);
        return n == 0 ? QString() : QString::number(n);
    }
    QString digits(const QString &f) const { return QString::number(num(f)); }

    // the same of the package-title query
    QString tft(const QString &f) const { return FieldValueText(raw(titles(), f)); }
    // Same conversions as num and money, but on the package-title data set.
    qint64 tnum(const QString &f) const { return VariantInt(raw(titles(), f)); }
    Money tmoney(const QString &f) const { return VariantMoney(raw(titles(), f)); }

    // bracketed when the data set has a true field "MV"
    static QString bracketed(ReportDataSource &ds, const QString &text)
    {
        // The text is wrapped in brackets only when the data set has an MV field that reads true:
        // "123" becomes "(123)". If the field is absent or false, the text is unchanged.
        if (ds.hasField(QStringLiteral("MV")) && ds.value(QStringLiteral("MV")).toBool())
            return QLatin1Char('(') + text + QLatin1Char(')');
        return text;
    }

    // the copy's share of an amount at the row's payment percentage
    Money percentOf(Money amount) const { return amount.mulDiv(num(QStringLiteral("LMA_Zahlbetrag")), 100); }

    // The text the context's callback supplies for this category and name. It is empty when no
    // callback is set. The Schule, Schueler and Buchungstext fallbacks start from it.
    QString incoming() const { return c.incoming ? c.incoming(cat, nm) : QString(); }

    IReportDataServices &services() const
    {
        // If no services are given, every database look-up variable prints empty.
        if (!c.services)
            throw VarError();
        return *c.services;
    }
    // The fee of the row's pupil: the package's at the payment percentage, else LMA_Entgelt.
    Money pupilFee() const
    {
        // Any package number other than 0 asks the services for the package's fee at the row's
        // payment percentage. For example, package 2 at LMA_Zahlbetrag 50 calls
        // GetLMPaketEntgelt(2, 50). Package 0 takes the row's own LMA_Entgelt.
        const qint64 paket = num(QStringLiteral("Lernmittelpaket"));
        if (paket != 0)
            return services().GetLMPaketEntgelt(int(paket), int(num(QStringLiteral("LMA_Zahlbetrag"))));
        return money(QStringLiteral("LMA_Entgelt"));
    }
};

using Fn = Value (*)(const Eval &);
// One variable name with the function that computes it. The only null fn is Lernmittelpaket.ID: it
// stays in the table so that Names lists it, but resolve must answer it before calling FindEntry.
struct Entry
{
    const char *name;
    Fn fn;
};

// Short builders for text, integer and money values, so the table lambdas stay on one line.
Value T(const QString &s)
{
    return Value::text(s);
}

Value I(qint64 n)
{
    return Value::integer(n);
}

Value M(Money m)
{
    return Value::money(m);
}

// "X" texts and the kind of procurement
QString BeschaffungText(const QString &art)
{
    // Maps the kinds A, K and Z to their heading sentences. Any other kind, including an empty
    // one, gives empty text.
    if (art == QLatin1String("A"))
        return QStringLiteral("Die folgenden Lernmittel können ausgeliehen werden:");
    if (art == QLatin1String("K"))
        return QStringLiteral("Die folgenden Lernmittel müssen selbst gekauft werden:");
    if (art == QLatin1String("Z"))
        return QStringLiteral(
            "Zusätzliche Lernmittel oder Verbrauchsmaterial (Anschaffung erst nach Ansage):");
    return QString();
}

bool IsKaufArt(const QString &art)
{
    // K and Z are the two kinds whose headings say the pupils acquire the items themselves; A
    // (lent) is not one of them.
    return art == QLatin1String("K") || art == QLatin1String("Z");
}

// ---------------------------------------------------------------------------------------------
// Category tables

const std::vector<Entry> &SchuelerTable()
{
    // Reads the pupil row of the report's data set. A Schueler name that is not listed here falls
    // back, in resolve, to the pupil record's placeholder text.
    static const std::vector<Entry> t = {
        {"KontoInhaber", [](const Eval &e) { return T(e.ft(QStringLiteral("Kontoinhaber"))); }},
        {"KontoNummer", [](const Eval &e) { return T(e.ft(QStringLiteral("Kontonummer"))); }},
        {"KontoBLZ", [](const Eval &e) { return T(e.ft(QStringLiteral("BLZ"))); }},
        {"KontoBank", [](const Eval &e) { return T(e.ft(QStringLiteral("Bank"))); }},
        {"LMAnmeldung", [](const Eval &e) { return T(e.ft(QStringLiteral("LMA_Anmeldung"))); }},
        {"LMPaket", [](const Eval &e) { return T(e.ft(QStringLiteral("Lernmittelpaket"))); }},
        {"LMZahlung", [](const Eval &e) { return T(e.ft(QStringLiteral("LMA_Zahlbetrag"))); }},
        {"LMEntgelt",
         [](const Eval &e) {
             // Only a positive fee prints. A fee of zero or below leaves the variable empty.
             const Money fee = e.pupilFee();
             return T(fee.isPositive() ? MoneyText(fee) : QString());
         }},
        {"LMKontostand",
         [](const Eval &e) {
             // Only a positive balance prints; a balance of zero or below gives empty text.
             const Money k = e.money(QStringLiteral("Kontostand"));
             return T(k.isPositive() ? MoneyText(k) : QString());
         }},
        {"LMLastschriftbetrag",
         [](const Eval &e) { return T(MoneyText(e.pupilFee() - e.money(QStringLiteral("Kontostand")))); }},
        {"LMAusleihenSchuelerKF",
         [](const Eval &e) { return T(e.services().LentCopiesText(int(e.num(QStringLiteral("ID"))))); }},
    };
    return t;
}

const std::vector<Entry> &SchuleTable()
{
    // These names read the context's lending values. resolve asks the school record for its
    // placeholder text first, but an entry found here is returned instead. Names not listed here
    // print that placeholder text.
    static const std::vector<Entry> t = {
        {"Schulkennung", [](const Eval &e) { return I(e.c.lending.KennungSchule); }},
        {"LMKontoInhaber", [](const Eval &e) { return T(e.c.lending.LMKontoInhaber); }},
        {"LMKontoNummer", [](const Eval &e) { return T(e.c.lending.LMKontoNr); }},
        {"LMKontoBLZ", [](const Eval &e) { return T(e.c.lending.LMKontoBLZ); }},
        {"LMKontoBank", [](const Eval &e) { return T(e.c.lending.LMKontoBank); }},
        {"LMKontoIBAN", [](const Eval &e) { return T(e.c.lending.LMKontoIBAN); }},
        {"LMKontoBIC", [](const Eval &e) { return T(e.c.lending.LMKontoBIC); }},
    };
    return t;
}

const std::vector<Entry> &LernmittelpaketTable()
{
    // Two data sets are mixed here. Entries using tft, tnum or tmoney read the package-title data
    // set, while those using ft, num or money read the report's row. LMLeihpreisE combines both: a
    // title's Verleihpreis of 10.00 at the row's LMA_Zahlbetrag of 50 gives 5.00.
    static const std::vector<Entry> t = {
        // ID is handled before the table (it may leave the name untouched)
        {"ID", nullptr},
        {"NR", [](const Eval &e) { return I(e.tnum(QStringLiteral("NR"))); }},
        {"TID", [](const Eval &e) { return T(Eval::bracketed(e.titles(), e.tft(QStringLiteral("TID")))); }},
        {"TIDS", [](const Eval &e) { return T(e.tft(QStringLiteral("TIDS"))); }},
        {"KZ", [](const Eval &e) { return T(e.ft(QStringLiteral("KZ"))); }},
        {"Kurzbezeichnung", [](const Eval &e) { return T(e.ft(QStringLiteral("KZ"))); }},
        {"Beschreibung", [](const Eval &e) { return T(e.ft(QStringLiteral("KZ"))); }},
        {"Bemerkung", [](const Eval &e) { return T(e.ft(QStringLiteral("Bemerkung"))); }},
        {"LMTitel", [](const Eval &e) { return T(e.tft(QStringLiteral("Titel"))); }},
        {"LMUntertitel", [](const Eval &e) { return T(e.tft(QStringLiteral("Untertitel"))); }},
        {"LMBemerkung", [](const Eval &e) { return T(e.tft(QStringLiteral("Bemerkung"))); }},
        {"LMVerfasser", [](const Eval &e) { return T(e.tft(QStringLiteral("Verfasser"))); }},
        {"LMMedienart", [](const Eval &e) { return T(e.tft(QStringLiteral("Medienart"))); }},
        {"LMSachgruppe", [](const Eval &e) { return T(e.tft(QStringLiteral("Sachgruppe"))); }},
        {"LMSystematik", [](const Eval &e) { return T(e.tft(QStringLiteral("Systematikgruppe"))); }},
        {"LMBestellnummer", [](const Eval &e) { return T(e.tft(QStringLiteral("Bestellnummer"))); }},
        {"LMSignatur", [](const Eval &e) { return T(e.tft(QStringLiteral("Signatur"))); }},
        {"LMAuflage", [](const Eval &e) { return I(e.tnum(QStringLiteral("Auflage"))); }},
        {"LMVerlag", [](const Eval &e) { return T(e.tft(QStringLiteral("VerlagID"))); }},
        {"LMKaufpreis", [](const Eval &e) { return M(e.tmoney(QStringLiteral("Kaufpreis"))); }},
        {"LMLeihpreis", [](const Eval &e) { return M(e.tmoney(QStringLiteral("Verleihpreis"))); }},
        {"LMLeihpreisE",
         [](const Eval &e) { return M(e.percentOf(e.tmoney(QStringLiteral("Verleihpreis")))); }},
        {"LMXKauf",
         [](const Eval &e) {
             // Prints an X for the kinds K and Z, and nothing for A or any unknown kind.
             return T(IsKaufArt(e.tft(QStringLiteral("Beschaffungsart"))) ? QStringLiteral("X") : QString());
         }},
        {"LMXAusleihe",
         [](const Eval &e) {
             // Prints an X only for kind A, which marks the item for lending.
             return T(e.tft(QStringLiteral("Beschaffungsart")) == QLatin1String("A") ? QStringLiteral("X")
                                                                                     : QString());
         }},
        {"LMBeschaffung",
         [](const Eval &e) { return T(BeschaffungText(e.tft(QStringLiteral("Beschaffungsart")))); }},
        {"Kaufpreis", [](const Eval &e) { return M(e.money(QStringLiteral("KPreis"))); }},
        {"Leihpreis", [](const Eval &e) { return M(e.money(QStringLiteral("LPreis"))); }},
        {"Leihpreis50", [](const Eval &e) { return M(e.money(QStringLiteral("LPreis")).mulDiv(50, 100)); }},
        {"Leihpreis80", [](const Eval &e) { return M(e.money(QStringLiteral("LPreis")).mulDiv(80, 100)); }},
        {"KLPreis",
         [](const Eval &e) {
             // The "Kaufpreis " label is added only when AmountText gives a text. The lending fee
             // is then added by JoinTexts, with three blanks and its own "Leihgebühr " label.
             const QString kp = AmountText(e.money(QStringLiteral("KPreis")));
             const QString first = kp.isEmpty() ? QString() : QStringLiteral("Kaufpreis ") + kp;
             return T(JoinTexts(first, AmountText(e.money(QStringLiteral("LPreis"))), QStringLiteral("   "),
                                QStringLiteral("Leihgebühr ")));
         }},
        {"LeihpreisE", [](const Eval &e) { return M(e.percentOf(e.tmoney(QStringLiteral("LPreis")))); }},
        {"LeihpreisE100", [](const Eval &e) { return M(e.tmoney(QStringLiteral("LPreis"))); }},
        {"LeihpreisE80", [](const Eval &e) { return M(e.tmoney(QStringLiteral("LPreis")).mulDiv(80, 100)); }},
        {"LeihpreisE50", [](const Eval &e) { return M(e.tmoney(QStringLiteral("LPreis")).mulDiv(50, 100)); }},
        {"TPreis2Z",
         [](const Eval &e) {
             // Builds two lines. The first is the purchase price. The second is the lending price
             // for kind A, and "---" for any other kind. Both prices are bracketed when MV is
             // true.
             ReportDataSource &ds = e.data();
             QString s = Eval::bracketed(ds, MoneyText(e.money(QStringLiteral("Kaufpreis")))) + kCRLF;
             if (e.ft(QStringLiteral("Beschaffungsart")) == QLatin1String("A"))
                 s += Eval::bracketed(ds, MoneyText(e.money(QStringLiteral("Verleihpreis"))));
             else
                 s += QStringLiteral("---");
             return T(s);
         }},
        {"Beschaffung",
         [](const Eval &e) { return T(BeschaffungText(e.ft(QStringLiteral("Beschaffungsart")))); }},
        {"XKauf",
         [](const Eval &e) {
             return T(IsKaufArt(e.ft(QStringLiteral("Beschaffungsart"))) ? QStringLiteral("X") : QString());
         }},
    };
    return t;
}

// Field text of the field of the same name
#define KX_SAME(n)                                                                                           \
    {                                                                                                        \
        n, [](const Eval &e) { return T(e.ft(QStringLiteral(n))); }                                          \
    }
// Field text of another field
#define KX_FIELD(n, f)                                                                                       \
    {                                                                                                        \
        n, [](const Eval &e) { return T(e.ft(QStringLiteral(f))); }                                          \
    }

const std::vector<Entry> &LernmitteltitelTable()
{
    // Reads one title row. Most names print the text of the field of the same name or of one other
    // field.
    static const std::vector<Entry> t = {
        KX_SAME("ID"),
        KX_SAME("TID"),
        KX_SAME("Titel"),
        KX_SAME("Untertitel"),
        KX_SAME("Bemerkung"),
        KX_SAME("Verfasser"),
        KX_SAME("Medienart"),
        KX_SAME("Sprache"),
        KX_SAME("Sachgruppe"),
        KX_SAME("Fachbereich"),
        KX_SAME("Systematikgruppe"),
        KX_SAME("Signatur"),
        KX_SAME("Auflage"),
        KX_SAME("Erscheinungsort"),
        KX_SAME("Erscheinungsjahr"),
        KX_SAME("Bestellnummer"),
        KX_SAME("Jahrgang_Von"),
        KX_SAME("Jahrgang_Bis"),
        KX_FIELD("Systematik", "Systematikgruppe"),
        KX_FIELD("ISBN", "Bestellnummer"),
        KX_FIELD("Verlag", "VerlagID"),
        KX_FIELD("BeschaffungKZ", "Beschaffungsart"),
        KX_FIELD("Bestand", "ANZ_Bestand"),
        KX_FIELD("BestandL", "ANZ_Ausleihe"),
        KX_FIELD("BestandB", "ANZ_Bestellungen"),
        {"Leihdauer", [](const Eval &e) { return T(e.numberText(QStringLiteral("Leihdauer"))); }},
        {"Beschaffung",
         [](const Eval &e) {
             // A and K are spelled out as words. Any other code, such as Z, prints as it is
             // stored.
             const QString art = e.ft(QStringLiteral("Beschaffungsart"));
             if (art == QLatin1String("A"))
                 return T(QStringLiteral("Ausleihe"));
             if (art == QLatin1String("K"))
                 return T(QStringLiteral("Kauf"));
             return T(art);
         }},
        {"Jahrgang",
         [](const Eval &e) {
             QString s = e.ft(QStringLiteral("Jahrgang_Von"));
             // The years are joined into a range only when Von is numerically below Bis. Von 5
             // with Bis 6 joins both with "-", Von 7 with Bis 7 prints just "7", and a Bis of 0
             // also prints just Von.
             if (e.num(QStringLiteral("Jahrgang_Von")) < e.num(QStringLiteral("Jahrgang_Bis")))
                 s = JoinTexts(s, e.ft(QStringLiteral("Jahrgang_Bis")), QStringLiteral("-"));
             return T(s);
         }},
        {"BestandV",
         [](const Eval &e) {
             // The copies not lent out: stock 30 with 12 lent prints "18". Equal counts print "0",
             // not an empty text.
             return T(QString::number(e.num(QStringLiteral("ANZ_Bestand")) -
                                      e.num(QStringLiteral("ANZ_Ausleihe"))));
         }},
        {"Kaufpreis",
         [](const Eval &e) {
             // MoneyText output, put in brackets when the row's MV field is true.
             return T(Eval::bracketed(e.data(), MoneyText(e.money(QStringLiteral("Kaufpreis")))));
         }},
        {"Zusatzkosten",
         [](const Eval &e) {
             return T(Eval::bracketed(e.data(), MoneyText(e.money(QStringLiteral("Zusatzkosten")))));
         }},
        {"Leihpreis",
         [](const Eval &e) {
             return T(Eval::bracketed(e.data(), MoneyText(e.money(QStringLiteral("Verleihpreis")))));
         }},
        {"Leihpreis50",
         [](const Eval &e) { return T(MoneyText(e.money(QStringLiteral("Verleihpreis")).mulDiv(50, 100))); }},
        {"Leihpreis80",
         [](const Eval &e) { return T(MoneyText(e.money(QStringLiteral("Verleihpreis")).mulDiv(80, 100))); }},
        {"PreisKL",
         [](const Eval &e) {
             // The purchase price always prints. The lending fee is appended, after four blanks,
             // only for kind A.
             QString s = QStringLiteral("Kaufpreis ") + MoneyText(e.money(QStringLiteral("Kaufpreis")));
             if (e.ft(QStringLiteral("Beschaffungsart")) == QLatin1String("A"))
                 s += QStringLiteral("    Leihgebühr ") + MoneyText(e.money(QStringLiteral("Verleihpreis")));
             return T(s);
         }},
        {"ANZVorbestellungen", [](const Eval &e) { return I(e.num(QStringLiteral("ANZVorbestellungen"))); }},
        {"Titelangabe",
         [](const Eval &e) {
             // Builds the title block. Subtitle, series, author and publisher each go on a new
             // line. The year follows on the same line after two blanks, and the order number
             // after " - ".
             QString s = e.ft(QStringLiteral("Titel"));
             s = JoinTexts(s, e.ft(QStringLiteral("Untertitel")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("Reihe")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("Verfasser")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("VerlagID")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("Erscheinungsjahr")), QStringLiteral("  "));
             s = JoinTexts(s, e.ft(QStringLiteral("Bestellnummer")), QStringLiteral(" - "));
             return T(s);
         }},
    };
    return t;
}

// The lending duration "1  Jahr" / "2  Jahre" (CountText with the words' own blank)
QString LeihdauerText(qint64 jahre)
{
    return CountText(jahre, QStringLiteral(" Jahr"), QStringLiteral(" Jahre"));
}

const std::vector<Entry> &LernmittelTable()
{
    // Reads one copy row. Most amounts come in pairs: the plain name gives a Money value, and the
    // name with "_S" gives AmountText's text.
    static const std::vector<Entry> t = {
        KX_SAME("ID"),
        {"TID", [](const Eval &e) { return T(Eval::bracketed(e.data(), e.ft(QStringLiteral("TID")))); }},
        KX_SAME("TitelID"),
        KX_SAME("Titel"),
        KX_SAME("Verfasser"),
        KX_SAME("BenutzerID"),
        KX_FIELD("SchuelerID", "BenutzerID"),
        KX_SAME("SID"),
        KX_SAME("LMNr"),
        KX_FIELD("SchuelerName", "Name"),
        KX_FIELD("SchuelerVorname", "Vorname"),
        KX_FIELD("SchuelerKlasse", "Klasse"),
        KX_SAME("Medienart"),
        KX_FIELD("Systematik", "Systematikgruppe"),
        KX_SAME("Systematikgruppe"),
        KX_SAME("Beschaffungsart"),
        KX_FIELD("Verlag", "VerlagID"),
        KX_FIELD("ISBN", "Bestellnummer"),
        KX_SAME("SNR1"),
        KX_SAME("SNR2"),
        {"Auflage", [](const Eval &e) { return T(e.numberText(QStringLiteral("Auflage"))); }},
        {"AuflageText",
         [](const Eval &e) {
             // An edition below 1 prints empty; 3 prints "3. Aufl.".
             const qint64 a = e.num(QStringLiteral("Auflage"));
             return T(a < 1 ? QString() : QString::number(a) + QStringLiteral(". Aufl."));
         }},
        KX_SAME("Bestellnummer"),
        KX_SAME("BestellscheinNr"),
        {"ZugangDatum", [](const Eval &e) { return T(DateToText(e.date(QStringLiteral("Zugangsdatum")))); }},
        {"AbgangDatum", [](const Eval &e) { return T(DateToText(e.date(QStringLiteral("Abgangsdatum")))); }},
        {"ZugangJahr",
         [](const Eval &e) {
             return T(DateToText(e.date(QStringLiteral("Zugangsdatum")), QStringLiteral("yyyy")));
         }},
        {"ZugangMonat",
         [](const Eval &e) {
             return T(DateToText(e.date(QStringLiteral("Zugangsdatum")), QStringLiteral("mm")));
         }},
        {"Ausleihdatum", [](const Eval &e) { return T(DateToText(e.date(QStringLiteral("Ausleihdatum")))); }},
        {"AnzahlAusleihen", [](const Eval &e) { return T(e.numberText(QStringLiteral("ANZ_Ausleihen"))); }},
        {"AnzahlBestellung", [](const Eval &e) { return T(e.digits(QStringLiteral("ANZ_Bestellungen"))); }},
        KX_SAME("Zustand"),
        KX_SAME("Status"),
        KX_FIELD("Standort", "StandortID"),
        KX_FIELD("Lieferant", "LieferantID"),
        {"Preis", [](const Eval &e) { return M(e.money(QStringLiteral("Preis"))); }},
        {"Preis_S", [](const Eval &e) { return T(AmountText(e.money(QStringLiteral("Preis")))); }},
        KX_SAME("Jahrgang_Von"),
        KX_SAME("Jahrgang_Bis"),
        {"Kaufpreis", [](const Eval &e) { return M(e.money(QStringLiteral("Kaufpreis"))); }},
        {"Kaufpreis_S", [](const Eval &e) { return T(AmountText(e.money(QStringLiteral("Kaufpreis")))); }},
        {"Zusatzkosten", [](const Eval &e) { return M(e.money(QStringLiteral("Zusatzkosten"))); }},
        {"Zusatzkosten_S",
         [](const Eval &e) { return T(AmountText(e.money(QStringLiteral("Zusatzkosten")))); }},
        {"Leihpreis", [](const Eval &e) { return M(e.money(QStringLiteral("Verleihpreis"))); }},
        {"Leihpreis_S", [](const Eval &e) { return T(AmountText(e.money(QStringLiteral("Verleihpreis")))); }},
        {"LeihpreisE", [](const Eval &e) { return M(e.money(QStringLiteral("Leihpreis"))); }},
        {"LeihpreisE_S", [](const Eval &e) { return T(AmountText(e.money(QStringLiteral("Leihpreis")))); }},
        {"Gesamtpreis", [](const Eval &e) { return M(e.money(QStringLiteral("Gesamtpreis"))); }},
        {"Gesamtpreis_S",
         [](const Eval &e) { return T(AmountText(e.money(QStringLiteral("Gesamtpreis")))); }},
        {"Zeitwert",
         [](const Eval &e) {
             // GetZeitwert works from the copy's lending count, its purchase price and the lending
             // values' depreciation rate, which is 25 by default. Zeitwert_S gives the same amount
             // as text.
             return M(GetZeitwert(int(e.num(QStringLiteral("ANZ_Ausleihen"))),
                                  e.money(QStringLiteral("Kaufpreis")), e.c.lending.Abschreibungssatz));
         }},
        {"Zeitwert_S",
         [](const Eval &e) {
             return T(AmountText(GetZeitwert(int(e.num(QStringLiteral("ANZ_Ausleihen"))),
                                             e.money(QStringLiteral("Kaufpreis")),
                                             e.c.lending.Abschreibungssatz)));
         }},
        {"L0", [](const Eval &e) { return I(e.num(QStringLiteral("L0"))); }},
        {"L1", [](const Eval &e) { return I(e.num(QStringLiteral("L1"))); }},
        {"L2", [](const Eval &e) { return I(e.num(QStringLiteral("L2"))); }},
        {"L3", [](const Eval &e) { return I(e.num(QStringLiteral("L3"))); }},
        {"Anzahl", [](const Eval &e) { return I(e.num(QStringLiteral("Anzahl"))); }},
        {"V", [](const Eval &e) { return I(e.num(QStringLiteral("V"))); }},
        {"L", [](const Eval &e) { return I(e.num(QStringLiteral("L"))); }},
        {"B", [](const Eval &e) { return I(e.num(QStringLiteral("ANZ_Bestellungen"))); }},
        KX_SAME("Bemerkung"),
        {"Titelangabe",
         [](const Eval &e) {
             // Title and subtitle go on separate lines. The series numbers follow on the subtitle
             // line after " - ". Publisher and order number form a line of their own.
             QString s = e.ft(QStringLiteral("Titel"));
             s = JoinTexts(s, e.ft(QStringLiteral("Untertitel")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("SNR1")), QStringLiteral(" - "));
             s = JoinTexts(s, e.ft(QStringLiteral("SNR2")), QStringLiteral(" - "));
             s = JoinTexts(s, e.ft(QStringLiteral("VerlagID")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("Bestellnummer")), QStringLiteral("  "));
             return T(s);
         }},
        {"TitelangabeImLeihschein",
         [](const Eval &e) {
             // The loan-slip text. The remark line is added only when LMBemerkungImLeihschein is
             // set. The lending-date part is added only when LMAusleihdatumImLeihschein is set.
             QString s = e.ft(QStringLiteral("Titel"));
             s = JoinTexts(s, e.ft(QStringLiteral("SNR1")), QStringLiteral(" - "));
             s = JoinTexts(s, e.ft(QStringLiteral("VerlagID")), kCRLF);
             s = JoinTexts(s, e.ft(QStringLiteral("Bestellnummer")), QStringLiteral("  "));
             if (e.c.lending.LMBemerkungImLeihschein)
                 s = JoinTexts(s, e.ft(QStringLiteral("Bemerkung")), kCRLF);
             if (e.c.lending.LMAusleihdatumImLeihschein) {
                 s = JoinTexts(s, e.ft(QStringLiteral("Ausleihdatum")), kCRLF, QStringLiteral("Ausleihe: "));
                 // GRDatum is read only inside this branch. A data set without that field
                 // therefore still prints the text while the date switch is off.
                 if (!IsDateSet(e.date(QStringLiteral("GRDatum")))) {
                     const qint64 dauer = e.num(QStringLiteral("Leihdauer"));
                     // If no return date is set, a positive duration is appended, e.g. Leihdauer 2
                     // gives "    (Leihdauer: 2  Jahre)". A duration of 0 appends nothing.
                     if (dauer > 0)
                         s += QStringLiteral("    (Leihdauer: ") + LeihdauerText(dauer) + QLatin1Char(')');
                 } else {
                     s = JoinTexts(s, e.ft(QStringLiteral("GRDatum")), QStringLiteral("     "),
                                   QStringLiteral("Rückgabe: "));
                 }
             }
             return T(s);
         }},
        {"Leihdauer",
         [](const Eval &e) {
             // Same rule as in TitelangabeImLeihschein. A set return date prints as field text.
             // Otherwise the duration in years is printed, or nothing when it is not positive.
             if (!IsDateSet(e.date(QStringLiteral("GRDatum")))) {
                 const qint64 dauer = e.num(QStringLiteral("Leihdauer"));
                 return T(dauer > 0 ? LeihdauerText(dauer) : QString());
             }
             return T(e.ft(QStringLiteral("GRDatum")));
         }},
        {"TitelAusleiheNachSchuelern",
         [](const Eval &e) {
             // Title lists grouped by pupil start with the title number in brackets, e.g. "[17]",
             // followed by the title and its identifiers separated by two blanks.
             QString s = QLatin1Char('[') + e.ft(QStringLiteral("TitelID")) + QLatin1Char(']');
             s = JoinTexts(s, e.ft(QStringLiteral("Titel")), QStringLiteral("  "));
             s = JoinTexts(s, e.ft(QStringLiteral("SNR1")), QStringLiteral("  "));
             s = JoinTexts(s, e.ft(QStringLiteral("Bestellnummer")), QStringLiteral("  "));
             return T(s);
         }},
        {"TitelAusleiheNachTiteln",
         [](const Eval &e) {
             // Pupil lists under a title: name, first name and class, then the copy's series
             // number.
             QString s = e.nameVornameKlasse();
             s = JoinTexts(s, e.ft(QStringLiteral("SNR1")), QStringLiteral("  "));
             return T(s);
         }},
    };
    return t;
}

// The lending fee account of the school (names shared by three categories)
#define KX_KONTO(n, member)                                                                                  \
    {                                                                                                        \
        n, [](const Eval &e) { return T(e.c.lending.member); }                                               \
    }

Value DateValue(const QDate &d)
{
    // A date that is not set prints as empty text. A set date is passed on as a date value, so the
    // template does the formatting.
    return IsDateSet(d) ? Value::date(d) : Value::text(QString());
}

const std::vector<Entry> &LernmittelausleiheTable()
{
    // Lending bookings of the data set, together with the lending values' dates and fee account.
    static const std::vector<Entry> t = {
        {"Schuljahr", [](const Eval &e) { return T(e.c.lending.LMASchuljahr); }},
        {"Anmeldetermin", [](const Eval &e) { return DateValue(e.c.lending.LMAAnmeldetermin); }},
        {"Zahlungstermin", [](const Eval &e) { return DateValue(e.c.lending.LMAZahlungstermin); }},
        {"Rueckgabetermin", [](const Eval &e) { return DateValue(e.c.lending.LMARueckgabetermin); }},
        KX_KONTO("KontoInhaber", LMKontoInhaber),
        KX_KONTO("KontoNr", LMKontoNr),
        KX_KONTO("KontoBLZ", LMKontoBLZ),
        KX_KONTO("KontoBank", LMKontoBank),
        KX_KONTO("KontoIBAN", LMKontoIBAN),
        KX_KONTO("KontoBIC", LMKontoBIC),
        KX_FIELD("VorgangKZ", "Vorgang"),
        {"Vorgang",
         [](const Eval &e) {
             // A and R are spelled out as words; any other code prints empty. VorgangKZ above
             // gives the raw code.
             const QString v = e.ft(QStringLiteral("Vorgang"));
             if (v == QLatin1String("A"))
                 return T(QStringLiteral("Ausleihen"));
             if (v == QLatin1String("R"))
                 return T(QStringLiteral("Rückgaben"));
             return T(QString());
         }},
        {"Datum", [](const Eval &e) { return T(DateToText(e.date(QStringLiteral("Datum")))); }},
        {"LMNummer", [](const Eval &e) { return T(e.digits(QStringLiteral("ExemplarID"))); }},
        {"Schueler",
         [](const Eval &e) {
             return T(e.nameVornameKlasse());
         }},
        {"SchuelerNameAnschrift",
         [](const Eval &e) {
             // Only a carriage return, not CR LF, separates the name line from the address. The
             // address reads postcode, blank, town, then " • " and the street.
             QString s = e.nameVornameKlasse();
             s = JoinTexts(s, e.ft(QStringLiteral("PLZ")), QStringLiteral("\r"));
             s = JoinTexts(s, e.ft(QStringLiteral("Ort")), QStringLiteral(" "));
             s = JoinTexts(s, e.ft(QStringLiteral("Strasse")), QStringLiteral(" • "));
             return T(s);
         }},
        {"SID", [](const Eval &e) { return T(e.numberText(QStringLiteral("BenutzerID"))); }},
        {"TID", [](const Eval &e) { return T(e.digits(QStringLiteral("TitelID"))); }},
        KX_SAME("Titel"),
        KX_FIELD("Systematik", "Systematikgruppe"),
    };
    return t;
}

// The names Vorbestellung and Rechnung share; `rechnung` selects the invoice's rules.
template <bool rechnung> const std::vector<Entry> &VorbestellungTable()
{
    // Built once for each instantiation by a lambda that runs immediately. Both instantiations
    // share the base names. Vorbestellung adds Zahlung as text, and Rechnung adds Zahlung as an
    // integer plus the invoice names.
    static const std::vector<Entry> t = [] {
        std::vector<Entry> v = {
            KX_SAME("SID"),
            KX_SAME("SNR"),
            KX_SAME("Name"),
            KX_SAME("Vorname"),
            KX_SAME("Klasse"),
            KX_SAME("Titel"),
            {"TID", [](const Eval &e) { return I(e.num(QStringLiteral("TID"))); }},
            KX_FIELD("Systematik", "Systematikgruppe"),
            {"Verleihpreis", [](const Eval &e) { return M(e.money(QStringLiteral("Verleihpreis"))); }},
            {"Leihgebuehr", [](const Eval &e) { return M(e.money(QStringLiteral("Leihgebuehr"))); }},
        };
        if (!rechnung) {
            v.push_back({"Zahlung", [](const Eval &e) {
                             // 100 percent prints nothing and 50 prints "Z50%". The loan slip
                             // writes "Z: 50%" instead.
                             const qint64 p = e.num(QStringLiteral("LMA_Zahlbetrag"));
                             return T(p == 100 ? QString() : QStringLiteral("Z%1%").arg(p));
                         }});
            return v;
        }
        // Appended after the shared names, so Names lists them in this order.
        const std::vector<Entry> extra = {
            {"Zahlung", [](const Eval &e) { return I(e.num(QStringLiteral("LMA_Zahlbetrag"))); }},
            {"Rechnungsdatum",
             [](const Eval &e) { return T(DateToText(e.c.today, QStringLiteral("d.m.yyyy"))); }},
            {"Zahlungstermin",
             [](const Eval &e) {
                 return T(DateToText(e.c.lending.LMAZahlungstermin, QStringLiteral("d.m.yyyy")));
             }},
            KX_KONTO("KontoInhaber", LMKontoInhaber),
            KX_KONTO("KontoNr", LMKontoNr),
            KX_KONTO("KontoBLZ", LMKontoBLZ),
            KX_KONTO("KontoBank", LMKontoBank),
            KX_KONTO("KontoIBAN", LMKontoIBAN),
            KX_KONTO("KontoBIC", LMKontoBIC),
            {"LMPaket", [](const Eval &e) { return I(e.num(QStringLiteral("Lernmittelpaket"))); }},
            {"LMPaketLeihpreis",
             [](const Eval &e) {
                 // Asks for the package fee at the row's payment percentage. According to the
                 // services' contract, package 0 gives 0.
                 return M(e.services().GetLMPaketEntgelt(int(e.num(QStringLiteral("Lernmittelpaket"))),
                                                         int(e.num(QStringLiteral("LMA_Zahlbetrag")))));
             }},
        };
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    }();
    return t;
}

const std::vector<Entry> &LernmittelbestellungTable()
{
    // The order values are loaded into the lending values; none of these names read the data set.
    static const std::vector<Entry> t = {
        {"NachlassProzent", [](const Eval &e) { return Value::real(e.c.lending.BestellungRabatt); }},
        {"Bestelldatum",
         [](const Eval &e) { return T(DateToText(e.c.lending.Bestelldatum, QStringLiteral("d.m.yyyy"))); }},
        {"Liefertermin",
         [](const Eval &e) { return T(DateToText(e.c.lending.Liefertermin, QStringLiteral("d.m.yyyy"))); }},
        {"Haushaltsjahr", [](const Eval &e) { return I(e.c.lending.LMAHaushaltsjahr); }},
        // the school year of the order being printed (the lending year is never changed by it)
        {"Schuljahr",
         [](const Eval &e) {
             return T(e.c.lending.BestellSchuljahr.isEmpty() ? e.c.lending.LMASchuljahr
                                                             : e.c.lending.BestellSchuljahr);
         }},
        {"BestellscheinNr", [](const Eval &e) { return T(QString::number(e.c.lending.BestellscheinNr)); }},
        {"LieferantAnschrift",
         [](const Eval &e) { return T(e.services().GetLieferantAnschrift(e.c.lending.LieferantID)); }},
    };
    return t;
}

const std::vector<Entry> &LeihscheinTable()
{
    // The loan-slip names. The dates come from the context's today and from the lending values'
    // return deadline.
    static const std::vector<Entry> t = {
        {"Schuljahr", [](const Eval &e) { return T(e.c.lending.LMASchuljahr); }},
        {"Datum", [](const Eval &e) { return T(DateToText(e.c.today, QStringLiteral("dd.mm.yyyy"))); }},
        {"Rueckgabe",
         [](const Eval &e) {
             // Prints the return deadline with the "mmmm yyyy" format; Rueckgabedatum below prints
             // it in full.
             return T(DateToText(e.c.lending.LMARueckgabetermin, QStringLiteral("mmmm yyyy")));
         }},
        {"Rueckgabedatum",
         [](const Eval &e) {
             return T(DateToText(e.c.lending.LMARueckgabetermin, QStringLiteral("dd.mm.yyyy")));
         }},
        KX_FIELD("SchuelerID", "BenutzerID"),
        KX_FIELD("SchuelerName", "Name"),
        KX_FIELD("SchuelerVorname", "Vorname"),
        KX_FIELD("SchuelerKlasse", "Klasse"),
        KX_FIELD("SchuelerLMPaket", "Lernmittelpaket"),
        {"SchuelerZahlung",
         [](const Eval &e) {
             // 100 percent prints nothing; 50 prints "Z: 50%".
             const qint64 p = e.num(QStringLiteral("LMA_Zahlbetrag"));
             return T(p == 100 ? QString() : QStringLiteral("Z: %1%").arg(p));
         }},
        {"LMLeihpreis", [](const Eval &) { return I(3); }},
        {"LeihpreisLMPaket",
         [](const Eval &e) {
             // With fee management switched off, the fee is always zero and no field is read.
             if (e.c.lending.LMAEntgeltverwaltungAUS)
                 return M(Money());
             // A package number below 1 takes the row's LMA_Entgelt. A positive number asks the
             // services for the package fee at the payment percentage.
             const qint64 paket = e.num(QStringLiteral("Lernmittelpaket"));
             if (paket < 1)
                 return M(e.money(QStringLiteral("LMA_Entgelt")));
             return M(
                 e.services().GetLMPaketEntgelt(int(paket), int(e.num(QStringLiteral("LMA_Zahlbetrag")))));
         }},
        {"Schulstempel",
         [](const Eval &e) {
             // Without a school record, the default fields are used and every part of the stamp is
             // empty.
             const TQVReportSchoolFields f = e.c.school ? e.c.school->Fields() : TQVReportSchoolFields();
             QString s = f.schulname1;
             s = JoinTexts(s, f.schulname2, kCRLF);
             s = JoinTexts(s, f.strasse, kCRLF);
             // postcode and town on one line; no line of a lone blank when both are missing
             s = JoinTexts(s, QString(f.plz + QLatin1Char(' ') + f.ort).trimmed(), kCRLF);
             return T(s);
         }},
    };
    return t;
}

const std::vector<Entry> &BuchungTable()
{
    // The booking rows of the account reports.
    static const std::vector<Entry> t = {
        {"Buchungsdatum",
         [](const Eval &e) {
             // Day and month only; BuchungsdatumL adds the year.
             return T(DateToText(e.date(QStringLiteral("Datum")), QStringLiteral("dd.mm.")));
         }},
        {"BuchungsdatumL",
         [](const Eval &e) {
             return T(DateToText(e.date(QStringLiteral("Datum")), QStringLiteral("dd.mm.yyyy")));
         }},
        KX_SAME("Konto"),
        {"KontoBezeichnung",
         [](const Eval &e) {
             // Account 0 prints "[0] Bargeld", account 1 prints "[1] Bankkonto", and account 5
             // prints "[5] Konto 5".
             const qint64 k = e.num(QStringLiteral("Konto"));
             QString s = QLatin1Char('[') + QString::number(k);
             if (k == 0)
                 s += QStringLiteral("] Bargeld");
             else if (k == 1)
                 s += QStringLiteral("] Bankkonto");
             else
                 s += QStringLiteral("] Konto ") + QString::number(k);
             return T(s);
         }},
        KX_SAME("Kategorie"),
        KX_SAME("Art"),
        {"ArtPM",
         [](const Eval &e) {
             // Only kind E prints "+". Every other kind, including A and an empty kind, prints
             // "-".
             return T(e.ft(QStringLiteral("Art")) == QLatin1String("E") ? QStringLiteral("+")
                                                                        : QStringLiteral("-"));
         }},
        {"Betrag", [](const Eval &e) { return M(e.money(QStringLiteral("Betrag"))); }},
        {"SummeKategorie", [](const Eval &e) { return M(e.money(QStringLiteral("SummeKategorie"))); }},
        {"Buchungstext",
         [](const Eval &e) {
             // Starts from the incoming text, followed by the booking text after "* ", the person
             // after ", ", and the voucher number after ", BNr: ".
             QString s = JoinTexts(e.incoming(), e.ft(QStringLiteral("Buchungstext")), QStringLiteral("* "));
             s = JoinTexts(s, e.ft(QStringLiteral("Person")), QStringLiteral(", "));
             s = JoinTexts(s, e.ft(QStringLiteral("Belegnummer")), QStringLiteral(", BNr: "));
             return T(s);
         }},
        {"KontostandA",
         [](const Eval &e) {
             // The opening balance is the balance up to the day before AuswahlDatumVon, so a start
             // on the first of a month takes the last day of the month before. A start that is not
             // set is passed on as an invalid date.
             const QDate von = e.c.state.AuswahlDatumVon;
             return M(e.services().GetKontostand(int(e.num(QStringLiteral("Konto"))),
                                                 von.isValid() ? von.addDays(-1) : QDate()));
         }},
        {"PID", [](const Eval &e) { return I(e.num(QStringLiteral("BenutzerID"))); }},
        {"SID", [](const Eval &e) { return I(e.num(QStringLiteral("BenutzerID"))); }},
        KX_SAME("Name"),
        KX_SAME("Vorname"),
        KX_SAME("Klasse"),
    };
    return t;
}

const std::vector<Entry> &AuswahlTable()
{
    // Reads the report state and the school record. Stufe is always 0 and Schulform is always
    // empty.
    static const std::vector<Entry> t = {
        {"Titel", [](const Eval &e) { return T(e.c.state.AuswahlTitel); }},
        {"Klasse", [](const Eval &e) { return T(e.c.state.AuswahlKlasse); }},
        {"Stufe", [](const Eval &) { return I(0); }},
        {"Schulform", [](const Eval &) { return T(QString()); }},
        {"Schuljahr",
         [](const Eval &e) { return T(e.c.school ? e.c.school->Fields().Schuljahr : QString()); }},
        {"Halbjahr", [](const Eval &e) { return I(e.c.school ? e.c.school->Fields().Halbjahr : 0); }},
    };
    return t;
}

#undef KX_SAME
#undef KX_FIELD
#undef KX_KONTO

// Stores a function rather than the table itself, so each table is built only the first time its
// category is used.
struct Category
{
    const char *name;
    const std::vector<Entry> &(*table)();
};

const std::vector<Category> &CategoryTable()
{
    // resolve and Categories walk these entries in this order. Category names are compared with
    // case.
    static const std::vector<Category> t = {
        {"Schueler", &SchuelerTable},
        {"Schule", &SchuleTable},
        {"Lernmittelpaket", &LernmittelpaketTable},
        {"Lernmitteltitel", &LernmitteltitelTable},
        {"Lernmittel", &LernmittelTable},
        {"Lernmittelausleihe", &LernmittelausleiheTable},
        {"Vorbestellung", &VorbestellungTable<false>},
        {"Rechnung", &VorbestellungTable<true>},
        {"Lernmittelbestellung", &LernmittelbestellungTable},
        {"Leihschein", &LeihscheinTable},
        {"Buchung", &BuchungTable},
        {"Auswahl", &AuswahlTable},
    };
    return t;
}

// A linear, case-insensitive search. The first entry with the name wins, and an unknown name gives
// nullptr.
const Entry *FindEntry(const std::vector<Entry> &table, const QString &name)
{
    for (const Entry &e : table) {
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TQVReportVariableContext TQVReportVariableContext::Current()
{
    // Takes a snapshot. The lending values, the report state and today are copied at this moment,
    // so later changes do not reach the variables object built from it. The pupil, school and
    // services are pointers that this object does not own.
    TQVReportVariableContext c;
    c.pupil = TQVReportSources::Pupil();
    c.school = TQVReportSources::School();
    c.services = &TQVReportSources::Data();
    c.lending = TQVReportSources::LendingValues();
    c.state = ReportState();
    // Without a program environment, PName and PVersion print empty.
    if (ProgEnv) {
        c.pName = ProgEnv->PName;
        c.pVersion = ProgEnv->PVersion;
    }
    c.today = QDate::currentDate();
    return c;
}

TQVReportVariables::TQVReportVariables(TQVReportVariableContext context) : m_ctx(std::move(context)) {}

// Resolves one template variable. The answer is a value, an empty text for a known category, or
// nothing for a name nobody knows.
std::optional<Value> TQVReportVariables::resolve(const QString &variable) const
{
    const QString category = GetToken(variable, QLatin1Char('.'), 1);
    const QString name = GetToken(variable, QLatin1Char('.'), 2);
    // Built outside the try, because building it only copies the names and keeps a reference.
    const Eval e(m_ctx, category, name);
    try {
        for (const Category &cat : CategoryTable()) {
            // Unlike names, categories must match with case: "schule.Name" matches no category and
            // falls through to the bare names.
            if (category != QLatin1String(cat.name))
                continue;
            const std::vector<Entry> &table = cat.table();
            // The school record's placeholder text is worked out first, with "\n" as line break. A
            // table entry, if there is one, is still returned instead of it.
            if (category == QLatin1String("Schule")) {
                QString text = e.incoming();
                if (m_ctx.school)
                    text = m_ctx.school->GetFieldText(name, text, QStringLiteral("\n"));
                if (const Entry *entry = FindEntry(table, name))
                    return entry->fn(e);
                return T(text);
            }
            // A package number field is preferred over Lernmittelpaket. With neither field
            // present, the variable is left unresolved, unlike the other names of the category.
            if (category == QLatin1String("Lernmittelpaket") &&
                name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
                ReportDataSource &ds = e.data();
                if (ds.hasField(QStringLiteral("LMPaket")))
                    return I(e.num(QStringLiteral("LMPaket")));
                if (ds.hasField(QStringLiteral("Lernmittelpaket")))
                    return I(e.num(QStringLiteral("Lernmittelpaket")));
                return std::nullopt;
            }
            if (const Entry *entry = FindEntry(table, name))
                return entry->fn(e);
            // An unknown pupil name asks the pupil record, which returns the incoming text for
            // names it does not know. Without a record, the incoming text is used directly.
            if (category == QLatin1String("Schueler")) {
                const QString old = e.incoming();
                return T(m_ctx.pupil ? m_ctx.pupil->GetFieldText(name, old, QStringLiteral("\n")) : old);
            }
            // A known category with an unknown name prints empty rather than staying unresolved.
            return T(QString());
        }
        // no category: the bare names, compared as a whole
        if (variable.compare(QLatin1String("Datum"), Qt::CaseInsensitive) == 0)
            return T(DateToText(m_ctx.today, QStringLiteral("dd.mm.yyyy")));
        if (variable.compare(QLatin1String("Jahr"), Qt::CaseInsensitive) == 0)
            return T(DateToText(m_ctx.today, QStringLiteral("yyyy")));
        if (variable.compare(QLatin1String("Monat"), Qt::CaseInsensitive) == 0)
            return T(DateToText(m_ctx.today, QStringLiteral("mm")));
        if (variable.compare(QLatin1String("PName"), Qt::CaseInsensitive) == 0)
            return T(m_ctx.pName);
        if (variable.compare(QLatin1String("PVersion"), Qt::CaseInsensitive) == 0)
            return T(m_ctx.pVersion);
        // No category and no bare name matched, so the caller receives nothing.
        return std::nullopt;
    } catch (const VarError &) {
        // A missing data set, field or service prints empty.
        return T(QString());
    } catch (const std::exception &) {
        // Other std::exception types thrown by entries or look-ups also print empty rather than
        // stopping the report.
        return T(QString());
    }
}

// The category names in table order.
QStringList TQVReportVariables::Categories()
{
    QStringList out;
    for (const Category &c : CategoryTable())
        out << QLatin1String(c.name);
    return out;
}

// The names of one category in table order, including the Lernmittelpaket ID entry. An unknown or
// differently cased category gives an empty list.
QStringList TQVReportVariables::Names(const QString &category)
{
    QStringList out;
    for (const Category &c : CategoryTable()) {
        if (category != QLatin1String(c.name))
            continue;
        for (const Entry &e : c.table())
            out << QLatin1String(e.name);
    }
    return out;
}

// These must match the bare names checked in resolve, which compares them without regard to case.
QStringList TQVReportVariables::BareNames()
{
    return {QStringLiteral("Datum"), QStringLiteral("Jahr"), QStringLiteral("Monat"), QStringLiteral("PName"),
            QStringLiteral("PVersion")};
}
