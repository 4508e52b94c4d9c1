// The report-card objects: the certificate record with its placeholder texts and its Clear,
// and the average grade as a number with a decimal comma and in words.

#include "base/qvdate.h"
#include "pupils/qvzeugnis.h"

#include <QtTest/QTest>

namespace {

// The Today hook returns this date, so no result depends on the clock; clearKeepsTheSchoolPart
// expects Clear to take Schuljahr "2024/2025" and Halbjahr 2 from it.
const QDate kToday(2025, 3, 10); // half-year 2 of 2024/2025
// Passed to GetFieldText as the text the caller already has. A row that expects OLD back shows the
// placeholder left that text alone, as for UnterschriftSL or an unknown name.
const QString OLD = QStringLiteral("ALT");

// Fills every field the placeholder rows read and sets the hooks the record calls for labels, text
// blocks, gender, leaving date and today. init runs it before each test, so a test's changes to
// m_z do not reach the next one.
void FillCertificate(TQVZeugnis &z)
{
    z.ZID = 11;
    z.SID = 22;
    z.SNR = 4711;
    z.MLocked = true;
    z.Formular = QStringLiteral("GS_HJ.tbs");
    z.Schulname1 = QStringLiteral("Grundschule Am Wall");
    z.Schulname2 = QStringLiteral("Ganztagsschule");
    z.Schuljahr = QStringLiteral("2024/2025");
    z.Halbjahr = 1;
    z.Bundesland = QStringLiteral("NI");
    z.Schulform = QStringLiteral("HS");
    z.Stufe = 7;
    z.SchuelerID = 33;
    z.Klasse = QStringLiteral("7b");
    z.Name = QStringLiteral("Berger");
    z.Vorname = QStringLiteral("Lena");
    z.Geschlecht = QStringLiteral("W");
    z.Geburtsdatum = QDate(2012, 5, 4);
    z.Geburtsort = QStringLiteral("Celle");
    z.VersetzungsvermerkKZ = QStringLiteral("V1");
    z.Schulartempfehlung = QStringLiteral("GY");
    z.Einschuljahr = 2018;
    z.Zugangdatum = QDate(2018, 8, 1);
    // The FTG row expects 3 + 1 = 4, so that placeholder adds FTGE and FTGUE. FSTE and FSTUE of 0
    // and VSPUE of 0 are expected as empty texts, not as "0".
    z.FTGE = 3;
    z.FTGUE = 1;
    z.FSTE = 0;
    z.FSTUE = 0;
    z.VSP = 2;
    z.VSPUE = 0;
    z.Ausstellungsort = QStringLiteral("Celle");
    z.Ausstellungsdatum = QDate(2025, 1, 31);
    z.Konferenzdatum = QDate(2025, 1, 22);
    z.Unterrichtsbeginn = QStringLiteral("03.02.2025, 8 Uhr");
    z.UnterschriftKL = QStringLiteral("Klassenlehrerin");
    z.UnterschriftSTL = QStringLiteral("Konrektor");
    // Answers only the list "SCHULFORM" with the code "HS", which the Schulform_BZ and SchulformB
    // rows expect as "Hauptschule"; every other pair gets an empty string.
    z.LabelLookup = [](const QString &list, const QString &code) {
        return list == QLatin1String("SCHULFORM") && code == QLatin1String("HS") ? QStringLiteral("Hauptschule")
                                                                                 : QString();
    };
    // Maps the code "V1" from VersetzungsvermerkKZ to the sentence the Versetzungsvermerk row
    // expects; after Clear that row is expected empty while this hook is still set.
    z.TextBlock = [](const QString &code) {
        return code == QLatin1String("V1") ? QStringLiteral("Versetzt in Klasse 8.") : QString();
    };
    // "W" selects the female forms ("Schülerin", "Sie") in the VS_BE rows; genderForms replaces
    // this hook row by row.
    z.PupilGender = [] { return QStringLiteral("W"); };
    // Text_Abgangsdatum is expected as this date, 02.07.2025, while the Abgangdatum row expects an
    // empty text, so the two placeholders do not give the same result.
    z.PupilLeavingDate = [] { return QDate(2025, 7, 2); };
    z.Today = [] { return kToday; };
}

} // namespace

