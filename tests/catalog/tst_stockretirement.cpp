// Retiring and deleting copies on a real school database: the input rules of the retire
// window (scanned barcodes of this and of other schools, keys), the refusal of a lent copy, and
// the bulk actions of the deletion window with their questions and reports: a range over every
// title recounts each title it touched, a range with only its upper bound is refused, open
// replacement claims are never deleted, worn-out copies still lent stay, and a cancel in the
// wait window keeps the copies changed so far with exact counters.

#include "catalog/stockretirement.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "support_catalog.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtTest/QTest>

using kx::db::FbConnection;
using kxcattest::db;
using kxcattest::counters;
using kxcattest::value;
using kxtest::RecordingPrompts;

namespace {

// What the copies' statuses and counters should be: every title recounted from its copies.
QString recounted(int tid)
{
    const QVariantMap p{{QStringLiteral("t"), tid}};
    return value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status IN ('V','L')"), p).toString() +
           u'/' + value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='L'"), p).toString();
}

QString copyStatus(int copy)
{
    const QVariant v = value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:c"), {{QStringLiteral("c"), copy}});
    return v.isValid() ? v.toString() : QStringLiteral("-");
}

int addTitle(const QString &name)
{
    // counters deliberately wrong: every action must recount what it touched
    return kxrows::title(name).set({"ANZ_Bestand", "ANZ_Ausleihe"}, {99, 99}).insert(db());
}

void addCopy(int id, int tid, const QString &status, const QVariant &pupil = QVariant(), int lendings = 0)
{
    kxrows::copy(tid, status)
        .id(id)
        .set(QStringLiteral("BenutzerID"), pupil)
        .set(QStringLiteral("ANZ_Ausleihen"), lendings)
        .insert(db());
}

} // namespace

class TestStockRetirement : public QObject
{
    Q_OBJECT

