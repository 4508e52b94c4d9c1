#pragma once
// The rules of the booking dialog (TfrmLMKontoBuchung) without widgets: one booking of the fee
// account, new or changed, optionally for a pupil; the category rule, the changed/unchanged
// state, loading and searching pupils, and saving through SaveAccountBooking (the row, the
// pupil's balance and paid mark in one transaction). The window copies the state into its
// widgets after every step and hands every edit back; tests drive this class.
//
// A changed booking keeps the kind it was stored with (a cancelled one stays cancelled); the
// category rule sets the kind only when the category itself is changed.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

class TQVKontoBuchung
{
public:
    // The fields the focus goes to.
    enum class Field
    {
        None,
        Datum,
        BelegNr,
        Buchungstext,
        Kategorie,
        Konto,
        BenutzerNr,
        Betrag,
    };
    // A message for the window to show.
    struct Message
    {
        QString heading;
        QString text;
        QString kind; // "I", "W"
        QString detail;
    };
    struct SearchHit
    {
        int id = 0;
        QString auswahl; // "Name, Vorname Klasse"
    };

    // The money account chosen for the last saved booking (-1 none); lives as long as the program.
    static int LastKonto();
    static void SetLastKonto(int konto);

    TQVKontoBuchung(kx::db::FbConnection *db, const QString &bzLeihpreis, const QDate &periodStart);

    // ---- entries (the window writes them; a change marks the entries as changed)
    QString datum;        // as typed
    QString belegNr;
    QString buchungstext;
    QString kategorie;
    int konto = -1;       // index into MoneyAccountNames(), -1 none
    QString art = QStringLiteral("E"); // "E", "A", or "S" for a cancelled booking kept as it is
    QString person;
    QString benutzerNr;   // the pupil-ID field
    QString betrag = QStringLiteral("0,00");

    // ---- what the window shows
    QString caption;      // "Buchung - Neu", "Buchung <ID>"
    QString kontostandText; // "Sollbetrag: ...   Kontostand: ..."
    QString schuelerName;
    bool changed = false;
    bool dataBaseChanged = false; // a booking was saved while the dialog was open
    QList<int> changedPupils;     // pupils whose balance and paid mark the saved bookings wrote
    bool feeCategory = false;     // tints booking text and person
    Field focus = Field::BelegNr;
    bool pupilFieldsEnabled() const { return m_benutzerID < 0; }
    bool searchPanelVisible() const { return m_buchungID < 0 && m_benutzerID < 0; }
    bool buchenEnabled() const;
    QString artText() const; // "Einnahme", "Ausgabe", "Storniert"
    int buchungID() const { return m_buchungID; }

    // Opening: aBuchungID -1 for a new booking; aBenutzerID -1 when the caller gives no pupil.
    // An existing booking is loaded (a failure gives the message).
    void Open(int aBuchungID, int aBenutzerID, QList<Message> *messages);
    // The presets of a caller (before Open): they count as the loaded state.
    void Preset(const QString &art, const QString &kategorie, const QString &benutzerNr, const QString &person,
                const QString &buchungstext);

    // Edits of the window.
    void Edited()
    {
        changed = true;
        m_blocked = false;
    }
    void SetKategorie(const QString &text); // the category rule
    void SetArt(const QString &code);       // "E" or "A"

    // Loads the pupil of the pupil-ID field (Enter) or of a search hit: booking text, person,
    // name and balance; a number with no pupil gives "Schüler nicht vorhanden".
    void LoadPupil(int id, QList<Message> *messages);
    void LoadPupilFromField(QList<Message> *messages);
    // The pupil search: a pupil number or card, or the start of a name.
    QList<SearchHit> Search(const QString &text, QList<Message> *messages) const;

    // The quick date input on Enter: the typed text as a date, written back as "dd.mm.yyyy".
    void ReformatDatum();

    // "Buchen": true when the booking was saved.
    bool Save(QList<Message> *messages);

private:
    void loadBooking(QList<Message> *messages);
    void applyCategoryRule();

    kx::db::FbConnection *m_db;
    QString m_bzLeihpreis;
    QDate m_periodStart;
    int m_buchungID = -1;
    int m_benutzerID = -1;
    bool m_blocked = false; // a save failed: "Buchen" waits for the next change
};
