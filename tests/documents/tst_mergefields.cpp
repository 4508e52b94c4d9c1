// The merge vocabulary of letters on a real school database: categories and names, the fee and
// package names of a row, the copy lists and tables with their statements, and fields that keep
// their text when their row, column or database is not there.

#include "firebird/fbconnection.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/workconnection.h"
#include "documents/mergefields.h"
#include "documents/qvbrief.h"
#include "documents/wp/wpunits.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "support_documents.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxdoctest;
using kxwp::MergeValue;

namespace {

// Fixed "today" that init hands to the merge fields through Today, so overdue checks, payment
// dates and the plain "Datum" field give the same result on every run; for example "Datum" yields
// "10.03.2027".
const QDate kToday(2027, 3, 10);
// Old text passed with every field; a row expecting "ALT" means the field answered Keep and text()
// handed back this old text unchanged.
const QString OLD = QStringLiteral("ALT");

} // namespace

class TestMergeFields : public QObject
{
    Q_OBJECT

    kx::db::FbConnection m_db;
    // Lending parameters; initTestCase also points the global LendingParams at this member, which
    // cleanupTestCase resets to null.
    TQVKornalis m_params;
    // Package list; its APaketNr (7) is the package number used when the row is closed, and
    // packageTables changes it to 14 only for a while, because init does not reset it.
    TQVLMPakete m_pakete;
    // Copy record that copyNames loads by ID; init clears it before each test.
    TQVLernmittelexemplar m_copy;
    TQVSchueler m_pupil;
    TQVSchule m_school;
    TQVBrief m_letter;
    // Current query row; rowWithoutPackage sets its keys in mixed case over the capitalised keys
    // from init and expects the new values to take effect.
    MapRow m_row;
    // Object under test, rebuilt in init and pointed at the members above.
    TQVMergeFields m_fields;

    // Runs one statement with named parameters on the fixture database.
    void exec(const QString &sql, const QVariantMap &params = {}) { m_db.execute(sql, params); }

    // Inserts one title; prices come in with a dot and are shown with a comma ("27.50" gives
    // "27,50"), the order number is "B-<id>", and the lending period is in years, so title 1 shows
    // "2 Jahre".
    void title(int id, const QString &titel, const char *kauf, const char *leih, const QString &art,
               int leihdauer)
    {
        kxrows::title(titel)
            .id(id)
            .set({"Bestellnummer", "Kaufpreis", "Verleihpreis", "Beschaffungsart", "Leihdauer", "Systematikgruppe"},
                 {QStringLiteral("B-%1").arg(id), QString::fromLatin1(kauf), QString::fromLatin1(leih), art,
                  leihdauer, QStringLiteral("S%1").arg(id)})
            .insert(m_db);
    }
    // Inserts one copy; an invalid date becomes NULL, so a copy without a fixed return date has no
    // GRDatum. The state is always "B" and the access date is always 01.07.2022, which the
    // replacement tables show as "(B)" and "01.07.2022".
    void copy(int id, int titel, const QString &status, int pupil, const QDate &lent,
              const QDate &fixedReturn, int lendings = 0, const QString &serial = QString())
    {
        kxrows::copy(titel, status)
            .id(id)
            .set({"BenutzerID", "Ausleihdatum", "GRDatum", "Zustand", "ANZ_Ausleihen", "SNR1", "Zugangsdatum"},
                 {pupil, lent.isValid() ? QVariant(lent) : QVariant(),
                  fixedReturn.isValid() ? QVariant(fixedReturn) : QVariant(), "B", lendings, serial,
                  QDate(2022, 7, 1)})
            .insert(m_db);
    }

