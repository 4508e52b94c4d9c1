// The supplier and publisher registers on a real school database: the exact XML file, export
// and import back into an empty register, the case-insensitive match that takes the file's
// spelling, files of the wrong kind or broken files, an export over an older file on a full
// disk, texts too long for their column, the
// emptying behind the administrator password, picking mode and the first-letter jump.

#include "base/diskfull.h"
#include "catalog/addressregister.h"
#include "catalog/fLieferanten.h"
#include "catalog/fVerlage.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_prompts.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

using kx::db::FbConnection;
using kx::db::FbTable;
using kxdmtest::Globals;
using kxtest::DialogScript;
using kxtest::RecordingPrompts;

namespace {

// Every helper and test below goes through the connection of the global data module, so none of
// them can run before initTestCase has opened the school database.
FbConnection &db()
{
    return dmData->DataBase();
}

// Every row of a register as text, ordered by short name: the rows compared after a round trip.
QStringList dumpRows(const QString &table)
{
    // The two registers have different columns. Suppliers have HausNr, Telefon1, Email, bank
    // fields, KundenNr and Kategorie, while publishers spell the columns Telefon and EMail. Any
    // table name other than "Lieferanten" gets the publisher list.
    const QStringList cols = table == QLatin1String("Lieferanten")
                                 ? QStringList{"ID", "Name1", "Name2", "Name3", "Strasse", "HausNr", "PLZ", "Ort",
                                               "Telefon1", "Fax", "Email", "Internet", "Bank", "BLZ", "KontoNr",
                                               "IBAN", "BIC", "KundenNr", "Kategorie"}
                                 : QStringList{"ID", "Name1", "Name2", "Name3", "Strasse", "PLZ", "Ort", "Telefon",
                                               "Fax", "EMail", "Internet"};
    FbTable t(db(), table);
    // The index name is cleared before opening. The round-trip test compares two dumps as ordered
    // lists, so it relies on both dumps coming out of this same open in the same row order.
    t.setIndexName(QString());
    t.open();
    QStringList out;
    for (int row = 0; row < t.recordCount(); ++row) {
        QStringList cells;
        for (const QString &c : cols) {
            const QVariant v = t.cell(row, t.fieldIndex(c));
            // NULL is written as "<NULL>" so that a NULL and an empty string give different dumps.
            // The round trip relies on this to show that an empty e-mail comes back as NULL and
            // not as ''.
            cells << (v.isNull() ? QStringLiteral("<NULL>") : v.toString());
        }
        // The cells of a row are joined with '|'. For example, a publisher with only ID, Name1,
        // Ort and Telefon dumps as "Bleibt|Bleibt|<NULL>|<NULL>|<NULL>|<NULL>|Braunschweig|0531
        // 708|<NULL>|<NULL>|<NULL>".
        out << cells.join(u'|');
    }
    return out;
}

void addSupplier(const QString &id, const QString &name, const QString &email = QString())
{
    // Street, house number with a letter, postcode, town, IBAN and category are fixed. Every
    // supplier therefore carries umlauts, and the layout test can expect exactly these values in
    // the file.
    db().execute(QStringLiteral("INSERT INTO Lieferanten (ID, Name1, Email, Strasse, HausNr, PLZ, Ort, IBAN, Kategorie) "
                                "VALUES (:id, :n, :e, 'Hauptstraße', '12a', '37073', 'Göttingen', "
                                "'DE02120300000000202051', 'Schulbuch')"),
                 {{"id", id}, {"n", name}, {"e", email.isEmpty() ? QVariant() : QVariant(email)}});
}

void addPublisher(const QString &id, const QString &name)
{
    db().execute(QStringLiteral("INSERT INTO Verlage (ID, Name1, Ort, Telefon) VALUES (:id, :n, 'Braunschweig', '0531 708')"),
                 {{"id", id}, {"n", name}});
}

QString readFile(const QString &path)
{
    QFile f(path);
    // If the file cannot be opened, an empty string is returned, so a comparison against the
    // expected text fails instead of reading nothing silently. The content is decoded as UTF-8,
    // the encoding the export declares.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY inside a void helper only returns from the helper on failure. The calling test
    // continues and then fails on the missing or unchanged file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestRegisters : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // A single temporary directory serves the whole run. Each test writes under its own file name,
    // and the directory is removed when the test object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        // Globals must exist before the school can be opened. Its validity is checked first, so a
        // broken environment stops the run here.
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        QString shown;
        QVERIFY2(Globals::openLocalSilently(QStringLiteral("Register"), &shown), qPrintable(shown));
        // The program name and version end up in the Programm and Programmversion elements of
        // every export. supplierFileLayout compares against exactly these two values.
        ProgEnv->PName = QStringLiteral("QVS Kornalis");
        ProgEnv->PVersion = QStringLiteral("1.24.0.1");
    }

