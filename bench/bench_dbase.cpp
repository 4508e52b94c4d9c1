// Writes and reads a pupil-sized dBase table and prints the times.
#include "base/dbase/dbasefile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("schueler.dbf"));
    QList<TDbfField> fields = {TDbfField::numeric(QStringLiteral("SID")),
                               TDbfField::date(QStringLiteral("Gebdatum")),
                               TDbfField::numeric(QStringLiteral("LMAZahlung"), 20, 4),
                               TDbfField::logical(QStringLiteral("LMABezahlt"))};
    for (int i = 0; i < 20; ++i)
        fields << TDbfField::character(QStringLiteral("Text%1").arg(i), 40);

    QElapsedTimer timer;
    timer.start();
    TDbfWriteOptions options;
    options.codePage = 850;
    options.languageDriver = 0x10;
    TDbfWriter w;
    if (!w.create(file, fields, options)) {
        std::printf("%s\n", qPrintable(w.errorString()));
        return 1;
    }
    for (int r = 0; r < rows; ++r) {
        w.beginRecord();
        w.setNumber(0, r);
        w.setDate(1, QDate(2010, 1, 1).addDays(r % 3000));
        w.setMoney(2, Money::fromRaw(r * 137));
        w.setLogical(3, r % 2 == 0);
        for (int i = 0; i < 20; ++i)
            w.setText(4 + i, QStringLiteral("Müller-Lüdenscheidt %1").arg(r));
        w.postRecord();
    }
    if (!w.finish()) {
        std::printf("%s\n", qPrintable(w.errorString()));
        return 1;
    }
    const qint64 writeMs = timer.restart();

    TDbfReader reader;
    if (!reader.open(file)) {
        std::printf("%s\n", qPrintable(reader.errorString()));
        return 1;
    }
    qint64 sum = 0;
    while (reader.next()) {
        sum += reader.integer(QStringLiteral("SID")).value_or(0);
        sum += reader.money(QStringLiteral("LMAZahlung")).value_or(Money()).raw() % 7;
        for (int i = 0; i < 20; ++i)
            sum += reader.text(QStringLiteral("Text%1").arg(i)).size();
    }
    const qint64 readMs = timer.elapsed();
    std::printf("%d records of %d bytes: write %lld ms, read by name %lld ms (check %lld)\n", rows,
                reader.recordLength(), writeMs, readMs, sum);
    return 0;
}
