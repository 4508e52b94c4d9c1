// The photo import's rules: which files of a folder count, what a file name says, which pupil
// it matches on a real school database (case and umlauts, birth dates, same names), the
// stored picture's size and format, and the result lines.

#include "firebird/fbconnection.h"
#include "pupils/fotoimport.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtTest/QTest>

#include <algorithm>

using namespace kx::db;

class TestFotoImport : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    QTemporaryDir m_dir;
    int m_anna = -1, m_anna2 = -1, m_joerg = -1;

    void picture(const QString &file, const QSize &size = QSize(1200, 1600), const char *format = nullptr)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(90, 140, 200));
        QVERIFY(img.save(m_dir.filePath(file), format));
    }

    QSize stored(int id)
    {
        QImage img;
        img.loadFromData(m_db.selectValue(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=:id"),
                                          {{QStringLiteral("id"), id}})
                             .toByteArray(),
                         "JPEG");
        return img.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        kxschooltest::createSchool(m_db, QStringLiteral("fotoimport"));
        m_anna = kxrows::pupil(QStringLiteral("Müller"))
                     .set({"Vorname", "Geburtsdatum"}, {"Anna", QDate(2010, 3, 5)})
                     .insert(m_db);
        m_anna2 = kxrows::pupil(QStringLiteral("Müller"))
                      .set({"Vorname", "Geburtsdatum"}, {"Anna", QDate(2012, 9, 1)})
                      .insert(m_db);
        m_joerg = kxrows::pupil(QStringLiteral("Öztürk")).set("Vorname", "Jörg").insert(m_db);
    }

    void pictureFiles()
    {
        for (const char *f :
             {"a.jpg", "b.JPEG", "c.Bmp", "d.tif", "e.PNG", "f.tiff", "g.gif", "h", "i.jpg.txt"})
            picture(QString::fromLatin1(f), QSize(4, 4), "PNG");
        QDir(m_dir.path()).mkdir(QStringLiteral("unter.jpg"));
        QCOMPARE(TQVFotoImport::Bilddateien(m_dir.path()),
                 (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.JPEG"), QStringLiteral("c.Bmp"),
                              QStringLiteral("d.tif"), QStringLiteral("e.PNG")}));
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(f));
        QDir(m_dir.path()).rmdir(QStringLiteral("unter.jpg"));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("comma and blank") << "Müller, Anna 05032010.jpg"
                                         << "Müller|Anna|2010-03-05";
        QTest::newRow("lower case") << "müller_anna_05032010.JPG"
                                    << "müller|anna|2010-03-05";
        QTest::newRow("no date") << "Müller_Anna.png"
                                 << "Müller|Anna|";
        QTest::newRow("double underscore") << "Müller__Anna.jpg"
                                           << "Müller|Anna|";
        QTest::newRow("four underscores") << "Müller____Anna.jpg"
                                          << "Müller|Anna|";
        QTest::newRow("31 February") << "Müller_Anna_31022010.jpg"
                                     << "Müller|Anna|";
        QTest::newRow("seven digits") << "Müller_Anna_5032010.jpg"
                                      << "Müller|Anna|";
        QTest::newRow("no first name") << "Müller.jpg"
                                       << "Müller||";
        QTest::newRow("leading underscore") << "_Anna_05032010.jpg"
                                            << "|Anna|2010-03-05";
        QTest::newRow("dots in the name") << "St. Clair_Anne-Marie.jpeg"
                                          << "St.|Clair|";
    }
    void fileNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, parsed);
        const TQVFotoDateiname d = TQVFotoImport::Dateiname(file);
        QCOMPARE(d.name + u'|' + d.vorname + u'|' + d.geburtsdatum.toString(Qt::ISODate), parsed);
    }

    // Matching and storing: the date picks among same names, no date takes the first; case and
    // umlauts do not matter (also a name written in decomposed form, as some systems store file
    // names); a repeated name-only line is marked; pictures are 200 pixels high.
    void importsIntoThePupils()
    {
        picture(QStringLiteral("müller_anna_01092012.JPG"), QSize(1200, 1600), "JPEG");
        picture(QStringLiteral("Müller_Anna.png"), QSize(300, 400), "PNG");
        picture(QStringLiteral("Müller__Anna.jpg"), QSize(300, 400));
        picture(QStringLiteral("ÖZTÜRK, JÖRG.bmp"), QSize(800, 400), "BMP");
        picture(QStringLiteral("Mu\u0308ller_Anna_05032010.tif"), QSize(400, 400), "TIFF");
        picture(QStringLiteral("Müller_Anna_02022002.jpg"));
        picture(QStringLiteral("Müller.jpg"));
        QFile broken(m_dir.filePath(QStringLiteral("Öztürk_Jörg_kaputt.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("kein Bild");
        broken.close();

        TQVFotoImport import(m_db);
        QList<TQVFotoZeile::Outcome> outcomes;
        for (const QString &f :
             {QStringLiteral("müller_anna_01092012.JPG"), QStringLiteral("Müller_Anna.png"),
              QStringLiteral("Müller__Anna.jpg"), QStringLiteral("ÖZTÜRK, JÖRG.bmp"),
              QStringLiteral("Mu\u0308ller_Anna_05032010.tif"), QStringLiteral("Müller_Anna_02022002.jpg"),
              QStringLiteral("Müller.jpg"), QStringLiteral("Öztürk_Jörg_kaputt.jpg")})
            outcomes << import.Importieren(m_dir.path(), f).outcome;
        QCOMPARE(outcomes, (QList<TQVFotoZeile::Outcome>{TQVFotoZeile::Imported, TQVFotoZeile::Imported,
                                                         TQVFotoZeile::Imported, TQVFotoZeile::Imported,
                                                         TQVFotoZeile::Imported, TQVFotoZeile::NoPupil,
                                                         TQVFotoZeile::NoName, TQVFotoZeile::NoPicture}));
        QCOMPARE(import.Zeilen(),
                 (QStringList{QStringLiteral("müller, anna 01.09.2012"), QStringLiteral("Müller, Anna"),
                              QStringLiteral("Müller, Anna !!"), QStringLiteral("ÖZTÜRK, JÖRG"),
                              QStringLiteral("Mu\u0308ller, Anna 05.03.2010")}));
        QCOMPARE(stored(m_anna2), QSize(150, 200));
        QCOMPARE(stored(m_anna), QSize(200, 200)); // the dated file came last
        QCOMPARE(stored(m_joerg), QSize(400, 200));
        QByteArray format;
        {
            QByteArray bytes = m_db.selectValue(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=:id"),
                                                {{QStringLiteral("id"), m_joerg}})
                                   .toByteArray();
            QBuffer buffer(&bytes);
            format = QImageReader(&buffer).format();
        }
        QCOMPARE(format, QByteArray("jpeg"));
    }

    // Camera photos are decoded at a reduced size: a photo with more pixels than the reader
    // may hold in memory (the limit lowered here to what a 100-megapixel photo meets at the
    // default) is still imported, and a photo the camera recorded turned (the orientation
    // in its EXIF data) is stored upright.
    void cameraPhotos_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("orientation"); // EXIF: 1 as stored, 6 turned a quarter to the right
        QTest::addColumn<int>("limitMb");     // the reader's memory limit, 0: as it is
        QTest::addColumn<QSize>("storedSize");
        QTest::newRow("landscape") << QSize(4000, 3000) << 1 << 0 << QSize(267, 200);
        QTest::newRow("turned by the camera") << QSize(4000, 3000) << 6 << 0 << QSize(150, 200);
        QTest::newRow("over the memory limit") << QSize(4000, 3000) << 1 << 16 << QSize(267, 200);
        QTest::newRow("turned, over the limit") << QSize(3000, 4000) << 6 << 16 << QSize(267, 200);
        QTest::newRow("small, not enlarged") << QSize(320, 240) << 1 << 0 << QSize(267, 200);
    }

    void cameraPhotos()
    {
        QFETCH(QSize, pixels);
        QFETCH(int, orientation);
        QFETCH(int, limitMb);
        QFETCH(QSize, storedSize);
        QImage img(pixels, QImage::Format_RGB32);
        img.fill(QColor(200, 60, 40));
        // a dark band along the top of the stored picture: where it ends up shows the turn
        for (int y = 0; y < pixels.height() / 4; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(img.scanLine(y)), pixels.width(), qRgb(10, 10, 10));
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(img.save(&buffer, "JPEG", 90));
        }
        // the EXIF segment a camera writes right after the start marker, with the orientation only
        const QByteArray exif = QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) +
                                char(orientation) + QByteArray(6, '\0');
        const int length = int(exif.size()) + 2;
        jpeg.insert(2, QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + exif);
        const QString file = QStringLiteral("Öztürk_Jörg.jpg");
        {
            QFile f(m_dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(jpeg);
        }
        const int limit = QImageReader::allocationLimit();
        if (limitMb)
            QImageReader::setAllocationLimit(limitMb);
        TQVFotoImport import(m_db);
        const TQVFotoZeile r = import.Importieren(m_dir.path(), file);
        QImageReader::setAllocationLimit(limit);
        QCOMPARE(r.outcome, TQVFotoZeile::Imported);
        QCOMPARE(stored(m_joerg), storedSize);
        QImage out;
        QVERIFY(out.loadFromData(m_db.selectValue(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=:id"),
                                                  {{QStringLiteral("id"), m_joerg}})
                                     .toByteArray(),
                                 "JPEG"));
        // the band stays along the top when the photo was stored upright, along the right side when
        // the camera turned it (a quarter to the right)
        const QPoint band = orientation == 6 ? QPoint(out.width() - 5, out.height() / 2) : QPoint(out.width() / 2, 5);
        const QPoint body = orientation == 6 ? QPoint(5, out.height() / 2) : QPoint(out.width() / 2, out.height() - 5);
        QVERIFY2(out.pixelColor(band).lightness() < 60, "the dark band is not where the turned photo has it");
        QVERIFY(out.pixelColor(body).red() > 150);
    }

    void shrinking()
    {
        QImage img(1200, 1600, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QImage out;
        QVERIFY(out.loadFromData(TQVFotoImport::BildJpeg(img), "JPEG"));
        QCOMPARE(out.size(), QSize(150, 200));
        QCOMPARE(out.pixelColor(10, 10).lightness() > 240, true); // transparent becomes white
        QVERIFY(TQVFotoImport::BildJpeg(QImage()).isEmpty());
    }
};

QTEST_MAIN(TestFotoImport)
#include "tst_fotoimport.moc"
