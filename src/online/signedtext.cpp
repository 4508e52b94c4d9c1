/*
 * Reads and writes the signed texts of lines "key=value". Read finds the last non-empty line and
 * checks it as an Ed25519 signature over every byte before it. Only a confirmed body is decoded
 * into key and value pairs. Sign produces exactly the layout Read expects. value and values look
 * keys up lowercased.
 */
#include "online/signedtext.h"

#include "online/signing.h"

#include <QtCore/QStringDecoder>

namespace {

const QByteArray kSignatureKey = QByteArrayLiteral("signature=");

} // namespace

TQVSignedText TQVSignedText::Read(const QByteArray &bytes, const QByteArray &publicKey)
{
    TQVSignedText t;
    // Oversized input returns the default Malformed status before any parsing.
    if (bytes.size() > MaxSize)
        return t;
    // the signature line: the last line that is not empty
    qsizetype end = bytes.size();
    while (end > 0 && (bytes.at(end - 1) == '\n' || bytes.at(end - 1) == '\r'))
        --end;
    // lastIndexOf gives -1 when there is only one line, so lineStart becomes 0 and the body is
    // empty.
    const qsizetype lineStart = end > 0 ? bytes.lastIndexOf('\n', end - 1) + 1 : 0;
    const QByteArray last = bytes.mid(lineStart, end - lineStart);
    if (!last.startsWith(kSignatureKey)) {
        t.m_status = TQVSignedStatus::NoSignature;
        return t;
    }
    // The key is checked only after a signature line has been found, so unsigned text reports
    // NoSignature even without a usable key.
    if (publicKey.size() != 32) {
        t.m_status = TQVSignedStatus::NoKey;
        return t;
    }
    // The body keeps the line break before the signature line, so these are the same bytes Sign
    // signed.
    const QByteArray body = bytes.left(lineStart);
    const auto decoded = QByteArray::fromBase64Encoding(last.mid(kSignatureKey.size()).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !VerifyEd25519(publicKey, body, *decoded)) {
        t.m_status = TQVSignedStatus::BadSignature;
        return t;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    // On invalid UTF-8 the default Malformed status is returned.
    if (utf8.hasError())
        return t; // Malformed
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=", or with nothing before it, discards every value read so far and
        // returns Malformed.
        if (eq <= 0)
            return TQVSignedText(); // Malformed
        // Keys are trimmed and lowercased, while values are kept exactly as written.
        t.m_values.append({line.left(eq).trimmed().toLower(), line.mid(eq + 1)});
    }
    t.m_status = TQVSignedStatus::Valid;
    return t;
}

QByteArray TQVSignedText::Sign(const QByteArray &body, const QByteArray &privateKey)
{
    QByteArray out = body;
    // The added line break makes the signed bytes equal to the body that Read cuts off before the
    // signature line.
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
    return out + kSignatureKey + SignEd25519(privateKey, out).toBase64() + '\n';
}

QString TQVSignedText::value(const QString &key) const
{
    const QString k = key.toLower();
    for (const auto &v : m_values) {
        if (v.first == k)
            return v.second;
    }
    return {};
}

QStringList TQVSignedText::values(const QString &key) const
{
    const QString k = key.toLower();
    QStringList out;
    for (const auto &v : m_values) {
        if (v.first == k)
            out << v.second;
    }
    return out;
}
