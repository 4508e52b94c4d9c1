/*
 * Supplies the values of merge fields in letter and form templates. FieldValue splits a field name
 * such as "Titel@lernmittel" into name and category and hands it to the pupil, school, letter,
 * lending-copy or Kornalis source; without a category only "Datum" is filled. Kornalis fields draw
 * on the lending parameters, on database queries for a pupil and on the currently open row. List
 * fields become tables built by TableBuilder in a private document and passed on as fragments. Any
 * exception, including a missing connection or row field, leaves the field's old text. Handler
 * captures this object, so the object must outlive the handler.
 */
#include "documents/mergefields.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "base/qvdate.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "base/qvtext.h"
#include "domain/workconnection.h"
#include "wp/wpdocument.h"
#include "wp/wpunits.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

using kx::db::FbQuery;

namespace {

// Text lists are joined with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// Amounts: no currency sign, empty for 0. Money: with the sign, also for 0.
QString Amount(Money m)
{
    return CurrencyToText(m);
}
QString MoneyText(Money m)
{
    return CurrencyToText(m, true, true);
}
// Two decimals with a comma, padded with blanks to eight characters.
QString Fixed82(Money m)
{
    // Example: 12.5 gives "12.50", then "12,50", then "   12,50". rightJustified does not cut a
    // longer text.
    QString s = m.rounded(2, RoundingMode::HalfAwayFromZero).toPlainString(2);
    s.replace(u'.', u',');
    return s.rightJustified(8, u' ');
}

// One table built on the side: every cell with its borders, contents centred unless said
// otherwise.
class TableBuilder
{
public:
    // The table lives in the builder's own document; fragment() copies it out, so the builder can
    // be discarded afterwards.
    TableBuilder(int rows, const QList<double> &widthsCm)
    {
        kxwp::Document::prepareStandalone(&m_doc);
        m_doc.setDefaultFont(kxwp::Document::DefaultFont());
        QTextCursor c(&m_doc);
        QTextTableFormat tf;
        tf.setBorder(kxwp::TwipsToLayout(15)); // 0.75 pt
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderBrush(Qt::black);
        // Collapsed borders with zero cell spacing give single rules between cells instead of
        // doubled ones.
        tf.setBorderCollapse(true);
        tf.setCellSpacing(0);
        tf.setCellPadding(kxwp::TwipsToLayout(30));
        QList<QTextLength> widths;
        for (double cm : widthsCm)
            widths << QTextLength(QTextLength::FixedLength, kxwp::CmToLayout(cm));
        tf.setColumnWidthConstraints(widths);
        // One column per width; the caller sizes rows, including the heading row.
        m_table = c.insertTable(rows, int(widthsCm.size()), tf);
    }

    void set(int row, int col, const QString &text, double pointSize, Qt::Alignment align = Qt::AlignHCenter,
             bool shaded = false)
    {
        QTextTableCell cell = m_table->cellAt(row, col);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        // Every cell is centred vertically. Shading is applied only when asked for, so an unshaded
        // cell keeps the table's default background.
        cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        if (shaded)
            cf.setBackground(QColor(204, 204, 204)); // 20 % grey
        cell.setFormat(cf);
        QTextCursor c = cell.firstCursorPosition();
        QTextBlockFormat bf;
        bf.setAlignment(align);
        c.setBlockFormat(bf);
        QTextCharFormat f;
        f.setFontPointSize(pointSize);
        QString t = text;
        // Line separators keep a multi-line text in one paragraph, so the single block format and
        // its alignment cover every line.
        t.replace(u'\n', QChar::LineSeparator);
        c.insertText(t, f);
    }

    QTextDocumentFragment fragment()
    {
        QTextCursor all(&m_doc);
        // The whole document is selected, so the fragment holds the complete table.
        all.select(QTextCursor::Document);
        return all.selection();
    }

private:
    QTextDocument m_doc;
    QTextTable *m_table = nullptr;
};

struct TitelZeile
{
    QString wahltitel, art, systematik, id, titel, bestellnummer, kaufpreis, leihpreis;
};

// One line of GetLMTitelDatenList: fields separated by "#" (a title may hold "#" itself).
TitelZeile SplitTitelZeile(const QString &line)
{
    // Since a title may contain "#", the first four and last three parts are fixed and everything
    // between is the title. Example: "0#K#S#17#Mathe #1#978#12,50#3,00" has 9 parts, and the title
    // is parts 4–5 rejoined: "Mathe #1". A line with fewer than 8 parts gives all fields empty.
    const QStringList p = line.split(u'#');
    TitelZeile z;
    if (p.size() < 8)
        return z;
    const qsizetype n = p.size();
    z.wahltitel = p.at(0);
    z.art = p.at(1);
    z.systematik = p.at(2);
    z.id = p.at(3);
    z.titel = p.mid(4, n - 7).join(u'#');
    z.bestellnummer = p.at(n - 3);
    z.kaufpreis = p.at(n - 2);
    z.leihpreis = p.at(n - 1);
    return z;
}

} // namespace