    kxcattest::School m_school;
    int m_pupil = 0;

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_school.open(QStringLiteral("Abgang"), &why), qPrintable(why));
    }

    void init()
    {
        for (const char *t : {"Bestand", "Titel", "Benutzer"})
            db().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        m_pupil = kxrows::pupil(QStringLiteral("Ersatz")).insert(db());
        ProgEnv->SetPWAdmin(QString());
        for (kx::db::FbTable *t : {dmData->tbTitel, dmData->tbBestand})
            t->refresh();
    }

    // ---- the retire window's input

    void normaliseInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("schoolCode");
        QTest::addColumn<QString>("input");
        QTest::newRow("our copy barcode") << "407000815" << 7 << "815";
        QTest::newRow("scanner separators") << "*4-07-000815*" << 7 << "815";
        QTest::newRow("any school code when ours is 0") << "412000815" << 0 << "815";
        QTest::newRow("another school's barcode stays") << "412000815" << 7 << "412000815";
        QTest::newRow("a pupil card stays") << "307000815" << 7 << "307000815";
        QTest::newRow("plain number") << "0815" << 7 << "815";
        QTest::newRow("text is no number") << "abc" << 7 << "";
        QTest::newRow("nothing typed") << "" << 7 << "";
        QTest::newRow("too long for a number") << "1234567890123456789012" << 7 << "";
    }

    void normaliseInput()
    {
        QFETCH(QString, typed);
        QFETCH(int, schoolCode);
        QFETCH(QString, input);
        BarcodeKennung k;
        k.kennungLM = 4;
        k.kennungSchule = schoolCode;
        QCOMPARE(TQVAusmusterung::NormaliseInput(typed, k), input);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("effect");
        QTest::newRow("digit") << int(Qt::Key_5) << "5" << int(TQVAusmusterung::Key::Keep);
        QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << int(TQVAusmusterung::Key::Keep);
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << int(TQVAusmusterung::Key::Keep);
        QTest::newRow("arrow types nothing") << int(Qt::Key_Left) << "" << int(TQVAusmusterung::Key::Keep);
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << int(TQVAusmusterung::Key::Clear);
        QTest::newRow("space") << int(Qt::Key_Space) << " " << int(TQVAusmusterung::Key::Retire);
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, effect);
        QCOMPARE(int(TQVAusmusterung::KeyEffect(key, text)), effect);
    }

    void conditions()
    {
        const QStringList lines{QStringLiteral("B=brauchbar"), QStringLiteral("S=Schaden"), QStringLiteral("V=Verlust")};
        QCOMPARE(TQVAusmusterung::PreselectedCondition(lines), 1);
        QCOMPARE(TQVAusmusterung::PreselectedCondition({QStringLiteral("N=neu")}), -1);
        QCOMPARE(TQVAusmusterung::ConditionOf(QStringLiteral("V=Verlust")), QStringLiteral("V"));
    }

    // One copy: an available one is retired, a lent one refused with the reason, and the
    // warning names why.
    void retireOneCopy_data()
    {
        QTest::addColumn<int>("copy");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("available") << 10 << 0 << "A" << "";
        QTest::newRow("lent") << 11 << 3 << "L"
                              << "Lernmittel 11 ist zur Zeit ausgeliehen. Bitte zunächst Rückgabe verbuchen.";
        QTest::newRow("retired") << 12 << 2 << "A" << "Lernmittel 12 ist bereits ausgemustert.";
        QTest::newRow("retired with a claim")
            << 13 << 8 << "A"
            << "Für Lernmittel 13 bestehen noch Ersatzansprüche, die zunächst gelöscht werden müssen.";
        QTest::newRow("no such copy") << 99 << 1 << "-" << "Lernmittel 99 wurde nicht im Bestand gefunden.";
    }

    void retireOneCopy()
    {
        QFETCH(int, copy);
        QFETCH(int, result);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        const int tid = addTitle(QStringLiteral("Atlas"));
        addCopy(10, tid, QStringLiteral("V"));
        addCopy(11, tid, QStringLiteral("L"), m_pupil);
        addCopy(12, tid, QStringLiteral("A"));
        addCopy(13, tid, QStringLiteral("A"), m_pupil);
        QCOMPARE(TQVAusmusterung::Retire(copy, QStringLiteral("S"), QDate(2026, 6, 30)), result);
        QCOMPARE(copyStatus(copy), status);
        if (result == 0) {
            QCOMPARE(counters(tid), QStringLiteral("1/1"));
            QCOMPARE(TQVAusmusterung::HeaderText(true, QStringLiteral("10")), QStringLiteral("Abgang LM 10"));
        } else {
            QCOMPARE(counters(tid), QStringLiteral("99/99")); // nothing changed
            QCOMPARE(TQVAusmusterung::ReasonText(result, QString::number(copy)), reason);
            QVERIFY(TQVAusmusterung::WarningText(result, QString::number(copy))
                        .startsWith(QStringLiteral("Lernmittel-Ausmusterung nicht möglich<br><br>")));
            QCOMPARE(TQVAusmusterung::HeaderText(false, QString::number(copy)),
                     QStringLiteral("Fehler LM  ") + QString::number(copy));
        }
        QCOMPARE(value(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID=11")).toInt(), m_pupil);
    }

    // ---- the deletion window

    void inputs()
    {
        QCOMPARE(TQVLernmittelLoeschen::NumberOf(QStringLiteral(" 12 ")), 12);
        QCOMPARE(TQVLernmittelLoeschen::NumberOf(QString()), -1);
        QCOMPARE(TQVLernmittelLoeschen::TitleOf(QStringLiteral("<Alle>")), -1);
        QCOMPARE(TQVLernmittelLoeschen::RangeText(5, 9, QStringLiteral("alle")),
                 QStringLiteral("Lernmittel-Nr: 5 - 9"));
        QCOMPARE(TQVLernmittelLoeschen::RangeText(5, 3, QStringLiteral("alle")),
                 QStringLiteral("Lernmittel-Nr: 5"));
        QCOMPARE(TQVLernmittelLoeschen::RangeText(-1, -1, QStringLiteral("alle")), QStringLiteral("alle"));
        QCOMPARE(TQVLernmittelLoeschen::TitleText(-1), QStringLiteral("(alle)"));
        QCOMPARE(TQVLernmittelLoeschen::TitleLabel(7), QStringLiteral("Lernmitteltitel löschen (TID 7)"));
        const int a = addTitle(QStringLiteral("A"));
        const int b = addTitle(QStringLiteral("B"));
        addTitle(QStringLiteral("ohne Exemplare"));
        addCopy(1, b, QStringLiteral("V"));
        addCopy(2, a, QStringLiteral("V"));
        QCOMPARE(TQVLernmittelLoeschen::TitleChoices(),
                 (QStringList{QStringLiteral("<Alle>"), QString::number(a), QString::number(b)}));
    }

    // Both number inputs empty and "<Alle>": every available copy of every title, each title
    // that lost copies recounted; the question says "Alle verfügbaren Exemplare" and "(alle)".
    void retireRangeOverAllTitles()
    {
        const int a = addTitle(QStringLiteral("A"));
        const int b = addTitle(QStringLiteral("B"));
        const int c = addTitle(QStringLiteral("C"));
        addCopy(1, a, QStringLiteral("V"));
        addCopy(2, a, QStringLiteral("L"), m_pupil);
        addCopy(3, b, QStringLiteral("V"));
        addCopy(4, b, QStringLiteral("V"));
        addCopy(5, c, QStringLiteral("A"));
        RecordingPrompts log;
        log.choose(1);
        TQVLernmittelLoeschen rules(a);
        QVERIFY(rules.RetireRange(-1, -1, -1));
        QCOMPARE(log.shown().size(), 2);
        QVERIFY2(log.shown().at(0).text.contains(
                     QStringLiteral("<B>Alle verfügbaren Exemplare<br>Titel:   TID (alle)</B>")),
                 qPrintable(log.shown().at(0).text));
        QCOMPARE(log.shown().at(1).heading, QStringLiteral("Lernmittel ausmustern"));
        QCOMPARE(log.shown().at(1).text, QStringLiteral("3 Exemplare ausgemustert"));
        QCOMPARE(log.shown().at(1).sound, QStringLiteral("signal"));
        QCOMPARE(copyStatus(1) + copyStatus(2) + copyStatus(3) + copyStatus(4), QStringLiteral("ALAA"));
        QCOMPARE(value(QStringLiteral("SELECT Zustand FROM Bestand WHERE ID=3")).toString(), QStringLiteral("A"));
        QCOMPARE(counters(a), QStringLiteral("1/1"));
        QCOMPARE(counters(b), QStringLiteral("0/0"));
        QCOMPARE(counters(c), QStringLiteral("99/99")); // lost nothing, not touched
    }

    // Only "to" filled would reach every copy: refused before any question, nothing changed.
    void rangeWithOnlyItsUpperBoundIsRefused()
    {
        const int a = addTitle(QStringLiteral("A"));
        addCopy(1, a, QStringLiteral("V"));
        RecordingPrompts log;
        TQVLernmittelLoeschen rules(a);
        QVERIFY(!rules.RetireRange(-1, 5, a));
        QVERIFY(!rules.DeleteRange(-1, 5, -1));
        QCOMPARE(log.kinds(), (QStringList{QStringLiteral("W"), QStringLiteral("W")}));
        QCOMPARE(copyStatus(1), QStringLiteral("V"));
    }

    // Deleting never takes a lent copy or a retired one a pupil still holds (an open claim),
    // neither by range, nor all copies of the title, nor the retired copies of every title.
    void deletionsKeepOpenClaims()
    {
        const int a = addTitle(QStringLiteral("A"));
        const int b = addTitle(QStringLiteral("B"));
        addCopy(1, a, QStringLiteral("V"));
        addCopy(2, a, QStringLiteral("L"), m_pupil);
        addCopy(3, a, QStringLiteral("A"), m_pupil);
        addCopy(4, a, QStringLiteral("A"));
        addCopy(5, b, QStringLiteral("A"));
        addCopy(6, b, QStringLiteral("A"), m_pupil);
        addCopy(7, b, QStringLiteral("V"));
        {
            RecordingPrompts log;
            log.choose(1);
            QVERIFY(TQVLernmittelLoeschen(a).DeleteRetired());
            QCOMPARE(log.shown().at(1).heading, QStringLiteral("Ausgemusterte Lernmittel löschen"));
        }
        QCOMPARE(copyStatus(3) + copyStatus(4) + copyStatus(5) + copyStatus(6), QStringLiteral("A--A"));
        {
            RecordingPrompts log;
            log.choose(1);
            QVERIFY(TQVLernmittelLoeschen(a).DeleteAllCopies());
            QCOMPARE(log.shown().at(1).text, QStringLiteral("1 Exemplare gelöscht"));
        }
        QCOMPARE(copyStatus(1) + copyStatus(2) + copyStatus(3), QStringLiteral("-LA"));
        QCOMPARE(counters(a), QStringLiteral("1/1"));
        {
            RecordingPrompts log;
            log.choose(1);
            QVERIFY(TQVLernmittelLoeschen(a).DeleteRange(1, 10, -1));
        }
        QCOMPARE(copyStatus(6) + copyStatus(7), QStringLiteral("A-"));
        QCOMPARE(counters(b), QStringLiteral("0/0"));
        // declined: nothing happens
        {
            RecordingPrompts log;
            log.choose(2);
            QVERIFY(!TQVLernmittelLoeschen(a).DeleteRetired());
            QCOMPARE(log.shown().size(), 1);
        }
        // without numbers the range is every copy the deletion may take, and the question says so
        {
            RecordingPrompts log;
            log.choose(2);
            QVERIFY(!TQVLernmittelLoeschen(a).DeleteRange(-1, -1, a));
            QVERIFY2(log.shown().at(0).text.contains(
                         QStringLiteral(
                             "<B>Alle Exemplare ohne Ausleihe oder Ersatzanspruch<br>Titel:   TID %1</B>")
                             .arg(a)),
                     qPrintable(log.shown().at(0).text));
        }
        QCOMPARE(copyStatus(2), QStringLiteral("L"));
    }

    // Maximum lendings 3: an available copy lent 5 times is retired (condition "S"), a copy
    // lent 3 times that is out now stays lent; every title is recounted.
    void retireWornOut()
    {
        const int a = addTitle(QStringLiteral("A"));
        addCopy(1, a, QStringLiteral("L"), m_pupil, 3);
        addCopy(2, a, QStringLiteral("V"), QVariant(), 5);
        addCopy(3, a, QStringLiteral("V"), QVariant(), 2);
        RecordingPrompts log;
        log.choose(1);
        QVERIFY(TQVLernmittelLoeschen(a).RetireWornOut(3));
        QVERIFY(log.shown().at(0).text.contains(QStringLiteral("max. Ausleihvorgänge = 3")));
        QCOMPARE(copyStatus(1) + copyStatus(2) + copyStatus(3), QStringLiteral("LAV"));
        QCOMPARE(value(QStringLiteral("SELECT Zustand FROM Bestand WHERE ID=2")).toString(), QStringLiteral("S"));
        QCOMPARE(counters(a), QStringLiteral("2/1"));
    }

    // "Abbrechen" in the wait window after the first block: those copies stay retired, the rest
    // available, the counters exact; the report says so.
    void cancelKeepsFinishedBlocks()
    {
        const int a = addTitle(QStringLiteral("A"));
        const int b = addTitle(QStringLiteral("B"));
        const int copies = kCopyBlockSize * 2 + 10;
        {
            kx::db::FbTransaction tx(db());
            for (int i = 1; i <= copies; ++i)
                addCopy(i, i % 2 ? a : b, QStringLiteral("V"));
            tx.commit();
        }
        RecordingPrompts log;
        log.choose(1);
        log.cancelWaitAfter(2); // the text before the first block, then the one after it
        TQVLernmittelLoeschen rules(a);
        QVERIFY(rules.RetireRange(-1, -1, -1));
        QVERIFY(rules.lastStopped());
        QCOMPARE(rules.lastCount(), kCopyBlockSize);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE Status='A'")).toInt(), kCopyBlockSize);
        QCOMPARE(value(QStringLiteral("SELECT MAX(ID) FROM Bestand WHERE Status='A'")).toInt(), kCopyBlockSize);
        QCOMPARE(counters(a), recounted(a));
        QCOMPARE(counters(b), recounted(b));
        QVERIFY2(log.shown().last().text.contains(QStringLiteral("abgebrochen")), qPrintable(log.dump()));
        QCOMPARE(log.progress().first(), 0);
    }

    // " Löschen" of the title: the question, then the table's own rules (password, the
    // question "Titel wirklich löschen?"); the title goes with its copies.
    void deleteTitle()
    {
        const int a = addTitle(QStringLiteral("A"));
        const int b = addTitle(QStringLiteral("B"));
        addCopy(1, a, QStringLiteral("V"));
        addCopy(2, b, QStringLiteral("V"));
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(b); // the grid stands elsewhere
        {
            RecordingPrompts log;
            log.choose(1).choose(1);
            QVERIFY(TQVLernmittelLoeschen(a).DeleteTitle());
            QCOMPARE(log.headings(),
                     (QStringList{QStringLiteral("Lernmitteltitel löschen"), QStringLiteral("Titel wirklich löschen?")}));
        }
        QVERIFY(!value(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), a}}).isValid());
        QCOMPARE(copyStatus(1) + copyStatus(2), QStringLiteral("-V"));
        // a title whose copy a pupil holds is refused by the rules; the window stays open
        addCopy(3, b, QStringLiteral("L"), m_pupil);
        {
            RecordingPrompts log;
            log.choose(1);
            QVERIFY(!TQVLernmittelLoeschen(b).DeleteTitle());
            QCOMPARE(log.kinds().last(), QStringLiteral("W"));
        }
        QVERIFY(value(QStringLiteral("SELECT 1 FROM Titel WHERE ID=:t"), {{QStringLiteral("t"), b}}).isValid());
    }
};

QTEST_GUILESS_MAIN(TestStockRetirement)
#include "tst_stockretirement.moc"
