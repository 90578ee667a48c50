// The digest that names what the library keeps across processes (the
// translation cache's entries): SHA-256 through OpenSSL, which xmlsec's
// back end brings.
#pragma once

#include <string>

namespace orvane::xml {

// The SHA-256 digest of the bytes, as 64 lower-case hexadecimal digits;
// empty when OpenSSL cannot make it.
std::string sha256Hex(const std::string &i_sBytes);

}  // namespace orvane::xml
