#include "support_reportdb.h"

#include "firebird/fbengine.h"
#include "firebird/schema.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace kxreporttest {

namespace {

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxreporttest-XXXXXX"));
    return dir;
}

void ConfigureEngine()
{
    QString root = qEnvironmentVariable("KX_FIREBIRD_ROOT");
    if (root.isEmpty()) {
        root = tempDir().path() + QStringLiteral("/fbroot");
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(root));
    }
    kx::db::FbEngine::ensureConfigured();
}

// The schema once per process; every school is a copy of it.
QString SchemaTemplate()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    ConfigureEngine();
    path = tempDir().path() + QStringLiteral("/school-template.fdb");
    kx::db::FbCreateOptions o;
    o.forcedWrites = false;
    kx::db::FbConnection db;
    db.createDatabase(path, o);
    kx::db::SchemaManager(db).createMissing();
    db.detach();
    return path;
}

void Fill(kx::db::FbConnection &db)
{
    const QStringList sql = {
        QStringLiteral(
            "INSERT INTO Titel (ID, Titel, Untertitel, Systematikgruppe, VerlagID, Bestellnummer, Kaufpreis, "
            "Verleihpreis, Leihdauer, Beschaffungsart, Jahrgang_Von, Jahrgang_Bis) VALUES "
            "(1, 'Mathematik heute 5', 'Schülerbuch', 'M5', 'Westermann', '978-3-507-81234-5', 25.9, 12.5, "
            "1, 'A', 5, 5)"),
        QStringLiteral("INSERT INTO Titel (ID, Titel, Systematikgruppe, VerlagID, Bestellnummer, Kaufpreis, "
                       "Verleihpreis, "
                       "Leihdauer, Beschaffungsart, Jahrgang_Von, Jahrgang_Bis) VALUES "
                       "(2, 'Deutschbuch 5', 'D5', 'Cornelsen', '978-3-06-062012-3', 23.5, 8, 2, 'A', 5, 6)"),
        QStringLiteral(
            "INSERT INTO Titel (ID, Titel, Systematikgruppe, VerlagID, Bestellnummer, Kaufpreis, "
            "Verleihpreis, "
            "Leihdauer, Beschaffungsart) VALUES "
            "(3, 'English G Access 1', 'E5', 'Cornelsen', '978-3-06-033201-9', 24.75, 9.25, 1, 'A')"),
        QStringLiteral("INSERT INTO Titel (ID, Titel, Systematikgruppe, Kaufpreis, Beschaffungsart) VALUES "
                       "(4, 'Arbeitsheft Mathematik 5', 'M5A', 8.95, 'K')"),

        QStringLiteral("INSERT INTO Benutzer (ID, Name, Vorname, Klasse, Stufe, Geschlecht, Lernmittelpaket, "
                       "LMA_Anmeldung, LMA_Zahlbetrag, LMA_Entgelt, Kontostand) VALUES "
                       "(17, 'Albers', 'Anna', '5a', 5, 'W', 5, TRUE, 100, NULL, 10)"),
        QStringLiteral("INSERT INTO Benutzer (ID, Name, Vorname, Klasse, Stufe, Geschlecht, Lernmittelpaket, "
                       "LMA_Anmeldung, LMA_Zahlbetrag, LMA_Entgelt, Kontostand) VALUES "
                       "(23, 'Becker', 'Ben', '5a', 5, 'M', 0, TRUE, 50, 15, 0)"),
        QStringLiteral(
            "INSERT INTO Benutzer (ID, Name, Vorname, Klasse, Stufe, Geschlecht, Lernmittelpaket, "
            "LMA_Anmeldung, LMA_Zahlbetrag) VALUES (42, 'Conrad', 'Clara', '5b', 5, 'W', 0, FALSE, 100)"),
        QStringLiteral(
            "INSERT INTO Benutzer (ID, M, Name, Vorname, Klasse, Stufe, Geschlecht, Lernmittelpaket, "
            "LMA_Anmeldung, LMA_Zahlbetrag) VALUES (51, TRUE, 'D''Angelo', 'Dora', '5''c', 5, 'W', 0, TRUE, "
            "100)"),
        QStringLiteral(
            "INSERT INTO Benutzer (ID, Name, Vorname, Klasse, Stufe, Geschlecht, Lernmittelpaket, "
            "LMA_Anmeldung, LMA_Zahlbetrag) VALUES (1234567, 'Ernst', 'Emil', '6a', 6, 'M', 0, TRUE, 100)"),

        QStringLiteral(
            "INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum, SNR1, Bemerkung, Zustand) "
            "VALUES (815, 1, 'L', 17, '2024-08-26', NULL, 'Umschlag eingerissen', 'B')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum, GRDatum) VALUES "
                       "(816, 2, 'L', 17, '2024-08-26', '2025-07-15')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES "
                       "(817, 3, 'L', 17, '2024-08-26')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES "
                       "(820, 1, 'L', 23, '2024-08-27')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES "
                       "(1000001, 2, 'L', 23, '2024-08-27')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES "
                       "(830, 3, 'L', 42, '2024-08-28')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status) VALUES (831, 3, 'V')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES "
                       "(840, 1, 'L', 51, '2024-08-28')"),
        QStringLiteral("INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES "
                       "(850, 2, 'L', 1234567, '2024-08-29')"),

        QStringLiteral("INSERT INTO LMP (NR, KZ, KPreis, LPreis) VALUES (5, 'Paket 5', 58.35, 30)"),
        QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (5, 1, FALSE)"),
        QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (5, 2, TRUE)"),
        QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (5, 4, FALSE)"),

        QStringLiteral("INSERT INTO Lieferanten (ID, Name1, Name2, Strasse, HausNr, PLZ, Ort) VALUES "
                       "('SCHULBUCH', 'Schulbuch Müller', 'Inh. K. Müller', 'Marktstraße', '12', '37073', "
                       "'Göttingen')"),

        QStringLiteral("INSERT INTO Konto (Konto, Datum, Art, Betrag, Buchungstext) VALUES "
                       "(1, '2024-08-01', 'E', 100, 'Entgelte')"),
        QStringLiteral("INSERT INTO Konto (Konto, Datum, Art, Betrag, Buchungstext) VALUES "
                       "(1, '2024-08-10', 'A', 35.5, 'Schulbuch Müller')"),
        QStringLiteral("INSERT INTO Konto (Konto, Datum, Art, Betrag, Buchungstext) VALUES "
                       "(1, '2024-08-12', 'S', 20, 'storniert')"),
        QStringLiteral("INSERT INTO Konto (Konto, Datum, Art, Betrag, Buchungstext) VALUES "
                       "(0, '2024-08-15', 'E', 7.25, 'Bargeld')"),
        QStringLiteral("INSERT INTO Konto (Konto, Datum, Art, Betrag, Buchungstext) VALUES "
                       "(1, '2024-09-01', 'E', 50, 'nach dem Stichtag')"),
    };
    for (const QString &s : sql)
        db.execute(s);
}

} // namespace

