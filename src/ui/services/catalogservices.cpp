/*
 * Shows the not-available notice for each catalogue window. Each method ignores every argument
 * except the owner, shows the notice under that window's caption and returns false, which callers
 * read as not closed with OK.
 */
#include "ui/services/catalogservices.h"

#include "ui/services/notavailable.h"

// The defaulted virtual destructor lets callers delete any implementation through an
// ICatalogDialogs pointer.
ICatalogDialogs::~ICatalogDialogs() = default;

namespace {
// The shared body of every method: the notice names the window, and the false result keeps callers
// from acting as if the user had confirmed.
bool stub(QWidget *owner, const QString &name)
{
    ShowNotAvailable(owner, name);
    return false;
}
} // namespace

bool TQVCatalogDialogsStub::Datenblatt(QWidget *owner)
{
    return stub(owner, QStringLiteral("Titeldaten"));
}

// The title and copy numbers are ignored; the methods differ only in the caption they show.
bool TQVCatalogDialogsStub::LernmittelLoeschen(QWidget *owner, int, int)
{
    return stub(owner, QStringLiteral("Lernmittel löschen / ausmustern"));
}

bool TQVCatalogDialogsStub::LMBedarf(QWidget *owner)
{
    return stub(owner, QStringLiteral("Lernmittel Bedarfsermittlung"));
}

bool TQVCatalogDialogsStub::LMBestellung(QWidget *owner, const QRect &)
{
    return stub(owner, QStringLiteral("Lernmittel Bestellung"));
}

bool TQVCatalogDialogsStub::BestandZugang(QWidget *owner, int, int)
{
    return stub(owner, QStringLiteral("Lernmittel Zugang"));
}

bool TQVCatalogDialogsStub::LMAusmusterung(QWidget *owner, int)
{
    return stub(owner, QStringLiteral("Lernmittel Abgang"));
}

bool TQVCatalogDialogsStub::BestandDaten(QWidget *owner, int, const QString &, bool)
{
    return stub(owner, QStringLiteral("Lernmittelexemplar"));
}

bool TQVCatalogDialogsStub::ImportTitelDBase(QWidget *owner)
{
    return stub(owner, QStringLiteral("Titel aus dBase-Datei einlesen"));
}

bool TQVCatalogDialogsStub::ImportTitelTabelle(QWidget *owner)
{
    return stub(owner, QStringLiteral("Titel aus Tabelle einlesen"));
}

bool TQVCatalogDialogsStub::ExportTitelDBase(QWidget *owner)
{
    return stub(owner, QStringLiteral("Titel in dBase-Datei speichern"));
}

bool TQVCatalogDialogsStub::Verlage(QWidget *owner, bool)
{
    return stub(owner, QStringLiteral("Verlage"));
}

bool TQVCatalogDialogsStub::Lieferanten(QWidget *owner, bool)
{
    return stub(owner, QStringLiteral("Lieferanten"));
}

// The three output strings are never written, so callers must check the false result before
// reading them.
bool TQVCatalogDialogsStub::SuchenLMExemplar(QWidget *owner, QString *, QString *, QString *)
{
    return stub(owner, QStringLiteral("Lernmittel suchen"));
}
