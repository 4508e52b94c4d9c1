#pragma once
// The rules of the lending desk (TfrmAusleihe) without widgets: the pupil and copy fields, the
// key and focus state, the lookups, the lending booking, the lent list with its sums and overdue
// marks, the undo and the name search. The window copies the state into its widgets after
// every call and forwards keys and clicks; tests drive this class directly.
//
// Messages, questions and sounds go through the hooks (task dialogs and the embedded sounds by
// default). Statements run on the work connection (the open school).

#include "domain/lending/lendingbookings.h"
#include "base/money.h"
#include "lending/deskinput.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>


class QWidget;

// One row of the lent list (sgDaten).
struct TQVLentRow
{
    QString lmNr;         // "LM-Nr"; "--" after an undo
    QString kennung;      // "Kennung": the title group
    QString titel;        // "Titel": title - serial number
    QString az;           // "AZ": lendings, empty for 0
    QString ausleihe;     // "Ausleihe": lending date dd.MM.yyyy
    QString leihdauer;    // "Leihdauer": "dd.mm.yyyy" or "1  Jahr" / "2  Jahre"
    bool overdue = false; // the "Ausleihe" cell in red
    int copyID = -1;
    Money kaufpreis;   // the title's price, for the sums
    Money leihgebuehr; // the lending fee at the pupil's payment percentage

    // Undone at the desk: its first cells marked "--", no longer counted in the sums.
    static QString UndoneMark() { return QStringLiteral("--"); }
    bool undone() const { return lmNr == UndoneMark(); }
    bool operator==(const TQVLentRow &) const = default;
};

// The texts of the lent list's sum label (lbSummeAusleihe).
QString LentSumText(Money kaufpreis, Money leihpreis, int zahlbetrag);
// The due date of a lent copy: the fixed return date, else lending date + 365 days per year of
// the lending period, else none.
QDate LentDueDate(const QDate &ausleihdatum, const QDate &grDatum, int leihdauer);

class TQVAusleiheDesk
{
public:
    enum class Field
    {
        None,
        Pupil, // edBenutzerNr
        Copy,  // edBuchNr
    };

    // Messages, the undo question and sounds go through the user prompts (domain/prompts.h).

    // ---- state the window shows
    QString edBenutzerNr, edBuchNr, eGRDatum;
    QString lbBenutzer, lbBezahlt, lbTitle, lbSummeAusleihe;
    bool pnAusleihe = false, lbOK = false, btAusleihenEnabled = false, btAusleiheRueckgaengig = false;
    bool imLMP = false;
    int lmpNr = 0;
    QByteArray bild; // the pupil's JPEG, empty when none
    Field focus = Field::Pupil;
    bool selectAll = false; // the focused field's text selected
    QList<TQVLentRow> rows;
    QDate lendingDate;
    bool serialMode = false;

    // The loaded pupil (ID -1: none) and copy (-1 before a lookup, 0 not found).
    int pupilID = -1;
    QString pupilName, pupilVorname, pupilKlasse;
    int copyID = -1;
    int copyTitleID = -1;
    QString copyStatus;

    // Opening: today, prompts, a given pupil (>= 0) loaded.
    void open(int aBenutzerID);
    // Closing: the serial-number mode stored.
    void close();

    // Pupil field: any key first, then Enter.
    void pupilKey();
    void pupilEnter();
    // Copy field: any key first; Enter; "+"; a refused character; Delete.
    void copyKey();
    void copyEnter();
    void plusKey();
    void copyRefusedChar();
    void copyDelete();
    // Space on the form, the button: books when the button is enabled.
    void space();
    void BookAusleihe();
    // Undo of the row's lending (after the question).
    void UndoAusleihe(int row);
    // The serial-number switch (label or button).
    void toggleSerialMode();

    // Name search: the rows (ID, "Name, Vorname Klasse") for the text; empty when none. An
    // engine error shows "Fehler beim Laden der Schülerliste: ".
    using SearchHit = DeskPupilHit;
    QList<SearchHit> SearchSchueler(const QString &text);
    void pickSearchHit(int id);

    void LoadSchueler();
    void LoadAusleihen();
    void LoadExemplar();

    // The result of the last booking (for tests and the benchmark).
    BookingResult lastBooking;

    static QString PupilPrompt();
    static QString CopyPrompt();

private:
    // The pupil's lent copies as the list shows them (ordered by copy number), with the
    // pupil's payment percentage for the sum label.
    struct LentList
    {
        QList<TQVLentRow> rows;
        int zahlbetrag = 100;
    };
    // All of the pupil's lent copies, or only the row of one (a copy just booked).
    LentList readLentList(int onlyCopy = -1) const;
    // The list and its sums as shown.
    void showLentList(const LentList &list);
    // The sum label from the rows still lent (not undone).
    void showSums();
    void scanBook();
    BookingResult lend(std::optional<LentList> &lent);
    void showBooking(const BookingResult &booking, const std::optional<LentList> &lent);
    void message(const QString &heading, const QString &text, const QString &kind, const QString &sound);
    void sound(const QString &name);
    void resetPupilDisplay();

    TQVDeskStatements m_statements;
    int m_zahlbetrag = 100; // the loaded pupil's payment percentage as the list was read
};
