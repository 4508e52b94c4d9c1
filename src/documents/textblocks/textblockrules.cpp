/*
 * Builds the fixed texts and small decisions of the text-block windows from plain values, so they
 * work without widgets. Many functions join German texts with numbers, and codes or area names are
 * HTML-escaped before they go into rich-text questions. The pasted-table pair works in order:
 * TBTableColumns finds the column positions from a heading row, and TBTableRows then reads the
 * cell rows through those positions and drops rows without code or text.
 */
#include "documents/textblocks/textblockrules.h"

#include "base/qvtext.h"
#include "base/textblocktext.h"

#include <QtCore/QFileInfo>

// Callers compare a lower-cased choice with this value (TextBlockExportFile does so), so it must
// stay in lower case or such comparisons never match.
QString TBAlle()
{
    return QStringLiteral("<alle>");
}

QString TBRatingHint(bool selectLevel)
{
    return (selectLevel ? QStringLiteral("Auswahl Wertungsstufe") : QStringLiteral("Filter: Wertungsstufe")) +
           QStringLiteral("\n\nNur Textbausteine der ausgewählten Wertungsstufe auflisten.\n\n0 = alle\n"
                          "1..9  = gut...schlecht\n\nDirektauswahl der Stufe durch Drücken der Tasten 0 bis 9 "
                          "möglich.");
}

// CountText gets the singular and the plural word; the collection number follows in brackets and
// the program name last.
QString TBTableStatusText(int count, int collection, const QString &programName)
{
    return CountText(count, QStringLiteral(" Textbaustein"), QStringLiteral(" Textbausteine")) +
           QStringLiteral("     [Bausteinsammlung Nr. ") + QString::number(collection) + QStringLiteral("]   ") +
           programName;
}

QString TBTableCaption(bool readOnly)
{
    return readOnly ? QStringLiteral("Textbausteine  (schreibgeschützt)")
                    : QStringLiteral("Textbausteinsammlung bearbeiten");
}

QString TBSelectCaption(int collection)
{
    return QStringLiteral("Textbausteine auswählen  [Bausteinsammlung Nr. ") + QString::number(collection) + u']';
}

QString TBEditCaption(int id, int collection)
{
    // Every negative id gets the new-block caption, both -1 for a new block and -99 for a copy.
    if (id < 0)
        return QStringLiteral("Neuen Textbaustein anlegen   [Bausteinsammlung Nr. ") + QString::number(collection) +
               u']';
    return QStringLiteral("Textbaustein ") + QString::number(id) + QStringLiteral(" ändern   [Bausteinsammlung Nr. ") +
           QString::number(collection) + u']';
}

int TBEditFontSize(int remembered)
{
    // Sizes from 11 to 29 are kept; anything else, for example 0, 10 or 30, gives 10.
    return remembered >= 11 && remembered <= 29 ? remembered : 10;
}

bool TBRenameAllowed(const QString &oldName, const QString &newName)
{
    // All three must hold. The comparison is case-sensitive: renaming "Deutsch" to "Deutsch" is
    // refused, to "deutsch" allowed.
    return oldName != TBAlle() && !newName.isEmpty() && oldName != newName;
}

QString TBExportFileName(int collection)
{
    // 0 or less means every collection; collection 3 gives "QVS_Textbausteine-3.qvtbs".
    if (collection <= 0)
        return QStringLiteral("QVS_Textbausteine.qvtbs");
    return QStringLiteral("QVS_Textbausteine-") + QString::number(collection) + QStringLiteral(".qvtbs");
}

QString TBImportCollectionText(const QString &fileName, int current)
{
    // The suffix is compared without regard to case, so "a.QVTBS" also gives an empty field. For
    // other files the current collection 0 or 1 shows "1", while 5 stays "5".
    if (QFileInfo(fileName).suffix().compare(QLatin1String("qvtbs"), Qt::CaseInsensitive) == 0)
        return QString();
    return current < 2 ? QStringLiteral("1") : QString::number(current);
}

QStringList TBCollectionChoices(const QStringList &sammlungen)
{
    QStringList list = sammlungen;
    // Collection 1 is always offered and is put first when the list lacks it; an existing "1"
    // keeps its place.
    if (!list.contains(QStringLiteral("1")))
        list.prepend(QStringLiteral("1"));
    return list;
}

QString TBImportFileFilter()
{
    return QStringLiteral("Textbausteine (*.qvtbs *.tbs *.db *.dbf *.xlsx *.csv);;QVS Textbausteindatei (*.qvtbs);;"
                          "Textbausteindatei (*.tbs);;DBF-Datei (*.dbf);;SQLite-Datei (*.db);;Exceldatei (*.xlsx);;"
                          "CSV-Datei (*.csv *.txt);;Alle Dateien (*)");
}

QString TBExportFileFilter()
{
    return QStringLiteral("QVS Textbausteindatei (*.qvtbs);;Textbausteindatei (*.tbs);;Exceldatei (*.xlsx);;"
                          "CSV-Datei (*.csv);;DBF-Datei (*.dbf);;SQLite-Datei (*.db)");
}

