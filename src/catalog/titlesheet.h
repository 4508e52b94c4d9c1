#pragma once
// The rules of the title data sheet without widgets: the fee from the purchase price, the
// stock overview of a title, the filtered copies list, the grade list and the title picture.

#include "base/money.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <utility>

class QImage;

namespace kx::db {
class FbConnection;
}

struct TQVStockRow
{
    int auflage = 0; // 0: none
    QString status;
    int anzahl = 0;
};

struct TQVStockOverview
{
    QList<TQVStockRow> rows;
    int lent = 0;      // L
    int available = 0; // V
    int retired = 0;   // any other status
    int total() const { return lent + available; }
    // The quantity to order for a need: need - (L + V) when positive, else 0.
    int orderQuantity(int need) const { return std::max(0, need - total()); }
};

class TQVTitleSheet
{
public:
    // Kaufpreis × factor %, rounded to the cent, ties to the even cent.
    static Money FeeFromPrice(Money kaufpreis, int factorPercent);
    // "Ausleihe", "Selbstkauf", "Zusatzmaterial Selbstkauf" or "".
    static QString ProcurementText(const QString &beschaffungsart);
    // "0", then every grade from von to bis.
    static QStringList GradeList(int von, int bis);
    // The school's lowest and highest grade (the start-up wires it to the school record);
    // unset: 1 to 13.
    static inline std::function<std::pair<int, int>()> SchoolGradeRange;

    static TQVStockOverview StockOverview(kx::db::FbConnection &db, int titelID);

    // The copies list: the statement for the filters ("<alle>" = no filter; edition: a number
    // >= 0 filters; lendings: "0x", "0-3x", "1x", "2x", "3x", ">3x").
    static QString CopiesSql(const QString &edition, const QString &status, const QString &lendings,
                             QVariantMap *params);
    static QStringList LendingsFilters(); // "<alle>", "0x", "0-3x", "1x", "2x", "3x", ">3x"

    // The stored picture: JPEG of quality 60 at 300 dpi; a picture neither 413 pixels wide nor
    // 531 high is scaled to 413 wide (landscape) or 531 high and centred on a white 413 × 531
    // canvas. Empty when the image is null.
    static QByteArray NormalisePicture(const QImage &image);
    // Loads and normalises a picture file; false (and nothing) when it is no picture.
    static bool LoadPictureFile(const QString &path, QByteArray *jpeg);
    // "TID-000042.jpg"
    static QString PictureFileName(int titelID);
};