TQVMergeFields::TQVMergeFields()
    : pupil(CurrentPupil), school(SchoolData), letter(LetterData), copy(CurrentCopy), lending(LendingParams),
      packages(PackageList)
{
}

QDate TQVMergeFields::today() const
{
    // Today replaces the clock, for example in tests, and every date computed here goes through
    // it.
    return Today ? Today() : QDate::currentDate();
}

kx::db::FbConnection &TQVMergeFields::db() const
{
    // When a connection callback is set, a null connection throws NotConnected; it does not fall
    // back to the work connection. FieldValue catches the error, so the field keeps its text.
    if (connection) {
        if (kx::db::FbConnection *c = connection())
            return *c;
        throw kx::db::FbError(kx::db::FbErrorKind::NotConnected,
                              QStringLiteral("Es ist keine Schuldatenbank geöffnet."));
    }
    return WorkConnection();
}

bool TQVMergeFields::rowOpen() const
{
    return row && row->isOpen();
}

QVariant TQVMergeFields::rowValue(const QString &name) const
{
    // A missing row or field throws rather than returning an empty value, so the field keeps its
    // old text.
    if (!row || !row->hasField(name))
        throw kx::db::FbError(kx::db::FbErrorKind::UnknownObject, QStringLiteral("Feld %1 fehlt").arg(name));
    return row->value(name);
}

kxwp::MergeHandler TQVMergeFields::Handler() const
{
    // The lambda holds this, not a copy: the merge fields object must stay alive as long as the
    // handler is used.
    return [this](const QString &name, const QString &oldText, kxwp::MergeValue &value) {
        FieldValue(name, oldText, value);
    };
}

void TQVMergeFields::FieldValue(const QString &inspname, const QString &oldText,
                                kxwp::MergeValue &value) const
{
    using kxwp::MergeOption;
    try {
        // Only the first "@" section after the name counts, in any case: "Titel@Lernmittel@x"
        // gives name "Titel" and category "lernmittel". Without "@" the category is empty.
        const qsizetype at = inspname.indexOf(u'@');
        const QString name = at < 0 ? inspname : inspname.left(at);
        const QString category = at < 0 ? QString() : inspname.mid(at + 1).section(u'@', 0, 0).toLower();
        kxwp::MergeValue v;
        // These options apply to plain text values. Table values replace v as a whole and bring
        // their own options.
        v.options = MergeOption::Trim | MergeOption::IgnoreNewParAttr | MergeOption::DeleteEmptyParagraph;
        if (category == u"schueler") {
            // A missing source returns before value is assigned, which leaves the field as it is.
            if (!pupil)
                return;
            v.setText(pupil->GetFieldText(name, oldText, QStringLiteral("\n")));
        } else if (category == u"brief") {
            if (!letter)
                return;
            v.setText(letter->GetFieldText(name, oldText));
        } else if (category == u"schule") {
            if (!school)
                return;
            v.setText(school->GetFieldText(name, oldText, QStringLiteral("\n")));
        } else if (category == u"lernmittel") {
            QString text;
            if (!lernmittelValue(name, text))
                return;
            v.setText(text);
        } else if (category == u"kornalis") {
            kornalisValue(name, oldText, v);
            // A value still of kind Keep means no Kornalis name matched, and the field is left
            // untouched.
            if (v.kind == kxwp::MergeValue::Kind::Keep)
                return;
        } else {
            if (name != u"Datum")
                return;
            v.setText(DateToText(today(), QStringLiteral("dd.mm.yyyy")));
        }
        // value is assigned only at the end, so a throw anywhere above leaves the caller's value
        // unchanged.
        value = v;
    } catch (...) {
        // the field keeps its text
    }
}

bool TQVMergeFields::lernmittelValue(const QString &name, QString &out) const
{
    // Returns false, keeping the field, when there is no copy or the name is unknown. IDs of 0 or
    // less give an empty text instead of "0".
    if (!copy)
        return false;
    const TQVLernmittelexemplar &c = *copy;
    if (name == u"LernmittelNr")
        out = c.LernmittelNr > 0 ? QString::number(c.LernmittelNr) : QString();
    else if (name == u"TID")
        out = c.TID > 0 ? QString::number(c.TID) : QString();
    else if (name == u"Titel")
        out = c.Titel;
    else if (name == u"Reihe")
        out = c.Reihe;
    else if (name == u"SerienNr")
        out = c.SerienNr;
    else if (name == u"Kaufpreis")
        out = Amount(c.Kaufpreis);
    else if (name == u"Leihpreis")
        out = Amount(c.Leihpreis);
    else if (name == u"Ausleihdatum")
        out = DateToText(c.Ausleihdatum);
    else if (name == u"Rueckgabe")
        out = DateToText(c.Rueckgabedatum);
    else if (name == u"BemerkungTitel")
        out = c.BemerkungTitel;
    else if (name == u"BemerkungExemplar")
        out = c.BemerkungExemplar;
    else if (name == u"Bemerkung")
        out = c.Bemerkung;
    else
        return false;
    return true;
}

