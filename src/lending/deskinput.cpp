/*
 * Input rules shared by the lending and return desks, and their booking path. ReadDeskCode
 * classifies a field's text for DeskPupilEnter and the desks, and SearchDeskPupils queries the
 * work connection. BookAndShow runs a booking and, on the data module's own connection, reads the
 * changed rows inside the booking's transaction, applying them only once the booking went through.
 * TQVDeskStatements keeps statements prepared between begin and end.
 */
#include "lending/deskinput.h"

#include "domain/data.h"
#include "domain/freshrows.h"
#include "domain/lending/lendingbookings.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"

#include "base/barcode.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/tablerules.h"

DeskCode ReadDeskCode(const QString &text, const TQVKornalis &params, int maxPlainLength)
{
    DeskCode code;
    const QString s = TrimBarcodeStr(text);
    if (s.isEmpty())
        return code; // reads as "*": no number
    // Nine characters: the first digit is the kind, the next two the school, the last six the
    // number; e.g. with KennungSL 3 and KennungSchule 12, "312000045" reads as pupil 45.
    if (s.size() == 9) {
        int value = -1;
        const bool digits = BarcodeDigitsToInt(QStringView(s), value);
        const int kind = s.at(0).digitValue();
        const int school = s.mid(1, 2).toInt();
        const bool ourSchool = params.KennungSchule == 0 || school == params.KennungSchule;
        int number = 0;
        if (!BarcodeDigitsToInt(QStringView(s).mid(3), number))
            number = 0;
        if (ourSchool && kind == params.KennungSL) {
            code.kind = DeskCode::Pupil;
            code.number = number;
        } else if (ourSchool && kind == params.KennungLM) {
            code.kind = DeskCode::Copy;
            code.number = number;
        } else {
            code.kind = DeskCode::OtherCode;
            code.number = digits ? value : -1;
        }
        return code;
    }
    // Any other length is a plain number, cut to maxPlainLength characters before parsing.
    const QString plain = maxPlainLength > 0 ? s.left(maxPlainLength) : s;
    bool ok = false;
    const qlonglong value = plain.toLongLong(&ok);
    // Values beyond int range, e.g. 99999999999, stay None instead of wrapping.
    if (ok && value >= 0 && value <= std::numeric_limits<int>::max()) {
        code.kind = DeskCode::Number;
        code.number = int(value);
    }
    return code;
}

bool DeskNumberKeyAccepted(QChar c)
{
    return c.isDigit() || c == QChar(u'\b') || c == QChar(u'-');
}

bool DeskPupilEnter(QString &field, const TQVKornalis &params)
{
    const DeskCode code = ReadDeskCode(field, params);
    switch (code.kind) {
    case DeskCode::Pupil:
    case DeskCode::Number:
        field = QString::number(code.number);
        return true;
    case DeskCode::OtherCode:
        // a pupil card of another school does nothing; any other code empties the field
        if (TrimBarcodeStr(field).at(0).digitValue() != params.KennungSL)
            field.clear();
        return false;
    case DeskCode::Copy:
    case DeskCode::None:
        break;
    }
    field.clear();
    return false;
}

QList<DeskPupilHit> SearchDeskPupils(const QString &text, int number)
{
    kx::db::FbQuery q(WorkConnection());
    q.addSql(QStringLiteral(
        "SELECT ID, (COALESCE(Name, '')||', '||COALESCE(Vorname, '')||' '||COALESCE(Klasse, ''))"
        " AS Auswahl FROM Benutzer"));
    // A negative number means a name search; otherwise the ID alone selects the pupil and the text
    // is ignored.
    if (number < 0) {
        q.addSql(QStringLiteral("WHERE Name LIKE :Name ESCAPE '\\'"));
        QString pattern = text;
        // Backslash is escaped first so the escapes added for % and _ are not doubled; the ESCAPE
        // clause then makes them literal.
        pattern.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'%', QStringLiteral("\\%"))
            .replace(u'_', QStringLiteral("\\_"));
        // The escaped text is cut to 39 characters before the trailing wildcard makes it a prefix
        // match.
        q.setParam(QStringLiteral("Name"), QString(pattern.left(39) + u'%'));
    } else {
        q.addSql(QStringLiteral("WHERE ID = :SID"));
        q.setParam(QStringLiteral("SID"), number);
    }
    // IS DISTINCT FROM also keeps pupils whose class is NULL, which a plain <> would drop.
    q.addSql(QStringLiteral("AND Klasse IS DISTINCT FROM :KlasseAB"));
    q.addSql(QStringLiteral("ORDER BY Name, Vorname, Klasse"));
    q.setParam(QStringLiteral("KlasseAB"), QStringLiteral("<AB>"));
    q.open();
    QList<DeskPupilHit> hits;
    for (; !q.eof(); q.next())
        hits << DeskPupilHit{q.field(0).asInt(), q.field(1).asString()};
    return hits;
}

