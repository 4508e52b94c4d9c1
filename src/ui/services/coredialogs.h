#pragma once
// Windows of the program core that the main window opens and that come with their own parts:
// the options dialog, the update window, the remote-help window and the picture upload. The
// result is true when the window was closed with OK. Registered with TQVServices::SetCoreDialogs(); until then
// TQVCoreDialogsStub shows the not-available notice.

class QWidget;

// The page the options dialog opens on: its first page, or the lending period's page for the
// commands of the lending and account menus.
enum class TQVOptionsPage
{
    Schule,
    Lernmittelausleihe,
};

class ICoreDialogs
{
public:
    virtual ~ICoreDialogs();
    // School data and program settings (TfrmOptions).
    virtual bool Options(QWidget *owner, TQVOptionsPage page = TQVOptionsPage::Schule) = 0;
    // Online update and report-forms download (TfrmUpdates).
    virtual bool Updates(QWidget *owner) = 0;
    // Remote help (TfrmHilfeFernwartung); usable without an open database.
    virtual bool HilfeFernwartung(QWidget *owner) = 0;
    // Upload of a folder of pictures to a web server (asks for the folder, then
    // TfrmQVFTPOptions); usable without an open database.
    virtual bool BilderVeroeffentlichen(QWidget *owner) = 0;
};

class TQVCoreDialogsStub : public ICoreDialogs
{
public:
    bool Options(QWidget *owner, TQVOptionsPage page = TQVOptionsPage::Schule) override;
    bool Updates(QWidget *owner) override;
    bool HilfeFernwartung(QWidget *owner) override;
    bool BilderVeroeffentlichen(QWidget *owner) override;
};
