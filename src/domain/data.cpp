#include "domain/data.h"
#include "base/leftovers.h"

#include "domain/schoolchoice.h"
#include "firebird/schoolcreate.h"

#include "base/dateformat.h"
#include "base/diskfull.h"
#include "base/filemodes.h"
#include "base/qvfile.h"
#include "base/version.h"
#include "domain/accountoperations.h"
#include "domain/backup/backuprules.h"
#include "domain/backup/damagedschool.h"
#include "domain/backup/zipbackup.h"
#include "domain/dbstatus.h"
#include "domain/prompts.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "domain/qvprogmessages.h"
#include "domain/tablerules.h"
#include "firebird/enginebackup.h"
#include "firebird/fbconnection.h"
#include "firebird/fbdbcrypt.h"
#include "domain/dbpassword.h"
#include "firebird/fbengine.h"
#include "firebird/fbfileuse.h"
#include "firebird/fbmodel.h"
#include "firebird/fbquery.h"
#include "firebird/fbrecovery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schemadefs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <cstdio>
#include <optional>
#include <unistd.h>
#include <utility>

using namespace kx::db;

TdmData *dmData = nullptr;

namespace {

const QString Q = QStringLiteral("\"");

// Files that other database engines keep in a school folder. A folder that holds any of them
// but no database file of ours is not given a new, empty database.
const QStringList &foreignTableFiles()
{
    static const QStringList patterns{
        QStringLiteral("*.dat"), QStringLiteral("*.idx"), QStringLiteral("*.blb"), QStringLiteral("*.lck"),
        QStringLiteral("*.dbk"), QStringLiteral("*.ibk"), QStringLiteral("*.bbk"), QStringLiteral("*.fdb"),
        QStringLiteral("*.gdb"), QStringLiteral("*.db"),  QStringLiteral("*.dbf"),
    };
    return patterns;
}

bool holdsForeignTables(const QString &dir)
{
    const QStringList files = QDir(dir).entryList(
        foreignTableFiles(), QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    return !files.isEmpty();
}

// Shows what a schema operation has for the user, in the order it happened.
void showNotices(SchemaManager &schema)
{
    for (const MaintenanceNotice &n : schema.takeNotices()) {
        if (n.isMessage())
            Prompts().Message(n.heading, n.text, n.kind, QString());
        else if (n.sound.isEmpty())
            Prompts().Beep();
        else
            Prompts().Sound(n.sound);
    }
}

// What a close shows while the engine still works on the school it gave up (its own sweep,
// firebird/fbfileuse.h): the hourglass and the wait window, whose earlier text comes back
// afterwards; the windows keep painting, and nothing the user clicks meanwhile runs inside the
// close. Only on the application's thread; a wait inside a wait shows nothing more.
void showEngineWait(FbEngineWait step)
{
    static int waits = 0;
    static std::optional<QString> shownBefore;
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const QString text = QStringLiteral("Die Datenbank gibt die Schule frei");
    switch (step) {
    case FbEngineWait::Begins:
        if (waits++ > 0)
            return;
        Prompts().BusyBegin();
        shownBefore = Prompts().WaitShownText();
        if (shownBefore)
            Prompts().WaitText(text);
        else
            Prompts().WaitShow(text);
        return;
    case FbEngineWait::Lasts:
        Prompts().WaitPaint();
        return;
    case FbEngineWait::Ends:
        if (waits == 0 || --waits > 0)
            return;
        if (shownBefore)
            Prompts().WaitText(*shownBefore);
        else
            Prompts().WaitHide();
        shownBefore.reset();
        Prompts().BusyEnd();
        return;
    }
}

bool isNetworkChoice()
{
    return DBServerLogin.SessionKind == QLatin1String("R");
}

// What only an administrator may do on a school (its layout, the repair, the sweep, the engine's
// backup) a desk's login may not do on a network school: the network-share tool does it with its
// own administrator login before it serves the school (docs/SHARETOOL.md).
QString networkLayoutUpgradeText()
{
    return QStringLiteral("Die Datenbank der Schule hat ein älteres Format und muss aktualisiert werden. Das "
                          "geht nur auf dem Rechner, der die Schule freigibt, mit dieser Programmversion: Beenden "
                          "Sie dort die Netzwerkfreigabe, öffnen Sie die Schule dort einmal im Programm und starten "
                          "Sie die Netzwerkfreigabe danach wieder.");
}

QString networkMissingTablesText(const QStringList &tables)
{
    return QStringLiteral("In der Datenbank der Schule fehlen Tabellen dieser Programmversion (%1). Sie werden "
                          "auf dem Rechner angelegt, der die Schule freigibt, sobald dort die Netzwerkfreigabe mit "
                          "dieser Programmversion gestartet wird.")
        .arg(tables.join(QStringLiteral(", ")).toHtmlEscaped());
}

QString networkMaintenanceText()
{
    return QStringLiteral("Eine Schule im Netzwerk wird auf dem Rechner repariert und optimiert, der sie "
                          "freigibt: Beenden Sie dort die Netzwerkfreigabe und wählen Sie im Programm "
                          "\"Datei>Datensicherung\", Seite \"Reparieren\".");
}

// The folder name of a local school must be one plain folder of the data folder.
bool isPlainFolderName(const QString &name)
{
    const QString t = name.trimmed();
    return !t.isEmpty() && t != QLatin1String(".") && t != QLatin1String("..") && !t.contains(u'/') &&
           !t.contains(u'\\') && !t.contains(QChar(0));
}

QString cleanPath(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool isInside(const QString &child, const QString &parent)
{
    const QString c = cleanPath(child);
    const QString p = cleanPath(parent);
    return c.startsWith(p + u'/') && c.size() > p.size() + 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TdmData::TdmData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmData"));
    BuchungKonto = -1;
    if (ProgEnv)
        ProgEnv->DefaultPW.clear();
    // The engine runs from the program's own root and lock folder; that must be settled before
    // the first attach. A failure here shows when a database is opened.
    try {
        FbEngine::ensureConfigured();
    } catch (const FbError &) {
    }
    // The first opening of a school after a program ended without closing it reads the whole
    // school before it goes on (firebird/fbrecovery.h): the wait window says why.
    FbSetCleanUpNotice([](bool running) {
        if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        if (running)
            Prompts().WaitShow(QStringLiteral("Abgebrochene Änderungen werden bereinigt"));
        else
            Prompts().WaitHide();
    });
    // A close whose engine still works on the school waits for it: the program shows that it
    // waits and keeps painting.
    FbSetEngineWaitNotice(showEngineWait);
    kx::schema::RegisterSortOrders();

    m_db = std::make_unique<FbConnection>(SessionName(), DataBaseName());

    tbTitel = new FbTable(*m_db, QStringLiteral("Titel"), this);
    tbBenutzer = new FbTable(*m_db, QStringLiteral("Benutzer"), this);
    tbBestand = new FbTable(*m_db, QStringLiteral("Bestand"), this);
    tbVerlage = new FbTable(*m_db, QStringLiteral("Verlage"), this);
    tbLieferanten = new FbTable(*m_db, QStringLiteral("Lieferanten"), this);
    tbBestellungen = new FbTable(*m_db, QStringLiteral("LMBestellungen"), this);
    tbKonto = new FbTable(*m_db, QStringLiteral("Konto"), this);
    TBWork = new FbTable(*m_db, QString(), this);
    tbTitel->setObjectName(QStringLiteral("tbTitel"));
    tbBenutzer->setObjectName(QStringLiteral("tbBenutzer"));
    tbBestand->setObjectName(QStringLiteral("tbBestand"));
    tbVerlage->setObjectName(QStringLiteral("tbVerlage"));
    tbLieferanten->setObjectName(QStringLiteral("tbLieferanten"));
    tbBestellungen->setObjectName(QStringLiteral("tbBestellungen"));
    tbKonto->setObjectName(QStringLiteral("tbKonto"));
    TBWork->setObjectName(QStringLiteral("TBWork"));
    // No grid of the main window shows the copies: their keys (every copy of the school) are
    // read when a routine or a copy window first needs them, not at the opening.
    tbBestand->setKeysOnDemand(true);
    for (const char *field : {"B_JG", "B_AnzVB"}) {
        const QString name = QLatin1String(field);
        tbTitel->addCalculatedField(name, [this, name](const FbRecordView &row) {
            return Hooks.TitelCalcFields ? Hooks.TitelCalcFields(row, name) : QVariant();
        });
    }

    Qy = new FbQuery(*m_db);
    QYPrint = new FbQuery(*m_db);
    QYAuswahl = new FbQuery(*m_db);
    QY_Bestelldaten = new FbQuery(*m_db);
    QYLMPaketTiteldaten = new FbQuery(*m_db);
    QYKonto = new FbQuery(*m_db);

    dsTitel = new FbTableModel(this);
    dsTitel->setTable(tbTitel);
    dsBenutzer = new FbTableModel(this);
    dsBenutzer->setTable(tbBenutzer);
    dsBestand = new FbTableModel(this);
    dsBestand->setTable(tbBestand);
    dsVerlage = new FbTableModel(this);
    dsVerlage->setTable(tbVerlage);
    dsLieferanten = new FbTableModel(this);
    dsLieferanten->setTable(tbLieferanten);
    dskonto = new FbTableModel(this);
    dskonto->setTable(tbKonto);

    InstallTableRules(*this);
}

TdmData::~TdmData()
{
    stopEngine();
    delete dsTitel;
    delete dsBenutzer;
    delete dsBestand;
    delete dsVerlage;
    delete dsLieferanten;
    delete dskonto;
    for (FbTable *t : {tbTitel, tbBenutzer, tbBestand, tbVerlage, tbLieferanten, tbBestellungen, tbKonto, TBWork})
        delete t;
    for (FbQuery *q : {Qy, QYPrint, QYAuswahl, QY_Bestelldaten, QYLMPaketTiteldaten, QYKonto})
        delete q;
    m_db.reset();
    if (OptionsStore)
        OptionsStore->SetConnectionProvider({}); // the store must not reach a connection that is gone
}

QString TdmData::SessionName()
{
    return QStringLiteral("QV_Session");
}

QString TdmData::DataBaseName()
{
    return QStringLiteral("QV_DataBase");
}

QString TdmData::DBFileName()
{
    return SchoolDatabaseFileName();
}

QString TdmData::DatabaseFile(const QString &schoolDir)
{
    return SchoolDatabaseFile(schoolDir);
}

QString TdmData::DBDir() const
{
    if (!ProgEnv)
        return QString();
    const QString name = ProgEnv->FDataBase.isEmpty() ? ProgEnv->FAFileName : ProgEnv->FDataBase;
    return IncludeSlash(ProgEnv->DataDir()) + name;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the opening

void TdmData::waitText(const QString &text)
{
    Prompts().WaitShow(text);
}

void TdmData::reportStep(const QString &code, const QString &text, const QString &kind)
{
    Prompts().Message(QStringLiteral("Datenbankfehler: ") + code, text, kind, QString());
}

void TdmData::stopEngine()
{
    for (FbTable *t : {tbTitel, tbBenutzer, tbBestand, tbVerlage, tbLieferanten, tbBestellungen, tbKonto, TBWork}) {
        if (!t || !t->isActive())
            continue;
        try {
            t->close();
        } catch (...) {
            // the table's own closing step failed: close it without it
            const FbTable::Hook hook = t->beforeClose;
            t->beforeClose = nullptr;
            try {
                t->close();
            } catch (...) {
            }
            t->beforeClose = hook;
        }
    }
    for (FbQuery *q : {Qy, QYPrint, QYAuswahl, QY_Bestelldaten, QYLMPaketTiteldaten, QYKonto}) {
        if (q)
            q->close();
    }
    if (m_db)
        m_db->detach();
}

void TdmData::bindComponents()
{
    // The tables read their columns again from the database that is opened now.
    for (FbTable *t : {tbTitel, tbBenutzer, tbBestand, tbVerlage, tbLieferanten, tbBestellungen, tbKonto}) {
        t->setTableName(t->tableName());
        t->setIndexName(QString());
        t->clearFilter();
    }
    for (FbQuery *q : {Qy, QYPrint, QYAuswahl, QY_Bestelldaten, QYLMPaketTiteldaten, QYKonto})
        q->unprepare();
}

void TdmData::failOpen()
{
    stopEngine();
    if (ProgEnv) {
        ProgEnv->DBOpen = false;
        ProgEnv->FAFileName.clear();
        ProgEnv->FDataBase.clear();
    }
    updateStatus();
}

namespace {
// The engine's own text as the small last line of an opening error.
QString openErrorDetail(const FbError &error)
{
    const QString detail = FbErrorDetailText(error);
    return detail.isEmpty() ? QString()
                            : QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
}
} // namespace

QString TdmData::OpenErrorText(const FbError &error)
{
    if (error.gdsCode() == 0)
        return error.message(); // an error of the program itself, not of the engine
    if (FbDatabaseCrypt::isPasswordError(error))
        return QStringLiteral("Die Datenbank ist durch ein Kennwort geschützt und wurde ohne das gültige "
                              "Datenbankkennwort nicht geöffnet.");
    switch (error.kind()) {
    case FbErrorKind::NoPermission:
    case FbErrorKind::IoError:
        return QStringLiteral("Datenbankfehler - Zugriff verweigert") + openErrorDetail(error);
    case FbErrorKind::NoConnection:
        return QStringLiteral("Keine Verbindung zum Datenbankserver möglich. Bitte Zugangsdaten und "
                              "Netzwerkverbindung kontrollieren.");
    case FbErrorKind::TooManyConnections:
        return QStringLiteral("Max. zulässige Anzahl gleichzeitiger Verbindungen zum Datenbankserver "
                              "überschritten. Bitte warten Sie bis andere Anwender Verbindungen freigeben.");
    case FbErrorKind::LoginRefused:
        return QStringLiteral("Zugangsdaten ungültig");
    default:
        // that the school could not be opened, the German reason by kind (an empty, foreign or
        // damaged file, a path the engine cannot convert, ...) and the code; nothing was being
        // changed
        return QStringLiteral("Datenbankfehler ") + QString::number(error.gdsCode()) +
               QStringLiteral(": Die Schule konnte nicht geöffnet werden. ") +
               FbErrorUserText(error,
                               QStringLiteral("Die Datenbank-Engine hat das Öffnen der Datenbank abgelehnt."))
                   .toHtmlEscaped() +
               openErrorDetail(error);
    }
}

bool TdmData::acceptSchoolName(const QString &name, const QString &dir)
{
    // Folders no school list shows are never schools; a school that the opening would create
    // (no database in its folder yet) needs a name that the creation of a new school allows,
    // also no second school that differs from another only in letter case.
    QString problem;
    const bool exists = SchoolHasDatabase(dir);
    if (IsHiddenSchoolFolder(name))
        problem = SchoolNameCheckText(TQVSchoolNameCheck::Hidden);
    else if (!exists) {
        problem = SchoolNameError(name);
        if (problem.isEmpty() && !QFileInfo::exists(dir) &&
            CheckNewSchoolName(ProgEnv->DataDir(), name) == TQVSchoolNameCheck::Exists)
            problem = SchoolNameCheckText(TQVSchoolNameCheck::Exists);
    }
    if (problem.isEmpty())
        return true;
    const QString shown = QString(name).replace(u'\n', u' ').toHtmlEscaped();
    reportStep(QStringLiteral("DBOP"),
               (exists
                    ? QStringLiteral("Die Schule <b>%1</b> kann nicht geöffnet werden.<br><br>%2")
                    : QStringLiteral("Im Datenordner gibt es keine Schule <b>%1</b>, und unter diesem Namen "
                                     "kann keine neue Schule angelegt werden.<br><br>%2"))
                   .arg(shown, problem.toHtmlEscaped()));
    failOpen();
    return false;
}

void TdmData::createSchool(const QString &dir)
{
    const bool folderThere = QFileInfo(dir).isDir();
    const TQVCreateSchoolResult r = folderThere
                                        ? CreateSchoolDatabaseFile(dir, NewDatabaseOptions.forcedWrites)
                                        : CreateSchoolDatabase(ProgEnv->DataDir(), QFileInfo(dir).fileName(),
                                                               NewDatabaseOptions.forcedWrites);
    if (r.ok() || r.status == TQVCreateSchoolStatus::Exists) // made by another desk meanwhile
        return;
    // shown as it is under "Datenbankfehler: DBOP" (OpenErrorText of an error of the program)
    QString text =
        QStringLiteral("Die Datenbank der Schule konnte nicht angelegt werden.<br><br>") +
        (r.message.isEmpty() ? QStringLiteral("Die Schule kann im Datenordner %1 nicht angelegt werden.")
                                   .arg(QDir::toNativeSeparators(ProgEnv->DataDir()))
                             : r.message)
            .toHtmlEscaped();
    if (!r.detail.isEmpty())
        text += QStringLiteral("<br><br><small>") + r.detail.toHtmlEscaped() + QStringLiteral("</small>");
    throw FbError(FbErrorKind::IoError, text);
}

bool TdmData::attachDatabase()
{
    TQVProg &env = *ProgEnv;
    QString file;
    try {
        if (isNetworkChoice()) {
            FbRemoteLogin login;
            login.host = DBServerLogin.Server;
            login.port = DBServerLogin.Port;
            login.database = DBServerLogin.DBName;
            login.user = NetworkUserName(DBServerLogin.DBUser);
            login.password = DBServerLogin.DBPassword;
            // the server user's rights on the school's data come with this role
            login.role = NetworkSchoolRole();
            login.connectTimeoutSeconds = 15;
            login.keepAliveSeconds = 60; // the server notices a dead workstation, and we a dead server
            login.wireCompression = true;
            AttachAsking([&] { m_db->attachRemote(login); });
            // an encryption the server's engine has not finished is finished first
            FinishPasswordChange(*m_db, QString(), env.FDataBase);
        } else {
            const QString dir = DBDir();
            file = DatabaseFile(dir);
            if (!QFileInfo::exists(file)) {
                if (holdsForeignTables(dir)) {
                    reportStep(
                        QStringLiteral("DBOP"),
                        QStringLiteral("Die Schuldatenbank im Ordner<br><br><b>%1</b><br><br>kann nicht "
                                       "geöffnet werden. Der Ordner enthält Tabellendateien, aber keine "
                                       "Datenbank dieses Programms (zum Beispiel die Dateien einer "
                                       "älteren Programmversion).<br><br>Es wurde keine neue Datenbank "
                                       "angelegt.")
                            .arg(QDir::toNativeSeparators(dir).toHtmlEscaped()));
                    failOpen();
                    return false;
                }
                createSchool(dir); // complete before anyone sees it, then opened like any school
                m_db->attachLocal(file);
            } else {
                AttachAsking([&] { m_db->attachLocal(file); });
                // a password change a stopped program left unfinished is finished first
                if (!FinishPasswordChange(*m_db, file, env.FDataBase)) {
                    failOpen();
                    return false;
                }
            }
        }
    } catch (const FbError &e) {
        if (!file.isEmpty() && FbErrorIsDamage(e)) {
            m_connectDamage = e; // DBOpen tells it and offers the backup
            return false;
        }
        reportStep(QStringLiteral("DBOP"), OpenErrorText(e));
        failOpen();
        return false;
    }
    SessionStartup();
    DataBaseAfterConnect();
    try {
        env.ReadOnly = m_db->isReadOnly() || (!file.isEmpty() && !QFileInfo(file).isWritable());
    } catch (const FbError &) {
        env.ReadOnly = false;
    }
    return true;
}

// The version test and the upgrade. False when the opening ends here (the upgrade ran or was
// refused; the database is closed then).
bool TdmData::versionStep(std::optional<bool> known)
{
    try {
        SchemaManager schema(*m_db);
        if (!(known ? *known : schema.upgradeNeeded()))
            return true;
        if (m_db->isRemote()) {
            // the desks' login has the school's data, not its layout
            reportStep(QStringLiteral("FVS"), networkLayoutUpgradeText(), QStringLiteral("W"));
            stopEngine();
            updateStatus();
            return false;
        }
        if (schema.otherAttachments() > 0) {
            // DDL fails on tables other workstations use: tell the user to close them first
            schema.upgrade();
            showNotices(schema);
            stopEngine();
            updateStatus();
            return false;
        }
        ShowProgramMessage(111);
        waitText(QStringLiteral("Datenbankreparatur: Schritt 1 von 2"));
        const MaintenanceResult repair = DBRepair(DBDir());
        waitText(QStringLiteral("Datenbankreparatur: Schritt 2 von 2"));
        DBOptimize(DBDir());
        stopEngine();
        updateStatus();
        Prompts().WaitHide();
        if (repair.ok()) {
            Prompts().Sound(QStringLiteral("signal"));
            ShowProgramMessage(112);
            Prompts().Sound(QStringLiteral("signal"));
        } else {
            Prompts().Message(QStringLiteral("Datenbankupdate nicht vollständig"),
                            repair.finalMessage(), QStringLiteral("W"), QString());
        }
        return false;
    } catch (const FbError &e) {
        reportStep(QStringLiteral("FVS"), e.message());
        return true;
    }
}

// ---------------------------------------------------------------------------------------------
// A damaged school

bool TdmData::openDamaged(const FbError &error, const QString &table)
{
    TQVProg &env = *ProgEnv;
    const QString school = env.FDataBase;
    const QString dir = DBDir();
    const QString file = DatabaseFile(dir);
    // The engine refuses every further request on a file after its consistency check; the
    // connection is given up (the detach lets the engine close the file) and the school stays
    // closed whatever the user chooses.
    failOpen();
    Prompts().WaitHide();
    const QString heading = QStringLiteral("Die Datenbankdatei der Schule ist beschädigt");
    const std::optional<TQVSchoolBackup> backup =
        m_restoringDamaged ? std::nullopt
                           : damagedschool::FindLastBackup(env.BackupDir(), env.DataDir(), env.PBackupProgCode,
                                                           env.PBackupCode.toLatin1(), school);
    const QString kept = damagedschool::KeptFileName(file, QDateTime::currentDateTime());
    const QString text = damagedschool::OpenText(school, table, backup, kept, error, m_restoringDamaged);
    if (!backup) {
        Prompts().Message(heading, text, QStringLiteral("E"), QString());
        return false;
    }
    if (Prompts().Choice(heading, text, QStringLiteral("Sicherung wiederherstellen"),
                         QStringLiteral("Schule geschlossen lassen")) != 1)
        return false;
    // the confirmations of every restore: the administrator (the school's own password cannot
    // be read from a damaged file) and the question
    if (!env.CheckPWAdmin())
        return false;
    if (Prompts().Choice(QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?"),
                         TQVDBBackupRules::RestoreQuestionText(backup->file, school, env.DataDir()),
                         QStringLiteral("Datenbank wiederherstellen"), QStringLiteral("Abbrechen")) != 1)
        return false;

    // The damaged file is kept beside, under a name that says so; the restore then only adds.
    const QString keptFile = QDir(dir).filePath(kept);
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(keptFile).constData()) != 0) {
        Prompts().Message(QStringLiteral("Wiederherstellung fehlgeschlagen"),
                          QStringLiteral("Die beschädigte Datei <b>%1</b> kann nicht unter einem eigenen Namen aufbewahrt werden; es "
                                         "wurde nichts verändert.")
                              .arg(QDir::toNativeSeparators(file).toHtmlEscaped()),
                          QStringLiteral("E"), QString());
        return false;
    }
    Prompts().WaitShow(QStringLiteral("Datensicherung wird wiederhergestellt"));
    TQVBackupMonitor monitor;
    monitor.progress = [](int, int total) { Prompts().WaitProgress(total, 100); };
    // the restored school takes the damaged file's place: its owner, group and permissions
    const TQVRestoreOutcome outcome =
        TQVZipBackup::Restore(backup->file, env.DataDir(), env.PBackupCode.toLatin1(), monitor, keptFile);
    Prompts().WaitHide();
    if (outcome.status != TQVRestoreStatus::Done) {
        // the school's folder as it was: the damaged file back under its own name
        if (!QFileInfo::exists(file))
            std::rename(QFile::encodeName(keptFile).constData(), QFile::encodeName(file).constData());
        const TQVDBBackupRules::Message m = TQVDBBackupRules::RestoreFailure(outcome);
        if (m.plain)
            Prompts().Box(m.text, TQVBoxIcon::Warning);
        else
            Prompts().Message(m.heading, m.text, m.kind, QString());
        return false;
    }
    Prompts().Message(QStringLiteral("Wiederherstellung ausgeführt"),
                      QStringLiteral("Die Schule <b>%1</b> wurde aus der Datensicherung vom %2 wiederhergestellt. "
                                     "Die beschädigte Datei liegt als <b>%3</b> im Ordner der Schule.")
                          .arg(school.toHtmlEscaped(), damagedschool::DateTimeText(backup->when),
                               kept.toHtmlEscaped()),
                      QStringLiteral("I"), QString());
    env.FAFileName = school;
    env.FDataBase = school;
    m_restoringDamaged = true;
    const bool opened = DBOpen();
    m_restoringDamaged = false;
    return opened;
}

void TdmData::refuseDamagedMaintenance(const QString &aDataBase, const QString &heading,
                                       const MaintenanceResult &result)
{
    if (!ProgEnv)
        return;
    const QString school = QFileInfo(aDataBase).fileName();
    const std::optional<TQVSchoolBackup> backup =
        damagedschool::FindLastBackup(ProgEnv->BackupDir(), ProgEnv->DataDir(), ProgEnv->PBackupProgCode,
                                      ProgEnv->PBackupCode.toLatin1(), school);
    // the engine's first line as the marked detail
    QString detail;
    if (!result.failures.isEmpty())
        detail = result.failures.first().message.split(u'\n', Qt::SkipEmptyParts).value(0).simplified();
    QString text = damagedschool::RepairText(school, result.damagedTables, backup);
    if (!detail.isEmpty())
        text += QStringLiteral("<br><br><small>Meldung der Datenbank: ") + detail.toHtmlEscaped() +
                QStringLiteral("</small>");
    Prompts().Message(heading, text, QStringLiteral("W"), QString());
}

// ---------------------------------------------------------------------------------------------
// Repair and optimisation

void TdmData::refuseNetworkMaintenance(const QString &step, const QString &heading, MaintenanceResult &result)
{
    result.failures << MaintenanceFailure{step, networkMaintenanceText()};
    // no error of the database: the work belongs to the machine that serves it
    Prompts().Message(heading, networkMaintenanceText(), QStringLiteral("W"), QString());
}

bool TdmData::attachForMaintenance(const QString &aDataBase, bool clearReadOnly, MaintenanceResult &result)
{
    // The database is closed first: a local school's files are opened again after they were
    // made writable.
    stopEngine();
    updateStatus();
    // Files copied from a CD or a read-only medium keep that attribute; the repair makes them
    // writable again (a file that cannot be changed is left as it is).
    if (clearReadOnly && !aDataBase.isEmpty())
        ClearReadOnlyTree(aDataBase);
    try {
        const QString file = DatabaseFile(aDataBase);
        AttachAsking([&] { m_db->attachLocal(file); });
        // a password change or an encryption a stopped program left unfinished is finished first
        if (!FinishPasswordChange(*m_db, file, QFileInfo(aDataBase).fileName())) {
            result.failures << MaintenanceFailure{
                QStringLiteral("DBOP"), QStringLiteral("Die Änderung des Datenbankkennworts ist nicht abgeschlossen.")};
            return false;
        }
        return true;
    } catch (const FbError &e) {
        result.failures << MaintenanceFailure{QStringLiteral("DBOP"), e.message()};
        if (FbErrorIsDamage(e))
            result.damaged = true; // told by the caller, with the backup
        else
            reportStep(QStringLiteral("DBOP"), OpenErrorText(e));
        return false;
    }
}

MaintenanceResult TdmData::DBRepair(const QString &aDataBase)
{
    MaintenanceResult result;
    if (isNetworkChoice()) {
        refuseNetworkMaintenance(QStringLiteral("Prüfung"), QStringLiteral("Datenbank reparieren"), result);
        return result;
    }
    if (attachForMaintenance(aDataBase, true, result)) {
        SchemaManager schema(*m_db);
        result = schema.DBRepair();
        // a damaged file: one German message instead of the steps' engine texts
        if (result.damaged)
            schema.takeNotices();
        else
            showNotices(schema);
    }
    stopEngine();
    updateStatus();
    if (result.damaged)
        refuseDamagedMaintenance(aDataBase, QStringLiteral("Datenbankreparatur nicht möglich"), result);
    return result;
}

MaintenanceResult TdmData::DBOptimize(const QString &aDataBase)
{
    MaintenanceResult result;
    if (isNetworkChoice()) {
        refuseNetworkMaintenance(QStringLiteral("DBO 1"), QStringLiteral("Datenbank optimieren"), result);
        return result;
    }
    if (attachForMaintenance(aDataBase, false, result)) {
        SchemaManager schema(*m_db);
        result = schema.DBOptimize();
        if (result.damaged)
            schema.takeNotices();
        else
            showNotices(schema);
    }
    stopEngine();
    updateStatus();
    if (result.damaged)
        refuseDamagedMaintenance(aDataBase, QStringLiteral("Datenbankoptimierung nicht möglich"), result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool TdmData::DBOpen()
{
    if (!ProgEnv)
        return false;
    TQVProg &env = *ProgEnv;

    // 1. nothing open
    env.DBOpen = false;
    env.ReadOnly = false; // found out again when the database is connected
    stopEngine();
    updateStatus();

    // 2.-4. network or local
    if (isNetworkChoice()) {
        env.FDataBase = DBServerLogin.DBName;
        env.FTemplateDir = IncludeSlash(IncludeSlash(env.DefaultDataDir()) + QStringLiteral("Formulare"));
    } else {
        if (!env.CheckDataDir(false) || env.FAFileName.isEmpty())
            return false;
        // the school is one folder of the data folder, never a path that leads elsewhere
        if (!isPlainFolderName(env.FAFileName))
            return false;
        const QString dir = IncludeSlash(env.DataDir()) + env.FAFileName;
        if (!acceptSchoolName(env.FAFileName, dir))
            return false;
        if (QFileInfo::exists(dir) && !QFileInfo(dir).isDir())
            return false;
        env.FDataBase = env.FAFileName;
        env.FTemplateDir = IncludeSlash(IncludeSlash(dir) + QStringLiteral("Formulare"));
    }
    // 5.
    env.FAFileName = env.FDataBase;
    // 6. the tables and queries read the structure of this database
    bindComponents();

    // 7. connect
    waitText(env.FDataBase + QStringLiteral(" wird geöffnet"));
    m_connectDamage.reset();
    if (!attachDatabase()) {
        if (const std::optional<FbError> damage = std::exchange(m_connectDamage, std::nullopt))
            return openDamaged(*damage, QString());
        return false;
    }

    // 8. create missing tables
    waitText(QStringLiteral("Tabellen erstellen"));
    // Whether something is missing and whether the layout is outdated are read in one read-only
    // transaction: with forced writes each start of one writes the database header to the disk.
    bool layoutComplete = false;
    std::optional<bool> upgradeNeeded;
    bool keptBalance = false;
    std::optional<TQVKeptBalanceSize> keptSize;
    // A network school's layout is the server's: the desks' login makes nothing of it, and the
    // network-share tool makes what is missing and sweeps before it serves the school.
    const bool network = m_db->isRemote();
    try {
        SchemaManager schema(*m_db);
        std::optional<bool> alone;
        auto aloneNow = [&] {
            if (!alone)
                alone = schema.otherAttachments() == 0;
            return *alone;
        };
        bool missing = false;
        QStringList added;    // tables the layout gained later, made also while others work
        QStringList lacking;  // tables a network school lacks
        {
            FbTransaction probing(*m_db, FbIsolation::ReadCommittedReadOnly);
            // An index the layout gained since the school was made is added too, and so are the
            // kept balance sums with their trigger, but only while no other workstation has the
            // school open (an index on a table in use can fail; a trigger would not fire for
            // statements the others prepared before) and not on a read-only school. Without the
            // trigger the balance is summed from the bookings: right, only slower.
            const SchemaGaps gaps = schema.missingObjects();
            keptBalance = !gaps.triggers.contains(QString::fromLatin1(kx::schema::KeptBalanceTrigger));
            if (network) {
                lacking = gaps.tables + gaps.addedTables;
            } else {
                missing = !gaps.tables.isEmpty() ||
                          (!env.ReadOnly && (!gaps.indexes.isEmpty() || !gaps.triggers.isEmpty()) && aloneNow());
                if (!env.ReadOnly)
                    added = gaps.addedTables;
            }
            if (!missing)
                upgradeNeeded = schema.upgradeNeeded();
            // The count reads every row of the kept sums, and so has the engine finish collecting
            // the rows an earlier merge deleted: a merge killed while the engine collected them
            // can leave such rows whose index entries are already gone, which a full validation
            // lists as "missing entries" until a reader has visited them.
            if (keptBalance && !env.ReadOnly)
                keptSize = KeptBalanceSize(*m_db);
            probing.commit();
        }
        if (!lacking.isEmpty())
            reportStep(QStringLiteral("TBCR"), networkMissingTablesText(lacking), QStringLiteral("W"));
        if (missing) {
            const QStringList made = schema.createMissing();
            if (made.contains(QStringLiteral("TRIGGER ") + QString::fromLatin1(kx::schema::KeptBalanceTrigger)))
                keptBalance = true;
        } else if (!added.isEmpty()) {
            schema.createMissing(added);
        }
        layoutComplete = lacking.isEmpty();
        // The kept sums grow by a row per booking; the rows of a day and account are merged
        // when there are clearly more rows than such pairs. A failure costs only speed.
        if (keptSize && keptSize->worthMerging() && aloneNow()) {
            try {
                MergeKeptBalances(*m_db);
            } catch (const FbError &) {
            }
        }
    } catch (const FbError &e) {
        // after the engine's consistency check nothing more can be read of this file
        if (!network && FbErrorIsDamage(e))
            return openDamaged(e, QString());
        reportStep(QStringLiteral("TBCR"), e.message());
    }
    // decided once for this opening: the balance reads no system table each time
    SetKeptBalanceUsable(*m_db, keptBalance);

    // 9. layout version
    waitText(QStringLiteral("Datenbankversion prüfen"));
    if (!versionStep(upgradeNeeded))
        return false;

    // 10. the three main tables. The stored sort orders are given before the rows are read,
    // so that each table is read once; a bad one is reported at step 11.
    waitText(QStringLiteral("Datenbanktabellen öffnen"));
    QString sortError;
    try {
        tbTitel->setIndexName(env.TitelIndexName);
        tbBenutzer->setIndexName(env.BenutzerIndexName);
    } catch (const FbError &e) {
        sortError = e.message();
        tbTitel->setIndexName(QString());
        tbBenutzer->setIndexName(QString());
    }
    // the filters the pages show first: each table's keys are read once, with its filter
    if (Hooks.PageFilters)
        Hooks.PageFilters(*tbTitel, *tbBenutzer);
    const auto openFiltered = [](FbTable *table) {
        try {
            table->open();
        } catch (const FbError &) {
            if (table->filter().isEmpty())
                throw;
            // a filter the engine refuses: the table opens without it (the page shows why)
            table->clearFilter();
            table->open();
        }
    };
    QString reading; // the table being read, for a message about its damage
    try {
        // One read-only transaction for the three tables: with forced writes every transaction
        // start writes the database header to the disk.
        FbTransaction readOnly(*m_db, FbIsolation::ReadCommittedReadOnly);
        waitText(QStringLiteral("Schülertabelle öffnen"));
        reading = QStringLiteral("BENUTZER");
        openFiltered(tbBenutzer);
        waitText(QStringLiteral("Titeltabelle öffnen"));
        reading = QStringLiteral("TITEL");
        openFiltered(tbTitel);
        waitText(QStringLiteral("Exemplartabelle öffnen"));
        reading = QStringLiteral("BESTAND");
        tbBestand->open(); // its structure; the keys at their first use
        readOnly.commit();
    } catch (const FbError &e) {
        if (!network && FbErrorIsDamage(e))
            return openDamaged(e, reading);
        failOpen();
        reportStep(QStringLiteral("TBOP"), FbErrorIsDamage(e) ? OpenErrorText(e) : e.message());
        return false;
    }
    env.DBOpen = true;
    if (!isNetworkChoice())
        env.LastSchool = env.FDataBase;
    updateStatus();

    // 11. sort orders
    env.KontoIndexName = QStringLiteral("ixDatum");
    waitText(QStringLiteral("Daten sortieren"));
    if (!sortError.isEmpty()) {
        // the tables are in the order of their numbers; the settings say so too
        env.TitelIndexName.clear();
        env.BenutzerIndexName.clear();
        reportStep(QStringLiteral("TBIX"), sortError);
    }

    // 12. settings, school data, lending lists
    try {
        waitText(QStringLiteral("Programmeinstellungen laden"));
        if (OptionsStore) {
            // step 8 made every missing table; when it failed, the settings table is made here
            OptionsStore->TablePreparer = [layoutComplete](FbConnection &db) {
                if (!layoutComplete)
                    SchemaManager(db).createMissing({QStringLiteral("Einstellungen")});
            };
            OptionsStore->Setup([this]() -> FbConnection * { return m_db.get(); });
        }
        // The many single reads of the settings, the school data and the lists share one
        // transaction (each of their own would write the database header to the disk); what
        // the step writes (a list seeded, an old password replaced by its hash) is committed
        // with it, or nothing of it when the step fails.
        FbTransaction loading(*m_db, env.ReadOnly ? FbIsolation::ReadCommittedReadOnly
                                                        : FbIsolation::ReadCommitted);
        if (Hooks.LoadProgDataDB)
            Hooks.LoadProgDataDB();
        waitText(QStringLiteral("Schuldaten laden"));
        if (Hooks.LoadSchuldaten)
            Hooks.LoadSchuldaten();
        waitText(QStringLiteral("Ausleihdaten laden"));
        if (Hooks.LoadAusleihdaten)
            Hooks.LoadAusleihdaten();
        loading.commit();
    } catch (const FbError &e) {
        reportStep(QStringLiteral("DBSU"), e.message());
    } catch (const std::exception &e) {
        reportStep(QStringLiteral("DBSU"), QString::fromLocal8Bit(e.what()));
    }

    // 13. templates
    waitText(QStringLiteral("Musterformulare erstellen"));
    try {
        if (Hooks.InstallFormTemplates)
            Hooks.InstallFormTemplates();
    } catch (...) {
        reportStep(QStringLiteral("MF"), QStringLiteral("Fehler beim Erstellen der Musterformulare"),
                   QStringLiteral("W"));
    }

    // A step asked for the file to be written anew (an old clear-text password): that is done
    // now, and the school is opened again from the new file.
    if (m_rewriteRequested) {
        m_rewriteRequested = false;
        const auto finish = std::exchange(m_rewriteFinish, {});
        if (rewriteFile(finish)) {
            m_reopeningAfterRewrite = true;
            const bool opened = DBOpen();
            m_reopeningAfterRewrite = false;
            return opened;
        }
    }

    // 14.
    Prompts().WaitHide();
    updateStatus();
    if (env.ReadOnly)
        ShowProgramMessage(120);
    else if (!m_db->isRemote())
        showCrashProtectionGap();
    return true;
}

void TdmData::showCrashProtectionGap()
{
    // A local school the program writes without its page journal (another user's file in its
    // place, a folder the user may not make a file in, a full disk): told at each opening, with
    // what to change, not at each booking.
    const FbCrashProtectionGap gap = FbCrashProtectionGapOf(cleanPath(m_db->target()));
    if (gap.isGap())
        Prompts().Message(QStringLiteral("Kein Schutz bei Abstürzen"), gap.text, QStringLiteral("W"), QString(),
                          gap.detail);
}

void TdmData::RequestFileRewrite(std::function<void(FbConnection &db)> finish)
{
    if (m_reopeningAfterRewrite)
        return; // a rewrite that failed is not tried again within the same opening
    m_rewriteRequested = true;
    m_rewriteFinish = std::move(finish);
}

bool TdmData::rewriteFile(const std::function<void(FbConnection &db)> &finish)
{
    if (!ProgEnv || ProgEnv->ReadOnly || !m_db->isConnected() || m_db->isRemote())
        return false;
    try {
        if (m_db->attachmentCount() > 1)
            return false; // another workstation works in the school: another time
    } catch (const FbError &) {
        return false;
    }
    // A school protected by a database password keeps every page of its file encrypted: what
    // the rewrite would purge cannot be read from the file, and the engine's backup and
    // restore would write the school anew in the clear. Only the mark is cleared, once the
    // engine has encrypted every page.
    try {
        const FbCryptState st = FbDatabaseCrypt::state(*m_db);
        if (st.encrypted || st.inProgress) {
            if (st.encrypted && !st.inProgress && finish)
                finish(*m_db);
            return false;
        }
    } catch (const FbError &) {
        return false;
    }
    const QString file = cleanPath(m_db->target());
    const QString dataDir = QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
    waitText(QStringLiteral("Datenbankdatei wird bereinigt"));
    stopEngine();
    ProgEnv->DBOpen = false;
    updateStatus();

    QString error;
    {
        // Held until the new file is in place: no other process opens the old file meanwhile
        // (its changes would be lost with it).
        FbConnection holding(QStringLiteral("QV_Rewrite"), QStringLiteral("DBRewriteHold"));
        try {
            holding.attachLocal(file);
        } catch (const FbError &) {
            return true; // somebody came in meanwhile: the file stays as it is
        }
        try {
            TQVSchoolStaging staging(dataDir);
            if (!staging.isValid())
                throw FbError(FbErrorKind::IoError,
                              QStringLiteral("Im Datenordner kann kein Arbeitsordner angelegt werden."));
            const QString fbk = QDir(staging.path()).filePath(QStringLiteral("bereinigung.fbk"));
            const QString fresh = DatabaseFile(staging.path());
            FbServices().backup(file, fbk);
            FbServices().restore(fbk, fresh);
            QFile::remove(fbk);
            if (finish) {
                FbConnection db(QStringLiteral("QV_Rewrite"), QStringLiteral("DBRewrite"));
                db.attachLocal(fresh);
                finish(db);
                db.detach();
            }
            // the new file keeps what the old one had: its permissions, group and owner
            TakeModeOf(fresh, file);
            // one step: the old file or the new one, never none
            if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()) != 0)
                throw FbError(FbErrorKind::IoError,
                              QStringLiteral("Die Datei %1 kann nicht ersetzt werden.").arg(file));
        } catch (const FbError &e) {
            error = e.kind() == FbErrorKind::DiskFull ? DiskFullText(file) : e.message();
        }
    }
    if (!error.isEmpty())
        Prompts().Message(
            QStringLiteral("Datenbankdatei nicht bereinigt"),
            QStringLiteral("Die Datenbankdatei konnte nicht neu geschrieben werden; sie bleibt "
                           "unverändert, und es wird beim nächsten Öffnen erneut versucht.<br><br>") +
                error.toHtmlEscaped(),
            QStringLiteral("W"), QString());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing and choosing

bool TdmData::DBClose()
{
    TQVBusy busy;
    if (ProgEnv)
        ProgEnv->DBOpen = false;
    bool ok = true;
    for (FbTable *t : {tbTitel, tbBenutzer, tbBestand, tbVerlage, tbLieferanten, tbBestellungen, tbKonto, TBWork}) {
        try {
            if (t->isActive())
                t->close();
        } catch (...) {
            ok = false; // stopEngine closes it without its own closing step
        }
    }
    stopEngine();
    updateStatus();
    return ok;
}

bool TdmData::DBSelect()
{
    if (!ProgEnv || !Hooks.SelectDialog)
        return false;
    Hooks.SelectDialog(ProgEnv->DataDir());
    return DBOpenChoice();
}

bool TdmData::DBOpenChoice()
{
    if (!ProgEnv)
        return false;
    const QString name = DBServerLogin.DBName;
    if (name.isEmpty())
        return false;
    DBClose();
    ProgEnv->Password.clear();
    FbDatabaseCrypt::clearPasswords(); // the previous school's password is forgotten
    ProgEnv->FAFileName = name;
    ProgEnv->FDataBase = name;
    waitText(name + QStringLiteral(" öffnen"));
    DBOpen();
    Prompts().WaitHide();
    return true;
}

void TdmData::DBBackup()
{
    const QString name = ProgEnv ? ProgEnv->FAFileName : QString();
    DBClose();
    if (Hooks.BackupDialog)
        Hooks.BackupDialog(name);
}

// ---------------------------------------------------------------------------------------------
// Engine backup and restore

QString TdmData::EngineBackupFileName(const QString &backupDir, const QString &dataBase,
                                      const QDateTime &when)
{
    return IncludeSlash(backupDir) + QStringLiteral("KOXA_") + dataBase + u'_' +
           FormatDateTime(QStringLiteral("yyyymmdd-hhnn"), when) + QStringLiteral(".bkp");
}

QString TdmData::EngineBackupDescription(const QString &dataBase, const QDateTime &when)
{
    return dataBase + QStringLiteral(" # Datenbanksicherung ") +
           FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), when);
}

namespace {

// Whether the local school is protected by a database password (asked of the open connection,
// else of a short one of its own; a school the engine refuses for its password counts too).
bool isEncryptedSchool(FbConnection &open, const QString &dbFile)
{
    try {
        if (open.isConnected())
            return FbDatabaseCrypt::state(open).encrypted;
        if (!QFileInfo(dbFile).isFile())
            return false;
        FbConnection probe(QStringLiteral("SESSION_PROBE"), QStringLiteral("QV_DataBase"));
        probe.attachLocal(dbFile);
        return FbDatabaseCrypt::state(probe).encrypted;
    } catch (const FbError &e) {
        return FbDatabaseCrypt::isPasswordError(e);
    }
}

} // namespace

bool TdmData::DataBaseBackup()
{
    if (!ProgEnv || ProgEnv->FAFileName.isEmpty())
        return false;
    TQVProg &env = *ProgEnv;
    const QString dir = env.BackupDir().isEmpty() ? IncludeSlash(env.DataDir()) + QStringLiteral("Backup/")
                                                  : IncludeSlash(env.BackupDir());
    const QDateTime now = QDateTime::currentDateTime();
    const QString file = EngineBackupFileName(dir, env.FDataBase, now);
    MakeDir(dir);
    if (!QFileInfo(dir).isDir()) {
        Prompts().Message(
            QStringLiteral("Fehler Datensicherung"),
            QStringLiteral("Datenbanksicherung konnte nicht angelegt werden. Kontrollieren Sie die "
                           "Einstellung ") +
                Q + QStringLiteral("Sicherungsordner") + Q + QStringLiteral(" unter ") + Q +
                QStringLiteral("Datei>Datensicherung>Speichern") + Q +
                QStringLiteral("<br><br><b>Ausgewählter Sicherungsordner:</b><br>") +
                env.BackupDir().toHtmlEscaped(),
            QStringLiteral("I"), QString());
        return false;
    }
    waitText(QStringLiteral("Automatische Datenbanksicherung"));
    if (m_db->isConnected() ? m_db->isRemote() : isNetworkChoice()) {
        // the engine writes a backup on the machine of the database: not here
        Prompts().Box(QStringLiteral("Automatische Datenbanksicherung konnte nicht angelegt werden.\n\n"
                                    "Eine Netzwerkdatenbank wird am Datenbankserver gesichert."));
        return false;
    }
    const QString dbFile = DatabaseFile(DBDir());
    if (isEncryptedSchool(*m_db, dbFile)) {
        // the engine's backup file would hold the school's data in the clear
        Prompts().Box(QStringLiteral("Automatische Datenbanksicherung konnte nicht angelegt werden.\n\n"
                                    "Eine durch ein Datenbankkennwort geschützte Schule wird mit der "
                                    "ZIP-Sicherung gesichert (Datei>Datensicherung>Sichern); die Sicherung "
                                    "bleibt dabei verschlüsselt."));
        return false;
    }
    bool ok = false;
    QString error;
    try {
        if (!QFileInfo(dbFile).isFile())
            throw FbError(FbErrorKind::IoError, QStringLiteral("Die Datenbankdatei fehlt: %1").arg(dbFile));
        QTemporaryDir tmp(RunTempTemplate(QStringLiteral("bkp")));
        if (!tmp.isValid())
            throw FbError(FbErrorKind::IoError, tmp.errorString());
        const QString fbk = tmp.filePath(QLatin1String(TQVEngineBackupFile::DatabaseEntry));
        FbServices().backup(dbFile, fbk);
        TQVEngineBackupInfo info;
        info.description = EngineBackupDescription(env.FDataBase, now);
        info.created = now;
        if (m_db->isConnected()) {
            info.tables = m_db->tables();
        } else {
            for (const kx::schema::TableDef &t : kx::schema::Tables())
                info.tables << t.physicalName;
        }
        info.program = env.PName;
        info.programVersion = env.PVersion;
        info.layoutVersion =
            DBStatus ? DBStatus->VersionText()
                     : QStringLiteral("%1.%2").arg(kx::schema::ExpectedMajor).arg(kx::schema::ExpectedMinor);
        ok = TQVEngineBackupFile::Write(file, fbk, info, dbFile, &error);
    } catch (const FbError &e) {
        Prompts().WaitHide();
        Prompts().Box(QStringLiteral("Fehler beim Anlegen der Datenbanksicherung\n\n") +
                      (e.kind() == FbErrorKind::DiskFull ? FbErrorUserText(e) : e.message()));
        return false;
    }
    Prompts().WaitHide();
    if (!ok) {
        Prompts().Box(QStringLiteral("Automatische Datenbanksicherung konnte nicht angelegt werden.\n\n") +
                     error);
        return false;
    }
    return true;
}

QString TdmData::RestoreTargetName(const QString &description, QString *error)
{
    QString raw = description.section(u'#', 0, 0).trimmed();
    if (raw.isEmpty())
        raw = QStringLiteral("Wiederherstellung");
    const QString name = CleanFileName(raw, false);
    QString problem;
    if (name.isEmpty())
        problem = QStringLiteral("Der Name enthält keine Zeichen, die in einem Ordnernamen erlaubt sind.");
    else
        problem = SchoolNameError(name);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return QString();
    }
    return name;
}