bool DeskSerialMode()
{
    return ProgEnv && ProgEnv->LMNrSuchFeld == 1;
}

void SetDeskSerialMode(bool serial)
{
    if (ProgEnv)
        ProgEnv->LMNrSuchFeld = serial ? 1 : 0;
}

QString DeskNrArtText(bool serial)
{
    return serial ? QStringLiteral("Serien-Nr.") : QStringLiteral("Lernmittel-Nr.");
}

bool DeskScannerOn()
{
    return LendingParams ? LendingParams->BarcodescannerVerwenden : true;
}

void SetDeskScannerOn(bool on)
{
    if (LendingParams)
        LendingParams->BarcodescannerVerwenden = on;
}

QString ScannerSwitchCaption(bool on)
{
    return on ? QStringLiteral("Barcodescanner verwenden") : QStringLiteral("Handeingabe");
}

QString ScannerSwitchHint()
{
    return QStringLiteral("Bei Barcodescanner wird die Eingabe direkt verbucht, bei Handeingabe muss zur "
                          "Bestätigung zusätzlich die Leertaste gedrückt werden.");
}

QString DeskReadOnlyText()
{
    return ProgEnv && ProgEnv->ReadOnly ? tablerules::ReadOnlyText() : QString();
}

namespace {

// A booking writes the copy and recounts its title; the pupil's row stays as it was.
TQVChangedRows bookedRows(const BookingResult &booking)
{
    TQVChangedRows rows;
    // The title is refreshed only for its counters, and only when the booking names one.
    rows.copies = {booking.copyID};
    if (booking.titleID >= 0)
        rows.titles = {booking.titleID};
    rows.titleCountersOnly = true;
    return rows;
}

} // namespace

void ShowBookingInTables(const BookingResult &booking)
{
    if (!booking.booked() || !dmData)
        return;
    dmData->RefreshChangedRows(bookedRows(booking));
}

BookingResult BookAndShow(const std::function<BookingResult(TQVLendingBookings &)> &book,
                          const std::function<void(const BookingResult &)> &alsoBeforeCommit)
{
    kx::db::FbConnection &db = WorkConnection();
    // Comparing addresses tells whether the work connection is the data module's own connection.
    const bool inside = dmData && &db == &dmData->DataBase();
    TQVLendingBookings bookings(db);
    TQVFreshRows fresh;
    // Runs inside the booking's transaction, so the rows are read with the booking visible but not
    // yet committed, followed by the caller's extra reads.
    bookings.setBeforeCommit([&](const BookingResult &r) {
        if (inside)
            fresh = ReadChangedRows(*dmData, bookedRows(r));
        if (alsoBeforeCommit)
            alsoBeforeCommit(r);
    });
    const BookingResult r = book(bookings);
    // A booking that did not go through returns before any rows reach the tables.
    if (!r.booked())
        return r;
    // On the data module's connection the rows read before the commit are applied; on another
    // connection they are read now, after the commit.
    if (inside)
        ApplyChangedRows(*dmData, fresh);
    else
        ShowBookingInTables(r);
    return r;
}

TQVDeskStatements::TQVDeskStatements() = default;

TQVDeskStatements::~TQVDeskStatements() = default;

void TQVDeskStatements::begin()
{
    // Ending first means a second begin replaces the previous unit instead of nesting it.
    end();
    // With no school open, no reuse object is created and no statements are kept.
    if (kx::db::FbConnection *db = WorkConnectionOrNull())
        m_reuse = std::make_unique<kx::db::FbStatementReuse>(*db);
}

void TQVDeskStatements::end()
{
    m_reuse.reset();
}
