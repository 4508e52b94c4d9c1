#pragma once
// The label-sheet settings: position and size of one label on a sheet and whether a frame is
// drawn. The label sheets themselves are laid out by their report templates; nothing in the
// program reads these values yet. They are kept in the settings store of the open school
// database (category "Etiketten"); without an open database LoadData keeps the defaults and
// SaveData writes nothing.

#include <QtCore/QString>

class TQVEtiketten
{
public:
    TQVEtiketten(); // the defaults below

    QString DataFile;    // not used: the values live in the settings store
    double ROben = 210;  // top margin
    double RLinks = 100; // left margin
    double Breite = 960; // label width
    double Hoehe = 423;  // label height
    bool Rahmen = false; // frame around each label

    // Reads the values of the open school database (defaults for values never stored).
    void LoadData();
    // Writes the values into the open school database.
    void SaveData() const;

    static QString Kategorie() { return QStringLiteral("Etiketten"); }
};

// The one instance, created at start-up (after the word-processor helpers, before the data
// module) and freed at the end; nullptr outside that time.
extern TQVEtiketten *LabelSheet;