bool TdmData::DataBaseRestore(const QString &ABackupFile)
{
    if (!ProgEnv || !QFileInfo(ABackupFile).isFile())
        return false;
    TQVProg &env = *ProgEnv;
    m_lastRestoreFolder.clear();

    TQVEngineBackupInfo info;
    if (!TQVEngineBackupFile::ReadInfo(ABackupFile, info)) {
        Prompts().Box(QStringLiteral("Die ausgewählte Datensicherung enthält keine verwendbaren Daten"));
        return false;
    }
    QString problem;
    const QString name = RestoreTargetName(info.description, &problem);
    const QString dataDir = IncludeSlash(env.DataDir());
    const QString target = dataDir + name;
    if (name.isEmpty() || !isInside(target, dataDir)) {
        Prompts().Message(QStringLiteral("Wiederherstellen nicht möglich"),
                        QStringLiteral("Die Datensicherung kann nicht wiederhergestellt werden: der Name ") +
                            Q + info.description.section(u'#', 0, 0).trimmed().toHtmlEscaped() + Q +
                            QStringLiteral(" ist als Name einer Schule nicht zulässig.<br><br>") +
                            problem.toHtmlEscaped(),
                        QStringLiteral("W"), QString());
        return false;
    }
    const QString targetFile = DatabaseFile(target);
    if (QFileInfo::exists(targetFile)) {
        const int answer = Prompts().Choice(
            QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?"),
            QStringLiteral("Im Datenordner ist bereits eine Datenbank mit dem Namen<BR><BR><B>") +
                name.toHtmlEscaped() +
                QStringLiteral("</B><BR><BR>vorhanden. Sie wird gelöscht und durch die Version aus der "
                               "Sicherungsdatei ersetzt.<BR><BR>Möchten Sie die Datenbank wiederherstellen?"),
            QStringLiteral("Datenbank wiederherstellen"), QStringLiteral("Abbrechen"));
        if (answer != 1)
            return false;
    }
    // The school that is replaced must not stay open here.
    if (m_db->isConnected() && !m_db->isRemote() && cleanPath(m_db->target()) == cleanPath(targetFile))
        DBClose();

    waitText(QStringLiteral("Wiederherstellung der Datenbank"));
    QString error;
    bool ok = false;
    try {
        if (!MakeDir(dataDir))
            throw FbError(FbErrorKind::IoError, QStringLiteral("Der Datenordner fehlt: %1").arg(dataDir));
        // Restored beside the schools first (hidden by its leading "_"), moved into place only
        // when everything succeeded; left behind by a killed program, the next start removes it.
        RemoveInterruptedSchoolCreations(dataDir);
        const TQVSchoolStaging stagingFolder(dataDir, RestoreStagingPrefix());
        if (!stagingFolder.isValid())
            throw FbError(FbErrorKind::IoError,
                          QStringLiteral("Im Datenordner %1 kann kein Arbeitsordner angelegt werden.").arg(dataDir));
        const QDir staging(stagingFolder.path());
        const QString fbk = staging.filePath(QLatin1String(TQVEngineBackupFile::DatabaseEntry));
        if (!TQVEngineBackupFile::ExtractDatabase(ABackupFile, fbk, &error))
            throw FbError(FbErrorKind::IoError, error);
        const QString restored = staging.filePath(DBFileName());
        FbServices().restore(fbk, restored, false);
        QFile::remove(fbk);

        if (!MakeDir(target))
            throw FbError(FbErrorKind::IoError,
                          QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(target));
        const QString old = staging.filePath(QStringLiteral("vorher.fdb"));
        if (QFileInfo::exists(targetFile)) {
            // nobody may be working in the school that is replaced
            FbConnection probe(QStringLiteral("QV_Restore"), QStringLiteral("DBRestore"));
            try {
                // a protected school tells who uses it only to a connection with its password
                AttachAsking([&] { probe.attachLocal(targetFile); }, name);
            } catch (const FbError &e) {
                if (e.kind() != FbErrorKind::NotADatabase)
                    throw;
            }
            if (probe.isConnected()) {
                const int users = probe.attachmentCount();
                probe.detach();
                if (users > 1)
                    throw FbError(
                        FbErrorKind::ObjectInUse,
                        QStringLiteral("Die Datenbank %1 wird an einem anderen Arbeitsplatz verwendet.")
                            .arg(name));
            }
            // the restored database keeps what the one it replaces had: permissions, group, owner
            TakeModeOf(restored, targetFile);
            if (!QFile::rename(targetFile, old))
                throw FbError(FbErrorKind::IoError,
                              QStringLiteral("Die Datenbank %1 kann nicht ersetzt werden.").arg(name));
        }
        if (!QFile::rename(restored, targetFile)) {
            if (QFileInfo::exists(old))
                QFile::rename(old, targetFile);
            throw FbError(FbErrorKind::IoError,
                          QStringLiteral("Die Datenbank %1 kann nicht ersetzt werden.").arg(name));
        }
        ForgetPasswordChange(targetFile);
        ok = true;
    } catch (const FbError &e) {
        error = e.kind() == FbErrorKind::DiskFull     ? DiskFullText(targetFile)
                : FbDatabaseCrypt::isPasswordError(e) ? FbDatabaseCrypt::passwordErrorText()
                                                      : e.message();
    }
    Prompts().WaitHide();
    if (!ok) {
        Prompts().Box(QStringLiteral("Fehler beim Wiederherstellen der Datenbank\n\n") + error);
        return false;
    }
    m_lastRestoreFolder = target;
    return true;
}

