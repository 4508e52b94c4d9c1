/*
 * Tests the built-in default lists and the two parsers behind them. DefaultListSeeds gives the
 * order in which category lists are seeded, each with a resource name. DefaultList loads a
 * resource into ListEntry values, and DefaultListExists tells whether that resource is present at
 * all. Data-driven rows check counts, single entries, the gap left by a skipped line, the sort
 * order of the country list and that codes are unique. ParseListText and ParseListStrings are run
 * on small inline texts to pin down the rules for splitting, skipping, cutting and positions.
 */
#include "base/defaultlists.h"

#include <QtTest/QTest>

namespace {

// Builds an entry in field order code, label, pos, statistik; statistik defaults to 0, which every
// shipped list entry is expected to carry.
ListEntry E(const QString &code, const QString &label, int pos, int statistik = 0)
{
    return ListEntry{code, label, pos, statistik};
}

// Keeps only the codes, in list order, so whole lists can be compared as one QStringList.
QStringList Codes(const QList<ListEntry> &entries)
{
    QStringList codes;
    for (const ListEntry &e : entries)
        codes.append(e.code);
    return codes;
}

} // namespace

namespace QTest {
// Lets QCOMPARE on ListEntry values, and on lists of them, print each side in readable form when
// they differ.
template <> char *toString(const ListEntry &e)
{
    return QTest::toString(
        QStringLiteral("{%1;%2 pos %3 stat %4}").arg(e.code, e.label).arg(e.pos).arg(e.statistik));
}
} // namespace QTest

class TestDefaultLists : public QObject
{
    Q_OBJECT
private slots:
    void seedsInOrder();
    void everyListHasItsCount_data();
    void everyListHasItsCount();
    void entries_data();
    void entries();
    void medienartSkipsDvdAndKeepsGap();
    void staatOrderAndOverrides();
    void codesAreUnique_data();
    void codesAreUnique();
    void importRules_data();
    void importRules();
    void stringListRules();
    void missingResourceIsEmpty();
};

// kategorien collects the categories in seed order, and each seed's resource must also exist.
void TestDefaultLists::seedsInOrder()
{
    QStringList kategorien;
    for (const DefaultListSeed &s : DefaultListSeeds()) {
        kategorien.append(s.kategorie);
        QVERIFY2(DefaultListExists(s.resource), qPrintable(s.resource));
    }
    QCOMPARE(kategorien, QStringList({"STAAT", "RELIGION", "FACH-RE", "FACH-FS", "FACH-HS", "SCHULFORM",
                                      "ABSCHLUSS", "KT-KATEGORIE", "MEDIENART"}));
    // The LMZustand resource is not among the seeds yet must exist, so it is checked on its own.
    QVERIFY(DefaultListExists(QString::fromUtf16(kResourceLMZustand)));
}

void TestDefaultLists::everyListHasItsCount_data()
{
    // One row per resource, nine seeded lists plus LMZustand, each with the number of entries it
    // must yield.
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("count");
    QTest::newRow("STAAT") << "TXT_VorgabeSTAAT" << 253;
    QTest::newRow("RELIGION") << "TXT_VorgabeREL" << 7;
    QTest::newRow("FACH-RE") << "TXT_VorgabeRE" << 7;
    QTest::newRow("FACH-FS") << "TXT_VorgabeFS" << 4;
    QTest::newRow("FACH-HS") << "TXT_VorgabeHS" << 18;
    QTest::newRow("SCHULFORM") << "TXT_VorgabeSCHULFORM" << 33;
    QTest::newRow("ABSCHLUSS") << "TXT_VorgabeABSCHLUSS" << 8;
    QTest::newRow("KT-KATEGORIE") << "TXT_KT_KATEGORIE" << 6;
    QTest::newRow("MEDIENART") << "TXT_MEDIENART" << 8;
    QTest::newRow("LMZUSTAND") << "TXT_VorgabeLMZustand" << 4;
}

void TestDefaultLists::everyListHasItsCount()
{
    QFETCH(QString, resource);
    QFETCH(int, count);
    const QList<ListEntry> entries = DefaultList(resource);
    QCOMPARE(entries.size(), count);
    for (const ListEntry &e : entries) {
        // Every entry needs a non-empty code and label, and no statistic.
        QVERIFY(!e.code.isEmpty());
        QVERIFY(!e.label.isEmpty());
        QCOMPARE(e.statistik, 0);
        // Codes and labels come out exactly as written: no stray blanks or line-end characters.
        QCOMPARE(e.code, e.code.trimmed());
        QCOMPARE(e.label, e.label.trimmed());
    }
}

