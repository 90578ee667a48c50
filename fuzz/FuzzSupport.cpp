/*
 * Sets up one temporary copy of the built layout per process, loads shared objects from it, and
 * splits fuzz inputs into call arguments. The first call that needs a path or a library goes
 * through installDir, which makes the copy; later calls reuse it through g_install. library()
 * resolves the exports once and, when asked, starts the library once, so a target can call it on
 * every input at little cost. A set-up step that fails through fail() aborts the process, since no
 * input could then be judged.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace orvane::fuzz {
namespace {

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "fuzz set-up: %s\n", what.c_str());
    std::abort();
}

// The layout the fuzz build made (library, companions, Modeles/, dict/);
// ORVANE_FUZZ_INSTALL in the environment points elsewhere.
std::string layoutDir() {
    const char *fromEnvironment = std::getenv("ORVANE_FUZZ_INSTALL");
    // A variable that is set but empty counts as unset.
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : ORVANE_FUZZ_LAYOUT;
}

// Empty until the folder exists, which is how installDir and removeInstall tell whether there is
// one.
std::string g_install;

void removeInstall() {
    std::error_code ignored;
    if (!g_install.empty()) fs::remove_all(g_install, ignored);
}

}  // namespace

const std::string &installDir() {
    if (!g_install.empty()) return g_install;
    std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) fail("mkdtemp failed");
    g_install = name.data();
    // Registered after g_install was constructed, so the handler runs before that string is
    // destroyed.
    std::atexit(removeInstall);
    std::error_code error;
    fs::copy(layoutDir(), g_install, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) fail("cannot copy " + layoutDir() + ": " + error.message());
    fs::create_directories(g_install + "/Work", error);
    fs::create_directories(g_install + "/scratch", error);
    if (!fs::exists(g_install + "/libOrvane_lib.so")) fail("no libOrvane_lib.so in " + layoutDir());
    return g_install;
}

std::string scratchPath(const std::string &name) { return installDir() + "/scratch/" + name; }

void *loadShared(const char *name) {
    std::string path = installDir() + "/" + name;
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a run.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) fail(std::string("cannot load ") + path + ": " + dlerror());
    return handle;
}

void *symbol(void *handle, const char *name) {
    void *address = dlsym(handle, name);
    if (address == nullptr) fail(std::string("missing symbol ") + name);
    return address;
}

const Exports &library(bool start) {
    static Exports exports{};
    static bool loaded = false;
    static bool started = false;
    if (!loaded) {
        void *handle = loadShared("libOrvane_lib.so");
// For the entry Init this stores the address of ORVANE_Init in exports.Init; the same list
// declares the fields of Exports.
#define ORVANE_EXPORT(name) exports.name = reinterpret_cast<decltype(exports.name)>(symbol(handle, "ORVANE_" #name));
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
        loaded = true;
    }
    // Kept apart from loading, so library(false) followed by library(true) still starts the
    // library.
    if (start && !started) {
        if (exports.Init() != 1) fail("ORVANE_Init failed");
        T_ErrorReport report{};
        if (exports.SetLanguage("fr", "fr", 0, &report) != 1) fail("ORVANE_SetLanguage failed");
        exports.SetBackupLanguages("en", &report);
        std::string dict = installDir() + "/dict";
        if (exports.AddDico(dict.c_str(), "fuzz_fr", "xlf", "fr", &report) != 1) fail("fuzz_fr.xlf refused");
        if (exports.AddDico(dict.c_str(), "fuzz_en", "xlf", "en", &report) != 1) fail("fuzz_en.xlf refused");
        started = true;
    }
    return exports;
}

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write " + path);
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::uint8_t Reader::byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

std::uint16_t Reader::word() {
    // Two statements fix the reading order, which a single expression would leave open: 0x34 then
    // 0x12 gives 0x1234, and a lone last 0x34 gives 0x0034.
    std::uint16_t low = byte();
    std::uint16_t high = byte();
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::string Reader::bytes(std::size_t n) {
    // Comparing with left() avoids adding n to m_pos, which could overflow for a huge n.
    std::size_t take = n < left() ? n : left();
    std::string piece(reinterpret_cast<const char *>(m_data + m_pos), take);
    m_pos += take;
    return piece;
}

std::string Reader::line() {
    const void *end = std::memchr(m_data + m_pos, '\n', left());
    std::size_t length = end != nullptr ? static_cast<const std::uint8_t *>(end) - (m_data + m_pos) : left();
    std::string piece = bytes(length);
    // Steps over the newline: "ab\ncd" gives "ab", leaves m_pos at 3, then gives "cd". An empty
    // line and used-up input both give an empty string; left() before the call tells them apart.
    if (end != nullptr) ++m_pos;
    return piece;
}

std::string Reader::rest() { return bytes(left()); }

}  // namespace orvane::fuzz
