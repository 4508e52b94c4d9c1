/*
 * Prepares a direct-debit export from the pupils with bank collection who are not marked paid. The
 * loader works out each pupil's fee and balance, and the open amount (fee minus balance) then
 * serves both as the 1.00 threshold and as the debit amount. The preview and the file builder
 * apply the same threshold. The file builder validates its sender through TDtausWriter and gives
 * every owing pupil one debit. Refused bank data is collected, not fatal. The typed sender fields
 * are checked separately, with German messages naming the field. Only the loader and the final
 * paid marking touch the database.
 */
#include "domain/accounts/dtaexport.h"

#include "base/filewriter.h"
#include "base/lendingvalues.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

#include <QtCore/QFileInfo>

using namespace kx::db;

QList<TQVDtaPupil> LoadDtaSelection(FbConnection &db, const QString &klasse)
{
    // An empty class and "<alle>" both mean every class, so no class parameter is bound.
    const bool oneClass = !klasse.isEmpty() && klasse != QLatin1String("<alle>");
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT s.ID, s.Name, s.Vorname, s.Kontoinhaber, s.Kontonummer, s.BLZ,"));
    q.addSql(QStringLiteral("  s.Lernmittelpaket, s.LMA_Entgelt, s.LMA_Zahlbetrag, s.Kontostand, p.LPreis"));
    // LEFT JOIN keeps pupils whose package number has no LMP row; their LPreis then reads NULL.
    q.addSql(QStringLiteral("FROM Benutzer s LEFT JOIN LMP p ON (p.NR=s.Lernmittelpaket)"));
    // IS DISTINCT FROM TRUE treats NULL and FALSE alike as not paid.
    q.addSql(QStringLiteral("WHERE (s.Bankeinzug=TRUE) AND (s.LMA_Bezahlt IS DISTINCT FROM TRUE)"));
    if (oneClass)
        q.addSql(QStringLiteral("AND (s.Klasse=:Klasse)"));
    q.addSql(QStringLiteral("ORDER BY s.ID"));
    if (oneClass)
        q.setParam(QStringLiteral("Klasse"), klasse);
    q.open();
    QList<TQVDtaPupil> pupils;
    for (; !q.eof(); q.next()) {
        TQVDtaPupil p;
        p.id = q.field(0).asInt();
        p.name = q.field(1).asString();
        p.vorname = q.field(2).asString();
        p.kontoinhaber = q.field(3).asString();
        p.kontonummer = q.field(4).asString();
        p.blz = q.field(5).asString();
        // With a package, the fee is the package price passed through ApplyZahlbetrag with
        // LMA_Zahlbetrag, and a missing price gives a default Money; without a package (0) the
        // stored LMA_Entgelt is the fee.
        if (q.field(6).asInt() != 0)
            p.fee = q.field(10).isNull() ? Money() : ApplyZahlbetrag(q.field(10).asMoney(), q.field(8).asInt());
        else
            p.fee = q.field(7).asMoney();
        // The open amount is fee minus this balance: fee 40.00 and balance 15.00 leave 25.00 to
        // debit.
        p.balance = q.field(9).asMoney();
        pupils << p;
    }
    return pupils;
}

TQVDtaPreview DtaPreview(const QList<TQVDtaPupil> &pupils)
{
    TQVDtaPreview preview;
    // Every pupil counts as selected, but only those owing at least 1.00 add to taken and sum; one
    // owing 0.50 is selected, not taken.
    preview.selected = int(pupils.size());
    for (const TQVDtaPupil &p : pupils) {
        if (!p.taken())
            continue;
        ++preview.taken;
        preview.sum += p.open();
    }
    return preview;
}

qint64 DtaNumber(const QString &text)
{
    QString t = text;
    t.remove(u' ');
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // "123 456" gives 123456; text that is no whole number, zero or a negative gives 0.
    return ok && v > 0 ? v : 0;
}