void TQVMergeFields::kornalisValue(const QString &name, const QString &, kxwp::MergeValue &v) const
{
    using kxwp::MergeOption;
    const TQVKornalis *lp = lending;
    // Without lending parameters v is not touched, so the field keeps its text.
    if (!lp)
        return;
    // the lending parameters
    const QList<std::pair<const char *, const QString *>> account = {
        {"LMKontoInhaber", &lp->LMKontoInhaber}, {"LMKontoNr", &lp->LMKontoNr},
        {"LMKontoBLZ", &lp->LMKontoBLZ},         {"LMKontoBank", &lp->LMKontoBank},
        {"LMKontoIBAN", &lp->LMKontoIBAN},       {"LMKontoBIC", &lp->LMKontoBIC},
    };
    // The names are compared one by one against member pointers; the first match sets the text and
    // ends the lookup.
    for (const auto &a : account) {
        if (name == QLatin1String(a.first)) {
            v.setText(*a.second);
            return;
        }
    }
    const QList<std::pair<const char *, const QDate *>> dates = {
        {"LMAAnmeldetermin", &lp->LMAAnmeldetermin},
        {"LMAZahlungstermin", &lp->LMAZahlungstermin},
        {"LMARueckgabetermin", &lp->LMARueckgabetermin},
        {"LMABeginn", &lp->LMABeginn},
        {"LMAEnde", &lp->LMAEnde},
    };
    for (const auto &d : dates) {
        if (name == QLatin1String(d.first)) {
            v.setText(DateToText(*d.second));
            return;
        }
    }
    if (name == u"LMAHaushaltsjahr") {
        v.setText(QString::number(lp->LMAHaushaltsjahr));
        return;
    }
    if (name == u"LMASchuljahr") {
        v.setText(lp->LMASchuljahr);
        return;
    }
    // Without a pupil, ID 0 is queried, which normally matches no stock and gives empty lists and
    // a zero amount.
    const int pupilID = pupil ? pupil->ID : 0;
    if (name == u"LMABuecherlisteMahnung") {
        v.setText(BuecherlisteMahnungText(pupilID));
        return;
    }
    if (name == u"LMABuecherlisteErsatzpflicht" || name == u"LMAErsatzBuecherliste") {
        v.setText(BuecherlisteErsatzText(pupilID));
        return;
    }
    if (name == u"LMAErsatzBetrag") {
        v.setText(ErsatzBetragText(pupilID));
        return;
    }
    if (name == u"LMAErsatzZahlungstermin") {
        // The due date is today plus the payment term in days; for example, a term of 14 gives the
        // date two weeks from today.
        v.setText(DateToText(today().addDays(lp->LMAErsatzZahlungsziel)));
        return;
    }
    if (name == u"LernmittellisteLMP") {
        // The package list is taken from the current package number at 100 %, without needing an
        // open row.
        if (packages)
            v = PaketTabelleValue(PaketTabelle::SE, packages->APaketNr, 100);
        return;
    }
    // With an open row "LMPaket" falls through to the row-based branch below and takes the row's
    // package instead.
    if (name == u"LMPaket" && !rowOpen()) {
        if (packages)
            v.setText(QString::number(packages->APaketNr));
        return;
    }

    // names that need the row
    static const QStringList rowNames = {
        QStringLiteral("LMABetragEntgelt"),     QStringLiteral("LMABetragEntgelt100"),
        QStringLiteral("LMABetragEntgelt80"),   QStringLiteral("LMABetragEntgelt50"),
        QStringLiteral("LMARestbetrag"),        QStringLiteral("LMPaket"),
        QStringLiteral("LMPaketZahlbetrag"),    QStringLiteral("LMPaketEntgelt"),
        QStringLiteral("LernmittellisteSE"),    QStringLiteral("LernmittellisteSP"),
        QStringLiteral("LernmittellisteSK"),    QStringLiteral("LMListeMahnung"),
        QStringLiteral("LMListeErsatzpflicht"), QStringLiteral("LMListeErsatzpflichtNI"),
    };
    // Names outside this list, or any of them while no row is open, leave v untouched.
    if (!rowNames.contains(name) || !rowOpen())
        return;
    // Each lambda reads the row anew on every call; a missing column throws, and the field keeps
    // its text.
    auto paket = [&] { return kx::db::FbValue(rowValue(QStringLiteral("Lernmittelpaket"))).asInt(); };
    auto percent = [&] { return kx::db::FbValue(rowValue(QStringLiteral("LMA_Zahlbetrag"))).asInt(); };
    auto packageFee = [&](int p, int pct) {
        return packages ? packages->GetLMPaketEntgelt(p, pct) : Money();
    };
    // Package 0 means no package: the fee stored in the row is used. Otherwise the package's fee
    // at the row's percentage is used.
    auto fee = [&] {
        const int p = paket();
        if (p != 0)
            return packageFee(p, percent());
        return kx::db::FbValue(rowValue(QStringLiteral("LMA_Entgelt"))).asMoney();
    };
    if (name == u"LMABetragEntgelt")
        v.setText(Fixed82(fee()));
    else if (name == u"LMABetragEntgelt100")
        v.setText(Amount(packageFee(paket(), 100)));
    else if (name == u"LMABetragEntgelt80")
        v.setText(Amount(packageFee(paket(), 80)));
    else if (name == u"LMABetragEntgelt50")
        v.setText(Amount(packageFee(paket(), 50)));
    else if (name == u"LMARestbetrag")
        v.setText(Amount(fee() - kx::db::FbValue(rowValue(QStringLiteral("Kontostand"))).asMoney()));
    else if (name == u"LMPaket")
        v.setText(QString::number(paket()));
    else if (name == u"LMPaketZahlbetrag") {
        const int pct = percent();
        // Example: package 12 at 50 % gives "12 (50%)"; at 100 % it gives just "12".
        v.setText(pct != 100 ? QStringLiteral("%1 (%2%)").arg(paket()).arg(pct) : QString::number(paket()));
    } else if (name == u"LMPaketEntgelt")
        v.setText(Amount(packageFee(paket(), percent())));
    else if (name == u"LernmittellisteSE")
        v = PaketTabelleValue(PaketTabelle::SE, paket(), percent());
    else if (name == u"LernmittellisteSP")
        v = PaketTabelleValue(PaketTabelle::SP, paket(), 100);
    else if (name == u"LernmittellisteSK")
        v = PaketTabelleValue(PaketTabelle::SK, paket(), 100);
    else {
        // The row's ID is passed on as the pupil's ID for the list queries.
        const int id = kx::db::FbValue(rowValue(QStringLiteral("ID"))).asInt();
        if (name == u"LMListeMahnung")
            v.setFragment(MahnungTabelle(id));
        else
            v.setFragment(ErsatzpflichtTabelle(id, name == u"LMListeErsatzpflichtNI"));
        // Fragments take Trim and DeleteEmptyParagraph but not IgnoreNewParAttr, unlike the text
        // default set in FieldValue.
        v.options = MergeOption::Trim | MergeOption::DeleteEmptyParagraph;
    }
}

