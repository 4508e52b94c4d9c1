#pragma once
// The template picker's rules, without widgets: what one folder of the forms folder offers
// (its subfolders, then its report templates, each sorted without regard to case) and the
// texts and paths of the nodes. TfrmQVFormularAuswahlFR (fQVFormularAuswahlFR.h) shows them as
// a tree that reads a folder again whenever it is expanded.

#include <QtCore/QList>
#include <QtCore/QString>

struct TQVFormularEntry
{
    enum class Kind
    {
        Folder,
        Template,
        Placeholder, // "kein Formular installiert": an empty folder's only child
    };
    Kind kind = Kind::Folder;
    QString text; // folder name, or the template's file name without its final extension
    QString path; // full path of the folder or file; empty for the placeholder
};

class TQVFormularAuswahl
{
public:
    static QString PlaceholderText() { return QStringLiteral("kein Formular installiert"); }
    // The subfolders and then the "*.fr3" files of the folder; a folder that cannot be read
    // gives nothing.
    static QList<TQVFormularEntry> List(const QString &folder);
    // The children of an expanded folder: List, or the placeholder alone when it is empty.
    static QList<TQVFormularEntry> Children(const QString &folder);

    // The message when the root folder does not exist.
    static QString MissingRootHeading() { return QStringLiteral("Fehler 202"); }
    static QString MissingRootText();
};
