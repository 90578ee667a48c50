// A temporary file of the command, removed when it goes away: the identity
// stylesheet it hands to the library, or an output copied to standard output.
#pragma once

#include <cstdio>
#include <string>

namespace orvane::tool {

class TempFile {
public:
    TempFile(const char *i_szStem, const char *i_szSuffix);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool create();                          // an empty file, readable by its owner only
    bool write(const std::string &i_text);  // create with this content
    bool copyTo(std::FILE *o_pOut) const;
    const std::string &path() const { return m_path; }

private:
    std::string m_stem, m_suffix, m_path;
};

}  // namespace orvane::tool
