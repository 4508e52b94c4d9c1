#include "domain/lending/bulkbookings.h"

#include "domain/prompts.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbvalue.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>

using namespace kx::db;

namespace {

const QString kLent = QStringLiteral("L");

QList<int> ids(FbQuery &q)
{
    QList<int> out;
    q.open();
    for (; !q.eof(); q.next())
        out << q.field(0).asInt();
    q.close();
    return out;
}

// The wait window for the length of a run, when the run has a text for it.
class RunWindow
{
public:
    RunWindow(const TQVBulkOptions &options, int total) : m_options(options), m_total(total)
    {
        if (!options.waitText.isEmpty())
            Prompts().WaitShow(options.waitText, true);
    }
    ~RunWindow()
    {
        if (!m_options.waitText.isEmpty())
            Prompts().WaitHide();
    }
    RunWindow(const RunWindow &) = delete;
    RunWindow &operator=(const RunWindow &) = delete;

    // Before position `done` (from 0): false when "Abbrechen" was pressed. The window is
    // brought up to date (which lets it paint and take the click on "Abbrechen") at most ten
    // times a second: a position takes about as long as painting it would.
    bool step(int done)
    {
        if (!m_options.waitText.isEmpty()) {
            if (Prompts().WaitCancelled())
                return false;
            if (!m_shown.isValid() || m_shown.hasExpired(100)) {
                Prompts().WaitText(m_options.waitText + QStringLiteral(": ") + QString::number(done + 1) +
                                   QStringLiteral(" von ") + QString::number(m_total));
                Prompts().WaitProgress(done, m_total);
                m_shown.start();
            }
        }
        if (m_options.progress)
            m_options.progress(done, m_total);
        return true;
    }
    void finish(int done)
    {
        if (m_options.progress)
            m_options.progress(done, m_total);
    }

private:
    const TQVBulkOptions &m_options;
    int m_total;
    QElapsedTimer m_shown;
};

void noteBooked(TQVBulkOutcome &out, const BookingResult &r, bool pupilChanged)
{
    ++out.booked;
    out.changed.copies << r.copyID;
    if (r.titleID >= 0 && !out.changed.titles.contains(r.titleID))
        out.changed.titles << r.titleID;
    if (pupilChanged && r.pupilID > 0)
        out.changed.pupils << r.pupilID;
    out.changed.titleCountersOnly = true;
}

// Thrown inside a booking's transaction: the position is not booked (rolled back).
struct BorrowerChanged
{
};

QString notLentReason(const QString &status)
{
    if (status == QLatin1String("V"))
        return QStringLiteral("wurde inzwischen zurückgenommen");
    if (status == QLatin1String("A"))
        return QStringLiteral("ist ausgemustert");
    return QStringLiteral("ist nicht ausgeliehen");
}

} // namespace

