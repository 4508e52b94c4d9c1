#pragma once
// The rules of the shared tables of the data module: the values a new row gets, the checks and
// derived values before a row is saved, the questions and refusals before a row is deleted, and
// how engine errors on saving, editing and deleting are answered. They hang on the hooks of the
// table objects, so they apply to every form that edits through tbTitel, tbBestand, tbBenutzer,
// tbVerlage and tbLieferanten; rows written by SQL statements do not pass through them.
//
// The decisions are the plain functions below (no widgets, no database); InstallTableRules
// wires them to the tables and asks the questions.
//
// A "row" is a map from the column names as the program writes them ("Verleihpreis") to the
// values (an invalid QVariant is an empty field). A "changes" map holds the fields a rule sets;
// an invalid QVariant there clears the field.

#include "base/money.h"
#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

class TdmData;

// Hooks the rules onto the five shared tables of the data module and sets its calculated field
// B_JG. Called once by the data module's constructor.
void InstallTableRules(TdmData &dm);

namespace tablerules {

// ---- titles (Titel)

QVariantMap TitelNewRecordValues(const QDate &today);
// Lending fee only for titles for lending ("A") and from 0,50 on; grade, lending period and
// order count below their minimum are cleared; Jahrgang_Bis := Jahrgang_Von + Leihdauer - 1
// (empty counts as 0); Wahltitel is true or false, never empty.
QVariantMap TitelBeforePostChanges(const QVariantMap &row);
// The grade range shown in the grids ("5-6", "5", or empty without a first grade).
QString TitelJahrgangText(const QVariant &jahrgangVon, const QVariant &jahrgangBis);

// ---- copies (Bestand)

QVariantMap BestandNewRecordValues(const QDate &today);
// Edition below 1 cleared; a lent copy without borrower becomes available; a retired copy
// gets today as its date of retirement when it has none; an available copy has none.
QVariantMap BestandBeforePostChanges(const QVariantMap &row, const QDate &today);

// ---- pupils (Benutzer)

QVariantMap BenutzerNewRecordValues(const QDate &today, bool hasMAB);

struct BenutzerPostOptions
{
    bool kontoCheck = false; // the strict payment check of the lending parameters
    bool hasMAB = true;      // the table has the field MAB
    // The fee of a package for a payment percentage (TQVLMPakete::GetLMPaketEntgelt).
    std::function<Money(int paket, int zahlbetrag)> paketEntgelt;
};

// The fee the row being saved stands for: the package's fee at the row's payment percentage
// when it has a package, else its own LMA_Entgelt (empty = 0).
Money BenutzerEntgelt(const QVariantMap &row, const BenutzerPostOptions &options);
// The save rules in their order: a package clears the typed fee; with the strict payment
// check the paid mark follows the fee and the balance (PupilPaidMark); class "AB" (any case)
// becomes "<AB>", and a pupil of class "<AB>" has left (status "A", no grade, no package, not
// registered, not paid, no direct debit), any other pupil (also one without a class) loses
// the mark MAB; blanks are removed from the account number and the bank code.
QVariantMap BenutzerBeforePostChanges(const QVariantMap &row, const BenutzerPostOptions &options);

// ---- texts of the messages and questions

QString ReadOnlyText();
QString TitelDeleteRefusedHeading();
QString TitelDeleteRefusedText(int tid, int count);
QString TitelDeleteQuestionHeading();
QString TitelDeleteQuestionText(int tid);
QString TitelDeleteAction();
QString NotDeleteCaption();
QString BestandDeleteBoxTitle();
QString BestandDeleteQuestionText(int id);
QString BenutzerDeleteRefusedHeading();
QString BenutzerDeleteRefusedText(int id, int count);
QString BenutzerDeleteQuestionHeading();
QString BenutzerDeleteQuestionText(int id);
QString BenutzerDeleteAction();
// "Name, Vorname geb. dd.mm.yyyy ist in der Datenbank bereits vorhanden."
QString BenutzerDuplicateText(const QString &name, const QString &vorname, const QDate &geburtsdatum);
QString LieferantIDMissingText();

// ---- engine errors of saving, editing and deleting

enum class TableErrorCase
{
    DuplicateKey,  // a row with that key exists
    RecordLocked,  // another user holds the row (lock conflict or lock wait timed out)
    TableLocked,   // the table is in use by an exclusive operation
    RecordChanged, // the row was changed or deleted by another user since it was read
    Other,
};

TableErrorCase ClassifyTableError(const kx::db::FbError &error);

// The text of the duplicate-key box; of the lock questions; of the changed-row notice.
QString DuplicateKeyText();
QString RecordLockedQuestion();
QString TableLockedQuestion();
QString RecordChangedText();

} // namespace tablerules