void TestDefaultLists::entries_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("index");
    QTest::addColumn<ListEntry>("expected");
    // In these rows index and pos agree, because no line before them was skipped; MEDIENART, where
    // they part, has its own test.
    QTest::newRow("STAAT first") << "TXT_VorgabeSTAAT" << 0 << E("DE", "Deutschland", 0);
    QTest::newRow("STAAT last") << "TXT_VorgabeSTAAT" << 252 << E("*EU", "sonstige europäische Staaten", 252);
    QTest::newRow("STAAT stateless") << "TXT_VorgabeSTAAT" << 247 << E("*SL", "Staatenlos", 247);
    QTest::newRow("STAAT unclear") << "TXT_VorgabeSTAAT" << 248 << E("*UK", "Unklar / ohne Angabe", 248);
    QTest::newRow("REL first") << "TXT_VorgabeREL" << 0 << E("EV", "Evangelisch", 0);
    QTest::newRow("RE last") << "TXT_VorgabeRE" << 6 << E("O", "Ohne", 6);
    QTest::newRow("FS") << "TXT_VorgabeFS" << 1 << E("FR", "Französisch", 1);
    QTest::newRow("HS farsi") << "TXT_VorgabeHS" << 3 << E("MF", "Farsi (Persisch)", 3);
    QTest::newRow("HS last") << "TXT_VorgabeHS" << 17 << E("MV", "Vietnamesisch", 17);
    QTest::newRow("SCHULFORM first") << "TXT_VorgabeSCHULFORM" << 0 << E("KITA", "Kindertagesstätte", 0);
    // Blanks inside a code and umlauts in a code are kept as written.
    QTest::newRow("SCHULFORM code with blanks")
        << "TXT_VorgabeSCHULFORM" << 16 << E("KGS GYM SEK II", "KGS GYM Sekundarbereich II", 16);
    QTest::newRow("SCHULFORM OS") << "TXT_VorgabeSCHULFORM" << 7 << E("OS", "Orientierungsstufe", 7);
    QTest::newRow("SCHULFORM umlaut code")
        << "TXT_VorgabeSCHULFORM" << 23 << E("FÖS-HÖ", "Förderschule Hören", 23);
    QTest::newRow("SCHULFORM last") << "TXT_VorgabeSCHULFORM" << 32 << E("Abend-GYM", "Abendgymnasium", 32);
    QTest::newRow("ABSCHLUSS") << "TXT_VorgabeABSCHLUSS" << 4
                               << E("FÖS-L", "Abschluss der Schule für Lernhilfe", 4);
    QTest::newRow("KT-KATEGORIE") << "TXT_KT_KATEGORIE" << 3 << E("LERNMITTELERSATZ", "LM-Ersatz", 3);
    QTest::newRow("KT-KATEGORIE umlaut") << "TXT_KT_KATEGORIE" << 4 << E("RUECKZAHLUNG", "Rückzahlung", 4);
    QTest::newRow("LMZUSTAND") << "TXT_VorgabeLMZustand" << 3 << E("V", "Verlust", 3);
}

void TestDefaultLists::entries()
{
    QFETCH(QString, resource);
    QFETCH(int, index);
    QFETCH(ListEntry, expected);
    const QList<ListEntry> entries = DefaultList(resource);
    // Checked first so a short list fails the test instead of reading past its end.
    QVERIFY(index < entries.size());
    QCOMPARE(entries.at(index), expected);
}

void TestDefaultLists::medienartSkipsDvdAndKeepsGap()
{
    const QList<ListEntry> entries = DefaultList(QStringLiteral("TXT_MEDIENART"));
    // Eight codes come out, but the positions jump from 5 to 7. A source line at position 6 is
    // left out, while the lines after it keep their own line positions.
    QCOMPARE(Codes(entries), QStringList({"B", "EB", "Z", "CD", "WK", "SP", "MP3", "LB"}));
    QList<int> positions;
    for (const ListEntry &e : entries)
        positions.append(e.pos);
    QCOMPARE(positions, QList<int>({0, 1, 2, 3, 4, 5, 7, 8}));
    // After the gap, list index and pos differ: index 6 holds pos 7.
    QCOMPARE(entries.at(6), E("MP3", "MP3-Datei", 7));
}