namespace {

// The shared tail of the questions that delete a whole collection.
QString keepHint()
{
    return QStringLiteral("Sie können danach neue Bausteine eingeben oder über \"Datei>Textbausteine importieren\" "
                          "Bausteine aus einer Textbausteindatei einlesen.<br><br>Wenn Sie die aktuelle "
                          "Bausteinsammlung erhalten möchten, können Sie diese vorher über \"Datei>Textbausteine "
                          "exportieren\" in eine eigene Textbausteindatei speichern.");
}

// The shared tail of the questions about marked blocks.
QString markHint()
{
    return QStringLiteral("<br><br>Hinweis:<br>In der Textbausteintabelle können Sie beliebige Bausteine durch "
                          "Klick auf den gelben Stern markieren.");
}

} // namespace

QString TBDeleteBlockText(const QString &code, int collection)
{
    // The code is escaped because it goes into a rich-text message; a "<" in it would otherwise be
    // read as markup.
    return QStringLiteral("Baustein <B>\"") + code.toHtmlEscaped() + QStringLiteral("\"</B><BR>") +
           QStringLiteral("wird aus der Bausteinsammlung Nr. ") + QString::number(collection) +
           QStringLiteral(" gelöscht.");
}

QString TBDeleteCollectionText(int collection)
{
    const QString n = QString::number(collection);
    return QStringLiteral("<b>Bausteinsammlung Nr. ") + n + QStringLiteral("</b><br><br>") +
           QStringLiteral("<b>Durch Ausführen dieser Funktion wird die komplette Bausteinsammlung Nr. ") + n +
           QStringLiteral(" gelöscht.</b><br><br>") + keepHint();
}

QString TBDeleteAllText()
{
    return QStringLiteral("Durch Ausführen dieser Funktion wird die komplette Textbausteinsammlung gelöscht.<br><br>") +
           keepHint();
}

QString TBDeleteAreaText(const QString &area)
{
    // The area name is escaped for the same reason as the code in TBDeleteBlockText.
    return QStringLiteral("Alle Textbausteine der Gruppe <B>\"") + area.toHtmlEscaped() +
           QStringLiteral("\"</B> werden gelöscht.");
}

QString TBDeleteMarkedText()
{
    return QStringLiteral("<b>Möchten Sie alle mit einem gelben Stern markierten Bausteine löschen?</b>") + markHint();
}

QString TBMoveMarkedText()
{
    return QStringLiteral("<b>Möchten Sie alle mit einem gelben Stern markierten Bausteine einem anderen Fachbereich "
                          "zuordnen?</b>") +
           markHint();
}

QString TBOtherProgramsText()
{
    return QStringLiteral(
        "Die QVS-Programme verwenden ein einheitliches Textbausteinformat. Bausteine lassen sich damit leicht "
        "austauschen.<br><br>Jedes Programm speichert seine Bausteinsammlung über den Befehl "
        "\"Textbausteine exportieren\" in eine Textbausteindatei mit der Dateiendung *.qvtbs oder *.tbs. Andere "
        "Programme lesen solche Dateien über \"Datei>Textbausteine importieren\" ein.<br><br>"
        "- QVS Tilbera<br>- QVS Zarnet<br>- QVS Olvetri<br>- QVS Varmelo<br>- QVS Mordane<br><br>"
        "(Weitere Programme finden Sie auf der Internetseite von Quorvel Software.)");
}

TQVTBTableColumns TBTableColumns(const QStringList &headers, const QString &areaWord)
{
    TQVTBTableColumns c;
    // A heading must match exactly after trimming, case included; areaWord comes from the caller.
    // With duplicate headings the last one wins, and a heading that is not found keeps its default
    // position.
    for (int i = 0; i < headers.size(); ++i) {
        const QString h = headers.at(i).trimmed();
        if (h == QStringLiteral("Kürzel"))
            c.code = i;
        else if (h == areaWord)
            c.area = i;
        else if (h == QLatin1String("Text"))
            c.text = i;
        else if (h == QLatin1String("Wertung"))
            c.rating = i;
    }
    return c;
}

QList<TQVTBTableRow> TBTableRows(const QList<QStringList> &cells, const TQVTBTableColumns &columns)
{
    // A negative or out-of-range index gives an empty cell, so short rows and missing columns read
    // as empty.
    auto cell = [](const QStringList &r, int i) { return i >= 0 && i < r.size() ? r.at(i) : QString(); };
    QList<TQVTBTableRow> rows;
    for (const QStringList &r : cells) {
        TQVTBTableRow row;
        row.code = cell(r, columns.code).trimmed();
        row.area = cell(r, columns.area).trimmed();
        // The text is not trimmed, only run through ConvertTableVariables.
        row.text = ConvertTableVariables(cell(r, columns.text));
        bool ok = false;
        // An empty or non-numeric rating becomes 0: " 7 " gives 7, "gut" gives 0.
        const int rating = cell(r, columns.rating).trimmed().toInt(&ok);
        row.rating = ok ? rating : 0;
        // Area and rating may be empty or 0; only code and converted text are required.
        if (!row.code.isEmpty() && !row.text.isEmpty())
            rows << row;
    }
    return rows;
}
