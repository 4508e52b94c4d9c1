#pragma once
// The exchange file's commands of the main window: the file dialogs, the wait window and the
// reports around pupils/import/exchangefile.h.

#include <QtCore/QString>

class QWidget;

// "Schülerdaten in QVS Austauschdatei speichern...": the pupils of the main window's filters.
bool ExportAustauschdateiDialog(QWidget *owner, const QString &schulform, int stufe, const QString &klasse);
// "Schülerdaten aus QVS Austauschdatei einlesen...".
bool ImportAustauschdateiDialog(QWidget *owner);