TQVQuickLendingSelection QuickLendingSelection(FbConnection &db, const TQVQuickLendingFilter &f)
{
    TQVQuickLendingSelection sel;
    FbQuery copies(db);
    copies.addSql(QStringLiteral("SELECT ID FROM Bestand"));
    copies.addSql(QStringLiteral("WHERE (TitelID=:TID) AND (Status=:Status)"));
    if (f.edition > 0) {
        copies.addSql(QStringLiteral("AND (Auflage=:Auflage)"));
        copies.setParam(QStringLiteral("Auflage"), f.edition);
    }
    // sorted after reading: an ORDER BY on the key would have the engine walk the key's index
    // over every copy of the school instead of the title's copies
    copies.setParam(QStringLiteral("TID"), f.titleID);
    copies.setParam(QStringLiteral("Status"), QStringLiteral("V"));
    sel.copies = ids(copies);
    std::sort(sel.copies.begin(), sel.copies.end());

    if (f.klasse.isEmpty())
        return sel;
    // The class's pupils read once, through the index led by the class: what the filters say of
    // each pupil, whether he takes part and whether he holds a lent copy of the title already
    // (he gets no second one). The counts follow from the same rows. No ORDER BY: sorting by
    // the key would have the engine walk every pupil of the school in key order.
    QStringList filters;
    if (!f.religion.isEmpty())
        filters << QStringLiteral("(s.Religionsunterricht=:Religionsunterricht)");
    // the code may stand anywhere in the pupil's list of languages
    if (!f.language.isEmpty())
        filters << QStringLiteral("(POSITION(CAST(:FS AS VARCHAR(100)) IN s.Fremdsprachen)>0)");
    if (f.paidOnly)
        filters << QStringLiteral("(s.LMA_Bezahlt IS TRUE)");
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT s.ID,"));
    q.addSql(filters.isEmpty() ? QStringLiteral("1,")
                               : QStringLiteral("CASE WHEN ") + filters.join(QStringLiteral(" AND ")) +
                                     QStringLiteral(" THEN 1 ELSE 0 END,"));
    q.addSql(QStringLiteral("CASE WHEN s.LMA_Anmeldung IS TRUE THEN 1 ELSE 0 END,"));
    q.addSql(QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM Bestand b WHERE (b.BenutzerID=s.ID)"
                            " AND (b.TitelID=:TID) AND (b.Status=:Lent)) THEN 1 ELSE 0 END"));
    q.addSql(QStringLiteral("FROM Benutzer s WHERE (s.Klasse=:Klasse)"));
    if (!f.religion.isEmpty())
        q.setParam(QStringLiteral("Religionsunterricht"), f.religion);
    if (!f.language.isEmpty())
        q.setParam(QStringLiteral("FS"), f.language.left(100));
    q.setParam(QStringLiteral("TID"), f.titleID);
    q.setParam(QStringLiteral("Lent"), kLent);
    q.setParam(QStringLiteral("Klasse"), f.klasse);
    q.open();
    for (; !q.eof(); q.next()) {
        const bool holds = q.field(3).asInt() == 1;
        if (holds) {
            ++sel.holders;
            continue;
        }
        if (q.field(1).asInt() != 1)
            continue;
        if (!f.participantsOnly || q.field(2).asInt() == 1)
            sel.pupils << q.field(0).asInt();
        else
            ++sel.notParticipating;
    }
    q.close();
    std::sort(sel.pupils.begin(), sel.pupils.end());
    return sel;
}

QList<TQVLentCopy> QuickReturnSelection(FbConnection &db, const TQVQuickReturnFilter &f)
{
    QList<TQVLentCopy> out;
    FbQuery q(db);
    switch (f.mode) {
    case TQVQuickReturnMode::Titel:
        if (f.titleID < 0)
            return out;
        q.addSql(QStringLiteral("SELECT b.ID, b.BenutzerID FROM Bestand b"));
        q.addSql(QStringLiteral("WHERE (b.Status=:Status) AND (b.TitelID=:TID)"));
        q.setParam(QStringLiteral("TID"), f.titleID);
        break;
    case TQVQuickReturnMode::Klasse:
        // The borrower's class now, not when the copy was lent. Driven from the class's pupils
        // (the index led by the class), each pupil's copies through the borrower's index: an
        // outer join keeps its order whatever the engine makes of the tables' sizes, so one
        // class costs the same in any school. The pupils without a copy fall out below.
        q.addSql(QStringLiteral("SELECT b.ID, b.BenutzerID FROM Benutzer s"));
        q.addSql(QStringLiteral("LEFT JOIN Bestand b ON (b.BenutzerID=s.ID) AND (b.Status=:Status)"));
        if (f.klasseTitleID >= 0) {
            q.addSql(QStringLiteral("AND (b.TitelID=:TID)"));
            q.setParam(QStringLiteral("TID"), f.klasseTitleID);
        }
        q.addSql(QStringLiteral("WHERE (s.Klasse=:Klasse) AND (b.ID IS NOT NULL)"));
        q.setParam(QStringLiteral("Klasse"), f.klasse);
        break;
    case TQVQuickReturnMode::Schueler:
        if (f.pupilID < 0)
            return out;
        q.addSql(QStringLiteral("SELECT b.ID, b.BenutzerID FROM Bestand b"));
        q.addSql(QStringLiteral("WHERE (b.Status=:Status) AND (b.BenutzerID=:SID)"));
        q.setParam(QStringLiteral("SID"), f.pupilID);
        break;
    case TQVQuickReturnMode::Alle:
        q.addSql(QStringLiteral("SELECT b.ID, b.BenutzerID FROM Bestand b"));
        q.addSql(QStringLiteral("WHERE (b.Status=:Status)"));
        break;
    }
    q.setParam(QStringLiteral("Status"), kLent);
    q.open();
    for (; !q.eof(); q.next()) {
        TQVLentCopy c;
        c.copyID = q.field(0).asInt();
        const FbValue b = q.field(1);
        c.borrowerID = b.isNull() ? -1 : b.asInt();
        out << c;
    }
    q.close();
    // in copy-number order, sorted here: an ORDER BY on the key would have the engine walk the
    // key's index over every copy of the school, whatever the mode narrows it to
    std::sort(out.begin(), out.end(),
              [](const TQVLentCopy &a, const TQVLentCopy &b) { return a.copyID < b.copyID; });
    return out;
}