    // Asks the merge fields for one field with the given old text; the result has kind Text, Keep
    // or Fragment.
    MergeValue value(const QString &name, const QString &old = OLD)
    {
        MergeValue v;
        m_fields.FieldValue(name, old, v);
        return v;
    }
    // The text a field shows after the merge: its new text, or the old one.
    QString text(const QString &name, const QString &old = OLD)
    {
        const MergeValue v = value(name, old);
        // Only the Text kind brings new text.
        if (v.kind == MergeValue::Kind::Text)
            return v.text;
        if (v.kind == MergeValue::Kind::Keep)
            return old;
        // Any other kind, such as a table fragment, becomes a fixed marker, so table fields can
        // still be compared as text.
        return QStringLiteral("<Tabelle>");
    }

private slots:
    // Builds the school database once for all tests; the rows inserted here are only read, never
    // changed, by the tests.
    void initTestCase()
    {
        kxschooltest::createSchool(m_db, QStringLiteral("mergefields"));
        // Code that reads through the work connection then reaches the fixture database.
        SetWorkConnectionProvider([this] { return &m_db; });
        LendingParams = &m_params; // the package list reads the lending parameters
        m_params.LMKontoIBAN = QStringLiteral("DE80900500110004711001");
        m_params.LMAZahlungstermin = QDate(2027, 9, 15);
        m_params.LMAAnmeldetermin = QDate(); // not set
        m_params.LMASchuljahr = QStringLiteral("2026/2027");
        // Days until the replacement payment is due, counted from today and not from the letter
        // date: 10.03.2027 + 14 gives "24.03.2027".
        m_params.LMAErsatzZahlungsziel = 14;
        // Depreciation per lending in percent: 27,50 after 2 lendings is 27,50 × (1 − 2 × 25 %) =
        // 13,75; the atlas, never lent, stays at 36,00.
        m_params.Abschreibungssatz = 25;
        m_pakete.APaketNr = 7;

        // Titles 1 and 2 have procurement type "A" and lending periods of 2 and 1 years. Title 3
        // has type "K" and a lending price of 0, and the package tables sort it last and mark it
        // as bought.
        title(1, QStringLiteral("Sprachwerkstatt Deutsch 5"), "27.50", "9.15", QStringLiteral("A"), 2);
        title(2, QStringLiteral("Zahlenreise 5"), "29.95", "10.00", QStringLiteral("A"), 1);
        title(3, QStringLiteral("Atlas Welt"), "36.00", "0", QStringLiteral("K"), 0);
        // Package 14 holds titles 1 to 3 at 45,20. At the row's 80 % the fee is 36,16, at 100 % it
        // is 45,20 and at 50 % it is 22,60.
        exec(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS, LPREIS) VALUES (14, 'P14', '1,2,3', 45.20)"));
        // Pupil 17 owns every copy; pupil 23 owns none and serves the empty cases.
        kxrows::pupil(QStringLiteral("Albers")).id(17).set({"Vorname", "Klasse"}, {"Anna", "5a"}).insert(m_db);
        kxrows::pupil(QStringLiteral("Becker")).id(23).set({"Vorname", "Klasse"}, {"Ben", "5a"}).insert(m_db);
        // Anna: lent three years ago (2 years' title): overdue; lent last week with a fixed
        // return date next month: not overdue; a fixed return date that has passed: overdue
        copy(101, 1, QStringLiteral("L"), 17, kToday.addYears(-3), QDate(), 3, QStringLiteral("SN-7"));
        // Lent a week ago with a fixed return date a month ahead, so it is not overdue. It still
        // appears in the plain dunning text list, but not in the dunning table.
        copy(102, 2, QStringLiteral("L"), 17, kToday.addDays(-7), kToday.addMonths(1));
        // Its fixed return date was yesterday, so it is overdue; the table shows that date,
        // "09.03.2027", in the lending period column.
        copy(103, 2, QStringLiteral("L"), 17, kToday.addDays(-30), kToday.addDays(-1));
        // Anna's retired copies with a claim
        copy(201, 1, QStringLiteral("A"), 17, QDate(2024, 8, 1), QDate(), 2);
        // The replacement sum "49,75 €" is these two copies' current values: 13,75 + 36,00.
        copy(202, 3, QStringLiteral("A"), 17, QDate(2024, 8, 1), QDate(), 0);
    }

    void cleanupTestCase()
    {
        // The global must not go on pointing at this object's member once the tests are over.
        LendingParams = nullptr;
        SetWorkConnectionProvider({});
    }

