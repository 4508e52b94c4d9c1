// The report variables: the vocabulary in its order, a table of variables and the texts they
// give on fixed rows, the placeholder records, errors, and the database look-ups on a school.

#include "support_reportdb.h"

#include "base/lendingvalues.h"
#include "firebird/fbquery.h"
#include "reports/engine/reportdatasource.h"
#include "reports/qvreportsource.h"
#include "reports/reportvariables.h"

#include <QtTest/QTest>

using kxreport::Value;

namespace {

// The expected texts put a no-break space, never a plain space, between an amount and the euro
// sign, so every money expectation is built from this constant.
const QString NBSP = QStringLiteral("\u00A0");

// Builds the text a money value is expected to give: Euro("15,00") yields "15,00", a no-break
// space and "€". The amount is passed already in the German form with a decimal comma, so the
// helper adds only the currency part.
QString Euro(const QString &amount)
{
    return amount + NBSP + QStringLiteral("€");
}

// Test amounts are written in whole cents: Cents(2590) is the value that the table below expects
// to print as "25,90".
Money Cents(qint64 c)
{
    return Money::fromCents(c);
}

// Wraps the money in a QVariant so fixture fields carry a Money value rather than a plain integer.
// The variables can then print such a field as an amount, and valuesKeepTheirKind can see the
// Money type.
QVariant M(qint64 cents)
{
    return QVariant::fromValue(Cents(cents));
}

// The rows the variables read, one per report family.
std::unique_ptr<TQVReportSource> Fixture(const QString &name)
{
    // Field names and values are kept as two parallel lists, filled only through add, so position
    // i of f always names value i of v. FromRows takes them in that shape.
    QStringList f;
    QVariantList v;
    auto add = [&](const char *field, const QVariant &value) {
        f << QString::fromLatin1(field);
        v << value;
    };
    // The three copy fixtures share every field. copyGR differs only by a fixed return date in
    // GRDatum, and copyNoDauer only by Leihdauer 0, so each row of the table isolates one branch
    // of the loan-slip and duration texts.
    if (name == QLatin1String("copy") || name == QLatin1String("copyGR") ||
        name == QLatin1String("copyNoDauer")) {
        add("ID", 815);
        add("TID", 1);
        add("TitelID", 1);
        add("Titel", QStringLiteral("Mathematik heute 5"));
        add("Untertitel", QStringLiteral("Schülerbuch"));
        add("Verfasser", QStringLiteral("Griesel"));
        add("BenutzerID", 17);
        add("SID", 17);
        add("LMNr", 815);
        add("Name", QStringLiteral("Albers"));
        add("Vorname", QStringLiteral("Anna"));
        add("Klasse", QStringLiteral("5a"));
        add("Medienart", QStringLiteral("Buch"));
        add("Systematikgruppe", QStringLiteral("M5"));
        add("Beschaffungsart", QStringLiteral("A"));
        add("VerlagID", QStringLiteral("Westermann"));
        add("Bestellnummer", QStringLiteral("978-3-507-81234-5"));
        add("SNR1", QStringLiteral("A-1"));
        // SNR2 is null, which is why the title texts below show only "A-1" after the subtitle.
        add("SNR2", QVariant());
        add("Auflage", 3);
        add("BestellscheinNr", 12);
        add("Zugangsdatum", QDate(2021, 8, 2));
        // A null leaving date is expected to give an empty Lernmittel.AbgangDatum, not a
        // placeholder date.
        add("Abgangsdatum", QVariant());
        add("Ausleihdatum", QDate(2024, 8, 26));
        add("ANZ_Ausleihen", 2);
        add("ANZ_Bestellungen", 0);
        add("Zustand", QStringLiteral("B"));
        add("Status", QStringLiteral("L"));
        add("StandortID", QStringLiteral("R101"));
        add("LieferantID", QStringLiteral("SCHULBUCH"));
        // 2590 cents is traced through the table to "25,90" for Lernmittel.Preis and to "25,90"
        // without the euro sign for Preis_S.
        add("Preis", M(2590));
        add("Jahrgang_Von", 5);
        add("Jahrgang_Bis", 6);
        add("Kaufpreis", M(2590));
        add("Zusatzkosten", M(0));
        add("Verleihpreis", M(1250));
        // The table expects 12,50 for Lernmittel.Leihpreis, the same as Verleihpreis here. It
        // expects 6,25 for LeihpreisE, the same as this field.
        add("Leihpreis", M(625));
        add("Gesamtpreis", M(5180));
        add("L0", 1);
        add("L1", 2);
        add("L2", 0);
        add("L3", 0);
        add("Anzahl", 3);
        add("V", 1);
        add("L", 2);
        add("Bemerkung", QStringLiteral("Umschlag eingerissen"));
        // Only copyGR has a fixed return date. With it, Lernmittel.Leihdauer prints "15.07.2025"
        // instead of "1  Jahr", and the loan-slip text ends in "Rückgabe: 15.07.2025" instead of
        // the duration.
        add("GRDatum", name == QLatin1String("copyGR") ? QVariant(QDate(2025, 7, 15)) : QVariant());
        // A duration of 0 is expected to give an empty Lernmittel.Leihdauer, while 1 gives "1
        // Jahr" with two spaces.
        add("Leihdauer", name == QLatin1String("copyNoDauer") ? 0 : 1);
        add("Lernmittelpaket", 5);
        add("LMA_Zahlbetrag", 50);
        add("LMA_Entgelt", M(1500));
    } else if (name == QLatin1String("pupil") || name == QLatin1String("pupilNoPackage")) {
        // The pupil fixture has package 5 and no stored fee. pupilNoPackage has package 0, a
        // stored fee of 15,00 and a higher balance, so the two fixtures together cover both ways a
        // fee is found.
        const bool paket = name == QLatin1String("pupil");
        add("ID", 17);
        add("Name", QStringLiteral("Albers"));
        add("Vorname", QStringLiteral("Anna"));
        add("Klasse", QStringLiteral("5a"));
        add("Kontoinhaber", QStringLiteral("Bernd Albers"));
        add("Kontonummer", QStringLiteral("1234567"));
        add("BLZ", QStringLiteral("26050001"));
        add("Bank", QStringLiteral("Sparkasse Göttingen"));
        add("LMA_Anmeldung", true);
        // With package 5, Schueler.LMEntgelt comes from FakeServices: 50 percent of 3000 cents is
        // 1500, printed as "15,00".
        add("Lernmittelpaket", paket ? 5 : 0);
        add("LMA_Zahlbetrag", 50);
        // A null fee on the packaged pupil makes the services look-up necessary. Without a
        // package, this stored 1500 cents is what prints.
        add("LMA_Entgelt", paket ? QVariant() : M(1500));
        // The direct-debit amount is the fee minus this balance: 15,00 − 10,00 = "5,00" for pupil,
        // and 15,00 − 20,00 = "-5,00" for pupilNoPackage.
        add("Kontostand", paket ? M(1000) : M(2000));
    } else if (name == QLatin1String("title") || name == QLatin1String("title77") ||
               name == QLatin1String("title85")) {
        // The grade ranges cover three cases of Lernmitteltitel.Jahrgang. Title gives 5 to 7,
        // printed "5-7". Title77 gives 7 to 7, printed "7". Title85 gives 8 to 5, where the upper
        // bound is below the lower one, and only "8" is printed.
        const int von = name == QLatin1String("title") ? 5 : name == QLatin1String("title77") ? 7 : 8;
        const int bis = name == QLatin1String("title") ? 7 : name == QLatin1String("title77") ? 7 : 5;
        add("ID", 1);
        add("TID", 1);
        add("Titel", QStringLiteral("Mathematik heute 5"));
        add("Untertitel", QStringLiteral("Schülerbuch"));
        add("Reihe", QStringLiteral("Mathematik heute"));
        add("Verfasser", QStringLiteral("Griesel"));
        add("VerlagID", QStringLiteral("Westermann"));
        add("Erscheinungsjahr", 2019);
        add("Bestellnummer", QStringLiteral("978-3-507-81234-5"));
        add("Systematikgruppe", QStringLiteral("M5"));
        add("Beschaffungsart", QStringLiteral("A"));
        add("Jahrgang_Von", von);
        add("Jahrgang_Bis", bis);
        // A duration of 0 is expected to leave Lernmitteltitel.Leihdauer empty.
        add("Leihdauer", 0);
        add("ANZ_Bestand", 30);
        add("ANZ_Ausleihe", 26);
        add("ANZ_Bestellungen", 4);
        add("Kaufpreis", M(2590));
        add("Zusatzkosten", M(150));
        add("Verleihpreis", M(1250));
        add("ANZVorbestellungen", 11);
        // With MV true, the table expects Lernmitteltitel.Kaufpreis of this fixture in brackets,
        // "(25,90 €)".
        add("MV", true);
    } else if (name == QLatin1String("package") || name == QLatin1String("packageNoLPreis")) {
        add("LMPaket", 5);
        add("KZ", QStringLiteral("Paket 5"));
        add("Beschreibung", QStringLiteral("Die Beschreibungsspalte"));
        add("Bemerkung", QStringLiteral("Standardpaket"));
        add("KPreis", M(5835));
        // LPreis 0 on packageNoLPreis drops the "Leihgebühr" half of Lernmittelpaket.KLPreis. The
        // 3000 cents on package gives "Leihgebühr 30,00", and also Leihpreis50 "15,00" (50
        // percent) and Leihpreis80 "24,00" (80 percent).
        add("LPreis", name == QLatin1String("package") ? M(3000) : M(0));
        add("Kaufpreis", M(2590));
        add("Verleihpreis", M(1250));
        add("Beschaffungsart", QStringLiteral("A"));
        add("LMA_Zahlbetrag", 50);
        add("MV", true);
    } else if (name == QLatin1String("packageNone")) {
        // This fixture has only KZ and no LMPaket field, so Lernmittelpaket.ID is left unresolved
        // here; see namesOutsideEveryCategoryAreLeftUntouched.
        add("KZ", QStringLiteral("Paket 5"));
    } else if (name == QLatin1String("log")) {
        add("Datum", QDate(2024, 8, 26));
        add("Vorgang", QStringLiteral("A"));
        add("BenutzerID", 17);
        add("ExemplarID", 815);
        add("TitelID", 1);
        add("Titel", QStringLiteral("Mathematik heute 5"));
        add("Systematikgruppe", QStringLiteral("M5"));
        add("Name", QStringLiteral("Albers"));
        add("Vorname", QStringLiteral("Anna"));
        add("Klasse", QStringLiteral("5a"));
        add("PLZ", QStringLiteral("37073"));
        add("Ort", QStringLiteral("Göttingen"));
        add("Strasse", QStringLiteral("Marktweg 3"));
    } else if (name == QLatin1String("preorder")) {
        add("SID", 17);
        add("SNR", QStringLiteral("S-17"));
        add("Name", QStringLiteral("Albers"));
        add("Vorname", QStringLiteral("Anna"));
        add("Klasse", QStringLiteral("5a"));
        add("Titel", QStringLiteral("Mathematik heute 5"));
        add("TID", 1);
        add("Systematikgruppe", QStringLiteral("M5"));
        add("Verleihpreis", M(1250));
        add("Leihgebuehr", M(625));
        add("LMA_Zahlbetrag", 50);
        add("Lernmittelpaket", 5);
    } else if (name == QLatin1String("booking") || name == QLatin1String("booking3")) {
        // Account 1 is expected to print as "[1] Bankkonto" and account 3 as "[3] Konto 3".
        // booking3 is also the row for the opening-balance test.
        add("Konto", name == QLatin1String("booking") ? 1 : 3);
        add("Datum", QDate(2024, 8, 15));
        add("Kategorie", QStringLiteral("Entgelte"));
        add("Art", QStringLiteral("E"));
        add("Betrag", M(1500));
        // SummeKategorie is part of the row, but no variable in the table is checked against it.
        add("SummeKategorie", M(43000));
        add("Buchungstext", QStringLiteral("Entgelt 5a"));
        add("Person", QStringLiteral("Meier"));
        add("Belegnummer", QStringLiteral("17"));
        add("BenutzerID", 17);
        add("Name", QStringLiteral("Albers"));
        add("Vorname", QStringLiteral("Anna"));
        add("Klasse", QStringLiteral("5a"));
    }
    // FromRows takes a list of rows, here exactly one. A name matching no branch gives a source
    // with no fields at all.
    auto src = TQVReportSource::FromRows(f, {v});
    // The cursor is placed on the single row here, so callers can resolve variables at once
    // without moving it.
    src->first();
    return src;
}

// The package-title query on one title of package 5.
std::unique_ptr<TQVReportSource> Titles(bool marked, const QString &art)
{
    // Builds one row of package 5 with a title whose MV flag and procurement kind are chosen by
    // the caller. variableTable always passes true and "A", which the table expects to show as
    // LMXAusleihe "X" and LMXKauf "". LMLeihpreisE "4,00" is 800 cents at the package's 50
    // percent.
    auto src = TQVReportSource::FromRows(
        {QStringLiteral("LMPaket"), QStringLiteral("MV"), QStringLiteral("KZ"), QStringLiteral("LPreis"),
         QStringLiteral("TID"), QStringLiteral("ID"), QStringLiteral("Titel"), QStringLiteral("Untertitel"),
         QStringLiteral("Systematikgruppe"), QStringLiteral("Auflage"), QStringLiteral("VerlagID"),
         QStringLiteral("Kaufpreis"), QStringLiteral("Verleihpreis"), QStringLiteral("Beschaffungsart")},
        {{5, marked, QStringLiteral("Paket 5"), M(3000), 2, 2, QStringLiteral("Deutschbuch 5"), QVariant(),
          QStringLiteral("D5"), 4, QStringLiteral("Cornelsen"), M(2350), M(800), art}});
    // As in Fixture, the cursor must sit on the row before the variables read the titles.
    src->first();
    return src;
}

// Placeholder record for the Schueler category. It answers Geburtsort and Datum with fixed texts,
// compared case-insensitively, and hands every other field back with the text it arrived with.
class FakePupil : public IReportPupilRecord
{
public:
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) override
    {
        // The line break is recorded on every call, so placeholderRoutinesGetTheLineBreak can
        // check which one the variables pass in; it expects "\n".
        lastLineBreak = lineBreak;
        if (fieldName.compare(QLatin1String("Geburtsort"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Kassel");
        if (fieldName.compare(QLatin1String("Datum"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("(Datum des Schülers)");
        // Giving back oldText leaves unknown fields with their incoming text rather than blanking
        // them.
        return oldText;
    }
    // Both loading methods are left empty, because the record's answers are fixed.
    void Clear() override {}
    void LoadFromDataSet(const kxreport::ReportDataSource &) override {}
    QString lastLineBreak;
};

class FakeServices : public IReportDataServices
{
public:
    // Only pupil 17 has lent copies; any other id gives an empty text.
    QString LentCopiesText(int pupilID) override
    {
        return pupilID == 17 ? QStringLiteral("D5 (816), E5 (817), M5 (815)") : QString();
    }
    QString GetLieferantAnschrift(const QString &id) override
    {
        // Address lines are joined by a bare carriage return, and
        // Lernmittelbestellung.LieferantAnschrift is expected to pass that through unchanged.
        return id == QLatin1String("SCHULBUCH") ? QStringLiteral("Schulbuch Müller\rMarktstraße 12")
                                                : QString();
    }
    Money GetKontostand(int konto, const QDate &date) override
    {
        // Account and date of the last balance request are kept, so
        // openingBalanceIsTheDayBeforeThePeriod can see what the variables asked for.
        kontostandKonto = konto;
        kontostandDatum = date;
        // The same 6450 cents are returned whatever is asked, printed as "64,50" for
        // Buchung.KontostandA.
        return Cents(6450);
    }
    Money GetLMPaketEntgelt(int paket, int prozent) override
    {
        // Package 5 is worth 3000 cents scaled by the pupil's percentage; 50 percent gives the
        // "15,00" seen in several rows. Any other package gives a default Money.
        return paket == 5 ? ApplyZahlbetrag(Cents(3000), prozent) : Money();
    }
    // No package titles and no classes are offered here; tests that need them either pass their
    // own titles source or use TQVReportDbServices.
    std::unique_ptr<TQVReportSource> LMPaketTiteldaten(int) override { return nullptr; }
    QStringList Klassen() override { return {}; }

    // -99 is a starting value that no test passes, so a stored 3 proves the request reached the
    // service.
    int kontostandKonto = -99;
    QDate kontostandDatum;
};

// These fakes are shared by every test function. g_pupil and g_services keep what the last resolve
// recorded, so a test that reads them must resolve before checking.
FakePupil g_pupil;
kxreporttest::FakeSchool g_school;
FakeServices g_services;

// Builds the context every test starts from: the given data set and package titles, the shared
// fakes, the school's lending values with a few fields replaced, a fixed selection state and a
// fixed day. Tests change single members afterwards to cover one branch.
TQVReportVariableContext BaseContext(kxreport::ReportDataSource *data, kxreport::ReportDataSource *titles)
{
    TQVReportVariableContext c;
    c.data = data;
    c.titles = titles;
    c.pupil = &g_pupil;
    c.school = &g_school;
    c.services = &g_services;
    c.lending = kxreporttest::SchoolLending();
    // A null payment date is expected to leave Rechnung.Zahlungstermin empty.
    c.lending.LMAZahlungstermin = QDate();
    // These lending values reach the Lernmittelbestellung rows: "1.3.2024" without leading zeros,
    // "4711", "12,5" with a decimal comma, and "2024".
    c.lending.Bestelldatum = QDate(2024, 3, 1);
    c.lending.BestellscheinNr = 4711;
    c.lending.BestellungRabatt = 12.5;
    c.lending.LMAHaushaltsjahr = 2024;
    c.lending.LieferantID = QStringLiteral("SCHULBUCH");
    c.state.AuswahlTitel = QStringLiteral("Ausgeliehene Lernmittel");
    c.state.AuswahlKlasse = QStringLiteral("5a");
    // The selection's start day drives the opening balance: 01.08.2024 becomes a balance request
    // for 31.07.2024.
    c.state.AuswahlDatumVon = QDate(2024, 8, 1);
    c.pName = QStringLiteral("QVS Kornalis");
    c.pVersion = QStringLiteral("1.24.0.1");
    // A fixed today makes Datum "02.09.2024", Jahr "2024", Monat "09" and Rechnung.Rechnungsdatum
    // "2.9.2024" reproducible.
    c.today = QDate(2024, 9, 2);
    // a pupil list: "Schueler" is the data set of the report
    c.incoming = [data](const QString &category, const QString &name) {
        // Only Schueler names find an incoming text, and only when the data set has that field.
        // Every other category, or a missing data set, gives an empty text. This is why
        // Schueler.Vorname still gives "Anna" when the pupil record is removed.
        if (category == QLatin1String("Schueler") && data && data->hasField(name))
            return kxreportvar::FieldValueText(data->value(name));
        return QString();
    };
    return c;
}

} // namespace

// Checks the variable vocabulary and its order, one expected text per variable and fixture row,
// the difference between an unresolved and an empty result, and the database look-ups on a created
// school.
class TestVariables : public QObject
{
    Q_OBJECT

private slots:
    void categoriesAreTestedInTheirOrder()
    {
        // The order of categories and bare names is compared exactly, not as sets.
        QCOMPARE(TQVReportVariables::Categories(),
                 QStringList({"Schueler", "Schule", "Lernmittelpaket", "Lernmitteltitel", "Lernmittel",
                              "Lernmittelausleihe", "Vorbestellung", "Rechnung", "Lernmittelbestellung",
                              "Leihschein", "Buchung", "Auswahl"}));
        QCOMPARE(TQVReportVariables::BareNames(),
                 QStringList({"Datum", "Jahr", "Monat", "PName", "PVersion"}));
    }

    void copyNamesAreTestedInTheirOrder()
    {
        // The expected names of the Lernmittel category, in order, are written as one
        // comma-separated string and split on ", " for the comparison.
        const QString order =
            "ID, TID, TitelID, Titel, Verfasser, BenutzerID, SchuelerID, SID, LMNr, SchuelerName, "
            "SchuelerVorname, "
            "SchuelerKlasse, Medienart, Systematik, Systematikgruppe, Beschaffungsart, Verlag, ISBN, SNR1, "
            "SNR2, "
            "Auflage, AuflageText, Bestellnummer, BestellscheinNr, ZugangDatum, AbgangDatum, ZugangJahr, "
            "ZugangMonat, Ausleihdatum, AnzahlAusleihen, AnzahlBestellung, Zustand, Status, Standort, "
            "Lieferant, "
            "Preis, Preis_S, Jahrgang_Von, Jahrgang_Bis, Kaufpreis, Kaufpreis_S, Zusatzkosten, "
            "Zusatzkosten_S, "
            "Leihpreis, Leihpreis_S, LeihpreisE, LeihpreisE_S, Gesamtpreis, Gesamtpreis_S, Zeitwert, "
            "Zeitwert_S, L0, "
            "L1, L2, L3, Anzahl, V, L, B, Bemerkung, Titelangabe, TitelangabeImLeihschein, Leihdauer, "
            "TitelAusleiheNachSchuelern, TitelAusleiheNachTiteln";
        QCOMPARE(TQVReportVariables::Names(QStringLiteral("Lernmittel")), order.split(QStringLiteral(", ")));
        // every category has its table
        for (const QString &c : TQVReportVariables::Categories())
            QVERIFY2(!TQVReportVariables::Names(c).isEmpty(), qPrintable(c));
    }

    void variableTable_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("expected");

        // Multi-line texts are expected with CR LF between lines, while the supplier address and
        // pupil address keep a single CR.
        const QString CRLF = QStringLiteral("\r\n");
        // Each row is named "fixture variable", so a failing row names both the fixture and the
        // variable.
        auto row = [](const char *fixture, const char *variable, const QString &expected) {
            QTest::addRow("%s %s", fixture, variable)
                << QString::fromLatin1(fixture) << QString::fromUtf8(variable) << expected;
        };

        // --- parsing and the bare names
        row("copy", "Datum", "02.09.2024");
        // A lower-case bare name still resolves. A category in another case does not; see
        // "schueler.Name" below.
        row("copy", "datum", "02.09.2024");
        row("copy", "Jahr", "2024");
        row("copy", "Monat", "09");
        row("copy", "PName", "QVS Kornalis");
        row("copy", "PVersion", "1.24.0.1");
        // Three different sources give a date. Leihschein.Datum is today, Lernmittelausleihe.Datum
        // is the log row's date, and Schueler.Datum is the answer of FakePupil.
        row("copy", "Leihschein.Datum", "02.09.2024");
        row("log", "Lernmittelausleihe.Datum", "26.08.2024");
        row("pupil", "Schueler.Datum", "(Datum des Schülers)");
        // Text after the field name, here ".Zusatz", is ignored, and the field part matches in any
        // case.
        row("copy", "Lernmittel.Titel.Zusatz", "Mathematik heute 5");
        row("copy", "Lernmittel.titel", "Mathematik heute 5");
        // An unknown field in a known category still counts as resolved, with an empty text,
        // unlike a name outside every category.
        row("copy", "Lernmittel.GibtEsNicht", "");

        // --- Schueler
        row("pupil", "Schueler.name", "Albers");
        row("pupil", "Schueler.Geburtsort", "Kassel");
        row("pupil", "Schueler.GibtEsNicht", "");
        row("pupil", "Schueler.KontoInhaber", "Bernd Albers");
        row("pupil", "Schueler.KontoNummer", "1234567");
        row("pupil", "Schueler.KontoBLZ", "26050001");
        row("pupil", "Schueler.KontoBank", "Sparkasse Göttingen");
        row("pupil", "Schueler.LMAnmeldung", "Ja");
        row("pupil", "Schueler.LMPaket", "5");
        row("pupil", "Schueler.LMZahlung", "50");
        row("pupil", "Schueler.LMEntgelt", Euro("15,00"));
        row("pupil", "Schueler.LMKontostand", Euro("10,00"));
        row("pupil", "Schueler.LMLastschriftbetrag", Euro("5,00"));
        row("pupilNoPackage", "Schueler.LMEntgelt", Euro("15,00"));
        row("pupilNoPackage", "Schueler.LMLastschriftbetrag", Euro("-5,00"));
        row("pupil", "Schueler.LMAusleihenSchuelerKF", "D5 (816), E5 (817), M5 (815)");

        // --- Schule
        row("copy", "Schule.Schulname", "Gesamtschule am Hainberg");
        row("copy", "Schule.Schulkennung", "7");
        row("copy", "Schule.LMKontoInhaber", "Förderverein GS");
        row("copy", "Schule.LMKontoIBAN", "DE02120300000000202051");
        row("copy", "Schule.GibtEsNicht", "");

        // --- Lernmittelpaket (data set: the package; titles: Deutschbuch 5, marked)
        row("package", "Lernmittelpaket.ID", "5");
        // The pupil fixture has a Lernmittelpaket field, so the package id resolves there too.
        row("pupil", "Lernmittelpaket.ID", "5");
        row("package", "Lernmittelpaket.NR", "");
        row("package", "Lernmittelpaket.TID", "(2)");
        row("package", "Lernmittelpaket.TIDS", "");
        row("package", "Lernmittelpaket.KZ", "Paket 5");
        row("package", "Lernmittelpaket.Beschreibung", "Paket 5");
        row("package", "Lernmittelpaket.Bemerkung", "Standardpaket");
        row("package", "Lernmittelpaket.LMTitel", "Deutschbuch 5");
        row("package", "Lernmittelpaket.LMUntertitel", "");
        row("package", "Lernmittelpaket.LMAuflage", "4");
        row("package", "Lernmittelpaket.LMKaufpreis", Euro("23,50"));
        row("package", "Lernmittelpaket.LMLeihpreisE", Euro("4,00"));
        row("package", "Lernmittelpaket.LMXAusleihe", "X");
        row("package", "Lernmittelpaket.LMXKauf", "");
        row("package", "Lernmittelpaket.LMBeschaffung",
            "Die folgenden Lernmittel können ausgeliehen werden:");
        row("package", "Lernmittelpaket.Kaufpreis", Euro("58,35"));
        row("package", "Lernmittelpaket.Leihpreis50", Euro("15,00"));
        row("package", "Lernmittelpaket.Leihpreis80", Euro("24,00"));
        // KLPreis prints amounts without euro signs, separated by three spaces; PreisKL below uses
        // euro signs and four spaces.
        row("package", "Lernmittelpaket.KLPreis", "Kaufpreis 58,35   Leihgebühr 30,00");
        row("packageNoLPreis", "Lernmittelpaket.KLPreis", "Kaufpreis 58,35");
        row("package", "Lernmittelpaket.LeihpreisE", Euro("15,00"));
        row("package", "Lernmittelpaket.LeihpreisE80", Euro("24,00"));
        // Two bracketed amounts, Kaufpreis 2590 and Verleihpreis 1250 of the package row, on two
        // lines joined by CR LF.
        row("package", "Lernmittelpaket.TPreis2Z",
            "(" + Euro("25,90") + ")" + CRLF + "(" + Euro("12,50") + ")");
        row("package", "Lernmittelpaket.Beschaffung", "Die folgenden Lernmittel können ausgeliehen werden:");
        row("package", "Lernmittelpaket.XKauf", "");

        // --- Lernmitteltitel
        row("title", "Lernmitteltitel.Jahrgang", "5-7");
        row("title77", "Lernmitteltitel.Jahrgang", "7");
        row("title85", "Lernmitteltitel.Jahrgang", "8");
        row("title", "Lernmitteltitel.ISBN", "978-3-507-81234-5");
        row("title", "Lernmitteltitel.Bestand", "30");
        row("title", "Lernmitteltitel.BestandV", "4");
        row("title", "Lernmitteltitel.Leihdauer", "");
        row("title", "Lernmitteltitel.Beschaffung", "Ausleihe");
        row("title", "Lernmitteltitel.Kaufpreis", "(" + Euro("25,90") + ")");
        row("copy", "Lernmitteltitel.Kaufpreis", Euro("25,90")); // no field "MV": no brackets
        row("title", "Lernmitteltitel.Leihpreis50", Euro("6,25"));
        row("title", "Lernmitteltitel.PreisKL",
            "Kaufpreis " + Euro("25,90") + "    Leihgebühr " + Euro("12,50"));
        row("title", "Lernmitteltitel.ANZVorbestellungen", "11");
        row("title", "Lernmitteltitel.Titelangabe",
            "Mathematik heute 5" + CRLF + "Schülerbuch" + CRLF + "Mathematik heute" + CRLF + "Griesel" +
                CRLF + "Westermann  2019 - 978-3-507-81234-5");

        // --- Lernmittel
        row("copy", "Lernmittel.TID", "1");
        row("copy", "Lernmittel.SchuelerID", "17");
        row("copy", "Lernmittel.SchuelerName", "Albers");
        row("copy", "Lernmittel.Verlag", "Westermann");
        row("copy", "Lernmittel.Auflage", "3");
        row("copy", "Lernmittel.AuflageText", "3. Aufl.");
        row("copy", "Lernmittel.ZugangDatum", "02.08.2021");
        row("copy", "Lernmittel.AbgangDatum", "");
        row("copy", "Lernmittel.ZugangJahr", "2021");
        row("copy", "Lernmittel.ZugangMonat", "08");
        row("copy", "Lernmittel.Ausleihdatum", "26.08.2024");
        row("copy", "Lernmittel.AnzahlAusleihen", "2");
        row("copy", "Lernmittel.AnzahlBestellung", "0");
        row("copy", "Lernmittel.Standort", "R101");
        row("copy", "Lernmittel.Preis", Euro("25,90"));
        row("copy", "Lernmittel.Preis_S", "25,90");
        row("copy", "Lernmittel.Zusatzkosten_S", "");
        row("copy", "Lernmittel.Leihpreis", Euro("12,50"));
        row("copy", "Lernmittel.LeihpreisE", Euro("6,25"));
        row("copy", "Lernmittel.LeihpreisE_S", "6,25");
        row("copy", "Lernmittel.Gesamtpreis_S", "51,80");
        row("copy", "Lernmittel.Zeitwert", Euro("12,95"));
        row("copy", "Lernmittel.Zeitwert_S", "12,95");
        row("copy", "Lernmittel.L1", "2");
        row("copy", "Lernmittel.B", "0");
        // SNR1 follows the subtitle after " - ", and publisher and order number are separated by
        // two spaces.
        row("copy", "Lernmittel.Titelangabe",
            "Mathematik heute 5" + CRLF + "Schülerbuch - A-1" + CRLF + "Westermann  978-3-507-81234-5");
        row("copy", "Lernmittel.TitelangabeImLeihschein",
            "Mathematik heute 5 - A-1" + CRLF + "Westermann  978-3-507-81234-5" + CRLF +
                "Umschlag eingerissen" + CRLF + "Ausleihe: 26.08.2024    (Leihdauer: 1  Jahr)");
        // With a fixed return date, the duration in brackets is replaced by "Rückgabe:" and the
        // date, after five spaces instead of four.
        row("copyGR", "Lernmittel.TitelangabeImLeihschein",
            "Mathematik heute 5 - A-1" + CRLF + "Westermann  978-3-507-81234-5" + CRLF +
                "Umschlag eingerissen" + CRLF + "Ausleihe: 26.08.2024     Rückgabe: 15.07.2025");
        row("copy", "Lernmittel.Leihdauer", "1  Jahr");
        row("copyNoDauer", "Lernmittel.Leihdauer", "");
        row("copyGR", "Lernmittel.Leihdauer", "15.07.2025");
        row("copy", "Lernmittel.TitelAusleiheNachSchuelern",
            "[1]  Mathematik heute 5  A-1  978-3-507-81234-5");
        row("copy", "Lernmittel.TitelAusleiheNachTiteln", "Albers, Anna  5a  A-1");

        // --- Lernmittelausleihe
        row("log", "Lernmittelausleihe.Schuljahr", "2024/2025");
        row("log", "Lernmittelausleihe.Rueckgabetermin", "31.07.2025");
        row("log", "Lernmittelausleihe.Anmeldetermin", "");
        row("log", "Lernmittelausleihe.KontoIBAN", "DE02120300000000202051");
        row("log", "Lernmittelausleihe.VorgangKZ", "A");
        row("log", "Lernmittelausleihe.Vorgang", "Ausleihen");
        row("log", "Lernmittelausleihe.LMNummer", "815");
        row("log", "Lernmittelausleihe.Schueler", "Albers, Anna  5a");
        row("log", "Lernmittelausleihe.SchuelerNameAnschrift",
            "Albers, Anna  5a\r37073 Göttingen • Marktweg 3");
        row("log", "Lernmittelausleihe.SID", "17");
        row("log", "Lernmittelausleihe.TID", "1");
        row("log", "Lernmittelausleihe.Systematik", "M5");

        // --- Vorbestellung and Rechnung
        row("preorder", "Vorbestellung.Zahlung", "Z50%");
        row("preorder", "Rechnung.Zahlung", "50");
        row("preorder", "Vorbestellung.TID", "1");
        row("preorder", "Vorbestellung.Leihgebuehr", Euro("6,25"));
        row("preorder", "Vorbestellung.Rechnungsdatum", "");
        // Only the Rechnung category gives an invoice date, namely today without leading zeros;
        // Vorbestellung.Rechnungsdatum stays empty.
        row("preorder", "Rechnung.Rechnungsdatum", "2.9.2024");
        row("preorder", "Rechnung.Zahlungstermin", "");
        row("preorder", "Rechnung.KontoInhaber", "Förderverein GS");
        row("preorder", "Rechnung.LMPaket", "5");
        row("preorder", "Rechnung.LMPaketLeihpreis", Euro("15,00"));

        // --- Lernmittelbestellung
        row("copy", "Lernmittelbestellung.NachlassProzent", "12,5");
        row("copy", "Lernmittelbestellung.Bestelldatum", "1.3.2024");
        row("copy", "Lernmittelbestellung.Liefertermin", "");
        row("copy", "Lernmittelbestellung.Haushaltsjahr", "2024");
        row("copy", "Lernmittelbestellung.BestellscheinNr", "4711");
        row("copy", "Lernmittelbestellung.LieferantAnschrift", "Schulbuch Müller\rMarktstraße 12");

        // --- Leihschein
        row("copy", "Leihschein.Schuljahr", "2024/2025");
        row("copy", "Leihschein.Rueckgabe", "Juli 2025");
        row("copy", "Leihschein.Rueckgabedatum", "31.07.2025");
        row("copy", "Leihschein.SchuelerID", "17");
        row("copy", "Leihschein.SchuelerKlasse", "5a");
        row("copy", "Leihschein.SchuelerLMPaket", "5");
        row("copy", "Leihschein.SchuelerZahlung", "Z: 50%");
        row("copy", "Leihschein.LMLeihpreis", "3");
        row("copy", "Leihschein.LeihpreisLMPaket", Euro("15,00"));
        row("pupilNoPackage", "Leihschein.LeihpreisLMPaket", Euro("15,00"));
        row("copy", "Leihschein.Schulstempel",
            "Gesamtschule am Hainberg" + CRLF + "Sekundarstufe I und II" + CRLF + "Bürgerstraße 42" + CRLF +
                "37073 Göttingen");

        // --- Buchung
        row("booking", "Buchung.Buchungsdatum", "15.08.");
        row("booking", "Buchung.BuchungsdatumL", "15.08.2024");
        row("booking", "Buchung.KontoBezeichnung", "[1] Bankkonto");
        row("booking3", "Buchung.KontoBezeichnung", "[3] Konto 3");
        row("booking", "Buchung.ArtPM", "+");
        row("booking", "Buchung.Betrag", Euro("15,00"));
        // Text, person and receipt number are joined with ", " and the receipt number is marked
        // "BNr: ".
        row("booking", "Buchung.Buchungstext", "Entgelt 5a, Meier, BNr: 17");
        row("booking", "Buchung.KontostandA", Euro("64,50"));
        row("booking", "Buchung.PID", "17");

        // --- Auswahl
        row("copy", "Auswahl.Titel", "Ausgeliehene Lernmittel");
        row("copy", "Auswahl.Klasse", "5a");
        row("copy", "Auswahl.Stufe", "0");
        row("copy", "Auswahl.Schulform", "");
        row("copy", "Auswahl.Schuljahr", "2024/2025");
        row("copy", "Auswahl.Halbjahr", "1");
    }

    // Each row gets a fresh fixture and titles, so a row never sees the cursor or values of
    // another.
    void variableTable()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        auto data = Fixture(fixture);
        auto titles = Titles(true, QStringLiteral("A"));
        TQVReportVariables vars(BaseContext(data.get(), titles.get()));
        const std::optional<Value> v = vars.resolve(variable);
        // A missing optional means the name was left untouched, which is a different outcome from
        // a resolved empty text.
        QVERIFY2(v.has_value(), "the name was left untouched");
        QCOMPARE(v->toText(), expected);
    }

    void namesOutsideEveryCategoryAreLeftUntouched_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::newRow("category in another case") << "schueler.Name";
        QTest::newRow("unknown bare name") << "Heute";
        QTest::newRow("data-set field") << "frxDBDataset1.Titel";
        QTest::newRow("package ID without package field") << "Lernmittelpaket.ID";
    }

    // Every name here must stay unresolved even though a data set exists; the data set
    // deliberately lacks LMPaket.
    void namesOutsideEveryCategoryAreLeftUntouched()
    {
        QFETCH(QString, variable);
        auto data = Fixture(QStringLiteral("packageNone"));
        TQVReportVariables vars(BaseContext(data.get(), nullptr));
        QVERIFY(!vars.resolve(variable).has_value());
    }

    void valuesKeepTheirKind()
    {
        auto data = Fixture(QStringLiteral("copy"));
        TQVReportVariables vars(BaseContext(data.get(), nullptr));
        // Dereferencing assumes the name resolves; LeihpreisE must stay a money value of exactly
        // 625 cents, not a formatted text.
        const Value preis = *vars.resolve(QStringLiteral("Lernmittel.LeihpreisE"));
        QCOMPARE(preis.type(), Value::Type::Money);
        QCOMPARE(preis.fixedRaw(), Cents(625).raw());
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittel.L1"))->type(), Value::Type::Int);
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittelausleihe.Rueckgabetermin"))->asDate(),
                 QDate(2025, 7, 31));
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittelbestellung.NachlassProzent"))->type(),
                 Value::Type::Float);
    }

