#include "app/startup.h"
#include "base/leftovers.h"

#include "ui/datamoduledialogs.h"

#include "app/fmain.h"
#include "app/maintenancecommands.h"
#include "app/options/coredialogsimpl.h"
#include "app/qvsplash.h"
#include "app/recordsources.h"
#include "base/qvdate.h"
#include "catalog/catalogdialogs.h"
#include "catalog/titlesheet.h"
#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/dmdataservice.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvftp.h"
#include "domain/qvlmpakete.h"
#include "wp/fontmap.h"
#include "ui/qvmessages.h"
#include "ui/taskprompts.h"
#include "domain/qvprog.h"
#include "ui/services/services.h"
#include "documents/documentservicesimpl.h"
#include "lending/lendingservicesimpl.h"
#include "documents/qvbrief.h"
#include "documents/qvwpt.h"
#include "documents/textblocks/textblockvariables.h"
#include "domain/textblocks/textblockstore.h"
#include "pupils/pupilservicesimpl.h"
#include "pupils/qvschule.h"
#include "reports/qvetiketten.h"
#include "reports/reportservicesimpl.h"
#include "reports/reportsources.h"
#include "reports/settings/fQVAuswahldatenDBPrint.h"
#include "reports/textblocks/fTBPreviewFR.h"

#include <QtWidgets/QApplication>

// The global objects in the order of their creation (freed in the reverse order):
//   0. the user prompts of the domain on the program's windows (TQVTaskPrompts)
//   1. sound switch on
//   2. program environment ProgEnv (version data, portable check, program password)
//   3. start date of the quick date input
//   4. report-card objects CurrentCertificate and GradeFormat
//   5. school record SchoolData and pupil record CurrentPupil
//   6. text-block store
//   7. settings store OptionsStore
//   8. lending parameters LendingParams, package list PackageList, copy object CurrentCopy
//   9. letter-data object
//  10. the school-data query
//  11. the option flags of the word-processor helpers
//  12. label-sheet geometry
//  13. database status DBStatus and the string lists of the list fillers
//  14. FTP settings FtpSettings
// Objects 4 to 14 come with their own parts of the program and are created here in this order.
// The main block then creates: the word processor's language module, the data module dmData, the
// main window and the exchange-file data module.

TQVAppContext::TQVAppContext(const QStringList &arguments, const QString &programFile)
    : m_arguments(arguments), m_programFile(programFile)
{
}

TQVAppContext::~TQVAppContext()
{
    // Objects of the main block first (exchange-file module, main window, data module, language
    // module), then the global objects.
    m_main.reset();
    // The windows and routines the subsystems registered go with the objects they use.
    TQVServices::ResetAll();
    delete dmData;
    dmData = nullptr;
    FreeGlobals();
}

bool TQVAppContext::CreateGlobals()
{
    m_globalsCreated = true;
    m_prompts = std::make_unique<TQVTaskPromptsScope>(); // the domain's messages and questions
    SetSoundEnabled(true);                               // 1
    ProgEnv = new TQVProg(m_programFile); // 2
    if (!ProgEnv->Startup())
        return false; // refused program password: nothing more is created, the program ends
    SetParseDateInputReference(QDate::currentDate()); // 3
    CreateRecordGlobals();                            // 4, 5 (registered with the report sources)
    TextBlockStore = new TQVTextbausteine();          // 6 (on the work connection)
    TextBlockStore->Values = [] { return CurrentTextBlockValues(); };
    TextBlockStore->PrintList = [] { ShowTextBlockListPreview(); };
    OptionsStore = new TQVOptions();                  // 7 (bound to the database by dmData)
    OptionsStore->PrintPreview = [](const QList<TQVEinstellungRow> &rows) { ShowEinstellungenPreview(rows); };
    LendingParams = new TQVKornalis(); // 8
    ConnectReportLendingValues();      // the reports read the open school's lending parameters
    PackageList = new TQVLMPakete();
    CurrentCopy = new TQVLernmittelexemplar();
    LetterData = new TQVBrief();     // 9
    ResetWPTOptionFlags();           // 11
    LabelSheet = new TQVEtiketten(); // 12
    DBStatus = new TQVDBStatus();    // 13 (with the lists of the list fillers)
    FtpSettings = new TQVFtp();      // 14
    RegisterReportServices();        // the report preview, print scope and catalogue for the windows
    RegisterDocumentServices();      // the letter preview
    RegisterPupilDialogs();          // the pupil form and the pupil search
    RegisterCatalogServices();       // the catalogue windows
    TQVTitleSheet::SchoolGradeRange = [] {
        return SchoolData ? std::pair<int, int>{SchoolData->StufeVon, SchoolData->StufeBis} : std::pair<int, int>{1, 13};
    };
    RegisterLendingServices();       // the lending and return desks
    return true;
}

void TQVAppContext::FreeGlobals()
{
    if (!m_globalsCreated)
        return;
    delete FtpSettings; // 14
    FtpSettings = nullptr;
    delete DBStatus; // 13
    DBStatus = nullptr;
    TQVTitleSheet::SchoolGradeRange = nullptr;
    TQVReportSources::ResetAll();
    delete LabelSheet; // 12
    LabelSheet = nullptr;
    delete LetterData; // 9
    LetterData = nullptr;
    delete CurrentCopy; // 8
    CurrentCopy = nullptr;
    delete PackageList;
    PackageList = nullptr;
    delete LendingParams;
    LendingParams = nullptr;
    delete OptionsStore; // 7
    OptionsStore = nullptr;
    delete TextBlockStore; // 6
    TextBlockStore = nullptr;
    FreeRecordGlobals(); // 5, 4
    delete ProgEnv;      // 2
    ProgEnv = nullptr;
    m_prompts.reset();
    m_globalsCreated = false;
}

TQVStartOutcome TQVAppContext::Start()
{
    if (!CreateGlobals())
        return TQVStartOutcome::PasswordRefused;

    const bool admin = AdminCheck ? AdminCheck() : TQVProg::QVIsAdmin();
    if (ProgEnv->RestartAfterUpdate(m_arguments, admin))
        return TQVStartOutcome::UpdateFinished;

    QCoreApplication::setApplicationName(QStringLiteral("QVS Kornalis"));
    // what a killed run left (an import's staged pupils, a half-written workbook) goes now
    for (const QString &path : RemoveLeftoversOfEndedRuns())
        qInfo("Entfernt, von einem beendeten Programmlauf übrig: %s", qPrintable(path));
    // texts that still name an office font (a pasted web page) are drawn with the mapped family
    kxfont::InstallSubstitutions();
    std::unique_ptr<TQVSplashFRM> splash = std::make_unique<TQVSplashFRM>();
    splash->showNow();

    // Word processor's language module, then the data module dmData: with their parts.
    // The program password is asked once more while the main window is created; the splash
    // window, which stays on top, must not cover the prompt.
    if (!ProgEnv->PWProg.isEmpty())
        splash->hide();
    dmData = new TdmData();
    ConnectProgDataDB(*dmData);
    ConnectSchuldaten(*dmData);
    ConnectDataModuleDialogs(*dmData); // school choice, backup, closing backup, copy data sheet
    TQVServices::SetData(std::make_unique<TQVDataModuleService>());
    RegisterMaintenanceCommands();
    RegisterCoreDialogs();
    m_main = std::make_unique<TfrmMain>();
    if (!m_main->FormCreate()) {
        m_main.reset();
        return TQVStartOutcome::PasswordRefused;
    }
    // Exchange-file data module: with its part.
    splash.reset();
    m_main->show();
    return TQVStartOutcome::Running;
}
