// The AES key of the commands that read encrypted projects. A key is never
// taken on the command line itself, where other users of the machine could
// read it: --key-file FILE holds the raw key bytes (as `xmlsec1 --aeskey`
// reads them), --key-env NAME names an environment variable holding the key
// as hexadecimal text. The bytes are cleared when the key goes away.
#pragma once

#include <string>
#include <vector>

#include "tools/Tool.h"

namespace orvane::tool {

class Key {
public:
    Key() = default;
    ~Key();
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    bool given() const { return m_bGiven; }
    const unsigned char *data() const { return m_bytes.data(); }
    int size() const { return static_cast<int>(m_bytes.size()); }
    // True when the bytes read from a key file are hexadecimal digits (and a
    // line end): someone wrote the key as text instead of raw bytes.
    bool looksLikeHexText() const;

    // Takes --key-file / --key-env out of the arguments. False with an
    // error when an option is malformed or the key cannot be read; true
    // (and given() false) when neither option is there.
    bool take(Arguments &io_arguments, std::string &o_error);

private:
    bool readFile(const std::string &i_path, std::string &o_error);
    bool readHex(const char *i_szText, std::string &o_error);
    void clear();

    std::vector<unsigned char> m_bytes;
    bool m_bGiven = false;
    bool m_bFromFile = false;
};

// The help lines of the two options, shared by the commands.
#define ORVANE_KEY_OPTIONS_HELP                                                                                        \
    "  --key-file FILE    the AES key: the file holds the raw key bytes (16, 24 or\n"                                  \
    "                     32 of them for AES-128, -192, -256), as xmlsec1 --aeskey\n"                                  \
    "                     reads them\n"                                                                                \
    "  --key-env NAME     the AES key as hexadecimal text in the environment\n"                                        \
    "                     variable NAME (ORVANE_KEY=00112233...)\n"                                                    \
    "                     The key is never given on the command line itself.\n"

}  // namespace orvane::tool
