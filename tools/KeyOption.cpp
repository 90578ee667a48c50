/*
 * Brings a key from a file of raw bytes or from an environment variable of hexadecimal text into
 * one buffer, m_bytes. take() picks the source and hands over to readFile() or readHex(), which
 * size the buffer before filling it, so that it does not grow and leave old copies of the key on
 * the heap. When they refuse a key they have begun to store, they wipe it through clear(), as the
 * destructor does.
 */
#include "tools/KeyOption.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvane::tool {

namespace {

// Longer files are not keys; reading stops there.
constexpr std::size_t kMaximumKeyFile = 1024;

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, so callers must test the sign
// before using the value: 'b' gives 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Key::~Key() { clear(); }

bool Key::looksLikeHexText() const {
    if (!m_bFromFile) return false;
    std::size_t length = m_bytes.size();
    while (length > 0 && (m_bytes[length - 1] == '\n' || m_bytes[length - 1] == '\r')) --length;
    // 32 digits stand for 16 bytes, the shortest AES key; a shorter text or an odd number of
    // digits is not taken for a key written out.
    if (length < 32 || length % 2 != 0) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (hexValue(static_cast<char>(m_bytes[i])) < 0) return false;
    return true;
}

void Key::clear() {
    // Emptying the vector leaves its bytes in memory, and a plain memset before that could be
    // optimised away; explicit_bzero is not.
    if (!m_bytes.empty()) explicit_bzero(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

bool Key::take(Arguments &io_arguments, std::string &o_error) {
    std::string file, variable;
    bool hasFile = takeOption(io_arguments, "--key-file", file, o_error);
    // A malformed option shows in o_error, while the returned bool tells whether the option was
    // there. Hand o_error in empty.
    if (!o_error.empty()) return false;
    bool hasVariable = takeOption(io_arguments, "--key-env", variable, o_error);
    if (!o_error.empty()) return false;
    if (hasFile && hasVariable) {
        o_error = "give --key-file or --key-env, not both";
        return false;
    }
    if (!hasFile && !hasVariable) return true;
    // Set before the key is read, so given() is true even when reading fails; the result of take()
    // tells whether there is a key.
    m_bGiven = true;
    m_bFromFile = hasFile;
    if (hasFile) return readFile(file, o_error);
    const char *value = std::getenv(variable.c_str());
    if (value == nullptr) {
        o_error = "the environment variable " + variable + " is not set";
        return false;
    }
    // The result is kept for later so that the variable is wiped and removed after a refused text
    // too. The wipe comes before unsetenv, while the pointer is still good.
    bool ok = readHex(value, o_error);
    // The hex text is key material too: cleared where it lies, the
    // variable removed, so that the process keeps one copy of the key.
    explicit_bzero(const_cast<char *>(value), std::strlen(value));
    unsetenv(variable.c_str());
    return ok;
}

// Read with plain read(2) into the key's own buffer, so that no stream
// buffer keeps a copy of the key.
bool Key::readFile(const std::string &i_path, std::string &o_error) {
    int fd = open(i_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        o_error = "cannot read the key file " + i_path + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than allowed, so that a file of exactly 1024 bytes can be told from a longer
    // one, which fills all 1025.
    m_bytes.assign(kMaximumKeyFile + 1, 0);
    std::size_t got = 0;
    while (got < m_bytes.size()) {
        ssize_t n = read(fd, m_bytes.data() + got, m_bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got > kMaximumKeyFile || got == 0) {
        clear();
        o_error = "the key file " + i_path + (got == 0 ? " is empty" : " is too long to hold a key");
        return false;
    }
    explicit_bzero(m_bytes.data() + got, m_bytes.size() - got);
    // Making a vector smaller does not reallocate, so the key is not copied.
    m_bytes.resize(got);
    return true;
}

bool Key::readHex(const char *i_szText, std::string &o_error) {
    std::size_t length = std::strlen(i_szText);
    if (length == 0 || length % 2 != 0 || length / 2 > kMaximumKeyFile) {
        o_error = "the key variable must hold an even number of hexadecimal digits";
        return false;
    }
    m_bytes.assign(length / 2, 0);
    for (std::size_t i = 0; i < length / 2; ++i) {
        // Two digits make a byte, the high one first: "2b" gives 2 * 16 + 11 = 43.
        int high = hexValue(i_szText[2 * i]), low = hexValue(i_szText[2 * i + 1]);
        if (high < 0 || low < 0) {
            clear();
            o_error = "the key variable must hold hexadecimal digits only";
            return false;
        }
        m_bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

}  // namespace orvane::tool
