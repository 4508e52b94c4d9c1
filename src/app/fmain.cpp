/*
 * Builds and drives the main window. The constructor sets up the generated form, a navigation bar,
 * five status panels and one handler per menu action. FormCreate then loads the settings, checks
 * the program password and shows the state without a database. Each handler installed by on()
 * first asks for the admin password where the action's admin property is set. It then marks the
 * pages to read their keys again, runs a dialog or data call reached through TQVServices, and
 * refreshes tables and page. ShowDBStatus is the one route from the data module's state to the
 * widgets, through TQVDBStatusView::Compute and ApplyStatusView. Navigation items trigger the same
 * actions as the menus, and closing backs up, closes the database and saves settings.
 */
#include "app/fmain.h"

#include "ui_fmain.h"

#include "app/dbstatusview.h"
#include "app/maincommands.h"
#include "app/pages/pagefilters.h"
#include "app/pages/pagegrid.h"
#include "app/qvnavbar.h"
#include "base/qvdate.h"
#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/progsettings.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvmessages.h"
#include "ui/qvprogui.h"
#include "domain/qvprog.h"
#include "ui/services/catalogservices.h"
#include "ui/services/coredialogs.h"
#include "domain/dataservices.h"
#include "ui/services/documentservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/maintenanceservices.h"
#include "ui/services/notavailable.h"
#include "ui/services/pupilservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui/services/sharetoolservices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTableView>

namespace {
// The same key is used to load the placement in FormCreate and to save it in FormCloseQuery.
// Changing one without the other loses the stored placement.
const QString kPlacementKey = QStringLiteral("Ansicht");

// Builds a resource path from a bare name. For example, "nav_daten" becomes
// ":/images/nav_daten.svg".
QIcon image(const char *name)
{
    return QIcon(QStringLiteral(":/images/") + QLatin1String(name) + QStringLiteral(".svg"));
}

IDataModule &Data()
{
    return TQVServices::Data();
}
} // namespace

// The order of the steps matters. ApplyStatusView indexes the status panels and the status image
// without checks, so CreateStatusBar must run before any ShowDBStatus. The commands are connected
// after the navigation bar exists, because the view menu handlers use it.
TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmMain"));
    // The client area of 718 x 506 plus menu and status bar.
    resize(718, 506 + ui->MainMenu->sizeHint().height() + ui->StatusBar->sizeHint().height());

    const QIcon icon(QStringLiteral(":/images/kornalis.svg"));
    // Only a loaded icon replaces the start picture and the window icon. Otherwise both stay as
    // the form and QApplication set them.
    if (!icon.isNull()) {
        ui->ImStartseite->setPixmap(icon.pixmap(160, 160));
        setWindowIcon(icon);
    }
    // With this filter, a mouse release on the start picture opens the school selection (see
    // eventFilter).
    ui->ImStartseite->installEventFilter(this);

    // The starters are members, so every program start and web link in this window goes through
    // them. The program starter hands back StartProgram's result, which mnuNetzwerkfreigabeClick
    // tests.
    ProgramStarter = [this](const QString &program, const QStringList &arguments) {
        return StartProgram(program, arguments, this);
    };
    UrlOpener = [](const QString &url) { StartURL(url); };

    // The sort items check one order each.
    auto *titelSort = new QActionGroup(this);
    // A QActionGroup is exclusive by default, so checking one sort order unchecks the others in
    // its group.
    for (QAction *a : {ui->mnuSortSystematik, ui->mnuSortTitelNr, ui->mnuSortTitel, ui->mnuSortVerlag,
                       ui->mnuSortJahrgangstufe})
        titelSort->addAction(a);
    auto *schuelerSort = new QActionGroup(this);
    for (QAction *a : {ui->mnuSchuelerSortID, ui->mnuSchuelerSortName, ui->mnuSchuelerSortKlasse})
        schuelerSort->addAction(a);

    CreateNavBar();
    CreateStatusBar();
    ConnectCommands();
    CreatePages();
}

// The data module's page filter hook is cleared only when dmData is set, so that the hook no
// longer points into this window once it is destroyed.
TfrmMain::~TfrmMain()
{
    if (dmData)
        dmData->Hooks.PageFilters = nullptr;
}