QString TQVMergeFields::BuecherlisteMahnungText(int pupilID) const
{
    // Lists the items with status "L", one numbered line each: "1.", a tab, the title, a tab and
    // the lending date. No items give an empty string.
    FbQuery q(db());
    q.setSql(QStringList{
        QStringLiteral("SELECT b.ID, b.BenutzerID, b.TitelID, b.Status, b.Zustand, b.Ausleihdatum"),
        QStringLiteral(", t.Titel, t.Leihdauer"), QStringLiteral("FROM Bestand b"),
        QStringLiteral("JOIN Benutzer s ON (b.BenutzerID=s.ID)"),
        QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"),
        QStringLiteral("WHERE (b.BenutzerID=:BenutzerID)"), QStringLiteral("AND (b.Status=:Status)"),
        QStringLiteral("ORDER BY b.ID")});
    q.setParam(QStringLiteral("BenutzerID"), pupilID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
    q.open();
    QStringList lines;
    // n runs alongside q.next(), so the numbering starts at 1 and follows the ORDER BY b.ID.
    for (int n = 1; !q.eof(); q.next(), ++n)
        lines << QStringLiteral("%1.\t%2\t%3")
                     .arg(n)
                     .arg(q.field(QStringLiteral("Titel")).asString(),
                          DateToText(q.field(QStringLiteral("Ausleihdatum")).asDate()));
    q.close();
    return lines.join(kCrLf);
}

QString TQVMergeFields::BuecherlisteErsatzText(int pupilID) const
{
    // Lists the items with status "A". Each tab-separated line holds the number and title (with
    // the order number in parentheses if present), the price, the lending count with the condition
    // in parentheses, and the current value.
    FbQuery q(db());
    q.setSql(QStringList{
        QStringLiteral(
            "SELECT b.ID, b.BenutzerID, b.TitelID, t.Bestellnummer, b.Status, b.Zustand, b.Anz_Ausleihen"),
        QStringLiteral(", t.Titel, t.Kaufpreis, t.Leihdauer"), QStringLiteral("FROM Bestand b, Titel t"),
        QStringLiteral("WHERE (b.BenutzerID=:BenutzerID) AND (b.Status=:Status)"),
        QStringLiteral("AND (t.ID=b.TitelID)"), QStringLiteral("ORDER BY b.ID")});
    q.setParam(QStringLiteral("BenutzerID"), pupilID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("A"));
    q.open();
    QStringList lines;
    for (int n = 1; !q.eof(); q.next(), ++n) {
        const QString order = q.field(QStringLiteral("Bestellnummer")).asString();
        const Money price = q.field(QStringLiteral("Kaufpreis")).asMoney();
        const int lendings = q.field(QStringLiteral("Anz_Ausleihen")).asInt();
        // Without lending parameters the current value is a zero amount, which MoneyText still
        // prints.
        const Money value = lending ? lending->GetZeitwert(lendings, price) : Money();
        QString line = QStringLiteral("%1.\t%2").arg(n).arg(q.field(QStringLiteral("Titel")).asString());
        if (!order.isEmpty())
            line += QStringLiteral(" (") + order + u')';
        line += u'\t' + MoneyText(price) + u'\t' + QString::number(lendings) + QStringLiteral(" (") +
                q.field(QStringLiteral("Zustand")).asString() + QStringLiteral(")\t") + MoneyText(value);
        lines << line;
    }
    q.close();
    return lines.join(kCrLf);
}

QString TQVMergeFields::ErsatzBetragText(int pupilID) const
{
    // Sums the current values of all status-"A" items. No items, or no lending parameters, give a
    // zero amount printed with its currency sign.
    FbQuery q(db());
    q.setSql(QStringList{QStringLiteral("SELECT b.ID, b.Anz_Ausleihen, t.Kaufpreis"),
                         QStringLiteral("FROM Bestand b, Titel t"),
                         QStringLiteral("WHERE (b.BenutzerID=:BenutzerID) AND (b.Status=:Status)"),
                         QStringLiteral("AND (t.ID=b.TitelID)"), QStringLiteral("ORDER BY b.ID")});
    q.setParam(QStringLiteral("BenutzerID"), pupilID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("A"));
    q.open();
    Money sum;
    for (; !q.eof(); q.next()) {
        const Money price = q.field(QStringLiteral("Kaufpreis")).asMoney();
        sum +=
            lending ? lending->GetZeitwert(q.field(QStringLiteral("Anz_Ausleihen")).asInt(), price) : Money();
    }
    q.close();
    return MoneyText(sum);
}

kxwp::MergeValue TQVMergeFields::PaketTabelleValue(PaketTabelle kind, int paket, int percent) const
{
    kxwp::MergeValue v; // merged as rich content alone, without the text options
    // A negative package number gives an empty text rather than a table.
    if (paket < 0) {
        v.setText(QString());
        return v;
    }
    QStringList lines;
    // No package list, a failed lookup or an empty package all give a one-line message instead of
    // the table.
    const bool ok = packages && packages->GetLMTitelDatenList(paket, lines, percent);
    if (!ok || lines.isEmpty()) {
        v.setText(QStringLiteral("Lernmittelpaket %1 enthält keine Lernmittel.").arg(paket));
        return v;
    }
    // The columns with their padding and rules fit the body of a letter (16.5 cm: the columns
    // add up to 16.2 cm); a heading row says what the marks mean
    // ("X" under "Kauf": the parents buy the title themselves).
    QList<double> widths;
    QStringList head;
    switch (kind) {
    case PaketTabelle::SE:
        widths = {1.5, 7.7, 2, 2, 1.5, 1.5};
        head = {QStringLiteral("Nr."),       QStringLiteral("Lernmittel"), QStringLiteral("Kaufpreis"),
                QStringLiteral("Leihpreis"), QStringLiteral("Kauf"),       QStringLiteral("Ausleihe")};
        break;
    case PaketTabelle::SP:
        widths = {1.5, 9.7, 2, 1.5, 1.5};
        head = {QStringLiteral("Nr."), QStringLiteral("Lernmittel"), QStringLiteral("Kaufpreis"),
                QStringLiteral("Kauf"), QStringLiteral("Ausleihe")};
        break;
    case PaketTabelle::SK:
        widths = {1.5, 12.2, 2.5};
        head = {QStringLiteral("Nr."), QStringLiteral("Lernmittel"), QStringLiteral("Kaufpreis")};
        break;
    }
    // One heading row at 7 pt comes before one row per title at 10 pt.
    TableBuilder t(int(lines.size()) + 1, widths);
    for (int c = 0; c < head.size(); ++c)
        t.set(0, c, head.at(c), 7);
    const double pt = 10;
    for (int line = 0; line < lines.size(); ++line) {
        const int r = line + 1;
        const TitelZeile z = SplitTitelZeile(lines.at(line));
        // Art "K" marks a title the parents buy.
        const bool kauf = z.art == u"K";
        const QString title = z.titel + u'\n' + QStringLiteral("ISBN: ") + z.bestellnummer;
        t.set(r, 0, z.id, pt);
        t.set(r, 1, title, pt, Qt::AlignLeft);
        t.set(r, 2, z.kaufpreis.trimmed(), pt, Qt::AlignRight);
        switch (kind) {
        case PaketTabelle::SE:
            t.set(r, 3, z.leihpreis.trimmed(), pt, Qt::AlignRight);
            t.set(r, 4, kauf ? QStringLiteral("X") : QString(), pt);
            // SE: a bought title gets "X" under "Kauf", and its "Ausleihe" cell is shaded.
            t.set(r, 5, QString(), pt, Qt::AlignHCenter, kauf);
            break;
        case PaketTabelle::SP:
            // SP: the "X" goes in the chosen column, and the other column is shaded.
            t.set(r, 3, kauf ? QStringLiteral("X") : QString(), pt, Qt::AlignHCenter, !kauf);
            t.set(r, 4, !kauf ? QStringLiteral("X") : QString(), pt, Qt::AlignHCenter, kauf);
            break;
        // SK shows only number, title and purchase price.
        case PaketTabelle::SK:
            break;
        }
    }
    v.setFragment(t.fragment());
    return v;
}

QTextDocumentFragment TQVMergeFields::MahnungTabelle(int pupilID) const
{
    FbQuery q(db());
    // Selects lent items ("L") that are overdue: either a fixed return date (GRDatum) earlier than
    // today, or a loan period of Leihdauer years, counted as 365 days each from the lending date,
    // that has run out.
    q.setSql(QStringList{
        QStringLiteral("SELECT b.ID, b.BenutzerID, b.TitelID, b.Status, b.SNR1, b.Zustand, b.Anz_Ausleihen, "
                       "b.Zugangsdatum, b.Ausleihdatum"),
        QStringLiteral(", b.GRDatum"), QStringLiteral(", t.Titel, t.Bestellnummer, t.Kaufpreis, t.Leihdauer"),
        QStringLiteral("FROM Bestand b"), QStringLiteral("JOIN Benutzer s ON (b.BenutzerID=s.ID)"),
        QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"),
        QStringLiteral("WHERE (b.BenutzerID=:BenutzerID)"), QStringLiteral("AND (b.Status=:Status)"),
        QStringLiteral("AND ("), QStringLiteral("((b.GRDatum IS NOT NULL) AND (b.GRDatum<:Datum))"),
        QStringLiteral("OR"),
        QStringLiteral("((t.Leihdauer>0) AND (b.Ausleihdatum+(t.Leihdauer*365)<:DatumH))"),
        QStringLiteral(")"), QStringLiteral("ORDER BY b.ID")});
    q.setParam(QStringLiteral("BenutzerID"), pupilID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
    // Both date parameters get today, so the two overdue tests use the same day.
    q.setParam(QStringLiteral("Datum"), today());
    q.setParam(QStringLiteral("DatumH"), today());
    q.open();
    struct Line
    {
        QString title, lent, until;
    };
    QList<Line> rows;
    for (; !q.eof(); q.next()) {
        Line l;
        const QString order = q.field(QStringLiteral("Bestellnummer")).asString();
        const QString serial = q.field(QStringLiteral("SNR1")).asString();
        l.title = q.field(QStringLiteral("Titel")).asString() + u'\n' +
                  JoinTexts(order, serial, QStringLiteral(" - "));
        l.lent = DateToText(q.field(QStringLiteral("Ausleihdatum")).asDate());
        const QDate fixed = q.field(QStringLiteral("GRDatum")).asDate();
        const int years = q.field(QStringLiteral("Leihdauer")).asInt();
        // The "Leihdauer" cell shows the fixed return date if one is set; otherwise it shows the
        // period in years when at least 1; otherwise it stays empty.
        if (IsDateSet(fixed))
            l.until = DateToText(fixed);
        else if (years >= 1)
            l.until = CountText(years, QStringLiteral("Jahr"), QStringLiteral("Jahre"));
        rows << l;
    }
    q.close();
    // Four columns, 16 cm in all; rows are numbered from 1 in query order.
    TableBuilder t(int(rows.size()) + 1, {1, 11, 2, 2});
    t.set(0, 0, QStringLiteral("Nr."), 7);
    t.set(0, 1, QStringLiteral("Bezeichnung der überlassenen Lernmittel"), 7);
    t.set(0, 2, QStringLiteral("Leihdatum"), 7);
    t.set(0, 3, QStringLiteral("Leihdauer"), 7);
    for (int i = 0; i < rows.size(); ++i) {
        t.set(i + 1, 0, QString::number(i + 1), 9);
        t.set(i + 1, 1, rows.at(i).title, 9, Qt::AlignLeft);
        t.set(i + 1, 2, rows.at(i).lent, 9);
        t.set(i + 1, 3, rows.at(i).until, 9);
    }
    return t.fragment();
}

QTextDocumentFragment TQVMergeFields::ErsatzpflichtTabelle(int pupilID, bool ni) const
{
    FbQuery q(db());
    q.setSql(QStringList{
        QStringLiteral(
            "SELECT b.ID, b.BenutzerID, b.TitelID, b.Status, b.Zustand, b.Anz_Ausleihen, b.Zugangsdatum"),
        QStringLiteral(", t.Titel, t.Bestellnummer, t.Kaufpreis, t.Leihdauer"),
        QStringLiteral("FROM Bestand b, Titel t"),
        QStringLiteral("WHERE (b.BenutzerID=:BenutzerID) AND (b.Status=:Status)"),
        QStringLiteral("AND (t.ID=b.TitelID)"), QStringLiteral("ORDER BY b.ID")});
    q.setParam(QStringLiteral("BenutzerID"), pupilID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("A"));
    q.open();
    struct Line
    {
        QString title, years, acquired, price, value;
    };
    QList<Line> rows;
    for (; !q.eof(); q.next()) {
        Line l;
        l.title = q.field(QStringLiteral("Titel")).asString() + u'\n' + QStringLiteral("Best.-Nr. ") +
                  q.field(QStringLiteral("Bestellnummer")).asString();
        const int years = q.field(QStringLiteral("Leihdauer")).asInt();
        // Periods under two years show "---".
        l.years = years < 2 ? QStringLiteral("---") : QString::number(years);
        l.acquired = DateToText(q.field(QStringLiteral("Zugangsdatum")).asDate());
        const Money price = q.field(QStringLiteral("Kaufpreis")).asMoney();
        l.price = MoneyText(price);
        l.value =
            MoneyText(lending ? lending->GetZeitwert(q.field(QStringLiteral("Anz_Ausleihen")).asInt(), price)
                              : Money());
        rows << l;
    }
    q.close();
    // The plain table shows price and current value; the "NI" table adds the loan period and the
    // acquisition date.
    if (!ni) {
        TableBuilder t(int(rows.size()) + 1, {1, 11, 2, 2});
        t.set(0, 0, QStringLiteral("Nr."), 7);
        t.set(0, 1, QStringLiteral("Bezeichnung der überlassenen Lernmittel"), 7);
        t.set(0, 2, QStringLiteral("Neu-Kaufpreis"), 7);
        t.set(0, 3, QStringLiteral("Zeitwert"), 7);
        for (int i = 0; i < rows.size(); ++i) {
            t.set(i + 1, 0, QString::number(i + 1), 9);
            t.set(i + 1, 1, rows.at(i).title, 9, Qt::AlignLeft);
            t.set(i + 1, 2, rows.at(i).price, 9, Qt::AlignRight);
            t.set(i + 1, 3, rows.at(i).value, 9, Qt::AlignRight);
        }
        return t.fragment();
    }
    // the columns hold a date and an amount on one line, their headings whole words
    TableBuilder t(int(rows.size()) + 1, {0.8, 7.0, 2.2, 2, 2.1, 2.1}); // 16.2 cm with room for the rules
    const QStringList head = {QStringLiteral("Nr."),
                              QStringLiteral("Bezeichnung der überlassenen Lernmittel"),
                              QStringLiteral("Mehrjahresband"),
                              QStringLiteral("beschafft am"),
                              QStringLiteral("Neu-Kaufpreis"),
                              QStringLiteral("Zeitwert")};
    for (int c = 0; c < head.size(); ++c)
        t.set(0, c, head.at(c), 7);
    for (int i = 0; i < rows.size(); ++i) {
        t.set(i + 1, 0, QString::number(i + 1), 9);
        t.set(i + 1, 1, rows.at(i).title, 9, Qt::AlignLeft);
        t.set(i + 1, 2, rows.at(i).years, 9);
        t.set(i + 1, 3, rows.at(i).acquired, 9);
        t.set(i + 1, 4, rows.at(i).price, 9, Qt::AlignRight);
        t.set(i + 1, 5, rows.at(i).value, 9, Qt::AlignRight);
    }
    return t.fragment();
}

QStringList TQVMergeFields::DataSources()
{
    // The source names that DataFieldNames answers to.
    return {QStringLiteral("schule"),     QStringLiteral("schueler"), QStringLiteral("zeugnis"),
            QStringLiteral("adressbuch"), QStringLiteral("adresse"),  QStringLiteral("brief")};
}

QStringList TQVMergeFields::DataFieldNames(const QString &source)
{
    // The lists are split on commas only, so names such as "Er/Sie" and "#HJ1SJ" stay as written.
    auto list = [](const char *text) { return QString::fromUtf8(text).split(u','); };
    if (source == u"schueler") {
        QStringList l =
            list("SNR,Name,Vorname,Geburtsdatum,Geburtsort,Geschlecht,Staat,Staat_BZ,Religion,Religion_BZ,"
                 "Strasse,PLZ,Ort,Ortsteil,Telefon,Fax,EMail,Linie,Haltestelle,Anschrift,PostanschriftEB,"
                 "AnredeEB,EB,EB1Anrede,EB1Name,EB1Vorname,EB2Anrede,EB2Name,EB2Vorname,Schulform,Stufe,"
                 "Klasse,Klassenlehrer,Einschuldatum,Einschulschule,Zugangdatum,Zugangschule,Zugangklasse,"
                 "Abgangdatum,Abgangschule,Abgangklasse,Abschluss,Schulempfehlung,Wiederholungen,"
                 "Versetzungsvermerk,MSP,MSP_BZ,FS,FS1,FS2,FS3,AG,AG1,AG2,AG3,AG4,WPF,WPF1,WPF2,WPF3,WPF4,"
                 "WF,WF1,WF2,WF3,WF4,FU,FU1,FU2,FU3,FU4,Schwerpunkt,Schwerpunkt_BZ,Profil,Profil_BZ,Er/Sie,"
                 "Sein/Ihr,DerDieSchuelerIn");
        return l;
    }
    if (source == u"schule")
        return list("Schuljahr,Halbjahr,Schulnummer,Schulname1,Schulname2,Schulname3,Strasse,PLZ,Ort,"
                    "Ortsteil,Telefon,"
                    "Fax,EMail,Internet,Schulträger,Landkreis,Bundesland,Postanschrift,BriefPostanschrift,"
                    "BriefTelFaxMail,DatZeugnisausgabe,DatZeugniskonferenz,DatEinschulung");
    if (source == u"brief")
        return list(
            "Datum,Ort,Kopfzeile1,Kopfzeile2,Kopfzeile3,Betreff,Bearbeiter,IhrZeichen,MeinZeichen,Versandart,"
            "Briefanrede,Grussformel,AbsenderPostanschrift,AbsenderPLZ,AbsenderOrt,AbsenderStrasse,"
            "AbsenderHausNr,AbsenderTelefon,AbsenderFax,AbsenderEMail,AbsenderInternet,EMPFPostanschrift,"
            "EMPFAnrede,EMPFTitel,EMPFVorname,EMPFName1,EMPFName2,EMPFName3,EMPFStrasse,EMPFHausNr,EMPFLand,"
            "EMPFPLZ,EMPFOrt,EMPFOrtsteil,EMPFTelefon,EMPFFax,EMPFEMail,EMPFInternet,EMPFGeburtsdatum");
    if (source == u"zeugnis")
        return list(
            "Schuljahr,Halbjahr,Halbjahr12,#HJ1SJ,Jahr,Schulform,Schulform_BZ,Schulzweig,Stufe,Klasse,"
            "Ausstellungsdatum,Ausstellungsort,UnterschriftKL,UnterschriftSL,Konferenzdatum,"
            "Unterrichtsbeginn,"
            "Elternsprechtag,FTG,FTGE,FTGUE,FST,FSTE,FSTUE,Versetzungsvermerk,Abschluss,Notendurchschnitt,"
            "NotendurchschnittW,NotendurchschnittLF,NotendurchschnittDX1,NotendurchschnittDX2,"
            "NotendurchschnittDX3,NotendurchschnittDX1W,NotendurchschnittDX2W,NotendurchschnittDX3W");
    if (source == u"adressbuch")
        return list(
            "Bezeichnung,Art,Name1,Name2,Name3,Strasse,PLZ,Ort,Ortsteil,Telefon,Fax,EMail,Internet,"
            "KontoInhaber,"
            "KontoBank,KontoIBAN,KontoBIC,VerwaltungsNr,BriefkopfZeile1,BriefkopfZeile2,BriefkopfZeile3,"
            "BriefAdresszeile,BriefUnterschrift,BriefPostanschrift");
    if (source == u"adresse")
        return list(
            "ID,Kurzbezeichnung,Kategorie,Anrede,Name1,Name2,Name3,Strasse,HausNr,Staat,PLZ,Ort,Ortsteil,"
            "Postanschrift,Telefon,Telefon1,Telefon2,Telefon3,EMail,Fax,Internet,KundenNr,KontoInhaber,"
            "KontoBank,KontoIBAN,KontoBIC,Geburtsdatum,Briefanrede,Bemerkung");
    // An unknown source gives an empty list.
    return {};
}
