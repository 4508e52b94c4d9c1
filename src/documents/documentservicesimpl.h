#pragma once
// The document services of this library, plugged into the service registry at start-up so that
// the main window and the other subsystems reach the letter preview, the form-letter
// collection, the form-document editor, the letterhead editor and the information texts. The windows of this
// interface that are not built yet keep the not-available notice of the stub.

#include "ui/services/documentservices.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>


class TQVDocumentServices : public TQVDocumentServicesStub
{
public:
    void ExecuteWPTReportQY(const QString &templateFile, const QString &sql, const QVariantMap &params,
                            const QString &resourceName) override;
    void ShowRTFInfo(const QString &resName, const QString &title) override;
    std::unique_ptr<IFormularsammlungDialog> CreateFormularsammlung(QWidget *owner) override;
    std::unique_ptr<IFormularEditDialog> CreateFormularEdit(QWidget *owner) override;
    std::unique_ptr<IBriefkopfDialog> CreateBriefkopf(QWidget *owner) override;
    // E-mail through the desktop's mail program, which shows the mail for the user to send: a
    // "mailto:" address to "xdg-open" without an attachment, "xdg-email" with one
    // (SendThroughMailProgram). The names and the sender are left to the mail program. 0 when
    // the opener was started; when no mail program takes the mail, that is reported as soon as
    // the opener ends.
    int SendMAPIMail(const QString &subject, const QString &body, const QString &attachment, bool showDialog,
                     const QString &toAddress, const QString &toName, const QString &fromAddress,
                     const QString &fromName) override;

    // Text blocks (documents/textblocks/textblockservices.cpp): the look-up of the report
    // placeholders, the table window, the choice of blocks for a pupil.
    QString GetTBFromCode(const QString &code) override;
    void ShowTBTable(QWidget *owner) override;
    QString ChooseTextBlock(QWidget *owner, TQVTextBlockChoice how, int pupilId) override;
    QString TextBlockForPupil(const QString &codes, int pupilId) override;
};

// The "mailto:" address of a mail; every part percent-encoded (UTF-8), so that no text of the
// mail can add header fields or recipients.
QUrl MailtoUrl(const QString &toAddress, const QString &subject, const QString &body);

// Registers TQVDocumentServices; called once at start-up.
void RegisterDocumentServices();
