// The Firebird plugin module that encrypts school databases: the database-crypt plugin
// "KornalisCrypt" and the key holder "KornalisKeyHolder" (registered in the program's engine
// root by kx::db::FbEngine, used by the embedded engine and the network-share tool's server).
//
// The key holder asks the client, through the key callback that the client set before it
// attached, for the database passwords it knows (zero-terminated texts one after the other)
// and keeps them for the attachment. The crypt plugin takes the salt and the check value
// from the database's key name (dbcryptkey.h), finds the password that matches and derives
// the page keys; without a matching password the database is refused.
//
// Pages are enciphered with AES-256-CBC twice: forward over the page and then backward over
// the result, so every byte of the output depends on every byte of the page and only
// identical whole pages give identical ciphertext (the interface tells the plugin no page
// number to build a nonce from).

#include "dbcrypt/dbcryptkey.h"

#include <firebird/Interface.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Firebird;

namespace {

constexpr unsigned kBlock = 16;
constexpr unsigned kMaxPasswords = 8192;

// The status keeps copies of the texts. A missing or wrong password carries
// isc_bad_crypt_key (with the key name), which the program tells apart from other failures.
void setError(CheckStatusWrapper *status, const char *text, const char *keyName = nullptr)
{
    const ISC_STATUS plain[] = {isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(text),
                                isc_arg_end};
    const ISC_STATUS key[] = {isc_arg_gds,    isc_bad_crypt_key, isc_arg_string, reinterpret_cast<ISC_STATUS>(keyName),
                              isc_arg_gds,    isc_random,        isc_arg_string, reinterpret_cast<ISC_STATUS>(text),
                              isc_arg_end};
    status->setErrors(keyName ? key : plain);
}

class PluginModule : public IPluginModuleImpl<PluginModule, CheckStatusWrapper>
{
public:
    void registerMe(IPluginManager *m)
    {
        m_manager = m;
        m_manager->registerModule(this);
    }
    ~PluginModule()
    {
        if (m_manager) {
            m_manager->unregisterModule(this);
            m_manager = nullptr;
        }
    }
    void doClean() { m_manager = nullptr; }
    void threadDetach() {}

private:
    IPluginManager *m_manager = nullptr;
};

template <typename Base>
class RefCounted : public Base
{
public:
    void addRef() { ++m_refs; }
    int release()
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void setOwner(IReferenceCounted *o) { m_owner = o; }
    IReferenceCounted *getOwner() { return m_owner; }

private:
    std::atomic<int> m_refs{0};
    IReferenceCounted *m_owner = nullptr;
};

// The passwords of the process that loaded this module, for attachments that bring no key
// callback of their own: those the engine's services (validation, sweep, physical backup)
// make inside an embedded engine. Set by that process (kornalis_dbcrypt_set_process_keys);
// none in a server of the system.
std::atomic<ICryptKeyCallback *> g_processKeys{nullptr};

// ---------------------------------------------------------------------------------------
// Key holder: one per attachment.

class KeyHolder final : public RefCounted<IKeyHolderPluginImpl<KeyHolder, CheckStatusWrapper>>
{
public:
    ~KeyHolder() { wipe(); }

    int keyCallback(CheckStatusWrapper *status, ICryptKeyCallback *callback)
    {
        status->init();
        std::vector<char> buffer(kMaxPasswords);
        unsigned got = callback ? callback->callback(0, nullptr, unsigned(buffer.size()), buffer.data()) : 0;
        if (got == 0) {
            if (ICryptKeyCallback *own = g_processKeys.load())
                got = own->callback(0, nullptr, unsigned(buffer.size()), buffer.data());
        }
        if (got == 0 || got > buffer.size()) {
            OPENSSL_cleanse(buffer.data(), buffer.size());
            return 0;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        wipe();
        m_passwords.assign(buffer.data(), got);
        OPENSSL_cleanse(buffer.data(), buffer.size());
        return 1;
    }

    ICryptKeyCallback *keyHandle(CheckStatusWrapper *status, const char *)
    {
        status->init();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passwords.empty() ? nullptr : &m_answer;
    }

    FB_BOOLEAN useOnlyOwnKeys(CheckStatusWrapper *status)
    {
        status->init();
        return FB_TRUE; // an attachment never rides on another attachment's password
    }

    ICryptKeyCallback *chainHandle(CheckStatusWrapper *status)
    {
        status->init();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_passwords.empty() ? nullptr : &m_answer;
    }

private:
    class Answer final : public ICryptKeyCallbackImpl<Answer, CheckStatusWrapper>
    {
    public:
        explicit Answer(KeyHolder *holder) : m_holder(holder) {}
        unsigned callback(unsigned, const void *, unsigned length, void *buffer)
        {
            std::lock_guard<std::mutex> lock(m_holder->m_mutex);
            const std::string &p = m_holder->m_passwords;
            if (p.empty())
                return 0;
            if (buffer && length >= p.size())
                std::memcpy(buffer, p.data(), p.size());
            return unsigned(p.size());
        }

    private:
        KeyHolder *m_holder;
    };

    void wipe()
    {
        if (!m_passwords.empty())
            OPENSSL_cleanse(m_passwords.data(), m_passwords.size());
        m_passwords.clear();
    }

    std::mutex m_mutex;
    std::string m_passwords;
    Answer m_answer{this};
};

// ---------------------------------------------------------------------------------------
// Database crypt plugin: one per database.

class DbCrypt final : public RefCounted<IDbCryptPluginImpl<DbCrypt, CheckStatusWrapper>>
{
public:
    ~DbCrypt()
    {
        if (m_keys)
            m_keys->wipe();
    }

