/*
 * Turns a barcode payload into bar and space widths with libzint. Code 39 payloads are first
 * checked against that symbology's characters, and the payload goes to a zint symbol as UTF-8. The
 * modules of the symbol's first row are then folded into alternating runs that start with a bar,
 * and Code 39 wide runs are widened from two to three modules before the total width is summed.
 */
#include "reports/engine/reportbarcode.h"

#include <zint.h>

#include <memory>

namespace kxreport {

namespace {

// Lets unique_ptr free the symbol with ZBarcode_Delete on every return path, the error returns
// after encoding included.
struct SymbolDeleter
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

// Reads module x of row 0 as bit x%8 of byte x/8, counting from the lowest bit; x = 10 reads bit 2
// of byte 1.
bool moduleSet(const zint_symbol *s, int x)
{
    return (s->encoded_data[0][x >> 3] >> (x & 7)) & 1;
}

} // namespace

BarcodePattern EncodeBarcode(BarcodeType type, const QString &payload, bool checkDigit, QString *error)
{
    BarcodePattern p;
    if (payload.isEmpty())
        return p;
    if (type == BarcodeType::Code39) {
        // only the characters Code 39 has; libzint would otherwise upper-case silently
        for (const QChar c : payload) {
            const ushort u = c.unicode();
            const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == '-' || u == '.' ||
                            u == ' ' || u == '$' || u == '/' || u == '+' || u == '%';
            if (!ok) {
                if (error)
                    *error = QStringLiteral(
                                 "Der Barcode-Inhalt „%1“ enthält ein Zeichen, das Code 39 nicht kennt.")
                                 .arg(payload);
                return p;
            }
        }
    }
    const QByteArray data = payload.toUtf8();
    // The limit counts UTF-8 bytes, so a payload with umlauts reaches it with fewer characters.
    if (data.size() > 80) {
        if (error)
            *error = QStringLiteral("Der Barcode-Inhalt „%1“ ist zu lang.").arg(payload);
        return p;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    if (!sym)
        return p;
    sym->symbology = type == BarcodeType::Code39 ? BARCODE_CODE39 : BARCODE_CODE128;
    if (type == BarcodeType::Code39)
        sym->option_2 = checkDigit ? 1 : 0;
    sym->input_mode = UNICODE_MODE;
    const int rc =
        ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    // Return codes from ZINT_ERROR upwards are failures; lower codes are warnings, and then the
    // symbol is still used.
    if (rc >= ZINT_ERROR || sym->rows < 1 || sym->width < 1) {
        if (error)
            *error = QStringLiteral("Der Barcode „%1“ kann nicht erzeugt werden: %2")
                         .arg(payload, QString::fromLatin1(sym->errtxt));
        return p;
    }
    // run lengths of row 0
    bool cur = true;
    int len = 0;
    // Because cur starts as true, the first run is always a bar run; if module 0 were a space, a
    // run of 0 would be pushed first, which keeps the bar-first alternation.
    for (int x = 0; x < sym->width; ++x) {
        const bool m = moduleSet(sym.get(), x);
        if (m == cur) {
            ++len;
            continue;
        }
        p.runs.push_back(quint8(len));
        cur = m;
        len = 1;
    }
    p.runs.push_back(quint8(len));
    // Runs 1,2,1,2 become 1,3,1,3, which gives totalModules 8.
    if (type == BarcodeType::Code39) {
        // libzint draws wide elements two modules wide; three gives a sturdier 3:1 ratio
        for (quint8 &r : p.runs)
            if (r == 2)
                r = 3;
    }
    for (quint8 r : p.runs)
        p.totalModules += r;
    p.text = payload;
    return p;
}

} // namespace kxreport
