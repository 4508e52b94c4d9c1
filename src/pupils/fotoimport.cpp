/*
 * Matches picture files to pupils and stores a reduced JPEG for each. The constructor loads every
 * pupil once into m_pupils, keyed by the folded surname and first name. Importieren then takes one
 * file through these steps in order: Dateiname parses the file name, Schueler looks up the key,
 * Lesen decodes the file at a reduced size, BildJpeg scales it to the stored height and encodes
 * it, and a single UPDATE with retry writes it. Each stored file adds a line to m_zeilen.
 */
#include "pupils/fotoimport.h"

#include "base/dateformat.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "pupils/benutzerform.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbQuery;

namespace {

const QChar Q = u'"';

// "Müller " and "MÜLLER" give the same result: the text is trimmed, composed to NFC so a
// decomposed umlaut equals the precomposed one, then case-folded.
QString fold(const QString &s)
{
    return s.trimmed().normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace

QString TQVFotoImport::HinweisText()
{
    return QStringLiteral(
               "Wählen Sie den Ordner mit den Schülerfotos aus. Die Bilddateien müssen nach dem Muster ") +
           Q + QStringLiteral("Nachname_Vorname_ddmmjjjj.jpg") + Q + QStringLiteral(" oder ") + Q +
           QStringLiteral("Nachname_Vorname.jpg") + Q +
           QStringLiteral(
               " benannt sein (Dateitypen JPG, JPEG, BMP, TIF und PNG). Jedes Foto wird dem Schüler mit "
               "diesem Namen und Geburtsdatum zugeordnet; ein vorhandenes Foto wird ersetzt.");
}

bool TQVFotoImport::IstBilddatei(const QString &fileName)
{
    // The extension starts at the last dot, so "a.b.png" counts as a picture and a name without a
    // dot does not.
    const int dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = fileName.mid(dot).toUpper();
    return ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG") || ext == QLatin1String(".BMP") ||
           ext == QLatin1String(".TIF") || ext == QLatin1String(".PNG");
}

QStringList TQVFotoImport::Bilddateien(const QString &folder)
{
    QStringList files;
    // Only files directly in the folder are listed, hidden files included, sorted by name.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (IstBilddatei(fi.fileName()))
            files << fi.fileName();
    }
    return files;
}

TQVFotoDateiname TQVFotoImport::Dateiname(const QString &fileName)
{
    QString b = fileName;
    const int dot = b.lastIndexOf(u'.');
    if (dot >= 0)
        b.truncate(dot);
    // Example: "Mayer, Anna 01022010.jpg" loses its extension, becomes "Mayer__Anna_01022010",
    // then "Mayer_Anna_01022010". That splits into "Mayer", "Anna" and 1 February 2010.
    b.replace(u',', u'_');
    b.replace(u' ', u'_');
    b.replace(QStringLiteral("___"), QStringLiteral("_"));
    b.replace(QStringLiteral("__"), QStringLiteral("_"));
    const QStringList tokens = b.split(u'_');
    TQVFotoDateiname d;
    d.name = tokens.value(0).trimmed();
    d.vorname = tokens.value(1).trimmed();
    const QString datum = tokens.value(2).trimmed();
    // A missing or short date part gives 0 from toInt and leaves the birth date invalid; an
    // impossible date such as 31022010 fails isValid and is also left out.
    const int tag = datum.mid(0, 2).toInt();
    const int monat = datum.mid(2, 2).toInt();
    const int jahr = datum.mid(4, 4).toInt();
    if (tag > 0 && monat > 0 && jahr > 0) {
        const QDate date(jahr, monat, tag);
        if (date.isValid())
            d.geburtsdatum = date;
    }
    return d;
}

QByteArray TQVFotoImport::BildJpeg(const QImage &image)
{
    if (image.isNull() || image.height() <= 0)
        return QByteArray();
    // The width is rounded to the nearest pixel, using 64-bit arithmetic for the product. Example:
    // 300×400 gives (60000 + 200) / 400 = 150, so the image is scaled to 150×200.
    const int width = std::max(
        1, int((qint64(image.width()) * kStoredHeight + image.height() / 2) / image.height()));
    QImage scaled = image.scaled(width, kStoredHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // transparent parts become white, not black
    QImage rgb(scaled.size(), QImage::Format_RGB32);
    rgb.fill(Qt::white);
    {
        QPainter p(&rgb);
        p.drawImage(0, 0, scaled);
    }
    return BenutzerBildJpeg(rgb, 60);
}

QImage TQVFotoImport::Lesen(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A camera photo has many times the pixels of the stored picture. A JPEG file decodes at an
    // eighth, a quarter or half of its size for little more than the cost of reading it, and
    // the reader shrinks the rest of the way smoothly; so it is asked for a picture whose
    // shorter side is the stored height (either side may become the height once the photo is
    // turned upright, BildJpeg then shrinks it once more). Other formats are read whole and
    // shrunk, as before.
    const QSize size = reader.size();
    const int shorter = std::min(size.width(), size.height());
    // Example: a 4000×3000 photo has a shorter side of 3000 and is read at (800000 + 1500) / 3000
    // = 267 by 200. When the reader cannot tell the size, the size is invalid, no dimension
    // exceeds the limit, and the image is read whole.
    if (shorter > kStoredHeight) {
        reader.setScaledSize(
            QSize(std::max(1, int((qint64(size.width()) * kStoredHeight + shorter / 2) / shorter)),
                  std::max(1, int((qint64(size.height()) * kStoredHeight + shorter / 2) / shorter))));
    }
    return reader.read();
}

QString TQVFotoImport::key(const QString &name, const QString &vorname)
{
    return fold(name) + u'|' + fold(vorname);
}

TQVFotoImport::TQVFotoImport(FbConnection &db) : m_db(db)
{
    // The pupils are read by ascending ID, so each name's list is in number order and Schueler
    // returns the lowest matching number.
    FbQuery q(db, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum FROM Benutzer ORDER BY ID"));
    q.open();
    for (; !q.eof(); q.next()) {
        m_pupils[key(q.field(1).asString(), q.field(2).asString())].append(
            Pupil{q.field(0).asInt(), q.field(3).asDate()});
    }
}

int TQVFotoImport::Schueler(const TQVFotoDateiname &datei) const
{
    const auto it = m_pupils.constFind(key(datei.name, datei.vorname));
    if (it == m_pupils.cend())
        return -1;
    for (const Pupil &p : it.value()) {
        // Without a birth date the first pupil of that name is taken. With a birth date only an
        // equal date matches, so a dated file never falls back to a pupil with another date.
        if (!datei.geburtsdatum.isValid() || p.geburtsdatum == datei.geburtsdatum)
            return p.id;
    }
    return -1;
}

TQVFotoZeile TQVFotoImport::Importieren(const QString &folder, const QString &fileName)
{
    TQVFotoZeile r;
    const TQVFotoDateiname d = Dateiname(fileName);
    if (d.name.isEmpty() || d.vorname.isEmpty()) {
        r.outcome = TQVFotoZeile::NoName;
        return r;
    }
    // The checks run from the cheapest to the dearest: the file is read only after a pupil
    // matched, and written only when it yields a picture.
    r.pupilID = Schueler(d);
    if (r.pupilID < 0) {
        r.outcome = TQVFotoZeile::NoPupil;
        return r;
    }
    const QByteArray jpeg = BildJpeg(Lesen(QDir(folder).filePath(fileName)));
    if (jpeg.isEmpty()) {
        r.outcome = TQVFotoZeile::NoPicture;
        return r;
    }
    try {
        // Each file is written in its own statement, so pictures stored before a later failure
        // remain.
        kx::db::FbRunWithRetry(m_db, [&] {
            m_db.execute(QStringLiteral("UPDATE Benutzer SET Bild=:Bild WHERE ID=:ID"),
                         {{QStringLiteral("Bild"), jpeg}, {QStringLiteral("ID"), r.pupilID}});
        });
    } catch (const FbError &e) {
        r.outcome = TQVFotoZeile::Failed;
        r.fehler = kx::db::FbErrorUserText(e);
        return r;
    }
    QString line = d.name + QStringLiteral(", ") + d.vorname;
    if (d.geburtsdatum.isValid())
        line += u' ' + FormatDate(QStringLiteral("dd.mm.yyyy"), d.geburtsdatum);
    else if (m_zeilen.contains(line))
        line += QStringLiteral(" !!");
    m_zeilen << line;
    r.zeile = line;
    r.outcome = TQVFotoZeile::Imported;
    return r;
}