    void setInfo(CheckStatusWrapper *status, IDbCryptInfo *) { status->init(); }

    void setKey(CheckStatusWrapper *status, unsigned length, IKeyHolderPlugin **sources, const char *keyName)
    {
        status->init();
        const std::optional<kx::dbcrypt::KeyName> name = kx::dbcrypt::KeyName::parse(keyName ? keyName : "");
        if (!name) {
            setError(status, "Der Schlüsselname der Datenbank ist ungültig.");
            return;
        }
        std::optional<kx::dbcrypt::PageKeys> found;
        for (unsigned n = 0; n < length && !found; ++n) {
            ICryptKeyCallback *answer = sources[n]->keyHandle(status, keyName);
            if (status->getState() & IStatus::STATE_ERRORS)
                return;
            if (!answer)
                continue;
            std::vector<char> buffer(kMaxPasswords);
            const unsigned got = answer->callback(0, nullptr, unsigned(buffer.size()), buffer.data());
            if (got > 0 && got <= buffer.size())
                found = kx::dbcrypt::keysForName(*name, std::string_view(buffer.data(), got));
            OPENSSL_cleanse(buffer.data(), buffer.size());
        }
        if (!found) {
            setError(status, "Das Datenbankkennwort fehlt oder ist falsch.", keyName);
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_keys)
            m_keys->wipe();
        m_keys = std::move(found);
    }

    void encrypt(CheckStatusWrapper *status, unsigned length, const void *from, void *to)
    {
        status->init();
        run(status, true, length, static_cast<const unsigned char *>(from), static_cast<unsigned char *>(to));
    }

    void decrypt(CheckStatusWrapper *status, unsigned length, const void *from, void *to)
    {
        status->init();
        run(status, false, length, static_cast<const unsigned char *>(from), static_cast<unsigned char *>(to));
    }

private:
    struct CtxDeleter
    {
        void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
    };

    static void reverseBlocks(const unsigned char *from, unsigned char *to, unsigned length)
    {
        const unsigned blocks = length / kBlock;
        for (unsigned i = 0; i < blocks; ++i)
            std::memcpy(to + (blocks - 1 - i) * kBlock, from + i * kBlock, kBlock);
    }

    static bool cbc(bool encrypt, const unsigned char *key, const unsigned char *iv, const unsigned char *from,
                    unsigned char *to, unsigned length)
    {
        std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
        if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
            return false;
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        int out = 0;
        if (EVP_CipherUpdate(ctx.get(), to, &out, from, int(length)) != 1 || unsigned(out) != length)
            return false;
        int tail = 0;
        return EVP_CipherFinal_ex(ctx.get(), to + out, &tail) == 1 && tail == 0;
    }

    void run(CheckStatusWrapper *status, bool encrypt, unsigned length, const unsigned char *from,
             unsigned char *to)
    {
        kx::dbcrypt::PageKeys keys;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_keys) {
                setError(status, "Das Datenbankkennwort fehlt oder ist falsch.", "");
                return;
            }
            keys = *m_keys;
        }
        if (length % kBlock != 0) {
            keys.wipe();
            setError(status, "Die Seitengröße passt nicht zur Verschlüsselung.");
            return;
        }
        std::vector<unsigned char> a(length), b(length);
        bool ok;
        if (encrypt) {
            ok = cbc(true, keys.forwardKey.data(), keys.forwardIv.data(), from, a.data(), length);
            reverseBlocks(a.data(), b.data(), length);
            ok = ok && cbc(true, keys.backwardKey.data(), keys.backwardIv.data(), b.data(), a.data(), length);
            reverseBlocks(a.data(), to, length);
        } else {
            reverseBlocks(from, a.data(), length);
            ok = cbc(false, keys.backwardKey.data(), keys.backwardIv.data(), a.data(), b.data(), length);
            reverseBlocks(b.data(), a.data(), length);
            ok = ok && cbc(false, keys.forwardKey.data(), keys.forwardIv.data(), a.data(), to, length);
        }
        OPENSSL_cleanse(a.data(), a.size());
        OPENSSL_cleanse(b.data(), b.size());
        keys.wipe();
        if (!ok)
            setError(status, "Die Verschlüsselung einer Datenbankseite ist fehlgeschlagen.");
    }

    std::mutex m_mutex;
    std::optional<kx::dbcrypt::PageKeys> m_keys;
};

template <typename P>
class Factory final : public IPluginFactoryImpl<Factory<P>, CheckStatusWrapper>
{
public:
    IPluginBase *createPlugin(CheckStatusWrapper *status, IPluginConfig *)
    {
        status->init();
        P *p = new P;
        p->addRef();
        return p;
    }
};

PluginModule g_module;
Factory<DbCrypt> g_cryptFactory;
Factory<KeyHolder> g_holderFactory;

} // namespace

// The process that runs the embedded engine hands over its own key callback (the passwords
// typed in that process), used for attachments without a callback of their own.
extern "C" __attribute__((visibility("default"))) void kornalis_dbcrypt_set_process_keys(ICryptKeyCallback *callback)
{
    g_processKeys.store(callback);
}

extern "C" __attribute__((visibility("default"))) void FB_PLUGIN_ENTRY_POINT(IMaster *master)
{
    IPluginManager *manager = master->getPluginManager();
    g_module.registerMe(manager);
    manager->registerPluginFactory(IPluginManager::TYPE_DB_CRYPT, kx::dbcrypt::kPluginName, &g_cryptFactory);
    manager->registerPluginFactory(IPluginManager::TYPE_KEY_HOLDER, kx::dbcrypt::kKeyHolderName, &g_holderFactory);
}
