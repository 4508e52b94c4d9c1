/*
 * Builds the HTML body of a data-error message and shows it through ShowTaskMessage. The body is
 * an optional bold heading, then the error's user text, then its detail text in small print, with
 * each piece HTML-escaped.
 */
#include "core/dataerror.h"

#include "core/qvmessages.h"

QString DataErrorContent(const kx::db::FbError &error, const QString &what)
{
    QString html;
    if (!what.isEmpty())
        html += QStringLiteral("<b>") + what.toHtmlEscaped() + QStringLiteral("</b><br><br>");
    html += kx::db::FbErrorUserText(error).toHtmlEscaped();
    const QString detail = kx::db::FbErrorDetailText(error);
    if (!detail.isEmpty())
        html += QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
    return html;
}

void ShowDataError(QWidget *owner, const kx::db::FbError &error, const QString &what)
{
    ShowTaskMessage(owner, QStringLiteral("Datenfehler"), DataErrorContent(error, what), QStringLiteral("W"));
}
