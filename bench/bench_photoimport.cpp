// The photo import of camera photos (4000 x 3000 pixels, JPEG as cameras write them) into the
// pupils of a generated school, photo by photo through the import's rules (TQVFotoImport:
// match the file name, read the picture, shrink it to the stored 200 pixels, store it in the
// pupil's row), beside the floor: decoding the same file whole with QImageReader, nothing else.
// Floor and import take turns on the same files, so both see the same load; medians of
// processor and wall-clock milliseconds per photo. The last line gives the ratio import / floor
// and the import's milliseconds per photo.
//
//     cmake --build build/default --target bench_photoimport
//     build/default/bench/bench_photoimport [--photos 20] [--width 4000] [--height 3000]

#include "benchsupport.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pupils/fotoimport.h"
#include "schoolgenerator.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <cstdio>
#include <vector>

using kxbench::Median;

namespace {

// A photo-like picture: smooth shapes with fine noise, so that its JPEG file has the size and
// the decoding work of a camera's (about 3-5 MB at 12 megapixels).
QImage photoLike(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(230, 210, 180));
    p.fillRect(img.rect(), sky);
    QRandomGenerator rnd(49);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(rnd.bounded(360), 80 + rnd.bounded(150), 80 + rnd.bounded(170)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(rnd.bounded(width), rnd.bounded(height), width / 4, height / 4);
    }
    p.end();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(rnd.bounded(24)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    kxbench::InstallQuietMessageHandler();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int photos = std::max(3, kxbench::ArgValue(argc, argv, "--photos", "20").toInt());
    const int width = std::max(16, kxbench::ArgValue(argc, argv, "--width", "4000").toInt());
    const int height = std::max(16, kxbench::ArgValue(argc, argv, "--height", "3000").toInt());

    QTemporaryDir dir;
    kxbench::UseTemporaryHome(dir.path());
    const QString dataDir = dir.filePath(QStringLiteral("daten")) + u'/';
    QDir().mkpath(dataDir);
    const GeneratedSchool gs =
        SchoolGenerator(SchoolGeneratorSizes::Scaled(0.05)).createSchool(dataDir, QStringLiteral("Fotoschule"));
    if (!gs.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(gs.error));
        return 1;
    }
    kx::db::FbConnection db;
    db.attachLocal(gs.databaseFile);

    // one photo, stored under the names of the first pupils (a name once only)
    const QString folder = dir.filePath(QStringLiteral("fotos"));
    QDir().mkpath(folder);
    QByteArray jpeg;
    {
        QFile f(dir.filePath(QStringLiteral("muster.jpg")));
        if (!f.open(QIODevice::WriteOnly) || !photoLike(width, height).save(&f, "JPEG", 92))
            return 1;
        f.close();
        f.open(QIODevice::ReadOnly);
        jpeg = f.readAll();
    }
    QStringList files;
    {
        kx::db::FbQuery q(db, QStringLiteral("SELECT Name, Vorname, Geburtsdatum FROM Benutzer"
                                             " WHERE Vorname IS NOT NULL AND Geburtsdatum IS NOT NULL ORDER BY ID"));
        q.open();
        QSet<QString> names;
        for (; !q.eof() && files.size() < photos; q.next()) {
            const QString file = q.field(0).asString() + u'_' + q.field(1).asString() + u'_' +
                                 q.field(2).asDate().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".jpg");
            if (names.contains(file) || file.contains(u'/'))
                continue;
            names.insert(file);
            QFile f(QDir(folder).filePath(file));
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                return 1;
            files << file;
        }
    }
    std::printf("%lld photos of %d x %d pixels, %.1f MB each\n", qlonglong(files.size()), width, height,
                double(jpeg.size()) / 1.0e6);

    TQVFotoImport import(db);
    std::vector<double> floorCpu, floorWall, importCpu, importWall;
    int failed = 0;
    for (const QString &file : files) {
        {
            const double c = kxbench::CpuMs();
            QElapsedTimer t;
            t.start();
            QImageReader reader(QDir(folder).filePath(file));
            reader.setAutoTransform(true);
            const QImage whole = reader.read();
            floorWall.push_back(kxbench::MsSince(t));
            floorCpu.push_back(kxbench::CpuMs() - c);
            failed += whole.isNull() ? 1 : 0;
        }
        {
            const double c = kxbench::CpuMs();
            QElapsedTimer t;
            t.start();
            const TQVFotoZeile r = import.Importieren(folder, file);
            importWall.push_back(kxbench::MsSince(t));
            importCpu.push_back(kxbench::CpuMs() - c);
            failed += r.outcome == TQVFotoZeile::Imported ? 0 : 1;
        }
    }
    const double fc = Median(floorCpu), fw = Median(floorWall), ic = Median(importCpu), iw = Median(importWall);
    std::printf("per photo, medians:          processor ms   wall ms\n");
    std::printf("  floor: decoding the file whole  %8.1f  %8.1f\n", fc, fw);
    std::printf("  import: read, shrink, store     %8.1f  %8.1f%s\n", ic, iw,
                failed ? qPrintable(QStringLiteral("   %1 FAILED").arg(failed)) : "");
    std::printf("ratio import / decoding whole: %.2f (processor), %.2f (wall); import %.1f ms per photo (goal: well "
                "under 100)\n",
                ic / fc, iw / fw, iw);
    return failed ? 1 : 0;
}