    // Errors give an empty text and the report goes on.
    void errorsGiveAnEmptyText_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("variable");
        QTest::newRow("field the data set lacks") << "booking"
                                                  << "Lernmittel.TitelangabeImLeihschein";
        // An empty fixture name stands for no data set, which errorsGiveAnEmptyText turns into a
        // null pointer.
        QTest::newRow("no data set") << ""
                                     << "Lernmittel.Titel";
        QTest::newRow("no package titles") << "package"
                                           << "Lernmittelpaket.LMTitel";
        // The log row has none of the pupil fee fields, so the fee cannot be worked out and must
        // print empty.
        QTest::newRow("the pupil fee without the fee fields") << "log"
                                                              << "Schueler.LMEntgelt";
    }

    void errorsGiveAnEmptyText()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, variable);
        auto data = fixture.isEmpty() ? nullptr : Fixture(fixture);
        TQVReportVariables vars(BaseContext(data.get(), nullptr));
        const std::optional<Value> v = vars.resolve(variable);
        // Errors still resolve; only the text is empty, so the report keeps running.
        QVERIFY(v.has_value());
        QCOMPARE(v->toText(), QString());
    }

    void lookUpsWithoutServicesGiveAnEmptyText()
    {
        auto data = Fixture(QStringLiteral("pupil"));
        TQVReportVariableContext c = BaseContext(data.get(), nullptr);
        // Without services, both look-ups that need them give empty texts instead of failing.
        c.services = nullptr;
        TQVReportVariables vars(c);
        QCOMPARE(vars.resolve(QStringLiteral("Schueler.LMAusleihenSchuelerKF"))->toText(), QString());
        QCOMPARE(vars.resolve(QStringLiteral("Schueler.LMEntgelt"))->toText(), QString());
    }

    void feeIsZeroWhileFeeManagementIsOff()
    {
        auto data = Fixture(QStringLiteral("copy"));
        TQVReportVariableContext c = BaseContext(data.get(), nullptr);
        // With fee management off, the package fee is expected as "0,00", although services would
        // give 15,00.
        c.lending.LMAEntgeltverwaltungAUS = true;
        TQVReportVariables vars(c);
        QCOMPARE(vars.resolve(QStringLiteral("Leihschein.LeihpreisLMPaket"))->toText(), Euro("0,00"));
    }

    void loanSlipLeavesOutWhatItsSwitchesTurnOff()
    {
        auto data = Fixture(QStringLiteral("copyGR"));
        TQVReportVariableContext c = BaseContext(data.get(), nullptr);
        // With both loan-slip switches off, the remark line and the lending-date line are both
        // dropped, leaving two lines.
        c.lending.LMBemerkungImLeihschein = false;
        c.lending.LMAusleihdatumImLeihschein = false;
        TQVReportVariables vars(c);
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittel.TitelangabeImLeihschein"))->toText(),
                 QStringLiteral("Mathematik heute 5 - A-1\r\nWestermann  978-3-507-81234-5"));
    }

    void openingBalanceIsTheDayBeforeThePeriod()
    {
        auto data = Fixture(QStringLiteral("booking3"));
        TQVReportVariables vars(BaseContext(data.get(), nullptr));
        // Only the recorded request is checked: account 3 from booking3, and the day before the
        // selection start of 01.08.2024.
        vars.resolve(QStringLiteral("Buchung.KontostandA"));
        QCOMPARE(g_services.kontostandKonto, 3);
        QCOMPARE(g_services.kontostandDatum, QDate(2024, 7, 31));
    }

    void placeholderRoutinesGetTheLineBreak()
    {
        auto data = Fixture(QStringLiteral("pupil"));
        TQVReportVariables vars(BaseContext(data.get(), nullptr));
        vars.resolve(QStringLiteral("Schueler.Geburtsort"));
        QCOMPARE(g_pupil.lastLineBreak, QStringLiteral("\n"));
    }

    void withoutRecordsThePlaceholdersGiveTheIncomingText()
    {
        auto data = Fixture(QStringLiteral("pupil"));
        TQVReportVariableContext c = BaseContext(data.get(), nullptr);
        // Without records, Schueler falls back to the incoming text, while Schule and the school
        // stamp become empty. Auswahl.Halbjahr still prints "0".
        c.pupil = nullptr;
        c.school = nullptr;
        TQVReportVariables vars(c);
        QCOMPARE(vars.resolve(QStringLiteral("Schueler.Vorname"))->toText(), QStringLiteral("Anna"));
        QCOMPARE(vars.resolve(QStringLiteral("Schueler.Geburtsort"))->toText(), QString());
        QCOMPARE(vars.resolve(QStringLiteral("Schule.Schulname"))->toText(), QString());
        QCOMPARE(vars.resolve(QStringLiteral("Leihschein.Schulstempel"))->toText(), QString());
        QCOMPARE(vars.resolve(QStringLiteral("Auswahl.Halbjahr"))->toText(), QStringLiteral("0"));
    }

    // --- the look-ups on a school database -----------------------------------------------

    void lookUpsOnTheSchoolDatabase()
    {
        // The service asks the lambda for the connection on each use; db lives until the end of
        // this test, beyond every call.
        auto db = kxreporttest::CreateSchool(QStringLiteral("lookups"));
        TQVReportDbServices svc([&db] { return db.get(); });
        QCOMPARE(svc.LentCopiesText(17), QStringLiteral("D5 (816), E5 (817), M5 (815)"));
        QCOMPARE(svc.LentCopiesText(999), QString());
        // Surrounding spaces in the supplier id are expected to be ignored, and the full address
        // comes back as four CR-separated lines.
        QCOMPARE(svc.GetLieferantAnschrift(QStringLiteral(" SCHULBUCH ")),
                 QStringLiteral("Schulbuch Müller\rInh. K. Müller\rMarktstraße 12\r37073 Göttingen"));
        QCOMPARE(svc.GetLieferantAnschrift(QStringLiteral("NIEMAND")), QString());
        // income minus expenses up to the day; cancelled bookings never count
        QCOMPARE(svc.GetKontostand(1, QDate(2024, 8, 31)), Cents(6450));
        // Asking for -1 gives a different total, 7175 cents, than account 1 alone.
        QCOMPARE(svc.GetKontostand(-1, QDate(2024, 8, 31)), Cents(7175));
        // Up to 31.07.2024 no booking counts, so the balance is a default Money, not a value of
        // zero cents read from a row.
        QCOMPARE(svc.GetKontostand(1, QDate(2024, 7, 31)), Money());
        QCOMPARE(svc.GetLMPaketEntgelt(5, 100), Cents(3000));
        // 33 percent of 3000 cents gives 990 cents.
        QCOMPARE(svc.GetLMPaketEntgelt(5, 33), Cents(990));
        QCOMPARE(svc.GetLMPaketEntgelt(99, 100), Money());

        std::unique_ptr<TQVReportSource> titles = svc.LMPaketTiteldaten(5);
        QCOMPARE(titles->rowCount(), 3);
        QVERIFY(titles->first());
        QCOMPARE(titles->value(QStringLiteral("KZ")).toString(), QStringLiteral("Paket 5"));
        QCOMPARE(titles->value(QStringLiteral("LPreis")).value<Money>(), Cents(3000));
        QStringList arten;
        for (bool ok = titles->first(); ok; ok = titles->next())
            arten << titles->value(QStringLiteral("Beschaffungsart")).toString();
        // The three titles of package 5 come back in this order, two lent and one bought.
        QCOMPARE(arten, QStringList({"A", "A", "K"}));
        // An unknown package gives an empty source rather than a null pointer, so rowCount can be
        // called directly.
        QCOMPARE(svc.LMPaketTiteldaten(-1)->rowCount(), 0);

        QStringList klassen = svc.Klassen();
        // Sorting makes the comparison independent of the order in which the service returns
        // classes.
        klassen.sort();
        QCOMPARE(klassen, QStringList({"5'c", "5a", "5b", "6a"}));
    }

    void lookUpsWithoutDatabaseThrow()
    {
        TQVReportDbServices svc([] { return nullptr; });
        // A connection getter that returns null makes a look-up throw, unlike a null services
        // pointer, which gives empty texts.
        QVERIFY_THROWS_EXCEPTION(std::exception, svc.LentCopiesText(17));
    }

    void databaseRowsReachTheVariables()
    {
        auto db = kxreporttest::CreateSchool(QStringLiteral("rows"));
        kx::db::FbQuery q(*db);
        // Leihpreis is computed in SQL as a product with many decimals. Name is selected twice,
        // under two aliases, and the variables must still find it.
        q.setSql(QStringLiteral(
            "SELECT b.*, t.Titel, t.Kaufpreis, t.Verleihpreis*s.LMA_Zahlbetrag*0.01 AS Leihpreis, "
            "s.Name AS Name, s.Name AS Name2 FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID) "
            "JOIN Benutzer s ON (b.BenutzerID=s.ID) WHERE b.ID=:ID"));
        q.setParam(QStringLiteral("ID"), 820);
        q.open();
        // The rows are taken from the open query, and the source stays readable after the query is
        // closed.
        auto rows = TQVReportSource::FromQuery(q);
        q.close();
        QVERIFY(rows->first());
        TQVReportVariables vars(BaseContext(rows.get(), nullptr));
        // NUMERIC columns arrive as money; a product of amounts with six decimals is rounded
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittel.Kaufpreis"))->toText(), Euro("25,90"));
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittel.LeihpreisE"))->toText(), Euro("6,25"));
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittel.Ausleihdatum"))->toText(),
                 QStringLiteral("27.08.2024"));
        // the return date column is found by its German name
        QVERIFY(rows->hasField(QStringLiteral("Rückgabedatum")));
        // Lernmittel.SchuelerName reads the pupil's name from the joined Benutzer row.
        QCOMPARE(vars.resolve(QStringLiteral("Lernmittel.SchuelerName"))->toText(), QStringLiteral("Becker"));
    }
};

// A GUI-less main is enough here; no widgets are created.
QTEST_GUILESS_MAIN(TestVariables)
#include "tst_variables.moc"
