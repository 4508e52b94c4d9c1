#pragma once
// What a program run leaves behind when it is killed: its temporary folders (the staging of an
// import, the work folder of a backup, a print preview's spool) and the temporary files it
// writes beside a target (a workbook in the export folder before it takes the target's name).
//
// Every temporary folder or file of a run in the system's temporary folder is named
// "kornalis-<kind>-<pid>-…" (RunTempTemplate); a temporary file elsewhere is noted in the run's
// list "kornalis-liste-<pid>" of the temporary folder while it exists (NoteRunTempFile). At the
// next start RemoveLeftoversOfEndedRuns removes what runs whose process no longer lives left
// there: the folders and files of those names that belong to the user, and the files their
// lists name. What a run still at work holds is never touched.

#include <QtCore/QString>
#include <QtCore/QStringList>

// "<temporary folder>/kornalis-<kind>-<pid>-XXXXXX": the template for a QTemporaryDir or a
// QTemporaryFile of this run; kind is a short lower-case word ("import", "sicherung", ...).
QString RunTempTemplate(const QString &kind);

// Notes a temporary file of this run outside the temporary folder (beside an export's target)
// before it is created, and forgets it again once it is renamed or removed.
void NoteRunTempFile(const QString &path);
void ForgetRunTempFile(const QString &path);

// Removes the temporary folders and files of ended runs of this user (see above) in the
// system's temporary folder, or in tempDir when it is given; returns what was removed.
QStringList RemoveLeftoversOfEndedRuns(const QString &tempDir = QString());
