#pragma once
// Signatures and hashes of what the program downloads: Ed25519 signatures (OpenSSL) and SHA-256
// hashes of files. A public or private key is its raw 32 bytes; a signature is 64 bytes.

#include <QtCore/QByteArray>
#include <QtCore/QString>

// True when signature is a valid Ed25519 signature of message under publicKey. Any malformed
// input (a key or signature of the wrong length) gives false.
bool VerifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// The Ed25519 signature of message under privateKey; empty when the key is unusable.
QByteArray SignEd25519(const QByteArray &privateKey, const QByteArray &message);

// A new key pair (the maker's signing tools and the tests).
struct TQVKeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};
TQVKeyPair NewEd25519KeyPair();

// The SHA-256 hash of a file's contents (raw 32 bytes) and its length; empty when the file
// cannot be read completely.
QByteArray Sha256OfFile(const QString &fileName, qint64 *size = nullptr);
