/*
 * Supplies the data that reports fill their placeholders from: lending settings, database look-ups
 * and a process-wide registry of sources. TQVReportLendingValues comes either from the loaded
 * settings record, with unset dates made null, or from defaults built from today's date.
 * TQVReportDbServices runs the look-ups on the connection it asks its provider for on each call,
 * and throws when there is none. The registry keeps the current pupil and school records, the
 * lending provider, the data services and the connection provider. Tests can replace each of
 * these, and ResetAll clears them. Data() creates the database services on first use.
 */
#include "reports/reportsources.h"

#include "base/lendingtexts.h"
#include "base/lendingvalues.h"
#include "base/qvdate.h"
#include "domain/data.h"
#include "firebird/dbhelpers.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/qvreportsource.h"

IReportPlaceholderSource::~IReportPlaceholderSource() = default;
IReportDataServices::~IReportDataServices() = default;

TQVReportLendingValues TQVReportLendingValues::Defaults(const QDate &today)
{
    TQVReportLendingValues v;
    // Only the school year is derived, from today's date; every other field keeps its default
    // value.
    v.LMASchuljahr = SchoolYearText(QStringLiteral("/"), today);
    return v;
}

TQVReportLendingValues TQVReportLendingValues::From(const TQVKornalis &k)
{
    // Dates for which IsDateSet fails are turned into a null QDate.
    const auto date = [](const QDate &d) { return IsDateSet(d) ? d : QDate(); };
    TQVReportLendingValues v;
    v.LMASchuljahr = k.LMASchuljahr;
    v.LMABeginn = date(k.LMABeginn);
    v.LMAAnmeldetermin = date(k.LMAAnmeldetermin);
    v.LMAZahlungstermin = date(k.LMAZahlungstermin);
    v.LMARueckgabetermin = date(k.LMARueckgabetermin);
    v.LMAEntgeltverwaltungAUS = k.LMAEntgeltverwaltungAUS;
    v.KennungSchule = k.KennungSchule;
    v.KennungSL = k.KennungSL;
    v.KennungLM = k.KennungLM;
    v.Abschreibungssatz = k.Abschreibungssatz;
    v.AusleihArt = k.AusleihArt;
    v.LMKontoInhaber = k.LMKontoInhaber;
    v.LMKontoNr = k.LMKontoNr;
    v.LMKontoBLZ = k.LMKontoBLZ;
    v.LMKontoBank = k.LMKontoBank;
    v.LMKontoIBAN = k.LMKontoIBAN;
    v.LMKontoBIC = k.LMKontoBIC;
    v.LMBemerkungImLeihschein = k.LMBemerkungImLeihschein;
    v.LMAusleihdatumImLeihschein = k.LMAusleihdatumImLeihschein;
    v.BezeichnungLeihpreis = k.BezeichnungLeihpreis;
    v.Bestelldatum = date(k.Bestelldatum);
    v.Liefertermin = date(k.Liefertermin);
    v.LieferantID = k.LieferantID;
    v.BestellscheinNr = k.BestellscheinNr;
    v.BestellungRabatt = k.BestellungRabatt;
    v.LMAHaushaltsjahr = k.LMAHaushaltsjahr;
    v.BestellSchuljahr = k.BestellSchuljahr;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Look-ups on the database

TQVReportDbServices::TQVReportDbServices(ConnectionProvider provider) : m_provider(std::move(provider)) {}

kx::db::FbConnection &TQVReportDbServices::connection() const
{
    // The provider is asked on every call, so a connection opened or changed later is picked up. A
    // missing provider, a null connection or a closed connection all throw NotConnected.
    kx::db::FbConnection *c = m_provider ? m_provider() : nullptr;
    if (!c || !c->isConnected())
        throw kx::db::FbError(kx::db::FbErrorKind::NotConnected,
                              QStringLiteral("Es ist keine Schuldatenbank geöffnet."));
    return *c;
}

QStringList TQVReportDbServices::LentCopiesSql()
{
    // The pupil's copies by their pupil index, then each one's title. With a plain join the
    // optimizer may start from the titles and read the copies of every title; the outer join
    // keeps the copies first, and "t.ID IS NOT NULL" leaves out a copy without title as the
    // inner join did.
    return {QStringLiteral("SELECT b.ID, b.Status, t.Systematikgruppe"), QStringLiteral("FROM Bestand b"),
            QStringLiteral("LEFT JOIN Titel t ON (t.ID=b.TitelID)"),
            QStringLiteral("WHERE (b.BenutzerID=:SID) AND (b.Status=:Status) AND (t.ID IS NOT NULL)"),
            QStringLiteral("ORDER BY t.Systematikgruppe, b.ID")};
}

QString TQVReportDbServices::LentCopiesText(int pupilID)
{
    kx::db::FbQuery q(connection());
    q.setSql(LentCopiesSql());
    q.setParam(QStringLiteral("SID"), pupilID);
    // Only copies with status "L" are listed, ordered by subject group and then copy ID. For
    // example, "D" copy 17 and "M" copy 4 give "D (17), M (4)", and a pupil with no such copies
    // gives an empty string.
    q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
    q.open();
    QStringList parts;
    for (; !q.eof(); q.next())
        parts << q.field(QStringLiteral("Systematikgruppe")).asString() + QStringLiteral(" (") +
                     QString::number(q.field(QStringLiteral("ID")).asInt()) + QLatin1Char(')');
    return parts.join(QStringLiteral(", "));
}

QString TQVReportDbServices::GetLieferantAnschrift(const QString &lieferantID)
{
    // A blank ID returns empty without querying, and an unknown ID also returns empty.
    const QString id = lieferantID.trimmed();
    if (id.isEmpty())
        return QString();
    kx::db::FbQuery q(connection());
    q.addSql(QStringLiteral(
        "SELECT Name1, Name2, Name3, Strasse, HausNr, PLZ, Ort FROM Lieferanten WHERE ID=:ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.open();
    if (q.eof())
        return QString();
    LieferantAdresse a;
    a.name1 = q.field(QStringLiteral("Name1")).asString();
    a.name2 = q.field(QStringLiteral("Name2")).asString();
    a.name3 = q.field(QStringLiteral("Name3")).asString();
    a.strasse = q.field(QStringLiteral("Strasse")).asString();
    a.hausNr = q.field(QStringLiteral("HausNr")).asString();
    a.plz = q.field(QStringLiteral("PLZ")).asString();
    a.ort = q.field(QStringLiteral("Ort")).asString();
    return LieferantAnschriftText(a, QString());
}

Money TQVReportDbServices::GetKontostand(int konto, const QDate &date)
{
    // TdmData takes the date before the account number, the reverse of this method's parameters.
    return TdmData::GetKontostand(connection(), date, konto);
}

Money TQVReportDbServices::GetLMPaketEntgelt(int paket, int prozent)
{
    kx::db::FbQuery q(connection());
    q.addSql(QStringLiteral("SELECT LPreis FROM LMP WHERE Nr=:Nr"));
    q.setParam(QStringLiteral("Nr"), paket);
    q.open();
    // An unknown package number gives a default Money.
    if (q.eof())
        return Money();
    // LPreis is read as an integer scaled to Money::Decimals places, so the price never passes
    // through floating point, and then the percentage is applied.
    return ApplyZahlbetrag(Money::fromRaw(q.field(QStringLiteral("LPreis")).asScaled(Money::Decimals)),
                           prozent);
}

QStringList TQVReportDbServices::LMPaketTiteldatenSql()
{
    return TdmData::LMPaketTiteldatenSql();
}

std::unique_ptr<TQVReportSource> TQVReportDbServices::LMPaketTiteldaten(int paket)
{
    kx::db::FbQuery q(connection());
    q.setSql(LMPaketTiteldatenSql());
    q.setParam(QStringLiteral("LMPaket"), paket);
    q.open();
    // The query is opened here, and FromQuery builds the returned source from the open query.
    return TQVReportSource::FromQuery(q);
}

QStringList TQVReportDbServices::Klassen()
{
    QStringList list;
    // Lists the distinct values of Benutzer.Klasse; the last two arguments are handed on
    // unchanged.
    FillDistinctValues(connection(), QStringLiteral("Benutzer"), QStringLiteral("Klasse"), list,
                       QStringLiteral("<kein Leerstring>"), false);
    return list;
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace {

// The pupil and school records are borrowed pointers that the registry never deletes; the data
// services are owned.
struct Registry
{
    IReportPupilRecord *pupil = nullptr;
    IReportSchoolRecord *school = nullptr;
    std::function<TQVReportLendingValues()> lending;
    std::unique_ptr<IReportDataServices> data;
    std::function<kx::db::FbConnection *()> connection;
};

Registry &registry()
{
    // A function-local static, so the registry is created on first use.
    static Registry r;
    return r;
}

} // namespace

IReportPupilRecord *TQVReportSources::Pupil()
{
    return registry().pupil;
}

void TQVReportSources::SetPupil(IReportPupilRecord *pupil)
{
    registry().pupil = pupil;
}

IReportSchoolRecord *TQVReportSources::School()
{
    return registry().school;
}

void TQVReportSources::SetSchool(IReportSchoolRecord *school)
{
    registry().school = school;
}

TQVReportLendingValues TQVReportSources::LendingValues()
{
    // Without a provider, the defaults for today's date are returned, and they are rebuilt on each
    // call.
    if (registry().lending)
        return registry().lending();
    return TQVReportLendingValues::Defaults(QDate::currentDate());
}

void TQVReportSources::SetLendingValuesProvider(std::function<TQVReportLendingValues()> provider)
{
    registry().lending = std::move(provider);
}

bool TQVReportSources::HasLendingValuesProvider()
{
    return bool(registry().lending);
}

IReportDataServices &TQVReportSources::Data()
{
    Registry &r = registry();
    // The lambda calls Connection() on every look-up, so a provider set later also reaches
    // services that were already created.
    if (!r.data)
        r.data = std::make_unique<TQVReportDbServices>([] { return TQVReportSources::Connection(); });
    return *r.data;
}

void TQVReportSources::SetData(std::unique_ptr<IReportDataServices> services)
{
    // Passing null makes the next Data() create the database services again.
    registry().data = std::move(services);
}

kx::db::FbConnection *TQVReportSources::Connection()
{
    if (registry().connection)
        return registry().connection();
    // Checked in this order: the provider set by SetConnectionProvider, then dmData's database
    // when it is connected, then the options store's connection, else null.
    if (dmData && dmData->DataBase().isConnected())
        return &dmData->DataBase();
    return OptionsStore ? OptionsStore->Connection() : nullptr;
}

void TQVReportSources::SetConnectionProvider(std::function<kx::db::FbConnection *()> provider)
{
    registry().connection = std::move(provider);
}

void TQVReportSources::ResetAll()
{
    Registry &r = registry();
    // The record pointers are only cleared, not deleted, since the registry does not own them.
    r.pupil = nullptr;
    r.school = nullptr;
    r.lending = nullptr;
    r.data.reset();
    r.connection = nullptr;
}
