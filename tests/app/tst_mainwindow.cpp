/*
 * Drives the main window, its menus and its state display through Qt Test. Each test gets a fresh
 * program environment in temporary folders, a FakeData module installed through TQVServices, and a
 * window whose program starter and URL opener only record their calls; cleanup takes these down in
 * reverse order. Table-driven cases check the status computation without a window, compare the
 * kMenu table with the window's actions, map navigation items to commands, and follow the commands
 * that choose, close, back up or reopen a school. Lending, report, document and core-dialog
 * services are swapped in before an action is triggered, and their fields capture what the window
 * handed them.
 */
#include "app/dbstatusview.h"
#include "app/fmain.h"
#include "app/maincommands.h"
#include "app/qvnavbar.h"
#include "domain/qvprog.h"
#include "ui/services/coredialogs.h"
#include "domain/dataservices.h"
#include "ui/services/documentservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/notavailable.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui/services/sharetoolservices.h"
#include "ui/taskprompts.h"

#include "support/dialogscript.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>

#include "support/testsupport.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>

namespace {

// The data module as the window sees it: a state to show, current rows and list contents, and a
// record of what the window asked for. Everything else stays the stub's notice.
class FakeData : public TQVDataModuleStub
{
public:
    // Returned by State(). setState writes it, and DBOpen, DBClose and a successful DBSelect
    // change it, so every change to it follows the window's data calls.
    TQVDBState state;
    TQVDBState selected; // the state a school choice leads to
    // DBSelect's result once selected is open; false leaves state untouched, as a cancelled choice
    // would.
    bool chooses = true;
    // An empty title makes CurrentTitel report id -1 and false, which
    // stockAdditionNeedsACurrentTitle uses to run a command with no current title.
    QString titel = QStringLiteral("Mathematik 5");
    int buchungID = 12;
    // The years, the days per year and the account years are handed back unchanged; a year missing
    // from ausleihtage yields an empty list through QMap::value.
    QStringList ausleihJahre;
    QMap<QString, QStringList> ausleihtage;
    QStringList kontoJahre;
    // What DBAutoBackup reports; closingBackup sets it to the outcome of the backup dialog asked
    // for on closing.
    bool autoBackupResult = true;
    // Names of the logged DB calls in the order they came in; tests compare whole sequences such
    // as {"DBClose", "DBBackup"}, so every logged override appends before doing anything else.
    QStringList calls;

    TQVDBState State() const override { return state; }
    // A choice takes effect only when selected.open is set: with chooses true, state becomes
    // selected and true is returned. With chooses false nothing changes and false is returned.
    bool DBSelect() override
    {
        calls << QStringLiteral("DBSelect");
        if (!selected.open)
            return TQVDataModuleStub::DBSelect(); // the notice of this version
        if (chooses)
            state = selected;
        return chooses;
    }
    // Only the open flag is set, so the name and flags of the previous state survive a close and
    // reopen, as in the account options test.
    bool DBOpen() override
    {
        calls << QStringLiteral("DBOpen");
        state.open = true;
        return true;
    }
    bool DBClose() override
    {
        calls << QStringLiteral("DBClose");
        state.open = false;
        return true;
    }
    bool DBBackup() override
    {
        calls << QStringLiteral("DBBackup");
        // Logged first, then left to the base class, so its result and any dialog come from there.
        return TQVDataModuleStub::DBBackup();
    }
    bool DBAutoBackup() override
    {
        calls << QStringLiteral("DBAutoBackup");
        return autoBackupResult;
    }
    // Either out-pointer may be null and is then skipped. A non-empty title gives id 7 and true;
    // an empty one gives -1 and false.
    bool CurrentTitel(int *id, QString *t) const override
    {
        if (id)
            *id = titel.isEmpty() ? -1 : 7;
        if (t)
            *t = titel;
        return !titel.isEmpty();
    }
    int CurrentBuchungID() const override { return buchungID; }
    QStringList SetAusleihJahre() override { return ausleihJahre; }
    QStringList SetAusleihtage(const QString &jahr) override { return ausleihtage.value(jahr); }
    QStringList SetKontoJahre() override { return kontoJahre; }
    // Set only after a page is open in commandsReloadThePageInView, so the page's choosers show
    // these values only if a command loads the page again.
    QStringList klassen;
    QStringList titelSchulformen;
    QStringList SetKlassen() override { return klassen; }
    QStringList SetTitelSchulformen() override { return titelSchulformen; }
};

// Builds an open state with the given write and network flags and a fixed school name and folder;
// other fields keep their defaults. Window titles and share-tool arguments in the tests repeat
// these strings, so changing them means changing those expectations.
TQVDBState openState(bool readOnly = false, bool network = false)
{
    TQVDBState s;
    s.open = true;
    s.readOnly = readOnly;
    s.network = network;
    s.name = QStringLiteral("Grundschule am See");
    s.folder = QStringLiteral("/daten/Quorvel Software/Grundschule am See/");
    return s;
}

// The desks and the booking window with the dates a user would have left in them.
class FakeLending : public TQVLendingDialogsStub
{
public:
    // Handed to every desk dialog created below; the window reads it back as the lending, return
    // or quick-desk date.
    QDate deskDate;
    // Returned as text by the booking dialog; newBookingSelectsItsYear passes dates like
    // "15.01.2023" or an empty string.
    QString bookingDate;

    // One class serves the three desk interfaces with a single date, and every execute reports
    // success, so the window goes on as if the user confirmed.
    class Desk : public IAusleiheDialog, public IRueckgabeDialog, public ISchnellVorgangDialog
    {
    public:
        explicit Desk(QDate d) : m_date(d) {}
        bool execute(int) override { return true; }
        bool execute() override { return true; }
        QDate lendingDate() const override { return m_date; }
        QDate returnDate() const override { return m_date; }
        QDate date() const override { return m_date; }

    private:
        QDate m_date;
    };
    // The setters ignore what the window passes and execute always succeeds; only bookingDateText
    // carries a value back.
    class Booking : public ILMKontoBuchungDialog
    {
    public:
        explicit Booking(QString d) : m_date(std::move(d)) {}
        void setArt(const QString &) override {}
        void setKategorie(const QString &) override {}
        void setBenutzerNr(const QString &) override {}
        void setPerson(const QString &) override {}
        void setBuchungstext(const QString &) override {}
        void setFocus(Focus) override {}
        void setKlassenText(const QString &) override {}
        bool execute(int, int) override { return true; }
        QString bookingDateText() const override { return m_date; }

    private:
        QString m_date;
    };

    // Each call builds a new dialog and hands ownership to the caller through unique_ptr.
    std::unique_ptr<IAusleiheDialog> CreateAusleihe(QWidget *) override
    {
        return std::make_unique<Desk>(deskDate);
    }
    std::unique_ptr<IRueckgabeDialog> CreateRueckgabe(QWidget *) override
    {
        return std::make_unique<Desk>(deskDate);
    }
    std::unique_ptr<ISchnellVorgangDialog> CreateSchnellAusleihe(QWidget *) override
    {
        return std::make_unique<Desk>(deskDate);
    }
    std::unique_ptr<ILMKontoBuchungDialog> CreateLMKontoBuchung(QWidget *) override
    {
        return std::make_unique<Booking>(bookingDate);
    }
};

// Template pickers that return a chosen file, and a record of what was opened for editing.
class FakeReports : public TQVReportServicesStub
{
public:
    // The path the picker returns as the user's choice.
    QString chosen;
    // Written only by the picker's setRootDir, so it stays empty when the window never sets up a
    // picker; templatesNeedAnExistingFormsFolder relies on that.
    QString rootDir;
    // Every file passed to executeEdit, in order; onlyReportTemplatesOpenInTheDesigner expects
    // either exactly one path or none.
    QStringList edited;

    // Keeps a raw pointer back to its FakeReports. The tests keep the same pointer after moving
    // the object into TQVServices and read it after the trigger.
    class Picker : public IFormularAuswahlDialog
    {
    public:
        explicit Picker(FakeReports *r) : m_r(r) {}
        void setRootDir(const QString &d) override { m_r->rootDir = d; }
        bool Execute(const QString &, const QString &) override { return true; }
        QString fileName() const override { return m_r->chosen; }

    private:
        FakeReports *m_r;
    };
    // Showing a report does nothing; only opening one for editing is recorded.
    class Preview : public IReportPreview
    {
    public:
        explicit Preview(FakeReports *r) : m_r(r) {}
        void execute(const QString &, const QString &, const QString &, TQVReportSource *) override {}
        void executeEdit(const QString &f) override { m_r->edited << f; }

    private:
        FakeReports *m_r;
    };
    std::unique_ptr<IFormularAuswahlDialog> CreateFormularAuswahl(QWidget *) override
    {
        return std::make_unique<Picker>(this);
    }
    std::unique_ptr<IReportPreview> CreatePreview(QWidget *) override
    {
        return std::make_unique<Preview>(this);
    }
};

// Records how the window set up the forms-collection picker and which file and folder it handed to
// the form editor.
class FakeDocuments : public TQVDocumentServicesStub
{
public:
    QString chosen;
    QString directory, extension;
    // Starts true, so reading false afterwards shows that the window switched the letterhead
    // option off.
    bool kopfVisible = true;
    // Set by Editor::execute below.
    QStringList edited; // "file|folder"

    class Picker : public IFormularsammlungDialog
    {
    public:
        explicit Picker(FakeDocuments *d) : m_d(d) {}
        void setDirectory(const QString &v) override { m_d->directory = v; }
        void setFileExtension(const QString &v) override { m_d->extension = v; }
        void setFormularkopfVisible(bool v) override { m_d->kopfVisible = v; }
        bool execute() override { return true; }
        QString fileName() const override { return m_d->chosen; }

    private:
        FakeDocuments *m_d;
    };
    class Editor : public IFormularEditDialog
    {
    public:
        explicit Editor(FakeDocuments *d) : m_d(d) {}
        // Joins file and folder with '|', e.g. "…/Mahnung.tbv|…/Briefe und Drucksachen/", so one
        // string comparison checks both.
        bool execute(const QString &f, const QString &dir) override
        {
            m_d->edited << f + u'|' + dir;
            return true;
        }

