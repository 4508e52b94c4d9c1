#pragma once
// The rules of the return desk (TfrmRueckgabe) without widgets: the copy field and its keys, the
// lookup of a lent copy with its borrower, the condition, the damage and maximum-lendings
// questions, the return bookings and the three-line note of what was booked. The window copies
// the state into its widgets after every call; tests drive this class directly.
//
// Two values live for the run: the position of the condition last confirmed by closing the desk
// with " Schließen", and the last answer to the maximum-lendings question.

#include "domain/lending/lendingbookings.h"
#include "lending/deskinput.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TQVRueckgabeDesk
{
public:
    TQVRueckgabeDesk();

    // Messages and sounds go through the user prompts (domain/prompts.h); the two questions
    // are the lending library's own windows.
    // ---- hooks (defaults: the two question windows)
    // TfrmLMSchaden: 1 retire, 2 retire with claim, -1 cancelled.
    std::function<int()> askDamage;
    // TfrmFrageAusmusterung with the text and the remembered answer: 1 retire, 2 keep, -1.
    std::function<int(const QString &text, int remembered)> askMaxLendings;

    // ---- state the window shows
    QString edBuchNr;
    QString lbTitle, lbHinweis;
    bool btRueckgabeEnabled = false, btLeihvertrag = false;
    QByteArray bild;       // the title's JPEG
    QStringList zustaende; // eZustand's entries "code=label"
    QString eZustand;      // the condition text as chosen or typed
    int zustandIndex = -1; // the selected entry, -1 for typed text
    QDate returnDate;
    bool serialMode = false;
    bool focusCopy = true;

    // The loaded copy (copyID 0: none).
    int copyID = 0;
    int titleID = 0;
    int borrowerID = -1;
    QString status;
    int lendings = 0;
    QString borrowerText;

    // Opening: today, the condition list at the remembered position, a given copy (>= 0)
    // loaded with the scanner flag switched off for the run.
    void open(int aExemplarID);
    // Closing; `withOk` (" Schließen") remembers the condition's position.
    void close(bool withOk);

    // Copy field: any key first; Enter; a refused character; Delete.
    void copyKey();
    void copyEnter();
    void copyRefusedChar();
    void copyDelete();
    // Space (form or field), the button: books when the button is enabled.
    void space();
    void toggleSerialMode();

    void LoadExemplar();
    void BookRueckgabe();

    BookingResult lastBooking;

    static QString Prompt();     // after a key
    static QString OpenPrompt(); // at opening
    // The remembered values of the run.
    static int rememberedZustand();
    static int rememberedMaxAnswer();
    static void resetRemembered();

private:
    void message(const QString &heading, const QString &text, const QString &kind, const QString &sound);
    void sound(const QString &name);

    TQVDeskStatements m_statements;
};