    void cleanupTestCase()
    {
        // The database is closed before the package list and lending parameters are deleted and
        // the globals are reset. The two pointers are set to null so that nothing later sees freed
        // objects.
        dmData->DBClose();
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // The administrator password is set to empty, the remembered temporary password is cleared
        // and read-only mode is switched off. This keeps the password test from leaking into the
        // others. Both registers are emptied, so each test sees only its own rows.
        ProgEnv->SetPWAdmin(QString());
        ProgEnv->PWAdminTMP.clear();
        ProgEnv->ReadOnly = false;
        db().execute(QStringLiteral("DELETE FROM Lieferanten"));
        db().execute(QStringLiteral("DELETE FROM Verlage"));
    }

    // The file exactly as other installations read it: header, order of the elements, empty
    // elements written, UTF-8.
    void supplierFileLayout()
    {
        addSupplier(QStringLiteral("Schulbuch"), QStringLiteral("Schulbuch Müller & Söhne"));
        const QString path = m_dir.filePath(QStringLiteral("layout.xml"));
        DialogScript script;
        // The queued "OK" answers the export's report box. script.count() later proves that
        // exactly one dialog appeared.
        script.press(QStringLiteral("OK"));
        {
            // The form lives only inside this block, so it is destroyed before the dialog count
            // and the file are checked.
            TfrmLieferanten f;
            QVERIFY(f.exportTo(path));
        }
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.lines(0).contains(QStringLiteral("Lieferanten exportiert")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY2(script.text(0).contains(QStringLiteral("Das Lieferantenverzeichnis wurde in eine Datendatei")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        // The Datum element holds today's date at midnight, so the expected text is built at run
        // time. A run that crosses midnight between the export and this line would not match.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Every element is written even when empty, '&' is escaped as &amp; and umlauts stay raw
        // UTF-8. The file uses the element names Telefon and EMail, while the columns are Telefon1
        // and Email.
        const QString expected = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<QVS-Lernmittellieferanten>\n"
            "  <Programm>QVS Kornalis</Programm>\n"
            "  <Programmversion>1.24.0.1</Programmversion>\n"
            "  <Schule>Register</Schule>\n"
            "  <Datum>%1T00:00:00</Datum>\n"
            "  <Lieferanten>\n"
            "    <Lieferant>\n"
            "      <ID>Schulbuch</ID>\n"
            "      <Name1>Schulbuch Müller &amp; Söhne</Name1>\n"
            "      <Name2></Name2>\n"
            "      <Name3></Name3>\n"
            "      <Strasse>Hauptstraße</Strasse>\n"
            "      <HausNr>12a</HausNr>\n"
            "      <PLZ>37073</PLZ>\n"
            "      <Ort>Göttingen</Ort>\n"
            "      <Telefon></Telefon>\n"
            "      <Fax></Fax>\n"
            "      <EMail></EMail>\n"
            "      <Internet></Internet>\n"
            "      <Bank></Bank>\n"
            "      <BLZ></BLZ>\n"
            "      <KontoNr></KontoNr>\n"
            "      <IBAN>DE02120300000000202051</IBAN>\n"
            "      <BIC></BIC>\n"
            "      <KundenNr></KundenNr>\n"
            "      <Kategorie>Schulbuch</Kategorie>\n"
            "    </Lieferant>\n"
            "  </Lieferanten>\n"
            "</QVS-Lernmittellieferanten>\n")
                                   .arg(today);
        QCOMPARE(readFile(path), expected);
    }

    void emptyRegisterWritesHeaderAndEmptyList()
    {
        const QString path = m_dir.filePath(QStringLiteral("leer.xml"));
        DialogScript script;
        script.press(QStringLiteral("OK"));
        TfrmVerlage f;
        QVERIFY(f.exportTo(path));
        const QString text = readFile(path);
        QVERIFY2(text.contains(QStringLiteral("<QVS-Lernmittelverlage>")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<Schule>Register</Schule>")));
        // An empty list may be written either as an open/close pair or as a self-closing element;
        // both forms are accepted.
        QVERIFY2(text.contains(QStringLiteral("<Verlage></Verlage>")) || text.contains(QStringLiteral("<Verlage/>")),
                 qPrintable(text));
        QCOMPARE(script.count(), 1);
        QVERIFY2(script.lines(0).contains(QStringLiteral("Daten exportiert")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
    }

    void roundTripIntoEmptyRegister_data()
    {
        QTest::addColumn<bool>("suppliers");
        QTest::newRow("Lieferanten") << true;
        QTest::newRow("Verlage") << false;
    }

    // Written by the program, read back into an empty register: identical rows, an empty
    // e-mail address stays empty (NULL), umlauts and markup characters survive.
    void roundTripIntoEmptyRegister()
    {
        QFETCH(bool, suppliers);
        const QString table = suppliers ? QStringLiteral("Lieferanten") : QStringLiteral("Verlage");
        if (suppliers) {
            addSupplier(QStringLiteral("Schulbuch"), QStringLiteral("Müller <GmbH>"), QString());
            addSupplier(QStringLiteral("bücher"), QStringLiteral("Bücherstube"), QStringLiteral("info@example.org"));
        } else {
            addPublisher(QStringLiteral("Westermann"), QStringLiteral("Westermann Gruppe"));
            addPublisher(QStringLiteral("Ölverlag"), QStringLiteral("\"Öl\" & Wasser"));
        }
        const QStringList before = dumpRows(table);
        const QString path = m_dir.filePath(table + QStringLiteral(".xml"));
        DialogScript script;
        // Only one dialog is expected across export and import. Importing a valid file must show
        // none, which is checked further down.
        script.press(QStringLiteral("OK")); // the export's report
        std::unique_ptr<TQVAddressRegisterForm> f;
        if (suppliers)
            f = std::make_unique<TfrmLieferanten>();
        else
            f = std::make_unique<TfrmVerlage>();
        QVERIFY(f->exportTo(path));
        // The table is emptied after the export, so every row must come from the file. That is why
        // two inserts and no skips are expected.
        db().execute(QStringLiteral("DELETE FROM ") + table);
        const TQVRegisterImportResult r = f->importFrom(path);
        QVERIFY2(r.status == TQVRegisterImportStatus::Done, qPrintable(r.error));
        QVERIFY2(r.skipped == 0, qPrintable(r.error));
        QVERIFY2(script.count() == 1, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QCOMPARE(r.inserted, 2);
        // The dumps match cell by cell. This includes the NULL e-mail of the first supplier and
        // the characters <, >, " and & in the names.
        QCOMPARE(dumpRows(table), before);
    }

    // "schulbuch" in the file finds "Schulbuch": the row is updated and takes the file's spelling.
    void caseDifferingIdUpdatesRow_data()
    {
        QTest::addColumn<bool>("suppliers");
        QTest::newRow("Lieferanten") << true;
        QTest::newRow("Verlage") << false;
    }

    void caseDifferingIdUpdatesRow()
    {
        QFETCH(bool, suppliers);
        const QString table = suppliers ? QStringLiteral("Lieferanten") : QStringLiteral("Verlage");
        const QString item = suppliers ? QStringLiteral("Lieferant") : QStringLiteral("Verlag");
        if (suppliers)
            addSupplier(QStringLiteral("Schulbuch"), QStringLiteral("Alt"));
        else
            addPublisher(QStringLiteral("Schulbuch"), QStringLiteral("Alt"));
        const QString path = m_dir.filePath(QStringLiteral("fall.xml"));
        // lenient reading: other indentation, element names in other case, empty element forms
        writeFile(path, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><QVS-Lernmittel%1>"
                                       "<Programm>x</Programm><%2><%3><id>schulbuch</id><NAME1>Neu</NAME1><Ort/>"
                                       "</%3><%3><ID></ID><Name1>ohne Kurzbezeichnung</Name1></%3></%2>"
                                       "</QVS-Lernmittel%1>")
                            .arg(suppliers ? QStringLiteral("lieferanten") : QStringLiteral("verlage"), table, item)
                            .toUtf8());
        DialogScript script;
        std::unique_ptr<TQVAddressRegisterForm> f;
        if (suppliers)
            f = std::make_unique<TfrmLieferanten>();
        else
            f = std::make_unique<TfrmVerlage>();
        const TQVRegisterImportResult r = f->importFrom(path);
        // No dialog is queued, and none may appear even though one item is skipped.
        QVERIFY2(script.count() == 0, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QCOMPARE(int(r.status), int(TQVRegisterImportStatus::Done));
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.inserted, 0);
        QCOMPARE(r.skipped, 1);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 1);
        // The ID now reads "schulbuch". The match ignored case, but the stored short name took the
        // file's spelling.
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ID FROM ") + table).toString(), QStringLiteral("schulbuch"));
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Name1 FROM ") + table).toString(), QStringLiteral("Neu"));
        // a missing element empties the field
        QVERIFY(db().selectValue(QStringLiteral("SELECT Ort FROM ") + table).isNull());
    }

    // The publishers exported over an older file on a disk without room: the message names the
    // full disk, the older file stays as it was.
    void exportOnAFullDiskKeepsTheOlderFile()
    {
        // The first export runs on a 1 MiB disk while there is still room, so that an older
        // Verlage.xml exists to be overwritten.
        kxtest::SmallDisk disk(1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString path = disk.path() + QStringLiteral("/Verlage.xml");
        {
            DialogScript script;
            script.press(QStringLiteral("OK"));
            TfrmVerlage f;
            QVERIFY(f.exportTo(path));
        }
        // The older file's hash is taken before 20 more publishers make the next export larger
        // than what fits.
        const QByteArray older = kxtest::fileHash(path);
        for (int i = 0; i < 20; ++i)
            addPublisher(QStringLiteral("V%1").arg(i), QStringLiteral("Schulbuchverlag %1").arg(i));
        // fill() takes the remaining space, so the second export cannot be written.
        QVERIFY(disk.fill());
        DialogScript script;
        script.press(QStringLiteral("OK"));
        TfrmVerlage f;
        QVERIFY(!f.exportTo(path));
        QCOMPARE(script.count(), 1);
        // The dialog text contains the disk-full message in HTML-escaped form, so the expected
        // text is escaped the same way.
        QVERIFY2(script.text(0).contains(DiskFullText(path).toHtmlEscaped()), qPrintable(script.texts().join(u'\n')));
        QCOMPARE(kxtest::fileHash(path), older);
        // Apart from the file named "fuellung", the directory may hold only Verlage.xml. This
        // shows the failed export left no partial or extra file beside it.
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("fuellung"));
        QCOMPARE(left, QStringList{QStringLiteral("Verlage.xml")});
    }

    void unusableFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The supplier file and the pupil file share this message: both are well-formed but of the
        // wrong kind for the publisher register.
        const QString wrongKind = QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Daten.");
        QTest::newRow("supplier file") << QByteArray("<?xml version=\"1.0\"?><QVS-Lernmittellieferanten><Lieferanten>"
                                                     "<Lieferant><ID>X</ID></Lieferant></Lieferanten>"
                                                     "</QVS-Lernmittellieferanten>")
                                       << wrongKind;
        QTest::newRow("pupil file") << QByteArray("<QVS-Schule><Schueler/></QVS-Schule>") << wrongKind;
        // The elements are never closed, which produces the read error instead of the wrong-kind
        // message.
        QTest::newRow("broken") << QByteArray("<QVS-Lernmittelverlage><Verlage><Verlag><ID>Y</ID></Verlag>")
                                << QStringLiteral("Die Datei konnte nicht gelesen werden.");
        // An empty message means no dialog is expected for this row and no "OK" is queued. Any
        // dialog would then show up in the count.
        QTest::newRow("entity") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                              "<QVS-Lernmittelverlage><Verlage><Verlag><ID>&e;</ID></Verlag></Verlage>"
                                              "</QVS-Lernmittelverlage>")
                                << QString();
    }

    // Into the publisher register: a supplier file, another program's file, a broken file and
    // an external entity are refused before any row is written.
    void unusableFilesChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        addPublisher(QStringLiteral("Bleibt"), QStringLiteral("Bleibt"));
        const QString path = m_dir.filePath(QStringLiteral("falsch.xml"));
        writeFile(path, content);
        DialogScript script;
        // "OK" is queued only when a message is expected, so an unexpected report box fails the
        // count check.
        if (!message.isEmpty())
            script.press(QStringLiteral("OK"));
        TfrmVerlage f;
        const TQVRegisterImportResult r = f.importFrom(path);
        if (!message.isEmpty()) {
            QVERIFY(r.status != TQVRegisterImportStatus::Done);
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.lines(0).contains(QStringLiteral("Daten importieren")),
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            // The message must follow a line break, that is, stand on its own line after the
            // dialog's opening text.
            QVERIFY2(script.text(0).contains(QStringLiteral("\n") + message),
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        } else {
            QCOMPARE(script.count(), 0);
        }
        // the external entity is never read: no row gets the file's content
        QCOMPARE(dumpRows(QStringLiteral("Verlage")), QStringList{QStringLiteral("Bleibt|Bleibt|<NULL>|<NULL>|<NULL>|<NULL>|Braunschweig|0531 708|<NULL>|<NULL>|<NULL>")});
    }

    // A text longer than its column is cut to the column, not lost with its row.
    void longTextsAreCut()
    {
        const QString path = m_dir.filePath(QStringLiteral("lang.xml"));
        // The PLZ has 7 digits and Name1 has 70 characters. After the import, PLZ keeps its first
        // 5 and Name1 its first 50, and the row is inserted without any dialog.
        writeFile(path, QStringLiteral("<QVS-Lernmittelverlage><Verlage><Verlag><ID>Lang</ID><PLZ>1234567</PLZ>"
                                       "<Name1>%1</Name1></Verlag></Verlage></QVS-Lernmittelverlage>")
                            .arg(QString(70, u'x'))
                            .toUtf8());
        DialogScript script;
        TfrmVerlage f;
        const TQVRegisterImportResult r = f.importFrom(path);
        QCOMPARE(script.count(), 0);
        QCOMPARE(r.inserted, 1);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT PLZ FROM Verlage")).toString(), QStringLiteral("12345"));
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Name1 FROM Verlage")).toString(), QString(50, u'x'));
    }

    // "Tabelle löschen": administrator password first (a wrong one deletes nothing), then the
    // question; only "Löschen" empties the table.
    void deleteTableAsksPasswordThenQuestion()
    {
        addSupplier(QStringLiteral("A"), QStringLiteral("A"));
        addSupplier(QStringLiteral("B"), QStringLiteral("B"));
        // The stored administrator password is the hash of "Chef", so the prompt must be answered
        // with that word.
        ProgEnv->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("Chef")));
        RecordingPrompts prompts;
        TfrmLieferanten f;
        {
            // After a wrong password, the prompts show the password entry followed by one of kind
            // "W". The question dialog never appears and both rows remain.
            prompts.type(QStringLiteral("falsch"));
            DialogScript script;
            QVERIFY(!f.deleteTable());
            QCOMPARE(script.count(), 0); // no question
        }
        QCOMPARE(prompts.kinds(), (QStringList{QStringLiteral("password"), QStringLiteral("W")}));
        QCOMPARE(prompts.shown().first().heading, QStringLiteral("Administratorkennwort"));
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Lieferanten")).toInt(), 2);
        prompts.clear();
        {
            // The right password passes, and "Abbrechen" at the question stops the deletion. Only
            // the password prompt is recorded this time, and both rows remain.
            prompts.type(QStringLiteral("Chef"));
            DialogScript script;
            script.press(QStringLiteral("Abbrechen"));
            QVERIFY(!f.deleteTable());
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.lines(0).contains(QStringLiteral("Daten löschen")),
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        }
        QCOMPARE(prompts.kinds(), QStringList{QStringLiteral("password")});
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Lieferanten")).toInt(), 2);
        {
            // No password is typed for the third attempt and none is asked for. Only the question
            // is shown, and "Löschen" empties the table.
            DialogScript script;
            script.press(QStringLiteral("Löschen"));
            QVERIFY(f.deleteTable());
            QCOMPARE(script.count(), 1);
        }
        // The prompt list still holds only the earlier password entry, so the accepted password is
        // remembered. init clears it again for the next test.
        QCOMPARE(prompts.kinds(), QStringList{QStringLiteral("password")}); // known for the rest of the run
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Lieferanten")).toInt(), 0);
        // The data module's shared table also reports 0 records, so the deletion is seen there and
        // not only in SQL counts.
        QCOMPARE(dmData->tbLieferanten->recordCount(), 0);
    }

    // Picking mode: the chosen row's short name comes back, and the shared table is closed.
    void pickingReturnsId()
    {
        addSupplier(QStringLiteral("Alpha"), QStringLiteral("A"));
        addSupplier(QStringLiteral("Beta"), QStringLiteral("B"));
        addSupplier(QStringLiteral("Gamma"), QStringLiteral("C"));
        TfrmLieferanten f;
        // The form has the shared supplier table open as soon as it is constructed.
        QVERIFY(f.tableOpened());
        DialogScript script;
        // The callback runs when the form is shown modally. It first checks that the dialog shown
        // is the form itself.
        script.then([&f](QWidget *w) {
            QVERIFY(w == &f);
            // type-ahead: "g" jumps to Gamma, then pick
            auto *list = f.findChild<QTableView *>(QStringLiteral("dgListe"));
            list->setFocus();
            // Typing "g" in the list jumps to the first short name starting with g, so Gamma
            // becomes the current row, skipping Alpha and Beta.
            QTest::keyClick(list, Qt::Key_G);
            // In picking mode, the selection button is visible and the tools button is hidden.
            QVERIFY(f.findChild<QPushButton *>(QStringLiteral("btAuswahl"))->isVisible());
            QVERIFY(!f.findChild<QPushButton *>(QStringLiteral("btTools"))->isVisible());
            f.findChild<QPushButton *>(QStringLiteral("btAuswahl"))->click();
        });
        // execute(true) returns true after a pick. The chosen short name is then in LieferantID,
        // and the shared table has been closed again.
        QVERIFY(f.execute(true));
        QCOMPARE(script.count(), 1);
        QCOMPARE(f.LieferantID, QStringLiteral("Gamma"));
        QVERIFY(!dmData->tbLieferanten->isActive());
    }

    void closingWithoutPickGivesNothing()
    {
        addSupplier(QStringLiteral("Alpha"), QStringLiteral("A"));
        TfrmLieferanten f;
        DialogScript script;
        script.then([&f](QWidget *w) {
            QVERIFY(w == &f);
            // Escape closes the form without a pick, so execute returns false and LieferantID
            // stays empty.
            QTest::keyClick(f.findChild<QTableView *>(QStringLiteral("dgListe")), Qt::Key_Escape);
        });
        QVERIFY(!f.execute(true));
        QCOMPARE(script.count(), 1);
        QCOMPARE(f.LieferantID, QString());
    }
};

// QTEST_MAIN is used rather than the GUI-less variant because the tests create forms, buttons and
// table views that need a QApplication.
QTEST_MAIN(TestRegisters)
#include "tst_registers.moc"