void TfrmMain::CreateNavBar()
{
    m_navBar = new TQVNavBar(this);
    // Index 0 puts the bar before the pages in the central layout.
    ui->layCentral->insertWidget(0, m_navBar);
    const QString printHint = QStringLiteral("Listen und Formulare drucken");

    // addPanel returns the panel index that the following addItem calls use. The panel and item
    // captions are also what IBarPanelOpen compares and what the "Panel/Item" keys of
    // TQVDBStatusView name. Renaming a caption here breaks those matches.
    int p = m_navBar->addPanel(QStringLiteral("Lernmittel"),
                               QStringLiteral("Lernmitteldaten anzeigen und bearbeiten"),
                               image("nav_lernmittel"));
    m_navBar->addItem(p, QStringLiteral("Daten"), QStringLiteral("Lernmitteldaten anzeigen und bearbeiten"),
                      image("nav_daten"));
    m_navBar->addItem(p, QStringLiteral("Zugang"), QStringLiteral("Lernmittelzugang eintragen"),
                      image("nav_zugang"));
    m_navBar->addItem(p, QStringLiteral("Abgang"), QStringLiteral("Lernmittelabgang/-ausmusterung eintragen"),
                      image("nav_abgang"));
    // An item with an empty hint shows no tooltip text.
    m_navBar->addItem(p, QStringLiteral("Bedarf"), QString(), image("nav_bedarf"));
    m_navBar->addItem(p, QStringLiteral("Bestellung"), QStringLiteral("Lernmittelbestellschein anzeigen"),
                      image("nav_bestellung"));
    m_navBar->addItem(p, QStringLiteral("Drucken"), printHint, image("nav_drucken"));
    m_navBar->addItem(p, QStringLiteral("Suchen"),
                      QStringLiteral("Lernmittelexemplar oder Lernmitteltitel suchen"), image("nav_suchen"));

    p = m_navBar->addPanel(QStringLiteral("Schüler"), QString(), image("nav_schueler"));
    m_navBar->addItem(p, QStringLiteral("Daten"), QStringLiteral("Schülerdaten anzeigen und bearbeiten"),
                      image("nav_schuelerdaten"));
    m_navBar->addItem(p, QStringLiteral("Drucken"), printHint, image("nav_drucken"));
    m_navBar->addItem(p, QStringLiteral("Suchen"), QStringLiteral("Schüler suchen"), image("nav_suchen"));

    p = m_navBar->addPanel(QStringLiteral("Konto"), QString(), image("nav_konto"));
    m_navBar->addItem(p, QStringLiteral("Buchung"), QStringLiteral("Neue Buchungen eingeben"),
                      image("nav_buchung"));
    m_navBar->addItem(p, QStringLiteral("Übersicht"), QStringLiteral("Kontoübersicht anzeigen"),
                      image("nav_uebersicht"));
    m_navBar->addItem(p, QStringLiteral("Kontoauszug"), QStringLiteral("Kontoauszug drucken"),
                      image("nav_kontoauszug"));

    p = m_navBar->addPanel(QStringLiteral("Ausleihe"), QString(), image("nav_ausleihe_panel"));
    m_navBar->addItem(p, QStringLiteral("LM-Pakete"), QString(), image("nav_pakete"));
    m_navBar->addItem(p, QStringLiteral("Vorbestellungen"), QString(), image("nav_vorbestellung"));
    m_navBar->addItem(p, QStringLiteral("Ausleihe"), QStringLiteral("Lernmittel ausleihen"),
                      image("nav_ausleihe"));
    m_navBar->addItem(p, QStringLiteral("Rückgabe"), QStringLiteral("Lernmittel zurücknehmen"),
                      image("nav_rueckgabe"));
    m_navBar->addItem(p, QStringLiteral("Übersicht"), QString(), image("nav_uebersicht"));
    m_navBar->addItem(p, QStringLiteral("LM-Ersatz"),
                      QStringLiteral("Ersatzansprüche für beschädigte und verlorene Lernmittel"),
                      image("nav_ersatz"));
    m_navBar->addItem(p, QStringLiteral("Drucken"), printHint, image("nav_drucken"));

    // The bar stays hidden until ApplyStatusView shows it for an open database.
    m_navBar->setVisible(false);
    connect(m_navBar, &TQVNavBar::panelOpened, this, &TfrmMain::IBarPanelOpen);
    connect(m_navBar, &TQVNavBar::itemClicked, this, &TfrmMain::IBarItemClick);
}

void TfrmMain::CreateStatusBar()
{
    // Five panels: date, entries, filter, read-only mark, session kind (with its image).
    static const int widths[] = {90, 110, 160, 160, 40};
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The image label is added just before panel 4, so it sits to the left of the session text
        // it belongs to.
        if (i == 4) {
            m_statusImage = new QLabel(this);
            m_statusImage->setObjectName(QStringLiteral("StatusPanel4Image"));
            ui->StatusBar->addPermanentWidget(m_statusImage);
        }
        ui->StatusBar->addPermanentWidget(panel, i == 2 ? 1 : 0);
        // The position in m_statusPanels equals the index into TQVStatusView::statusTexts.
        m_statusPanels << panel;
    }
    // The status bar takes no input.
    ui->StatusBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->StatusBar->setSizeGripEnabled(true);
}

// Looks up an action first, then a menu of that name. A menu yields its menuAction, so menu names
// in TQVStatusView can be shown, enabled and checked like actions. An unknown name yields nullptr,
// which all callers skip.
QAction *TfrmMain::Command(const QString &name) const
{
    if (auto *a = findChild<QAction *>(name))
        return a;
    if (auto *m = findChild<QMenu *>(name))
        return m->menuAction();
    return nullptr;
}

// An action counts as available only when it is enabled and every menu containing it is available,
// tested upward through the menu actions. A command in a disabled page menu is thus refused, even
// when the command itself is enabled.
bool TfrmMain::CommandAvailable(QAction *action) const
{
    if (!action || !action->isEnabled())
        return false;
    // A menu bar is not a QMenu, so the climb stops at the top-level menus.
    for (QObject *o : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            if (!CommandAvailable(menu->menuAction()))
                return false;
        }
    }
    return true;
}

// Every name passed here must be the object name of a QAction. In a debug build a missing one
// asserts; otherwise the command is silently left unconnected.
void TfrmMain::on(const char *name, std::function<void()> command)
{
    QAction *action = findChild<QAction *>(QLatin1String(name));
    Q_ASSERT(action);
    if (!action)
        return;
    // The admin flag is read once at connect time from the action's property. Changing the
    // property later has no effect.
    const bool admin = action->property("admin").toBool();
    // The command is moved into the handler, which keeps its own copy for as long as the
    // connection exists.
    connect(action, &QAction::triggered, this, [this, admin, command = std::move(command)]() {
        // A refused admin password stops the command before the key flags are cleared.
        if (admin && !ProgEnv->CheckPWAdmin())
            return;
        // a command may change what the tables hold: the pages read them again
        m_titelKeysRead = m_schuelerKeysRead = false;
        command();
    });
}