std::optional<TDtausAccount> ParseDtaSender(const QString &name, const QString &konto, const QString &blz,
                                            QString *error)
{
    TDtausAccount s;
    s.name = name.trimmed();
    // Only ASCII digits pass: isDigit also accepts other scripts' digits, which the code-point
    // check rejects. Empty text and text longer than maxDigits fail, so a 10-digit account still
    // fits qint64.
    auto number = [](const QString &text, int maxDigits, qint64 *out) {
        QString t = text.trimmed();
        t.remove(u' ');
        if (t.isEmpty() || t.size() > maxDigits)
            return false;
        for (QChar c : std::as_const(t)) {
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        }
        *out = t.toLongLong();
        return true;
    };
    QString why;
    // Checks run in this order and the first failure alone sets the message.
    if (s.name.isEmpty())
        why = QStringLiteral("Bitte geben Sie im Feld \"Auftraggeber Name:\" den Kontoinhaber an.");
    else if (!number(konto, 10, &s.konto))
        why = QStringLiteral("Das Feld \"Auftraggeber Konto:\" enthält keine gültige Kontonummer (bis zu 10 Ziffern).");
    else if (!number(blz, 8, &s.blz))
        why = QStringLiteral("Das Feld \"Auftraggeber BLZ:\" enthält keine gültige Bankleitzahl (8 Ziffern).");
    else if (const QString check = DtausCheckSender(s); !check.isEmpty()) {
        // The checker's text is matched by word onto the field messages; any other text falls back
        // to the name message.
        if (check.contains(QLatin1String("Bankleitzahl")))
            why = QStringLiteral("Das Feld \"Auftraggeber BLZ:\" enthält keine gültige Bankleitzahl (8 Ziffern).");
        else if (check.contains(QLatin1String("Kontonummer")))
            why = QStringLiteral("Das Feld \"Auftraggeber Konto:\" enthält keine gültige Kontonummer (10 bis "
                                 "9999999999).");
        else
            why = QStringLiteral("Bitte geben Sie im Feld \"Auftraggeber Name:\" den Kontoinhaber an.");
    }
    if (!why.isEmpty()) {
        // The message is given only when the caller passes a place for it.
        if (error)
            *error = why;
        return std::nullopt;
    }
    return s;
}

TDtausBooking DtaBookingOf(const TQVDtaPupil &pupil)
{
    TDtausBooking b;
    b.name = pupil.kontoinhaber;
    b.konto = DtaNumber(pupil.kontonummer);
    b.blz = DtaNumber(pupil.blz);
    b.betrag = pupil.open();
    b.verwendungszweck = {QStringLiteral("Lernmittelausleihe "), QStringLiteral("S ") + QString::number(pupil.id),
                          pupil.name + u' ' + pupil.vorname};
    return b;
}

TQVDtaFile BuildDtaFile(const QList<TQVDtaPupil> &pupils, const TDtausAccount &sender, const QDate &fileDate)
{
    TQVDtaFile file;
    TDtausWriter w;
    // A refused sender yields no data, with bookings 0 and only senderError set.
    if (!w.start(TDtausKind::Lastschriften, sender, fileDate)) {
        file.senderError = w.error();
        return file;
    }
    for (const TQVDtaPupil &p : pupils) {
        if (!p.taken())
            continue;
        // A refused pupil is listed and skipped without stopping the file; count and sum come from
        // the writer, so they leave refused pupils out.
        if (!w.add(DtaBookingOf(p)))
            file.refused << p;
    }
    file.bookings = w.count();
    file.sum = w.sum();
    file.data = w.finish();
    return file;
}

bool WriteDtaFile(const QString &fileName, const QByteArray &data, QString *error)
{
    return WriteFileWhole(fileName, data, error);
}

int MarkBankCollectionPaid(FbConnection &db)
{
    int marked = 0;
    FbRunWithRetry(db, [&] {
        // Marks every bank-collection pupil in every class, including those left out of the file
        // or refused by it.
        marked = int(db.execute(QStringLiteral("UPDATE Benutzer SET LMA_Bezahlt=TRUE WHERE Bankeinzug=TRUE")));
    });
    return marked;
}
