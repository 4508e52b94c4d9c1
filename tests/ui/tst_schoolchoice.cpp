// School lists, the name rules of a new school, the choice model, and the creation of schools
// and of the sample school on real embedded databases.

#include "domain/serverlogin.h"
#include "domain/schoolchoice.h"
#include "ui/schoolnamevalidator.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/schema.h"
#include "firebird/schemadefs.h"
#include "firebird/schoolcreate.h"
#include "support_fb.h"
#include "support_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kx::db;


namespace {

// A failing QVERIFY inside this void helper returns only from the helper, skipping the remaining
// names; the calling test is still marked failed.
void makeDirs(const QString &base, const QStringList &names)
{
    for (const QString &n : names)
        QVERIFY(QDir(base).mkpath(n));
}

// Checks the standard ISO 13616 mod-97 rule. The first four characters are moved to the end, each
// letter A to Z becomes two digits from 10 to 35, and the remainder is taken digit by digit so no
// big number is ever formed. For example, "DE" becomes 13 and 14: the remainder runs 1, 13,
// 131%97=34, then 344%97=53. The IBAN is valid only when the final remainder is 1. Lowercase
// letters or any other character reject it, as does a length below 5.
bool validIban(const QString &iban)
{
    if (iban.size() < 5)
        return false;
    const QString moved = iban.mid(4) + iban.left(4);
    int rem = 0;
    for (QChar c : moved) {
        QString digits;
        if (c.isDigit())
            digits = c;
        else if (c >= u'A' && c <= u'Z')
            digits = QString::number(c.unicode() - u'A' + 10);
        else
            return false;
        for (QChar d : digits)
            rem = (rem * 10 + d.digitValue()) % 97;
    }
    return rem == 1;
}

int count(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    return db.selectValue(sql, params).toInt();
}

} // namespace

class TestSchoolChoice : public QObject
{
    Q_OBJECT

    // One sample school for the tests that only read it.
    QTemporaryDir m_sampleDir;
    // Created lazily by sample(); an empty databaseFile is taken to mean the school has not been
    // built yet. m_sampleDir lives as long as the test object, so every read-only test shares one
    // school.
    TQVCreateSchoolResult m_sample;
    const TQVCreateSchoolResult &sample()
    {
        if (m_sample.databaseFile.isEmpty())
            m_sample = CreateSampleSchool(m_sampleDir.filePath("Daten"));
        return m_sample;
    }

private slots:
    // Configures the embedded database engine once, before any test.
    void initTestCase() { kxfbtest::configureEngine(); }

    // ---- the one rule of every school list