    private:
        FakeDocuments *m_d;
    };
    std::unique_ptr<IFormularsammlungDialog> CreateFormularsammlung(QWidget *) override
    {
        return std::make_unique<Picker>(this);
    }
    std::unique_ptr<IFormularEditDialog> CreateFormularEdit(QWidget *) override
    {
        return std::make_unique<Editor>(this);
    }
};

// Options ignores the page and returns optionsResult, false unless a test sets it.
class FakeCoreDialogs : public TQVCoreDialogsStub
{
public:
    bool optionsResult = false;
    bool Options(QWidget *, TQVOptionsPage) override { return optionsResult; }
};

// How each menu command is checked when it is triggered.
enum class Expect
{
    Notice,  // the not-available notice headed by the given text
    Message, // one message headed by the given text (tested on its own below)
    Nothing, // runs without any dialog (tested on its own below where it does more)
    Skip,    // ends the program, writes to the desktop or opens the about box
};

// One row of kMenu. name is the action's object name, caption is compared with QAction::text
// including the '&' mnemonic, admin with the action's "admin" property, and heading is searched in
// the dialog texts.
struct MenuEntry
{
    const char *name;
    const char *caption;
    bool admin;
    Expect expect;
    const char *heading; // of the notice
    // Defaults to ""; QKeySequence of an empty string is empty, so rows without a shortcut assert
    // that the action has none.
    const char *shortcut = "";
};

// Every item of the main menu with its caption, administrator mark and what triggering it shows
// in this version.
const MenuEntry kMenu[] = {
    // Datei
    {"acDBSelect", "Schule &auswählen...", false, Expect::Notice, "Schule auswählen"},
    {"mnuDBClose", "Schule schließen", false, Expect::Nothing, ""},
    {"acBackup", "Daten&sicherung...", false, Expect::Notice, "Datensicherung"},
    {"mnuNetzwerkfreigabe", "Netzwerkfreigabe (Ausleihprogramme verbinden)", true, Expect::Message,
     "Netzwerkfreigabe"},
    {"acPrint", "&Drucken...", false, Expect::Notice, "Drucken"},
    {"acProgEnd", "&Beenden", false, Expect::Skip, ""},
    // Ansicht
    {"mnuViewLernmittel", "Lernmittel", false, Expect::Nothing, ""},
    {"mnuViewSchueler", "Schüler", false, Expect::Nothing, ""},
    {"mnuViewKonto", "Lernmittelkonto", false, Expect::Nothing, ""},
    {"mnuViewAusleihe", "Ausleihe", false, Expect::Nothing, ""},
    // Lernmittel
    {"acDatenblatt", "Titeldaten anzeigen/bearbeiten", false, Expect::Notice, "Titeldaten"},
    {"mnuDeleteTitel", "Lernmittel löschen / ausmustern...", true, Expect::Notice,
     "Lernmittel löschen / ausmustern"},
    {"mnuLMZugang", "Lernmittel Zugang...", false, Expect::Notice, "Lernmittel Zugang"},
    {"mnuLMAusmustern", "Lernmittel Abgang...", false, Expect::Notice, "Lernmittel Abgang"},
    {"mnuLMBedarf", "Lernmittel Bedarfsermittlung...", false, Expect::Notice, "Lernmittel Bedarfsermittlung"},
    {"mnuLMBestellung", "Lernmittel Bestellung...", false, Expect::Notice, "Lernmittel Bestellung"},
    {"mnuBerechnenLMBestand", "Lernmittelbestand für alle Titel neu berechnen", false, Expect::Notice,
     "Lernmittelbestand neu berechnen"},
    {"mnuAusleihentgelteBerechnen", "Leihgebühr für alle Titel neu berechnen", true, Expect::Notice,
     "Leihgebühr neu berechnen"},
    {"mnuSortSystematik", "Systematik", false, Expect::Nothing, ""},
    {"mnuSortTitelNr", "Titel-ID", false, Expect::Nothing, ""},
    {"mnuSortTitel", "Titel", false, Expect::Nothing, ""},
    {"mnuSortVerlag", "Verlag", false, Expect::Nothing, ""},
    {"mnuSortJahrgangstufe", "Jahrgangsstufe", false, Expect::Nothing, ""},
    {"mnuLernmittelSuchen", "Suchen...", false, Expect::Notice, "Lernmittel suchen", "F7"},
    // Schüler
    {"acBenutzer", "Schülerdaten anzeigen/bearbeiten", false, Expect::Notice, "Schülerdaten"},
    {"mnuKlassen", "Klassen/Lerngruppen", false, Expect::Nothing, ""},
    {"mnuVersetzung", "Versetzung/Abgang...", true, Expect::Notice, "Versetzung/Abgang"},
    {"mnuDeleteSchueler", "Schüler löschen...", true, Expect::Notice, "Schüler löschen"},
    {"mnuSchuelerdatenUpdate", "Schülerdaten ändern...", true, Expect::Notice, "Schülerdaten ändern"},
    {"mnuDeleteTeilnahme", "Bei allen Schülern \"Teilnahme an Ausleihe\" entfernen", true, Expect::Notice,
     "Teilnahmemarkierungen löschen"},
    {"mnuMarkAllTeilnahme", "Bei allen Schülern \"Teilnahme an Ausleihe\" ankreuzen", true, Expect::Notice,
     "Teilnahmemarkierungen ankreuzen"},
    {"mnuDelMarkBankeinzug", "Bei allen Schülern Markierung \"Bankeinzug\" entfernen", true, Expect::Notice,
     "Markierungen \"Bankeinzug\" entfernen"},
    {"Kontostndezurcksetzen1", "Alle Schülerkontostände auf \"0\" zurücksetzen", true, Expect::Notice,
     "Schülerkontostände zurücksetzen"},
    {"mnuKontostandBerechnen", "Alle Schülerkontostände neu berechnen", true, Expect::Notice,
     "Schülerkontostände neu berechnen"},
    {"mnuMBezahltDelete", "Bei allen Schülern Markierung \"Bezahlt\" entfernen", true, Expect::Notice,
     "Markierungen \"Bezahlt\" entfernen"},
    {"mnuAlleBankeinzugBezahlt", "Alle Bankeinzugteilnehmer auf \"Bezahlt\" setzen", true, Expect::Notice,
     "Bankeinzugteilnehmer auf \"Bezahlt\" setzen"},
    {"mnuEntgeltzahlung100", "Bei allen Schülern Entgeltzahlung auf 100% setzen", true, Expect::Notice,
     "Entgeltzahlung auf 100% setzen"},
    {"pmnuEntgeltzahlung0", "Bei allen Schülern Entgeltzahlung auf 0% setzen", true, Expect::Notice,
     "Entgeltzahlung auf 0% setzen"},
    {"mnuSchuelerSortID", "SID", false, Expect::Nothing, ""},
    {"mnuSchuelerSortName", "Name", false, Expect::Nothing, ""},
    {"mnuSchuelerSortKlasse", "Klasse", false, Expect::Nothing, ""},
    {"mnuSchuelerSuchen", "Suchen...", false, Expect::Notice, "Schüler suchen", "F7"},
    // Ausleihe
    {"mnuLMPakete", "Lernmittelpakete zusammenstellen", false, Expect::Notice, "Lernmittelpakete"},
    {"mnuLMZuordnung", "Lernmittel Schülern zuordnen...", false, Expect::Notice,
     "Lernmittel Schülern zuordnen"},
    {"mnuLMBedarf2", "Lernmittel Bedarfsermittlung...", false, Expect::Notice,
     "Lernmittel Bedarfsermittlung"},
    {"mnuVorbestellungen", "Vorbestellungen...", false, Expect::Notice, "Vorbestellungen"},
    {"acAusleihe", "Ausleihe...", false, Expect::Notice, "Ausleihe"},
    {"acRueckgabe", "Rückgabe...", false, Expect::Notice, "Rückgabe"},
    {"mnuSchnellAusleihe", "Schnellausleihe...", false, Expect::Notice, "Schnellausleihe"},
    {"mnuSchnellRueckgabe", "Schnellrückgabe...", false, Expect::Notice, "Schnellrückgabe"},
    {"mnuUAusleihen", "Übersicht Ausleihen...", false, Expect::Notice, "Übersicht Ausleihen"},
    {"mnuUErsatzpflicht", "Übersicht Ersatzansprüche...", false, Expect::Notice, "Übersicht Ersatzansprüche"},
    {"mnuVorbestellungenDelete", "Alle Vorbestellungen löschen", true, Expect::Notice,
     "Alle Vorbestellungen löschen"},
    {"mnuDeleteAusleihe", "Alle Ausleihvorgänge löschen", true, Expect::Notice,
     "Alle Ausleihvorgänge löschen"},
    {"mnuOptionsAusleihe", "Einstellungen...", true, Expect::Notice, "Schuldaten und Programmeinstellungen"},
    // Konto
    {"mnuKontoBuchen", "Neue Buchung eingeben...", false, Expect::Notice, "Buchung Lernmittelkonto"},
    {"mnuKontoBuchungsdaten", "Buchungsdaten anzeigen...", false, Expect::Notice, "Buchung Lernmittelkonto"},
    {"mnuKontoDelete", "Buchung löschen", false, Expect::Notice, "Buchung löschen"},
    {"mnuKontoStorno", "Buchung stornieren", false, Expect::Notice, "Buchung stornieren"},
    {"mnuLMKontoBuchungenDel", "Alte Buchungen löschen...", true, Expect::Notice, "Alte Buchungen löschen"},
    {"mnuKontoUebersicht", "Kontoübersicht...", false, Expect::Notice, "Kontoübersicht"},
    {"mnuKontoOptions", "Einstellungen...", true, Expect::Notice, "Schuldaten und Programmeinstellungen"},
    // Schule
    {"mnuSchuelerdatenImport", "Schülerdaten importieren...", true, Expect::Notice,
     "Schülerdaten importieren"},
    {"mnuImportSchuelerTabelle", "Schülerdaten aus Tabelle importieren...", true, Expect::Notice,
     "Schülerdaten aus Tabelle importieren"},
    {"mnuImportSchuelerFotos", "Schülerfotos importieren...", true, Expect::Notice,
     "Schülerfotos importieren"},
    {"mnuExportSchuelerXML", "Schülerdaten in XML-Datei speichern...", false, Expect::Notice,
     "Schülerdaten in XML-Datei speichern"},
    {"mnuExportSchuelerDBF", "Schülerdaten in dBase-Datei speichern...", false, Expect::Notice,
     "Schülerdaten in dBase-Datei speichern"},
    {"pmuExportSchuelerXLS", "Schülerdaten in Excel-Tabelle speichern...", false, Expect::Notice,
     "Schülerdaten in Excel-Tabelle speichern"},
    {"mnuImportTitel", "Titel aus dBase-Datei einlesen...", false, Expect::Notice,
     "Titel aus dBase-Datei einlesen"},
    {"pmnuImportTitelTabelle", "Titel aus Tabelle einlesen...", false, Expect::Notice,
     "Titel aus Tabelle einlesen"},
    {"mnuExportTitel", "Titel in dBase-Datei speichern...", false, Expect::Notice,
     "Titel in dBase-Datei speichern"},
    {"mnuExportTitelXLS", "Titel in Excel-Tabelle speichern...", false, Expect::Notice,
     "Titel in Excel-Tabelle speichern"},
    {"mnuImportBuchungsdaten", "Buchungsdaten aus Onlinebanking einlesen...", false, Expect::Notice,
     "Buchungsdaten aus Onlinebanking einlesen"},
    {"mnuExportBuchungenXLS", "Buchungsdaten in Excel-Tabelle speichern...", false, Expect::Notice,
     "Buchungsdaten in Excel-Tabelle speichern"},
    {"mnuDTAExport", "DTA-Datei mit Lastschriftaufträgen für Bank...", false, Expect::Notice,
     "DTA-Datei mit Lastschriftaufträgen"},
    {"mnuImportSchuelerQVSAustausch", "Schülerdaten aus QVS Austauschdatei einlesen...", true,
     Expect::Notice, "QVS Austauschdatei einlesen"},
    {"mnuExportSchuelerQVSAustausch", "Schülerdaten in QVS Austauschdatei speichern...", false,
     Expect::Notice, "QVS Austauschdatei speichern"},
    {"acVerlage", "Verlage", false, Expect::Notice, "Verlage"},
    {"acLieferanten", "Lieferanten", false, Expect::Notice, "Lieferanten"},
    {"mnuEditDrucksachen", "Briefe und Drucksachen bearbeiten...", false, Expect::Notice, "Formularsammlung"},
    {"mnuEditLeihvertraege", "Leihverträge bearbeiten...", false, Expect::Notice, "Formularsammlung"},
    {"mnuEditFormularKopf", "Briefkopf für Briefe und Drucksachen bearbeiten...", false, Expect::Notice,
     "Briefkopf"},
    {"mnuEditTextbausteine", "Textbausteine bearbeiten...", false, Expect::Notice, "Textbausteine"},
    {"mnuEditSchuelerlisten", "Schülerlisten und Schüleretiketten bearbeiten...", false, Expect::Notice,
     "Formular auswählen"},
    {"mnuEditLernmitteletiketten", "Lernmitteletiketten bearbeiten...", false, Expect::Notice,
     "Formular auswählen"},
    {"mnuEditLernmittellisten", "Lernmittellisten bearbeiten...", false, Expect::Notice,
     "Formular auswählen"},
    {"mnuEditLernmittelbestellschein", "Lernmittelbestellscheine bearbeiten...", false, Expect::Notice,
     "Formular auswählen"},
    {"mnuEditLeihscheine", "Leihscheine bearbeiten...", false, Expect::Notice, "Formular auswählen"},
    {"mnuEditLernmittelrechnungen", "Lernmittelrechnungen / Gebührenbescheid bearbeiten...", false,
     Expect::Notice, "Formular auswählen"},
    {"mnuFormularOrdner", "Formularordner öffnen...", false, Expect::Nothing, ""},
    {"mnuStatistik", "Statistik", false, Expect::Notice, "Statistik"},
    {"acSchuldaten", "&Schuldaten...", true, Expect::Notice, "Schuldaten"},
    {"acProgOptions", "Schuldaten und Programmeinstellungen...", true, Expect::Notice,
     "Schuldaten und Programmeinstellungen"},
    // Hilfe
    {"mnuDektopIcon", "Programmsymbol auf Desktop", false, Expect::Skip, ""},
    {"mnuDownloadAnleitung", "Anleitung zum Programm herunterladen", false, Expect::Nothing, ""},
    {"mnuQVSInternetseite", "Quorvel Software Internetseite", false, Expect::Nothing, ""},
    {"mnuQVSHilfeSeite", "Quorvel Software Hilfe-Seite", false, Expect::Nothing, ""},
    {"mnuFernwartung", "Hilfe per Fernwartung...", false, Expect::Notice, "Hilfe per Fernwartung"},
    {"mnuBilderVeroeffentlichen", "Bilder veröffentlichen...", false, Expect::Notice, "Bilder veröffentlichen"},
    {"mnuUpdates", "Updates...", true, Expect::Notice, "Updates"},
    {"acHelpInfo", "&Info...", false, Expect::Skip, ""},
};

// The lists the state display works on, as the program's description names them.
// Enabled exactly while a database is open.
const QStringList kOpenOnly = {
    "mnuNetzwerkfreigabe", "mnuMainLernmittel", "mnuMainSchueler", "mnuMainAusleihe", "mnuMainKonto",
    "mnuMainAnsicht",      "mnuMainSchule",     "acAusleihe",      "acDatenblatt",    "acPrint"};
// Disabled by a read-only database.
const QStringList kReadOnlyDisabled = {"mnuLMZugang",        "mnuLMAusmustern",     "mnuDatenaustausch",
                                       "mnuVersetzung",      "mnuLMZuordnung",      "mnuMainKonto",
                                       "mnuSchnellAusleihe", "mnuSchnellRueckgabe", "acAusleihe",
                                       "acRueckgabe",        "mnuImportTitel",      "mnuUpdates",
                                       // the other windows and commands that write
                                       "mnuDeleteTitel", "mnuLMBedarf", "mnuLMBedarf2", "mnuLMBestellung",
                                       "pmnuImportTitelTabelle", "mnuDeleteSchueler", "mnuSchuelerdatenUpdate",
                                       "mnuSchuelerdatenImport", "mnuImportSchuelerTabelle",
                                       "mnuImportSchuelerFotos", "mnuImportSchuelerQVSAustausch",
                                       "mnuKontoBuchen", "mnuKontoDelete", "mnuKontoStorno"};
// The bulk commands and the options dialog, disabled for a read-only database as well.
const QStringList kBulkAndOptions = {
    "mnuBerechnenLMBestand",  "mnuAusleihentgelteBerechnen", "mnuDeleteTeilnahme",
    "mnuMarkAllTeilnahme",    "mnuDelMarkBankeinzug",        "Kontostndezurcksetzen1",
    "mnuKontostandBerechnen", "mnuMBezahltDelete",           "mnuAlleBankeinzugBezahlt",
    "mnuEntgeltzahlung100",   "pmnuEntgeltzahlung0",         "mnuVorbestellungenDelete",
    "mnuDeleteAusleihe",      "mnuLMKontoBuchungenDel",      "mnuImportBuchungsdaten",
    "acProgOptions",          "mnuOptionsAusleihe",          "mnuKontoOptions",      "acSchuldaten"};
// Hidden while no database is open; both no-database rows of statusMatrix expect exactly these
// invisible, plus mnuViewKonto when the account is switched off.
const QStringList kHiddenWithoutDB = {"mnuMainAnsicht",  "mnuMainLernmittel",   "mnuMainSchueler",
                                      "mnuMainAusleihe", "mnuMainKonto",        "mnuMainSchule",
                                      "mnuDBClose",      "mnuNetzwerkfreigabe", "acPrint"};
// Panel/item pairs of the navigation bar hidden for a read-only database;
// windowFollowsReadOnlyAndWritable splits each at the slash, e.g. "Ausleihe/Rückgabe" into panel
// "Ausleihe" and item "Rückgabe".
const QStringList kReadOnlyNav = {"Lernmittel/Zugang",  "Lernmittel/Abgang", "Lernmittel/Bedarf",
                                  "Lernmittel/Bestellung", "Konto/Buchung",  "Konto/Übersicht",
                                  "Ausleihe/Ausleihe",  "Ausleihe/Rückgabe"};

// Takes the list by value and removes duplicates before sorting, so comparisons ignore order and
// repeats: kOpenOnly + kReadOnlyDisabled names acAusleihe twice, and sorted keeps it once.
QStringList sorted(QStringList l)
{
    l.removeDuplicates();
    l.sort();
    return l;
}

// Keys mapped to false, sorted. Keys missing from the map count as neither true nor false, so only
// entries the view sets on purpose are compared.
QStringList falseKeys(const QMap<QString, bool> &m)
{
    QStringList keys;
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (!it.value())
            keys << it.key();
    }
    return sorted(keys);
}

