// The ini reader on any file. Layout: the section and key names to look up
// (separated by a tab) up to the first line feed, then the file. A string
// read never gives more than the buffer would hold, and both reads agree on
// whether the key exists.
#include "FuzzSupport.h"

#include "platform/Platform.h"

#include <cstdlib>

using namespace orvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Reader in(data, size);
    std::string names = in.line();
    std::size_t tab = names.find('\t');
    std::string section = tab == std::string::npos ? "GENERAL" : names.substr(0, tab);
    std::string key = tab == std::string::npos ? names : names.substr(tab + 1);
    std::string contents = in.rest();
    static const std::string file = scratchPath("Orvane.ini");
    writeFile(file, reinterpret_cast<const std::uint8_t *>(contents.data()), contents.size());

    namespace platform = orvane::platform;
    platform::iniReadInt("GENERAL", "DEBUG", 0, file);
    std::string library = platform::iniReadString("GENERAL", "THESAU_LIBRARY", "lexiconLib.so", file);
    if (library.size() > 259) std::abort();
    std::string withA = platform::iniReadString(section, key, "A", file, 260);
    std::string withB = platform::iniReadString(section, key, "B", file, 260);
    if (withA.size() > 259) std::abort();
    std::string tiny = platform::iniReadString(section, key, "", file, 1);
    if (!tiny.empty()) std::abort();
    // Only a missing key gives each read its own default.
    bool missing = withA == "A" && withB == "B";
    if (!missing && withA != withB) std::abort();
    int first = platform::iniReadInt(section, key, 17, file);
    int second = platform::iniReadInt(section, key, -17, file);
    if (missing && (first != 17 || second != -17)) std::abort();
    if (!missing && first != second) std::abort();
    return 0;
}