std::unique_ptr<kx::db::FbConnection> CreateSchool(const QString &baseName)
{
    const QString templ = SchemaTemplate();
    static int counter = 0;
    const QString path = tempDir().path() + QStringLiteral("/%1-%2.fdb").arg(baseName).arg(++counter);
    if (!QFile::copy(templ, path))
        qFatal("cannot copy the school template");
    auto db = std::make_unique<kx::db::FbConnection>();
    db->attachLocal(path);
    Fill(*db);
    return db;
}

TQVReportLendingValues SchoolLending()
{
    TQVReportLendingValues v = TQVReportLendingValues::Defaults(QDate(2024, 9, 2));
    v.KennungSchule = 7;
    v.LMARueckgabetermin = QDate(2025, 7, 31);
    v.LMKontoInhaber = QStringLiteral("Förderverein GS");
    v.LMKontoIBAN = QStringLiteral("DE02120300000000202051");
    return v;
}

QString FakeSchool::GetFieldText(const QString &fieldName, const QString &oldText, const QString &)
{
    if (fieldName.compare(QLatin1String("Schulname"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Gesamtschule am Hainberg");
    return oldText;
}

TQVReportSchoolFields FakeSchool::Fields() const
{
    TQVReportSchoolFields f;
    f.schulname1 = QStringLiteral("Gesamtschule am Hainberg");
    f.schulname2 = QStringLiteral("Sekundarstufe I und II");
    f.strasse = QStringLiteral("Bürgerstraße 42");
    f.plz = QStringLiteral("37073");
    f.ort = QStringLiteral("Göttingen");
    f.Schuljahr = QStringLiteral("2024/2025");
    f.Halbjahr = 1;
    return f;
}

} // namespace kxreporttest
