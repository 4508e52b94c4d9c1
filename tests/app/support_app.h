#pragma once
// Helpers of the tests that run the started program: the application context as "kornalis"
// starts it, and the ways its tests open a school (the sample school through "Schule
// auswählen", a school of the test's own through the menu).

#include "app/startup.h"
#include "reports/catalog_stock.h"
#include "reports/engine/reportprepared.h"
#include "support/dialogscript.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace kxapptest {

// The application context of the program file "kornalis" in programDir, started as the program
// starts it (the check for administrator rights answers no); null when it did not reach its
// main window (the outcome is logged).
std::unique_ptr<TQVAppContext> StartProgram(const QString &programDir);

// The same for a test that creates schools of its own: the engine runs from the tests' root,
// sounds are off and new schools are created with the fast options of test databases.
std::unique_ptr<TQVAppContext> StartProgramForOwnSchools(const QString &programDir);

// The same in a home of the test's own (home), the program file in prog, the platform's
// warnings quiet; null when a folder is missing or the program did not start.
std::unique_ptr<TQVAppContext> StartProgramInOwnHome(const QTemporaryDir &home, const QTemporaryDir &prog);

// "Schule auswählen" of the main window with the data folder's only school picked in the school
// choice (an empty data folder gets the sample school first). Whether a school is open; the
// texts of the dialogs that opened go to shown.
bool ChooseOnlySchool(const TQVAppContext &ctx, QStringList *shown = nullptr);

// StartProgram, then ChooseOnlySchool: the started program with the data folder's only school
// open; null when either failed (the dialogs' texts are logged).
std::unique_ptr<TQVAppContext> StartProgramWithOnlySchool(const QString &programDir);

// The started program with the data folder's only school open, in a home folder and a program
// folder of its own (the home folder redirected there): what a test of the windows starts from
// in initTestCase and ends in cleanupTestCase.
class ProgramWithOnlySchool
{
public:
    // Makes the folders, redirects the home folder and runs StartProgramWithOnlySchool; false
    // (the cause logged) when a folder could not be made or the program did not start.
    bool start();
    // Ends the program; the folders stay until the object goes.
    void end() { m_ctx.reset(); }
    TQVAppContext *operator->() const { return m_ctx.get(); }
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
};

// Creates the local school `name` of the data folder by opening it (DBOpen), as the first
// opening of a new school does; it stays open, and the main window (when there is one) shows it
// as after a school choice. Dialogs on the way are the caller's to answer.
bool CreateSchool(const QString &name);

// Opens the local school `name` of the data folder through the main window's "Datenbank
// auswählen", the school chosen as the user chooses it in the dialog (the choice stays set for
// later openings). Whether it is open; the texts of the dialogs that opened go to shown.
bool OpenSchoolFromMenu(const TQVAppContext &ctx, const QString &name, QStringList *shown = nullptr);

// The answers of the title and stock reports' questions as the menu's tests give them: every
// title, package and order, the copies 1 to 12, a booking day given by a window as it is and
// otherwise a period over every year.
class AllStockReportPrompts : public IStockReportPrompts
{
public:
    TQVTitelFilter AskLernmittelverzeichnis() override { return {}; }
    TQVTitelFilter AskBestandsuebersicht() override { return {}; }
    TQVBestandslisteFilter AskBestandsliste() override { return {}; }
    std::optional<int> AskPaket(const QString &, int) override { return -1; }
    std::optional<int> AskTitel(const QString &) override { return -1; }
    std::optional<TQVExemplarAuswahl> AskExemplare(const QString &) override;
    bool AskPeriod(QDate &from, QDate &to, const QString &) override;
    std::optional<int> AskBestellung(int proposed) override { return proposed; }
};

// The texts of prepared pages, in page order; with a name only those of the objects of that
// name.
QStringList ReportTexts(const std::vector<kxreport::PreparedPage> &pages, const QString &name = QString());

// In the print menu `menu` (the dialog "Drucken"): chooses the entry of the group and presses
// "Drucken"; false (the menu closed) when the menu has no such entry.
bool ChooseInPrintMenu(QWidget *menu, const QString &group, const QString &entry);

// In a print scope that offers a class ("rbKlasse", the list "cbKlassen"): chooses the class
// `klasse` and presses "OK".
void ChooseClassInPrintScope(QWidget *scope, const QString &klasse);

// The step of a dialog script for the backup dialog of "Datensicherung": "Sichern" with the
// proposed ZIP file taken as it is, then "Schließen"; the file saved goes to archive. Another
// dialog in its place is cancelled.
kxtest::DialogScript::Step SaveZipBackupStep(QString *archive);

// Answers up to `steps` dialogs of a report routine as a user who keeps the start values: a
// message box is confirmed (its text goes to shown), the print scope is cancelled (all pupils),
// any other dialog is confirmed (its title and " (bestätigt)" go to shown).
void AnswerWithStartValues(kxtest::DialogScript &script, QStringList *shown, int steps = 4);

} // namespace kxapptest
