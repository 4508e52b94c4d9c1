// Opening a school through the data module: the program's database settings, the seeded lists,
// the lending parameters and the forms folder come with it.

#include "domain/data.h"
#include "domain/progdatadb.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "support/testsupport.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>

class TestSchoolOpening : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    kxtest::RecordingPrompts m_prompts; // what the opening shows, and its beeps

    int rows(const QString &kategorie)
    {
        return dmData->DataBase()
            .selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE KATEGORIE = :k"),
                         {{QStringLiteral("k"), kategorie}})
            .toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        kxfbtest::configureEngine();

        ProgEnv = new TQVProg(m_home.filePath(QStringLiteral("prog/kornalis")));
        ProgEnv->FDataDir = m_home.filePath(QStringLiteral("daten/"));
        OptionsStore = new TQVOptions();
        LendingParams = new TQVKornalis();
        dmData = new TdmData();
        ConnectProgDataDB(*dmData);
    }

    void cleanupTestCase()
    {
        dmData->DBClose();
        delete dmData;
        dmData = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        delete OptionsStore;
        OptionsStore = nullptr;
        delete ProgEnv;
        ProgEnv = nullptr;
    }

    void newSchoolIsSetUpAndAnEmptiedListComesBack()
    {
        m_prompts.clear();
        DBServerLogin.SessionKind = QStringLiteral("L"); // a school of the data folder
        ProgEnv->FAFileName = QStringLiteral("Neue Schule");
        const bool opened = dmData->DBOpen();
        QVERIFY2(opened, qPrintable(m_prompts.dump()));
        QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(m_prompts.dump()));

        QCOMPARE(rows(QStringLiteral("STAAT")), 253);
        QCOMPARE(rows(QStringLiteral("MEDIENART")), 8);
        QCOMPARE(rows(QStringLiteral("LMZUSTAND")), 4);
        QCOMPARE(rows(QStringLiteral("STANDORT")), 0); // not seeded
        QCOMPARE(m_prompts.beeps(), 10);                         // nine lists and the conditions
        QCOMPARE(LendingParams->EntgeltfaktorE, 40);   // the load defaults of an empty school
        QCOMPARE(LendingParams->Abschreibungssatz, 25);
        QCOMPARE(LendingParams->LMZustaende.size(), 4);
        for (const QString &folder : FormTemplateFolders())
            QVERIFY2(QFileInfo(ProgEnv->TemplateDir() + folder).isDir(), qPrintable(folder));

        // an emptied list is seeded again at the next opening; a filled one is left alone
        OptionsStore->DeleteEinstellungenKategorie(QStringLiteral("MEDIENART"));
        OptionsStore->DeleteEinstellungenKategorie(QStringLiteral("RELIGION"));
        OptionsStore->WriteDBString(QStringLiteral("RELIGION"), QStringLiteral("XY"),
                                    QStringLiteral("Eigene"));
        m_prompts.clear();
        QVERIFY(dmData->DBClose());
        QVERIFY2(dmData->DBOpen(), qPrintable(m_prompts.dump()));
        QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(m_prompts.dump()));
        QCOMPARE(rows(QStringLiteral("MEDIENART")), 8);
        QCOMPARE(rows(QStringLiteral("RELIGION")), 1);
        QCOMPARE(m_prompts.beeps(), 1);
    }

    void formsFolderHoldsTheProgramsTemplatesAndGetsDeletedOnesBack()
    {
        m_prompts.clear();
        DBServerLogin.SessionKind = QStringLiteral("L");
        ProgEnv->FAFileName = QStringLiteral("Formularschule");
        QVERIFY2(dmData->DBOpen(), qPrintable(m_prompts.dump()));
        const QString forms = ProgEnv->TemplateDir();
        QVERIFY2(forms.endsWith(u'/'), qPrintable(forms));

        // every template the program carries, with the bytes of its resource
        QStringList installed;
        for (const TQVSingleTemplate &t : FormArchiveTemplates() + SingleFormTemplates()) {
            QFile resource(FormTemplateSource(FormTemplateResourceRoot(), t));
            if (!resource.open(QIODevice::ReadOnly))
                continue;
            QFile file(forms + t.file);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(t.file));
            QCOMPARE(file.readAll(), resource.readAll());
            installed << t.file;
        }
        QVERIFY2(installed.contains(QStringLiteral("Leihscheine/Leihschein.fr3")),
                 qPrintable(installed.join(u'|')));

        // an edited single template keeps its edits at the next opening; a deleted one comes back
        const QString slip = forms + QStringLiteral("Leihscheine/Leihschein.fr3");
        const auto reopen = [&] {
            QVERIFY(dmData->DBClose());
            QVERIFY2(dmData->DBOpen(), qPrintable(m_prompts.dump()));
        };
        {
            QFile edited(slip);
            QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
            edited.write("<!-- eigener Leihschein -->");
        }
        reopen();
        QFile kept(slip);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("<!-- eigener Leihschein -->"));
        kept.close();

        QVERIFY(QFile::remove(slip));
        reopen();
        QFile back(slip);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QFile resource(QStringLiteral(":/templates/FR3_Leihschein.fr3"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), resource.readAll());
        QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(m_prompts.dump()));
    }

    // An administrator password that an older program kept in clear text stayed so until the
    // options dialog was saved, and its bytes stayed in the database file afterwards (the
    // engine does not wipe the space of old record versions). While another workstation has
    // the school open the file cannot be written anew: then at a later opening.
    void clearTextAdminPasswordIsHashedAtTheOpeningAndGoneFromTheFile()
    {
        m_prompts.clear();
        DBServerLogin.SessionKind = QStringLiteral("L");
        ProgEnv->FAFileName = QStringLiteral("Altschule");
        QVERIFY(dmData->DBOpen());
        const QString file = dmData->DataBase().target();
        QVERIFY(dmData->DBClose());
        const QString clear = QStringLiteral("Geheim-Admin-7431");
        {
            kx::db::FbConnection old;
            old.attachLocal(file);
            old.execute(QStringLiteral("INSERT INTO EINSTELLUNGEN (KATEGORIE, NAME, TYP, VS)"
                                       " VALUES ('DATEI', 'PWAdmin', 0, :pw)"),
                        {{QStringLiteral("pw"), clear}});
            kxrows::pupil(QStringLiteral("Keller")).insert(old);
        }
        const auto fileHolds = [&file](const QString &text) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
        };
        QVERIFY(fileHolds(clear)); // what the older program left

        // another workstation works in the school: the hash now, the file later
        auto other =
            std::make_unique<kx::db::FbConnection>(QStringLiteral("Platz2"), QStringLiteral("Platz2"));
        other->attachLocal(file);
        QVERIFY(dmData->DBOpen());
        const QString stored =
            OptionsStore->ReadDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"), QString());
        QVERIFY2(stored.startsWith(QLatin1String("pbkdf2-sha256$")), qPrintable(stored));
        QCOMPARE(ProgEnv->PWAdmin, stored);
        QVERIFY(TQVProg::VerifyPassword(ProgEnv->PWAdmin, clear));
        QVERIFY(OptionsStore->ReadDBBool(QStringLiteral("DATEI"), QStringLiteral("Bereinigen"), false));
        QVERIFY(dmData->DBClose());
        other.reset();
        // the file as its administrator keeps it: closed to others, of a group of the school's
        // staff and another owner where the test may give them
        const bool root = kxtest::OtherUsers::available();
        if (root)
            QVERIFY(::chown(QFile::encodeName(file).constData(), kxtest::OtherUsers::owner, kxtest::OtherUsers::group) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);

        // alone: written anew after the opening, with everything in it, and what the file had
        QVERIFY(dmData->DBOpen());
        QVERIFY2(m_prompts.shown().isEmpty(), qPrintable(m_prompts.dump()));
        QVERIFY(ProgEnv->DBOpen);
        QCOMPARE(ProgEnv->PWAdmin, stored);
        QVERIFY(!OptionsStore->ReadDBBool(QStringLiteral("DATEI"), QStringLiteral("Bereinigen"), false));
        kx::db::FbConnection &db = dmData->DataBase();
        QCOMPARE(
            db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'Keller'")).toInt(), 1);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 16384);
        QCOMPARE(rows(QStringLiteral("STAAT")), 253);
        QVERIFY(dmData->DBClose());
        QVERIFY(!fileHolds(clear));
        struct stat kept = {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &kept), 0);
        QCOMPARE(kept.st_mode & 07777, mode_t(0640));
        if (root) {
            QCOMPARE(kept.st_uid, uid_t(kxtest::OtherUsers::owner));
            QCOMPARE(kept.st_gid, gid_t(kxtest::OtherUsers::group));
        }
        QCOMPARE(QDir(QFileInfo(QFileInfo(file).absolutePath()).absolutePath())
                     .entryList({QStringLiteral("_*")}, QDir::Dirs | QDir::Hidden),
                 QStringList()); // no working folder left behind

        // the next opening keeps the hash and the file as they are
        const auto inode = [&file]() {
            struct stat st = {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0;
        };
        const qulonglong written = inode();
        QVERIFY(dmData->DBOpen());
        QCOMPARE(ProgEnv->PWAdmin, stored);
        QVERIFY(dmData->DBClose());
        QCOMPARE(inode(), written);
    }
};

QTEST_GUILESS_MAIN(TestSchoolOpening)
#include "tst_schoolopening.moc"
