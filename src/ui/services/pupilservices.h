#pragma once
// The windows of the pupils and school subsystem that the main window opens. Each call creates
// the window (owned by `owner`), runs it modally and destroys it; the result is true when it was
// closed with OK. The pupils library registers its implementation with TQVServices::SetPupils();
// until then TQVPupilDialogsStub shows the not-available notice.

#include <QtCore/QString>

class QWidget;

class IPupilDialogs
{
public:
    virtual ~IPupilDialogs();
    // Pupil form on the current row of the shared pupil table (TfrmBenutzer).
    virtual bool Benutzer(QWidget *owner, bool neu) = 0;
    // Year-end promotion and leavers (TfrmVSVersetzung).
    virtual bool VSVersetzung(QWidget *owner) = 0;
    // Pupil deletion (TfrmSchuelerLoeschen); -1 and an empty class: the user chooses.
    virtual bool SchuelerLoeschen(QWidget *owner, int benutzerID, const QString &klasse) = 0;
    // Bulk update of a pupil field (TfrmBenutzerdatenUpdate).
    virtual bool BenutzerdatenUpdate(QWidget *owner) = 0;
    // Pupil import from files (empty: the user chooses), from a pasted table, photo import.
    virtual bool ShowSchuelerImport(QWidget *owner, const QString &fileName) = 0;
    virtual bool ShowSchuelerImportTabelle(QWidget *owner) = 0;
    virtual bool ShowImportFotosSchueler(QWidget *owner) = 0;
    // The exchange file with the sibling programs: import, and export of the pupils of a school
    // form, grade (-1: all) and class.
    virtual bool DLGImportAustauschdatei(QWidget *owner) = 0;
    virtual bool DLGExportAustauschdatei(QWidget *owner, const QString &schulform, int stufe,
                                         const QString &klasse) = 0;
    // The pupil search (TfrmSuchenBenutzer): the chosen pupil's SID, negative when cancelled.
    virtual int SuchenBenutzer(QWidget *owner) = 0;
    // The school data dialog (TfrmSchuldaten).
    virtual bool Schuldaten(QWidget *owner) = 0;
};

class TQVPupilDialogsStub : public IPupilDialogs
{
public:
    bool Benutzer(QWidget *owner, bool neu) override;
    bool VSVersetzung(QWidget *owner) override;
    bool SchuelerLoeschen(QWidget *owner, int benutzerID, const QString &klasse) override;
    bool BenutzerdatenUpdate(QWidget *owner) override;
    bool ShowSchuelerImport(QWidget *owner, const QString &fileName) override;
    bool ShowSchuelerImportTabelle(QWidget *owner) override;
    bool ShowImportFotosSchueler(QWidget *owner) override;
    bool DLGImportAustauschdatei(QWidget *owner) override;
    bool DLGExportAustauschdatei(QWidget *owner, const QString &schulform, int stufe,
                                 const QString &klasse) override;
    int SuchenBenutzer(QWidget *owner) override;
    bool Schuldaten(QWidget *owner) override;
};
