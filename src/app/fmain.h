#pragma once
// The main window: the hub from which every function is reached. Menus and actions (fmain.ui),
// the navigation bar IBar, the page control `pgc` with the start page and the four data pages,
// the status bar, the state display ShowDBStatus and the commands with their administrator gates
// and refreshes. Windows and routines of other parts are reached through TQVServices.

#include <QtCore/QDate>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TfrmMain;
}
class QComboBox;
class QLabel;
class QMenu;
class QTableView;
class TQVGridModel;
class TQVNavBar;
struct TQVStatusView;
struct TQVTitelAuswahl;
namespace kx::db {
class FbTable;
}

// The lending log's choice of day: the choosers' items and selection and the kind of entries.
struct TQVAusleiheAuswahl
{
    QStringList jahre;     // items of the year chooser
    QString jahr;          // selected year, empty: none
    QStringList tage;      // items of the day chooser ("dd.mm.")
    QString tag;           // selected day, empty: none
    bool ausleihen = true; // kind: lendings ("A"), else returns ("R")
};

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Creation steps that may end the program: placement and program settings, the program
    // password (asked a second time when set), the start page. False: the password was refused
    // and the program must end without showing the window.
    bool FormCreate();

    // Shows the state of the school database in caption, menus, navigation bar and status bar.
    void ShowDBStatus();

    // The closing rules: closing backup, "Programm wird beendet", saving settings and placement.
    // False keeps the program running.
    bool FormCloseQuery();

    // --- pages ---
    void ShowLernmittel();
    void ShowSchueler();
    // balance: false keeps the balance shown (another year of the same page: it is the
    // account's balance today, whatever year is listed).
    void ShowKonto(bool balance = true);
    void ShowAusleihen();
    // The search of the page in view, and the two searches (also used by the pupil form and the
    // title data sheet with themselves as owner).
    void SuchenAktuell();
    void SuchenSchueler(QWidget *owner);
    void SuchenLernmittel(QWidget *owner);
    // The filters of the titles and pupils pages (school form "<alle>" or empty: all; grade
    // above 0; class "<alle>": all but the leavers, "<AB>": the leavers, empty: all).
    // keysRead: the table was read with its filter just now (the opening), nothing is read again
    // while the filter stays the same.
    void SetTitelFilter(const QString &schulform, int stufe, bool keysRead = false);
    void SetSchuelerFilter(const QString &schulform, int stufe, bool nurTeilnehmer, const QString &klasse,
                           bool keysRead = false);
    // Runs the loader of the page in view again (after a command changed data).
    void ReloadPage();
    // The day the lending log shows.
    QDate AusleiheDatum() const;

    TQVNavBar *NavBar() const { return m_navBar; }
    const TQVAusleiheAuswahl &AusleiheAuswahl() const { return m_ausleihe; }
    const QStringList &KontoJahre() const { return m_kontoJahre; }
    QString KontoJahr() const { return m_kontoJahr; }
    // Text of the label of the pupils page's school-form filter.
    QString SchulformFilterCaption() const { return m_schulformFilterCaption; }

    // How the window starts other programs and opens web pages; replaceable (tests).
    std::function<bool(const QString &program, const QStringList &arguments)> ProgramStarter;
    std::function<void(const QString &url)> UrlOpener;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateNavBar();
    void CreatePages();
    void SetupGrid(QTableView *view, TQVGridModel *model);
    void ApplyColumnWidths(QTableView *view);
    void FillChooser(QComboBox *box, const QStringList &items, const QString &selected);
    TQVTitelAuswahl TitelAuswahl() const;
    void ShowCount();
    // The choosers of the two pages: the lists with "<alle>" first (and "<AB>" for the
    // classes), the remembered choice chosen; empty lists: only "<alle>" and that choice.
    void FillTitelChoosers(const QStringList &schulformen, const QStringList &stufen);
    void FillSchuelerChoosers(const QStringList &schulformen, const QStringList &stufen,
                              const QStringList &klassen);
    // The remembered filters as a newly chosen school starts them.
    void ResetPageChoices();
    // The opening's step: the filters the titles and pupils pages will show first, set on the
    // tables before their keys are read.
    void SetOpeningFilters(kx::db::FbTable &titel, kx::db::FbTable &benutzer);
    // Chooser and grid events of the pages.
    void cbTitelStufeClick();
    void cbBenutzerKlasseClick();
    void cbKontoAuswahlJahrClick();
    void cbAusleihJahreClick();
    void cbAusleihtageClick();
    void sgAusleihenDblClickCell(int row);
    void FollowTable(QTableView *view, int row);
    void CreateStatusBar();
    void ConnectCommands();
    // Connects an action; admin-marked actions pass the administrator gate first.
    void on(const char *name, std::function<void()> command);
    QAction *Command(const QString &name) const;
    // True when the action and every menu it sits in are enabled.
    bool CommandAvailable(QAction *action) const;
    void ApplyStatusView(const TQVStatusView &view);
    void SetPageMenuVisible(QMenu *menu, bool visible);

    // --- navigation bar ---
    void IBarPanelOpen(int index, const QString &caption);
    void IBarItemClick(const QString &panel, const QString &item);
    void OpenPanel(const QString &caption);

    // --- commands with more than one step ---
    void acDBSelectExecute();
    void mnuDBCloseClick();
    void acBackupExecute();
    void mnuNetzwerkfreigabeClick();
    void acPrintExecute();
    void mnuLMZugangClick();
    void acSetIndexExecute(const QString &indexName);
    void mnuSchuelerSortIDClick(const QString &indexName);
    void acAusleiheExecute();
    void acRueckgabeExecute();
    void mnuSchnellVorgangClick(bool ausleihe);
    void mnuDeleteAusleiheClick();
    void mnuKontoBuchenClick();
    void mnuKontoBuchungsdatenClick();
    void mnuKontoDeleteClick(bool storno);
    void mnuLMKontoBuchungenDelClick();
    void mnuKontoOptionsClick();
    void mnuSchuelerImportClick(int source);
    void mnuImportBuchungsdatenClick();
    void EditLetters(bool leihvertraege);
    void EditReportTemplates(const QString &folder);

    // The lending log shows the day of a desk's date; kind: lendings/returns, or unchanged. No
    // date (the desk did not run) leaves the page as it was.
    void SetAusleihprotokollDatum(const QDate &date, std::optional<bool> ausleihen);
    void SetKontoJahr(const QString &year);
    // Makes that booking the bookings grid's current row, when the page shows it.
    void SelectKontoBuchung(int id);

    // The closing backup of a local database when AutoBackup is on; false keeps the program
    // running.
    bool RunClosingBackup();

    std::unique_ptr<Ui::TfrmMain> ui;
    TQVNavBar *m_navBar = nullptr;
    QList<QLabel *> m_statusPanels;
    QLabel *m_statusImage = nullptr;
    int m_statusImageShown = -2; // the image m_statusImage shows (-1: none; -2: not set yet)

    // Remembered filters of the titles and pupils pages (reset when a school is chosen).
    QString FLernmittelSchulform;
    int FLernmittelStufe = -1;
    QString FSchuelerSchulform;
    int FSchuelerStufe = -1;
    QString FSchuelerKlasse;
    // Items of the choosers that commands re-read.
    TQVAusleiheAuswahl m_ausleihe;
    QStringList m_kontoJahre;
    QString m_kontoJahr;
    QStringList m_klassen;
    QString m_schulformFilterCaption;

    TQVGridModel *m_titelGrid = nullptr;
    TQVGridModel *m_schuelerGrid = nullptr;
    TQVGridModel *m_kontoGrid = nullptr;
    TQVGridModel *m_ausleiheGrid = nullptr;
    int m_fillingChoosers = 0; // while the program fills choosers their signals do nothing
    bool m_followingTable = false;
    // The title and pupil tables were read by the opening, with the filters of their pages, and
    // no command ran since: the first show of each page reads them no second time.
    bool m_titelKeysRead = false;
    bool m_schuelerKeysRead = false;
    bool m_choosingSchool = false; // a school chosen from the menu opens with the reset filters
    // Counts the shows of each page: the lists that follow a first show fill only the show they
    // belong to.
    int m_titelListsShown = 0;
    int m_schuelerListsShown = 0;
};