void TfrmMain::ConnectCommands()
{
    // The start page button runs the same selection as the menu, but it bypasses on(), so it gets
    // no admin check and no key reset.
    connect(ui->btAuswahlSchule, &QPushButton::clicked, this, &TfrmMain::acDBSelectExecute);

    // --- Datei ---
    on("acDBSelect", [this] { acDBSelectExecute(); });
    on("mnuDBClose", [this] { mnuDBCloseClick(); });
    on("acBackup", [this] { acBackupExecute(); });
    on("mnuNetzwerkfreigabe", [this] { mnuNetzwerkfreigabeClick(); });
    on("acPrint", [this] { acPrintExecute(); });
    on("acProgEnd", [this] { close(); });

    // --- Ansicht: the item's tag is the panel it opens ---
    for (QAction *a : {ui->mnuViewLernmittel, ui->mnuViewSchueler, ui->mnuViewKonto, ui->mnuViewAusleihe}) {
        connect(a, &QAction::triggered, this,
                [this, a] { m_navBar->setOpenPanel(a->property("tag").toInt()); });
    }

    // --- Lernmittel ---
    on("acDatenblatt", [this] {
        // After the data sheet the title table is read again, so changes made there show on the
        // page.
        TQVServices::Catalog().Datenblatt(this);
        Data().RefreshTitel();
        ReloadPage();
    });
    on("mnuDeleteTitel", [this] {
        // The id starts at -1 and is passed on as CurrentTitel leaves it.
        int id = -1;
        Data().CurrentTitel(&id, nullptr);
        TQVServices::Catalog().LernmittelLoeschen(this, id, -1);
        ShowLernmittel();
        ShowDBStatus();
    });
    on("mnuBerechnenLMBestand", [this] {
        Data().LernmittelbestandGesamtNeuBerechnen(true);
        ShowLernmittel();
        ShowDBStatus();
    });
    on("mnuAusleihentgelteBerechnen", [this] {
        if (TQVServices::Maintenance().AusleihentgelteBerechnen(this)) {
            Data().RefreshTitel();
            ReloadPage();
        }
    });
    // One handler serves both demand menu entries.
    const auto bedarf = [this] {
        TQVServices::Catalog().LMBedarf(this);
        Data().RefreshTitel();
        ReloadPage();
    };
    on("mnuLMBedarf", bedarf);
    on("mnuLMBedarf2", bedarf);
    on("mnuLMBestellung", [this] {
        TQVServices::Catalog().LMBestellung(this, geometry());
        // The title table is refreshed only if a database is still open once the order dialog has
        // ended.
        if (Data().State().open) {
            Data().RefreshTitel(QStringLiteral("Fehler 254"));
            ReloadPage();
        }
    });
    on("mnuLMZugang", [this] { mnuLMZugangClick(); });
    on("mnuLMAusmustern", [this] {
        TQVServices::Catalog().LMAusmusterung(this, -1);
        Data().RefreshBestand();
        Data().RefreshTitel();
        ReloadPage();
    });
    // The index names given here are the ones Compute compares for the check marks. An empty name
    // means sorting by title ID.
    on("mnuSortSystematik", [this] { acSetIndexExecute(QStringLiteral("ixSystematik")); });
    on("mnuSortTitelNr", [this] { acSetIndexExecute(QString()); });
    on("mnuSortTitel", [this] { acSetIndexExecute(QStringLiteral("ixTitel")); });
    on("mnuSortVerlag", [this] { acSetIndexExecute(QStringLiteral("ixVerlag")); });
    on("mnuSortJahrgangstufe", [this] { acSetIndexExecute(QStringLiteral("ixJahrgangstufe")); });
    on("mnuLernmittelSuchen", [this] { SuchenAktuell(); });

    // --- Schüler ---
    on("acBenutzer", [this] {
        TQVServices::Pupils().Benutzer(this, false);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    // Shared by the three pupil commands that can change the list: they redraw the pupils page and
    // the state.
    const auto pupilsChanged = [this] {
        ShowSchueler();
        ShowDBStatus();
    };
    on("mnuVersetzung", [this, pupilsChanged] {
        TQVServices::Pupils().VSVersetzung(this);
        pupilsChanged();
    });
    on("mnuDeleteSchueler", [this, pupilsChanged] {
        TQVServices::Pupils().SchuelerLoeschen(this, -1, QString());
        pupilsChanged();
    });
    on("mnuSchuelerdatenUpdate", [this, pupilsChanged] {
        TQVServices::Pupils().BenutzerdatenUpdate(this);
        pupilsChanged();
    });
    // The bulk commands on all pupils refresh the pupil table in any case.
    on("mnuDeleteTeilnahme", [this] {
        TQVServices::Maintenance().DeleteTeilnahme(this);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("mnuMarkAllTeilnahme", [this] {
        TQVServices::Maintenance().MarkAllTeilnahme(this);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("mnuDelMarkBankeinzug", [this] {
        TQVServices::Maintenance().DelMarkBankeinzug(this);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("mnuMBezahltDelete", [this] {
        TQVServices::Maintenance().MBezahltDelete(this);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("mnuAlleBankeinzugBezahlt", [this] {
        TQVServices::Maintenance().AlleBankeinzugBezahlt(this);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("mnuEntgeltzahlung100", [this] {
        TQVServices::Maintenance().Entgeltzahlung(this, 100);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("pmnuEntgeltzahlung0", [this] {
        TQVServices::Maintenance().Entgeltzahlung(this, 0);
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("Kontostndezurcksetzen1", [this] {
        Data().SKontostandAlleNULL();
        Data().RefreshBenutzer();
        ReloadPage();
    });
    on("mnuKontostandBerechnen", [this] {
        Data().SKontostandAlleNeuberechnen();
        Data().RefreshBenutzer();
        ReloadPage();
    });
    // The pupil sort names must match those Compute checks: "", "ixName" and "ixKlasse".
    on("mnuSchuelerSortID", [this] { mnuSchuelerSortIDClick(QString()); });
    on("mnuSchuelerSortName", [this] { mnuSchuelerSortIDClick(QStringLiteral("ixName")); });
    on("mnuSchuelerSortKlasse", [this] { mnuSchuelerSortIDClick(QStringLiteral("ixKlasse")); });
    on("mnuSchuelerSuchen", [this] { SuchenAktuell(); });

    // --- Ausleihe ---
    on("mnuLMPakete", [this] {
        // The window is destroyed by reset() before ShowDBStatus, so the state is read only after
        // the dialog is gone. The same pattern is used in the other dialogs below.
        auto w = TQVServices::Lending().CreateLMPakete(this);
        w->setPlacement(geometry());
        w->execute();
        w.reset();
        ShowDBStatus();
    });
    // These two dialogs are followed by no refresh of page or state.
    on("mnuLMZuordnung", [this] { TQVServices::Lending().CreateLMZuordnung(this)->execute(); });
    on("mnuVorbestellungen", [this] { TQVServices::Lending().CreateVorbestellungen(this)->execute(-1); });
    on("acAusleihe", [this] { acAusleiheExecute(); });
    on("acRueckgabe", [this] { acRueckgabeExecute(); });
    on("mnuSchnellAusleihe", [this] { mnuSchnellVorgangClick(true); });
    on("mnuSchnellRueckgabe", [this] { mnuSchnellVorgangClick(false); });
    on("mnuUAusleihen", [this] {
        auto w = TQVServices::Lending().CreateUebersichtAusleihen(this);
        w->setPlacement(geometry());
        w->execute();
        w.reset();
        ShowAusleihen();
    });
    on("mnuUErsatzpflicht", [this] {
        auto w = TQVServices::Lending().CreateErsatzpflicht(this);
        w->setPlacement(geometry());
        w->execute();
        w.reset();
        ShowAusleihen();
    });
    on("mnuVorbestellungenDelete", [this] { TQVServices::Maintenance().VorbestellungenDelete(this); });
    on("mnuDeleteAusleihe", [this] { mnuDeleteAusleiheClick(); });
    // Opens the options at the lending page and reloads the page in any case.
    on("mnuOptionsAusleihe", [this] {
        TQVServices::CoreDialogs().Options(this, TQVOptionsPage::Lernmittelausleihe);
        ReloadPage();
    });

    // --- Konto ---
    on("mnuKontoBuchen", [this] { mnuKontoBuchenClick(); });
    on("mnuKontoBuchungsdaten", [this] { mnuKontoBuchungsdatenClick(); });
    on("mnuKontoDelete", [this] { mnuKontoDeleteClick(false); });
    on("mnuKontoStorno", [this] { mnuKontoDeleteClick(true); });
    on("mnuLMKontoBuchungenDel", [this] { mnuLMKontoBuchungenDelClick(); });
    on("mnuKontoUebersicht", [this] { TQVServices::Lending().CreateKontoUebersicht(this)->execute(); });
    on("mnuKontoOptions", [this] { mnuKontoOptionsClick(); });

    // --- Schule ---
    on("mnuSchuelerdatenImport", [this] { mnuSchuelerImportClick(0); });
    on("mnuImportSchuelerTabelle", [this] { mnuSchuelerImportClick(1); });
    on("mnuImportSchuelerFotos", [this] { mnuSchuelerImportClick(2); });
    on("mnuImportSchuelerQVSAustausch", [this] { mnuSchuelerImportClick(3); });
    on("mnuExportSchuelerXML", [this] { Data().DBExportSchuelerToXML(); });
    on("mnuExportSchuelerDBF", [this] { Data().DBExportSchuelerToDBF(); });
    on("pmuExportSchuelerXLS", [this] { Data().DBExportSchuelerToXLS(); });
    on("mnuImportTitel", [this] {
        // The titles grid follows the table again once the import has ended.
        TQVServices::Catalog().ImportTitelDBase(this);
        Data().RefreshTitel();
        ReloadPage();
    });
    on("pmnuImportTitelTabelle", [this] {
        TQVServices::Catalog().ImportTitelTabelle(this);
        Data().RefreshTitel();
        ReloadPage();
    });
    on("mnuExportTitel", [this] { TQVServices::Catalog().ExportTitelDBase(this); });
    on("mnuExportTitelXLS", [this] { Data().DBExportTitelToXLS(); });
    on("mnuImportBuchungsdaten", [this] { mnuImportBuchungsdatenClick(); });
    on("mnuExportBuchungenXLS", [this] { Data().DBExportBuchungenToXLS(); });
    // The export dialog gets no parent window.
    on("mnuDTAExport", [] { TQVServices::Lending().CreateDTAExport()->execute(); });
    on("mnuExportSchuelerQVSAustausch", [this] {
        // The current pupil filter decides which pupils the exchange file covers.
        TQVServices::Pupils().DLGExportAustauschdatei(this, FSchuelerSchulform, FSchuelerStufe,
                                                      FSchuelerKlasse);
    });
    on("acVerlage", [this] { TQVServices::Catalog().Verlage(this, false); });
    on("acLieferanten", [this] { TQVServices::Catalog().Lieferanten(this, false); });
    on("mnuEditDrucksachen", [this] { EditLetters(false); });
    on("mnuEditLeihvertraege", [this] { EditLetters(true); });
    on("mnuEditFormularKopf", [this] {
        auto d = TQVServices::Documents().CreateBriefkopf(this);
        d->setTopLeft(frameGeometry().topLeft() + QPoint(20, 20));
        d->execute();
    });
    on("mnuEditTextbausteine", [this] { TQVServices::Documents().ShowTBTable(this); });
    // The template folder is looked up once when connecting, and each handler keeps its copy by
    // value.
    for (const char *name :
         {"mnuEditSchuelerlisten", "mnuEditLernmitteletiketten", "mnuEditLernmittellisten",
          "mnuEditLernmittelbestellschein", "mnuEditLeihscheine", "mnuEditLernmittelrechnungen"}) {
        const QString folder = TemplateFolderForCommand(QLatin1String(name));
        on(name, [this, folder] { EditReportTemplates(folder); });
    }
    // Opens the template directory itself with no arguments.
    on("mnuFormularOrdner", [this] { ProgramStarter(ProgEnv->TemplateDir(), {}); });
    on("mnuStatistik", [this] { TQVServices::Reports().Statistik(this); });
    on("acSchuldaten", [this] {
        TQVServices::Pupils().Schuldaten(this);
        ShowDBStatus();
        ReloadPage(); // the group word and the grade range show on the pages
    });
    on("acProgOptions", [this] {
        TQVServices::CoreDialogs().Options(this);
        ReloadPage(); // the options may switch fee columns on or off
    });

    // --- Hilfe ---
    on("mnuDektopIcon", [] { CreateDesktopIcon(); });
    on("mnuDownloadAnleitung", [this] { UrlOpener(ManualUrl()); });
    on("mnuQVSInternetseite", [this] { UrlOpener(WebSiteUrl()); });
    on("mnuQVSHilfeSeite", [this] { UrlOpener(HelpSiteUrl()); });
    on("mnuFernwartung", [this] { TQVServices::CoreDialogs().HilfeFernwartung(this); });
    on("mnuBilderVeroeffentlichen", [this] { TQVServices::CoreDialogs().BilderVeroeffentlichen(this); });
    on("mnuUpdates", [this] {
        TQVServices::CoreDialogs().Updates(this);
        ShowDBStatus();
    });
    on("acHelpInfo", [] { ShowProgInfo(QString()); });
}

// Returns false only when the program password is refused. A failure to load the settings only
// shows a message, and the start goes on.
bool TfrmMain::FormCreate()
{
    // Hints stay on screen for nine seconds.
    setToolTipDuration(9000);
    // Only widgets that exist at this point get the nine-second tooltip time. Widgets created
    // later keep the default.
    for (QWidget *w : findChildren<QWidget *>())
        w->setToolTipDuration(9000);

    setWindowTitle(ProgEnv->PName);
    // The pages are switched by the program only; the stacked widget has no tabs.
    ui->pgc->setCurrentWidget(ui->tbsStart);
    // The data module's database type is put in front of the menu text.
    ui->acDBSelect->setText(Data().DBType() + QStringLiteral(" &auswählen..."));

    bool loaded = true;
    // The window placement is restored before the settings are loaded, and whether loading
    // succeeds does not affect it.
    LoadWindowPlacement(this, kPlacementKey);
    QString error;
    if (!LoadProgSettings(*ProgEnv, &error))
        loaded = false;
    if (!loaded)
        ShowTaskMessage(this, QStringLiteral("Programmstart"),
                        QStringLiteral("Fehler beim Laden der Programmeinstellungen"), QStringLiteral("I"));

    if (!ProgEnv->CheckPWProg())
        return false;
    // The database of the last run is remembered but never opened at start.
    ProgEnv->FAFileName.clear();
    // Both remembered names are cleared after the password check, so the first ShowDBStatus shows
    // the state without a database.
    ProgEnv->FDataBase.clear();
    ShowDBStatus();
    return true;
}

// ---------------------------------------------------------------------------------------------
// State display

void TfrmMain::ShowDBStatus()
{
    // The sort index names come from ProgEnv, which the sort handlers update before calling this.
    TQVStatusInput input;
    input.db = Data().State();
    input.titelIndexName = ProgEnv->TitelIndexName;
    input.benutzerIndexName = ProgEnv->BenutzerIndexName;
    input.today = QDate::currentDate();
    ApplyStatusView(TQVDBStatusView::Compute(input));
    // The entry count is shown after the view has been applied.
    ShowCount();
    // Painted with the window's next paint: an immediate repaint would paint the whole window
    // once more on every page read.
    ui->StatusBar->update();
    // Override cursors stack in Qt, so all of them are restored, not just the top one.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// Only names present in the view are touched. A widget the view does not name keeps its state,
// which is how the page menus stay as the page loaders left them.
void TfrmMain::ApplyStatusView(const TQVStatusView &view)
{
    setWindowTitle(view.caption);
    m_navBar->setVisible(view.navBarVisible);
    if (view.showStartPage)
        ui->pgc->setCurrentWidget(ui->tbsStart);

    for (auto it = view.visible.cbegin(); it != view.visible.cend(); ++it) {
        // Menus are matched first and go through SetPageMenuVisible. Any other name is looked up
        // as an action.
        if (auto *menu = findChild<QMenu *>(it.key()))
            SetPageMenuVisible(menu, it.value());
        else if (QAction *a = Command(it.key()))
            a->setVisible(it.value());
    }
    for (auto it = view.enabled.cbegin(); it != view.enabled.cend(); ++it) {
        if (QAction *a = Command(it.key()))
            a->setEnabled(it.value());
    }
    for (auto it = view.checked.cbegin(); it != view.checked.cend(); ++it) {
        if (QAction *a = Command(it.key()))
            a->setChecked(it.value());
    }
    for (auto it = view.navPanelVisible.cbegin(); it != view.navPanelVisible.cend(); ++it)
        m_navBar->setPanelVisible(it.key(), it.value());
    for (auto it = view.navItemVisible.cbegin(); it != view.navItemVisible.cend(); ++it) {
        // The key is split at its first slash. "Konto/Übersicht" gives panel "Konto" and item
        // "Übersicht", and section(1) keeps the rest if the item holds a slash.
        const QString panel = it.key().section(u'/', 0, 0);
        const QString item = it.key().section(u'/', 1);
        m_navBar->setItemVisible(panel, item, it.value());
    }

    // An entry left as nullopt keeps the panel's current text.
    for (int i = 0; i < m_statusPanels.size() && i < int(view.statusTexts.size()); ++i) {
        if (view.statusTexts[i])
            m_statusPanels[i]->setText(*view.statusTexts[i]);
    }
    // Panel 4 is indexed directly, which relies on CreateStatusBar having made all five panels.
    m_statusPanels[4]->setToolTip(view.statusHint);
    m_statusImage->setToolTip(view.statusHint);
    // drawn from its SVG only when it changes (the state is shown after every page read)
    if (view.statusImage != m_statusImageShown) {
        m_statusImageShown = view.statusImage;
        if (view.statusImage < 0) {
            m_statusImage->clear();
        } else {
            // Any non-negative code other than 5 shows the local image.
            const char *name = view.statusImage == 5 ? "status_netzwerk" : "status_lokal";
            m_statusImage->setPixmap(image(name).pixmap(16, 16));
        }
    }
    // An empty label keeps the last caption, and the stored caption always matches the label's
    // text.
    if (!view.schulformLabel.isEmpty()) {
        m_schulformFilterCaption = view.schulformLabel;
        ui->lbBenutzerSchulform->setText(view.schulformLabel);
    }
}

void TfrmMain::SetPageMenuVisible(QMenu *menu, bool visible)
{
    // A hidden menu's keys do not work either: both page menus carry "Suchen..." on F7.
    menu->menuAction()->setVisible(visible);
}

// ---------------------------------------------------------------------------------------------
// Navigation bar and pages

void TfrmMain::IBarPanelOpen(int, const QString &caption)
{
    // All four page menus are hidden and all view items unchecked. The loader of the opened page
    // then shows its own menu.
    for (QMenu *menu : {ui->mnuMainLernmittel, ui->mnuMainSchueler, ui->mnuMainKonto, ui->mnuMainAusleihe})
        SetPageMenuVisible(menu, false);
    for (QAction *a : {ui->mnuViewLernmittel, ui->mnuViewSchueler, ui->mnuViewKonto, ui->mnuViewAusleihe})
        a->setChecked(false);
    // The loader of the opened page enables its grid again.
    for (QWidget *grid : {ui->dgLernmittel, ui->dgSchueler, ui->dgKonto})
        grid->setEnabled(false);
    // Panels are told apart by caption. A caption not listed here loads no page, but the state is
    // still refreshed.
    if (caption == u"Lernmittel")
        ShowLernmittel();
    else if (caption == u"Schüler")
        ShowSchueler();
    else if (caption == u"Konto")
        ShowKonto();
    else if (caption == u"Ausleihe")
        ShowAusleihen();
    ShowDBStatus();
}

void TfrmMain::IBarItemClick(const QString &panel, const QString &item)
{
    // Items without a target do nothing, not even change the print menu node.
    const std::optional<TQVNavTarget> target = NavigationTarget(panel, item);
    if (!target)
        return;
    // The print node follows the clicked item even when its command turns out to be unavailable.
    SetPrintMenuNode(target->printMenuNode);
    // An item runs its command only while the command can be used from the menu.
    QAction *action = Command(target->command);
    // A missing action gives nullptr, which CommandAvailable rejects.
    if (CommandAvailable(action))
        action->trigger();
}

void TfrmMain::OpenPanel(const QString &caption)
{
    // The panel is looked up by caption, so it must match a caption given in CreateNavBar.
    m_navBar->setOpenPanel(m_navBar->panelIndex(caption));
}

// ---------------------------------------------------------------------------------------------
// Datei

void TfrmMain::acDBSelectExecute()
{
    IDataModule &data = Data();
    // The flag is true exactly while DBSelect runs.
    m_choosingSchool = true;
    const bool chosen = data.DBSelect();
    m_choosingSchool = false;
    if (!chosen)
        return; // no database name chosen
    // The page choices, the account years and the lending choice are reset, and the titles panel
    // opened, only when the chosen database is actually open.
    if (data.State().open) {
        ResetPageChoices();
        m_kontoJahre.clear();
        m_kontoJahr.clear();
        m_ausleihe = {};
        OpenPanel(QStringLiteral("Lernmittel"));
    }
    ShowDBStatus();
}

void TfrmMain::mnuDBCloseClick()
{
    Data().DBClose();
    ProgEnv->FAFileName.clear();
    ShowDBStatus();
}

void TfrmMain::acBackupExecute()
{
    IDataModule &data = Data();
    // A network database is not backed up here; only the info text is shown.
    if (data.State().network) {
        ShowTaskMessage(this, QStringLiteral("Datensicherung"), NetworkBackupText(), QStringLiteral("I"));
        return;
    }
    // The database is closed and that state shown before the backup runs. Afterwards it stays
    // closed and the remembered file name is dropped.
    data.DBClose();
    ShowDBStatus();
    data.DBBackup();
    ProgEnv->FAFileName.clear();
    ShowDBStatus();
}

void TfrmMain::mnuNetzwerkfreigabeClick()
{
    // Only a local database can be shared; a network database is served already.
    const TQVDBState state = Data().State();
    // Does nothing without an open database or for a network one.
    if (!state.open || state.network)
        return;
    const TQVProgramCall call = NetworkShareCall(ProgEnv->ProgDir(), state.folder, state.name);
    // A school file is open in one program at a time: the tool's server opens it for itself, so
    // this program lets go of it first (not when the tool is missing: the start says so, and the
    // school stays open).
    if (!QFileInfo(call.program).isExecutable()) {
        // Starting a missing tool lets the starter report it, while the school stays open.
        ProgramStarter(call.program, call.arguments);
        return;
    }
    Data().DBClose();
    ProgEnv->FAFileName.clear();
    ShowDBStatus();
    // The closing message appears only when the tool really started. The database stays closed
    // either way.
    if (ProgramStarter(call.program, call.arguments))
        ShowTaskMessage(this, QStringLiteral("Netzwerkfreigabe"), NetworkShareClosedText(), QStringLiteral("I"));
}

void TfrmMain::acPrintExecute()
{
    IReportServices &reports = TQVServices::Reports();
    auto dialog = reports.CreatePrint(this);
    // The dialog opens at the current print menu node. A cancelled dialog or an empty form name
    // prints nothing.
    if (dialog->execute(PrintMenuNode()) && !dialog->formular().isEmpty()) {
        const QString formular = dialog->formular();
        const QString kategorie = dialog->formularKategorie();
        const bool preview = dialog->preview();
        // The dialog is destroyed before printing. The second reset() below then does nothing, or
        // closes it when nothing was printed.
        dialog.reset();
        reports.PrintReportByName(formular, kategorie, preview);
    }
    dialog.reset();
    ShowDBStatus();
}

// ---------------------------------------------------------------------------------------------
// Lernmittel and Schüler

void TfrmMain::mnuLMZugangClick()
{
    int id = -1;
    QString titel;
    // Only a current title with a non-empty name can receive an accession.
    if (!Data().CurrentTitel(&id, &titel) || titel.isEmpty())
        return; // no current title
    // The stock and then the titles are reread, because an accession changes both.
    TQVServices::Catalog().BestandZugang(this, id, 0);
    Data().RefreshBestand();
    Data().RefreshTitel();
    ReloadPage();
}

void TfrmMain::acSetIndexExecute(const QString &indexName)
{
    // The name is stored in ProgEnv, so the next ShowDBStatus checks the matching sort item.
    ProgEnv->TitelIndexName = indexName;
    Data().SetTitelIndexName(indexName); // rereads the table in the new order
    // The beep acknowledges the change of order.
    QApplication::beep();
    ShowDBStatus();
}

void TfrmMain::mnuSchuelerSortIDClick(const QString &indexName)
{
    ProgEnv->BenutzerIndexName = indexName;
    Data().SetBenutzerIndexName(indexName); // rereads the table in the new order
    QApplication::beep();
    ShowDBStatus();
}

// ---------------------------------------------------------------------------------------------
// Ausleihe

void TfrmMain::acAusleiheExecute()
{
    // The desk is destroyed after its date is read and before the page is refreshed.
    auto desk = TQVServices::Lending().CreateAusleihe(this);
    desk->execute(-1);
    const QDate date = desk->lendingDate();
    desk.reset();
    // true marks lending. Return passes false and the quick dialogs pass nullopt, which keeps the
    // previous direction.
    SetAusleihprotokollDatum(date, true);
}

void TfrmMain::acRueckgabeExecute()
{
    auto desk = TQVServices::Lending().CreateRueckgabe(this);
    desk->execute(-1);
    const QDate date = desk->returnDate();
    desk.reset();
    SetAusleihprotokollDatum(date, false);
}

void TfrmMain::mnuSchnellVorgangClick(bool ausleihe)
{
    ILendingDialogs &lending = TQVServices::Lending();
    auto dialog = ausleihe ? lending.CreateSchnellAusleihe(this) : lending.CreateSchnellRueckgabe(this);
    dialog->execute();
    const QDate date = dialog->date();
    dialog.reset();
    SetAusleihprotokollDatum(date, std::nullopt);
}

// Rereads stock and titles, then the lending years and days. It preselects the year and day of the
// given date only if they are in those lists. A year not in the list leaves the year empty, but
// the days are still read for that year.
void TfrmMain::SetAusleihprotokollDatum(const QDate &date, std::optional<bool> ausleihen)
{
    // No date: the desk did not run (not available in this version); the page stays as it was.
    if (!date.isValid())
        return;
    IDataModule &data = Data();
    const TQVLendingLogDay day = LendingLogDay(date);
    data.RefreshBestand();
    data.RefreshTitel();
    m_ausleihe.jahre = data.SetAusleihJahre();
    m_ausleihe.jahr = m_ausleihe.jahre.contains(day.year) ? day.year : QString();
    m_ausleihe.tage = data.SetAusleihtage(day.year);
    m_ausleihe.tag = m_ausleihe.tage.contains(day.day) ? day.day : QString();
    if (ausleihen)
        m_ausleihe.ausleihen = *ausleihen;
    ShowAusleihen();
}

void TfrmMain::mnuDeleteAusleiheClick()
{
    if (!TQVServices::Maintenance().DeleteAusleihe(this))
        return;
    // The years are reread for the data module, and the returned list is not kept. Resetting
    // m_ausleihe leaves no year, day or direction chosen.
    Data().SetAusleihJahre();
    m_ausleihe = {};
    ShowAusleihen();
    ShowDBStatus();
}

// ---------------------------------------------------------------------------------------------
// Konto

void TfrmMain::mnuKontoBuchenClick()
{
    auto dialog = TQVServices::Lending().CreateLMKontoBuchung(this);
    dialog->execute(-1, -1);
    // An unreadable booking date gives an invalid date, so no year is preselected.
    const QDate date = TextToDate(dialog->bookingDateText());
    dialog.reset();
    SetKontoJahr(date.isValid() ? QString::number(date.year()) : QString());
    ShowKonto();
}

void TfrmMain::SetKontoJahr(const QString &year)
{
    m_kontoJahre = Data().SetKontoJahre();
    // The "<Auswählen>" entry always comes first. The year is preselected only if it is in the
    // list, so an empty year leaves the choice empty.
    m_kontoJahre.prepend(QStringLiteral("<Auswählen>"));
    m_kontoJahr = m_kontoJahre.contains(year) ? year : QString();
}

void TfrmMain::mnuKontoBuchungsdatenClick()
{
    // A negative id means no booking is current, and nothing happens.
    const int id = Data().CurrentBuchungID();
    if (id < 0)
        return; // no booking in view
    auto dialog = TQVServices::Lending().CreateLMKontoBuchung(this);
    // The grid is redrawn and returned to the booking only when the dialog reports a change.
    const bool changed = dialog->execute(id, -1);
    dialog.reset();
    if (changed) {
        ShowKonto();
        // The grid goes back to that booking.
        SelectKontoBuchung(id);
    }
}

void TfrmMain::mnuKontoDeleteClick(bool storno)
{
    const int id = Data().CurrentBuchungID();
    if (id < 0)
        return;
    // The signal sound plays only after the booking was cancelled or deleted successfully.
    const bool done = storno ? Data().StornoBuchung(id) : Data().DeleteBuchung(id);
    if (done) {
        ShowKonto();
        PlayWaveResource(QStringLiteral("signal"));
    }
}

void TfrmMain::mnuLMKontoBuchungenDelClick()
{
    if (!TQVServices::Maintenance().LMKontoBuchungenDel(this))
        return;
    // The lists of account years are emptied, so no year stays chosen after the bookings are
    // deleted.
    m_kontoJahre.clear();
    m_kontoJahr.clear();
    ShowDBStatus();
    ShowKonto();
}

void TfrmMain::mnuKontoOptionsClick()
{
    // The database is closed and reopened only when the options dialog reports true. The state is
    // shown in both cases.
    if (TQVServices::CoreDialogs().Options(this, TQVOptionsPage::Lernmittelausleihe)) {
        // The options take effect when the database is opened again.
        Data().DBClose();
        Data().DBOpen();
    }
    ShowDBStatus();
}

// ---------------------------------------------------------------------------------------------
// Schule

void TfrmMain::mnuSchuelerImportClick(int source)
{
    // The pupils panel opens first, so the import runs with the pupils page showing.
    OpenPanel(QStringLiteral("Schüler"));
    IPupilDialogs &pupils = TQVServices::Pupils();
    switch (source) {
    case 0:
    case 1:
    case 2:
        // Every pupil is listed during an import, leavers included.
        SetSchuelerFilter(QString(), 0, false, QString());
        FSchuelerKlasse = AlleText();
        // When "Alle" is not among the entries, findText returns -1 and the class chooser loses
        // its selection.
        ui->cbBenutzerKlasse->setCurrentIndex(ui->cbBenutzerKlasse->findText(AlleText()));
        if (source == 0)
            pupils.ShowSchuelerImport(this, QString());
        else if (source == 1)
            pupils.ShowSchuelerImportTabelle(this);
        else
            pupils.ShowImportFotosSchueler(this);
        break;
    default:
        pupils.DLGImportAustauschdatei(this);
        break;
    }
    // After any of the four sources, the classes and the pupil table are reread, since an import
    // may add both.
    m_klassen = Data().SetKlassen();
    Data().RefreshBenutzer();
    ReloadPage();
}

void TfrmMain::mnuImportBuchungsdatenClick()
{
    TQVServices::Lending().CreateImportBuchungen(this)->execute(QString());
    // Account balances are recalculated however the import dialog ended.
    Data().SKontostandAlleNeuberechnen();
    ShowKonto();
}

void TfrmMain::EditLetters(bool leihvertraege)
{
    const QString folder = LetterFolder(ProgEnv->TemplateDir(), leihvertraege);
    IDocumentServices &documents = TQVServices::Documents();
    auto picker = documents.CreateFormularsammlung(this);
    picker->setDirectory(folder);
    picker->setFileExtension(QStringLiteral("tbv"));
    picker->setFormularkopfVisible(false);
    QString file;
    // The file name is taken only if the picker was accepted, so a cancelled picker leaves it
    // empty and opens no editor.
    if (picker->execute())
        file = picker->fileName();
    picker.reset();
    // "Leeres Blatt" ("Neu") opens the editor with an empty sheet
    if (file == u"Neu" || (!file.isEmpty() && QFileInfo::exists(file)))
        documents.CreateFormularEdit(this)->execute(file, folder);
}

void TfrmMain::EditReportTemplates(const QString &folder)
{
    // The info text is shown before the write check, and the method goes on after it.
    if (TemplateFolderNeedsInfo(folder))
        ShowTaskMessage(this, QStringLiteral("Formulare bearbeiten"), TemplateEditInfoText(),
                        QStringLiteral("I"));
    const QString templateDir = ProgEnv->TemplateDir();
    // Without a writable template directory nothing is edited.
    if (!IsDirWritable(templateDir, true, this))
        return;
    IReportServices &reports = TQVServices::Reports();
    auto picker = reports.CreateFormularAuswahl(this);
    // The picker is rooted at the folder inside the template directory, with a trailing slash.
    picker->setRootDir(IncludeSlash(JoinPath(templateDir, folder)));
    QString file;
    if (picker->Execute(QString(), QString()))
        file = picker->fileName();
    picker.reset();
    // Only an existing file accepted by IsReportTemplateFile is opened in the editor.
    if (!file.isEmpty() && QFileInfo::exists(file) && IsReportTemplateFile(file))
        reports.CreatePreview(this)->executeEdit(file);
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TfrmMain::RunClosingBackup()
{
    // Only a local session backs up at closing (also when no database is open: the data module
    // then returns at once).
    if (Data().State().network || !ProgEnv->AutoBackup)
        return true;
    // The result of the automatic backup decides whether the window may close.
    return Data().DBAutoBackup();
}

// Closing is refused only when the closing backup fails. A failed settings save only warns, and
// then the window placement is not saved.
bool TfrmMain::FormCloseQuery()
{
    if (!RunClosingBackup())
        return false;
    QCoreApplication::processEvents();
    ProgEnv->ShowWaitInfo(QStringLiteral("Programm wird beendet"));
    // The database is closed before the settings are saved.
    Data().DBClose();
    QString error;
    if (!SaveProgSettings(*ProgEnv, &error)) {
        // The error is HTML-escaped so that the message shows its characters literally.
        ShowTaskMessage(this, QStringLiteral("Programm beenden"), error.toHtmlEscaped(), QStringLiteral("I"),
                        QStringLiteral("signal"));
    } else {
        SaveWindowPlacement(this, kPlacementKey);
    }
    ProgEnv->HideWaitInfo();
    return true;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The window closes only when FormCloseQuery agrees.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the start picture opens the school selection and is consumed.
    if (watched == ui->ImStartseite && event->type() == QEvent::MouseButtonRelease) {
        acDBSelectExecute();
        return true;
    }
    // When a grid's viewport is resized, that grid's column widths are applied again.
    if (event->type() == QEvent::Resize) {
        for (QTableView *grid : {ui->dgLernmittel, ui->dgSchueler, ui->dgKonto, ui->sgAusleihen}) {
            if (watched == grid->viewport())
                ApplyColumnWidths(grid);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter or space in the titles grid opens the title's data sheet.
        if (watched == ui->dgLernmittel && (enter || key == Qt::Key_Space)) {
            // Enter or space is consumed even when the data sheet command is unavailable, so the
            // grid never receives it.
            if (CommandAvailable(ui->acDatenblatt))
                ui->acDatenblatt->trigger();
            return true;
        }
        // Enter in a pupil chooser applies the filter.
        if (enter && (watched == ui->cbBenutzerSchulform || watched == ui->cbBenutzerStufe ||
                      watched == ui->cbBenutzerKlasse)) {
            // Enter in any of the three pupil choosers applies the filter through the class
            // chooser's handler.
            cbBenutzerKlasseClick();
            return true;
        }
    }
    // All other events go on to the default handling.
    return QMainWindow::eventFilter(watched, event);
}
