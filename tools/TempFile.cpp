/*
 * Reserves an empty file under a unique name when first asked, fills it or streams it out, and
 * unlinks it on destruction. The path is the shared state: empty until mkstemps succeeds, then
 * both the guard against a second creation and what the destructor removes.
 */
#include "tools/TempFile.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvane::tool {

TempFile::TempFile(const char *i_szStem, const char *i_szSuffix) : m_stem(i_szStem), m_suffix(i_szSuffix) {}

TempFile::~TempFile() {
    if (!m_path.empty()) unlink(m_path.c_str());
}

bool TempFile::create() {
    if (!m_path.empty()) return true;
    const char *directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/" +
                          m_stem + "-XXXXXX" + m_suffix;
    // mkstemps overwrites the X's in place, so it needs a writable, NUL-terminated copy; the
    // suffix length, 4 for ".xml", tells it where they end.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(m_suffix.size()));
    if (fd < 0) return false;
    close(fd);
    m_path = name.data();
    return true;
}

bool TempFile::write(const std::string &i_text) {
    if (!create()) return false;
    std::FILE *file = std::fopen(m_path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(i_text.data(), 1, i_text.size(), file) == i_text.size();
    // Closed first whatever fwrite gave: buffered bytes may fail only here.
    return std::fclose(file) == 0 && ok;
}

bool TempFile::copyTo(std::FILE *o_pOut) const {
    std::FILE *file = std::fopen(m_path.c_str(), "rb");
    if (file == nullptr) return false;
    char block[1 << 16];
    std::size_t got;
    bool ok = true;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        if (std::fwrite(block, 1, got, o_pOut) != got) ok = false;
    std::fclose(file);
    return std::fflush(o_pOut) == 0 && ok;
}

}  // namespace orvane::tool
