#include "xml/HostKey.h"

#include <xmlsec/keys.h>
#include <xmlsec/keysdata.h>
#include <xmlsec/openssl/crypto.h>

namespace orvane::xml {
namespace {

struct KeyDestroy {
    void operator()(xmlSecKeyPtr i_pKey) const { xmlSecKeyDestroy(i_pKey); }
};
using Key = std::unique_ptr<xmlSecKey, KeyDestroy>;

struct KeyStoreDestroy {
    void operator()(xmlSecKeyStorePtr i_pStore) const { xmlSecKeyStoreDestroy(i_pStore); }
};
using KeyStore = std::unique_ptr<xmlSecKeyStore, KeyStoreDestroy>;

// xmlsec matches a key that is at least as long as an algorithm asks, and
// its ciphers then use the first bytes only: the size must be the one asked.
bool fitsExactly(xmlSecKeyPtr i_pKey, xmlSecKeyReqPtr i_pRequest) {
    xmlSecKeyDataPtr value = xmlSecKeyGetValue(i_pKey);
    return value != nullptr && i_pRequest->keyBitsSize > 0 && xmlSecKeyMatch(i_pKey, nullptr, i_pRequest) == 1 &&
           xmlSecKeyDataGetSize(value) == i_pRequest->keyBitsSize;
}

// The store keeps its one key right after xmlsec's own part of the object,
// the layout xmlsec gives every store.
xmlSecKeyPtr &storedKey(xmlSecKeyStorePtr i_pStore) {
    return *reinterpret_cast<xmlSecKeyPtr *>(reinterpret_cast<xmlSecByte *>(i_pStore) + sizeof(xmlSecKeyStore));
}

int initializeStore(xmlSecKeyStorePtr io_pStore) {
    storedKey(io_pStore) = nullptr;
    return 0;
}

void finalizeStore(xmlSecKeyStorePtr io_pStore) {
    if (storedKey(io_pStore) != nullptr) xmlSecKeyDestroy(storedKey(io_pStore));
    storedKey(io_pStore) = nullptr;
}

// The name is not compared: the host gives one key for the whole file, and
// files name it as they like (or not at all).
xmlSecKeyPtr findHostKey(xmlSecKeyStorePtr i_pStore, const xmlChar *, xmlSecKeyInfoCtxPtr i_pContext) {
    xmlSecKeyPtr key = storedKey(i_pStore);
    if (key == nullptr || i_pContext == nullptr || !fitsExactly(key, &i_pContext->keyReq)) return nullptr;
    return xmlSecKeyDuplicate(key);
}

const xmlSecKeyStoreKlass kHostKeyStore = {
    sizeof(xmlSecKeyStoreKlass),
    sizeof(xmlSecKeyStore) + sizeof(xmlSecKeyPtr),
    BAD_CAST "host-key-store",
    initializeStore,
    finalizeStore,
    findHostKey,
    nullptr,
    nullptr,
};

// What xmlsec finds in a KeyInfo (the host's key by its KeyName, or the key
// an EncryptedKey carries), or else the host's key, held to the size of the
// algorithm that asks for it.
xmlSecKeyPtr getKeyOfTheSizeAsked(xmlNodePtr i_pKeyInfo, xmlSecKeyInfoCtxPtr io_pContext) {
    Key key(xmlSecKeysMngrGetKey(i_pKeyInfo, io_pContext));
    if (key == nullptr || !fitsExactly(key.get(), &io_pContext->keyReq)) return nullptr;
    return key.release();
}

}  // namespace

HostKeyOutcome makeHostKeyManager(const unsigned char *i_pKey, int i_iKeySize, KeysManager &o_manager) {
    KeysManager manager(xmlSecKeysMngrCreate());
    KeyStore store(xmlSecKeyStoreCreate(&kHostKeyStore));
    if (manager == nullptr || store == nullptr) return HostKeyOutcome::NO_MANAGER;
    // A negative size would be read as a huge unsigned count.
    Key key(i_pKey != nullptr && i_iKeySize > 0
                ? xmlSecKeyReadMemory(xmlSecOpenSSLKeyDataAesId, i_pKey, static_cast<xmlSecSize>(i_iKeySize))
                : nullptr);
    if (key == nullptr) return HostKeyOutcome::NOT_LOADED;
    if (xmlSecKeySetName(key.get(), BAD_CAST "CurrentKey") < 0) return HostKeyOutcome::NOT_NAMED;
    storedKey(store.get()) = key.release();
    if (xmlSecKeysMngrAdoptKeysStore(manager.get(), store.get()) < 0) return HostKeyOutcome::NO_MANAGER;
    store.release();
    manager->getKey = getKeyOfTheSizeAsked;
    o_manager = std::move(manager);
    return HostKeyOutcome::READY;
}

}  // namespace orvane::xml