TQVBulkOutcome BulkLend(FbConnection &db, const QList<int> &pupils, const QList<int> &copies,
                        const QDate &date, const QDate &fixedReturnDate, const TQVBulkOptions &options)
{
    TQVBulkOutcome out;
    out.total = int(pupils.size());
    if (pupils.isEmpty())
        return out;
    RunWindow window(options, out.total);
    TQVLendingBookings bookings(db); // its statements stay prepared for the whole run
    bookings.setQuickLending(true);
    if (options.alsoInside)
        bookings.setBeforeCommit([&](const BookingResult &r) { options.alsoInside(db, r); });

    int next = 0; // the next copy to try
    for (int i = 0; i < pupils.size(); ++i) {
        if (!window.step(i)) {
            out.cancelled = true;
            break;
        }
        const int pupil = pupils.at(i);
        enum class Step
        {
            NextPupil,
            NextCopy,
            Stop
        };
        Step step = Step::NextCopy;
        while (step == Step::NextCopy) {
            if (next >= copies.size()) {
                out.outOfCopies = true;
                out.unserved = int(pupils.size()) - i;
                step = Step::Stop;
                break;
            }
            const int copy = copies.at(next++);
            const BookingResult r = bookings.Lend(copy, pupil, date, fixedReturnDate);
            switch (r.outcome) {
            case BookingOutcome::Booked:
                noteBooked(out, r, true);
                if (options.booked)
                    options.booked(r);
                step = Step::NextPupil;
                break;
            case BookingOutcome::AlreadyLent:
            case BookingOutcome::Retired:
            case BookingOutcome::NoSuchCopy:
                ++out.copiesTaken; // another desk was faster: the next copy
                break;
            case BookingOutcome::NoSuchPupil:
            case BookingOutcome::HoldsTitle:
                out.problems << TQVBulkProblem{pupil, -1,
                                               r.outcome == BookingOutcome::HoldsTitle
                                                   ? QStringLiteral("hat bereits ein Exemplar dieses Titels")
                                                   : QStringLiteral("ist nicht mehr vorhanden")};
                --next; // the copy stays for the next pupil
                step = Step::NextPupil;
                break;
            case BookingOutcome::ReadOnly:
                out.readOnly = true;
                out.error = r.error;
                step = Step::Stop;
                break;
            case BookingOutcome::NotLent:
            case BookingOutcome::Failed:
            case BookingOutcome::Unconfirmed: // the connection broke: nothing more is booked
                if (r.outcome == BookingOutcome::Unconfirmed)
                    out.unconfirmed = r;
                out.error = r.error ? r.error
                                    : std::optional<FbError>(FbError(
                                          FbErrorKind::Other, QStringLiteral("Die Ausleihe schlug fehl.")));
                out.problems << TQVBulkProblem{pupil, copy,
                                               r.outcome == BookingOutcome::Unconfirmed
                                                   ? QStringLiteral("Verbindung zum Datenbankserver "
                                                                    "unterbrochen")
                                                   : QStringLiteral("Fehler beim Speichern der Ausleihdaten")};
                step = Step::Stop;
                break;
            }
        }
        if (step == Step::Stop)
            break;
    }
    window.finish(out.booked);
    return out;
}