bool TdmData::DBFlushBuffers()
{
    if (!m_db->isConnected() || m_db->isRemote())
        return true; // the server writes its own pages
    QFile f(m_db->target());
    const bool ok = f.open(QIODevice::ReadOnly) && ::fsync(f.handle()) == 0;
    if (!ok)
        reportStep(QStringLiteral("DBFLB"), QStringLiteral("Datenfehler beim Schreiben auf die Festplatte"),
                   QStringLiteral("W"));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Session events

void TdmData::SessionStartup()
{
    if (ProgEnv)
        ProgEnv->DBSessionName = SessionName();
}

void TdmData::DataBaseAfterConnect()
{
    if (ProgEnv)
        ProgEnv->DBDataBaseName = DataBaseName();
}

void TdmData::SessionRemoteTimeout()
{
    Prompts().Message(QStringLiteral("Datenbankfehler: SRTO"),
                    QStringLiteral("Verbindung zum Datenbankserver unterbrochen"), QStringLiteral("W"),
                    QString());
    DBClose();
}

bool TdmData::HandleConnectionLoss(const FbError &error)
{
    if (error.kind() != FbErrorKind::ConnectionLost || !m_db->isConnected())
        return false;
    SessionRemoteTimeout();
    return true;
}

bool TdmData::Reopen()
{
    if (!ProgEnv)
        return false;
    // a failed opening forgets the school's name: kept for the next attempt
    const QString name = ProgEnv->FAFileName;
    const QString dataBase = ProgEnv->FDataBase;
    DBClose();
    ProgEnv->FAFileName = name;
    ProgEnv->FDataBase = dataBase;
    if (DBOpen())
        return true;
    ProgEnv->FAFileName = name;
    ProgEnv->FDataBase = dataBase;
    return false;
}

// ---------------------------------------------------------------------------------------------
// State

TQVDBOpenState TdmData::State() const
{
    TQVDBOpenState s;
    s.open = m_db->isConnected() && tbTitel->isActive() && tbBenutzer->isActive();
    s.network = m_db->isConnected() ? m_db->isRemote() : false;
    s.readOnly = s.open && ProgEnv && ProgEnv->ReadOnly;
    s.name = ProgEnv ? ProgEnv->FAFileName : QString();
    s.folder = s.network ? m_db->target() : DBDir();
    const QString program =
        ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME);
    s.caption = program + QStringLiteral(" - [") + (s.open ? s.name : QStringLiteral("Schule auswählen")) +
                QStringLiteral("]");
    return s;
}

void TdmData::updateStatus()
{
    const TQVDBOpenState s = State();
    if (DBStatus) {
        DBStatus->Open = s.open;
        DBStatus->ReadOnly = s.readOnly;
        DBStatus->Network = s.network;
    }
    emit DBStateChanged();
}

// ---------------------------------------------------------------------------------------------
// School names

bool TdmData::IsHiddenSchoolName(const QString &name)
{
    return IsHiddenSchoolFolder(name);
}

QString TdmData::SchoolNameError(const QString &name)
{
    if (name != name.trimmed() && !name.trimmed().isEmpty())
        return QStringLiteral("Der Name darf nicht mit einem Leerzeichen beginnen oder enden.");
    return SchoolNameCheckText(CheckSchoolName(name));
}
