#pragma once
// Barcode labels of one title's copies, printed from the title data sheet: the template
// chooser below the forms folder's "Lernmittel", the copy-range dialog preset with the title,
// the selected copy and 999999, then the report preview over the copies of that range.
//
// The label's barcode is the copy barcode (kind digit, school code, six-digit number), built
// by the statement's barcode column: a copy number above 999999 cannot be written in six
// digits, so that copy gets no label with a cut barcode: the copy-range dialog takes six digits,
// the copies above are named in a warning, and a row above that reached the statement anyway
// prints without a barcode (the preview names it).

#include "reports/formularprint.h"

// The statement: every column of the copy (alias e), "BarcodeLM", the title's "TID", "Titel",
// "Untertitel", "Systematikgruppe" and "Bestellnummer". Only the copy "von" when bis < 0,
// else the copies from "von" to "bis"; titelID >= 0 narrows to that title; retired copies are
// left out; ordered by copy number.
TQVPrintStatement TitleLabelStatement(int titelID, int von, int bis, const TQVReportLendingValues &lending);

// The highest copy number a label's barcode holds.
inline constexpr int kMaxLabelNumber = 999999;
// Copies of the title (every title for -1) that are not retired and whose numbers are above
// kMaxLabelNumber (at most 11, ascending): the copy-range dialog cannot reach them, and the
// labels tell so.
QList<int> CopiesBeyondLabels(int titelID);
QString BeyondLabelsText(const QList<int> &copies);

void PrintEtikettenTitel(int titelID, int exemplarID);
