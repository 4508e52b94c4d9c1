#pragma once
// The rules of the photo import (TfrmImportFotosSchueler): which files of a folder are
// pictures, how a file name names a pupil ("Nachname_Vorname_ddmmjjjj.jpg" or
// "Nachname_Vorname.jpg"), which pupil it matches, and the stored picture (JPEG, 200 pixels
// high, quality 60). Each picture is stored on its own, so an import that is stopped keeps the
// pictures stored so far.
//
// Names are matched without regard to case (umlauts included); the folding is done here, on
// one side only, never by the database. Among pupils of the same name the one with the lowest
// number is taken.

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QImage;

namespace kx::db {
class FbConnection;
}

struct TQVFotoDateiname
{
    QString name;
    QString vorname;
    QDate geburtsdatum; // invalid: the file names no (valid) birth date
};

struct TQVFotoZeile
{
    enum Outcome
    {
        Imported,  // stored; `zeile` is the result line
        NoName,    // the file names no surname or no first name
        NoPupil,   // no pupil of that name (and birth date)
        NoPicture, // the file cannot be read as a picture
        Failed,    // the pupil's row could not be written (locked, database error)
    };
    Outcome outcome = Failed;
    int pupilID = -1;
    QString zeile;  // the line of the result list (only when imported)
    QString fehler; // Failed: the German reason
};

class TQVFotoImport
{
public:
    // The instruction of the dialog.
    static QString HinweisText();
    // ".JPG", ".JPEG", ".BMP", ".TIF", ".PNG" in any case (not ".TIFF").
    static bool IstBilddatei(const QString &fileName);
    // The picture files directly in the folder (no subfolders), by name.
    static QStringList Bilddateien(const QString &folder);
    // The name, first name and birth date a file name gives: without its extension, "," and
    // blanks become "_", then "___" and "__" become "_"; the parts between "_" are surname,
    // first name and "ddmmjjjj".
    static TQVFotoDateiname Dateiname(const QString &fileName);
    // The stored picture: 200 pixels high, the width in proportion, JPEG of quality 60; empty
    // when the image is empty or cannot be written.
    static QByteArray BildJpeg(const QImage &image);
    // The picture of a file, turned upright as its camera recorded; a photo larger than the
    // stored picture is read at a reduced size whose shorter side is the stored height (a JPEG
    // file is decoded at that size, not whole). Null when the file cannot be read as a picture.
    static QImage Lesen(const QString &path);

    // Reads the pupils' names and birth dates (throws kx::db::FbError when it cannot).
    explicit TQVFotoImport(kx::db::FbConnection &db);

    // The pupil a file names: with a birth date the first of that name and birth date, without
    // one the first of that name; -1 when none.
    int Schueler(const TQVFotoDateiname &datei) const;

    // Imports one file of the folder: matches it, reads and shrinks the picture, stores it in
    // the pupil's row and adds its line to the result list.
    TQVFotoZeile Importieren(const QString &folder, const QString &fileName);
    // The result list so far.
    const QStringList &Zeilen() const { return m_zeilen; }

private:
    static constexpr int kStoredHeight = 200;
    static QString key(const QString &name, const QString &vorname);

    kx::db::FbConnection &m_db;
    struct Pupil
    {
        int id;
        QDate geburtsdatum;
    };
    QHash<QString, QList<Pupil>> m_pupils; // by folded "name|vorname", in the order of their numbers
    QStringList m_zeilen;
};