TQVBulkOutcome BulkReturn(FbConnection &db, const QList<TQVLentCopy> &copies, const QDate &date,
                          const QString &condition, ReturnKind kind, const TQVBulkOptions &options)
{
    TQVBulkOutcome out;
    out.total = int(copies.size());
    if (copies.isEmpty())
        return out;
    RunWindow window(options, out.total);
    TQVLendingBookings bookings(db);
    int expected = -1;
    bookings.setBeforeCommit([&](const BookingResult &r) {
        // lent again to someone else since it was selected: not this run's copy any more
        if (r.pupilID != expected)
            throw BorrowerChanged{};
        if (options.alsoInside)
            options.alsoInside(db, r);
    });
    for (int i = 0; i < copies.size(); ++i) {
        if (!window.step(i)) {
            out.cancelled = true;
            break;
        }
        const TQVLentCopy &c = copies.at(i);
        expected = c.borrowerID > 0 ? c.borrowerID : -1;
        BookingResult r;
        try {
            r = bookings.Return(c.copyID, date, condition, kind);
        } catch (const BorrowerChanged &) {
            out.problems << TQVBulkProblem{
                c.borrowerID, c.copyID,
                QStringLiteral("wurde inzwischen an einen anderen Schüler ausgeliehen")};
            continue;
        }
        bool stop = false;
        switch (r.outcome) {
        case BookingOutcome::Booked:
            noteBooked(out, r, false);
            if (options.booked)
                options.booked(r);
            break;
        case BookingOutcome::NotLent:
            out.problems << TQVBulkProblem{c.borrowerID, c.copyID, notLentReason(r.status)};
            break;
        case BookingOutcome::NoSuchCopy:
            out.problems << TQVBulkProblem{c.borrowerID, c.copyID,
                                           QStringLiteral("ist nicht mehr vorhanden")};
            break;
        case BookingOutcome::ReadOnly:
            out.readOnly = true;
            out.error = r.error;
            stop = true;
            break;
        default:
            if (r.outcome == BookingOutcome::Unconfirmed)
                out.unconfirmed = r;
            out.error = r.error ? r.error
                                : std::optional<FbError>(FbError(
                                      FbErrorKind::Other, QStringLiteral("Die Rückgabe schlug fehl.")));
            out.problems << TQVBulkProblem{c.borrowerID, c.copyID,
                                           QStringLiteral("Fehler beim Speichern der Ausleihdaten")};
            stop = true;
            break;
        }
        if (stop)
            break;
    }
    window.finish(out.booked);
    return out;
}

QString BulkProblemLines(FbConnection &db, const TQVBulkOutcome &outcome, int maxLines)
{
    QStringList lines;
    const int shown = std::min<int>(maxLines, int(outcome.problems.size()));
    for (int i = 0; i < shown; ++i) {
        const TQVBulkProblem &p = outcome.problems.at(i);
        QString who;
        if (p.pupilID > 0) {
            FbQuery q(db, QStringLiteral("SELECT Name, Vorname FROM Benutzer WHERE ID=:ID"));
            q.setParam(QStringLiteral("ID"), p.pupilID);
            q.open();
            who = QStringLiteral("SID ") + QString::number(p.pupilID);
            if (!q.eof())
                who += QStringLiteral(" ") + q.field(0).asString() + QStringLiteral(", ") +
                       q.field(1).asString();
        }
        if (p.copyID > 0) {
            const QString copy = QStringLiteral("Lernmittel-Nr. ") + QString::number(p.copyID);
            who = who.isEmpty() ? copy : who + QStringLiteral(" (") + copy + u')';
        }
        lines << QString(who + QStringLiteral(": ") + p.reason).toHtmlEscaped();
    }
    if (outcome.problems.size() > shown)
        lines << QStringLiteral("... und ") + QString::number(outcome.problems.size() - shown) +
                     QStringLiteral(" weitere");
    return lines.join(QStringLiteral("<br>"));
}
