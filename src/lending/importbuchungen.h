#pragma once
// The rules of the booking import (TfrmImportBuchungen) without widgets: the format list and
// its hints, reading a file into staging rows (the reader by the file's extension), the
// preview of the current row, the marks, and the take-over into the account table (one
// transaction per take-over, TakeOverBookings). The window copies the state into its widgets;
// tests drive this class.

#include "base/bookingreader.h"
#include "domain/accounts/bookingimport.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {
class FbConnection;
}

class TQVImportBuchungen
{
public:
    struct Message
    {
        QString heading;
        QString text;
        QString kind; // "I", "W"
    };
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // The entries of the format list, and the filter entries of the file dialog.
    static const QStringList &Formats();
    static QString FileFilter();
    // The filter entry of a format.
    static QString FormatFilter(int format);
    // The hint under the format list.
    static QString Hint(int format);

    TQVImportBuchungen(kx::db::FbConnection *db, const QDate &periodStart);

    int format = 4;       // "ImportFormat"
    QString folder;       // "ImportOrdner"
    int konto = 1;        // the money account of the bookings ("Bankkonto")
    QString importFile;
    bool previewPage = false;
    QList<TQVStagedBooking> rows;
    int current = -1;
    int anzahlOK = 0;     // taken over in this dialog
    int anzahlFehler = 0; // rows refused
    bool takeAllEnabled = false;
    QList<int> changedPupils; // pupils whose balance the take-overs wrote

    // "Übernommen: n Datensätze", shown when n is above 0.
    QString importAnzahlText() const;
    // Reads the file (staging emptied first); a damaged file gives a message and no rows.
    void ReadFile(const QString &fileName, const Progress &progress, QList<Message> *messages);

    // ---- preview of the current row
    QString vorgangText() const; // date, 4 blanks, kind, 2 blanks, amount
    QString buchungstext() const; // "*" as "Zahlungseingang"/"Zahlungsausgang"
    QString schuelerName() const; // of the row's pupil, or empty
    static QString SchuelerName(kx::db::FbConnection *db, int id);
    void SetCurrent(int row);
    void Next();               // from the last row back to the first
    // Edits of the current row.
    void SetBenutzerID(const QString &text);
    void SetBuchungstext(const QString &text);
    void SetKategorie(const QString &text);
    void SetEName(const QString &text);
    void SetMark(int row, bool marked);
    void MarkAll(bool marked);

    // Take-over of the current row, or of every marked row; true when something was booked.
    bool TakeCurrent(QList<Message> *messages);
    bool TakeMarked(const std::function<bool(int done, int total)> &progress, QList<Message> *messages);

private:
    bool take(const QList<int> &indexes, const std::function<bool(int, int)> &progress, QList<Message> *messages);
    kx::db::FbConnection *m_db;
    QDate m_periodStart;
};
