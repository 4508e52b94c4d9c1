#pragma once
// A small signed text file: what the program checks before it trusts a download (the control
// file of a program update, the ticket of a forms archive).
//
// Format: UTF-8 lines "key=value" (keys compared without letter case, a key may repeat; empty
// lines and lines starting with "#" are skipped), then as the last line
// "signature=" + the Base64 of the Ed25519 signature of every byte before that line. Nothing
// may follow the signature line but line breaks. At most 1 MiB.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class TQVSignedStatus
{
    Valid,        // signed with the key, well formed
    NoSignature,  // no signature line at the end
    BadSignature, // a signature that the key does not confirm (changed text, another key)
    Malformed,    // too long, not UTF-8, or a line that is no "key=value"
    NoKey,        // the public key is unusable
};

class TQVSignedText
{
public:
    // Checks bytes against publicKey; the values are filled only when the status is Valid.
    static TQVSignedText Read(const QByteArray &bytes, const QByteArray &publicKey);
    // body (lines "key=value\n") followed by its signature line under privateKey.
    static QByteArray Sign(const QByteArray &body, const QByteArray &privateKey);

    TQVSignedStatus status() const { return m_status; }
    bool isValid() const { return m_status == TQVSignedStatus::Valid; }
    // The first value of a key (empty when missing) and all values of a key, in file order.
    QString value(const QString &key) const;
    QStringList values(const QString &key) const;

    static constexpr qint64 MaxSize = 1024 * 1024;

private:
    TQVSignedStatus m_status = TQVSignedStatus::Malformed;
    QList<QPair<QString, QString>> m_values;
};
