/*
 * Loads and saves the school's supporter contact as four text values under category HILFE of
 * OptionsStore's database settings, and finds and starts the remote-support program. Load and Save
 * act only while OptionsStore reports an open database with a connection; otherwise Load returns
 * an empty contact and Save writes nothing. StartRemoteSupport hands the program path to a starter
 * given by the caller, or explains where to get the program when it is missing.
 */
#include "app/online/hilfefernwartung.h"

#include "domain/prompts.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "firebird/fberror.h"
#include "firebird/fbretry.h"
#include "online/onlinesettings.h"

#include <QtCore/QFileInfo>

namespace {

// Category and keys under which stored contacts are found; changing them hides values already
// stored.
const QString kCategory = QStringLiteral("HILFE");
const QString kBetreuer = QStringLiteral("Betreuer");
const QString kTelefon = QStringLiteral("Telefon");
const QString kEmail = QStringLiteral("E-Mail");
const QString kServiceNr = QStringLiteral("Service-Nr");

bool schoolOpen()
{
    // All three must hold; a store without a connection counts as no open school.
    return OptionsStore && OptionsStore->IsDBOpen() && OptionsStore->Connection();
}

} // namespace

TQVSupporterContact TQVHilfeFernwartung::Load()
{
    TQVSupporterContact c;
    if (!schoolOpen())
        return c;
    c.betreuer = OptionsStore->ReadDBString(kCategory, kBetreuer, QString());
    c.telefon = OptionsStore->ReadDBString(kCategory, kTelefon, QString());
    c.email = OptionsStore->ReadDBString(kCategory, kEmail, QString());
    c.serviceNr = OptionsStore->ReadDBString(kCategory, kServiceNr, QString());
    return c;
}

bool TQVHilfeFernwartung::Save(const TQVSupporterContact &contact, QString *error)
{
    if (!schoolOpen())
        return true;
    kx::db::FbConnection &db = *OptionsStore->Connection();
    try {
        // The four writes are grouped in one FbRunWithRetry call on the school connection.
        kx::db::FbRunWithRetry(db, [&] {
            OptionsStore->WriteDBString(kCategory, kBetreuer, contact.betreuer);
            OptionsStore->WriteDBString(kCategory, kTelefon, contact.telefon);
            OptionsStore->WriteDBString(kCategory, kEmail, contact.email);
            OptionsStore->WriteDBString(kCategory, kServiceNr, contact.serviceNr);
        });
        return true;
    } catch (const kx::db::FbError &e) {
        if (error)
            *error = e.message();
    }
    return false;
}

QString TQVHilfeFernwartung::RemoteSupportProgram()
{
    // Plain concatenation, so ProgDir must end with a separator.
    return ProgEnv->ProgDir() + QStringLiteral("TeamviewerQS");
}

QString TQVHilfeFernwartung::DownloadPage()
{
    return LoadOnlineSettings(ProgEnv->ProgDir()).webPage(QStringLiteral("/hilfe/fernwartung"));
}

bool TQVHilfeFernwartung::StartRemoteSupport(const std::function<bool(const QString &program)> &starter)
{
    const QFileInfo program(RemoteSupportProgram());
    // Must be a regular, executable file; a folder or non-executable file of that name counts as
    // missing.
    if (program.isFile() && program.isExecutable())
        return starter(program.absoluteFilePath());
    // The message names the web site, not DownloadPage.
    const QString site = LoadOnlineSettings(ProgEnv->ProgDir()).webSite;
    Prompts().Message(QStringLiteral("Fernwartungsprogramm nicht gefunden"),
                      QStringLiteral("Das Fernwartungsprogramm wurde auf Ihren Rechner nicht gefunden.<BR><BR>Bitte "
                                     "installieren Sie ") +
                          ProgEnv->PName.toHtmlEscaped() +
                          QStringLiteral(" neu oder laden Sie das Fernwartungsprogramm von ") + site.toHtmlEscaped() +
                          QStringLiteral(" herunter."),
                      QStringLiteral("I"), QStringLiteral("signal"));
    return false;
}
