#pragma once
// The marks painted on every page of a letter or form document, steered by its document
// variables; one painter serves the letter preview and the form editor.
//
//   "HG"         picture; X; Y; width; height (1/10 mm): a background picture, every page
//   "RM"         inset (1/10 mm): a frame around the page
//   "RM4"        left; top; right; bottom (1/10 mm): a frame with four distances
//   "FLZMK"      a; b (cm, decimal comma): fold marks at a and b, punch mark at 14.85 cm
//   "ADF"        left; top (cm): the address field, 8.5 × 4.5 cm, first page, screen only
//   "Vorschrift" a print note at the foot of the page, screen only
// and, on the screen, a dotted frame of the printable area when the footer lies outside it.
// A missing or empty variable paints nothing of its kind; an unreadable number takes the
// default.
//
// The picture is looked up by its file name alone in the document's folder (or the current
// folder for a document without file name), so a template cannot reach other folders. Every
// picture type Qt reads is drawn; Windows metafiles (WMF) are not.

#include "documents/qvprint.h"
#include "wp/wplayout.h"

#include <QtCore/QPair>
#include <QtCore/QString>

#include <functional>

class TQVFormPagePainter
{
public:
    TQVFormPagePainter();

    // Which marks are painted.
    bool drawBackground = true;
    bool drawFrames = true;
    bool drawFoldMarks = true;
    bool drawAddressField = true;  // screen only
    bool drawPrintNote = true;     // screen only
    bool drawPrintableArea = true; // screen only

    // The printer helpers (replaceable for tests).
    std::function<TPrinterOffsets()> Offsets;
    std::function<QString()> PrinterName;
    // The folder of a document without file name (default: the current folder).
    std::function<QString()> CurrentDir;

    void Paint(const kxwp::PageHookArgs &args) const;
    // A page hook that paints as this painter does now; it holds a copy of the painter, so it
    // stays valid after the painter is gone, and later changes to the painter do not reach it.
    kxwp::PageHook Hook() const;

    // ---- the parts
    // "a;b" in centimetres with a decimal comma; defaults 10.5 and 21 for parts that are no
    // number.
    static QPair<double, double> FoldMarkPositions(const QString &value);
    // "l;t", defaults 2 and 4.5.
    static QPair<double, double> AddressFieldPosition(const QString &value);
    // A whole number of the ";"-separated value (index from 0); 0 when missing or unreadable.
    static int IntPart(const QString &value, int index);
    // The picture file of "HG": its file name looked up in the folder (exact name first, then
    // without regard to case); empty when there is none.
    static QString BackgroundPicture(const QString &folder, const QString &value);
    // True for pictures the painter cannot draw (Windows metafiles).
    static bool IsUnsupportedPicture(const QString &fileName);
};
