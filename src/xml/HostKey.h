// The host's raw AES key as the one key of an xmlsec keys manager, so that
// xmlsec finds it wherever a part needs it: for the part itself, or for the
// EncryptedKey (AES key wrap) that carries the part's own key.
#pragma once

#include <xmlsec/keysmngr.h>

#include <memory>

namespace orvane::xml {

struct KeysManagerDestroy {
    void operator()(xmlSecKeysMngrPtr i_pManager) const { xmlSecKeysMngrDestroy(i_pManager); }
};
using KeysManager = std::unique_ptr<xmlSecKeysMngr, KeysManagerDestroy>;

// How making the manager ended.
enum class HostKeyOutcome {
    READY,
    NO_MANAGER,  // no keys manager or key store could be made
    NOT_LOADED,  // the bytes are no AES key (or none: a size below 1)
    NOT_NAMED,
};

// A keys manager that holds the i_iKeySize bytes of i_pKey, named
// "CurrentKey". It answers only a request for an AES key of exactly the
// key's size, whatever name the document gives: a key is never cut to the
// size of an algorithm, and a smaller one never stretched. A key that an
// EncryptedKey carries is held to the size of the algorithm it is for too.
HostKeyOutcome makeHostKeyManager(const unsigned char *i_pKey, int i_iKeySize, KeysManager &o_manager);

}  // namespace orvane::xml
