/*
 * Builds the supplier register on the generic TQVAddressRegisterForm. It supplies the table
 * dmData->tbLieferanten (null without dmData), the supplier kind, the German texts from
 * supplierTexts, the widgets and the field bindings. execute runs the base form and copies the
 * chosen ID into LieferantID.
 */
#include "catalog/fLieferanten.h"

#include "domain/data.h"
#include "ui_fLieferanten.h"

namespace {
TQVAddressRegisterTexts supplierTexts()
{
    TQVAddressRegisterTexts t;
    t.readingWait = QStringLiteral("Lieferantentabelle lesen");
    t.readingFailed = QStringLiteral("Lieferantentabelle kann nicht gelesen werden");
    t.exportMenu = QStringLiteral("Lieferanten in Datendatei exportieren...");
    t.importMenu = QStringLiteral("Lieferanten aus Datendatei importieren...");
    t.exportTitle = QStringLiteral("Lieferanten exportieren...");
    t.importTitle = QStringLiteral("Lieferanten importieren...");
    t.exportedHeading = QStringLiteral("Lieferanten exportiert");
    // Suppliers set an exportedSound; the publisher texts leave it at its default.
    t.exportedSound = QStringLiteral("signal");
    t.exportedText = QStringLiteral(
        "Das Lieferantenverzeichnis wurde in eine Datendatei im XML-Format gespeichert:<br><br><b>%1</b><br><br>"
        "Über die Importfunktion können Sie hieraus die gespeicherten Lieferanten später wieder einlesen oder an "
        "anderen Rechner übernehmen.");
    t.progressPrefix = QStringLiteral("Lieferant: ");
    return t;
}
} // namespace

TfrmLieferanten::TfrmLieferanten(QWidget *parent)
    : TQVAddressRegisterForm(dmData ? dmData->tbLieferanten : nullptr, TQVAddressRegisterKind::Suppliers(),
                             supplierTexts(), parent),
      m_ui(std::make_unique<Ui::TfrmLieferanten>())
{
    m_ui->setupUi(this);
    Ui::TfrmLieferanten &u = *m_ui;
    // The widgets are passed by position, so their order has to match what setUp takes.
    setUp({u.pcAdressen, u.tsListe, u.tsDaten, u.dgListe, u.dbID, u.btPrior, u.btNext, u.btInsert, u.btDelete,
           u.btPost, u.btTools, u.btAuswahl, u.btClose});
    // Each line edit is bound to the field of that name; the names go through fromLatin1, so they
    // must stay Latin-1 text.
    const std::initializer_list<std::pair<QLineEdit *, const char *>> fields{
        {u.dbID, "ID"},       {u.dbName1, "Name1"},     {u.dbName2, "Name2"},       {u.dbName3, "Name3"},
        {u.dbKundenNr, "KundenNr"}, {u.dbStrasse, "Strasse"}, {u.dbHausNr, "HausNr"}, {u.dbPLZ, "PLZ"},
        {u.dbOrt, "Ort"},     {u.dbTelefon1, "Telefon1"}, {u.dbFax, "Fax"},         {u.dbEmail, "Email"},
        {u.dbInternet, "Internet"}, {u.dbKategorie, "Kategorie"}, {u.dbBank, "Bank"}, {u.dbIBAN, "IBAN"},
        {u.dbBIC, "BIC"}};
    for (const auto &[edit, field] : fields)
        bindText(edit, QString::fromLatin1(field));
    // Bemerkung uses bindMemo because its widget is not one of the line edits above.
    bindMemo(u.dbBemerkung, QStringLiteral("Bemerkung"));
}

TfrmLieferanten::~TfrmLieferanten() = default;

bool TfrmLieferanten::execute(bool Select)
{
    const bool ok = TQVAddressRegisterForm::execute(Select);
    // A cancelled or failed run empties LieferantID, so no choice from an earlier call stays
    // behind.
    LieferantID = ok ? SelectedID() : QString();
    return ok;
}
