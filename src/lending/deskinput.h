#pragma once
// Input rules that the lending desk and the return desk share: how a typed or scanned number is
// read, which keys the number fields accept, the copy field's serial-number mode and the
// run-time scanner flag (with the texts of their switches).

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace kx::db {
class FbStatementReuse;
}

class TQVKornalis;
class TQVLendingBookings;
struct BookingResult;

// What a number field read.
struct DeskCode
{
    enum Kind
    {
        None,      // no number (empty, not a number, negative)
        Pupil,     // a pupil card of this school (kind digit 3)
        Copy,      // a copy label of this school (kind digit 4)
        OtherCode, // nine characters that are neither (another school, another kind)
        Number,    // a plain number of 0 or more
    };
    Kind kind = None;
    int number = -1; // Pupil, Copy, Number: the number; OtherCode: the nine digits' value (or -1)
};

// Reads a field: stripped of " -+*/%"; nine characters are a desk code (kind digit, school code
// of the lending parameters or any when that is 0, six-digit number); any other text is a
// plain number, of which only the first `maxPlainLength` characters count (0: all).
DeskCode ReadDeskCode(const QString &text, const TQVKornalis &params, int maxPlainLength = 20);

// The number field's key filter: digits, backspace and "-".
bool DeskNumberKeyAccepted(QChar c);

// Enter in a desk's pupil field: a pupil card of this school or a plain number is written back
// as the pupil's number (true: load that pupil); a pupil card of another school stays as it
// is; any other code, and a text that is no number, empties the field.
bool DeskPupilEnter(QString &field, const TQVKornalis &params);

// One pupil of a desk's name search.
struct DeskPupilHit
{
    int id;
    QString auswahl; // "Name, Vorname Klasse"
};
// The pupils of the work connection whose name begins with the text ("%" and "_" typed are
// letters), or, with a number of 0 or more, the pupil with that ID; pupils who left ("<AB>")
// are left out; by name, first name and class. Errors reach the caller (kx::db::FbError).
QList<DeskPupilHit> SearchDeskPupils(const QString &text, int number);

// The serial-number mode of the copy fields, shared by both desks and kept in the program
// settings ("LMNrSuchFeld"): read when a desk opens, stored when it closes.
bool DeskSerialMode();
void SetDeskSerialMode(bool serial);
// "Serien-Nr." or "Lernmittel-Nr.".
QString DeskNrArtText(bool serial);

// The run-time scanner flag of the lending parameters (read by both desks and the copy
// retirement; never saved).
bool DeskScannerOn();
void SetDeskScannerOn(bool on);
// Captions and hint of the scanner switch.
QString ScannerSwitchCaption(bool on);
QString ScannerSwitchHint();

// "Die Datenbank ist schreibgeschützt. ..." when the open school is read-only, else empty.
QString DeskReadOnlyText();

// After a booking: the open school's shared tables read again only the rows it changed (the
// copy, its title, the pupil), so the main window's grids show it at once. Nothing for a
// booking that was refused or failed.
void ShowBookingInTables(const BookingResult &booking);

// A desk's booking: `book` runs it with the booking class on the work connection, and what it
// changed (the copy, its title) reaches the open school's shared tables as in
// ShowBookingInTables, but read inside the booking's own transaction and put in place once it
// is committed: no transaction of its own, and the tables never show a booking that failed.
// `alsoBeforeCommit` reads what else the desk shows of the booking (the pupil's list) in that
// transaction. On another connection than the data module's the rows are read after the
// commit instead (inside, the other connection would read them without the booking).
BookingResult BookAndShow(const std::function<BookingResult(TQVLendingBookings &)> &book,
                          const std::function<void(const BookingResult &)> &alsoBeforeCommit = {});

// While a desk is open its statements (lookups, bookings, the reads after a booking) stay
// prepared from one scan to the next: the desk's opening to its closing is one unit of work of
// the work connection (FbStatementReuse). Nothing is kept while no desk is open.
class TQVDeskStatements
{
public:
    TQVDeskStatements();
    ~TQVDeskStatements();
    TQVDeskStatements(const TQVDeskStatements &) = delete;
    TQVDeskStatements &operator=(const TQVDeskStatements &) = delete;
    // On the work connection when a school is open; again: a new unit on the current one.
    void begin();
    void end();

private:
    std::unique_ptr<kx::db::FbStatementReuse> m_reuse;
};
