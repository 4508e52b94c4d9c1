#pragma once
// The title and stock reports of the catalogue: the title catalogue, the package titles, the
// title lists, the data sheets of a title and of copies, the stock summary, the list of copies,
// the inventory list, additions, retirements and the order forms. The routines themselves are
// declared in reportroutines.h; this header gives what they are built from, so that tests call
// it directly: the filters of the dialogs, the statements (every value a bound parameter), the
// templates, and the questions a routine asks (IStockReportPrompts, answered by the dialogs).

#include "reports/formularprint.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

// ---------------------------------------------------------------------------------------------
// Filters

// The first entry of the dialogs' lists; like an empty text it applies no filter.
inline const QString kAlleEintrag = QStringLiteral("<Alle>");

// The title filters of the title catalogue, the stock summary and the list of copies. Texts
// that are empty or "<Alle>" apply no filter; numbers below 0 apply none.
struct TQVTitelFilter
{
    int titelID = -1;
    QString schulform;
    int jahrgang = -1;
    // "A" lending titles; "K" the titles bought by the pupils, kind "K" or the older "S"; any
    // other kind selects that kind.
    QString beschaffungsart;
    QString verlagID;
    QString fachbereich;
    QString standort;  // main location (title catalogue only)
    QString reihe;     // series (title catalogue only)
    QString medienart;
    QString sprache;
};

// The copy filters of the list of copies.
struct TQVBestandslisteFilter
{
    TQVTitelFilter titel;
    QString status;        // "V", "L", "A"; none: every copy but the retired ones
    int auflage = -1;      // edition
    int ausleihen = -1;    // number of lendings (a copy never lent counts 0)
    QString standort;      // location of the copy
    bool sortAusleihen = false;
};

// The copies of the copy data sheet: single numbers (comma-separated), else the range
// "von"/"bis", else the one number "von"; a title ID of 0 or more narrows to that title.
struct TQVExemplarAuswahl
{
    int titelID = -1;
    int von = -1;
    int bis = -1;
    QString einzelnummern;
};

// Whether a filter text applies.
bool FilterApplies(const QString &value);
// A dialog's number field: its whole number, -1 when it holds none.
int FilterNumber(const QString &text);

// ---------------------------------------------------------------------------------------------
// Statements

TQVPrintStatement LernmittelverzeichnisStatement(const TQVTitelFilter &f);
// paketNr 0 or more: that package only; -1 all.
TQVPrintStatement LernmittelpaketeStatement(int paketNr);
// paketNr above 0: that package only.
TQVPrintStatement LernmittellistenStatement(int paketNr);
// titelID 0 or more: that title only.
TQVPrintStatement DatenblattTitelStatement(int titelID);
TQVPrintStatement DatenblattLMExemplarStatement(const TQVExemplarAuswahl &a,
                                                const TQVReportLendingValues &lending);
// titelID above 0 filters (0 does not).
TQVPrintStatement BestandsuebersichtStatement(const TQVTitelFilter &f);
TQVPrintStatement BestandslisteStatement(const TQVBestandslisteFilter &f);
TQVPrintStatement InventurlisteStatement();
TQVPrintStatement ZugangslisteStatement(const QDate &from, const QDate &to);
TQVPrintStatement AbgangslisteStatement(const QDate &from, const QDate &to);
TQVPrintStatement BestellscheinStatement(int bestellungID);

// The numbers of the single-numbers field: the first item always (-1 when it is no number),
// the further items that are numbers of 0 or more.
QList<int> ExemplarEinzelnummern(const QString &text);

// ---------------------------------------------------------------------------------------------
// Templates and titles

struct TQVReportTemplate
{
    QString file;     // full path below the forms folder; empty: the embedded template only
    QString resource; // embedded template; empty: the file only
    QString title;    // AuswahlTitel; empty: left as it is
};

// "Lernmittelverzeichnis.fr3" or, for "Bild", "Lernmittelverzeichnis mit Bildern.fr3" in the
// folder "Lernmittellisten", with their embedded templates.
TQVReportTemplate LernmittelverzeichnisTemplate(const QString &art);
// The title lists: "", "Lernmittelliste", "Lernmittelliste Einzelausleihe" and
// "Lernmittelliste Paketausleihe" with their embedded templates; any other name is a template
// file of the folder "Lernmittellisten".
TQVReportTemplate LernmittellistenTemplate(const QString &reportName);
// Whether a title-list name belongs to the pupil title lists.
bool IsSchuelerLernmittelliste(const QString &reportName);
// The order forms A, B and NI; any other name is a template file of "Lernmittelbestellung".
TQVReportTemplate BestellscheinTemplate(const QString &formName);
// The period of the additions and retirements: an invalid first day becomes 1 August of the
// school year of today, an invalid last day today.
void DefaultListPeriod(QDate &from, QDate &to, const QDate &today);

// ---------------------------------------------------------------------------------------------
// What the routines ask

class IStockReportPrompts
{
public:
    virtual ~IStockReportPrompts();
    // The dialogs of the title catalogue, the stock summary and the list of copies have no
    // cancel: closing them runs the report with their filters.
    virtual TQVTitelFilter AskLernmittelverzeichnis() = 0;
    virtual TQVTitelFilter AskBestandsuebersicht() = 0;
    virtual TQVBestandslisteFilter AskBestandsliste() = 0;
    // The package dialog: -1 all packages, else the typed number; nothing when cancelled.
    virtual std::optional<int> AskPaket(const QString &heading, int preset) = 0;
    // The title dialog without classes: the title ID, -1 for all; nothing when cancelled.
    virtual std::optional<int> AskTitel(const QString &heading) = 0;
    // The copy dialog; nothing when cancelled.
    virtual std::optional<TQVExemplarAuswahl> AskExemplare(const QString &heading) = 0;
    // The period; false when cancelled.
    virtual bool AskPeriod(QDate &from, QDate &to, const QString &title) = 0;
    // The order number, proposed the highest one; nothing when cancelled (-1 for a text that
    // is no number).
    virtual std::optional<int> AskBestellung(int proposed) = 0;
};

// The questions the routines ask: the dialogs, unless replaced (tests; null: the dialogs).
IStockReportPrompts &StockReportPrompts();
void SetStockReportPrompts(std::unique_ptr<IStockReportPrompts> prompts);
// The dialogs (stockreportdialogs.cpp).
std::unique_ptr<IStockReportPrompts> CreateStockReportDialogs();