    void hiddenFolderRule_data()
    {
        // A folder is hidden if it starts with a dot or an underscore, or if its whole name is
        // Backup, PDF or Formulare in any case. Longer names such as Backups, PDF-Archiv or
        // Formulare2, and names with an inner underscore or dot, stay visible.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("dot") << ".git" << true;
        QTest::newRow("underscore") << "_alt" << true;
        QTest::newRow("only underscore") << "_" << true;
        QTest::newRow("Backup") << "Backup" << true;
        QTest::newRow("BACKUP") << "BACKUP" << true;
        QTest::newRow("backup") << "backup" << true;
        QTest::newRow("PDF") << "PDF" << true;
        QTest::newRow("pdf") << "pdf" << true;
        QTest::newRow("Formulare") << "Formulare" << true;
        QTest::newRow("FORMULARE") << "FORMULARE" << true;
        QTest::newRow("school") << "Grundschule" << false;
        QTest::newRow("Backups") << "Backups" << false;
        QTest::newRow("PDF-Archiv") << "PDF-Archiv" << false;
        QTest::newRow("Formulare2") << "Formulare2" << false;
        QTest::newRow("inner underscore") << "Schule_alt" << false;
        QTest::newRow("inner dot") << "Schule.alt" << false;
        QTest::newRow("umlaut") << "Ölsdorf" << false;
    }
    void hiddenFolderRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        QCOMPARE(IsHiddenSchoolFolder(name), hidden);
    }

    // Mixes hidden folders, visible folders and a plain file. Only the two visible folders remain,
    // sorted, and with two entries the first is selected and OK is enabled.
    void schoolListOfDataFolder()
    {
        QTemporaryDir tmp;
        makeDirs(tmp.path(), {"Backup", "Formulare", "_alt", "Gymnasium", "Grundschule", ".cache", "pdf"});
        QFile file(tmp.filePath("Notizen.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const TQVSchoolList list = BuildSchoolListFromFolder(tmp.path());
        QCOMPARE(list.entries, QStringList({"Grundschule", "Gymnasium"}));
        QCOMPARE(list.selected, 0);
        QVERIFY(list.okEnabled);
    }

    // The expected order ignores case and sorts umlauts with their base letter: "apfel" comes
    // before "Äpfelschule", and "ölmühle" comes before "Verknuepfung". The link to a folder is
    // listed like a folder.
    void schoolListGermanOrderWithoutCase()
    {
        QTemporaryDir tmp;
        makeDirs(tmp.path(), {"zeta", "Äpfelschule", "apfel", "Bach", "Oberschule", "ölmühle"});
        QVERIFY(QFile::link(tmp.filePath("Bach"), tmp.filePath("Verknuepfung")));
        QCOMPARE(ListSchoolFolders(tmp.path()), QStringList({"apfel", "Äpfelschule", "Bach", "Oberschule",
                                                             "ölmühle", "Verknuepfung", "zeta"}));
    }

    // Both a missing folder and an empty path give an empty list, not an error.
    void schoolListOfMissingFolderIsEmpty()
    {
        QTemporaryDir tmp;
        QVERIFY(ListSchoolFolders(tmp.filePath("fehlt")).isEmpty());
        QVERIFY(ListSchoolFolders(QString()).isEmpty());
    }

    // A single school is deliberately left unselected with OK disabled, so the user has to click
    // it. Two or more entries select index 0.
    void selectionRule_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("none") << QStringList() << -1 << false;
        QTest::newRow("exactly one: nothing selected") << QStringList{"Musterschule"} << -1 << false;
        QTest::newRow("two: first selected") << QStringList{"A", "B"} << 0 << true;
        QTest::newRow("three") << QStringList{"A", "B", "C"} << 0 << true;
    }
    void selectionRule()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(bool, okEnabled);
        const TQVSchoolList list = BuildSchoolList(entries);
        QCOMPARE(list.entries, entries);
        QCOMPARE(list.selected, selected);
        QCOMPARE(list.okEnabled, okEnabled);
    }

    // ---- the choice model

    void singleSchoolNeedsAClick()
    {
        QTemporaryDir tmp;
        makeDirs(tmp.path(), {"Musterschule"});
        TQVDBSelectModel model(tmp.path());
        model.fill();
        QVERIFY(!model.localOkEnabled());
        QVERIFY(model.choice().isEmpty());

        // Selecting index 0 builds a local choice: session kind "L", the folder name as database,
        // and the cleaned full path as folder.
        model.selectLocal(0);
        QVERIFY(model.localOkEnabled());
        QCOMPARE(model.choice().sessionKind, QStringLiteral("L"));
        QCOMPARE(model.choice().database, QStringLiteral("Musterschule"));
        QCOMPARE(model.choice().folder, QDir::cleanPath(tmp.filePath("Musterschule")));

        // Index -1 clears the choice again and disables OK.
        model.selectLocal(-1);
        QVERIFY(!model.localOkEnabled());
        QVERIFY(model.choice().isEmpty());
    }

    void filledListChoosesFirstAndCancelEmptiesChoice()
    {
        QTemporaryDir tmp;
        makeDirs(tmp.path(), {"Realschule", "Gymnasium"});
        TQVDBSelectModel model(tmp.path());
        model.fill();
        // Realschule was created first, but Gymnasium is chosen because the list is sorted and the
        // first entry is selected.
        QCOMPARE(model.choice().database, QStringLiteral("Gymnasium"));
        QVERIFY(model.choice().isLocal());
        model.cancel();
        QVERIFY(model.choice().isEmpty());
        // Cancel empties the choice down to the session kind, so no stale "L" survives.
        QVERIFY(model.choice().sessionKind.isEmpty());
    }

    // The network path opens the login dialog only when the stored login has no password. It saves
    // the login only when the dialog is confirmed, and a cancelled dialog rejects the whole
    // accept.
    void networkAccept_data()
    {
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("dialogConfirms");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("dialogShown");
        QTest::addColumn<int>("saved");
        QTest::newRow("complete login: no dialog") << "geheim" << false << true << 0 << 0;
        QTest::newRow("missing password, confirmed") << "" << true << true << 1 << 1;
        QTest::newRow("missing password, cancelled") << "" << false << false << 1 << 0;
    }
    void networkAccept()
    {
        QFETCH(QString, storedPassword);
        QFETCH(bool, dialogConfirms);
        QFETCH(bool, accepted);
        QFETCH(int, dialogShown);
        QFETCH(int, saved);

        int shown = 0;
        int stored = 0;
        TQVNetworkLoginHooks hooks;
        // The hooks capture this test's locals by reference. load returns a fixed login with the
        // row's password, edit counts its calls and fills in a password when confirming, and save
        // only counts.
        hooks.load = [&] {
            TQVNetworkLogin l;
            l.server = QStringLiteral("127.0.0.1");
            l.port = 12005;
            l.database = QStringLiteral("Schule");
            l.user = QStringLiteral("ausleihe");
            l.password = storedPassword;
            return l;
        };
        hooks.edit = [&](TQVNetworkLogin &l) {
            ++shown;
            if (dialogConfirms)
                l.password = QStringLiteral("neu");
            return dialogConfirms;
        };
        hooks.save = [&](const TQVNetworkLogin &) {
            ++stored;
            return true;
        };
        // Default-constructed, with no data folder, since the network path needs none.
        TQVDBSelectModel model;
        QCOMPARE(model.acceptNetwork(hooks), accepted);
        QCOMPARE(shown, dialogShown);
        QCOMPARE(stored, saved);
        if (accepted) {
            QVERIFY(model.choice().isNetwork());
            QCOMPARE(model.choice().database, QStringLiteral("Schule"));
            QVERIFY(model.choice().folder.isEmpty());
            // An accepted network choice always carries a password: either the stored one or the
            // one the dialog supplied.
            QVERIFY(!model.choice().login.password.isEmpty());
        } else {
            QVERIFY(model.choice().isEmpty());
        }
    }

    void choiceGoesIntoTheServerLogin()
    {
        // ApplySchoolChoice is run three times on the same login. A local choice sets the kind to
        // "L" and the name but keeps the stored user. An empty choice clears the name and leaves
        // the kind. A network choice overwrites server, port, user and password. NetworkLoginFrom
        // reads the database back out.
        TDBServerLogin login;
        login.SessionKind = QStringLiteral("R");
        login.DBName = QStringLiteral("Kornalis");
        login.DBUser = QStringLiteral("ausleihe");
        login.DBPassword = QStringLiteral("geheim");

        ApplySchoolChoice(TQVSchoolChoice::local(QStringLiteral("/daten"), QStringLiteral("Musterschule")),
                          login);
        QCOMPARE(login.SessionKind, QStringLiteral("L"));
        QCOMPARE(login.DBName, QStringLiteral("Musterschule"));
        QCOMPARE(login.DBUser, QStringLiteral("ausleihe")); // the stored login stays

        ApplySchoolChoice(TQVSchoolChoice(), login); // cancelled
        QCOMPARE(login.DBName, QString());
        QCOMPARE(login.SessionKind, QStringLiteral("L"));

        TQVNetworkLogin net;
        net.server = QStringLiteral("10.0.0.5");
        net.port = 12010;
        net.database = QStringLiteral("Schule");
        net.user = QStringLiteral("kasse");
        net.password = QStringLiteral("neu");
        ApplySchoolChoice(TQVSchoolChoice::network(net), login);
        QCOMPARE(login.SessionKind, QStringLiteral("R"));
        QCOMPARE(login.DBName, QStringLiteral("Schule"));
        QCOMPARE(login.Server, QStringLiteral("10.0.0.5"));
        QCOMPARE(login.Port, 12010);
        QCOMPARE(login.DBUser, QStringLiteral("kasse"));
        QCOMPARE(login.DBPassword, QStringLiteral("neu"));
        QCOMPARE(NetworkLoginFrom(login).database, QStringLiteral("Schule"));
    }

    void captions()
    {
        // The caption keeps its leading blank; the bracketed page name appears only when the
        // second argument is true.
        QCOMPARE(TQVDBSelectModel::caption(TQVDBSelectPage::Local, true),
                 QStringLiteral(" Schule auswählen  [Lokal]"));
        QCOMPARE(TQVDBSelectModel::caption(TQVDBSelectPage::Network, true),
                 QStringLiteral(" Schule auswählen  [Netzwerk]"));
        QCOMPARE(TQVDBSelectModel::caption(TQVDBSelectPage::Network, false),
                 QStringLiteral(" Schule auswählen"));
    }

    // ---- the name of a new school

    void nameValidator_data()
    {
        // The validator removes characters it does not allow instead of rejecting the input. The
        // result is Intermediate when nothing is left, when the name is hidden or reserved, or
        // when a folder of that name already exists in any case. Leading blanks go, trailing
        // blanks stay while typing, and input is cut to 40 characters. A decomposed umlaut is
        // composed. Letters outside Latin-1, the multiplication sign, and emoji are removed:
        // "Łódź" keeps only "ód".
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QValidator::State>("state");
        const QString forty(40, u'x');
        QTest::newRow("plain") << "Grundschule"
                               << "Grundschule" << QValidator::Acceptable;
        QTest::newRow("hyphen swallowed") << "Schule-Nord"
                                          << "SchuleNord" << QValidator::Acceptable;
        QTest::newRow("parent folder") << "../etc"
                                       << "etc" << QValidator::Acceptable;
        QTest::newRow("only dots") << ".."
                                   << "" << QValidator::Intermediate;
        QTest::newRow("slashes") << "a/b\\c"
                                 << "abc" << QValidator::Acceptable;
        QTest::newRow("absolute path") << "/tmp/x"
                                       << "tmpx" << QValidator::Acceptable;
        QTest::newRow("leading blanks dropped") << "  Schule"
                                                << "Schule" << QValidator::Acceptable;
        QTest::newRow("trailing blank kept while typing") << "Neue "
                                                          << "Neue " << QValidator::Acceptable;
        QTest::newRow("blanks only") << "   "
                                     << "" << QValidator::Intermediate;
        QTest::newRow("umlauts and sharp s") << "Große Schule Ölsdorf"
                                             << "Große Schule Ölsdorf" << QValidator::Acceptable;
        QTest::newRow("accented Latin-1") << "Çelik École"
                                          << "Çelik École" << QValidator::Acceptable;
        QTest::newRow("multiplication sign") << "Schule×2"
                                             << "Schule2" << QValidator::Acceptable;
        QTest::newRow("letters outside Latin-1") << "Łódź"
                                                 << "ód" << QValidator::Acceptable;
        QTest::newRow("decomposed umlaut composed")
            << QStringLiteral("Mu\u0308nster") << "Münster" << QValidator::Acceptable;
        QTest::newRow("line break and tab") << "Schule\nNord\tOst"
                                            << "SchuleNordOst" << QValidator::Acceptable;
        QTest::newRow("emoji") << QStringLiteral("Schule\U0001F600") << "Schule" << QValidator::Acceptable;
        QTest::newRow("cut to 40") << QString(50, u'x') << forty << QValidator::Acceptable;
        QTest::newRow("digits and underscore") << "IGS_2"
                                               << "IGS_2" << QValidator::Acceptable;
        QTest::newRow("hidden underscore name") << "_alt"
                                                << "_alt" << QValidator::Intermediate;
        QTest::newRow("reserved Backup") << "backup"
                                         << "backup" << QValidator::Intermediate;
        QTest::newRow("reserved Formulare") << "FORMULARE"
                                            << "FORMULARE" << QValidator::Intermediate;
        QTest::newRow("reserved PDF") << "PDF"
                                      << "PDF" << QValidator::Intermediate;
        QTest::newRow("taken, other case") << "gymnasium"
                                           << "gymnasium" << QValidator::Intermediate;
    }
    // The data folder holds "Gymnasium", so the "taken" row can hit it. The cursor starts at the
    // end, and afterwards it only has to stay inside the edited text.
    void nameValidator()
    {
        QFETCH(QString, input);
        QFETCH(QString, text);
        QFETCH(QValidator::State, state);
        QTemporaryDir tmp;
        makeDirs(tmp.path(), {"Gymnasium"});
        TQVSchoolNameValidator validator(tmp.path());
        int pos = int(input.size());
        QString edited = input;
        QCOMPARE(validator.validate(edited, pos), state);
        QCOMPARE(edited, text);
        QVERIFY(pos >= 0 && pos <= edited.size());
    }

    // Cursor arithmetic: position 15 stands just after "Nord-Ost/". The hyphen and the slash, both
    // removed, lie before it, so it moves back by 2 to 13, still right after "NordOst".
    void validatorKeepsCursorAfterPaste()
    {
        TQVSchoolNameValidator validator;
        // "Nord-Ost/" pasted between "Schule" and "Süd": the cursor stands after the pasted part
        QString text = QStringLiteral("SchuleNord-Ost/Süd");
        int pos = 15;
        validator.validate(text, pos);
        QCOMPARE(text, QStringLiteral("SchuleNordOstSüd"));
        QCOMPARE(pos, 13);
    }

    // Unlike the validator, this check edits nothing. Blanks around the name are trimmed. 40
    // characters pass and 41 are TooLong, and a name that is empty after trimming is Empty.
    // Dots-only names, slashes, hyphens and NUL are BadCharacter. Hidden or reserved names are
    // Hidden, even in other case and with blanks around.
    void checkSchoolName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TQVSchoolNameCheck>("check");
        QTest::newRow("ok") << "Grundschule Nord" << TQVSchoolNameCheck::Ok;
        QTest::newRow("blanks around are trimmed") << "  Realschule  " << TQVSchoolNameCheck::Ok;
        QTest::newRow("forty") << QString(40, u'a') << TQVSchoolNameCheck::Ok;
        QTest::newRow("forty-one") << QString(41, u'a') << TQVSchoolNameCheck::TooLong;
        QTest::newRow("empty") << "" << TQVSchoolNameCheck::Empty;
        QTest::newRow("blanks") << "   " << TQVSchoolNameCheck::Empty;
        QTest::newRow("parent") << ".." << TQVSchoolNameCheck::BadCharacter;
        QTest::newRow("dot") << "." << TQVSchoolNameCheck::BadCharacter;
        QTest::newRow("escape") << "../Schule" << TQVSchoolNameCheck::BadCharacter;
        QTest::newRow("slash") << "a/b" << TQVSchoolNameCheck::BadCharacter;
        QTest::newRow("hyphen") << "Schule-Nord" << TQVSchoolNameCheck::BadCharacter;
        QTest::newRow("NUL") << QStringLiteral("a\u0000b") << TQVSchoolNameCheck::BadCharacter;
        QTest::newRow("underscore first") << "_x" << TQVSchoolNameCheck::Hidden;
        QTest::newRow("Backup") << "Backup" << TQVSchoolNameCheck::Hidden;
        QTest::newRow("Formulare") << " formulare " << TQVSchoolNameCheck::Hidden;
    }
    void checkSchoolName()
    {
        QFETCH(QString, name);
        QFETCH(TQVSchoolNameCheck, check);
        QCOMPARE(CheckSchoolName(name), check);
    }

    // Any existing entry with that name, in any case, blocks the new name: a folder, a plain file,
    // or a link whose target does not exist.
    void newNameMustBeFreeInAnyCase()
    {
        QTemporaryDir tmp;
        makeDirs(tmp.path(), {"Gymnasium"});
        QFile file(tmp.filePath("Realschule"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(tmp.filePath("fehlt"), tmp.filePath("Verwaist")));
        QCOMPARE(CheckNewSchoolName(tmp.path(), "Gymnasium"), TQVSchoolNameCheck::Exists);
        QCOMPARE(CheckNewSchoolName(tmp.path(), "GYMNASIUM"), TQVSchoolNameCheck::Exists);
        QCOMPARE(CheckNewSchoolName(tmp.path(), "Realschule"), TQVSchoolNameCheck::Exists);
        QCOMPARE(CheckNewSchoolName(tmp.path(), "verwaist"), TQVSchoolNameCheck::Exists);
        QCOMPARE(CheckNewSchoolName(tmp.path(), "Hauptschule"), TQVSchoolNameCheck::Ok);
    }

    // The name is the trimmed text before the first '#', run through the same character rules:
    // "../../etc/Schule" becomes "etcSchule", and 60 characters are cut to 40. If nothing usable
    // is left, or the result is hidden or reserved, the fixed name "Wiederherstellung" is used
    // instead.
    void schoolNameFromBackupDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("name");
        QTest::newRow("usual") << "Musterschule # Datenbanksicherung 01.12.2026 10:15"
                               << "Musterschule";
        QTest::newRow("no hash: whole text") << "  Realschule Süd  "
                                             << "Realschule Süd";
        QTest::newRow("second hash") << "A#B#C"
                                     << "A";
        QTest::newRow("empty before hash") << " # Datenbanksicherung"
                                           << "Wiederherstellung";
        QTest::newRow("parent folder") << ".. # x"
                                       << "Wiederherstellung";
        QTest::newRow("dot") << ". # x"
                             << "Wiederherstellung";
        QTest::newRow("path") << "../../etc/Schule # x"
                              << "etcSchule";
        QTest::newRow("hidden") << "_alt # x"
                                << "Wiederherstellung";
        QTest::newRow("reserved") << "Formulare # x"
                                  << "Wiederherstellung";
        QTest::newRow("too long") << QString(60, u'y') + " # x" << QString(40, u'y');
    }
    void schoolNameFromBackupDescription()
    {
        QFETCH(QString, description);
        QFETCH(QString, name);
        const QString got = SchoolNameFromBackupDescription(description);
        QCOMPARE(got, name);
        // Every result, including the fallback, must also pass CheckSchoolName, so a restore can
        // always create its folder.
        QCOMPARE(CheckSchoolName(got), TQVSchoolNameCheck::Ok);
    }

    // ---- creating schools

    void createdSchoolHasTheWholeSchema()
    {
        // The data folder "Daten" is not made beforehand, so creation has to make it. The name is
        // trimmed before it becomes the folder. The new database must hold every defined table,
        // each empty, with its KX_VERSION minor equal to the definition, and no upgrade or
        // creation left to do.
        QTemporaryDir tmp;
        const QString data = tmp.filePath("Daten");
        const TQVCreateSchoolResult r = CreateSchoolDatabase(data, "  Grundschule am Süßen See ");
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.name, QStringLiteral("Grundschule am Süßen See"));
        QCOMPARE(r.folder, QDir::cleanPath(data + "/Grundschule am Süßen See"));
        QCOMPARE(r.databaseFile, SchoolDatabaseFile(r.folder));
        QVERIFY(SchoolHasDatabase(r.folder));
        QCOMPARE(ListSchoolFolders(data), QStringList({"Grundschule am Süßen See"}));

        FbConnection db;
        db.attachLocal(r.databaseFile);
        SchemaManager schema(db);
        QVERIFY(schema.missingTables().isEmpty());
        QVERIFY(!schema.upgradeNeeded());
        QVERIFY(schema.createMissing().isEmpty()); // nothing left to create
        for (const kx::schema::TableDef &t : kx::schema::Tables()) {
            QVERIFY2(db.tableExists(t.physicalName), qPrintable(t.name));
            QCOMPARE(count(db, "SELECT COUNT(*) FROM " + t.physicalName), 0);
            const QVariant minor =
                db.selectValue("SELECT MINOR FROM KX_VERSION WHERE TABELLE = :t", {{"t", t.physicalName}});
            QCOMPARE(minor.toInt(), t.minor);
        }
        // MON$DATABASE is Firebird's monitoring table, from which page size and forced writes are
        // read.
        QCOMPARE(db.selectValue("SELECT MON$PAGE_SIZE FROM MON$DATABASE").toInt(), 16384);
        // made quickly without forced writes, but handed over with them
        QCOMPARE(db.selectValue("SELECT MON$FORCED_WRITES FROM MON$DATABASE").toInt(), 1);
        // the first copy gets number 1
        QCOMPARE(db.identityValue("BESTAND"), 0);
    }

    // A school that already exists, matched in any case, is refused with Exists, and its pupil row
    // survives. A foreign folder that holds files but no school database is refused too, and left
    // with only its own file.
    void creatingOverAnExistingSchoolRefuses()
    {
        QTemporaryDir tmp;
        const TQVCreateSchoolResult first = CreateSchoolDatabase(tmp.path(), "Realschule");
        QVERIFY2(first.ok(), qPrintable(first.message));
        {
            FbConnection db;
            db.attachLocal(first.databaseFile);
            kxrows::pupil(QStringLiteral("Keller")).insert(db);
        }
        for (const QString &name : {QStringLiteral("Realschule"), QStringLiteral("REALSCHULE")}) {
            const TQVCreateSchoolResult again = CreateSchoolDatabase(tmp.path(), name);
            QCOMPARE(again.status, TQVCreateSchoolStatus::Exists);
        }
        FbConnection db;
        db.attachLocal(first.databaseFile);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM BENUTZER"), 1);

        // a folder that is no school of ours (files of another program) is not touched either
        makeDirs(tmp.path(), {"Altdaten"});
        QFile old(tmp.filePath("Altdaten/benutzer.dat"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("x");
        old.close();
        QCOMPARE(CreateSchoolDatabase(tmp.path(), "Altdaten").status, TQVCreateSchoolStatus::Exists);
        QVERIFY(!SchoolHasDatabase(tmp.filePath("Altdaten")));
        QCOMPARE(QDir(tmp.filePath("Altdaten")).entryList(QDir::Files), QStringList({"benutzer.dat"}));
    }

    // CreateSchoolDatabaseFile adds a database to an existing folder and leaves its subfolders
    // alone. A second call gives Exists. A missing folder gives FolderNotCreated and is not
    // created.
    void databaseFileInAnExistingFolder()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("Gesamtschule");
        QVERIFY(QDir().mkpath(folder + "/Formulare"));
        const TQVCreateSchoolResult r = CreateSchoolDatabaseFile(folder);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(r.databaseFile, SchoolDatabaseFile(folder));
        QVERIFY(QFileInfo(folder + "/Formulare").isDir());
        {
            FbConnection db;
            db.attachLocal(r.databaseFile);
            QVERIFY(SchemaManager(db).missingTables().isEmpty());
        }
        QCOMPARE(CreateSchoolDatabaseFile(folder).status, TQVCreateSchoolStatus::Exists);
        QCOMPARE(CreateSchoolDatabaseFile(tmp.filePath("fehlt")).status,
                 TQVCreateSchoolStatus::FolderNotCreated);
        QVERIFY(!QFileInfo::exists(tmp.filePath("fehlt")));
    }

    void badNamesCreateNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TQVCreateSchoolStatus>("status");
        QTest::newRow("parent") << "../Ausbruch" << TQVCreateSchoolStatus::InvalidName;
        QTest::newRow("dots") << ".." << TQVCreateSchoolStatus::InvalidName;
        QTest::newRow("absolute") << "/tmp/Ausbruch" << TQVCreateSchoolStatus::InvalidName;
        QTest::newRow("hidden") << "_Ausbruch" << TQVCreateSchoolStatus::InvalidName;
        QTest::newRow("reserved") << "Backup" << TQVCreateSchoolStatus::InvalidName;
        QTest::newRow("empty") << "  " << TQVCreateSchoolStatus::InvalidName;
    }
    // Each bad name must return InvalidName and create nothing, neither inside the data folder nor
    // next to it. The listing of the parent checks that "../" or an absolute path did not escape.
    void badNamesCreateNothing()
    {
        QFETCH(QString, name);
        QFETCH(TQVCreateSchoolStatus, status);
        QTemporaryDir tmp;
        const QString data = tmp.filePath("Daten");
        QVERIFY(QDir().mkpath(data));
        QCOMPARE(CreateSchoolDatabase(data, name).status, status);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Daten"}));
        QVERIFY(QDir(data).isEmpty());
    }

    // "Daten" is asked for below a plain file, so its folder can never be made.
    void unwritableDataFolderGivesFolderError()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath("Datei"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const TQVCreateSchoolResult r = CreateSchoolDatabase(tmp.filePath("Datei/Daten"), "Schule");
        QCOMPARE(r.status, TQVCreateSchoolStatus::FolderNotCreated);
    }

    void failedDataLeavesNoHalfSchool()
    {
        QTemporaryDir tmp;
        // The script's second insert makes the data step fail, so creation must report
        // DatabaseFailed with a message and remove the half-made folder.
        const TQVCreateSchoolResult r = CreateSchoolWithData(tmp.path(), "Kaputt",
                                                             "INSERT INTO VERLAGE (ID) VALUES ('A');\n"
                                                             "INSERT INTO VERLAGE (ID) VALUES ('a');\n");
        QCOMPARE(r.status, TQVCreateSchoolStatus::DatabaseFailed);
        QVERIFY(!r.message.isEmpty());
        QVERIFY(!QFileInfo::exists(tmp.filePath("Kaputt")));
        // and the name is free again
        QVERIFY(CreateSchoolDatabase(tmp.path(), "Kaputt").ok());
    }

    // ---- the sample school

    void sampleSchoolHoldsItsData()
    {
        // The sample lands in its own data folder as "Musterschule", and a second attempt reports
        // Exists instead of overwriting it. The table row counts below are checked exactly.
        const TQVCreateSchoolResult &r = sample();
        QVERIFY2(r.ok(), qPrintable(r.message));
        const QString data = m_sampleDir.filePath("Daten");
        QCOMPARE(ListSchoolFolders(data), QStringList({"Musterschule"}));
        QCOMPARE(CreateSampleSchool(data).status, TQVCreateSchoolStatus::Exists);

        FbConnection db;
        db.attachLocal(r.databaseFile);
        const QList<QPair<QString, int>> rows = {
            {"VERLAGE", 6},       {"LIEFERANTEN", 3},    {"TITEL", 48},         {"BESTAND", 784},
            {"LMP", 6},           {"LMP_TID", 46},       {"BENUTZER", 261},     {"AUSLEIHE", 255},
            {"KONTO", 194},       {"LMBESTELLUNGEN", 1}, {"LMBESTELLDATEN", 3}, {"VORBESTELLUNGEN", 6},
            {"EINSTELLUNGEN", 63}};
        for (const auto &[table, n] : rows)
            QCOMPARE(count(db, "SELECT COUNT(*) FROM " + table), n);
        // The 261 pupils fall into 18 distinct classes.
        QCOMPARE(count(db, "SELECT COUNT(DISTINCT KLASSE) FROM BENUTZER"), 18);

        QCOMPARE(
            db.selectValue("SELECT VS FROM EINSTELLUNGEN WHERE KATEGORIE = 'Schule' AND NAME = 'Schulname1'")
                .toString(),
            QStringLiteral("Musterschule"));
        QCOMPARE(
            db.selectValue("SELECT VDT FROM EINSTELLUNGEN WHERE KATEGORIE = 'Kornalis' AND NAME = 'Anfang'")
                .toDateTime()
                .date(),
            QDate(2026, 8, 1));

        // new rows continue after the numbers of the sample data
        QCOMPARE(db.identityValue("BESTAND"), 784);
        // Each identity value equals its table's row count (784, 261, 48), so the next insert
        // continues after the sample rows.
        QCOMPARE(db.identityValue("BENUTZER"), 261);
        QCOMPARE(db.identityValue("TITEL"), 48);
    }

    // Cross-checks the sample's stored counters against the rows they summarise. IS DISTINCT FROM
    // also counts a NULL counter as a mismatch, so every query must return 0.
    void sampleSchoolCountersAgree()
    {
        const TQVCreateSchoolResult &r = sample();
        QVERIFY2(r.ok(), qPrintable(r.message));
        FbConnection db;
        db.attachLocal(r.databaseFile);

        // title counters against the copies
        QCOMPARE(count(db, "SELECT COUNT(*) FROM TITEL t WHERE t.ANZ_AUSLEIHE IS DISTINCT FROM"
                           " (SELECT COUNT(*) FROM BESTAND b WHERE b.TITELID = t.ID AND b.STATUS = 'L')"),
                 0);
        QCOMPARE(count(db,
                       "SELECT COUNT(*) FROM TITEL t WHERE t.ANZ_BESTAND IS DISTINCT FROM"
                       " (SELECT COUNT(*) FROM BESTAND b WHERE b.TITELID = t.ID AND b.STATUS IN ('V', 'L'))"),
                 0);
        // There must be lent copies, or the per-copy loop below would prove nothing; their count
        // must equal the sum of the titles' lending counters.
        const int lent = count(db, "SELECT COUNT(*) FROM BESTAND WHERE STATUS = 'L'");
        QVERIFY(lent > 0);
        QCOMPARE(count(db, "SELECT SUM(ANZ_AUSLEIHE) FROM TITEL"), lent);

        // every lent copy names its pupil and date, and its last log row is that lending
        QCOMPARE(count(db, "SELECT COUNT(*) FROM BESTAND b WHERE b.STATUS = 'L' AND (b.BENUTZERID IS NULL"
                           " OR b.AUSLEIHDATUM IS NULL"
                           " OR NOT EXISTS (SELECT 1 FROM BENUTZER s WHERE s.ID = b.BENUTZERID))"),
                 0);
        // For each lent copy, ANZ_AUSLEIHEN must equal its number of 'A' log rows. Its newest log
        // row must be that lending, with the same pupil and date. Sorting by ID after DATUM breaks
        // ties between rows of the same day.
        FbQuery q(db);
        q.setSql(
            QStringLiteral("SELECT b.ID, b.BENUTZERID, b.AUSLEIHDATUM, b.ANZ_AUSLEIHEN,"
                           " (SELECT COUNT(*) FROM AUSLEIHE a WHERE a.EXEMPLARID = b.ID AND a.VORGANG = 'A')"
                           " AS LENDINGS FROM BESTAND b WHERE b.STATUS = 'L' ORDER BY b.ID"));
        q.open();
        QCOMPARE(q.recordCount(), lent);
        for (; !q.eof(); q.next()) {
            const int copy = q.field("ID").asInt();
            QCOMPARE(q.field("ANZ_AUSLEIHEN").asInt(), q.field("LENDINGS").asInt());
            FbQuery last(db);
            last.setSql(QStringLiteral("SELECT FIRST 1 VORGANG, BENUTZERID, DATUM FROM AUSLEIHE"
                                       " WHERE EXEMPLARID = :c ORDER BY DATUM DESC, ID DESC"));
            last.setParam("c", copy);
            last.open();
            QCOMPARE(last.field("VORGANG").asString(), QStringLiteral("A"));
            QCOMPARE(last.field("BENUTZERID").asInt(), q.field("BENUTZERID").asInt());
            QCOMPARE(last.field("DATUM").asDate(), q.field("AUSLEIHDATUM").asDate());
        }
        // copies on the shelf hold no pupil
        QCOMPARE(count(db, "SELECT COUNT(*) FROM BESTAND WHERE STATUS = 'V' AND BENUTZERID IS NOT NULL"), 0);

        // balances: income minus expense since the start of the booking period
        QCOMPARE(count(db, "SELECT COUNT(*) FROM BENUTZER s WHERE s.KONTOSTAND IS DISTINCT FROM"
                           " COALESCE((SELECT SUM(CASE k.ART WHEN 'E' THEN k.BETRAG ELSE -k.BETRAG END)"
                           " FROM KONTO k WHERE k.BENUTZERID = s.ID AND k.ART IN ('E', 'A')"
                           " AND k.DATUM >= DATE '2026-08-01'), 0)"),
                 0);
        // packages: the pupils' packages exist, their titles exist
        QCOMPARE(count(db, "SELECT COUNT(*) FROM BENUTZER s WHERE NOT EXISTS"
                           " (SELECT 1 FROM LMP p WHERE p.NR = s.LERNMITTELPAKET)"),
                 0);
        // Every title listed in a package must exist as a title.
        QCOMPARE(
            count(
                db,
                "SELECT COUNT(*) FROM LMP_TID l WHERE NOT EXISTS (SELECT 1 FROM TITEL t WHERE t.ID = l.TID)"),
            0);
        // Every title must point to an existing publisher.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM TITEL t WHERE NOT EXISTS (SELECT 1 FROM VERLAGE v WHERE "
                           "v.ID = t.VERLAGID)"),
                 0);
    }

    // Bank data of pupils with direct debit and of suppliers are read together through UNION ALL.
    // The column names come from the first SELECT, so the supplier's KONTONR is read as
    // KONTONUMMER. Each IBAN must pass mod 97 and start with DE. Characters 5 to 12 must equal the
    // BLZ, and the IBAN must end with the account number.
    void sampleSchoolBankDataAreValid()
    {
        const TQVCreateSchoolResult &r = sample();
        QVERIFY2(r.ok(), qPrintable(r.message));
        FbConnection db;
        db.attachLocal(r.databaseFile);
        FbQuery q(db, QStringLiteral("SELECT IBAN, BLZ, KONTONUMMER FROM BENUTZER WHERE BANKEINZUG"
                                     " UNION ALL SELECT IBAN, BLZ, KONTONR FROM LIEFERANTEN"));
        q.open();
        QVERIFY(q.recordCount() > 10);
        for (; !q.eof(); q.next()) {
            const QString iban = q.field("IBAN").asString();
            QVERIFY2(validIban(iban), qPrintable(iban));
            QVERIFY(iban.startsWith(QLatin1String("DE")));
            QCOMPARE(iban.mid(4, 8), q.field("BLZ").asString());
            QVERIFY(iban.endsWith(q.field("KONTONUMMER").asString()));
        }
        // The negative case proves validIban can fail, so the passes above mean something.
        QVERIFY(!validIban(QStringLiteral("DE00900500110004711001")));
    }
};

// No widgets are shown here, so the test runs with a QCoreApplication instead of a QApplication.
QTEST_GUILESS_MAIN(TestSchoolChoice)
#include "tst_schoolchoice.moc"
