/*
 * Implements the letter data object. The constructor and Clear set Datum through today(), which
 * uses the replaceable Today hook when it is set and the clock otherwise. QVDatenFromDB first
 * calls Clear and then copies the recipient's columns from an open row. Clear keeps the three
 * header lines and the Today hook. GetFieldText turns a "brief" field name into member text, and
 * builds the address block through EMPFPostanschriftText.
 */
#include "documents/qvbrief.h"

#include "firebird/fbvalue.h"
#include "base/qvdate.h"
#include "base/qvtext.h"

TQVBrief *LetterData = nullptr;

TQVBrief::Row::~Row() = default;

TQVBrief::TQVBrief()
{
    Datum = today();
}

QDate TQVBrief::today() const
{
    return Today ? Today() : QDate::currentDate();
}

void TQVBrief::Clear()
{
    // Assigning a fresh TQVBrief replaces every member, so the header lines and the Today hook are
    // saved first.
    const QString k1 = Kopfzeile1, k2 = Kopfzeile2, k3 = Kopfzeile3;
    const std::function<QDate()> t = Today;
    *this = TQVBrief();
    // The fresh object's Datum came from its own empty Today, which means the clock. Today is
    // restored before Datum is set again, so a test's date applies.
    Today = t;
    Datum = today();
    Kopfzeile1 = k1;
    Kopfzeile2 = k2;
    Kopfzeile3 = k3;
}

void TQVBrief::QVDatenFromDB(const Row *row)
{
    if (!row || !row->isOpen())
        return;
    // Clear runs only for an open row, so a closed or null row leaves every value as it was.
    Clear();
    // A column the row lacks leaves the member as Clear left it, which is empty. A null or invalid
    // value also gives an empty text.
    auto text = [row](const char *name, QString &target) {
        const QString n = QString::fromLatin1(name);
        if (row->hasField(n)) {
            const QVariant v = row->value(n);
            target = v.isValid() && !v.isNull() ? v.toString() : QString();
        }
    };
    text("Briefanrede", Briefanrede);
    text("Anrede", EMPFAnrede);
    text("Name1", EMPFName1);
    text("Name2", EMPFName2);
    text("Name3", EMPFName3);
    text("Strasse", EMPFStrasse);
    text("HausNr", EMPFHausNr);
    text("Staat", EMPFStaat);
    text("PLZ", EMPFPLZ);
    text("Ort", EMPFOrt);
    text("Telefon1", EMPFTelefon);
    text("Fax", EMPFFax);
    text("EMail", EMPFEMail);
    text("Internet", EMPFInternet);
    text("Vorname", EMPFVorname);
    text("Name", EMPFName);
    text("Geschlecht", EMPFGeschlecht);
    if (row->hasField(QStringLiteral("Geburtstag"))) {
        const QDate d = kx::db::FbValue(row->value(QStringLiteral("Geburtstag"))).asDate();
        // A date that IsDateSet rejects is stored as a null QDate and not as the database's value.
        EMPFGeburtsdatum = IsDateSet(d) ? d : QDate();
    }
}

QString TQVBrief::EMPFPostanschriftText() const
{
    // A preset Postanschrift replaces the whole built block, Staat and Ort included.
    if (!Postanschrift.isEmpty())
        return Postanschrift;
    const QString crlf = QStringLiteral("\r\n");
    QString block;
    for (const QString &line : {EMPFAnrede, EMPFName1, EMPFName2, EMPFName3})
        block = JoinTexts(block, line, crlf);
    // The street line is left out when the name lines contain "Postfach", compared with case. A
    // P.O. box address therefore gets no street.
    if (!block.contains(QStringLiteral("Postfach")))
        block = JoinTexts(block, JoinTexts(EMPFStrasse, EMPFHausNr, QStringLiteral(" ")), crlf);
    // An empty Staat or the home country "D" is dropped. Any other Staat comes before the postal
    // code on the last line, and the postal code is followed by the place after two spaces.
    QString last = EMPFStaat.isEmpty() || EMPFStaat == u"D" ? QString() : EMPFStaat;
    last = JoinTexts(last, EMPFPLZ, QStringLiteral(" "));
    last = JoinTexts(last, EMPFOrt, QStringLiteral("  "));
    return JoinTexts(block, last, crlf);
}

QString TQVBrief::GetFieldText(const QString &n, const QString &oldText) const
{
    // The names are checked in this order, so "Ort" yields the sender's place (AbsenderOrt) and
    // never the recipient's EMPFOrt.
    if (n == u"Versandart")
        return Versandart;
    if (n == u"Datum")
        return DateToText(Datum, QStringLiteral("dd.mm.yyyy"));
    if (n == u"Ort")
        return AbsenderOrt;
    if (n == u"Kopfzeile1")
        return Kopfzeile1;
    if (n == u"Kopfzeile2")
        return Kopfzeile2;
    if (n == u"Kopfzeile3")
        return Kopfzeile3;
    if (n == u"Betreff")
        return Betreff;
    if (n == u"Bearbeiter")
        return Bearbeiter;
    if (n == u"IhrZeichen")
        return IhrZeichen;
    if (n == u"MeinZeichen")
        return MeinZeichen;
    // Every name in this table returns its member's text unchanged, compared exactly and with
    // case.
    const QList<std::pair<const char *, const QString *>> same = {
        {"AbsenderPLZ", &AbsenderPLZ},
        {"AbsenderOrt", &AbsenderOrt},
        {"AbsenderStrasse", &AbsenderStrasse},
        {"AbsenderHausNr", &AbsenderHausNr},
        {"AbsenderTelefon", &AbsenderTelefon},
        {"AbsenderFax", &AbsenderFax},
        {"AbsenderEMail", &AbsenderEMail},
        {"AbsenderInternet", &AbsenderInternet},
        {"EMPFAnrede", &EMPFAnrede},
        {"EMPFName1", &EMPFName1},
        {"EMPFName2", &EMPFName2},
        {"EMPFName3", &EMPFName3},
        {"EMPFStrasse", &EMPFStrasse},
        {"EMPFHausNr", &EMPFHausNr},
        {"EMPFStaat", &EMPFStaat},
        {"EMPFPLZ", &EMPFPLZ},
        {"EMPFOrt", &EMPFOrt},
        {"EMPFTelefon", &EMPFTelefon},
        {"EMPFFax", &EMPFFax},
        {"EMPFInternet", &EMPFInternet},
        {"EMPFName", &EMPFName},
        {"EMPFVorname", &EMPFVorname},
    };
    for (const auto &s : same) {
        if (n == QLatin1String(s.first))
            return *s.second;
    }
    if (n == u"EMPFGeburtsdatum")
        return DateToText(EMPFGeburtsdatum, QStringLiteral("dd.mm.yyyy"));
    // An empty salutation falls back to the fixed general salutation.
    if (n == u"Briefanrede")
        return Briefanrede.isEmpty() ? QStringLiteral("Sehr geehrte Damen und Herren") : Briefanrede;
    if (n == u"Grussformel")
        return Grussformel;
    if (n == u"AbsenderAdresszeile")
        return AbsenderAdresszeile.isEmpty() ? QStringLiteral("*** Adresszeile ***") : AbsenderAdresszeile;
    if (n == u"EMPFPostanschrift")
        return EMPFPostanschriftText();
    // A name that none of the checks answers keeps the field's old text.
    return oldText;
}
