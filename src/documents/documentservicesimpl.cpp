/*
 * Implements the document services. Report and RTF calls go to this library's windows, and each
 * Create method returns a new dialog that the caller owns through unique_ptr. SendMAPIMail hands
 * mail to the desktop's mail program: as a mailto URL when there is no attachment, as xdg-email
 * arguments when there is one. RegisterDocumentServices gives one instance to TQVServices.
 */
#include "documents/documentservicesimpl.h"

#include "ui/services/services.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"
#include "documents/fQVRTFMessageWPT.h"
#include "documents/fQVWPFormularEdit.h"
#include "documents/fQVWPTReportQY.h"
#include "documents/fWPTextBriefkopf.h"
#include "documents/fWPTextFormularsammlung.h"

#include <QtCore/QFileInfo>

// The :: prefix calls the global function of the same name; without it, this method would call
// itself.
void TQVDocumentServices::ExecuteWPTReportQY(const QString &templateFile, const QString &sql,
                                             const QVariantMap &params, const QString &resourceName)
{
    ::ExecuteWPTReportQY(templateFile, sql, params, resourceName);
}

void TQVDocumentServices::ShowRTFInfo(const QString &resName, const QString &title)
{
    // The viewer lives on the stack and is destroyed when execute returns.
    TfrmQVRTFMessageWPT viewer(DialogOwnerWindow(nullptr));
    viewer.execute(resName, title);
}

std::unique_ptr<IFormularsammlungDialog> TQVDocumentServices::CreateFormularsammlung(QWidget *owner)
{
    return std::make_unique<TQVFormularsammlungDialog>(owner);
}

std::unique_ptr<IFormularEditDialog> TQVDocumentServices::CreateFormularEdit(QWidget *owner)
{
    return std::make_unique<TQVFormularEditDialog>(owner);
}

std::unique_ptr<IBriefkopfDialog> TQVDocumentServices::CreateBriefkopf(QWidget *owner)
{
    return std::make_unique<TQVBriefkopfDialog>(owner);
}

QUrl MailtoUrl(const QString &toAddress, const QString &subject, const QString &body)
{
    QByteArray url = "mailto:" + QUrl::toPercentEncoding(toAddress.trimmed(), "@");
    QByteArrayList query;
    if (!subject.isEmpty())
        query << "subject=" + QUrl::toPercentEncoding(subject);
    if (!body.isEmpty())
        query << "body=" + QUrl::toPercentEncoding(body);
    // The query is added only when there is a subject or a body, so an address alone gives just
    // "mailto:" plus the address.
    if (!query.isEmpty())
        url += '?' + query.join('&');
    // Strict parsing gives an invalid QUrl for malformed text instead of silently correcting it.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

int TQVDocumentServices::SendMAPIMail(const QString &subject, const QString &body, const QString &attachment,
                                      bool, const QString &toAddress, const QString &, const QString &,
                                      const QString &)
{
    // The showDialog flag, the recipient name and the sender are unused on both paths.
    if (attachment.isEmpty()) {
        SendThroughMailProgram(QStringLiteral("xdg-open"),
                               {QString::fromLatin1(MailtoUrl(toAddress, subject, body).toEncoded())});
        return 0;
    }
    // --utf8 tells xdg-email that the arguments are UTF-8.
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    // xdg-email puts the body into a "mailto:" address line by line, each line ended with CR LF;
    // a CR LF of the text itself would reach the mail program as CR CR LF, so it goes as LF.
    if (!body.isEmpty())
        args << QStringLiteral("--body") << QString(body).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // An absolute path lets the mail program find the file regardless of its working directory.
    args << QStringLiteral("--attach") << QFileInfo(attachment).absoluteFilePath();
    // The address is the last argument; one beginning with "-" would be read as an option.
    const QString to = toAddress.trimmed();
    if (to.startsWith(u'-')) {
        // The same code goes into the failure text and back to the caller. No mail program is
        // started.
        const int code = 1;
        ShowTaskMessage(nullptr, QStringLiteral("E-Mail senden"), MailFailureText(code), QStringLiteral("E"));
        return code;
    }
    args << to;
    SendThroughMailProgram(QStringLiteral("xdg-email"), args);
    return 0;
}

void RegisterDocumentServices()
{
    // Hands ownership of a new instance to the service registry.
    TQVServices::SetDocuments(std::make_unique<TQVDocumentServices>());
}
