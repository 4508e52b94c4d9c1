/*
 * Turns one snapshot of the database state into a TQVStatusView: the caption, the shown and
 * enabled commands, the sort check marks, the navigation items and the status bar texts. Compute
 * fills maps keyed by object name, and later assignments overwrite earlier ones. So the order of
 * the steps decides the final value of names that appear in more than one list. The two list
 * functions are public, so other code can use the same sets of read-only names.
 */
#include "app/dbstatusview.h"

namespace {

// Menus hidden without a database; the four page menus are then shown by the page loaders.
const QStringList kPageMenus = {QStringLiteral("mnuMainLernmittel"), QStringLiteral("mnuMainSchueler"),
                                QStringLiteral("mnuMainAusleihe"), QStringLiteral("mnuMainKonto")};

// Enabled exactly while a database is open.
const QStringList kOpenCommands = {
    QStringLiteral("mnuNetzwerkfreigabe"), QStringLiteral("mnuMainLernmittel"),
    QStringLiteral("mnuMainSchueler"),     QStringLiteral("mnuMainAusleihe"),
    QStringLiteral("mnuMainKonto"),        QStringLiteral("mnuMainAnsicht"),
    QStringLiteral("mnuMainSchule"),       QStringLiteral("acAusleihe"),
    QStringLiteral("acDatenblatt"),        QStringLiteral("acPrint"),
};

} // namespace

// Each name here is set by Compute to open && !readOnly. It is therefore usable only on an open,
// writable database, unless Compute overwrites the name afterwards, as it does for mnuUpdates.
QStringList TQVDBStatusView::WritingCommands()
{
    return {
        // the commands a read-only database has always disabled
        QStringLiteral("mnuLMZugang"),
        QStringLiteral("mnuLMAusmustern"),
        QStringLiteral("mnuDatenaustausch"),
        QStringLiteral("mnuVersetzung"),
        QStringLiteral("mnuLMZuordnung"),
        QStringLiteral("mnuMainKonto"),
        QStringLiteral("mnuSchnellAusleihe"),
        QStringLiteral("mnuSchnellRueckgabe"),
        QStringLiteral("acAusleihe"),
        QStringLiteral("acRueckgabe"),
        QStringLiteral("mnuImportTitel"),
        QStringLiteral("mnuUpdates"),
        // the bulk commands
        QStringLiteral("mnuBerechnenLMBestand"),
        QStringLiteral("mnuAusleihentgelteBerechnen"),
        QStringLiteral("mnuDeleteTeilnahme"),
        QStringLiteral("mnuMarkAllTeilnahme"),
        QStringLiteral("mnuDelMarkBankeinzug"),
        QStringLiteral("Kontostndezurcksetzen1"),
        QStringLiteral("mnuKontostandBerechnen"),
        QStringLiteral("mnuMBezahltDelete"),
        QStringLiteral("mnuAlleBankeinzugBezahlt"),
        QStringLiteral("mnuEntgeltzahlung100"),
        QStringLiteral("pmnuEntgeltzahlung0"),
        QStringLiteral("mnuVorbestellungenDelete"),
        QStringLiteral("mnuDeleteAusleihe"),
        QStringLiteral("mnuLMKontoBuchungenDel"),
        QStringLiteral("mnuImportBuchungsdaten"),
        // the windows and commands that delete, order, import or book: on a read-only school
        // they could only end in a refusal
        QStringLiteral("mnuDeleteTitel"),
        QStringLiteral("mnuLMBedarf"),
        QStringLiteral("mnuLMBedarf2"),
        QStringLiteral("mnuLMBestellung"),
        QStringLiteral("pmnuImportTitelTabelle"),
        QStringLiteral("mnuDeleteSchueler"),
        QStringLiteral("mnuSchuelerdatenUpdate"),
        QStringLiteral("mnuSchuelerdatenImport"),
        QStringLiteral("mnuImportSchuelerTabelle"),
        QStringLiteral("mnuImportSchuelerFotos"),
        QStringLiteral("mnuImportSchuelerQVSAustausch"),
        QStringLiteral("mnuKontoBuchen"),
        QStringLiteral("mnuKontoDelete"),
        QStringLiteral("mnuKontoStorno"),
        // the options dialog and the school data
        QStringLiteral("acProgOptions"),
        QStringLiteral("acSchuldaten"),
        QStringLiteral("mnuOptionsAusleihe"),
        QStringLiteral("mnuKontoOptions"),
    };
}

// Keys are "Panel/Item" with the captions the navigation bar was built with. ApplyStatusView
// splits them at the first slash.
QStringList TQVDBStatusView::WritingNavItems()
{
    return {QStringLiteral("Lernmittel/Zugang"), QStringLiteral("Lernmittel/Abgang"),
            QStringLiteral("Lernmittel/Bedarf"),  QStringLiteral("Lernmittel/Bestellung"),
            QStringLiteral("Konto/Buchung"),      QStringLiteral("Konto/Übersicht"),
            QStringLiteral("Ausleihe/Ausleihe"),  QStringLiteral("Ausleihe/Rückgabe")};
}