    void init()
    {
        // A fresh merge-field object for each test, so no test sees what an earlier one set.
        m_fields = TQVMergeFields();
        m_fields.pupil = &m_pupil;
        m_fields.school = &m_school;
        m_fields.letter = &m_letter;
        m_fields.copy = &m_copy;
        m_fields.lending = &m_params;
        m_fields.packages = &m_pakete;
        // A callable rather than a pointer, so fieldKeepsItsTextWhenItsValueFails can swap in one
        // that returns null.
        m_fields.connection = [this] { return &m_db; };
        m_fields.Today = [] { return kToday; };
        m_fields.row = &m_row;
        // The row is rebuilt each time because tests change it: package 0, ID 23, or closed.
        m_row = MapRow({{QStringLiteral("ID"), 17},
                        {QStringLiteral("LERNMITTELPAKET"), 14},
                        {QStringLiteral("LMA_ZAHLBETRAG"), 80},
                        {QStringLiteral("LMA_ENTGELT"), QVariant()},
                        {QStringLiteral("KONTOSTAND"), QVariant::fromValue(Money::fromCents(1000))}});
        m_pupil.Clear();
        m_pupil.ID = 17;
        m_pupil.Name = QStringLiteral("Albers");
        m_pupil.Vorname = QStringLiteral("Anna");
        m_school.schulname1 = QStringLiteral("Musterschule");
        // The letter date differs from kToday, which keeps "Datum@brief" apart from the plain
        // "Datum".
        m_letter.Datum = QDate(2027, 3, 1);
        m_copy.Clear();
    }

