#pragma once
// What the window "Softwareupdates" does (TfrmUpdates only wires it): the forms download, the
// program update up to the staged update that the updater applies once the program has ended,
// and the web page of the news. Messages, questions and the wait window go through Prompts().
//
// Nothing that arrives is used unless it is signed with the update key of the online settings
// (online/onlinesettings.h) and matches its hashes; a failed or refused download changes
// nothing, says why in German and writes no entry in the event log "PROTOKOLL".
//
// The forms archive "/formulare/koxa/KOXA_Formulare.zip" comes with its signed ticket
// "/formulare/koxa/KOXA_Formulare.zip.sig" (online/signedtext.h): kind=forms, product=<program
// code>, file=KOXA_Formulare.zip, size=<length>, sha256=<hex>.

#include "online/onlinesettings.h"

#include <QtCore/QString>

class TQVDownload;

enum class TQVProgramUpdateOutcome
{
    Nothing,  // no update, refused, failed or cancelled (the user was told)
    Later,    // staged; it is applied when the program ends
    QuitNow,  // staged; the user wants the program to end now
};

class TQVOnlineUpdates
{
public:
    // Settings of the program's own folder (ProgEnv).
    TQVOnlineUpdates();
    explicit TQVOnlineUpdates(const TQVOnlineSettings &settings);

    // " Formulare herunterladen": true when the forms were installed.
    bool DownloadForms();
    // " Programmupdate".
    TQVProgramUpdateOutcome ProgramUpdate();
    // The web page of "Neuerungen".
    QString NewsPage() const;

    // An entry of the event log "PROTOKOLL" of the open school (name: the minute
    // "yyyy-mm-dd hh:nn"; nothing without an open school).
    static void WriteProtokoll(const QString &text);

    static QString FormsArchivePath();
    static QString FormsTicketPath();
    static QString UpdateControlPath();

private:
    void prepare(TQVDownload &download, const QString &text);

    TQVOnlineSettings m_settings;
};
