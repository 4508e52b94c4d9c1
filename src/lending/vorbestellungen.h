#pragma once
// The rules of the pre-order window (TfrmVorbestellungen) without widgets: a pupil by number,
// card or name, then titles pre-ordered for the lending school year one at a time, as a typed
// list ("3,5,7", "3-7") or as a whole package; the pupil's pre-orders of the year with their
// fees and sums; deleting one or all of them. The window copies the state into its widgets
// after every call and forwards keys and clicks; tests drive this class directly.
//
// Every change is one transaction on the work connection; messages, questions and sounds go
// through the user prompts (domain/prompts.h).

#include "base/money.h"
#include "lending/deskinput.h"

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One pre-order of the list (sgDaten).
struct TQVVorbestellungRow
{
    int id = 0;          // "ID" (hidden)
    int tid = 0;         // "TID"
    QString kennung;     // "Kennung": the title group
    QString titel;       // "Titel "
    QString leihgebuehr; // "Leihgebühr": the title's full fee, empty when there is none
};

// The sums line: purchase prices and full fees of the pre-orders, the payment percentage noted
// when it is not 100; "Keine Lernmittel für SJ ... vorbestellt" when both sums are 0.
QString VorbestellungSummenText(Money kaufpreis, Money leihpreis, int zahlbetrag, const QString &lmaSchuljahr);

class TQVVorbestellungenDesk
{
public:
    enum class Field
    {
        None,
        Pupil, // edBenutzerNr
        Title, // edBuchNr
    };

    // ---- state the window shows
    QString lbTitel; // "Vorbestellungen für Lernmittelausleihe " + school year
    QString edBenutzerNr, edBuchNr, eLMPaketNr;
    QString lbBenutzer;
    QString lbTitle; // the found title; hidden when empty
    bool lbOK = false;
    bool pnAusleihe = false;      // the title part, while a pupil is chosen
    bool paketVisible = false;    // eLMPaketNr and btLMPaket
    bool btBuchenEnabled = false; // "Vorbestellen"
    QList<TQVVorbestellungRow> rows;
    QString lbSummeAusleihe;
    Field focus = Field::Pupil;
    bool selectAll = false;

    // The chosen pupil (-1: none) and title.
    int FPID = -1;
    int FTID = -1;
    int FLMAZahlbetrag = 0;
    int FLMPaket = 0;
    QString aName, aVorname, aKlasse, aSNR, aSystematikgruppe;
    // The pre-order year: the first four characters of the lending school year.
    int schuljahr = 0;

    // Opening: the heading and year; a pupil (>= 0) loaded.
    void open(int aBenutzerID);

    // Pupil field: Enter; entering it (hides the package controls).
    void pupilEnter();
    void pupilFieldEntered();
    // Title field: Enter; "+" (next pupil); Delete; a refused character.
    void titleEnter();
    void plusKey();
    void titleDelete();
    void titleRefusedChar();
    // The keys the fields take: the pupil field digits, "-" and backspace; the title field also ",".
    static bool PupilKeyAccepted(QChar c);
    static bool TitleKeyAccepted(QChar c);

    // Space, "Vorbestellen": the title in the title field.
    void space();
    void BookTitle();
    // The package button: every lent title of the package in the package field.
    void BookPaket();
    // The pre-order (grid row) deleted after the question, or all of the pupil's of the year.
    void Delete(int row);

    // Name search (shown when the window opened without a pupil): the rows (ID, "Name, Vorname
    // Klasse") for the text, leavers left out. Digits are a pupil number or card; any other
    // text, nine letters too, is the beginning of a name.
    QList<DeskPupilHit> SearchSchueler(const QString &text);
    void pickSearchHit(int id);

    void LoadSchueler();
    void LoadVorbestellungen();
    void LoadTitel();

private:
    // Inserts the pre-orders of the pupil for the year in one transaction; titles that do not
    // exist, titles already pre-ordered and, for a list, titles not lent ("A") are skipped,
    // each with a line saying why in notBooked. -1 when it failed (shown), else the number
    // written. A single title that is skipped is reported here.
    int book(const QList<int> &tids, bool single, QStringList *notBooked = nullptr);
    // A typed list or a package's titles: the confirmation only when something was booked,
    // and what was not booked said with its reason (emptyText: the list names no title).
    void bookList(const QString &list, const QString &emptyText);
    void booked();
    void nothingBooked(const QString &why);
    bool refuseReadOnly();
    void message(const QString &heading, const QString &text, const QString &kind, const QString &sound,
                 const QString &detail = QString());
    void clearTitle();
};
