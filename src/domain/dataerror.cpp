#include "domain/dataerror.h"

#include "domain/prompts.h"

namespace {

QString reasonText(const kx::db::FbError &error, const QString &what)
{
    QString html;
    if (!what.isEmpty())
        html += QStringLiteral("<b>") + what.toHtmlEscaped() + QStringLiteral("</b><br><br>");
    html += kx::db::FbErrorUserText(error).toHtmlEscaped();
    return html;
}

} // namespace

QString DataErrorContent(const kx::db::FbError &error, const QString &what)
{
    QString html = reasonText(error, what);
    const QString detail = kx::db::FbErrorDetailText(error);
    if (!detail.isEmpty())
        html += QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
    return html;
}

void ShowDataError(const kx::db::FbError &error, const QString &what)
{
    Prompts().Message(QStringLiteral("Datenfehler"), reasonText(error, what), QStringLiteral("W"), QString(),
                      kx::db::FbErrorDetailText(error));
}