// Removes every occurrence of each string of b; minus({"a", "b", "a"}, {"a"}) gives {"b"}.
QStringList minus(QStringList a, const QStringList &b)
{
    for (const QString &s : b)
        a.removeAll(s);
    return a;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the program folder: the share-tool file written in init and the Formulare folder.
    QTemporaryDir m_prog;
    TQVTaskPromptsScope m_prompts; // the program's own prompts, as the application context has them
    // Also published through the global ProgEnv in init; cleanup clears that global before
    // destroying the object.
    std::unique_ptr<TQVProg> m_env;
    std::unique_ptr<TfrmMain> m_win;
    // Points to the FakeData that init moves into TQVServices; tests reach the module through it
    // after the move.
    FakeData *m_data = nullptr;
    // What the window started or opened instead of doing it.
    QList<QStringList> m_started;
    // Every URL the window passed to its UrlOpener.
    QStringList m_urls;

    // Looks the action up by object name and returns null if there is none, which menuActions
    // checks.
    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }
    // Dereferences the findChild result without a check, so the name must belong to a QMenu of the
    // window.
    QAction *menu(const QString &name) const { return m_win->findChild<QMenu *>(name)->menuAction(); }
    // Translates a caption such as "Konto" into the bar's index before opening that panel.
    void openPanel(const QString &caption)
    {
        m_win->NavBar()->setOpenPanel(m_win->NavBar()->panelIndex(caption));
    }
    // The window is told to show the status again after the field changes, so every assertion that
    // follows sees the new state.
    void setState(const TQVDBState &s)
    {
        m_data->state = s;
        m_win->ShowDBStatus();
    }
    // The tool's path inside m_prog; networkShareStartsTheToolForALocalDatabase removes this file
    // to test a start without the tool.
    QString shareToolFile() const { return m_prog.filePath(QStringLiteral("KOXANetzwerkfreigabe")); }
    // An administrator password ("Chef") is set.
    void setAdminPassword() { m_env->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("Chef"))); }

