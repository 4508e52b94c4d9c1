#pragma once
// The letter, form-document, information-text and mail services that the core, the catalogue and
// the pupils call. The documents library registers its implementation with
// TQVServices::SetDocuments(); until then TQVDocumentServicesStub shows the not-available notice.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class QTextCursor;
class QWidget;

// How the user chooses text blocks: from the list of blocks (TfrmTBSelect) or by typing their
// codes (TfrmTBNummer, several joined by "+").
enum class TQVTextBlockChoice
{
    List,
    Code,
};

// The picker of letter and form-document templates (TfrmWPTextFormularsammlung).
class IFormularsammlungDialog
{
public:
    virtual ~IFormularsammlungDialog();
    virtual void setDirectory(const QString &directory) = 0;
    virtual void setFileExtension(const QString &extension) = 0; // without the dot, e.g. "tbv"
    virtual void setFormularkopfVisible(bool visible) = 0;       // the letterhead check box
    virtual bool execute() = 0;
    // The chosen file (full path); empty unless closed with OK.
    virtual QString fileName() const = 0;
};

// The form-document and letter-template editor (TfrmQVWPFormularEdit).
class IFormularEditDialog
{
public:
    virtual ~IFormularEditDialog();
    // aFile: the template to edit; aTemplateDir: the folder it was chosen from.
    virtual bool execute(const QString &aFile, const QString &aTemplateDir) = 0;
};

// The letterhead editor (TfrmWPTextBriefkopf), caption "Briefkopf [" + database + "]".
class IBriefkopfDialog
{
public:
    virtual ~IBriefkopfDialog();
    // Where the window's top left corner goes before execute().
    virtual void setTopLeft(const QPoint &topLeft) = 0;
    virtual bool execute() = 0;
};

class IDocumentServices
{
public:
    virtual ~IDocumentServices();
    // Shows the embedded rich-text resource (names beginning "RFT_Info") read-only and modally.
    virtual void ShowRTFInfo(const QString &resName, const QString &title) = 0;
    virtual std::unique_ptr<IFormularsammlungDialog> CreateFormularsammlung(QWidget *owner) = 0;
    virtual std::unique_ptr<IFormularEditDialog> CreateFormularEdit(QWidget *owner) = 0;
    virtual std::unique_ptr<IBriefkopfDialog> CreateBriefkopf(QWidget *owner) = 0;
    // Sends one e-mail through the desktop's mail program. 0 when it was handed over; any other
    // result has been reported to the user as "Fehler beim Senden der E-Mail (" + code + ".".
    // Whether a mail program took it is known only later: when none does, the same message
    // follows from the event loop.
    virtual int SendMAPIMail(const QString &subject, const QString &body, const QString &attachment,
                             bool showDialog, const QString &toAddress, const QString &toName,
                             const QString &fromAddress, const QString &fromName) = 0;
    // The text of the text block(s) with that code ("+" joins several).
    virtual QString GetTBFromCode(const QString &code) = 0;
    // The text-block table window (TfrmTBTabelle) of the open school; with an owner it takes
    // the owner's place and size.
    virtual void ShowTBTable(QWidget *owner) = 0;
    // Lets the user choose text blocks and gives their text with the variables resolved for a
    // pupil: pupilId > 0 loads that pupil into the pupil record first; 0 takes the record as it
    // is. Lines are separated by "\n". Empty when the user cancelled or no block matched.
    virtual QString ChooseTextBlock(QWidget *owner, TQVTextBlockChoice how, int pupilId) = 0;
    // The text of the code(s) resolved for a pupil (pupilId as above), without a dialog.
    virtual QString TextBlockForPupil(const QString &codes, int pupilId) = 0;
    // The letter preview with mail merge (TfrmQVWPTReportQY, owner: the main window): the
    // template (full path of a ".tbv" file, or the name of an embedded template, which wins)
    // merged over the rows of the statement. Values go in as bound parameters, e.g.
    // "SELECT * FROM Benutzer WHERE ID=:ID" with {"ID", 17}; never pasted into the text. An
    // empty statement, or one containing "LMPaket=", merges over the report query as the caller
    // left it.
    virtual void ExecuteWPTReportQY(const QString &templateFile, const QString &sql,
                                    const QVariantMap &params, const QString &resourceName) = 0;
};

// Shows the not-available notice for the windows and the mail (result -1); the text blocks give
// an empty text without a notice, since report placeholders ask for them.
class TQVDocumentServicesStub : public IDocumentServices
{
public:
    void ShowRTFInfo(const QString &resName, const QString &title) override;
    std::unique_ptr<IFormularsammlungDialog> CreateFormularsammlung(QWidget *owner) override;
    std::unique_ptr<IFormularEditDialog> CreateFormularEdit(QWidget *owner) override;
    std::unique_ptr<IBriefkopfDialog> CreateBriefkopf(QWidget *owner) override;
    int SendMAPIMail(const QString &subject, const QString &body, const QString &attachment, bool showDialog,
                     const QString &toAddress, const QString &toName, const QString &fromAddress,
                     const QString &fromName) override;
    QString GetTBFromCode(const QString &) override { return {}; }
    void ShowTBTable(QWidget *owner) override;
    QString ChooseTextBlock(QWidget *owner, TQVTextBlockChoice how, int pupilId) override;
    QString TextBlockForPupil(const QString &, int) override { return {}; }
    void ExecuteWPTReportQY(const QString &templateFile, const QString &sql, const QVariantMap &params,
                            const QString &resourceName) override;
};

// For the editors: lets the user choose text blocks (ChooseTextBlock of the registered
// services) and inserts their text at the cursor, each "\n" a new paragraph. False when nothing
// was inserted.
bool InsertChosenTextBlock(QWidget *owner, QTextCursor &cursor, TQVTextBlockChoice how, int pupilId = 0);
