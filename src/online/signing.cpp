/*
 * Wraps OpenSSL's Ed25519 for raw 32-byte keys and 64-byte signatures, and hashes files with
 * SHA-256. Each OpenSSL object is held by a unique_ptr with its matching free function, so every
 * early return releases it. Failures give false or an empty array rather than an error text.
 */
#include "online/signing.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

constexpr int kKeySize = 32;
constexpr int kSignatureSize = 64;

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

} // namespace

bool VerifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // Wrong lengths are refused before OpenSSL sees them.
    if (publicKey.size() != kKeySize || signature.size() != kSignatureSize)
        return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(kKeySize)));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // Ed25519 signs the message itself, so no digest is passed to the init call and the one-shot
    // DigestVerify takes the whole message.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size())) == 1;
}

QByteArray SignEd25519(const QByteArray &privateKey, const QByteArray &message)
{
    if (privateKey.size() != kKeySize)
        return {};
    PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(privateKey), size_t(kKeySize)));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(kSignatureSize, Qt::Uninitialized);
    // length goes in as the buffer size and comes back as the written length, which must be 64.
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes(message),
                       size_t(message.size())) != 1 ||
        length != size_t(kSignatureSize))
        return {};
    return signature;
}

TQVKeyPair NewEd25519KeyPair()
{
    TQVKeyPair pair;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY *raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return pair;
    PkeyPtr key(raw);
    // length is both the buffer size going in and the written size coming out, so it is reset
    // before each call.
    size_t length = kKeySize;
    pair.privateKey.resize(kKeySize);
    pair.publicKey.resize(kKeySize);
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(pair.privateKey.data()), &length) != 1 ||
        length != size_t(kKeySize))
        return {};
    length = kKeySize;
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(pair.publicKey.data()), &length) != 1 ||
        length != size_t(kKeySize))
        return {};
    return pair;
}

QByteArray Sha256OfFile(const QString &fileName, qint64 *size)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A false addData, or a file not read to its end, gives an empty result, and that matches no
    // 32-byte hash.
    if (!hash.addData(&f) || !f.atEnd())
        return {};
    // size may be null, and it is written only on success.
    if (size)
        *size = f.size();
    return hash.result();
}