class TestZeugnis : public QObject
{
    Q_OBJECT

    TQVZeugnis m_z;

    // Every check asks through here, with OLD as the caller's current text and "\n" as the third
    // argument.
    QString text(const QString &name) const { return m_z.GetFieldText(name, OLD, QStringLiteral("\n")); }

private slots:
    void init() { FillCertificate(m_z); }

    void placeholders_data()
    {
        QTest::addColumn<int>("halbjahr");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Row names join the half-year and the placeholder, e.g. "HJ3 Halbjahr", so one
        // placeholder can appear with several half-years.
        auto row = [](int hj, const char *name, const QString &expected) {
            QTest::newRow(qPrintable(QStringLiteral("HJ%1 %2").arg(hj).arg(QString::fromUtf8(name))))
                << hj << QString::fromUtf8(name) << expected;
        };
        // "schulname1" and "KLASSE" are expected to find Schulname1 and Klasse, so placeholder
        // names are expected to match regardless of case.
        row(1, "schulname1", QStringLiteral("Grundschule Am Wall"));
        row(1, "KLASSE", QStringLiteral("7b"));
        row(1, "WiederbeginnUnterricht", QStringLiteral("03.02.2025, 8 Uhr"));
        row(1, "Schulform_BZ", QStringLiteral("Hauptschule"));
        row(1, "SchulformB", QStringLiteral("Hauptschule"));
        row(1, "Schulzweig", QStringLiteral("Hauptschulzweig"));
        row(1, "Jahr", QStringLiteral("2025"));
        row(1, "Monat", QStringLiteral("01"));
        row(1, "Halbjahr", QStringLiteral("1."));
        // Halbjahr 3 stands for both half-years and gives "1. und 2.".
        row(3, "Halbjahr", QStringLiteral("1. und 2."));
        row(1, "Jahrgangsstufe", QStringLiteral("7"));
        // Half-year 1 expects the filler "----", half-year 2 Stufe + 1, here 7 + 1 = 8.
        row(1, "NeueStufe", QStringLiteral("----"));
        row(2, "NeueStufe", QStringLiteral("8"));
        row(1, "NeuesSchuljahr", QStringLiteral("2025/2026"));
        row(1, "SNR", QStringLiteral("4711"));
        row(1, "Geburtsdatum", QStringLiteral("04.05.2012"));
        row(1, "Abgangdatum", QString());
        row(1, "Einschuljahr", QStringLiteral("2018"));
        row(1, "Text_Abgangsdatum", QStringLiteral("02.07.2025"));
        row(1, "Versetzungsvermerk", QStringLiteral("Versetzt in Klasse 8."));
        row(1, "FTG", QStringLiteral("4"));
        row(1, "FTGUE", QStringLiteral("1"));
        row(1, "FST", QString());
        row(1, "VSP", QStringLiteral("2"));
        row(1, "VSPUE", QString());
        // Ausstellungsort and Ausstellungsdatum joined by ", den " with a numeric date; OrtDatum
        // writes the month as a German name instead.
        row(1, "AusstellungsOrtDatum", QStringLiteral("Celle, den 31.01.2025"));
        row(1, "UnterschriftKL", QStringLiteral("Klassenlehrerin"));
        row(1, "UnterschriftSL", OLD); // no signature line: the caller's text stays
        // Halbjahr12 gives "1. und 2." already for half-year 2, where Halbjahr needs 3.
        row(1, "Halbjahr12", QStringLiteral("1."));
        row(2, "Halbjahr12", QStringLiteral("1. und 2."));
        row(1, "HJ1SJ", QStringLiteral("1. Halbjahr"));
        row(2, "HJ1SJ", QStringLiteral("Schuljahr"));
        // A leading "#" asks for RTF that shows both choices and strikes through the one that does
        // not fit the half-year.
        row(1, "#HJ1SJ", QStringLiteral("{\\rtf {\\plain 1. Halbjahr/{\\strike Schuljahr} } }"));
        row(2, "#HJ1SJ", QStringLiteral("{\\rtf {\\plain {\\strike 1. Halbjahr} /Schuljahr} }"));
        row(1, "OrtDatum", QStringLiteral("Celle, den 31. Januar 2025"));
        row(1, "Schulartempfehlung", QStringLiteral("Gymnasiums"));
        // Half-year 1 speaks of the current school year and class 7b, half-year 2 of the coming
        // year and level 7 + 1 = 8.
        row(1, "VS_BE_Z1", QStringLiteral("Sie ist im Schuljahr 2024/2025"));
        row(2, "VS_BE_Z1", QStringLiteral("Sie ist im kommenden Schuljahr"));
        row(1, "VS_BE_Z2", QStringLiteral("Schülerin der Klasse 7b."));
        row(2, "VS_BE_Z2", QStringLiteral("Schülerin der Jahrgangsstufe 8."));
        row(1, "versetzt/nicht versetzt", QStringLiteral("versetzt"));
        row(2, "versetzt/nicht versetzt", QStringLiteral("nicht versetzt"));
        row(1, "Unbekannt", OLD);
    }
    void placeholders()
    {
        QFETCH(int, halbjahr);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        m_z.Halbjahr = halbjahr;
        QCOMPARE(text(name), expected);
    }