void TestDefaultLists::staatOrderAndOverrides()
{
    const QList<ListEntry> entries = DefaultList(QStringLiteral("TXT_VorgabeSTAAT"));
    // 253 = "DE" first, then 246 countries, then six entries starting with "*".
    QCOMPARE(entries.size(), 253);
    // Maps code to label so the overridden names can be looked up wherever they sit.
    QHash<QString, QString> label;
    for (const ListEntry &e : entries)
        label.insert(e.code, e.label);

    const QList<std::pair<QString, QString>> expected = {
        {"CI", "Elfenbeinküste"},
        {"MK", "Mazedonien"},
        {"RU", "Russland"},
        {"SZ", "Swasiland"},
        {"US", "Vereinigte Staaten von Amerika"},
        {"VG", "Jungferninseln (UK)"},
        {"VI", "Jungferninseln (US)"},
        {"KP", "Nordkorea"},
        {"KR", "Südkorea"},
        {"CD", "Demokratische Republik Kongo"},
        {"CG", "Kongo"},
        {"CZ", "Tschechien"},
        {"GB", "Vereinigtes Königreich"},
        {"AN", "Niederländische Antillen"},
        {"XK", "Kosovo"},
        {"AT", "Österreich"},
    };
    for (const auto &[code, name] : expected)
        QCOMPARE(label.value(code), name);
    // These codes must not appear in the list at all.
    for (const QString code : {"AX", "BQ", "MF", "UM"})
        QVERIFY2(!label.contains(code), qPrintable(code));

    // The 246 countries between "DE" and the six "*" entries: two-letter codes in the
    // alphabetical order of their German names, umlauts counted as their base letter.
    const QList<ListEntry> countries = entries.mid(1, 246);
    // German dictionary order: case and accents ignored, umlauts as their base letter.
    const auto key = [](const QString &name) {
        QString base;
        // "ß" is replaced before normalization because NFD leaves it as one character. NFD splits
        // "Ä" into "A" plus a combining mark, which the loop drops, so "Ägypten" becomes "agypten"
        // after case folding and sorts between "afghanistan" and "albanien".
        for (QChar c : QString(name)
                           .replace(QStringLiteral("ß"), QStringLiteral("ss"))
                           .normalized(QString::NormalizationForm_D))
            if (!c.isMark())
                base.append(c);
        return base.toCaseFolded();
    };
    // Each country needs a two-letter code, no "*", and a pos one past its index, since countries
    // start at entry 1. Its key must also be strictly greater than the previous one, so no two
    // names may share a key.
    for (qsizetype i = 0; i < countries.size(); ++i) {
        QCOMPARE(countries.at(i).code.size(), 2);
        QVERIFY(!countries.at(i).code.startsWith(u'*'));
        QCOMPARE(countries.at(i).pos, int(i + 1));
        if (i > 0)
            QVERIFY2(key(countries.at(i - 1).label) < key(countries.at(i).label),
                     qPrintable(countries.at(i - 1).label + " / " + countries.at(i).label));
    }
    // Umlauts sort as their base letter: Ägypten between Afghanistan and Albanien.
    QCOMPARE(Codes(countries.mid(0, 3)), QStringList({"AF", "EG", "AL"}));
    // Positions 247 to 252 hold the six "*" entries in this fixed order, after the alphabetical
    // block.
    QCOMPARE(Codes(entries.mid(247)), QStringList({"*SL", "*UK", "*AF", "*AM", "*AS", "*EU"}));
}

void TestDefaultLists::codesAreUnique_data()
{
    QTest::addColumn<QString>("resource");
    // Rows come from the seeds themselves, so a newly seeded list is checked without editing this
    // table; LMZustand is added by hand since it is not a seed.
    for (const DefaultListSeed &s : DefaultListSeeds())
        QTest::newRow(qPrintable(s.resource)) << s.resource;
    QTest::newRow("LMZUSTAND") << QString::fromUtf16(kResourceLMZustand);
}

void TestDefaultLists::codesAreUnique()
{
    QFETCH(QString, resource);
    const QStringList codes = Codes(DefaultList(resource));
    // A set drops duplicates, so equal sizes mean every code occurs once.
    QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), codes.size());
}

