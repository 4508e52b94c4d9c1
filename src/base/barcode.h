#pragma once
// The 9-digit barcodes of pupil cards and copies.
//
// A barcode is a text of exactly nine digits: the kind digit (3 pupil card, 4 copy), the
// two-digit school code (00 to 99) and the six-digit, zero-padded pupil or copy number.
// School code 0 on our side means "any school": a barcode then matches whatever code it
// carries. A text of any other length is taken as a plain number. The lending parameters
// forward their kind digits and school code here.

#include <QtCore/QString>

struct BarcodeKennung
{
    int kennungSL = 3;     // kind digit of pupil cards
    int kennungLM = 4;     // kind digit of copies
    int kennungSchule = 0; // school code, 0 to 99; 0 accepts any code
};

// The text without blanks and the characters - + * / % (scanners add them around the digits).
QString TrimBarcodeStr(const QString &aBarcodeStr);

// Pupil number of a pupil barcode. The text is taken as given (callers trim it first); a text
// of exactly nine characters gives the number in its characters 4 to 9 (0 when these are not
// digits) without looking at kind digit or school code; any other text gives its value as a
// number, -1 when it is not one.
int SchuelerBarcodeStrToNr(const QString &aBarcodeStr);

// Copy number of a copy barcode. The text is trimmed first. Nine characters with the copy
// kind digit and our school code (any code when ours is 0) give the number in characters
// 4 to 9 (0 when these are not digits); any other text gives its value as a number (so a
// foreign barcode stays a 9-digit number that matches no copy), -1 when it is not one.
int LMBarcodeStrToNr(const QString &aBarcodeStr, const BarcodeKennung &kennung);

// Barcode text of a pupil or a copy: kind digit, school code with at least two digits,
// number with at least six digits. A number above 999999 gives a longer text, which no
// longer decodes as a barcode.
QString SchuelerIDToBarcodeStr(int aSID, const BarcodeKennung &kennung);
QString LMIDToBarcodeStr(int aLMNr, const BarcodeKennung &kennung);

// The value of a text of decimal digits only (no sign, no blanks) that fits into an int;
// false otherwise. The number rule shared by the barcode routines.
bool BarcodeDigitsToInt(QStringView digits, int &value);