    // The forms by gender: "M" the first, "W" the second, anything else both.
    void genderForms_data()
    {
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("expected");
        QTest::newRow("M") << "M" << "Schüler der Klasse 7b.";
        QTest::newRow("W") << "W" << "Schülerin der Klasse 7b.";
        QTest::newRow("not set") << "" << "Schüler/Schülerin der Klasse 7b.";
    }
    void genderForms()
    {
        QFETCH(QString, gender);
        QFETCH(QString, expected);
        // The lambda captures the row's gender by value, so it stays valid in m_z after this
        // function's QFETCH variables are gone.
        m_z.PupilGender = [gender] { return gender; };
        QCOMPARE(text(QStringLiteral("VS_BE_Z2")), expected);
    }

    // Clear keeps the school's name lines, the state, the pupil's key and the deputy's
    // signature; the keys become -1 and the year today's.
    void clearKeepsTheSchoolPart()
    {
        m_z.Clear();
        QCOMPARE(m_z.ZID, -1);
        QCOMPARE(m_z.SID, -1);
        QCOMPARE(m_z.SNR, -1);
        QVERIFY(!m_z.MLocked);
        // Halbjahr was 1 before Clear, so 2 shows it is recomputed from the Today hook (kToday, in
        // March 2025), which Clear keeps.
        QCOMPARE(m_z.Schuljahr, QStringLiteral("2024/2025"));
        QCOMPARE(m_z.Halbjahr, 2);
        QCOMPARE(m_z.Schulname1, QStringLiteral("Grundschule Am Wall"));
        QCOMPARE(m_z.Schulname2, QStringLiteral("Ganztagsschule"));
        QCOMPARE(m_z.Bundesland, QStringLiteral("NI"));
        QCOMPARE(m_z.SchuelerID, 33);
        QCOMPARE(m_z.UnterschriftSTL, QStringLiteral("Konrektor"));
        // Seven texts are compared as one list against as many empty strings, so a single check
        // covers them all.
        const QStringList emptied{m_z.Formular, m_z.Klasse, m_z.Name, m_z.Schulform, m_z.Ausstellungsort,
                                  m_z.UnterschriftKL, m_z.Unterrichtsbeginn};
        QCOMPARE(emptied, QStringList(emptied.size(), QString()));
        QCOMPARE(m_z.Stufe + m_z.FTGE + m_z.VSP + m_z.Einschuljahr, 0);
        QVERIFY(!m_z.Ausstellungsdatum.isValid() && !m_z.Geburtsdatum.isValid());
        // Before Clear this gave "Versetzt in Klasse 8."; the empty result is expected with the
        // TextBlock hook still set.
        QCOMPARE(text(QStringLiteral("Versetzungsvermerk")), QString()); // the lookups stay usable
    }

