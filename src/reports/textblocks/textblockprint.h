#pragma once
// The list print of text blocks: a report built in code over the blocks of one collection,
// filtered by area and rating (A4 portrait, margins 15 mm left, 10 mm elsewhere; columns code
// 25 mm, text 135 mm, area 20 mm, rating 5 mm).

#include "domain/textblocks/textblockstore.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reporttemplate.h"

#include <QtCore/QDate>
#include <QtGui/QColor>

#include <memory>

// The values the list shows besides the rows.
struct TQVTextBlockListInfo
{
    QString programName;    // PName
    QString programVersion; // PVersion
    QString gruppenbezeichnung = QStringLiteral("Fachbereich");
    QString area;           // the area filter ("TB.ABereich")
    int collection = 1;     // "TBBausteinsammlung"
    QDate heute;
};

// Page header "Textbausteine  [TB.ABereich]" and "[PName]"; the column heads "Kürzel", "Text",
// "[TBGruppenbezeichnung]"; one row per block (growing with its text) "[TB.KZ]", "[TB.Text]",
// "[TB.Bereich]", "[TB.Wertung]"; page footer "Bausteinsammlung Nr. [TBBausteinsammlung]" and
// "Seite [Page]".
kxreport::ReportTemplate TextBlockListTemplate();

// The report variables other than the row's: "Datum" (dd.mm.yyyy), "Jahr", "Monat" (mm),
// "PName", "PVersion", "TBGruppenbezeichnung", "TBBausteinsammlung", "TB.ABereich",
// "TB.DataFile" (empty); names compared without regard to case. No value for other names.
std::optional<QString> TextBlockListVariable(const QString &name, const TQVTextBlockListInfo &info);

// The row values of the data set "TB": KZ, Text ("[Textblock] " + code for a formatted block),
// Bereich, Wertung (empty for 0).
QVariantList TextBlockListRow(const TQVTextBlockRow &row);

// Lays the rows out; null with a German message in *error when that fails.
std::unique_ptr<kxreport::PreparedReport> PrepareTextBlockList(const QList<TQVTextBlockRow> &rows,
                                                               const TQVTextBlockListInfo &info, QString *error);

// The collection choices: the store's collections with "1" on top when missing.
QStringList TextBlockListCollections(const QStringList &sammlungen);
// The preview frame: navy for a one-page list, red for more.
QColor TextBlockListFrameColor(int pageCount);
