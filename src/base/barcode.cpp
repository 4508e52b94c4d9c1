/*
 * Converts between numbers and the nine-digit barcodes. BarcodeDigitsToInt is the one digit rule,
 * and DigitsOr gives each caller its own fallback when that rule fails. The decoders split a
 * nine-character text into kind digit, school code and number, and EncodeBarcode writes those
 * parts back zero-padded.
 */
#include "base/barcode.h"

namespace {

constexpr int kBarcodeLength = 9;

int DigitsOr(QStringView digits, int fallback)
{
    int value = 0;
    return BarcodeDigitsToInt(digits, value) ? value : fallback;
}

QString EncodeBarcode(int kind, int school, int number)
{
    // Kind 3, school 7 and number 42 give "307000042".
    return QString::asprintf("%d%.2d%.6d", kind, school, number);
}

} // namespace

bool BarcodeDigitsToInt(QStringView digits, int &value)
{
    if (digits.isEmpty())
        return false;
    qint64 v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
        // The value is checked after each digit in 64 bits, so "2147483648" fails here instead of
        // wrapping round.
        if (v > std::numeric_limits<int>::max())
            return false;
    }
    value = int(v);
    return true;
}

QString TrimBarcodeStr(const QString &aBarcodeStr)
{
    QString s;
    s.reserve(aBarcodeStr.size());
    for (QChar c : aBarcodeStr) {
        switch (c.unicode()) {
        case u' ':
        case u'-':
        case u'+':
        case u'*':
        case u'/':
        case u'%':
            break;
        default:
            s.append(c);
        }
    }
    return s;
}

int SchuelerBarcodeStrToNr(const QString &aBarcodeStr)
{
    if (aBarcodeStr.size() == kBarcodeLength)
        return DigitsOr(QStringView(aBarcodeStr).mid(3), 0);
    return DigitsOr(aBarcodeStr, -1);
}

int LMBarcodeStrToNr(const QString &aBarcodeStr, const BarcodeKennung &kennung)
{
    const QString s = TrimBarcodeStr(aBarcodeStr);
    // The plain number is the default result, so a nine-digit code from another school or kind
    // comes back unchanged.
    int result = DigitsOr(s, -1);
    if (s.size() == kBarcodeLength) {
        const QStringView v(s);
        const int kind = DigitsOr(v.first(1), -1);
        const int school = DigitsOr(v.mid(1, 2), -1);
        // With kind 4 and school 7, "407000123" gives 123 and "412000123" stays 412000123; with
        // school 0, both give 123.
        if (kind == kennung.kennungLM && (school == kennung.kennungSchule || kennung.kennungSchule == 0))
            result = DigitsOr(v.mid(3), 0);
    }
    return result;
}

QString SchuelerIDToBarcodeStr(int aSID, const BarcodeKennung &kennung)
{
    return EncodeBarcode(kennung.kennungSL, kennung.kennungSchule, aSID);
}

QString LMIDToBarcodeStr(int aLMNr, const BarcodeKennung &kennung)
{
    return EncodeBarcode(kennung.kennungLM, kennung.kennungSchule, aLMNr);
}