void TestDefaultLists::importRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QList<ListEntry>>("expected");
    // maxLength 0 leaves codes uncut. pos counts source lines, so skipped, empty and malformed
    // lines still use up a position.
    QTest::newRow("plain") << "A;Alpha\nB;Beta\n"
                           << 0 << QList<ListEntry>{E("A", "Alpha", 0), E("B", "Beta", 1)};
    QTest::newRow("CR LF and BOM") << QStringLiteral("\uFEFFA;Alpha\r\nB;Beta\r\n") << 0
                                   << QList<ListEntry>{E("A", "Alpha", 0), E("B", "Beta", 1)};
    QTest::newRow("label equal to code skipped, position kept")
        << "A;Alpha\nDVD;DVD\nC;Gamma" << 0 << QList<ListEntry>{E("A", "Alpha", 0), E("C", "Gamma", 2)};
    QTest::newRow("no separator skipped") << "Nothing\nB;Beta" << 0 << QList<ListEntry>{E("B", "Beta", 1)};
    // ";Alpha", "B;" and the blank line take positions 0 to 2, so "C;Gamma" gets pos 3.
    QTest::newRow("empty code or label skipped")
        << ";Alpha\nB;\n\nC;Gamma" << 0 << QList<ListEntry>{E("C", "Gamma", 3)};
    QTest::newRow("third field ignored") << "A;Alpha;extra" << 0 << QList<ListEntry>{E("A", "Alpha", 0)};
    // The statistic is read from the third "#"-separated part of the label, whose text stays
    // whole; "y" is not a number and gives 0.
    QTest::newRow("statistic from third # field")
        << "A;Alpha#x#17\nB;Beta#x#y" << 0
        << QList<ListEntry>{E("A", "Alpha#x#17", 0, 17), E("B", "Beta#x#y", 1, 0)};
    QTest::newRow("blanks belong to code and label")
        << "GYM SEK I;Gymnasium Sekundarbereich I " << 0
        << QList<ListEntry>{E("GYM SEK I", "Gymnasium Sekundarbereich I ", 0)};
    // Codes are cut to maxLength before the label-equals-code test. "ABCDEF;ABC" with 3 becomes
    // "ABC;ABC" and is skipped, while "X;Y" keeps pos 1.
    QTest::newRow("code cut to length") << "ABCDEF;Alpha" << 3 << QList<ListEntry>{E("ABC", "Alpha", 0)};
    QTest::newRow("cut code equal to label skipped")
        << "ABCDEF;ABC\nX;Y" << 3 << QList<ListEntry>{E("X", "Y", 1)};
    QTest::newRow("empty text") << "" << 0 << QList<ListEntry>{};
}

void TestDefaultLists::importRules()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QList<ListEntry>, expected);
    QCOMPARE(ParseListText(text, maxLength), expected);
}

void TestDefaultLists::stringListRules()
{
    // Here "=" separates, and an empty label is allowed, unlike in text lines. "B=" and "C" stay
    // with empty labels, and "=Delta" is dropped for its empty code but uses pos 3. "E=E" stays
    // with its label cleared, "F=Foo=Bar" keeps only "Foo", and "GHIJ" is cut to "GHI" with
    // maxLength 3.
    const QStringList lines = {"A=Alpha", "B=", "C", "=Delta", "E=E", "F=Foo=Bar", "GHIJ=Gamma"};
    const QList<ListEntry> expected = {E("A", "Alpha", 0), E("B", "", 1),    E("C", "", 2),
                                       E("E", "", 4),      E("F", "Foo", 5), E("GHI", "Gamma", 6)};
    QCOMPARE(ParseListStrings(lines, 3), expected);
}

void TestDefaultLists::missingResourceIsEmpty()
{
    // An unknown name and an empty name both count as missing, and loading an unknown name yields
    // an empty list rather than an error.
    QVERIFY(!DefaultListExists(QStringLiteral("TXT_VorgabeNICHTDA")));
    QVERIFY(DefaultList(QStringLiteral("TXT_VorgabeNICHTDA")).isEmpty());
    QVERIFY(!DefaultListExists(QString()));
}

QTEST_GUILESS_MAIN(TestDefaultLists)
#include "tst_defaultlists.moc"
