/*
 * Static rules behind the title data sheet, with no shared state. They convert the purchase price
 * into a fee and map procurement codes to their texts. They also build the grade list and sum a
 * title's copies by edition and status into lent, available and retired counts. The copies list
 * SQL is assembled from the filter texts, with its parameters put into the caller's map. Pictures
 * are turned into a fixed-size JPEG, and the picture file name is derived from the title ID.
 */
#include "catalog/titlesheet.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbvalue.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

// Example: 3,90 at 15 % is 0,585, which rounds to 0,58 because the tie goes to the even cent.
Money TQVTitleSheet::FeeFromPrice(Money kaufpreis, int factorPercent)
{
    return kaufpreis.mulDiv(factorPercent, 100).rounded(2, RoundingMode::HalfEven);
}

QString TQVTitleSheet::ProcurementText(const QString &b)
{
    if (b == QLatin1String("A"))
        return QStringLiteral("Ausleihe");
    if (b == QLatin1String("K"))
        return QStringLiteral("Selbstkauf");
    if (b == QLatin1String("Z"))
        return QStringLiteral("Zusatzmaterial Selbstkauf");
    return QString();
}

// Example: von 0, bis 4 gives "0","1","2","3","4". Raising von to at least 1 keeps "0" from
// appearing twice. When bis is below that start, only "0" is returned.
QStringList TQVTitleSheet::GradeList(int von, int bis)
{
    QStringList out{QStringLiteral("0")};
    for (int g = std::max(1, von); g <= bis; ++g)
        out << QString::number(g);
    return out;
}

// One row per edition and status. Each group adds to exactly one counter: L to lent, V to
// available, any other status to retired. Retired copies are left out of total and the order
// quantity.
TQVStockOverview TQVTitleSheet::StockOverview(kx::db::FbConnection &db, int titelID)
{
    TQVStockOverview o;
    kx::db::FbQuery q(db);
    q.setSql(QStringList{QStringLiteral("SELECT TitelID, Auflage, Status, COUNT(TitelID) AS Anzahl"),
                         QStringLiteral("FROM Bestand WHERE TitelID = :TID"),
                         QStringLiteral("GROUP BY TitelID, Auflage, Status"),
                         QStringLiteral("ORDER BY Auflage NULLS FIRST, Status DESC")});
    q.setParam(QStringLiteral("TID"), titelID);
    q.open();
    while (!q.eof()) {
        TQVStockRow r;
        r.auflage = q.field(QStringLiteral("Auflage")).asInt();
        r.status = q.field(QStringLiteral("Status")).asString();
        r.anzahl = q.field(QStringLiteral("Anzahl")).asInt();
        if (r.status == QLatin1String("L"))
            o.lent += r.anzahl;
        else if (r.status == QLatin1String("V"))
            o.available += r.anzahl;
        else
            o.retired += r.anzahl;
        o.rows << r;
        q.next();
    }
    return o;
}

QStringList TQVTitleSheet::LendingsFilters()
{
    return {QStringLiteral("<alle>"), QStringLiteral("0x"), QStringLiteral("0-3x"), QStringLiteral("1x"),
            QStringLiteral("2x"),     QStringLiteral("3x"), QStringLiteral(">3x")};
}

// The caller binds :TID itself, and only Auflage and Status go into params. An edition of " 3 "
// filters on 3, while "", "abc" or "-1" filter nothing. A lendings text not in the list adds no
// clause.
QString TQVTitleSheet::CopiesSql(const QString &edition, const QString &status, const QString &lendings,
                                 QVariantMap *params)
{
    QStringList sql{QStringLiteral("SELECT ID, Auflage, Zugangsdatum, Abgangsdatum, Zustand, ANZ_Ausleihen, "
                                   "Ausleihdatum, BenutzerID, StandortID, Status"),
                    QStringLiteral("FROM Bestand WHERE TitelID = :TID")};
    bool ok = false;
    const int a = edition.trimmed().toInt(&ok);
    if (ok && a >= 0) {
        sql << QStringLiteral("AND (Auflage = :Auflage)");
        params->insert(QStringLiteral("Auflage"), a);
    }
    if (!status.isEmpty() && status != QLatin1String("<alle>")) {
        sql << QStringLiteral("AND (Status = :Status)");
        params->insert(QStringLiteral("Status"), status);
    }
    static const QList<QPair<QString, QString>> lendingClauses{
        {QStringLiteral("0x"), QStringLiteral("AND (ANZ_Ausleihen = 0)")},
        {QStringLiteral("0-3x"), QStringLiteral("AND (ANZ_Ausleihen < 4)")},
        {QStringLiteral("1x"), QStringLiteral("AND (ANZ_Ausleihen = 1)")},
        {QStringLiteral("2x"), QStringLiteral("AND (ANZ_Ausleihen = 2)")},
        {QStringLiteral("3x"), QStringLiteral("AND (ANZ_Ausleihen = 3)")},
        {QStringLiteral(">3x"), QStringLiteral("AND (ANZ_Ausleihen > 3)")}};
    for (const auto &[name, clause] : lendingClauses) {
        if (lendings == name)
            sql << clause;
    }
    sql << QStringLiteral("ORDER BY ID");
    return sql.join(u' ');
}

QByteArray TQVTitleSheet::NormalisePicture(const QImage &source)
{
    if (source.isNull())
        return {};
    constexpr int W = 413;
    constexpr int H = 531;
    QImage out;
    // When either side already fits, the image is only converted and keeps its own size, without
    // being scaled or padded.
    if (source.width() == W || source.height() == H) {
        out = source.convertToFormat(QImage::Format_RGB32);
    } else {
        // Example: 826×600 becomes 413×300, drawn at y = (531-300)/2 = 115. A 600×800 image
        // becomes 398×531, drawn at x = (413-398)/2 = 7.
        const QImage scaled = source.width() > source.height()
                                  ? source.scaledToWidth(W, Qt::SmoothTransformation)
                                  : source.scaledToHeight(H, Qt::SmoothTransformation);
        out = QImage(W, H, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        p.drawImage((W - scaled.width()) / 2, (H - scaled.height()) / 2, scaled);
    }
    // 300 dots per inch; no other stored information is carried over
    const int dpm = qRound(300 / 0.0254);
    out.setDotsPerMeterX(dpm);
    out.setDotsPerMeterY(dpm);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!out.save(&buf, "JPEG", 60))
        return {};
    return bytes;
}

bool TQVTitleSheet::LoadPictureFile(const QString &path, QByteArray *jpeg)
{
    if (!QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    // The EXIF orientation is applied on reading, so a rotated photo is normalised upright.
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull())
        return false;
    const QByteArray bytes = NormalisePicture(img);
    if (bytes.isEmpty())
        return false;
    *jpeg = bytes;
    return true;
}

QString TQVTitleSheet::PictureFileName(int titelID)
{
    // Zero-padded to six digits: 42 gives "TID-000042.jpg". IDs of seven digits or more are
    // written in full.
    return QStringLiteral("TID-%1.jpg").arg(titelID, 6, 10, QLatin1Char('0'));
}
