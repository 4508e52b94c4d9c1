#pragma once
// The rules of the pupil import dialog (TfrmSchuelerImport) without widgets: its sources with
// their hint texts, the file dialog's filter, the readers and what they need of the open
// school.

#include "pupils/import/pupilreaders.h"

#include <QtCore/QList>
#include <QtCore/QString>

struct TQVImportSource
{
    QString entry; // the entry of the list "Datenquelle"
    QString hint;  // the hint below it ("\n" a line break)
    bool file = true;
};

// The seven sources; the position is the number stored as "PROGRAMM"/"ImportFormat_S".
const QList<TQVImportSource> &SchuelerImportSources();
constexpr int kSchuelerImportDaNiS = 6;
constexpr int kSchuelerImportDBase = 3;
// The caption of the action button: " Datei auswählen", or " Verbindung herstellen" for the
// DaNiS database.
QString SchuelerImportActionCaption(int source);
// The file dialog's filters, in the order of the file sources.
QStringList SchuelerImportFileFilters();
// The filter a source preselects.
QString SchuelerImportFileFilter(int source);

// What the readers need of the open school: school forms, school year, the list "PROFIL", the
// program's name and the SQLite password prompt.
TQVPupilImportContext CurrentPupilImportContext(bool convertOem);
// The file readers (the reader of a file goes by its extension).
TQVImportReaders SchuelerImportReaders(const TQVPupilImportContext &context);
