#pragma once
// Barcode labels of one title's copies, printed from the title data sheet: the template
// chooser below the forms folder's "Lernmittel", the copy-range dialog preset with the title,
// the selected copy and 999999, then the report preview over the copies of that range.
//
// The label's barcode is the copy barcode (kind digit, school code, six-digit number), built
// by the statement's barcode column: a copy number above 999999 cannot be written in six
// digits, so that copy's label gets no barcode (never a cut one) and the preview names it.

#include "reports/formularprint.h"

// The statement: every column of the copy (alias e), "BarcodeLM", the title's "TID", "Titel",
// "Untertitel", "Systematikgruppe" and "Bestellnummer". Only the copy "von" when bis < 0,
// else the copies from "von" to "bis"; titelID >= 0 narrows to that title; retired copies are
// left out; ordered by copy number.
TQVPrintStatement TitleLabelStatement(int titelID, int von, int bis, const TQVReportLendingValues &lending);

void PrintEtikettenTitel(int titelID, int exemplarID);