private slots:
    // Runs once before all tests: both temporary folders must exist, and the home folder is
    // pointed at m_home for the whole run.
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid());
        kxtest::redirectHome(m_home.path());
    }

    // Builds everything in order: environment, global ProgEnv, data module, then the window, so
    // all of them are in place before the window exists.
    void init()
    {
        m_env = std::make_unique<TQVProg>(m_prog.filePath(QStringLiteral("kornalis")));
        m_env->GetVersionInfo();
        // A forms folder under m_prog, created here so template commands find it;
        // templatesNeedAnExistingFormsFolder points it at a path that was never created.
        m_env->FTemplateDir = m_prog.path() + QStringLiteral("/Formulare/");
        QDir().mkpath(m_env->FTemplateDir);
        // the network-share tool beside the program (its start is recorded, not run)
        QFile tool(shareToolFile());
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.close();
        // Owner read, write and execute make the empty file count as a program; the starter below
        // only records, so it never runs.
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ProgEnv = m_env.get();
        auto data = std::make_unique<FakeData>();
        m_data = data.get();
        TQVServices::SetData(std::move(data));
        m_win = std::make_unique<TfrmMain>();
        m_started.clear();
        m_urls.clear();
        // Records program and arguments as one list and reports success; tests compare a whole
        // entry, e.g. {tool path, folder, name}.
        m_win->ProgramStarter = [this](const QString &program, const QStringList &args) {
            m_started << (QStringList{program} + args);
            return true;
        };
        m_win->UrlOpener = [this](const QString &url) { m_urls << url; };
        // Shown so that window activation and the F7 key press in f7SearchesThePageInView reach
        // it.
        m_win->show();
        // The first display uses the default, closed state of the new FakeData.
        m_win->ShowDBStatus();
    }

    // The window goes first while the services and the environment it may use still exist; the
    // print menu node is a separate setting that statementItemOpensThePrintMenuOnTheAccountNode
    // changes, so it is cleared to keep it out of the next test.
    void cleanup()
    {
        m_win.reset();
        TQVServices::ResetAll();
        ProgEnv = nullptr;
        m_env.reset();
        SetPrintMenuNode(QString());
    }

    // --- the state display ---

    void statusMatrix_data()
    {
        // Per row: the database flags, then the expected hidden, disabled and hidden navigation
        // keys, each compared as a sorted set.
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("network");
        QTest::addColumn<bool>("kontoAus");
        QTest::addColumn<bool>("vorbestellungenAus");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("hiddenNav"); // items and panels

        // All commands a read-only database disables: the writing commands plus the bulk commands
        // and options.
        const QStringList allWriting = kReadOnlyDisabled + kBulkAndOptions;
        // Without a database the updates and the remote help stay usable.
        const QStringList noneDisabled = minus(kOpenOnly + allWriting, {"mnuUpdates"});
        // Without a database nothing is hidden in the bar (it is hidden as a whole), and all
        // open-only and writing commands except mnuUpdates are disabled.
        QTest::newRow("no database") << false << false << false << false << false << kHiddenWithoutDB
                                     << noneDisabled << QStringList{};
        // The lending settings act even without a database: the account view item is hidden and
        // the pre-orders item and the Konto panel are listed.
        QTest::newRow("no database, account and pre-orders off")
            << false << false << false << true << true << (kHiddenWithoutDB + QStringList{"mnuViewKonto"})
            << noneDisabled << QStringList{"Ausleihe/Vorbestellungen", "Konto"};
        QTest::newRow("writable, local")
            << true << false << false << false << false << QStringList{} << QStringList{} << QStringList{};
        // A network database hides the share item; the other flags are as for a local one.
        QTest::newRow("writable, network")
            << true << false << true << false << false << QStringList{"mnuNetzwerkfreigabe"} << QStringList{}
            << QStringList{};
        // Read-only keeps every menu visible but disables allWriting and hides the desk items of
        // kReadOnlyNav.
        QTest::newRow("read-only, local")
            << true << true << false << false << false << QStringList{} << allWriting << kReadOnlyNav;
        QTest::newRow("read-only, network")
            << true << true << true << false << false << QStringList{"mnuNetzwerkfreigabe"} << allWriting
            << kReadOnlyNav;
        // kontoAus alone hides the account view item and the Konto panel, with nothing disabled.
        QTest::newRow("writable, no lending account")
            << true << false << false << true << false << QStringList{"mnuViewKonto"} << QStringList{}
            << QStringList{"Konto"};
        QTest::newRow("writable, no pre-orders") << true << false << false << false << true << QStringList{}
                                                 << QStringList{} << QStringList{"Ausleihe/Vorbestellungen"};
        // The read-only lists and the lending settings add up without cancelling each other.
        QTest::newRow("read-only, no account, no pre-orders")
            << true << true << false << true << true << QStringList{"mnuViewKonto"} << allWriting
            << (kReadOnlyNav + QStringList{"Ausleihe/Vorbestellungen", "Konto"});
    }
    // Feeds TQVDBStatusView::Compute an input built in place, so no window is involved; the date
    // and name only shape texts and the caption.
    void statusMatrix()
    {
        QFETCH(bool, open);
        QFETCH(bool, readOnly);
        QFETCH(bool, network);
        QFETCH(bool, kontoAus);
        QFETCH(bool, vorbestellungenAus);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, hiddenNav);

        TQVStatusInput in;
        in.db.open = open;
        in.db.readOnly = readOnly;
        in.db.network = network;
        in.db.kontoAus = kontoAus;
        in.db.vorbestellungenAus = vorbestellungenAus;
        in.db.name = QStringLiteral("Realschule");
        in.today = QDate(2024, 3, 5);
        const TQVStatusView v = TQVDBStatusView::Compute(in);

        // Each map is reduced to its false keys and compared with the row's list, so a key missing
        // from a map passes as long as the row does not name it.
        QCOMPARE(falseKeys(v.visible), sorted(hidden));
        QCOMPARE(falseKeys(v.enabled), sorted(disabled));
        // Item keys look like "Ausleihe/Vorbestellungen" and panel keys like "Konto", so both
        // kinds can be checked in one list.
        QStringList nav = falseKeys(v.navItemVisible) + falseKeys(v.navPanelVisible);
        QCOMPARE(sorted(nav), sorted(hiddenNav));
        // The remote help is never disabled; the page menus are the page loaders' business once a
        // database is open.
        QCOMPARE(v.enabled.value(QStringLiteral("mnuFernwartung")), true);
        // Without a database the page menu has an entry in the visible map; with one it has none.
        QCOMPARE(v.visible.contains(QStringLiteral("mnuMainLernmittel")), !open);
        QCOMPARE(v.navBarVisible, open);
        QCOMPARE(v.showStartPage, !open);
        // The school name appears in brackets, and without a database the choose-a-school text
        // takes its place.
        QCOMPARE(v.caption, open ? QStringLiteral("QVS Kornalis - [Realschule]")
                                 : QStringLiteral("QVS Kornalis - [Schule auswählen]"));
    }

    void statusPanels_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("network");
        // Five panel texts per row; the image is compared as the index Compute returns, -1 when no
        // database is open.
        QTest::addColumn<QStringList>("texts"); // "-" keeps the panel's text
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("hint");
        QTest::newRow("none") << false << false << false << QStringList{"", "", "", "", ""} << -1 << "";
        // The date is written day.month.year with a leading blank and no leading zeros, 5 March
        // 2024 giving " 5.3.2024"; panel 4 shows "[L]" for local and "[N]" for network.
        QTest::newRow("local") << true << false << false << QStringList{" 5.3.2024", " ", "-", "", "[L]"} << 4
                               << "Lokale Datenbank";
        QTest::newRow("network") << true << false << true << QStringList{" 5.3.2024", " ", "-", "", "[N]"}
                                 << 5 << "Netzwerkdatenbank";
        // Only the read-only flag fills panel 3; the other panels match the local row.
        QTest::newRow("read-only") << true << true << false
                                   << QStringList{" 5.3.2024", " ", "-", "    Schreibschutz EIN", "[L]"} << 4
                                   << "Lokale Datenbank";
    }
    // Compute from the flags alone; name and indexes stay at their defaults.
    void statusPanels()
    {
        QFETCH(bool, open);
        QFETCH(bool, readOnly);
        QFETCH(bool, network);
        QFETCH(QStringList, texts);
        QFETCH(int, image);
        QFETCH(QString, hint);
        TQVStatusInput in;
        in.db.open = open;
        in.db.readOnly = readOnly;
        in.db.network = network;
        in.today = QDate(2024, 3, 5);
        const TQVStatusView v = TQVDBStatusView::Compute(in);
        // A "-" row value asks for an unset optional; otherwise value_or supplies a text no row
        // uses, so an unset panel fails the comparison with a readable value instead of throwing.
        for (int i = 0; i < 5; ++i) {
            if (texts.at(i) == u"-")
                QVERIFY(!v.statusTexts[i].has_value());
            else
                QCOMPARE(v.statusTexts[i].value_or(QStringLiteral("<unchanged>")), texts.at(i));
        }
        QCOMPARE(v.statusImage, image);
        QCOMPARE(v.statusHint, hint);
    }

    void sortCheckMarks_data()
    {
        QTest::addColumn<QString>("titelIndex");
        QTest::addColumn<QString>("benutzerIndex");
        QTest::addColumn<QStringList>("checked");
        // Empty index names check the primary-key items of both lists.
        QTest::newRow("primary keys") << ""
                                      << "" << QStringList{"mnuSchuelerSortID", "mnuSortTitelNr"};
        QTest::newRow("names") << "ixTitel"
                               << "ixName" << QStringList{"mnuSchuelerSortName", "mnuSortTitel"};
        QTest::newRow("grade and class")
            << "ixJahrgangstufe"
            << "ixKlasse" << QStringList{"mnuSchuelerSortKlasse", "mnuSortJahrgangstufe"};
        QTest::newRow("publisher, systematics") << "ixVerlag"
                                                << "" << QStringList{"mnuSchuelerSortID", "mnuSortVerlag"};
        // "ixAlt" matches no title item and "ixSystematik" no pupil item, so no check mark is set
        // at all.
        QTest::newRow("unknown index checks nothing") << "ixAlt"
                                                      << "ixSystematik" << QStringList{};
    }
    // Collects the keys checked true and compares them as a sorted set, so the view may also list
    // unchecked items with false.
    void sortCheckMarks()
    {
        QFETCH(QString, titelIndex);
        QFETCH(QString, benutzerIndex);
        QFETCH(QStringList, checked);
        TQVStatusInput in;
        in.db.open = true;
        in.titelIndexName = titelIndex;
        in.benutzerIndexName = benutzerIndex;
        const TQVStatusView v = TQVDBStatusView::Compute(in);
        QStringList on;
        for (auto it = v.checked.cbegin(); it != v.checked.cend(); ++it) {
            if (it.value())
                on << it.key();
        }
        QCOMPARE(sorted(on), sorted(checked));
    }

    // Walks one window through closed, writable, read-only, writable, read-only and closed, so
    // each state change is checked against the one before it rather than a fresh window.
    void windowFollowsReadOnlyAndWritable()
    {
        TQVNavBar *bar = m_win->NavBar();
        // init displayed the closed default, so the bar and the school menu start hidden while
        // backup and updates stay enabled.
        QVERIFY(bar->isHidden());
        QVERIFY(!menu(QStringLiteral("mnuMainSchule"))->isVisible());
        QVERIFY(!action(QStringLiteral("mnuDBClose"))->isVisible());
        QVERIFY(action(QStringLiteral("acBackup"))->isEnabled());
        QVERIFY(action(QStringLiteral("mnuUpdates"))->isEnabled());

        setState(openState(false));
        QVERIFY(!bar->isHidden());
        QCOMPARE(m_win->windowTitle(), QStringLiteral("QVS Kornalis - [Grundschule am See]"));
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("StatusPanel4"))->text(), QStringLiteral("[L]"));
        QVERIFY(action(QStringLiteral("mnuNetzwerkfreigabe"))->isVisible());

        // A read-only database after a writable one disables the writing commands and hides the
        // desk items; a writable one afterwards brings everything back.
        setState(openState(true));
        QVERIFY(!action(QStringLiteral("acAusleihe"))->isEnabled());
        // Opening Konto makes its menu the visible one, so the next checks see it shown yet
        // disabled.
        openPanel(QStringLiteral("Konto"));
        QVERIFY(menu(QStringLiteral("mnuMainKonto"))->isVisible());
        QVERIFY(!menu(QStringLiteral("mnuMainKonto"))->isEnabled());
        QVERIFY(!action(QStringLiteral("mnuUpdates"))->isEnabled());
        QVERIFY(!action(QStringLiteral("acProgOptions"))->isEnabled());
        // The remote help stays enabled under read-only while the other writing commands do not.
        QVERIFY(action(QStringLiteral("mnuFernwartung"))->isEnabled());
        QVERIFY(!bar->isItemVisible(QStringLiteral("Ausleihe"), QStringLiteral("Rückgabe")));
        QVERIFY(bar->isItemVisible(QStringLiteral("Konto"), QStringLiteral("Kontoauszug")));
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("StatusPanel3"))->text(),
                 QStringLiteral("    Schreibschutz EIN"));

        setState(openState(false));
        QVERIFY(action(QStringLiteral("acAusleihe"))->isEnabled());
        QVERIFY(menu(QStringLiteral("mnuMainKonto"))->isEnabled());
        QVERIFY(action(QStringLiteral("mnuUpdates"))->isEnabled());
        // Every desk item hidden by read-only returns; QVERIFY2 names the failing pair.
        for (const QString &item : kReadOnlyNav)
            QVERIFY2(bar->isItemVisible(item.section(u'/', 0, 0), item.section(u'/', 1)), qPrintable(item));

        // Closing a read-only database: updates usable again, the rest hidden with the menus.
        setState(openState(true));
        // A default TQVDBState is closed; closing straight after read-only must still re-enable
        // the updates.
        setState(TQVDBState{});
        QVERIFY(action(QStringLiteral("mnuUpdates"))->isEnabled());
        QVERIFY(bar->isHidden());
        // Closing returns the page stack "pgc" to the start page and empties the first status
        // panel.
        QCOMPARE(m_win->findChild<QStackedWidget *>(QStringLiteral("pgc"))->currentWidget()->objectName(),
                 QStringLiteral("tbsStart"));
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(), QString());
    }

    // With both lending settings off the Konto panel and its view item disappear; calling
    // ShowKonto directly still finds its menu enabled. Switching them on again restores the panel
    // and the pre-orders item.
    void lendingSettingsHidePanelAndItems()
    {
        TQVDBState s = openState();
        s.kontoAus = true;
        s.vorbestellungenAus = true;
        setState(s);
        TQVNavBar *bar = m_win->NavBar();
        QVERIFY(!bar->isPanelVisible(QStringLiteral("Konto")));
        QVERIFY(!action(QStringLiteral("mnuViewKonto"))->isVisible());
        m_win->ShowKonto();
        QVERIFY(menu(QStringLiteral("mnuMainKonto"))->isEnabled()); // the menu itself stays
        QVERIFY(!bar->isItemVisible(QStringLiteral("Ausleihe"), QStringLiteral("Vorbestellungen")));
        s.kontoAus = false;
        s.vorbestellungenAus = false;
        setState(s);
        QVERIFY(bar->isPanelVisible(QStringLiteral("Konto")));
        QVERIFY(bar->isItemVisible(QStringLiteral("Ausleihe"), QStringLiteral("Vorbestellungen")));
    }

    // --- menus and commands ---

    void menuActions_data()
    {
        // One row per kMenu entry, named after the object name so a failure names the action.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kMenu)); ++i)
            QTest::newRow(kMenu[i].name) << i;
    }
    // Every entry gets caption, administrator mark and shortcut checked; all but Skip rows are
    // then triggered on an open writable database without an administrator password, unlike
    // adminCommandsNeedThePassword.
    void menuActions()
    {
        QFETCH(int, row);
        const MenuEntry &e = kMenu[row];
        QAction *a = action(QLatin1String(e.name));
        QVERIFY(a);
        QCOMPARE(a->text(), QString::fromUtf8(e.caption));
        QCOMPARE(a->property("admin").toBool(), e.admin);
        QCOMPARE(a->shortcut(), QKeySequence(QLatin1String(e.shortcut)));
        if (e.expect == Expect::Skip)
            return;

        setState(openState());
        // The searches search the page in view.
        if (a->objectName() == u"mnuLernmittelSuchen")
            openPanel(QStringLiteral("Lernmittel"));
        else if (a->objectName() == u"mnuSchuelerSuchen")
            openPanel(QStringLiteral("Schüler"));
        kxtest::DialogScript dialogs;
        // Three scripted OK presses leave room for a notice that follows other dialogs.
        dialogs.press(QStringLiteral("OK")).press(QStringLiteral("OK")).press(QStringLiteral("OK"));
        a->trigger();
        // Dialog texts are joined with a visible separator so a failure message shows each dialog
        // apart.
        const QString all = dialogs.texts().join(QStringLiteral("\n---\n"));
        // Nothing rows must show no dialog; Message rows must show exactly one containing the
        // heading; Notice rows must contain the heading and the not-available text.
        if (e.expect == Expect::Nothing) {
            QVERIFY2(dialogs.count() == 0, qPrintable(all));
            return;
        }
        QVERIFY2(all.contains(QString::fromUtf8(e.heading)), qPrintable(all));
        if (e.expect == Expect::Message) {
            QVERIFY2(dialogs.count() == 1, qPrintable(all));
            return;
        }
        QVERIFY2(all.contains(NotAvailableText()), qPrintable(all));
    }

    // Every named action that is neither a separator nor a submenu must have a kMenu row, so a new
    // command needs one; together with QVERIFY(a) in menuActions the table and the window match
    // both ways.
    void everyActionIsListed()
    {
        QStringList listed;
        for (const MenuEntry &e : kMenu)
            listed << QLatin1String(e.name);
        const auto actions = m_win->findChildren<QAction *>();
        for (QAction *a : actions) {
            if (a->isSeparator() || a->menu() || a->objectName().isEmpty())
                continue;
            QVERIFY2(listed.contains(a->objectName()), qPrintable(a->objectName()));
        }
    }

    // Rows only for entries marked admin.
    void adminCommandsNeedThePassword_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kMenu)); ++i) {
            if (kMenu[i].admin)
                QTest::newRow(kMenu[i].name) << i;
        }
    }
    // Each administrator command is run twice on an open database with the password "Chef" set:
    // once with a wrong answer, once with the right one.
    void adminCommandsNeedThePassword()
    {
        QFETCH(int, row);
        const MenuEntry &e = kMenu[row];
        setState(openState());
        QAction *a = action(QLatin1String(e.name));

        // A wrong password: the refusal and nothing else.
        setAdminPassword();
        {
            kxtest::DialogScript dialogs;
            // "chef" differs from "Chef" only in case, so the refusal expects the password check
            // to respect case. Dialog 0 is the prompt and dialog 1 the refusal.
            dialogs.answer(QStringLiteral("chef")).press(QStringLiteral("OK"));
            a->trigger();
            QCOMPARE(dialogs.count(), 2);
            QVERIFY2(dialogs.text(1).contains(QStringLiteral("Kennwort ungültig")), qPrintable(dialogs.text(1)));
            QVERIFY(m_started.isEmpty());
        }
        // The right one: the command runs.
        {
            kxtest::DialogScript dialogs;
            dialogs.answer(QStringLiteral("Chef")).press(QStringLiteral("OK")).press(QStringLiteral("OK"));
            a->trigger();
            // Among admin rows only mnuNetzwerkfreigabe is a Message row; all others are Notice
            // rows, so the else branch expects the single start of the share tool.
            if (e.expect == Expect::Notice)
                QVERIFY(dialogs.texts().join(u'\n').contains(NotAvailableText()));
            else
                QCOMPARE(m_started.size(), 1); // the network share
        }
    }

    // --- network share ---

    void networkShareCall_data()
    {
        // Per row the program folder, the school folder and name, and the full tool path expected.
        QTest::addColumn<QString>("progDir");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/opt/kornalis/"
                               << "/daten/Realschule/"
                               << "Realschule"
                               << "/opt/kornalis/KOXANetzwerkfreigabe";
        // The program folder has no trailing slash here and the expected path gains one; the plain
        // row already ends in one and gets no second.
        QTest::newRow("blanks stay inside their argument")
            << "/opt/Quorvel Software/Kornalis"
            << "/home/sekretariat/Meine Schule/"
            << "Meine Schule"
            << "/opt/Quorvel Software/Kornalis/KOXANetzwerkfreigabe";
        // Quotes in folder and name come back unchanged, since each is one argument of its own.
        QTest::newRow("quotes are not added") << "/p/"
                                              << "/d/\"x\"/"
                                              << "a\"b"
                                              << "/p/KOXANetzwerkfreigabe";
    }
    // The arguments must be exactly folder then name, in that order.
    void networkShareCall()
    {
        QFETCH(QString, progDir);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, program);
        const TQVProgramCall call = NetworkShareCall(progDir, folder, name);
        QCOMPARE(call.program, program);
        QCOMPARE(call.arguments, (QStringList{folder, name}));
    }

    // The tool serves the school with a server of its own, which needs the school file for
    // itself: the window closes the school, starts the tool and says so. Without the tool the
    // start reports it (the starter) and the school stays open.
    void networkShareStartsTheToolForALocalDatabase_data()
    {
        QTest::addColumn<bool>("toolThere");
        QTest::newRow("the tool beside the program") << true;
        QTest::newRow("no tool") << false;
    }
    // Runs once with the tool file present and once after deleting it; either way the recording
    // starter is called once with tool path, folder and name.
    void networkShareStartsTheToolForALocalDatabase()
    {
        QFETCH(bool, toolThere);
        if (!toolThere)
            QVERIFY(QFile::remove(shareToolFile()));
        setState(openState());
        // Set so the test can see it cleared once the school is closed for the tool.
        m_env->FAFileName = QStringLiteral("/daten/Quorvel Software/Grundschule am See/schule.fdb");
        {
            kxtest::DialogScript dialogs;
            dialogs.press(QStringLiteral("OK"));
            action(QStringLiteral("mnuNetzwerkfreigabe"))->trigger();
            QCOMPARE(m_started.size(), 1);
            QCOMPARE(m_started.at(0), (QStringList{m_env->ProgDir() + QStringLiteral("KOXANetzwerkfreigabe"),
                                                   QStringLiteral("/daten/Quorvel Software/Grundschule am See/"),
                                                   QStringLiteral("Grundschule am See")}));
            // With the tool there is one message holding the heading and NetworkShareClosedText,
            // only DBClose is called, FAFileName is emptied and the share item disappears because
            // no school is open.
            if (toolThere) {
                QCOMPARE(dialogs.count(), 1);
                QVERIFY2(dialogs.lines(0).contains(QStringLiteral("Netzwerkfreigabe")), qPrintable(dialogs.text(0)));
                QVERIFY2(dialogs.text(0).contains(NetworkShareClosedText()), qPrintable(dialogs.text(0)));
                QCOMPARE(m_data->calls, QStringList{QStringLiteral("DBClose")});
                QVERIFY(m_env->FAFileName.isEmpty());
                QVERIFY(!action(QStringLiteral("mnuNetzwerkfreigabe"))->isVisible()); // no school open
            } else {
                QCOMPARE(dialogs.count(), 0);
                QVERIFY(m_data->calls.isEmpty());
                QVERIFY(m_data->state.open);
            }
        }

        // A network database is served already: the item is hidden and does nothing.
        m_started.clear();
        m_data->calls.clear();
        setState(openState(false, true));
        QVERIFY(!action(QStringLiteral("mnuNetzwerkfreigabe"))->isVisible());
        // Triggered although hidden; the test expects neither a start nor a data call.
        action(QStringLiteral("mnuNetzwerkfreigabe"))->trigger();
        QVERIFY(m_started.isEmpty());
        QVERIFY(m_data->calls.isEmpty());
    }

    // --- navigation bar ---

    void navigationTargets_data()
    {
        // Per row the panel, the item, the print menu node the item sets and the command object
        // name it runs.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("command");
        const QString lm = QStringLiteral("Lernmittelbestand");
        const QString sl = QStringLiteral("Schüler - Listen und Etiketten");
        const QString al = QStringLiteral("Ausleihe");
        const QString kt = QStringLiteral("Lernmittelkonto");
        QTest::newRow("Lernmittel/Daten") << "Lernmittel"
                                          << "Daten" << lm << "acDatenblatt";
        QTest::newRow("Lernmittel/Zugang") << "Lernmittel"
                                           << "Zugang" << lm << "mnuLMZugang";
        QTest::newRow("Lernmittel/Abgang") << "Lernmittel"
                                           << "Abgang" << lm << "mnuLMAusmustern";
        QTest::newRow("Lernmittel/Bedarf") << "Lernmittel"
                                           << "Bedarf" << lm << "mnuLMBedarf";
        QTest::newRow("Lernmittel/Bestellung") << "Lernmittel"
                                               << "Bestellung" << lm << "mnuLMBestellung";
        QTest::newRow("Lernmittel/Drucken") << "Lernmittel"
                                            << "Drucken" << lm << "acPrint";
        QTest::newRow("Lernmittel/Suchen") << "Lernmittel"
                                           << "Suchen" << lm << "mnuLernmittelSuchen";
        QTest::newRow("Schüler/Daten") << "Schüler"
                                       << "Daten" << sl << "acBenutzer";
        QTest::newRow("Schüler/Drucken") << "Schüler"
                                         << "Drucken" << sl << "acPrint";
        QTest::newRow("Schüler/Suchen") << "Schüler"
                                        << "Suchen" << sl << "mnuSchuelerSuchen";
        QTest::newRow("Konto/Buchung") << "Konto"
                                       << "Buchung" << kt << "mnuKontoBuchen";
        QTest::newRow("Konto/Übersicht") << "Konto"
                                         << "Übersicht" << kt << "mnuKontoUebersicht";
        QTest::newRow("Konto/Kontoauszug") << "Konto"
                                           << "Kontoauszug" << kt << "acPrint";
        QTest::newRow("Ausleihe/LM-Pakete") << "Ausleihe"
                                            << "LM-Pakete" << al << "mnuLMPakete";
        QTest::newRow("Ausleihe/Vorbestellungen") << "Ausleihe"
                                                  << "Vorbestellungen" << al << "mnuVorbestellungen";
        QTest::newRow("Ausleihe/Ausleihe") << "Ausleihe"
                                           << "Ausleihe" << al << "acAusleihe";
        QTest::newRow("Ausleihe/Rückgabe") << "Ausleihe"
                                           << "Rückgabe" << al << "acRueckgabe";
        QTest::newRow("Ausleihe/Übersicht") << "Ausleihe"
                                            << "Übersicht" << al << "mnuUAusleihen";
        QTest::newRow("Ausleihe/LM-Ersatz") << "Ausleihe"
                                            << "LM-Ersatz" << al << "mnuUErsatzpflicht";
        QTest::newRow("Ausleihe/Drucken") << "Ausleihe"
                                          << "Drucken" << al << "acPrint";
    }
    // NavigationTarget must know every listed pair, the bar must offer the item and its command
    // must exist. The same item with an 'x' appended yields nothing, so unknown items map to no
    // target.
    void navigationTargets()
    {
        QFETCH(QString, panel);
        QFETCH(QString, item);
        QFETCH(QString, node);
        QFETCH(QString, command);
        const auto target = NavigationTarget(panel, item);
        QVERIFY(target);
        QCOMPARE(target->printMenuNode, node);
        QCOMPARE(target->command, command);
        // The bar offers the item, and its command exists.
        QVERIFY(m_win->NavBar()->itemCaptions(panel).contains(item));
        QVERIFY(action(command));
        QVERIFY(!NavigationTarget(panel, item + u'x'));
    }

    // Clicking "Kontoauszug" sets the print menu node to the account branch and runs acPrint,
    // whose single dialog mentions "Drucken"; cleanup clears the node again.
    void statementItemOpensThePrintMenuOnTheAccountNode()
    {
        setState(openState());
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        openPanel(QStringLiteral("Konto"));
        m_win->NavBar()->clickItem(QStringLiteral("Konto"), QStringLiteral("Kontoauszug"));
        QCOMPARE(PrintMenuNode(), QStringLiteral("Lernmittelkonto"));
        QCOMPARE(dialogs.count(), 1);
        QVERIFY(dialogs.text(0).contains(QStringLiteral("Drucken")));
    }

    // The click goes to a disabled account menu; no dialogs are scripted, and none may appear even
    // after queued work has run.
    void navigationRunsOnlyUsableCommands()
    {
        // Read-only: the account menu is disabled, so its booking item does nothing either.
        setState(openState(true));
        kxtest::DialogScript dialogs;
        m_win->NavBar()->clickItem(QStringLiteral("Konto"), QStringLiteral("Buchung"));
        // Lets anything the click deferred run before the dialogs are counted.
        kxtest::RunQueuedWork();
        QCOMPARE(dialogs.count(), 0);
    }

    void panelsShowTheirPageAndMenu_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<QString>("viewItem");
        QTest::newRow("Lernmittel") << "Lernmittel"
                                    << "tbsLernmittel"
                                    << "mnuMainLernmittel"
                                    << "mnuViewLernmittel";
        QTest::newRow("Schüler") << "Schüler"
                                 << "tbsSchueler"
                                 << "mnuMainSchueler"
                                 << "mnuViewSchueler";
        QTest::newRow("Konto") << "Konto"
                               << "tbsKonto"
                               << "mnuMainKonto"
                               << "mnuViewKonto";
        QTest::newRow("Ausleihe") << "Ausleihe"
                                  << "tbsAusleihe"
                                  << "mnuMainAusleihe"
                                  << "mnuViewAusleihe";
    }
    // The view item opens the panel of the same name, switches "pgc" to its page, shows only that
    // page menu and checks only that view item.
    void panelsShowTheirPageAndMenu()
    {
        QFETCH(QString, panel);
        QFETCH(QString, page);
        QFETCH(QString, menuName);
        QFETCH(QString, viewItem);
        setState(openState());
        // Through the view menu, whose tag names the panel.
        action(viewItem)->trigger();
        QCOMPARE(m_win->NavBar()->panelCaption(m_win->NavBar()->openPanel()), panel);
        QCOMPARE(m_win->findChild<QStackedWidget *>(QStringLiteral("pgc"))->currentWidget()->objectName(),
                 page);
        for (const QString &m :
             QStringList{"mnuMainLernmittel", "mnuMainSchueler", "mnuMainKonto", "mnuMainAusleihe"})
            QCOMPARE(menu(m)->isVisible(), m == menuName);
        for (const QString &v :
             QStringList{"mnuViewLernmittel", "mnuViewSchueler", "mnuViewKonto", "mnuViewAusleihe"})
            QCOMPARE(action(v)->isChecked(), v == viewItem);
    }

    void f7SearchesThePageInView_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("heading");
        QTest::newRow("titles") << "Lernmittel"
                                << "Lernmittel suchen";
        QTest::newRow("pupils") << "Schüler"
                                << "Schüler suchen";
    }
    // The window is activated and awaited because F7 is a shortcut of the window; QTRY_COMPARE
    // polls until the search dialog shows.
    void f7SearchesThePageInView()
    {
        QFETCH(QString, panel);
        QFETCH(QString, heading);
        setState(openState());
        openPanel(panel);
        m_win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win.get()));
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        QTest::keyClick(m_win.get(), Qt::Key_F7);
        QTRY_COMPARE(dialogs.count(), 1);
        QVERIFY(dialogs.text(0).contains(heading));
    }

    // A command that may have changed data leaves the page in view loaded anew: its choosers
    // show what the data module lists now.
    void commandsReloadThePageInView_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QStringList>("expected");
        const QStringList schulformen{"<alle>", "GY", "RS"};
        const QStringList klassen{"<alle>", "<AB>", "5a", "6b"};
        QTest::newRow("title data sheet") << "Lernmittel"
                                          << "acDatenblatt"
                                          << "cbTitelSchulform" << schulformen;
        QTest::newRow("need") << "Lernmittel"
                              << "mnuLMBedarf"
                              << "cbTitelSchulform" << schulformen;
        QTest::newRow("title import") << "Lernmittel"
                                      << "pmnuImportTitelTabelle"
                                      << "cbTitelSchulform" << schulformen;
        QTest::newRow("pupil form") << "Schüler"
                                    << "acBenutzer"
                                    << "cbBenutzerKlasse" << klassen;
        QTest::newRow("participation of all") << "Schüler"
                                              << "mnuMarkAllTeilnahme"
                                              << "cbBenutzerKlasse" << klassen;
        QTest::newRow("balances") << "Schüler"
                                  << "mnuKontostandBerechnen"
                                  << "cbBenutzerKlasse" << klassen;
    }
    // The chooser lists are set after the panel is open, so the expected values appear only if the
    // command loads the page again; the page's own entries such as "<alle>" come first. The open
    // panel must not change.
    void commandsReloadThePageInView()
    {
        QFETCH(QString, panel);
        QFETCH(QString, command);
        QFETCH(QString, chooser);
        QFETCH(QStringList, expected);
        setState(openState());
        openPanel(panel);
        m_data->titelSchulformen = {QStringLiteral("GY"), QStringLiteral("RS")};
        m_data->klassen = {QStringLiteral("5a"), QStringLiteral("6b")};
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK")).press(QStringLiteral("OK"));
        action(command)->trigger();
        auto *box = m_win->findChild<QComboBox *>(chooser);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, expected);
        QCOMPARE(m_win->NavBar()->panelCaption(m_win->NavBar()->openPanel()), panel);
    }

    // --- choosing, closing and backing up ---

    void choosingASchoolOpensTheTitles()
    {
        // With selected open, DBSelect switches to the school, and the window is expected to show
        // its name and open the Lernmittel panel.
        m_data->selected = openState();
        m_win->findChild<QAction *>(QStringLiteral("acDBSelect"))->trigger();
        QCOMPARE(m_win->windowTitle(), QStringLiteral("QVS Kornalis - [Grundschule am See]"));
        QCOMPARE(m_win->NavBar()->panelCaption(m_win->NavBar()->openPanel()), QStringLiteral("Lernmittel"));
        QVERIFY(menu(QStringLiteral("mnuMainLernmittel"))->isVisible());
        QVERIFY(!m_win->NavBar()->isHidden());

        // Closing the school shows the start page again.
        m_env->FAFileName = QStringLiteral("Grundschule am See");
        // Closing empties FAFileName and brings back the choose-a-school caption and the hidden
        // page menus.
        action(QStringLiteral("mnuDBClose"))->trigger();
        QCOMPARE(m_env->FAFileName, QString());
        QCOMPARE(m_win->windowTitle(), QStringLiteral("QVS Kornalis - [Schule auswählen]"));
        QVERIFY(!menu(QStringLiteral("mnuMainLernmittel"))->isVisible());
    }

    // A local database is closed before the backup, in that order, and the school stays closed:
    // FAFileName is emptied and the caption resets. The one dialog is the one the scripted OK
    // press answers.
    void backupOfALocalDatabaseClosesIt()
    {
        setState(openState());
        m_env->FAFileName = QStringLiteral("Grundschule am See");
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        action(QStringLiteral("acBackup"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(m_data->calls, (QStringList{"DBClose", "DBBackup"}));
        QCOMPARE(m_env->FAFileName, QString());
        QCOMPARE(m_win->windowTitle(), QStringLiteral("QVS Kornalis - [Schule auswählen]"));
    }

    // On a network database the backup is refused with a message only; no DB call is made.
    void backupOfANetworkDatabaseIsRefused()
    {
        setState(openState(false, true));
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        action(QStringLiteral("acBackup"))->trigger();
        QCOMPARE(dialogs.count(), 1);
        QVERIFY(dialogs.text(0).contains(QStringLiteral("Datensicherung")));
        QVERIFY(
            dialogs.text(0).contains(QStringLiteral("Sie arbeiten zur Zeit mit einer Netzwerkdatenbank.")));
        QVERIFY(m_data->calls.isEmpty());
    }

    void accountOptionsReopenTheDatabaseOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("calls");
        // A confirmed options dialog closes and reopens the database in that order; a cancelled
        // one touches nothing.
        QTest::newRow("OK") << true << QStringList{"DBClose", "DBOpen"};
        QTest::newRow("cancelled") << false << QStringList{};
    }
    // mnuKontoOptions reopens only when Options returns true; mnuOptionsAusleihe never reopens,
    // whatever Options returns.
    void accountOptionsReopenTheDatabaseOnlyWhenConfirmed()
    {
        QFETCH(bool, confirmed);
        QFETCH(QStringList, calls);
        auto options = std::make_unique<FakeCoreDialogs>();
        options->optionsResult = confirmed;
        TQVServices::SetCoreDialogs(std::move(options));
        setState(openState());
        action(QStringLiteral("mnuKontoOptions"))->trigger();
        QCOMPARE(m_data->calls, calls);
        // The lending settings do not reopen anything.
        m_data->calls.clear();
        action(QStringLiteral("mnuOptionsAusleihe"))->trigger();
        QVERIFY(m_data->calls.isEmpty());
    }

    void closingBackup_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<bool>("autoBackup");
        QTest::addColumn<bool>("dialogResult");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closes");
        // Columns: network, automatic backup setting, the backup dialog's result, whether the
        // backup is asked for, and whether the window may close.
        QTest::newRow("local, backup chosen") << false << true << true << true << true;
        QTest::newRow("local, dialog left") << false << true << false << true << false;
        QTest::newRow("local, automatic backup off") << false << false << false << false << true;
        QTest::newRow("network") << true << true << false << false << true;
    }
    // FormCloseQuery is called directly. Only a local database with automatic backup on asks;
    // leaving that dialog (false) keeps the window open and the database unclosed. E.g. "local,
    // dialog left": autoBackup true, DBAutoBackup false, so the result is false and no DBClose is
    // logged.
    void closingBackup()
    {
        QFETCH(bool, network);
        QFETCH(bool, autoBackup);
        QFETCH(bool, dialogResult);
        QFETCH(bool, asked);
        QFETCH(bool, closes);
        setState(openState(false, network));
        m_env->AutoBackup = autoBackup;
        m_data->autoBackupResult = dialogResult;
        QCOMPARE(m_win->FormCloseQuery(), closes);
        QCOMPARE(m_data->calls.contains(QStringLiteral("DBAutoBackup")), asked);
        QCOMPARE(m_data->calls.contains(QStringLiteral("DBClose")), closes);
    }

    // --- the lending log after the desks, the account year after a booking ---

    void lendingLogFollowsTheDesk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("kindBefore");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("kind");
        // Per row the desk command, its date, the log's kind before, and the year, day and kind
        // expected after; kind true means lendings.
        QTest::newRow("lending desk") << "acAusleihe" << QDate(2024, 9, 3) << false << "2024"
                                      << "03.09." << true;
        QTest::newRow("return desk") << "acRueckgabe" << QDate(2024, 9, 2) << true << "2024"
                                     << "02.09." << false;
        // A quick lending selects the day but leaves the kind at returns.
        QTest::newRow("quick lending keeps the kind")
            << "mnuSchnellAusleihe" << QDate(2024, 9, 3) << false << "2024"
            << "03.09." << false;
        // 4 September is not among the 2024 days, so the year stays 2024 and no day is selected.
        QTest::newRow("a day without entries selects none")
            << "acAusleihe" << QDate(2024, 9, 4) << true << "2024"
            << "" << true;
        // 2025 is not among the years, so neither year nor day is selected.
        QTest::newRow("a year without entries selects none")
            << "acAusleihe" << QDate(2025, 1, 7) << true << ""
            << "" << true;
    }
    // Rows starting at the lendings skip the return step: the page opens on the lendings, as the
    // comparison before the command shows.
    void lendingLogFollowsTheDesk()
    {
        QFETCH(QString, command);
        QFETCH(QDate, date);
        QFETCH(bool, kindBefore);
        QFETCH(QString, year);
        QFETCH(QString, day);
        QFETCH(bool, kind);
        auto lending = std::make_unique<FakeLending>();
        lending->deskDate = date;
        TQVServices::SetLending(std::move(lending));
        m_data->ausleihJahre = {"2024", "2023"};
        m_data->ausleihtage = {{"2024", {"03.09.", "02.09."}}, {"2023", {"01.09."}}};
        setState(openState());
        openPanel(QStringLiteral("Ausleihe"));
        // Runs a return desk on 1 September 2023 so the log shows returns, then installs a lending
        // service with the row's date for the command under test.
        if (!kindBefore) {
            // The kind before the command: the returns.
            auto returns = std::make_unique<FakeLending>();
            returns->deskDate = QDate(2023, 9, 1);
            TQVServices::SetLending(std::move(returns));
            action(QStringLiteral("acRueckgabe"))->trigger();
            auto again = std::make_unique<FakeLending>();
            again->deskDate = date;
            TQVServices::SetLending(std::move(again));
        }
        QCOMPARE(m_win->AusleiheAuswahl().ausleihen, kindBefore);
        action(command)->trigger();
        const TQVAusleiheAuswahl &a = m_win->AusleiheAuswahl();
        // The year list comes from SetAusleihJahre; the day and kind follow the desk's date and
        // type.
        QCOMPARE(a.jahre, (QStringList{"2024", "2023"}));
        QCOMPARE(a.jahr, year);
        QCOMPARE(a.tag, day);
        QCOMPARE(a.ausleihen, kind);
        QCOMPARE(m_win->findChild<QStackedWidget *>(QStringLiteral("pgc"))->currentWidget()->objectName(),
                 QStringLiteral("tbsAusleihe"));
    }

    // A desk of this version that is not available yet shows its notice and ran nothing: the
    // lending log keeps its day and kind.
    void lendingLogStaysAfterADeskThatDidNotRun_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("lending desk") << "acAusleihe";
        QTest::newRow("return desk") << "acRueckgabe";
        QTest::newRow("quick lending") << "mnuSchnellAusleihe";
        QTest::newRow("quick return") << "mnuSchnellRueckgabe";
    }
    // A first return desk on 1 September 2023 sets the log to that day and to returns; the base
    // lending service then shows the not-available notice, and the log's year, day and kind must
    // stay as they were, with the lending page still in view.
    void lendingLogStaysAfterADeskThatDidNotRun()
    {
        QFETCH(QString, command);
        m_data->ausleihJahre = {"2024", "2023"};
        m_data->ausleihtage = {{"2024", {"03.09.", "02.09."}}, {"2023", {"01.09."}}};
        setState(openState());
        openPanel(QStringLiteral("Ausleihe"));
        // the page shows the returns of a day of the year before
        auto lending = std::make_unique<FakeLending>();
        lending->deskDate = QDate(2023, 9, 1);
        TQVServices::SetLending(std::move(lending));
        action(QStringLiteral("acRueckgabe"))->trigger();
        const TQVAusleiheAuswahl before = m_win->AusleiheAuswahl();
        QCOMPARE(before.tag, QStringLiteral("01.09."));

        TQVServices::SetLending(std::make_unique<TQVLendingDialogsStub>());
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        action(command)->trigger();
        QCOMPARE(dialogs.count(), 1);
        QVERIFY2(dialogs.text(0).contains(NotAvailableText()), qPrintable(dialogs.text(0)));
        const TQVAusleiheAuswahl &after = m_win->AusleiheAuswahl();
        QCOMPARE(after.jahr, before.jahr);
        QCOMPARE(after.tag, before.tag);
        QCOMPARE(after.ausleihen, before.ausleihen);
        QCOMPARE(m_win->findChild<QStackedWidget *>(QStringLiteral("pgc"))->currentWidget()->objectName(),
                 QStringLiteral("tbsAusleihe"));
    }

    // Day as dd.MM. with leading zeros and a trailing dot, year with four digits: 5 January 2024
    // gives "05.01." and "2024".
    void lendingLogDay()
    {
        const TQVLendingLogDay d = LendingLogDay(QDate(2024, 1, 5));
        QCOMPARE(d.day, QStringLiteral("05.01."));
        QCOMPARE(d.year, QStringLiteral("2024"));
    }

    void newBookingSelectsItsYear_data()
    {
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("year");
        QTest::newRow("a year with bookings") << "15.01.2023"
                                              << "2023";
        QTest::newRow("a year without bookings") << "15.01.2019"
                                                 << "";
        QTest::newRow("no date") << ""
                                 << "";
    }
    // The booking's date text is read as dd.MM.yyyy and its year selected only if listed:
    // "15.01.2023" gives "2023", "15.01.2019" gives "" because 2019 is not in kontoJahre, and an
    // empty text gives "". The year list gains "<Auswählen>" in front.
    void newBookingSelectsItsYear()
    {
        QFETCH(QString, dateText);
        QFETCH(QString, year);
        auto lending = std::make_unique<FakeLending>();
        lending->bookingDate = dateText;
        TQVServices::SetLending(std::move(lending));
        m_data->kontoJahre = {"2024", "2023"};
        setState(openState());
        action(QStringLiteral("mnuKontoBuchen"))->trigger();
        QCOMPARE(m_win->KontoJahre(), (QStringList{"<Auswählen>", "2024", "2023"}));
        QCOMPARE(m_win->KontoJahr(), year);
    }

    // With no current title the addition shows no dialog at all, even after queued work has run.
    void stockAdditionNeedsACurrentTitle()
    {
        m_data->titel.clear();
        setState(openState());
        kxtest::DialogScript dialogs;
        action(QStringLiteral("mnuLMZugang"))->trigger();
        kxtest::RunQueuedWork();
        QCOMPARE(dialogs.count(), 0);
    }

    // --- templates, letters, folders and web pages ---

    void templateFolders_data()
    {
        // Per row the command, the template subfolder it maps to, and whether a hint is shown
        // first.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("info");
        QTest::newRow("pupil lists") << "mnuEditSchuelerlisten"
                                     << "Schueler" << false;
        QTest::newRow("copy labels") << "mnuEditLernmitteletiketten"
                                     << "Lernmittel" << false;
        QTest::newRow("order forms") << "mnuEditLernmittelbestellschein"
                                     << "Lernmittelbestellung" << false;
        QTest::newRow("loan slips") << "mnuEditLeihscheine"
                                    << "Leihscheine" << true;
        QTest::newRow("title lists") << "mnuEditLernmittellisten"
                                     << "Lernmittellisten" << false;
        QTest::newRow("invoices") << "mnuEditLernmittelrechnungen"
                                  << "Lernmittelrechnungen" << true;
        // A letters command is no template command: it maps to "" and the window part is skipped.
        QTest::newRow("not a template command") << "mnuEditDrucksachen"
                                                << "" << false;
    }
    // Checks the two mapping functions, then the window: e.g. mnuEditLeihscheine maps to
    // "Leihscheine", shows one hint dialog, and the picker's root becomes TemplateDir() +
    // "Leihscheine/".
    void templateFolders()
    {
        QFETCH(QString, command);
        QFETCH(QString, folder);
        QFETCH(bool, info);
        QCOMPARE(TemplateFolderForCommand(command), folder);
        QCOMPARE(TemplateFolderNeedsInfo(folder), info);
        if (folder.isEmpty())
            return;

        // The window: the hint first where it belongs, then the picker below the forms folder.
        auto reports = std::make_unique<FakeReports>();
        FakeReports *r = reports.get();
        TQVServices::SetReports(std::move(reports));
        setState(openState());
        kxtest::DialogScript dialogs;
        dialogs.press(QStringLiteral("OK"));
        action(command)->trigger();
        QCOMPARE(dialogs.count(), info ? 1 : 0);
        if (info) {
            QVERIFY(dialogs.text(0).contains(QStringLiteral("Formulare bearbeiten")));
            QVERIFY(dialogs.text(0).contains(QStringLiteral("Bei diesen Formularen gibt es nur begrenzte")));
        }
        QCOMPARE(r->rootDir, m_env->TemplateDir() + folder + u'/');
    }

    void onlyReportTemplatesOpenInTheDesigner_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("edited");
        QTest::newRow("report template") << "Klassenliste.fr3" << true;
        QTest::newRow("upper-case extension") << "KLASSENLISTE.FR3" << true;
        QTest::newRow("letter") << "Brief.tbv" << false;
        QTest::newRow("missing file") << "" << false;
    }
    // Only an existing file ending in .fr3, in any case, reaches executeEdit; a .tbv file does
    // not, nor does "fehlt.fr3", whose path is chosen but never written.
    void onlyReportTemplatesOpenInTheDesigner()
    {
        QFETCH(QString, file);
        QFETCH(bool, edited);
        const QString dir = m_env->TemplateDir() + QStringLiteral("Schueler/");
        QDir().mkpath(dir);
        QString path = dir + (file.isEmpty() ? QStringLiteral("fehlt.fr3") : file);
        if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto reports = std::make_unique<FakeReports>();
        FakeReports *r = reports.get();
        r->chosen = path;
        TQVServices::SetReports(std::move(reports));
        setState(openState());
        action(QStringLiteral("mnuEditSchuelerlisten"))->trigger();
        QCOMPARE(r->edited, edited ? QStringList{path} : QStringList{});
    }

    // The forms folder points at a path that was never created, so the picker must not be set up
    // and rootDir stays empty.
    void templatesNeedAnExistingFormsFolder()
    {
        m_env->FTemplateDir = m_prog.path() + QStringLiteral("/fehlt/");
        auto reports = std::make_unique<FakeReports>();
        FakeReports *r = reports.get();
        TQVServices::SetReports(std::move(reports));
        setState(openState());
        action(QStringLiteral("mnuEditLernmittellisten"))->trigger();
        QCOMPARE(r->rootDir, QString()); // the picker was not opened
    }

    void lettersOpenTheFormEditor_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("folder");
        QTest::newRow("letters") << "mnuEditDrucksachen"
                                 << "Briefe und Drucksachen/";
        QTest::newRow("loan contracts") << "mnuEditLeihvertraege"
                                        << "Leihverträge/";
    }
    // The picker gets the subfolder, the extension "tbv" without a dot and the letterhead option
    // switched off; the editor then gets the chosen file with that folder.
    void lettersOpenTheFormEditor()
    {
        QFETCH(QString, command);
        QFETCH(QString, folder);
        const QString dir = m_env->TemplateDir() + folder;
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("Mahnung.tbv");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto documents = std::make_unique<FakeDocuments>();
        FakeDocuments *d = documents.get();
        d->chosen = file;
        TQVServices::SetDocuments(std::move(documents));
        setState(openState());
        action(command)->trigger();
        QCOMPARE(d->directory, dir);
        QCOMPARE(d->extension, QStringLiteral("tbv"));
        QCOMPARE(d->kopfVisible, false);
        QCOMPARE(d->edited, QStringList{file + u'|' + dir});
    }

    void formsFolderAndWebPages_data()
    {
        QTest::addColumn<QString>("command");
        // The forms folder is opened through the program starter, the web pages through the URL
        // opener.
        QTest::addColumn<QString>("url"); // empty: the forms folder is opened
        QTest::newRow("forms folder") << "mnuFormularOrdner"
                                      << "";
        QTest::newRow("manual") << "mnuDownloadAnleitung" << ManualUrl();
        QTest::newRow("web site") << "mnuQVSInternetseite" << WebSiteUrl();
        QTest::newRow("help site") << "mnuQVSHilfeSeite" << HelpSiteUrl();
    }
    void formsFolderAndWebPages()
    {
        QFETCH(QString, command);
        QFETCH(QString, url);
        action(command)->trigger();
        if (url.isEmpty()) {
            QCOMPARE(m_started, (QList<QStringList>{{m_env->TemplateDir()}}));
            QVERIFY(m_urls.isEmpty());
        } else {
            QCOMPARE(m_urls, QStringList{url});
            QVERIFY(url.startsWith(QStringLiteral("https://")));
        }
    }

    // Only the end of the manual's address is fixed.
    void manualPath() { QVERIFY(ManualUrl().endsWith(QStringLiteral("/anleitungen/Kornalis.pdf"))); }
};

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
