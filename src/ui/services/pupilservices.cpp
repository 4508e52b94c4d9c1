/*
 * Supplies TQVPupilDialogsStub. Each pupil and school window shows the not-available notice headed
 * by its own name. It then reports false, that is, not closed with OK. None of the call arguments
 * is looked at.
 */
#include "ui/services/pupilservices.h"

#include "ui/services/notavailable.h"

IPupilDialogs::~IPupilDialogs() = default;

namespace {
// Shared body: the notice, then false, so callers skip any refresh they would do after OK.
bool stub(QWidget *owner, const QString &name)
{
    ShowNotAvailable(owner, name);
    return false;
}
} // namespace

bool TQVPupilDialogsStub::Benutzer(QWidget *owner, bool)
{
    return stub(owner, QStringLiteral("Schülerdaten"));
}

bool TQVPupilDialogsStub::VSVersetzung(QWidget *owner)
{
    return stub(owner, QStringLiteral("Versetzung/Abgang"));
}

bool TQVPupilDialogsStub::SchuelerLoeschen(QWidget *owner, int, const QString &)
{
    return stub(owner, QStringLiteral("Schüler löschen"));
}

bool TQVPupilDialogsStub::BenutzerdatenUpdate(QWidget *owner)
{
    return stub(owner, QStringLiteral("Schülerdaten ändern"));
}

bool TQVPupilDialogsStub::ShowSchuelerImport(QWidget *owner, const QString &)
{
    return stub(owner, QStringLiteral("Schülerdaten importieren"));
}

bool TQVPupilDialogsStub::ShowSchuelerImportTabelle(QWidget *owner)
{
    return stub(owner, QStringLiteral("Schülerdaten aus Tabelle importieren"));
}

bool TQVPupilDialogsStub::ShowImportFotosSchueler(QWidget *owner)
{
    return stub(owner, QStringLiteral("Schülerfotos importieren"));
}

bool TQVPupilDialogsStub::DLGImportAustauschdatei(QWidget *owner)
{
    return stub(owner, QStringLiteral("QVS Austauschdatei einlesen"));
}

// School form, grade and class are ignored; the heading does not depend on them.
bool TQVPupilDialogsStub::DLGExportAustauschdatei(QWidget *owner, const QString &, int, const QString &)
{
    return stub(owner, QStringLiteral("QVS Austauschdatei speichern"));
}

// The search returns a pupil SID rather than a flag, so stub()'s false is discarded. Instead -1 is
// returned, which callers read as a cancelled search.
int TQVPupilDialogsStub::SuchenBenutzer(QWidget *owner)
{
    stub(owner, QStringLiteral("Schüler suchen"));
    return -1;
}

bool TQVPupilDialogsStub::Schuldaten(QWidget *owner)
{
    return stub(owner, QStringLiteral("Schuldaten"));
}
