// What every fuzz target shares: a private installation of the library made
// at start-up (so that targets running side by side never share a Work/
// folder), the exports resolved from it, scratch files, and the small byte
// readers that cut one fuzz input into the arguments of a call.
#pragma once

#include <orvane/Orvane_lib.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::fuzz {

// The exports a host calls, resolved with dlsym from the private copy.
struct Exports {
#define ORVANE_EXPORT(name) decltype(&ORVANE_##name) name;
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
};

// The private installation: a temporary folder holding copies of the
// library, both companions, Work/, Modeles/ (the fuzz templates) and dict/
// (the fuzz dictionaries), removed when the process ends. Made on first use.
const std::string &installDir();

// Loads the library from the private installation and resolves the exports
// (aborts when the library or an export is missing: the fuzz run is then
// meaningless). With `start`, also calls ORVANE_Init, sets the language fr
// with the backup en and adds the fuzz dictionaries of both languages.
const Exports &library(bool start = true);

// Loads a shared object (the library or a companion) from the private
// installation; aborts when it cannot be loaded.
void *loadShared(const char *name);
void *symbol(void *handle, const char *name);  // aborts when missing

// A scratch file of the private installation's own scratch folder (not Work/).
std::string scratchPath(const std::string &name);
void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size);
std::string readFile(const std::string &path);

// Cuts a fuzz input into pieces from the front, never past its end.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte();               // 0 once the input is used up
    std::uint16_t word();              // two bytes, little-endian
    std::string bytes(std::size_t n);  // at most n bytes (fewer at the end)
    std::string line();                // up to the next '\n' (not included) or the end
    std::string rest();                // everything left
    std::size_t left() const { return m_size - m_pos; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace orvane::fuzz