    void formatAverageGrade_data()
    {
        // Method 0 rounds half up, 1 and 7 cut off; -1 for decimals or method takes the value from
        // the settings, which by default are one decimal and rounding.
        QTest::addColumn<double>("grade");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("expected");
        QTest::newRow("2.36 rounded") << 2.36 << 1 << 0 << "2,4";
        QTest::newRow("2.36 cut") << 2.36 << 1 << 1 << "2,3";
        // 1.15 is held as a double slightly below 1.15, yet "1,2" is expected, so the rounding
        // must not see that binary remainder.
        QTest::newRow("1.15 rounded (just below in binary)") << 1.15 << 1 << 0 << "1,2";
        QTest::newRow("2.25 rounded half up") << 2.25 << 1 << 0 << "2,3";
        // Rounding carries into the whole part and the trailing zero stays: 1.96 gives 2,0, and
        // 9.999 to two places gives 10,00.
        QTest::newRow("1.96 rounded over the point") << 1.96 << 1 << 0 << "2,0";
        QTest::newRow("9.999 two decimals") << 9.999 << 2 << 0 << "10,00";
        QTest::newRow("3.0 no decimals") << 3.0 << 0 << 0 << "3";
        QTest::newRow("2.789 cut, two decimals") << 2.789 << 2 << 7 << "2,78";
        QTest::newRow("settings: one decimal, rounded") << 2.36 << -1 << -1 << "2,4";
    }
    void formatAverageGrade()
    {
        QFETCH(double, grade);
        QFETCH(int, decimals);
        QFETCH(int, method);
        QFETCH(QString, expected);
        const TQVZeugnisnoten settings;
        QCOMPARE(settings.QVFormatDNote(grade, decimals, method), expected);
    }

    // The settings decide when the caller leaves decimals or method open.
    void formatFollowsTheSettings()
    {
        TQVZeugnisnoten settings;
        settings.DNotenFormat = 2;
        settings.DNotenBerechnungsmethode = 1;
        // Decimals and method both come from the settings, two places cut: 2.368 gives 2,36; with
        // one place given it stays cut (2,3), with method 0 it rounds (2,37).
        QCOMPARE(settings.QVFormatDNote(2.368), QStringLiteral("2,36"));
        QCOMPARE(settings.QVFormatDNote(2.368, 1), QStringLiteral("2,3"));
        QCOMPARE(settings.QVFormatDNote(2.368, -1, 0), QStringLiteral("2,37"));
    }

    void gradeInWords_data()
    {
        // Each digit becomes its German word and the comma or point "Komma", joined by hyphens;
        // decimals are read digit by digit (1,67 ends in Sechs-Sieben), and an empty text stays
        // empty.
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1,0") << "1,0" << "Eins-Komma-Null";
        QTest::newRow("2,3") << "2,3" << "Zwei-Komma-Drei";
        QTest::newRow("point") << "4.5" << "Vier-Komma-Fünf";
        QTest::newRow("two decimals") << "1,67" << "Eins-Komma-Sechs-Sieben";
        QTest::newRow("whole") << "6" << "Sechs";
        QTest::newRow("empty") << "" << "";
    }
    void gradeInWords()
    {
        QFETCH(QString, grade);
        QFETCH(QString, expected);
        QCOMPARE(TQVZeugnisnoten::QVDNoteStrInWorten(grade), expected);
    }
};

QTEST_GUILESS_MAIN(TestZeugnis)
#include "tst_zeugnis.moc"