    // Each case pairs a "name@category" field with the text it should show: categories match in
    // any case, while names under "lernmittel" and "kornalis" must match exactly.
    void categoriesAndNames_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("category in capitals") << "Name@SCHUELER"
                                              << "Albers";
        QTest::newRow("school") << "Schulname1@Schule"
                                << "Musterschule";
        QTest::newRow("letter date") << "Datum@brief"
                                     << "01.03.2027";
        QTest::newRow("letter default") << "Briefanrede@brief"
                                        << "Sehr geehrte Damen und Herren";
        // "Datum" with no category, or with a category that is not handled, gives today's date;
        // under "kornalis" it is not a known name and keeps its text.
        QTest::newRow("Datum without a category") << "Datum"
                                                  << "10.03.2027";
        QTest::newRow("Datum of another category") << "Datum@zeugnis"
                                                   << "10.03.2027";
        QTest::newRow("Datum is no kornalis name") << "Datum@kornalis"
                                                   << "ALT";
        QTest::newRow("other names of other categories") << "Name1@adresse"
                                                         << "ALT";
        QTest::newRow("copy names are exact") << "titel@lernmittel"
                                              << "ALT";
        QTest::newRow("kornalis names are exact") << "lmkontoiban@kornalis"
                                                  << "ALT";
        QTest::newRow("unknown kornalis name") << "LMKontoStand@kornalis"
                                               << "ALT";
        // Only the text between the first and second "@" counts as the category.
        QTest::newRow("a second @ ends the category") << "Name@schueler@x"
                                                      << "Albers";
        QTest::newRow("account") << "LMKontoIBAN@kornalis"
                                 << "DE80900500110004711001";
        QTest::newRow("deadline") << "LMAZahlungstermin@kornalis"
                                  << "15.09.2027";
        // A date that is not set gives empty new text, not Keep.
        QTest::newRow("unset deadline is empty") << "LMAAnmeldetermin@kornalis"
                                                 << "";
        QTest::newRow("school year") << "LMASchuljahr@kornalis"
                                     << "2026/2027";
        QTest::newRow("replacement payment date") << "LMAErsatzZahlungstermin@kornalis"
                                                  << "24.03.2027";
        // The package number with the pay share, here 80 from LMA_ZAHLBETRAG.
        QTest::newRow("package and percentage") << "LMPaketZahlbetrag@kornalis"
                                                << "14 (80%)";
        QTest::newRow("package") << "LMPaket@kornalis"
                                 << "14";
        // Right-aligned to a width of eight characters: "   36,16" is three spaces and five
        // characters.
        QTest::newRow("fee padded to eight") << "LMABetragEntgelt@kornalis"
                                             << "   36,16";
        QTest::newRow("fee at 100") << "LMABetragEntgelt100@kornalis"
                                    << "45,20";
        QTest::newRow("fee at 50") << "LMABetragEntgelt50@kornalis"
                                   << "22,60";
        QTest::newRow("package fee") << "LMPaketEntgelt@kornalis"
                                     << "36,16";
        QTest::newRow("rest after the balance") << "LMARestbetrag@kornalis"
                                                << "26,16";
        // The replacement sum comes from the pupil's retired copies and carries the euro sign.
        QTest::newRow("replacement sum") << "LMAErsatzBetrag@kornalis"
                                         << "49,75 €";
    }

    void categoriesAndNames()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QCOMPARE(this->text(field), text);
    }

    // Package 0 with a pay share of 100 and an own fee and balance of 7,50 each. At 100 % the
    // package field shows just "0", package 0 has no fee, and a balance equal to the fee leaves
    // nothing to pay, so the rest is empty text.
    void rowWithoutPackage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Padded to eight characters: four spaces and "7,50".
        QTest::newRow("own fee") << "LMABetragEntgelt@kornalis"
                                 << "    7,50";
        QTest::newRow("whole percentage") << "LMPaketZahlbetrag@kornalis"
                                          << "0";
        QTest::newRow("no fee of package 0") << "LMPaketEntgelt@kornalis"
                                             << "";
        QTest::newRow("package 0 has no titles") << "LernmittellisteSE@kornalis"
                                                 << "Lernmittelpaket 0 enthält keine Lernmittel.";
        QTest::newRow("nothing left to pay") << "LMARestbetrag@kornalis"
                                             << "";
    }

    void rowWithoutPackage()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        m_row.set(QStringLiteral("Lernmittelpaket"), 0);
        m_row.set(QStringLiteral("LMA_Zahlbetrag"), 100);
        m_row.set(QStringLiteral("LMA_Entgelt"), QVariant::fromValue(Money::fromCents(750)));
        m_row.set(QStringLiteral("Kontostand"), QVariant::fromValue(Money::fromCents(750)));
        QCOMPARE(this->text(field), text);
    }

    void rowNamesKeepTheirTextWithoutARow()
    {
        // With no current row, every name that needs the row keeps its old text.
        m_row.setOpen(false);
        for (const char *n : {"LMABetragEntgelt", "LMPaketZahlbetrag", "LMListeMahnung", "LernmittellisteSK"})
            QCOMPARE(text(QString::fromLatin1(n) + QStringLiteral("@kornalis")), OLD);
        // the package number then is the package list's
        QCOMPARE(text(QStringLiteral("LMPaket@kornalis")), QStringLiteral("7"));
        // names of the pupil record need no row
        QCOMPARE(text(QStringLiteral("LMAErsatzBetrag@kornalis")), QStringLiteral("49,75 €"));
    }

    // A field whose value cannot be found answers Keep instead of failing the merge.
    void fieldKeepsItsTextWhenItsValueFails()
    {
        // a query without the package column
        m_row = MapRow({{QStringLiteral("ID"), 17}});
        QVERIFY(value(QStringLiteral("LMPaketZahlbetrag@kornalis")).kind == MergeValue::Kind::Keep);
        // no database
        m_fields.connection = [] { return static_cast<kx::db::FbConnection *>(nullptr); };
        QVERIFY(value(QStringLiteral("LMListeMahnung@kornalis")).kind == MergeValue::Kind::Keep);
        QVERIFY(value(QStringLiteral("LMABuecherlisteMahnung@kornalis")).kind == MergeValue::Kind::Keep);
        // the fields around it are answered
        QCOMPARE(text(QStringLiteral("Name@schueler")), QStringLiteral("Albers"));
    }

    // Copy 101 was lent three years before kToday (10.03.2024) and has no fixed return date, so
    // "Rueckgabe" is empty. Once the copy is cleared, its names give empty text rather than
    // keeping the old text.
    void copyNames()
    {
        QVERIFY(m_copy.LoadData(101));
        QCOMPARE(text(QStringLiteral("LernmittelNr@lernmittel")), QStringLiteral("101"));
        QCOMPARE(text(QStringLiteral("TID@lernmittel")), QStringLiteral("1"));
        QCOMPARE(text(QStringLiteral("Titel@lernmittel")), QStringLiteral("Sprachwerkstatt Deutsch 5"));
        QCOMPARE(text(QStringLiteral("SerienNr@lernmittel")), QStringLiteral("SN-7"));
        QCOMPARE(text(QStringLiteral("Kaufpreis@lernmittel")), QStringLiteral("27,50"));
        QCOMPARE(text(QStringLiteral("Ausleihdatum@lernmittel")), QStringLiteral("10.03.2024"));
        QCOMPARE(text(QStringLiteral("Rueckgabe@lernmittel")), QString());
        m_copy.Clear();
        QCOMPARE(text(QStringLiteral("LernmittelNr@lernmittel")), QString());
    }

    // The lines are "n.\ttitle\tdate", separated by CRLF with none after the last. The dunning
    // text lists every lent copy, including 102 (03.03.2027), which the dunning table leaves out.
    void textLists()
    {
        QCOMPARE(
            m_fields.BuecherlisteMahnungText(17),
            QStringLiteral("1.\tSprachwerkstatt Deutsch 5\t10.03.2024\r\n2.\tZahlenreise 5\t03.03.2027\r\n"
                           "3.\tZahlenreise 5\t08.02.2027"));
        // current value at 25 % per lending: 27,50 after 2 lendings 13,75; 36,00 after none
        QCOMPARE(m_fields.BuecherlisteErsatzText(17),
                 QStringLiteral("1.\tSprachwerkstatt Deutsch 5 (B-1)\t27,50 €\t2 (B)\t13,75 €\r\n"
                                "2.\tAtlas Welt (B-3)\t36,00 €\t0 (B)\t36,00 €"));
        // A pupil with no retired copies gives a sum of zero, not empty text.
        QCOMPARE(m_fields.ErsatzBetragText(23), QStringLiteral("0,00 €"));
        QCOMPARE(m_fields.BuecherlisteMahnungText(23), QString());
    }

    // Three rows: the header plus copies 101 and 103. The title cell is the title, a newline, the
    // order number and " - serial" only where the copy has a serial number. The last column shows
    // years when there is no fixed return date, otherwise the fixed date.
    void dunningTableListsOnlyOverdueCopies()
    {
        const MergeValue v = value(QStringLiteral("LMListeMahnung@kornalis"));
        QVERIFY(v.kind == MergeValue::Kind::Fragment);
        const QList<QStringList> rows = TableTexts(v.fragment);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), QStringList({QStringLiteral("Nr."),
                                          QStringLiteral("Bezeichnung der überlassenen Lernmittel"),
                                          QStringLiteral("Leihdatum"), QStringLiteral("Leihdauer")}));
        // three years ago, two years' title: overdue; its lending period in years
        QCOMPARE(rows.at(1),
                 QStringList({QStringLiteral("1"), QStringLiteral("Sprachwerkstatt Deutsch 5\nB-1 - SN-7"),
                              QStringLiteral("10.03.2024"), QStringLiteral("2 Jahre")}));
        // the fixed return date has passed
        QCOMPARE(rows.at(2), QStringList({QStringLiteral("2"), QStringLiteral("Zahlenreise 5\nB-2"),
                                          QStringLiteral("08.02.2027"), QStringLiteral("09.03.2027")}));
        // header 7 pt, rows 9 pt
        QTextDocument doc;
        // The fragment is placed into a document so its table and formats can be inspected; the
        // table is the first child frame of the root.
        QTextCursor(&doc).insertFragment(v.fragment);
        auto *t = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().first());
        QCOMPARE(
            t->cellAt(0, 1).firstCursorPosition().block().begin().fragment().charFormat().fontPointSize(),
            7.0);
        QCOMPARE(
            t->cellAt(1, 1).firstCursorPosition().block().begin().fragment().charFormat().fontPointSize(),
            9.0);
        // The title column is fixed at 11 cm.
        QCOMPARE(t->format().columnWidthConstraints().at(1).rawValue(), kxwp::CmToLayout(11));
    }

    // The replacement tables list pupil 17's two retired copies under a header.
    void replacementTables()
    {
        QList<QStringList> rows = TableTexts(value(QStringLiteral("LMListeErsatzpflicht@kornalis")).fragment);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).at(2), QStringLiteral("Neu-Kaufpreis"));
        QCOMPARE(rows.at(1),
                 QStringList({QStringLiteral("1"), QStringLiteral("Sprachwerkstatt Deutsch 5\nBest.-Nr. B-1"),
                              QStringLiteral("27,50 €"), QStringLiteral("13,75 €")}));
        rows = TableTexts(value(QStringLiteral("LMListeErsatzpflichtNI@kornalis")).fragment);
        // The NI variant has six columns and adds the multi-year volume column.
        QCOMPARE(rows.at(0).size(), 6);
        QCOMPARE(rows.at(0).at(2), QStringLiteral("Mehrjahresband"));
        // a two years' title shows its years, a one-year title "---"
        QCOMPARE(rows.at(1).mid(2), QStringList({QStringLiteral("2"), QStringLiteral("01.07.2022"),
                                                 QStringLiteral("27,50 €"), QStringLiteral("13,75 €")}));
        QCOMPARE(rows.at(2).at(2), QStringLiteral("---"));
        // a pupil without retired copies: the header alone
        m_row.set(QStringLiteral("ID"), 23);
        QCOMPARE(TableTexts(value(QStringLiteral("LMListeErsatzpflicht@kornalis")).fragment).size(), 1);
    }

    // The SE list has a header plus package 14's three titles, with the lending titles before the
    // bought atlas in row 3.
    void packageTables()
    {
        const MergeValue se = value(QStringLiteral("LernmittellisteSE@kornalis"));
        QVERIFY(se.kind == MergeValue::Kind::Fragment);
        QList<QStringList> rows = TableTexts(se.fragment);
        QCOMPARE(rows.size(), 4);
        // a heading row says what the columns and marks mean
        QCOMPARE(rows.at(0), QStringList({QStringLiteral("Nr."), QStringLiteral("Lernmittel"),
                                          QStringLiteral("Kaufpreis"), QStringLiteral("Leihpreis"),
                                          QStringLiteral("Kauf"), QStringLiteral("Ausleihe")}));
        // sorted lines (lending titles first): title ID, title and ISBN, prices at 80 %, purchase mark
        const QStringList atlas = rows.at(3);
        QCOMPARE(atlas.at(0), QStringLiteral("3"));
        QCOMPARE(atlas.at(1), QStringLiteral("Atlas Welt\nISBN: B-3"));
        QCOMPARE(atlas.at(4), QStringLiteral("X"));
        QTextDocument doc;
        QTextCursor(&doc).insertFragment(se.fragment);
        auto *t = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().first());
        // The lending cell of a bought title is greyed out; the cells of lent titles have no
        // background.
        QCOMPARE(t->cellAt(3, 5).format().background().color(), QColor(204, 204, 204));
        QCOMPARE(t->cellAt(1, 5).format().background().style(), Qt::NoBrush);
        QCOMPARE(t->cellAt(1, 4).firstCursorPosition().block().text(), QString());
        // The lending price is taken at the row's pay share: 9,15 × 0,8 = 7,32.
        QCOMPARE(t->cellAt(1, 3).firstCursorPosition().block().text(),
                 QStringLiteral("7,32 €")); // 9,15 at 80 %
        // the columns fit a letter's body of 16.5 cm
        qreal width = 0;
        // The column widths are summed with a small tolerance for rounding.
        for (const QTextLength &l : t->format().columnWidthConstraints())
            width += l.rawValue();
        QVERIFY(width <= kxwp::CmToLayout(16.5) + 0.01);

        // The SP list has five columns with the marks in columns 3 and 4; the SK list has three.
        rows = TableTexts(value(QStringLiteral("LernmittellisteSP@kornalis")).fragment);
        QCOMPARE(rows.at(0).mid(3), QStringList({QStringLiteral("Kauf"), QStringLiteral("Ausleihe")}));
        QCOMPARE(rows.at(1).size(), 5);
        QCOMPARE(rows.at(3).mid(3), QStringList({QStringLiteral("X"), QString()})); // bought
        QCOMPARE(rows.at(1).mid(3), QStringList({QString(), QStringLiteral("X")})); // lent
        QCOMPARE(TableTexts(value(QStringLiteral("LernmittellisteSK@kornalis")).fragment).at(1).size(), 3);
        // the package list's package at 100 %, without a row
        m_pakete.APaketNr = 14;
        m_row.setOpen(false);
        QCOMPARE(TableTexts(value(QStringLiteral("LernmittellisteLMP@kornalis")).fragment).at(1).at(3),
                 QStringLiteral("9,15 €"));
        // Restored because init does not reset m_pakete, and later tests expect 7.
        m_pakete.APaketNr = 7;
    }

    // The names offered in the field dialog: "schule" is the first source, the letter offers 39
    // names, and the copy category offers none.
    void dataFieldDialogNames()
    {
        QCOMPARE(TQVMergeFields::DataSources().first(), QStringLiteral("schule"));
        QVERIFY(
            TQVMergeFields::DataFieldNames(QStringLiteral("schueler")).contains(QStringLiteral("Er/Sie")));
        QCOMPARE(TQVMergeFields::DataFieldNames(QStringLiteral("brief")).size(), 39);
        QVERIFY(TQVMergeFields::DataFieldNames(QStringLiteral("lernmittel")).isEmpty());
    }
};

QTEST_MAIN(TestMergeFields)
#include "tst_mergefields.moc"