// The results are filled in a fixed order. An entry written later for the same name wins.
TQVStatusView TQVDBStatusView::Compute(const TQVStatusInput &input)
{
    const TQVDBState &db = input.db;
    const bool open = db.open;
    // readOnly is false while no database is open. So the writing navigation items count as
    // visible then, and mnuUpdates counts as enabled. The closed case still disables the writing
    // commands through open.
    const bool readOnly = open && db.readOnly;
    TQVStatusView v;

    // The start page and the navigation bar swap places: exactly one of them is shown.
    v.showStartPage = !open;
    v.navBarVisible = open;
    v.caption = open ? QStringLiteral("QVS Kornalis - [") + db.name + u']'
                     : QStringLiteral("QVS Kornalis - [Schule auswählen]");

    // The page menus are hidden only here. Showing them again is left to the page loaders, so an
    // open database leaves them unnamed and unchanged.
    if (!open) {
        for (const QString &menu : kPageMenus)
            v.visible[menu] = false;
    }
    // These four follow the open state in both directions.
    v.visible[QStringLiteral("mnuMainAnsicht")] = open;
    v.visible[QStringLiteral("mnuMainSchule")] = open;
    v.visible[QStringLiteral("mnuDBClose")] = open;
    v.visible[QStringLiteral("acPrint")] = open;
    // Sharing is offered only for a local database that is open.
    v.visible[QStringLiteral("mnuNetzwerkfreigabe")] = open && !db.network;
    // The account view follows kontoAus even without an open database.
    v.visible[QStringLiteral("mnuViewKonto")] = !db.kontoAus;

    // The loop over kOpenCommands runs first. For acAusleihe and mnuMainKonto, which are also
    // writing commands, the next loop gives their final value: open && !readOnly.
    for (const QString &name : kOpenCommands)
        v.enabled[name] = open;
    for (const QString &name : WritingCommands())
        v.enabled[name] = open && !readOnly;
    // Updates follow the open database and are usable without one; so is the remote help.
    v.enabled[QStringLiteral("mnuUpdates")] = !readOnly;
    v.enabled[QStringLiteral("mnuFernwartung")] = true;

    // Without a database these items are set visible again. The whole bar is then hidden through
    // navBarVisible anyway.
    for (const QString &item : WritingNavItems())
        v.navItemVisible[item] = !readOnly;
    // Pre-orders and the account panel depend only on their switch-off flags, not on open or
    // read-only.
    v.navItemVisible[QStringLiteral("Ausleihe/Vorbestellungen")] = !db.vorbestellungenAus;
    v.navPanelVisible[QStringLiteral("Konto")] = !db.kontoAus;

    // The check marks and status texts are computed only while open. When closed, the checked map
    // stays empty and the sort items keep their marks.
    if (open) {
        // The title index name selects exactly one mark. "ixVerlag" checks only mnuSortVerlag, and
        // an empty name checks mnuSortTitelNr. A name outside the five known ones checks none.
        const QString t = input.titelIndexName;
        v.checked[QStringLiteral("mnuSortTitelNr")] = t.isEmpty();
        v.checked[QStringLiteral("mnuSortSystematik")] = t == u"ixSystematik";
        v.checked[QStringLiteral("mnuSortTitel")] = t == u"ixTitel";
        v.checked[QStringLiteral("mnuSortVerlag")] = t == u"ixVerlag";
        v.checked[QStringLiteral("mnuSortJahrgangstufe")] = t == u"ixJahrgangstufe";
        const QString b = input.benutzerIndexName;
        v.checked[QStringLiteral("mnuSchuelerSortID")] = b.isEmpty();
        v.checked[QStringLiteral("mnuSchuelerSortName")] = b == u"ixName";
        v.checked[QStringLiteral("mnuSchuelerSortKlasse")] = b == u"ixKlasse";

        // The date is shown without leading zeros and with a leading space. Panel 2 (the filter)
        // stays nullopt, so its text is kept.
        v.statusTexts[0] = u' ' + input.today.toString(QStringLiteral("d.M.yyyy"));
        v.statusTexts[1] = QStringLiteral(" ");
        // An empty string clears the read-only mark from the panel once the database is writable.
        v.statusTexts[3] = readOnly ? QStringLiteral("    Schreibschutz EIN") : QString();
        v.statusTexts[4] = db.network ? QStringLiteral("[N]") : QStringLiteral("[L]");
        // This matches the image codes of TQVStatusView: 5 for network and 4 for local. The closed
        // case keeps the default of -1, so no image is shown.
        v.statusImage = db.network ? 5 : 4;
        v.statusHint = db.network ? QStringLiteral("Netzwerkdatenbank") : QStringLiteral("Lokale Datenbank");
        v.schulformLabel = QStringLiteral("Schulform / Stufe / ") + db.gruppenbezeichnung + u' ';
    } else {
        // Closed: all five panels are set to an empty string instead of nullopt, so their old
        // texts are cleared. The school-form label stays empty, which means unchanged.
        for (auto &text : v.statusTexts)
            text = QString();
    }
    return v;
}
