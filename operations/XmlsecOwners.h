// Owning wrappers for the xmlsec objects of the decryption: an encryption
// context (which owns the key given to it) and a key not yet handed over.
#pragma once

#include <xmlsec/keys.h>
#include <xmlsec/xmlenc.h>

#include <memory>

namespace orvane {

struct EncCtxDestroy {
    void operator()(xmlSecEncCtxPtr context) const { xmlSecEncCtxDestroy(context); }
};
struct KeyDestroy {
    void operator()(xmlSecKeyPtr key) const { xmlSecKeyDestroy(key); }
};

using EncCtx = std::unique_ptr<xmlSecEncCtx, EncCtxDestroy>;
using SecKey = std::unique_ptr<xmlSecKey, KeyDestroy>;

}  // namespace orvane
