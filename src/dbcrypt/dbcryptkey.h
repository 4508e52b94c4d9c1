#pragma once
// The key of an encrypted school database, shared by the engine plugin (dbcryptplugin.cpp)
// and the program (kx::db::FbDatabaseCrypt).
//
// A database encrypted by us carries a key name of 30 characters in its header (the name
// Firebird keeps from "ALTER DATABASE ENCRYPT ... KEY"): a random salt of 16 bytes and a
// check value of 6 bytes, both in base64url without padding. The password itself is never
// stored: PBKDF2-HMAC-SHA256 of the password and the salt gives a master secret, from which
// the two AES-256 keys, the two initial vectors and the check value are taken by HMAC-SHA256
// with fixed labels. A password whose check value differs from the one in the key name is
// refused before any page is read.
//
// Plain C++ and OpenSSL only: the plugin is loaded by the engine, outside Qt.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kx::dbcrypt {

inline constexpr const char *kPluginName = "KornalisCrypt";
inline constexpr const char *kKeyHolderName = "KornalisKeyHolder";
inline constexpr int kIterations = 100000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kCheckBytes = 6;
inline constexpr std::size_t kKeyNameLength = 30; // 22 + 8 characters

// The material derived from one password and one salt.
struct PageKeys
{
    std::array<unsigned char, 32> forwardKey{};
    std::array<unsigned char, 32> backwardKey{};
    std::array<unsigned char, 16> forwardIv{};
    std::array<unsigned char, 16> backwardIv{};
    std::array<unsigned char, kCheckBytes> check{};

    void wipe()
    {
        OPENSSL_cleanse(forwardKey.data(), forwardKey.size());
        OPENSSL_cleanse(backwardKey.data(), backwardKey.size());
        OPENSSL_cleanse(forwardIv.data(), forwardIv.size());
        OPENSSL_cleanse(backwardIv.data(), backwardIv.size());
    }
};

namespace detail {

inline const char *base64urlAlphabet()
{
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

inline std::string encode(const unsigned char *data, std::size_t n)
{
    const char *a = base64urlAlphabet();
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += a[(acc >> bits) & 0x3f];
        }
    }
    if (bits > 0)
        out += a[(acc << (6 - bits)) & 0x3f];
    return out;
}

// Decodes exactly n bytes from text that holds exactly the characters encode() writes.
inline bool decode(std::string_view text, unsigned char *out, std::size_t n)
{
    if (text.size() != (n * 8 + 5) / 6)
        return false;
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t k = 0;
    for (char c : text) {
        const char *p = std::strchr(base64urlAlphabet(), c);
        if (c == 0 || p == nullptr)
            return false;
        acc = (acc << 6) | std::uint32_t(p - base64urlAlphabet());
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (k < n)
                out[k++] = static_cast<unsigned char>((acc >> bits) & 0xff);
        }
    }
    return k == n;
}

inline bool label(const unsigned char *master, const char *name, unsigned char *out, std::size_t n)
{
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), master, 32, reinterpret_cast<const unsigned char *>(name), std::strlen(name), full,
              &len) ||
        len < n)
        return false;
    std::memcpy(out, full, n);
    OPENSSL_cleanse(full, sizeof full);
    return true;
}

} // namespace detail

// The salt and the check value written in a key name; nothing when the name is not ours.
struct KeyName
{
    std::array<unsigned char, kSaltBytes> salt{};
    std::array<unsigned char, kCheckBytes> check{};

    static std::optional<KeyName> parse(std::string_view name)
    {
        if (name.size() != kKeyNameLength)
            return std::nullopt;
        KeyName k;
        if (!detail::decode(name.substr(0, 22), k.salt.data(), k.salt.size()) ||
            !detail::decode(name.substr(22), k.check.data(), k.check.size()))
            return std::nullopt;
        return k;
    }

    std::string text() const
    {
        return detail::encode(salt.data(), salt.size()) + detail::encode(check.data(), check.size());
    }
};

// Derives the page keys of a password (UTF-8) for a salt; nothing when OpenSSL fails.
inline std::optional<PageKeys> deriveKeys(std::string_view password, const unsigned char *salt)
{
    unsigned char master[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(kSaltBytes), kIterations,
                          EVP_sha256(), sizeof master, master) != 1)
        return std::nullopt;
    PageKeys k;
    const bool ok = detail::label(master, "kornalis page key forward", k.forwardKey.data(), k.forwardKey.size()) &&
                    detail::label(master, "kornalis page key backward", k.backwardKey.data(), k.backwardKey.size()) &&
                    detail::label(master, "kornalis page iv forward", k.forwardIv.data(), k.forwardIv.size()) &&
                    detail::label(master, "kornalis page iv backward", k.backwardIv.data(), k.backwardIv.size()) &&
                    detail::label(master, "kornalis password check", k.check.data(), k.check.size());
    OPENSSL_cleanse(master, sizeof master);
    if (!ok) {
        k.wipe();
        return std::nullopt;
    }
    return k;
}

// A new key name for a password: a fresh random salt and the password's check value.
inline std::optional<std::string> newKeyName(std::string_view password)
{
    KeyName name;
    if (RAND_bytes(name.salt.data(), int(name.salt.size())) != 1)
        return std::nullopt;
    std::optional<PageKeys> keys = deriveKeys(password, name.salt.data());
    if (!keys)
        return std::nullopt;
    name.check = keys->check;
    keys->wipe();
    return name.text();
}

// The keys of the first password in the list that matches the key name's check value.
// passwords: the texts one after the other, each ended by a zero byte.
inline std::optional<PageKeys> keysForName(const KeyName &name, std::string_view passwords)
{
    std::size_t pos = 0;
    while (pos < passwords.size()) {
        std::size_t end = passwords.find('\0', pos);
        if (end == std::string_view::npos)
            end = passwords.size();
        const std::string_view candidate = passwords.substr(pos, end - pos);
        pos = end + 1;
        if (candidate.empty())
            continue;
        std::optional<PageKeys> keys = deriveKeys(candidate, name.salt.data());
        if (keys && CRYPTO_memcmp(keys->check.data(), name.check.data(), kCheckBytes) == 0)
            return keys;
        if (keys)
            keys->wipe();
    }
    return std::nullopt;
}

} // namespace kx::dbcrypt
