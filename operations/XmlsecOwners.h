// Owning wrappers for the xmlsec objects of the decryption: an encryption
// context (which owns the key given to it) and a key not yet handed over;
// and for the libxml2 parser context of the operations' own parses.
#pragma once

#include <libxml/parser.h>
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
struct ParserCtxtFree {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

using EncCtx = std::unique_ptr<xmlSecEncCtx, EncCtxDestroy>;
using SecKey = std::unique_ptr<xmlSecKey, KeyDestroy>;
using ParserCtxt = std::unique_ptr<xmlParserCtxt, ParserCtxtFree>;

}  // namespace orvane
