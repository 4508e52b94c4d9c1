#pragma once
// The rules of the picture upload (TfrmQVFTPOptions): the name of the new picture folder, the
// files that go up, and the upload itself over FTPS on a worker thread while the wait window
// shows which file is sent and offers "Abbrechen".

#include "online/ftpsupload.h"

#include <QtCore/QList>
#include <QtCore/QString>

class TQVFtp;

// The folder name as it may be typed: the blank and " # $ % & * + , . / : ; < > ? \ { } ~ § and
// the German umlauts and "ß" become "_".
QString FilterUploadDirName(const QString &typed);

// Every file of uploadDir and its subfolders, each to be stored under its own name (files of
// subfolders land in the one target folder as well).
QList<TQVFtpsItem> PictureUploadItems(const QString &uploadDir);

// The upload target of the settings and the folder name: the server folder (normalised) plus
// the trimmed name, below the login folder.
TQVFtpsTarget PictureUploadTarget(const TQVFtp &settings, const QString &folderName, const QString &certificateFile);

// Runs the upload on a worker thread; events go on meanwhile (the wait window with the file
// being sent and "Abbrechen").
TQVFtpsResult RunPictureUpload(const TQVFtpsTarget &target, const QList<TQVFtpsItem> &items);

// What the user reads about a failed upload: the German cause, then libcurl's own text as the
// marked detail in parentheses.
QString UploadFailureText(const TQVFtpsResult &result);
