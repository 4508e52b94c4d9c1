/*
 * Reads the earlier program's package file into a LegacyPackageFile. ReadLegacyPackageFile loads
 * the bytes, and ParseLegacyPackageFile checks the signature and walks the package list with a
 * TaggedStreamReader. Every failure path returns a value built by Failed, which carries only an
 * error kind and a detail. message and packagesToTakeOver then read that value to give the user
 * text and the takeover list.
 */
#include "base/packagefile.h"

#include "base/tagstream.h"

#include <QtCore/QFile>

namespace {

// Packages with numbers up to this one are left out of the takeover.
constexpr int kLastStandardPackage = 13;

// Builds a result with an empty package list, so a failed read never hands back a partial list.
LegacyPackageFile Failed(LegacyPackageFile::Error error, const QString &detail)
{
    LegacyPackageFile f;
    f.error = error;
    f.detail = detail;
    return f;
}

} // namespace

QString LegacyPackageFile::message() const
{
    switch (error) {
    case NoError:
        return {};
    case FileError:
        return QStringLiteral("Die Lernmittelpaket-Datei konnte nicht gelesen werden.");
    case SignatureError:
    case FormatError:
        break;
    }
    // Signature and format errors share one user message; the specific cause stays in detail.
    return QString::fromUtf16(kLegacyPackageFormatMessage);
}

QList<LegacyPackage> LegacyPackageFile::packagesToTakeOver() const
{
    QList<LegacyPackage> result;
    for (const LegacyPackage &p : packages) {
        // Example: package 14 with title list "A, B" is taken. Package 14 with an empty title list
        // is not, and neither is package 13.
        if (p.nr > kLastStandardPackage && !p.lernmittel.isEmpty())
            result.append(p);
    }
    return result;
}

LegacyPackageFile ParseLegacyPackageFile(const QByteArray &data)
{
    TaggedStreamReader r(data);

    QString signature;
    if (!r.readString(signature))
        return Failed(LegacyPackageFile::SignatureError, r.error());
    if (signature != QStringView(kLegacyPackageSignature))
        return Failed(LegacyPackageFile::SignatureError,
                      QStringLiteral("Unbekannte Kennung \"%1\"").arg(signature.left(80)));

    LegacyPackageFile result;
    r.readListStart();
    bool end = false;
    // Runs while the peek succeeds and reports no list end. A failed peek or field read leaves the
    // loop; the r.ok() check below then drops every package read so far.
    while (r.nextIsListEnd(end) && !end) {
        qint32 nr = 0;
        QString text;
        qint64 entgelt = 0;
        if (!r.readInteger(nr) || !r.readString(text) || !r.readCurrency(entgelt))
            break;
        LegacyPackage p;
        p.nr = nr;
        p.entgelt = Money::fromRaw(entgelt);
        // Splits at the first bar only: "A;B|P5|x" gives lernmittel "A;B" and kurzbezeichnung
        // "P5|x".
        const qsizetype bar = text.indexOf(u'|');
        p.lernmittel = bar < 0 ? text : text.left(bar);
        p.kurzbezeichnung = bar < 0 ? QString() : text.mid(bar + 1);
        result.packages.append(p);
    }
    QString trailer;
    r.readListEnd();
    r.readString(trailer);
    // The trailer is read but never used. A failure anywhere up to here gives FormatError with the
    // reader's own detail.
    if (!r.ok())
        return Failed(LegacyPackageFile::FormatError, r.error());
    return result;
}

LegacyPackageFile ReadLegacyPackageFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Failed(LegacyPackageFile::FileError, f.errorString());
    // A package file holds a few dozen packages; anything this large is not one.
    constexpr qint64 kMaxSize = 16 * 1024 * 1024;
    if (f.size() > kMaxSize)
        return Failed(LegacyPackageFile::FormatError, QStringLiteral("Datei zu groß"));
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Failed(LegacyPackageFile::FileError, f.errorString());
    return ParseLegacyPackageFile(data);
}
