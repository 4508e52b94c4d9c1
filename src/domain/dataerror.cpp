/*
 * Builds rich-text messages for database errors. reasonText puts `what` in bold, escaped, ahead of
 * the user text for the error. withDetail then appends the engine detail in small print. For
 * reads, a kind of Other or SqlError gets a fixed read-failure sentence. ShowDataError leaves the
 * detail out of the content and passes it to the prompt separately.
 */
#include "domain/dataerror.h"

#include "domain/prompts.h"

namespace {

QString reasonText(const kx::db::FbError &error, const QString &what, bool reading = false)
{
    QString html;
    if (!what.isEmpty())
        html += QStringLiteral("<b>") + what.toHtmlEscaped() + QStringLiteral("</b><br><br>");
    // Only these two kinds are replaced on reads; every other kind keeps its own user text.
    const bool unnamed = error.kind() == kx::db::FbErrorKind::Other || error.kind() == kx::db::FbErrorKind::SqlError;
    html += (reading && unnamed ? QStringLiteral("Die Daten können nicht gelesen werden.")
                                : kx::db::FbErrorUserText(error))
                .toHtmlEscaped();
    return html;
}

QString withDetail(QString html, const kx::db::FbError &error)
{
    const QString detail = kx::db::FbErrorDetailText(error);
    if (!detail.isEmpty())
        html += QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
    return html;
}

} // namespace

QString DataErrorContent(const kx::db::FbError &error, const QString &what)
{
    return withDetail(reasonText(error, what), error);
}

QString DataReadErrorContent(const kx::db::FbError &error, const QString &what)
{
    return withDetail(reasonText(error, what, true), error);
}

void ShowDataError(const kx::db::FbError &error, const QString &what)
{
    Prompts().Message(QStringLiteral("Datenfehler"), reasonText(error, what), QStringLiteral("W"), QString(),
                      kx::db::FbErrorDetailText(error));
}
