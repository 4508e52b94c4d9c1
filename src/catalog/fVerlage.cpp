/*
 * Builds the publisher register on TQVAddressRegisterForm. It supplies the table dmData->tbVerlage
 * (null without dmData), the publisher kind, the texts from publisherTexts, the widgets and the
 * field bindings. execute copies the chosen ID into VerlagID after an accepted run.
 */
#include "catalog/fVerlage.h"

#include "domain/data.h"
#include "ui_fVerlage.h"

namespace {
TQVAddressRegisterTexts publisherTexts()
{
    TQVAddressRegisterTexts t;
    t.readingWait = QStringLiteral("Verlagstabelle lesen");
    t.readingFailed = QStringLiteral("Verlagstabelle kann nicht gelesen werden");
    t.exportMenu = QStringLiteral("Verlage in Datendatei exportieren...");
    t.importMenu = QStringLiteral("Verlage aus Datendatei importieren...");
    t.exportTitle = QStringLiteral("Verlage exportieren...");
    t.importTitle = QStringLiteral("Verlage importieren...");
    // No exportedSound is set here, so it keeps the default of TQVAddressRegisterTexts.
    t.exportedHeading = QStringLiteral("Daten exportiert");
    t.exportedText = QStringLiteral(
        "Das Verlagsverzeichnis wurde in eine Datendatei im XML-Format gespeichert:<br><br><b>%1</b><br><br>"
        "Über die Importfunktion können Sie hieraus die gespeicherten Verlage später wieder einlesen oder an "
        "anderen Rechner übernehmen.");
    t.progressPrefix = QStringLiteral("Verlag: ");
    return t;
}
} // namespace

TfrmVerlage::TfrmVerlage(QWidget *parent)
    : TQVAddressRegisterForm(dmData ? dmData->tbVerlage : nullptr, TQVAddressRegisterKind::Publishers(),
                             publisherTexts(), parent),
      m_ui(std::make_unique<Ui::TfrmVerlage>())
{
    m_ui->setupUi(this);
    Ui::TfrmVerlage &u = *m_ui;
    // The widgets are passed by position; their order must follow setUp's parameters.
    setUp({u.pcAdressen, u.tsListe, u.tsDaten, u.dgListe, u.dbID, u.btPrior, u.btNext, u.btInsert, u.btDelete,
           u.btPost, u.btTools, u.btAuswahl, u.btClose});
    // Publishers bind fewer fields than suppliers: Telefon and EMail are spelt differently, and
    // there is no KundenNr, HausNr, Kategorie or bank data.
    const std::initializer_list<std::pair<QLineEdit *, const char *>> fields{
        {u.dbID, "ID"},         {u.dbName1, "Name1"}, {u.dbName2, "Name2"}, {u.dbName3, "Name3"},
        {u.dbStrasse, "Strasse"}, {u.dbPLZ, "PLZ"},   {u.dbOrt, "Ort"},     {u.dbTelefon, "Telefon"},
        {u.dbFax, "Fax"},       {u.dbEMail, "EMail"}, {u.dbInternet, "Internet"}};
    for (const auto &[edit, field] : fields)
        bindText(edit, QString::fromLatin1(field));
    bindMemo(u.dbBemerkung, QStringLiteral("Bemerkung"));
}

TfrmVerlage::~TfrmVerlage() = default;

bool TfrmVerlage::execute(bool Select)
{
    const bool ok = TQVAddressRegisterForm::execute(Select);
    // Anything but an accepted run leaves VerlagID empty.
    VerlagID = ok ? SelectedID() : QString();
    return ok;
}
